// Runs a script of JSON API calls, one JSON object a line, and prints one JSON line per result and per
// callback. Requests are never printed: they may hold a password.
#pragma once
#include <json/value.h>
#include <kxwrapper.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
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

/** Where a line's call goes: through the dispatch for its vendor, or straight to the own-device layer. */
struct Layer
{
    bool viaVendor = false;
    int vendor = 0;
    /** The dispatch function (without "qt_") the line called last; whether it serves the vendor is asked by
     *  this name. */
    mutable const char *called = nullptr;

    /** qt_name (the vendor first) or kx, with the same arguments. */
    template <typename Qt, typename Kx, typename... Args>
    auto call(const char *name, Qt qt, Kx kx, Args... args) const
    {
        called = name;
        return viaVendor ? qt(vendor, args...) : kx(args...);
    }
};

/** layer.call for the dispatch function qt_fn and its own-device twin kx_fn. */
#define KXWRAPCLI_CALL(layer, fn, ...) (layer).call(#fn, qt_##fn, kx_##fn, ##__VA_ARGS__)

/** A line's member of the wrong type: the message names the member ("\"test\" must be an unsigned number").
 */
struct LineError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Throws LineError unless every member of line that the grammar knows has its type. */
void checkMembers(const Json::Value &line);

/** Whether the dispatch serves vendor for the function named name (a row, or one of the dispatch's own
 *  functions beside the rows). */
bool served(int vendor, const char *name);

/** One call by its script name, in both layers: calls of one shape form a table. */
template <typename Qt, typename Kx> struct CallRow
{
    const char *name;
    Qt qt;
    Kx kx;
};

/** The row of table named name; null when none. */
template <typename Row, size_t N> const Row *findRow(const Row (&table)[N], const std::string &name)
{
    for (const Row &row : table)
        if (name == row.name)
            return &row;
    return nullptr;
}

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
    /** Prints e as a callback of kind from the device tagged by user (a DeviceTag); named adds its name. */
    static void deviceEvent(void *user, const char *kind, Json::Value e, bool named = true);
    /** The "web" callback of a device: a message number and its JSON. */
    static void onWeb(int message, const char *json, void *user);

    /** Stream sessions by name; stop ends one the script leaves open, through the layer that started it. */
    kx_session_handle session(const std::string &name) const;
    void addSession(const std::string &name, kx_session_handle handle, std::function<int()> stop);
    SessionTag *sessionTag(const std::string &name);
    /** The latest tag made for name; null when none. */
    SessionTag *findSessionTag(const std::string &name);
    static const char *codeName(int code);
    /** The deepest nesting of a JSON text of the API that is taken apart. */
    static constexpr int kMaxJsonDepth = 64;
    /** Puts a JSON text of the API into event[key] as a value ("" for null, the text itself when it does
     *  not parse); a text nested deeper than kMaxJsonDepth stays text and event["error"] says so. */
    static void putJson(Json::Value &event, const char *text, const char *key = "json");
    /** value on one line. */
    static std::string compact(const Json::Value &value);

private:
    bool runLine(const Json::Value &line, std::string &error, int &exitCode);
    bool call(const Json::Value &line, std::string &error);
    bool wait(const Json::Value &line, std::string &error, bool &matched);
    void print(const Json::Value &value);
    DeviceTag *tagFor(const std::string &name);

    struct OpenDevice
    {
        kx_device_handle handle;
        Layer layer; // the one that made it, which alone can destroy it
    };

    std::string m_password;
    std::map<std::string, OpenDevice> m_devices;
    std::list<DeviceTag> m_tags;
    std::map<std::string, kx_session_handle> m_sessions;
    // The stops of every session started, in start order; at the end they run last first, so a group stops
    // before its members and a session before what it was made from.
    std::vector<std::function<int()>> m_stops;
    std::list<SessionTag> m_sessionTags;
    std::mutex m_lock; // output, events
    std::condition_variable m_arrived;
    std::deque<Json::Value> m_events;         // not yet taken by a wait
    std::unique_ptr<StreamWindows> m_windows; // opened by the first "window" line
};

} // namespace kxwrapcli
