#include "RequestCalls.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kxwrapcli {
namespace {

// Callbacks' user pointers: they live as long as the process, as the sessions they serve may.
std::list<ScriptRunner::DeviceTag> g_tags;
std::map<std::string, kx_session_handle> g_sessions;

ScriptRunner::DeviceTag *tagOf(ScriptRunner &runner, const std::string &name)
{
    g_tags.push_back({&runner, name});
    return &g_tags.back();
}

Json::Value parsedText(const char *text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!text || !reader->parse(text, text + std::strlen(text), &value, &errors))
        return Json::Value(text ? text : "");
    return value;
}

std::string compactText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

void onRemoteTest(int test, const char *json, void *user)
{
    auto *tag = static_cast<ScriptRunner::DeviceTag *>(user);
    Json::Value e;
    e["callback"] = "web";
    e["device"] = tag->name;
    e["message"] = test;
    e["json"] = parsedText(json);
    tag->runner->event(e);
}

void onSearch(const char *json, void *user)
{
    auto *tag = static_cast<ScriptRunner::DeviceTag *>(user);
    Json::Value e;
    e["callback"] = "search";
    if (json)
        e["json"] = parsedText(json);
    else
        e["end"] = true;
    tag->runner->event(e);
}

void onUpgrade(const char *json, void *, void *user)
{
    auto *tag = static_cast<ScriptRunner::DeviceTag *>(user);
    Json::Value e;
    e["callback"] = "upgrade";
    e["device"] = tag->name;
    e["json"] = parsedText(json);
    tag->runner->event(e);
}

} // namespace

bool requestCall(ScriptRunner &runner, const std::string &name, const Json::Value &line, kx_device_handle device,
                 const char *json, const std::string &deviceName, Json::Value &out, std::string &error)
{
    auto code = [&](int result) { out["code"] = result; };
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
            out["json"] = parsedText(buffer.data());
    } else if (name == "set_param") {
        const std::string data = line["data"].isString() ? line["data"].asString() : compactText(line["data"]);
        code(kx_set_param(device, json, data.c_str()));
    } else if (name == "remote_test") {
        code(kx_remote_test(device, line["test"].asUInt(), json, onRemoteTest, tagOf(runner, deviceName)));
    } else if (name == "ptz_control") {
        code(kx_ptz_control(device, json));
    } else if (name == "new_ptz_control") {
        code(kx_new_ptz_control(device, json));
    } else if (name == "capture_picture_from_device") {
        code(kx_capture_picture_from_device(device, json));
    } else if (name == "search_device") {
        code(kx_search_device(json, onSearch, tagOf(runner, "")));
    } else if (name == "modify_device") {
        code(kx_modify_device(json));
    } else if (name == "start_upgrade") {
        const std::string as = line["as"].asString();
        if (as.empty()) {
            error = "start_upgrade needs \"as\"";
            return true;
        }
        kx_session_handle session = kx_start_upgrade(device, json, onUpgrade, tagOf(runner, deviceName));
        if (session)
            g_sessions[as] = session;
        code(session ? 0 : -1);
        out["session"] = as;
    } else if (name == "stop_upgrade") {
        auto it = g_sessions.find(line["session"].asString());
        code(kx_stop_upgrade(it == g_sessions.end() ? nullptr : it->second));
        if (it != g_sessions.end())
            g_sessions.erase(it);
    } else {
        return false;
    }
    return true;
}

} // namespace kxwrapcli
