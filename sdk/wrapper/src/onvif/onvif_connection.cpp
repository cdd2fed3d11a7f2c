/*
 * Runs one login to a camera and turns what the ONVIF client reports into the caller's JSON
 * callbacks. Each login registers the object under a new serial, and the client hands that serial
 * back with each status or event. The static callbacks look the serial up under s_conn_mutex and
 * pass the report to the object found, or drop it. A connected status also fills m_info, the block
 * from which the login answer and the device type are read.
 */
#include "onvif/onvif_connection.h"

#include "CJsonRequest.h"
#include "connection.h"

#include <json/value.h>

#include <cstdio>
#include <cstring>

namespace kxwrap {

std::mutex onvif_connection::s_conn_mutex;
// Keyed by serial and not by object address: a report that arrives after logout finds no entry,
// where an address could point to a dead object.
std::map<uintptr_t, onvif_connection *> onvif_connection::s_onvifDevs;
// Raised before use, so the first login gets 1 and a serial of 0 means not registered.
uintptr_t onvif_connection::s_lastSerial = 0;

namespace {

constexpr uint32_t kConnected = 101;
constexpr uint32_t kLowType = 65792;
constexpr uint32_t kHighType = 1263010817; // kind 4 (IPC) in bits 8-11
// The rights words, the four user bytes and the sixteen bytes after them: every byte 0F.
constexpr size_t kRightsOffset = 120, kRightsBytes = 40, kChannelNumOffset = 166;
// Members of the own devices' answer an ONVIF camera has no value for.
const char *const kDroppedKeys[] = {"WizardFlag", "ClientAutoLogoutTime", "MaxCloudVideoUploadNum",
                                    "SupportEncAbility"};

// Writes the low byte first whatever the host's byte order: 65792 (hex 00010100) becomes the bytes
// 00 01 01 00.
void put32(DevInfoBlock &block, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

onvif_connection::~onvif_connection()
{
    logout();
}

// Ends an earlier login first, so a request that does not parse still leaves the object logged
// out. The request is read before the mutex is taken, which keeps other cameras' deliveries from
// waiting on it.
int onvif_connection::login(const device_login_param &param)
{
    logout();
    CJsonRequest request;
    if (!request.parse(param.json))
        return KX_PARSE_JSON_ERROR;
    const std::string address = request.text("ip or id");
    const uint32_t port = request.unsignedValue("media port");
    const std::string user = request.text("user");
    const std::string password = request.text("password");
    const bool autoSend = request.flag("disable auto send msg");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;

    std::lock_guard<std::mutex> lock(s_conn_mutex);
    m_autoSend = autoSend;
    m_statusCallback = param.status_callback;
    m_alarmCallback = param.json_alarm_callback;
    m_user = param.user;
    std::memset(m_online, 0, sizeof m_online);
    m_info.fill(0);
    // A new serial for each login keeps late reports of the previous session from being taken for
    // this one's.
    m_serial = ++s_lastSerial;
    s_onvifDevs[m_serial] = this;

    KXNetConnectionParam connection{};
    connection.ip_or_id = address.c_str();
    connection.port = port;
    connection.user = user.c_str();
    connection.password = password.c_str();
    // A number carried in a pointer's place; the callbacks cast it back and never follow it.
    connection.user_param = reinterpret_cast<void *>(m_serial);
    connection.alarm_subscribe = 1;
    connection.alarm_callback = &onvif_connection::alarm_callback_fun;
    connection.status_callback = &onvif_connection::connect_callback_fun;
    // Statuses the client posts wait for the mutex, so none is missed between start and registration.
    m_client = KXOnvifConnectionStart(&connection);
    // After a failed start the serial stays registered until the next logout, and m_alive false
    // stops deliveries meanwhile.
    m_alive = m_client != nullptr;
    return m_client ? KX_OK : KX_FAILED;
}

// Taking the mutex waits for a delivery in progress. Once the serial is erased, no later report
// reaches this object, so the caller may free what its user pointer refers to when this returns.
int onvif_connection::logout()
{
    std::lock_guard<std::mutex> lock(s_conn_mutex);
    s_onvifDevs.erase(m_serial);
    m_serial = 0;
    m_alive = false;
    if (m_client)
        KXOnvifConnectionStop(&m_client);
    m_client = nullptr;
    m_statusCallback = nullptr;
    m_user = nullptr;
    return KX_OK;
}

KXOnvifDeviceHandle onvif_connection::client() const
{
    std::lock_guard<std::mutex> lock(s_conn_mutex);
    return m_client;
}

std::string onvif_connection::get_login_rsp() const
{
    DevInfoBlock info;
    {
        std::lock_guard<std::mutex> lock(s_conn_mutex);
        // Copied under the mutex so that the JSON is built without holding up deliveries.
        info = m_info;
    }
    Json::Value answer = loginAnswerJson(info);
    for (const char *key : kDroppedKeys)
        answer.removeMember(key);
    return writeJson(answer);
}

int onvif_connection::device_type() const
{
    std::lock_guard<std::mutex> lock(s_conn_mutex);
    return DevInfoView(m_info).kind();
}

void onvif_connection::connect_callback_fun(uint32_t status, void *user)
{
    std::lock_guard<std::mutex> lock(s_conn_mutex);
    auto it = s_onvifDevs.find(reinterpret_cast<uintptr_t>(user));
    if (it != s_onvifDevs.end())
        it->second->connect_callback_process(status);
}

// Runs with s_conn_mutex held by connect_callback_fun. On a connected status the info block is
// filled first, then the status goes out, and last the channel is reported online.
void onvif_connection::connect_callback_process(uint32_t status)
{
    if (!m_alive || !m_statusCallback)
        return;
    const std::string text = connectionStatusText(status);
    if (status == kConnected) {
        m_info.fill(0);
        put32(m_info, 0, kLowType);
        put32(m_info, 4, kHighType);
        std::memset(m_info.data() + kRightsOffset, 0x0F, kRightsBytes);
        // One channel, the count that onvif_get_channel_number also gives.
        m_info[kChannelNumOffset] = 1;
    }
    // A status without a text is not passed on to the caller.
    if (!text.empty()) {
        Json::Value json(Json::objectValue);
        json["status"] = text;
        m_statusCallback(writeJson(json).c_str(), m_user);
    }
    if (status == kConnected && m_alarmCallback) {
        m_online[0] = 1;
        Json::Value online(Json::arrayValue);
        online[0]["online"] = true;
        m_alarmCallback("KXSDKChannelStatus", writeJson(online).c_str(), m_user);
    }
}

void onvif_connection::alarm_callback_fun(uint32_t type, const void *data, uint32_t length, void *user)
{
    std::lock_guard<std::mutex> lock(s_conn_mutex);
    auto it = s_onvifDevs.find(reinterpret_cast<uintptr_t>(user));
    if (it != s_onvifDevs.end())
        it->second->process_alarm_to_json(type, data, length);
}

// The month comes first: 5 March 2024, 07:08:09 gives "03-05-2024 07:08:09". The channel is always
// 0, since a camera has just one.
std::string onvif_connection::motionAlarmJson(const KXOnvifMotionReport &report)
{
    char time[32];
    std::snprintf(time, sizeof time, "%02d-%02d-%04d %02d:%02d:%02d", report.time.month, report.time.day,
                  report.time.year, report.time.hour, report.time.minute, report.time.second);
    Json::Value alarm(Json::arrayValue);
    alarm[0]["Channel"] = 0;
    alarm[0]["Status"] = report.state;
    alarm[0]["AlarmTime"] = time;
    return writeJson(alarm);
}

void onvif_connection::process_alarm_to_json(uint32_t type, const void *data, uint32_t length)
{
    // Only motion becomes an alarm here; disk reports and the rest are dropped.
    if (!m_alive || !m_alarmCallback || type != KXONVIF_MSG_MOTION || !data)
        return;
    KXOnvifMotionReport report{};
    // Copies no more than the report holds: a shorter message leaves the remaining fields zero,
    // and the surplus of a longer one is ignored.
    std::memcpy(&report, data, std::min<size_t>(length, sizeof report));
    m_alarmCallback("MsgMotionAlarm", motionAlarmJson(report).c_str(), m_user);
}

} // namespace kxwrap
