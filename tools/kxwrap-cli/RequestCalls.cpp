#include "RequestCalls.h"

#include "DeviceSdk.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kxwrapcli {
namespace {

// Callbacks' user pointers: they live as long as the process, as the sessions they serve may.
std::list<ScriptRunner::DeviceTag> g_tags;

// A named session and the call that ends it.
struct Session
{
    kx_session_handle handle;
    int (*stop)(kx_session_handle);
};
std::map<std::string, Session> g_sessions;

// What a session's callbacks print: its device and its name.
struct SessionTag
{
    ScriptRunner *runner;
    std::string device;
    std::string session;
};
std::list<SessionTag> g_sessionTags;

ScriptRunner::DeviceTag *tagOf(ScriptRunner &runner, const std::string &name)
{
    g_tags.push_back({&runner, name});
    return &g_tags.back();
}

void onSearch(const char *json, void *user)
{
    Json::Value e;
    if (json)
        e["json"] = ScriptRunner::parsed(json);
    else
        e["end"] = true;
    ScriptRunner::deviceEvent(user, "search", e, false);
}

void onUpgrade(const char *json, void *, void *user)
{
    Json::Value e;
    e["json"] = ScriptRunner::parsed(json);
    ScriptRunner::deviceEvent(user, "upgrade", e);
}

Json::Value sessionEvent(const char *kind, void *user)
{
    const auto *tag = static_cast<SessionTag *>(user);
    Json::Value e;
    e["callback"] = kind;
    e["device"] = tag->device;
    e["session"] = tag->session;
    return e;
}

void onTalk(const char *json, void *user)
{
    Json::Value e = sessionEvent("talk", user);
    e["json"] = ScriptRunner::parsed(json);
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceReport(const char *data, int length, const char *header, void *user)
{
    Json::Value e = sessionEvent("face report", user);
    e["header"] = ScriptRunner::parsed(header);
    e["json"] = ScriptRunner::parsed(std::string(data, data && length > 0 ? size_t(length) : 0).c_str());
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceAnswer(const char *data, int length, void *user)
{
    Json::Value e = sessionEvent("face param", user);
    e["json"] = ScriptRunner::parsed(std::string(data, data && length > 0 ? size_t(length) : 0).c_str());
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceStatus(const char *json, void *user)
{
    Json::Value e = sessionEvent("face param", user);
    e["json"] = ScriptRunner::parsed(json);
    static_cast<SessionTag *>(user)->runner->event(e);
}

// Starts a session named by the line's "as": code 0 and the name, or -1 when the start gave no session.
bool startSession(const Json::Value &line, Json::Value &out, std::string &error,
                  int (*stop)(kx_session_handle), const std::function<kx_session_handle(void *)> &start,
                  ScriptRunner &runner, const std::string &deviceName)
{
    const std::string as = line["as"].asString();
    if (as.empty()) {
        error = line["call"].asString() + " needs \"as\"";
        return true;
    }
    g_sessionTags.push_back({&runner, deviceName, as});
    const kx_session_handle session = start(&g_sessionTags.back());
    if (session) {
        auto old = g_sessions.find(as);
        if (old != g_sessions.end())
            old->second.stop(old->second.handle);
        g_sessions[as] = {session, stop};
    }
    out["code"] = session ? 0 : -1;
    out["session"] = as;
    return true;
}

// Ends the session the line's "session" names with stop (a name never started gives the stop's answer to
// a null session).
void stopSession(const Json::Value &line, Json::Value &out, int (*stop)(kx_session_handle))
{
    auto it = g_sessions.find(line["session"].asString());
    out["code"] = stop(it == g_sessions.end() ? nullptr : it->second.handle);
    if (it != g_sessions.end() && it->second.stop == stop)
        g_sessions.erase(it);
}

} // namespace

bool isRequestWaitKind(const Json::Value &kind)
{
    return kind == "talk" || kind == "face report" || kind == "face param";
}

void stopRequestSessions()
{
    for (auto &[name, session] : g_sessions)
        session.stop(session.handle);
    g_sessions.clear();
}

bool requestCall(ScriptRunner &runner, const std::string &name, const Json::Value &line,
                 kx_device_handle device, const char *json, const std::string &deviceName, Json::Value &out,
                 std::string &error, const Layer &layer)
{
    auto code = [&](int result) { out["code"] = result; };
    // The calls another vendor's layer serves too.
    using DeviceJsonRow =
        CallRow<int (*)(VendorType, kx_device_handle, const char *), int (*)(kx_device_handle, const char *)>;
    static const DeviceJsonRow kServed[] = {
        {"ptz_control", qt_ptz_control, kx_ptz_control},
        {"capture_picture_from_device", qt_capture_picture_from_device, kx_capture_picture_from_device},
    };
    if (const DeviceJsonRow *row = findRow(kServed, name)) {
        code(layer.call(row->qt, row->kx, device, json));
        return true;
    }
    if (name == "search_device") {
        code(layer.call(qt_search_device, kx_search_device, json, onSearch,
                        static_cast<void *>(tagOf(runner, ""))));
        return true;
    }
    if (layer.viaVendor)
        return false;
    // The stops of the sessions these calls start, by name.
    static const std::pair<const char *, int (*)(kx_session_handle)> kStops[] = {
        {"stop_upgrade", kx_stop_upgrade},
        {"stop_talk", kx_stop_talk},
        {"stop_human_face_alarm_report", kx_stop_human_face_alarm_report},
        {"stop_human_face_param", kx_stop_human_face_param},
    };
    for (const auto &[stopName, stop] : kStops)
        if (name == stopName) {
            stopSession(line, out, stop);
            return true;
        }
    if (name == "query_param") {
        const Json::Value &size = line.get("buffer size", 4 << 20);
        if (!size.isUInt() || size.asUInt() > (1u << 26)) {
            error = "\"buffer size\" takes a number";
            return true;
        }
        std::vector<char> buffer(std::max(1u, size.asUInt()), '\0');
        const int result = kx_query_param(device, json, buffer.data(), int(size.asUInt()));
        code(result);
        if (result == KX_OK)
            out["json"] = ScriptRunner::parsed(buffer.data());
    } else if (name == "set_param") {
        const std::string data =
            line["data"].isString() ? line["data"].asString() : ScriptRunner::compact(line["data"]);
        code(kx_set_param(device, json, data.c_str()));
    } else if (name == "remote_test") {
        code(kx_remote_test(device, line["test"].asUInt(), json, ScriptRunner::onWeb,
                            tagOf(runner, deviceName)));
    } else if (name == "new_ptz_control") {
        code(kx_new_ptz_control(device, json));
    } else if (name == "modify_device") {
        code(kx_modify_device(json));
    } else if (name == "start_upgrade") {
        return startSession(
            line, out, error, kx_stop_upgrade,
            [&](void *) { return kx_start_upgrade(device, json, onUpgrade, tagOf(runner, deviceName)); },
            runner, deviceName);
    } else if (name == "start_talk_to_device" || name == "start_talk_to_channel") {
        const auto start =
            name == "start_talk_to_device" ? kx_start_talk_to_device : kx_start_talk_to_channel;
        return startSession(
            line, out, error, kx_stop_talk, [&](void *tag) { return start(device, json, onTalk, tag); },
            runner, deviceName);
    } else if (name == "start_human_face_alarm_report") {
        return startSession(
            line, out, error, kx_stop_human_face_alarm_report,
            [&](void *tag) {
                const human_face_alarm_report_param param{device, onFaceReport, nullptr, tag};
                return kx_start_human_face_alarm_report(&param);
            },
            runner, deviceName);
    } else if (name == "start_human_face_param") {
        return startSession(
            line, out, error, kx_stop_human_face_param,
            [&](void *tag) {
                const human_face_param param{device, onFaceAnswer, onFaceStatus, tag};
                return kx_start_human_face_param(&param);
            },
            runner, deviceName);
    } else if (name == "send_human_face_param") {
        auto it = g_sessions.find(line["session"].asString());
        const std::string text = json ? json : "";
        code(kx_send_human_face_param(it == g_sessions.end() ? nullptr : it->second.handle, text.c_str(),
                                      int(text.size())));
    } else {
        return false;
    }
    return true;
}

} // namespace kxwrapcli
