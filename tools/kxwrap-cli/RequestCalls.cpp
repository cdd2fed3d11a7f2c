#include "RequestCalls.h"

#include "devicesdk/DeviceSdk.h"

#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kxwrapcli {
namespace {

// Callbacks' user pointers: they live as long as the process, as the sessions they serve may.
std::list<ScriptRunner::DeviceTag> g_tags;

// A named session (an asynchronous request's handle too), the name of the call that ends it and that call
// through the layer that started it.
struct Session
{
    void *handle;
    const char *stopName;
    std::function<int()> stop;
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
        ScriptRunner::putJson(e, json);
    else
        e["end"] = true;
    ScriptRunner::deviceEvent(user, "search", e, false);
}

void onUpgrade(const char *json, void *, void *user)
{
    Json::Value e;
    ScriptRunner::putJson(e, json);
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

// An asynchronous request's answer: its bytes as JSON (or as text when they do not parse).
void asyncEvent(void *user, uint32_t type, const void *data, uint32_t length, const Json::Value *ok)
{
    Json::Value e = sessionEvent("async", user);
    e["type"] = Json::UInt(type);
    ScriptRunner::putJson(e, std::string(static_cast<const char *>(data), data ? length : 0).c_str());
    if (ok)
        e["ok"] = *ok;
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onAsyncQuery(const void *data, uint32_t length, void *user, uint32_t type)
{
    asyncEvent(user, type, data, length, nullptr);
}

constexpr uint32_t kJsonMessage = 429;

void onAsyncJsonSet(int ok, const void *data, uint32_t length, void *user)
{
    const Json::Value okValue(ok);
    asyncEvent(user, kJsonMessage, data, length, &okValue);
}

void onAsyncTypedSet(uint32_t type, const void *data, uint32_t length, void *user)
{
    asyncEvent(user, type, data, length, nullptr);
}

void onTalk(const char *json, void *user)
{
    Json::Value e = sessionEvent("talk", user);
    ScriptRunner::putJson(e, json);
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceReport(const char *data, int length, const char *header, void *user)
{
    Json::Value e = sessionEvent("face report", user);
    ScriptRunner::putJson(e, header, "header");
    ScriptRunner::putJson(e, std::string(data, data && length > 0 ? size_t(length) : 0).c_str());
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceAnswer(const char *data, int length, void *user)
{
    Json::Value e = sessionEvent("face param", user);
    ScriptRunner::putJson(e, std::string(data, data && length > 0 ? size_t(length) : 0).c_str());
    static_cast<SessionTag *>(user)->runner->event(e);
}

void onFaceStatus(const char *json, void *user)
{
    Json::Value e = sessionEvent("face param", user);
    ScriptRunner::putJson(e, json);
    static_cast<SessionTag *>(user)->runner->event(e);
}

// Starts a session named by the line's "as": code 0 and the name, or -1 when the start gave no session.
// stop(handle) is the call named stopName that ends it.
template <typename Handle>
bool startSession(const Json::Value &line, Json::Value &out, std::string &error, const char *stopName,
                  const std::function<int(Handle)> &stop, const std::function<Handle(void *)> &start,
                  ScriptRunner &runner, const std::string &deviceName)
{
    const std::string as = line["as"].asString();
    if (as.empty()) {
        error = line["call"].asString() + " needs \"as\"";
        return true;
    }
    g_sessionTags.push_back({&runner, deviceName, as});
    const Handle session = start(&g_sessionTags.back());
    if (session) {
        auto old = g_sessions.find(as);
        if (old != g_sessions.end())
            old->second.stop();
        g_sessions[as] = {session, stopName, [stop, session] { return stop(session); }};
    }
    out["code"] = session ? 0 : -1;
    out["session"] = as;
    return true;
}

// Ends the session the line's "session" names with stop, the call named stopName (a name never started
// gives the stop's answer to a null session).
template <typename Handle>
void stopSession(const Json::Value &line, Json::Value &out, const char *stopName,
                 const std::function<int(Handle)> &stop)
{
    auto it = g_sessions.find(line["session"].asString());
    out["code"] = stop(it == g_sessions.end() ? nullptr : static_cast<Handle>(it->second.handle));
    if (line.isMember("session"))
        out["session"] = line["session"];
    if (it != g_sessions.end() && !std::strcmp(it->second.stopName, stopName))
        g_sessions.erase(it);
}

// The payload of an asynchronous request: "text" as it is, or "json" written out.
const char *payloadOf(const char *json, uint32_t &length)
{
    length = json ? uint32_t(std::strlen(json)) : 0;
    return json;
}

// The dispatch's functions by row name and type, made from its rows: a line can name a row this build's
// dispatch may lack, and finds it missing instead of failing to build.
struct DispatchRow
{
    const char *name;
    void (*function)();
    const std::type_info &type;
};
#define KXWRAPCLI_DISPATCH_ROW(group, fn, result, params, args)                                              \
    {#fn, reinterpret_cast<void (*)()>(&qt_##fn), typeid(result(VendorType KX_DEVICESDK_TAIL params))},
const DispatchRow kDispatchRows[] = {KX_DEVICESDK_ROWS(KXWRAPCLI_DISPATCH_ROW)};
#undef KXWRAPCLI_DISPATCH_ROW

/** The dispatch function of the row named name when it has type F; null when there is no such row. */
template <typename F> F *dispatchRow(const char *name)
{
    for (const DispatchRow &row : kDispatchRows)
        if (!std::strcmp(row.name, name) && row.type == typeid(F))
            return reinterpret_cast<F *>(row.function);
    return nullptr;
}

} // namespace

bool isRequestWaitKind(const Json::Value &kind)
{
    return kind == "talk" || kind == "face report" || kind == "face param" || kind == "async";
}

void stopRequestSessions()
{
    for (auto &[name, session] : g_sessions)
        session.stop();
    g_sessions.clear();
}

bool requestCall(ScriptRunner &runner, const std::string &name, const Json::Value &line,
                 kx_device_handle device, const char *json, const std::string &deviceName, Json::Value &out,
                 std::string &error, const Layer &layer)
{
    auto code = [&](int result) { out["code"] = result; };
    using DeviceJsonRow =
        CallRow<int (*)(VendorType, kx_device_handle, const char *), int (*)(kx_device_handle, const char *)>;
    static const DeviceJsonRow kDeviceJsonCalls[] = {
        {"ptz_control", qt_ptz_control, kx_ptz_control},
        {"capture_picture_from_device", qt_capture_picture_from_device, kx_capture_picture_from_device},
    };
    // The stops of the sessions these calls start, by name.
    using StopRow = CallRow<int (*)(VendorType, kx_session_handle), int (*)(kx_session_handle)>;
    static const StopRow kStops[] = {
        {"stop_upgrade", qt_stop_upgrade, kx_stop_upgrade},
        {"stop_talk", qt_stop_talk, kx_stop_talk},
        {"stop_human_face_alarm_report", qt_stop_human_face_alarm_report, kx_stop_human_face_alarm_report},
        {"stop_human_face_param", qt_stop_human_face_param, kx_stop_human_face_param},
    };
    // The session stop of a start, through the layer that started it.
    auto stopOf = [&layer](const char *stopName) -> std::function<int(kx_session_handle)> {
        const StopRow *row = findRow(kStops, stopName);
        return [layer, row](kx_session_handle s) { return layer.call(row->name, row->qt, row->kx, s); };
    };
    auto sessionStart = [&](const char *stopName, const std::function<kx_session_handle(void *)> &start) {
        return startSession<kx_session_handle>(line, out, error, stopName, stopOf(stopName), start, runner,
                                               deviceName);
    };

    if (const DeviceJsonRow *row = findRow(kDeviceJsonCalls, name)) {
        code(layer.call(row->name, row->qt, row->kx, device, json));
    } else if (const StopRow *row = findRow(kStops, name)) {
        stopSession<kx_session_handle>(line, out, row->name, [&layer, row](kx_session_handle s) {
            return layer.call(row->name, row->qt, row->kx, s);
        });
    } else if (name == "search_device") {
        code(KXWRAPCLI_CALL(layer, search_device, json, onSearch, static_cast<void *>(tagOf(runner, ""))));
    } else if (name == "search_device_stop") {
        // Only the dispatch has it (an ONVIF search runs until stopped); a dispatch without the row does not
        // serve it.
        if (!layer.viaVendor) {
            error = "search_device_stop goes through the dispatch: it needs \"vendor\"";
            return true;
        }
        layer.called = "search_device_stop";
        using Stop = int(VendorType);
        Stop *stop = dispatchRow<Stop>("search_device_stop");
        code(stop ? stop(layer.vendor) : KX_FAILED);
    } else if (name == "query_param") {
        const Json::Value &size = line.get("buffer size", 4 << 20);
        if (size.asUInt() > (1u << 26)) {
            error = "\"buffer size\" takes a number up to 67108864";
            return true;
        }
        std::vector<char> buffer(std::max(1u, size.asUInt()), '\0');
        const int result =
            KXWRAPCLI_CALL(layer, query_param, device, json, buffer.data(), int(size.asUInt()));
        code(result);
        if (result == KX_OK)
            ScriptRunner::putJson(out, buffer.data());
    } else if (name == "set_param") {
        const std::string data =
            line["data"].isString() ? line["data"].asString() : ScriptRunner::compact(line["data"]);
        const int result = KXWRAPCLI_CALL(layer, set_param, device, json, data.c_str());
        code(result);
        // A refusal is no error code: its low half says so, its high half names the channels.
        if ((result & 0xFFFF) == KX_CHANNELS_REFUSED) {
            out["name"] = "KX_CHANNELS_REFUSED";
            Json::Value &channels = out["refused channels"] = Json::arrayValue;
            for (int channel = 0; channel < 16; ++channel)
                if (uint32_t(result) >> (16 + channel) & 1u)
                    channels.append(channel);
        }
    } else if (name == "remote_test") {
        code(KXWRAPCLI_CALL(layer, remote_test, device, line.get("test", 0).asUInt(), json,
                            ScriptRunner::onWeb, static_cast<void *>(tagOf(runner, deviceName))));
    } else if (name == "start_async_query_json" || name == "start_async_set_json") {
        // {"message type": T (429), "flag": F (1), "json"/"text": the payload}; answers are "async"
        // callbacks.
        const uint32_t type = line.get("message type", kJsonMessage).asUInt();
        const uint8_t flag = uint8_t(line.get("flag", 1).asUInt());
        uint32_t length = 0;
        const char *payload = payloadOf(json, length);
        const bool query = name == "start_async_query_json";
        const std::function<int(void *)> stop = [layer, device](void *request) {
            return KXWRAPCLI_CALL(layer, stop_async_json, device, request);
        };
        return startSession<void *>(
            line, out, error, "stop_async_json", stop,
            [&](void *tag) -> void * {
                if (query) {
                    const async_query_json_param p{type, payload, length, onAsyncQuery, tag, flag};
                    return KXWRAPCLI_CALL(layer, start_async_query_json, device, &p);
                }
                async_set_json_param p{};
                p.message_type = type;
                p.payload = payload;
                p.payload_length = length;
                if (type == kJsonMessage)
                    p.callback.set = onAsyncJsonSet;
                else
                    p.callback.other = onAsyncTypedSet;
                p.user = tag;
                p.flag = flag;
                return KXWRAPCLI_CALL(layer, start_async_set_json, device, &p);
            },
            runner, deviceName);
    } else if (name == "stop_async_json") {
        stopSession<void *>(line, out, "stop_async_json", [&layer, device](void *request) {
            return KXWRAPCLI_CALL(layer, stop_async_json, device, request);
        });
    } else if (name == "modify_device") {
        code(KXWRAPCLI_CALL(layer, modify_device, json));
    } else if (name == "start_upgrade") {
        return sessionStart("stop_upgrade", [&](void *) {
            return KXWRAPCLI_CALL(layer, start_upgrade, device, json, onUpgrade,
                                  static_cast<void *>(tagOf(runner, deviceName)));
        });
    } else if (name == "start_talk_to_device" || name == "start_talk_to_channel") {
        const bool toDevice = name == "start_talk_to_device";
        return sessionStart("stop_talk", [&](void *tag) {
            return toDevice ? KXWRAPCLI_CALL(layer, start_talk_to_device, device, json, onTalk, tag)
                            : KXWRAPCLI_CALL(layer, start_talk_to_channel, device, json, onTalk, tag);
        });
    } else if (name == "start_human_face_alarm_report") {
        return sessionStart("stop_human_face_alarm_report", [&](void *tag) {
            const human_face_alarm_report_param param{device, onFaceReport, nullptr, tag};
            return KXWRAPCLI_CALL(layer, start_human_face_alarm_report, &param);
        });
    } else if (name == "start_human_face_param") {
        return sessionStart("stop_human_face_param", [&](void *tag) {
            const human_face_param param{device, onFaceAnswer, onFaceStatus, tag};
            return KXWRAPCLI_CALL(layer, start_human_face_param, &param);
        });
    } else if (name == "send_human_face_param") {
        auto it = g_sessions.find(line["session"].asString());
        const std::string text = json ? json : "";
        code(KXWRAPCLI_CALL(layer, send_human_face_param,
                            it == g_sessions.end() ? nullptr
                                                   : static_cast<kx_session_handle>(it->second.handle),
                            text.c_str(), int(text.size())));
    } else if ((name == "get_device_pages" || name == "alarm_subcribe") && layer.viaVendor &&
               layer.vendor == kVendorOnvif) {
        // The camera's own calls outside the dispatch: straight to the ONVIF layer.
        if (name == "alarm_subcribe") {
            code(onvif_alarm_subcribe(device, line.get("value", 1).asInt()));
        } else {
            char pages[4096] = {};
            const int result = onvif_get_device_pages(device, pages, int(sizeof pages));
            code(result);
            if (result == KX_OK)
                ScriptRunner::putJson(out, pages);
        }
    } else if (name == "new_ptz_control" && !layer.viaVendor) {
        // No dispatch row: the own-device layer alone.
        code(kx_new_ptz_control(device, json));
    } else {
        return false;
    }
    return true;
}

} // namespace kxwrapcli
