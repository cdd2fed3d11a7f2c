// Runs a script of JSON API calls, one JSON object a line, and prints one JSON line per result and per
// callback. Requests are never printed: they may hold a password.
#pragma once
#include <json/value.h>
#include <kxwrapper.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <istream>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace kxwrapcli {

enum ExitCode
{
    kExitRanThrough = 0,
    kExitWaitFailed = 1,
    kExitBadLine = 2
};

class ScriptRunner
{
public:
    /** password goes into a login request that has none. */
    explicit ScriptRunner(std::string password) : m_password(std::move(password)) {}
    ~ScriptRunner();

    int run(std::istream &in);

    /** Callbacks of the API land here, with the name of the device they concern. */
    struct DeviceTag
    {
        ScriptRunner *runner;
        std::string name;
    };
    void event(Json::Value event);

private:
    bool runLine(const Json::Value &line, std::string &error, int &exitCode);
    bool call(const Json::Value &line, std::string &error);
    bool wait(const Json::Value &line, std::string &error, bool &matched);
    void print(const Json::Value &value);
    DeviceTag *tagFor(const std::string &name);

    std::string m_password;
    std::map<std::string, kx_device_handle> m_devices;
    std::list<DeviceTag> m_tags;
    std::mutex m_lock; // output, events
    std::condition_variable m_arrived;
    std::deque<Json::Value> m_events; // not yet taken by a wait
};

} // namespace kxwrapcli
