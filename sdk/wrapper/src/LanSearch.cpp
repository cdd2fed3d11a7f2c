// LAN search for own devices and the change of a found device's network settings; neither needs a device.
#include "LanSearch.h"
#include "CJsonRequest.h"
#include "CParamBase.h"
#include "CallTrace.h"
#include "ShutdownSteps.h"
#include "connection.h"

#include <kxcommon/Guarded.h>
#include <kxcommon/TimeScale.h>
#include <kxnet.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

namespace kxwrap {
namespace {
// Json::Value::find takes the key as a range.
constexpr char kDeviceTypeUll[] = "device type ull";

// One search, from its start to the network client's end mark.
struct SearchContext
{
    std::mutex lock; // held while the caller's callback runs: silencing waits for a delivery under way
    kx_json_callback callback;
    void *user;
};

// The searches not ended yet. The network client has no stop for them: the wrapper's shutdown silences
// them and waits for their end marks, so no callback reaches a caller after its clean-up.
struct RunningSearches
{
    std::mutex lock;
    std::condition_variable ended;
    std::set<SearchContext *> contexts;
};

RunningSearches &running()
{
    // Never destroyed: a search thread of the network client may still deliver its end mark while the
    // process exits, after static objects are gone.
    static RunningSearches *const searches = new RunningSearches;
    return *searches;
}

// A broadcast search ends within about 5 s; past this a search is left silenced to end on its own.
constexpr uint64_t kSearchEndMs = 15000;

void stopSearches()
{
    RunningSearches &r = running();
    std::unique_lock<std::mutex> guard(r.lock);
    for (SearchContext *context : r.contexts) {
        std::lock_guard<std::mutex> silence(context->lock);
        context->callback = nullptr;
    }
    r.ended.wait_for(guard, std::chrono::milliseconds(kxcommon::scaledMs(kSearchEndMs)),
                     [&] { return r.contexts.empty(); });
}

SearchContext *startedSearch(kx_json_callback callback, void *user)
{
    addShutdownStep(stopSearches);
    auto *context = new SearchContext{{}, callback, user};
    std::lock_guard<std::mutex> guard(running().lock);
    running().contexts.insert(context);
    return context;
}

void endSearch(SearchContext *context)
{
    {
        RunningSearches &r = running();
        std::lock_guard<std::mutex> guard(r.lock);
        r.contexts.erase(context);
        r.ended.notify_all();
    }
    delete context;
}

template <size_t N> std::string field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

const char *modeName(uint32_t mode)
{
    switch (mode) {
    case 0:
        return "dhcp";
    case 1:
        return "pppoe";
    case 2:
        return "static";
    default:
        return "unknown";
    }
}

void onFound(const SearchDevRsp *found, void *user)
{
    auto *context = static_cast<SearchContext *>(user);
    if (!context)
        return;
    kxcommon::guardedVoid(&logFailure, "search result", [&] {
        std::lock_guard<std::mutex> guard(context->lock);
        if (!found) {
            if (context->callback)
                context->callback(nullptr, context->user);
            return;
        }
        if (!context->callback)
            return;
        context->callback(writeJson(searchResultJson(*found)).c_str(), context->user);
    });
    if (!found)
        endSearch(context);
}

} // namespace

Json::Value searchResultJson(const SearchDevRsp &found)
{
    Json::Value v(Json::objectValue);
    v["ip"] = field(found.ip);
    v["netmask"] = field(found.netmask);
    v["gateway"] = field(found.gateway);
    v["dns1"] = field(found.dns1);
    v["dns2"] = field(found.dns2);
    v["media port"] = found.media_port;
    v["web port"] = found.web_port;
    v["network mode"] = modeName(found.net_mode);
    v["device type"] = field(found.dev_type);
    v["device type ull"] = Json::UInt64(found.dev_type_number);
    v["device version"] = field(found.version);
    v["device name"] = field(found.name);
    v["mac addr"] = field(found.mac);
    v["channel number"] = found.channels;
    v["analogy channel number"] = int(found.analog_channels);
    const unsigned char first = static_cast<unsigned char>(found.p2p_id[0]);
    v["p2p id"] = first < 128 && std::isalnum(first) ? field(found.p2p_id) : std::string();
    return v;
}

namespace {

// Strict dotted IPv4: four parts of 1-3 digits up to 255, single dots, nothing else.
bool parseAddress(const std::string &text, uint8_t (&out)[4])
{
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (pos >= text.size() || text[pos++] != '.'))
            return false;
        unsigned value = 0;
        size_t digits = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < 4) {
            value = value * 10 + unsigned(text[pos++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        out[part] = uint8_t(value);
    }
    return pos == text.size();
}

template <size_t N> bool putText(char (&field)[N], const std::string &text)
{
    // A field filled to its end carries no zero byte, as the device reads it.
    if (text.size() > N)
        return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

int searchDevice(const char *json, kx_json_callback callback, void *user)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string oem = request.text("oem type");
    const std::string start = request.text("start ip");
    const std::string stop = request.text("stop ip");
    if (!parsed || !request.valid()) {
        traceLine("[:] call <searh_device> error:kx_parse_json_error\n");
        return KX_PARSE_JSON_ERROR;
    }
    KXNetSearchDevParam block{};
    const bool pointToPoint = !start.empty() && !stop.empty();
    if (pointToPoint && (start.size() >= sizeof block.start_ip || stop.size() >= sizeof block.stop_ip))
        return KX_INVALID_ARGUMENT;
    block.callback = onFound;
    block.user_param = startedSearch(callback, user);
    block.kind = uint8_t(oemTypeNumber(oem));
    if (pointToPoint) {
        std::memcpy(block.start_ip, start.c_str(), start.size() + 1);
        std::memcpy(block.stop_ip, stop.c_str(), stop.size() + 1);
        KXNetSearchDevPoint2Point(&block);
        traceLine("[:] call <searh_device udp_point_to_point> result:success\n");
    } else {
        KXNetSearchDev(&block);
        traceLine("[:] call <searh_device normal> result:success\n");
    }
    return KX_OK;
}

int modifyDevice(const char *json)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string user = request.text("user");
    const std::string password = request.text("password");
    const std::string mac = request.text("mac addr");
    const int32_t mediaPort = request.integer("media port");
    const int32_t webPort = request.integer("web port");
    const std::string mode = request.text("network mode");
    const bool pointToPoint = request.flag("point to point");
    struct Address
    {
        const char *key;
        std::string text;
    } addresses[] = {{"original ip", request.text("original ip")}, {"change ip", request.text("change ip")},
                     {"netmask", request.text("netmask")},         {"gateway", request.text("gateway")},
                     {"dns1", request.text("dns1")},               {"dns2", request.text("dns2")}};
    // The 64-bit key is past the request reader's widths.
    Json::Value root;
    const bool wholeParsed = json && parsePageText(json, root);
    const Json::Value *ull = wholeParsed && root.isObject() ? root.find(kDeviceTypeUll, kDeviceTypeUll + sizeof kDeviceTypeUll - 1)
                                                           : nullptr;
    const bool ullOk = !ull || ull->isNull() || ull->isUInt64();
    if (!parsed || !request.valid() || !ullOk) {
        traceLine("[:] call <modify_device> error:kx_parse_json_error\n");
        return KX_PARSE_JSON_ERROR;
    }
    KXNetSetNewDevInfoParam record{};
    std::memcpy(record.marker, "12", 2);
    if (!putText(record.user, user) || !putText(record.password, password) || !putText(record.mac, mac))
        return KX_INVALID_ARGUMENT;
    uint8_t(*fields[])[4] = {&record.current_ip, &record.new_ip, &record.netmask,
                             &record.gateway,    &record.dns1,   &record.dns2};
    for (size_t i = 0; i < 6; ++i) {
        // A typo would send 0.0.0.0 and could leave the device unreachable.
        if (!addresses[i].text.empty() && !parseAddress(addresses[i].text, *fields[i])) {
            traceLine("[:] call <modify_device> error:bad %s\n", addresses[i].key);
            return KX_INVALID_ARGUMENT;
        }
    }
    if (ull && ull->isUInt64())
        record.dev_type_number = ull->asUInt64();
    uint8_t *bytes = reinterpret_cast<uint8_t *>(&record);
    std::memcpy(bytes + 216, &mediaPort, 4);
    std::memcpy(bytes + 220, &webPort, 4);
    record.net_mode = mode == "pppoe" ? 1 : mode == "static" ? 2 : 0;
    record.carried1 = 1; // the 16-bit 1 at byte 225
    record.point_to_point = pointToPoint ? 1 : 0;
    const bool sent = KXNetSetNewDevInfoEx(&record) != 0;
    traceLine("[:] call <modify_device> result:%s\n", sent ? "success" : "fail");
    return sent ? KX_OK : KX_FAILED;
}

} // namespace
} // namespace kxwrap

using namespace kxwrap;

extern "C" KXWRAP_API int kx_search_device(const char *json, kx_json_callback callback, void *user)
{
    return kxcommon::guarded(&logFailure, __func__, int(KX_FAILED), [&] { return searchDevice(json, callback, user); });
}

extern "C" KXWRAP_API int kx_modify_device(const char *json)
{
    return kxcommon::guarded(&logFailure, __func__, int(KX_FAILED), [&] { return modifyDevice(json); });
}
