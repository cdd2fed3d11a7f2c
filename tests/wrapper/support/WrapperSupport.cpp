/*
 * Turns the callbacks of a login into records that a test can wait for or count, and holds the
 * JSON helpers around them. param wires a recorder into the login parameters as the user pointer;
 * the static callbacks cast it back and append under the lock. Nothing is removed, so the waits
 * and counts see the whole history of the recorder.
 */
#include "support/WrapperSupport.h"

#include "support/Eventually.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

namespace kxwrap_test {

Json::Value parseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Text that does not parse gives a null value, not an exception.
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return Json::Value();
    return value;
}

bool sameJson(const Json::Value &a, const Json::Value &b)
{
    // Value's own == also compares the stored type, so a signed 5 and an unsigned 5 would differ
    // there. Booleans stay out of the numeric comparison.
    if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool())
        return a.isDouble() || b.isDouble() ? a.asDouble() == b.asDouble()
                                            : a.asLargestInt() == b.asLargestInt();
    return a == b;
}

std::string loginJson(uint16_t port, const std::string &password, bool noAutoMessages)
{
    Json::Value v;
    v["ip or id"] = "127.0.0.1";
    v["media port"] = port;
    v["user"] = "admin";
    v["password"] = password;
    if (noAutoMessages)
        v["disable auto send msg"] = true;
    return Json::writeString(Json::StreamWriterBuilder(), v);
}

void LoginRecorder::onStatus(const char *json, void *user)
{
    auto *r = static_cast<LoginRecorder *>(user);
    std::lock_guard<std::mutex> guard(r->m_lock);
    // Text that is not JSON is recorded as an empty status and still counts in callbackCount.
    r->m_statuses.push_back(parseJson(json)["status"].asString());
}

void LoginRecorder::onAlarm(const char *key, const char *json, void *user)
{
    auto *r = static_cast<LoginRecorder *>(user);
    std::lock_guard<std::mutex> guard(r->m_lock);
    r->m_alarms.emplace_back(key, parseJson(json));
}

void LoginRecorder::onBinary(int type, const void *, uint32_t, void *user)
{
    auto *r = static_cast<LoginRecorder *>(user);
    std::lock_guard<std::mutex> guard(r->m_lock);
    r->m_binaryTypes.push_back(type);
}

device_login_param LoginRecorder::param(kx_device_handle device, const std::string &json)
{
    // p.json points into this member, so it stays valid only while the recorder lives and until
    // the next param call.
    m_json = json;
    device_login_param p{};
    p.device = device;
    p.json = m_json.c_str();
    p.status_callback = onStatus;
    p.json_alarm_callback = onAlarm;
    p.binary_alarm_callback = onBinary;
    p.user = this;
    return p;
}

bool LoginRecorder::waitStatus(const std::string &status, std::chrono::milliseconds timeout)
{
    return kxtest::eventually(
        [&] {
            // Locked for each check, not for the whole wait, so that callbacks can record in
            // between. A status that came before the call counts too.
            std::lock_guard<std::mutex> guard(m_lock);
            return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
        },
        timeout);
}

bool LoginRecorder::waitAlarm(const std::string &key, Json::Value *out, std::chrono::milliseconds timeout)
{
    return kxtest::eventually(
        [&] {
            std::lock_guard<std::mutex> guard(m_lock);
            // Searched in order of arrival, so a repeated key gives its first alarm; out stays
            // untouched on a time-out.
            for (const auto &[k, json] : m_alarms)
                if (k == key) {
                    if (out)
                        *out = json;
                    return true;
                }
            return false;
        },
        timeout);
}

size_t LoginRecorder::alarmCount(const std::string &key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return size_t(
        std::count_if(m_alarms.begin(), m_alarms.end(), [&](const auto &a) { return a.first == key; }));
}

std::vector<std::string> LoginRecorder::alarmKeys()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A copy in order of arrival, with repeated keys kept.
    std::vector<std::string> keys;
    for (const auto &a : m_alarms)
        keys.push_back(a.first);
    return keys;
}

size_t LoginRecorder::callbackCount()
{
    // One lock over the three sizes makes the sum a single moment's count.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_statuses.size() + m_alarms.size() + m_binaryTypes.size();
}

} // namespace kxwrap_test
