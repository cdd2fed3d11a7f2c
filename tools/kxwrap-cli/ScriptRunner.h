// Runs a script of JSON API calls, one JSON object a line, and prints one JSON line per result and per
// callback. Requests are never printed: they may hold a password.
#pragma once
#include <json/value.h>
#include <kxwrapper.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxwrapcli {

enum ExitCode
{
    kExitRanThrough = 0,
    kExitWaitFailed = 1,
    kExitBadLine = 2
};

class ScriptRunner;
class StreamWindows;

/** What the callbacks of one stream session know: its name and what its pictures become. */
struct SessionTag
{
    ScriptRunner *runner;
    std::string name;
    int pictureLimit = 1;
    std::string pictureFile;
    std::atomic<int> pictures{0};
    // What the session's draw callback draws in each frame, set by "draw_rect" and "set_color" lines.
    std::atomic<kx_session_handle> handle{nullptr};
    std::mutex drawLock;
    std::vector<kx_rect> rects;
    kx_color color{1.0f, 1.0f, 1.0f};
};

class ScriptRunner
{
public:
    /** password goes into a login request that has none. */
    explicit ScriptRunner(std::string password);
    ~ScriptRunner();

    int run(std::istream &in);

    /** Callbacks of the API land here, with the name of the device they concern. */
    struct DeviceTag
    {
        ScriptRunner *runner;
        std::string name;
    };
    void event(Json::Value event);

    /** Stream sessions by name. */
    kx_session_handle session(const std::string &name) const;
    void addSession(const std::string &name, kx_session_handle handle);
    SessionTag *sessionTag(const std::string &name);
    /** The latest tag made for name; null when none. */
    SessionTag *findSessionTag(const std::string &name);
    static const char *codeName(int code);

private:
    bool runLine(const Json::Value &line, std::string &error, int &exitCode);
    bool call(const Json::Value &line, std::string &error);
    bool wait(const Json::Value &line, std::string &error, bool &matched);
    void print(const Json::Value &value);
    DeviceTag *tagFor(const std::string &name);

    std::string m_password;
    std::map<std::string, kx_device_handle> m_devices;
    std::list<DeviceTag> m_tags;
    std::map<std::string, kx_session_handle> m_sessions;
    std::list<SessionTag> m_sessionTags;
    std::mutex m_lock; // output, events
    std::condition_variable m_arrived;
    std::deque<Json::Value> m_events; // not yet taken by a wait
    std::unique_ptr<StreamWindows> m_windows; // opened by the first "window" line
};

} // namespace kxwrapcli
