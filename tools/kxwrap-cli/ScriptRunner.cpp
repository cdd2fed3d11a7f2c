/*
 * Reads a script line by line, makes the library call a line asks for, and prints results and
 * callbacks as single JSON lines on stdout. run parses a line, runLine decides between sleep,
 * window, wait and call, and call sends the name to the vendor dispatch or the own-device layer.
 * Callbacks return through a tag pointer handed over at registration and meet in event, which
 * prints them and queues them for a wait line. m_lock guards both the output and that queue.
 * Devices and sessions are kept under their script names so that later lines can refer to them.
 * The first bad line or expired wait ends the run.
 */
#include "ScriptRunner.h"

#include "devicesdk/DeviceSdk.h"
#include "RequestCalls.h"
#include "StreamCalls.h"

#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kxwrapcli {
namespace {

struct CodeName
{
    int code;
    const char *name;
};
// The names printed beside numeric results. A number without a row here is printed with an empty
// name, so a new code needs a row to become readable.
const CodeName kCodeNames[] = {
    {KX_OK, "KX_OK"},
    {KX_FAILED, "KX_FAILED"},
    {KX_FILE_OPEN_FAILED, "KX_FILE_OPEN_FAILED"},
    {KX_PARSE_JSON_ERROR, "KX_PARSE_JSON_ERROR"},
    {KX_NULL_DEVICE, "KX_NULL_DEVICE"},
    {KX_NULL_SESSION, "KX_NULL_SESSION"},
    {KX_BUFFER_TOO_SMALL, "KX_BUFFER_TOO_SMALL"},
    {KX_FILE_NOT_FOUND, "KX_FILE_NOT_FOUND"},
    {KX_FILE_ACCESS_ERROR, "KX_FILE_ACCESS_ERROR"},
    {KX_NEED_PASSWORD, "KX_NEED_PASSWORD"},
    {KX_NO_PARAM_PAGE, "KX_NO_PARAM_PAGE"},
    {KX_PTZ_PARAM_ERROR, "KX_PTZ_PARAM_ERROR"},
    {KX_NEED_LOGIN, "KX_NEED_LOGIN"},
    {KX_INVALID_ARGUMENT, "KX_INVALID_ARGUMENT"},
    {KX_OTHER_MAKER_MP4, "KX_OTHER_MAKER_MP4"},
    {KX_UNKNOWN_MP4, "KX_UNKNOWN_MP4"},
    {KX_NO_RIGHT, "KX_NO_RIGHT"},
    {KX_NO_REVERSE_PLAYBACK, "KX_NO_REVERSE_PLAYBACK"},
    {KX_PASSWORD_IN_USE, "KX_PASSWORD_IN_USE"},
    {KX_WRONG_PASSWORD, "KX_WRONG_PASSWORD"},
};

} // namespace

namespace {

// The types a script member can be held to. A new one needs a case in both hasType and typeText.
enum class MemberType
{
    Text,
    Unsigned,
    Unsigned64,
    Whole,
    Number,
    Numbers, // an array of numbers
    Texts    // an array of texts
};

// The members of the grammar whose type is fixed; the others ("json", "data", "status", "type") take any.
struct MemberRule
{
    const char *key;
    MemberType type;
};
// Only presence and type are ruled by this table: a member that a call needs but the line lacks is
// not noticed here, and a member without a row passes with any value.
const MemberRule kMemberRules[] = {
    {"call", MemberType::Text},
    {"device", MemberType::Text},
    {"as", MemberType::Text},
    {"session", MemberType::Text},
    {"member", MemberType::Text},
    {"members", MemberType::Texts},
    {"vendor", MemberType::Whole},
    {"text", MemberType::Text},
    {"wait", MemberType::Text},
    {"key", MemberType::Text},
    {"timeout ms", MemberType::Unsigned},
    {"sleep", MemberType::Unsigned},
    {"window", MemberType::Text},
    {"width", MemberType::Unsigned},
    {"height", MemberType::Unsigned},
    {"screenshot", MemberType::Text},
    {"file", MemberType::Text},
    {"picture file", MemberType::Text},
    {"buffer size", MemberType::Unsigned},
    {"main", MemberType::Unsigned},
    {"sub", MemberType::Unsigned},
    {"test", MemberType::Unsigned},
    {"message type", MemberType::Unsigned},
    {"flag", MemberType::Unsigned},
    {"time", MemberType::Unsigned64},
    {"value", MemberType::Whole},
    {"pictures", MemberType::Whole},
    {"picture", MemberType::Whole},
    {"alpha", MemberType::Number},
    {"rect", MemberType::Numbers},
    {"color", MemberType::Numbers},
};

// Numbers are judged by value and range: 5 passes as Unsigned and as Whole, -1 passes as Whole but
// not as Unsigned, and 3000000000 passes as Unsigned but not as Whole, which ends at 2147483647.
bool hasType(const Json::Value &v, MemberType type)
{
    switch (type) {
    case MemberType::Text:
        return v.isString();
    case MemberType::Unsigned:
        return v.isUInt();
    case MemberType::Unsigned64:
        return v.isUInt64();
    case MemberType::Whole:
        return v.isInt();
    case MemberType::Number:
        return v.isNumeric();
    case MemberType::Numbers:
    case MemberType::Texts:
        if (!v.isArray())
            return false;
        // One element of the wrong kind refuses the whole array. An empty array passes for both
        // kinds, as there is no element to refuse it.
        for (const Json::Value &e : v)
            if (type == MemberType::Numbers ? !e.isNumeric() : !e.isString())
                return false;
        return true;
    }
    // Reached only by a value outside the enumeration, since the cases above all return.
    return false;
}

// The words complete the sentence built in checkMembers, hence the article in each: {"main": -1}
// gives "main" must be an unsigned number.
const char *typeText(MemberType type)
{
    switch (type) {
    case MemberType::Text:
        return "a text";
    case MemberType::Unsigned:
        return "an unsigned number";
    case MemberType::Unsigned64:
        return "an unsigned 64-bit number";
    case MemberType::Whole:
        return "a whole number";
    case MemberType::Number:
        return "a number";
    case MemberType::Numbers:
        return "an array of numbers";
    case MemberType::Texts:
        return "an array of texts";
    }
    return "";
}

} // namespace

void checkMembers(const Json::Value &line)
{
    // The first offending member in table order is reported, not the first one on the line. An
    // explicit null counts as present and fails, as null has none of these types.
    for (const MemberRule &rule : kMemberRules)
        if (line.isMember(rule.key) && !hasType(line[rule.key], rule.type))
            throw LineError(std::string("\"") + rule.key + "\" must be " + typeText(rule.type));
}

bool served(int vendor, const char *name)
{
    // The dispatch's functions beside its rows serve the vendors of the row they stand next to.
    static const std::pair<const char *, const char *> kBesideRows[] = {{"stop_record", "start_record"},
                                                                        {"device_login", "device_login_ex"}};
    // Replaces the name by that of its row before the lookup: "stop_record" is asked as
    // "start_record". A row name is not itself in the left column, so one pass is enough.
    for (const auto &[function, row] : kBesideRows)
        if (!std::strcmp(name, function))
            name = row;
    return kxdevicesdk::isServed(vendor, name);
}

// A linear search that returns a text of static lifetime, and "" rather than null for an unknown
// code, so the result can go straight into a JSON value.
const char *ScriptRunner::codeName(int code)
{
    for (const CodeName &c : kCodeNames)
        if (c.code == code)
            return c.name;
    return "";
}

std::string ScriptRunner::compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer leave out line breaks too, and breaks inside texts are
    // escaped. The rule of one JSON object per output line rests on this.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A JSON text handed to the API parses back to the same value for tools that print it. The texts come from
// devices, often on a worker with a small stack: the nesting is bounded, and the reader's exception for a
// deeper text (which would end the worker that called back) is caught here.
void ScriptRunner::putJson(Json::Value &event, const char *text, const char *key)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    // The reader throws when the nesting passes this limit, while ordinary syntax errors only make
    // parse return false. That is why both ways of failing are handled below.
    builder["stackLimit"] = kMaxJsonDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
        // A null text skips the parse and leaves parsed false, so the member becomes "" below.
        parsed = text && reader->parse(text, text + std::strlen(text), &value, &errors);
    } catch (const std::exception &) {
        event["error"] = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    }
    // On failure the raw text is kept instead of a partly filled value. Code that reads the member
    // must therefore check that it is an object first, as matches does.
    event[key] = parsed ? value : Json::Value(text ? text : "");
}

namespace {

using DeviceRow = CallRow<int (*)(VendorType, kx_device_handle), int (*)(kx_device_handle)>;
// These calls take nothing but the device handle. The name must equal the one after "qt_", because
// it is also what served is asked with once the call has been made.
const DeviceRow kDeviceCalls[] = {
    {"destroy_device", qt_destroy_device, kx_destroy_device},
    {"device_logout", qt_device_logout, kx_device_logout},
    {"reset_connection", qt_reset_connection, kx_reset_connection},
    {"get_device_type", qt_get_device_type, kx_get_device_type},
    {"get_channel_number", qt_get_channel_number, kx_get_channel_number},
    {"get_analogy_channel_number", qt_get_analogy_channel_number, kx_get_analogy_channel_number},
};
using DeviceJsonRow =
    CallRow<int (*)(VendorType, kx_device_handle, const char *), int (*)(kx_device_handle, const char *)>;
// The same as above with a JSON argument after the handle. The "has_" prefix makes valueCode print
// the answer as "value" too.
const DeviceJsonRow kDeviceJsonCalls[] = {
    {"has_authority", qt_has_authority, kx_has_authority},
    {"has_ability", qt_has_ability, kx_has_ability},
};
using JsonRow = CallRow<int (*)(VendorType, const char *), int (*)(const char *)>;
// Calls that concern the library as a whole and so take no device handle.
const JsonRow kJsonCalls[] = {
    {"sdk_wrapper_init", qt_sdk_wrapper_init, kx_sdk_wrapper_init},
    {"sdk_wrapper_uninit", qt_sdk_wrapper_uninit, kx_sdk_wrapper_uninit},
    {"init_log", qt_init_log, kx_init_log},
};

// Starts an event from a callback's JSON text. The text is taken over into the value here, so the
// event does not depend on the library's buffer after the callback returns.
Json::Value withJson(const char *json)
{
    Json::Value e;
    ScriptRunner::putJson(e, json);
    return e;
}

void onStatus(const char *json, void *user)
{
    ScriptRunner::deviceEvent(user, "status", withJson(json));
}

// The key stands beside the JSON at the top level of the event, where a wait line's "key" is
// compared with it.
void onJsonAlarm(const char *key, const char *json, void *user)
{
    Json::Value e = withJson(json);
    e["key"] = key ? key : "";
    ScriptRunner::deviceEvent(user, "alarm", e);
}

// Only the type and the length are reported; the bytes themselves are not printed.
void onBinaryAlarm(int type, const void *, uint32_t length, void *user)
{
    Json::Value e;
    e["type"] = type;
    e["length"] = Json::UInt(length);
    ScriptRunner::deviceEvent(user, "binary", e);
}

// Serves both peer-to-peer registrations. They are made without a device, so the event gets no
// "device" member and a wait line that names one cannot match it.
void onJson(const char *json, void *user)
{
    ScriptRunner::deviceEvent(user, "p2p", withJson(json), false);
}

// The trace callback has no user pointer, so its tag has to be reached through this global. It
// points into the runner's m_tags and is cleared when the runner ends.
ScriptRunner::DeviceTag *g_traceTag = nullptr;

void onTrace(const char *line, int)
{
    if (!g_traceTag)
        return;
    Json::Value e;
    e["callback"] = "trace";
    std::string text = line ? line : "";
    // Removes one trailing line break, so "opened\n" is printed as "opened". Breaks further inside
    // stay and appear escaped.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    e["line"] = text;
    g_traceTag->runner->event(e);
}

// Decides whether a queued event answers a wait line. The callback kind must be equal; the other
// members count only when the line has them, so a bare wait takes any event of its kind.
bool matches(const Json::Value &event, const Json::Value &line)
{
    if (event["callback"] != line["wait"])
        return false;
    // A member the event lacks reads as null and differs from what the line asks for, so {"wait":
    // "trace", "device": "a"} matches no trace event.
    for (const char *key : {"device", "key", "type", "session"})
        if (line.isMember(key) && event[key] != line[key])
            return false;
    // An event's "json" is a text where the API's text did not parse.
    if (line.isMember("status") && (!event["json"].isObject() || event["json"]["status"] != line["status"]))
        return false;
    return true;
}

} // namespace

// The common way from a library callback to the queue. user must be a DeviceTag that is still
// alive, which holds because tags stay in m_tags until the runner is destroyed.
void ScriptRunner::deviceEvent(void *user, const char *kind, Json::Value e, bool named)
{
    auto *tag = static_cast<DeviceTag *>(user);
    e["callback"] = kind;
    if (named)
        e["device"] = tag->name;
    tag->runner->event(std::move(e));
}

void ScriptRunner::onWeb(int message, const char *json, void *user)
{
    Json::Value e = withJson(json);
    e["message"] = message;
    deviceEvent(user, "web", e);
}

ScriptRunner::ScriptRunner(std::string password) : m_password(std::move(password)) {}

ScriptRunner::~ScriptRunner()
{
    // Sessions and devices the script left behind end first, each through the layer that made it, so that
    // no callback reaches a freed tag and no camera thread outlives the layers released after the runner.
    for (auto stop = m_stops.rbegin(); stop != m_stops.rend(); ++stop)
        (*stop)();
    // Comes before the loop over the devices, so that these sessions end while the devices still
    // exist.
    stopRequestSessions();
    // The layer stored with the device picks the destroy function, whatever vendor later lines
    // used with that name.
    for (auto &[name, device] : m_devices)
        KXWRAPCLI_CALL(device.layer, destroy_device, device.handle);
    // A LAN search has no stop of its own; the library's clean-up silences it and waits for its end,
    // which would otherwise arrive on a worker after the tags it names are gone.
    kx_sdk_wrapper_uninit(nullptr);
    kx_init_log_ex(nullptr);
    // The tag is freed with m_tags after this body; a null pointer makes onTrace return at once.
    g_traceTag = nullptr;
}

// Null stands for an unknown name, so a caller must tell that apart before it uses the handle.
kx_session_handle ScriptRunner::session(const std::string &name) const
{
    auto it = m_sessions.find(name);
    return it == m_sessions.end() ? nullptr : it->second;
}

void ScriptRunner::addSession(const std::string &name, kx_session_handle handle, std::function<int()> stop)
{
    // Starting a second session under the same name redirects the name to the new handle, but the
    // earlier stop stays in m_stops, so both are stopped at the end.
    m_sessions[name] = handle;
    m_stops.push_back(std::move(stop));
}

SessionTag *ScriptRunner::sessionTag(const std::string &name)
{
    // Built in place and filled afterwards, because its mutex and atomics make the tag impossible
    // to copy or move. A list keeps its address fixed while further tags are added.
    m_sessionTags.emplace_back();
    m_sessionTags.back().runner = this;
    m_sessionTags.back().name = name;
    return &m_sessionTags.back();
}

SessionTag *ScriptRunner::findSessionTag(const std::string &name)
{
    // Searches from the newest end, since a name that is used again gets a second tag and the old
    // one stays in the list.
    for (auto it = m_sessionTags.rbegin(); it != m_sessionTags.rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

ScriptRunner::DeviceTag *ScriptRunner::tagFor(const std::string &name)
{
    // A fresh tag for each registration, never a reused one. Callbacks keep the address, so the
    // container must be one that does not move its elements, as a vector would when it grows.
    m_tags.push_back({this, name});
    return &m_tags.back();
}

// Takes no lock itself: the caller must hold m_lock, or lines from different threads could mix.
// The flush lets a program reading through a pipe see a result at once.
void ScriptRunner::print(const Json::Value &value)
{
    std::printf("%s\n", compact(value).c_str());
    std::fflush(stdout);
}

void ScriptRunner::event(Json::Value event)
{
    // Printing and queueing under one lock keeps the queue in the order of the printed lines. A
    // thread that already holds m_lock must not call this, as the mutex is not recursive.
    std::lock_guard<std::mutex> guard(m_lock);
    print(event);
    m_events.push_back(std::move(event));
    // The waiter shares m_lock and tests its condition again on waking, so an event that does not
    // match just lets it sleep on.
    m_arrived.notify_all();
}

int ScriptRunner::run(std::istream &in)
{
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // The carriage return is in the set so that an empty line of a script with Windows line
        // ends counts as blank. A "#" opens a comment only as the first visible character.
        if (text.find_first_not_of(" \t\r") == std::string::npos ||
            text[text.find_first_not_of(" \t")] == '#')
            continue;
        Json::Value line;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string error;
        bool ok = false;
        try {
            // Valid JSON that is not an object, such as [1], is refused as well, because the steps
            // below look members up by name.
            ok = reader->parse(text.data(), text.data() + text.size(), &line, &error) && line.isObject();
        } catch (const std::exception &e) {
            error = e.what();
        }
        int exitCode = kExitRanThrough;
        if (!ok) {
            std::fprintf(stderr, "kxwrap-cli: line %d: not a JSON object\n", number);
            return kExitBadLine;
        }
        if (!runLine(line, error, exitCode)) {
            std::fprintf(stderr, "kxwrap-cli: line %d: %s\n", number, error.c_str());
            return exitCode;
        }
    }
    return kExitRanThrough;
}

bool ScriptRunner::runLine(const Json::Value &line, std::string &error, int &exitCode)
{
    // Set first so that the failing returns below need only fill error. An expired wait is the one
    // case that changes it.
    exitCode = kExitBadLine;
    try {
        // Runs before any member is used, so the code below can read a known member without
        // meeting a wrong type.
        checkMembers(line);
    } catch (const LineError &e) {
        error = e.what();
        return false;
    }
    // The kinds are tried in a fixed order and the first one found is the only one done: a line
    // with "sleep" and "call" sleeps and makes no call.
    if (line.isMember("sleep")) {
        // The upper bound is 600000 ms, that is ten minutes; 600001 is a bad line.
        if (!line["sleep"].isUInt() || line["sleep"].asUInt() > 600000) {
            error = "\"sleep\" takes milliseconds";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(line["sleep"].asUInt()));
        return true;
    }
    // A line with "call" is left to the call branch even if it has "window" or "screenshot", which
    // are then members of that call.
    if (!line.isMember("call") && (line.isMember("window") || line.isMember("screenshot"))) {
        if (!m_windows)
            m_windows = std::make_unique<StreamWindows>();
        if (line.isMember("window"))
            return m_windows->open(line, error);
        Json::Value out;
        if (!m_windows->screenshot(line, error, out))
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        print(out);
        return true;
    }
    if (line.isMember("wait")) {
        // Two outcomes are kept apart: a false return means the line itself is wrong, while true
        // with matched false means the time ran out and gives the other exit code.
        bool matched = false;
        if (!wait(line, error, matched))
            return false;
        if (!matched) {
            error = "no " + line["wait"].asString() + " callback matched in time";
            exitCode = kExitWaitFailed;
            return false;
        }
        return true;
    }
    if (line.isMember("call")) {
        // A member of another type than the line's grammar wants (an object as a name) is a bad line.
        try {
            return call(line, error);
        } catch (const std::exception &e) {
            error = e.what();
            return false;
        }
    }
    error = "expected \"call\", \"wait\", \"sleep\", \"window\" or \"screenshot\"";
    return false;
}

bool ScriptRunner::wait(const Json::Value &line, std::string &error, bool &matched)
{
    static const char *const kKinds[] = {"status", "alarm",   "binary",  "p2p",       "web",     "trace",
                                         "search", "upgrade", "picture", "thumbnail", "capture", "progress"};
    bool known = false;
    for (const char *k : kKinds)
        known = known || line["wait"] == k;
    known = known || isRequestWaitKind(line["wait"]);
    // Without a "timeout ms" member the wait lasts at most ten seconds.
    const Json::Value &timeout = line.get("timeout ms", 10000);
    if (!known || !timeout.isUInt()) {
        error = "\"wait\" takes status, alarm, binary, p2p, web, trace, search, upgrade, picture, thumbnail, "
                "capture, progress, talk, async, face report or face param";
        return false;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before the first sleep, so an event that arrived before this line
    // was read still counts. A script can start a call and wait afterwards without losing a quick
    // answer.
    matched = m_arrived.wait_for(lock, std::chrono::milliseconds(timeout.asUInt()), [&] {
        for (auto it = m_events.begin(); it != m_events.end(); ++it)
            if (matches(*it, line)) {
                // Takes the oldest match out and leaves the rest queued. With two "status" events
                // waiting, one wait line consumes the first and the next wait line the second.
                m_events.erase(it);
                return true;
            }
        return false;
    });
    return true;
}

// Carries out one "call" line. A false return with error set is a bad line; a call that the
// library answers with a failure code still returns true, and its code is printed as the result.
bool ScriptRunner::call(const Json::Value &line, std::string &error)
{
    const std::string name = line["call"].asString();
    const bool viaVendor = line.isMember("vendor");
    if (viaVendor && !line["vendor"].isInt()) {
        error = "\"vendor\" takes a number";
        return false;
    }
    const Layer layer{viaVendor, viaVendor ? line["vendor"].asInt() : kVendorOwn};

    // Stays null for a line without "device", and is passed on like that; a name that is given but
    // unknown stops the line instead.
    kx_device_handle device = nullptr;
    if (line.isMember("device")) {
        auto it = m_devices.find(line["device"].asString());
        if (it == m_devices.end()) {
            error = "no device named " + line["device"].asString();
            return false;
        }
        device = it->second.handle;
    }
    // The name for the result and the callback tags: "device" first, then "as", else empty, which
    // leaves "device" out of the result.
    const std::string deviceName = line.get("device", line.get("as", "")).asString();

    // The JSON argument: "json" (any value, written out) or "text" (sent as it is); none is NULL.
    std::string jsonText;
    const char *json = nullptr;
    // With both members present "json" wins and "text" is ignored. A "json" of null is sent as the
    // text null, not as a null pointer.
    if (line.isMember("json")) {
        // Works on a copy, as the line is const. The password is added only to a login object that
        // lacks the member, so one written in the script is kept, even if empty.
        Json::Value value = line["json"];
        if ((name == "device_login" || name == "device_login_ex") && value.isObject() &&
            !value.isMember("password"))
            value["password"] = m_password;
        jsonText = compact(value);
        json = jsonText.c_str();
    } else if (line.isMember("text")) {
        jsonText = line["text"].asString();
        json = jsonText.c_str();
    }

    Json::Value out;
    out["call"] = name;
    auto code = [&](int result) {
        out["code"] = result;
        out["name"] = codeName(result);
    };
    // The queries ("has_", "get_") also print their answer as the value.
    auto valueCode = [&](int result) {
        // rfind with position 0 tests for a prefix. For such a call the return value is the answer
        // itself: 8 channels give "value" 8 and "code" 8.
        if (name.rfind("has_", 0) == 0 || name.rfind("get_", 0) == 0)
            out["value"] = result;
        code(result);
    };

    if (name == "create_device") {
        const std::string as = line["as"].asString();
        if (as.empty()) {
            error = "create_device needs \"as\"";
            return false;
        }
        kx_device_handle made = KXWRAPCLI_CALL(layer, create_device);
        // The new device is made before an old one of the same name is destroyed. If making it
        // fails, the name keeps its old device.
        if (made) {
            if (auto old = m_devices.find(as); old != m_devices.end())
                KXWRAPCLI_CALL(old->second.layer, destroy_device, old->second.handle);
            // The layer is stored with the handle because only the layer that made a device can
            // destroy it.
            m_devices[as] = {made, layer};
        }
        // There is no library code to report for a handle, so 0 or -1 stands in, with "handle" or
        // "null" as the name.
        out["code"] = made ? 0 : -1;
        out["name"] = made ? "handle" : "null";
        out["device"] = as;
    } else if (name == "device_login" || name == "device_login_ex") {
        // Both login names go through device_login_ex, as that is the form that takes the
        // callbacks and their tag.
        device_login_param param{};
        param.device = device;
        param.json = json;
        param.status_callback = onStatus;
        param.json_alarm_callback = onJsonAlarm;
        param.binary_alarm_callback = onBinaryAlarm;
        param.user = tagFor(deviceName);
        code(KXWRAPCLI_CALL(layer, device_login_ex, &param));
    } else if (name == "get_login_rsp") {
        const Json::Value &size = line.get("buffer size", 65536);
        // The limit of 1 << 24 is 16777216 bytes, so a script cannot ask for an arbitrarily large
        // allocation.
        if (!size.isUInt() || size.asUInt() > (1u << 24)) {
            error = "\"buffer size\" takes a number";
            return false;
        }
        // At least one zeroed byte is allocated, so a size of 0 still gives a valid pointer, while
        // the call below is told the real size 0. That lets a script try the too-small case.
        std::vector<char> buffer(std::max(1u, size.asUInt()), '\0');
        const int result = KXWRAPCLI_CALL(layer, get_login_rsp, device, buffer.data(), int(size.asUInt()));
        code(result);
        if (result == KX_OK)
            putJson(out, buffer.data());
    } else if (name == "send_simple_command") {
        std::vector<uint8_t> data;
        const Json::Value &hexMember = line.get("data", "");
        // A "data" that is not a text becomes "?", whose odd length fails the next check, so it
        // gets the same message as bad digits.
        const std::string hex = hexMember.isString() ? hexMember.asString() : "?";
        if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = "\"data\" takes hex digits";
            return false;
        }
        // Two digits make one byte: "0a1F" gives 10 and 31. The check above ensures that stoul
        // sees only full pairs of hex digits.
        for (size_t i = 0; i < hex.size(); i += 2)
            data.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        // Missing "main" or "sub" members read as null and become 0. data must stay alive until
        // the call returns, since the parameter only points into it.
        simple_command_param param{line["main"].asUInt(), line["sub"].asUInt(),
                                   data.empty() ? nullptr : data.data(), uint32_t(data.size())};
        code(KXWRAPCLI_CALL(layer, send_simple_command, device, &param));
    } else if (name == "cms_register_callback") {
        cms_register_callback_param param{onWeb, tagFor(deviceName)};
        code(KXWRAPCLI_CALL(layer, cms_register_callback, device, &param));
    } else if (name == "init_log_ex") {
        // Set before the call so that a trace line written during the call itself already finds
        // its tag.
        g_traceTag = tagFor("");
        init_log_ex_param param{json, onTrace};
        code(KXWRAPCLI_CALL(layer, init_log_ex, &param));
    } else if (name == "check_p2p_status" && !viaVendor) {
        // Only the own-device layer has this call and the next one here; with a vendor the name
        // moves on to the later branches.
        code(kx_check_p2p_status(json, onJson, tagFor("")));
    } else if (name == "register_p2p_process_callback" && !viaVendor) {
        code(kx_register_p2p_process_callback(onJson, tagFor("")));
    } else if (const DeviceRow *row = findRow(kDeviceCalls, name)) {
        // The table functions share one shape, so a further call of that shape needs a row and no
        // branch.
        valueCode(layer.call(row->name, row->qt, row->kx, device));
    } else if (const DeviceJsonRow *row = findRow(kDeviceJsonCalls, name)) {
        valueCode(layer.call(row->name, row->qt, row->kx, device, json));
    } else if (const JsonRow *row = findRow(kJsonCalls, name)) {
        valueCode(layer.call(row->name, row->qt, row->kx, json));
    } else if (name == "destroy_p2p_resource_enter_background") {
        code(KXWRAPCLI_CALL(layer, destroy_p2p_resource_enter_background));
    } else if (requestCall(*this, name, line, device, json, deviceName, out, error, layer)) {
        // True also covers a line that was recognised but is wrong, which shows only by error
        // being filled. An empty error means out holds the result.
        if (!error.empty())
            return false;
        // The name is derived from the code only where the call has not set one of its own.
        if (!out.isMember("name"))
            out["name"] = codeName(out["code"].asInt());
    } else if (bool handled = false;
               streamCall(*this, m_windows.get(), name, line, json, layer, device, out, error, handled) ||
               handled) {
        if (!error.empty())
            return false;
    } else {
        // Reached when no branch or table knew the name. The addition tells a script writer that
        // the name may exist, just not together with "vendor".
        error = "unknown call \"" + name + "\"" + (viaVendor ? " (or one without a vendor dispatch)" : "");
        return false;
    }
    // called is set by Layer::call and stays null if the line never went through it, so the vendor
    // is asked about only after a real dispatch. The note explains a failure code; it does not
    // make the line fail.
    if (viaVendor && layer.called && !served(layer.vendor, layer.called))
        out["note"] = "not served";
    if (!deviceName.empty())
        out["device"] = deviceName;
    // The lock is taken only now, not during the call, so that callbacks can print meanwhile. A
    // callback's line may therefore come out before the result of the call that caused it.
    std::lock_guard<std::mutex> guard(m_lock);
    print(out);
    return true;
}

} // namespace kxwrapcli
