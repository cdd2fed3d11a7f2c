// What the wrapper's tests share: a recorder of a login's callbacks and JSON helpers.
#pragma once
#include <json/value.h>
#include <json/writer.h>
#include <kxwrapper.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kxwrap_test {

Json::Value parseJson(const std::string &text);
/** Equal values, numbers compared by value whatever their signedness (as a receiver reads them). */
bool sameJson(const Json::Value &a, const Json::Value &b);
/** A login request for a devsim on 127.0.0.1:port. */
std::string loginJson(uint16_t port, const std::string &password, bool noAutoMessages = false);

/** Collects the callbacks of a login; pass it as the user pointer. */
class LoginRecorder
{
public:
    static void onStatus(const char *json, void *user);
    static void onAlarm(const char *key, const char *json, void *user);
    static void onBinary(int type, const void *data, uint32_t length, void *user);

    device_login_param param(kx_device_handle device, const std::string &json);

    /** Waits for a status text; true when it came. */
    bool waitStatus(const std::string &status, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /** Waits for the first alarm under key; its JSON in out. */
    bool waitAlarm(const std::string &key, Json::Value *out = nullptr,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    size_t alarmCount(const std::string &key);
    std::vector<std::string> alarmKeys();
    size_t callbackCount();

private:
    std::mutex m_lock;
    std::string m_json;
    std::vector<std::string> m_statuses;
    std::vector<std::pair<std::string, Json::Value>> m_alarms;
    std::vector<int> m_binaryTypes;
};

} // namespace kxwrap_test
