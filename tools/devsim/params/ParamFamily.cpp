// Parameter requests answered from the parameter store: queries (main 211, 723 remote tests included) and
// factory defaults (217) as element-list answers, sets (216) written to the store, JSON pages (429), and
// every other main type (temporary queries, PTZ 101, remote tests by type, generic control) answered with the
// store's raw bytes for its main and sub type. The layouts (params/layouts.json) say which types are kept per
// channel: those answer a query for some channels with those channels' elements and take a one-channel save
// into that channel alone. A type the store lacks is answered with its layout's samples, and a set whose
// sizes are not its layout's is refused, as a device refuses a structure it does not know.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "log/EventLog.h"
#include "media/MediaConfig.h"
#include "params/ColourRestore.h"
#include "params/HeldSets.h"
#include "params/ParamLayouts.h"
#include "params/ParamStore.h"
#include "params/StoredRequests.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <unistd.h>

namespace devsim {
namespace {

constexpr uint16_t kMainQuery = 211;
constexpr uint16_t kMainSet = 216;
constexpr uint16_t kMainDefaults = 217;
constexpr uint16_t kMainJson = 429;
constexpr uint16_t kResultFailed = 1;
constexpr uint32_t kHostileLength = 0x7FFFFFF0;
constexpr auto kHoldLimit = std::chrono::seconds(60);

// Byte 4 of an element that a one-channel save of a per-channel type sends names its channel (bit c for
// c < 32, 0xFFFF0000 + c for the others).
constexpr size_t kSelectorOffset = 4;
constexpr size_t kChannelMaskBytes = 32;

// Types whose element list holds one element per channel, in channel order.
bool perChannel(uint32_t type)
{
    const ParamLayout *layout = paramLayout(type);
    return layout && layout->perChannel;
}

// Types whose list the device keeps whatever a set carries (its disks).
bool keepsList(uint32_t type)
{
    const ParamLayout *layout = paramLayout(type);
    return layout && layout->listKept;
}

// The store's values of type, or, when the store (given on the command line) lacks it, its layout's samples.
bool storedOrSample(uint32_t type, bool defaults, ParamStore::Entry &entry)
{
    if (ParamStore::instance().get(type, defaults, entry))
        return true;
    const ParamLayout *layout = paramLayout(type);
    if (!layout || !ParamStore::instance().isOpen())
        return false;
    entry = sampleEntry(*layout, uint32_t(std::max(mediaConfig().channels, 0)));
    return true;
}

// Why a set does not fit its type's layout; empty when it does (or the type has none).
std::string misfit(uint32_t type, const ParamStore::Entry &entry)
{
    const ParamLayout *layout = paramLayout(type);
    if (!layout)
        return {};
    size_t mainSize = layout->mainSize && !layout->mainKept ? layout->mainSize : 4;
    // A structure the store holds shorter than the layout's is this device's own size (an older firmware).
    ParamStore::Entry current;
    if (ParamStore::instance().get(type, false, current) && current.structure.size() >= 4 &&
        current.structure.size() < mainSize)
        mainSize = current.structure.size();
    const std::string head = "refused set " + std::to_string(type) + ": ";
    if (entry.structure.size() != mainSize)
        return head + "main structure of " + std::to_string(entry.structure.size()) +
               " bytes, the layout's " + std::to_string(mainSize);
    for (size_t i = 0; i < entry.elements.size(); ++i)
        if (entry.elements[i].size() != layout->elementSize)
            return head + "element " + std::to_string(i) + " of " + std::to_string(entry.elements[i].size()) +
                   " bytes, the layout's " + std::to_string(layout->elementSize);
    return {};
}

// The channels a query asks for: its wrapped request [u32 L][u32 length][256-bit mask]. False when it
// carries no mask (every channel).
bool askedChannels(const std::vector<uint8_t> &payload, std::bitset<256> &mask)
{
    if (payload.size() < 8 + kChannelMaskBytes)
        return false;
    const uint64_t length = get32(payload.data());
    if (length < 4 + kChannelMaskBytes || 4 + length > payload.size())
        return false;
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = (payload[8 + i / 8] >> (i % 8)) & 1;
    return true;
}

// The one channel a saved element names; -1 for none or several.
int savedChannel(const std::vector<uint8_t> &element)
{
    if (element.size() < kSelectorOffset + 4)
        return -1;
    const uint32_t selector = get32(element.data() + kSelectorOffset);
    if ((selector >> 16) == 0xFFFF)
        return int(selector & 0xFFFF);
    if (selector == 0 || (selector & (selector - 1)) != 0)
        return -1;
    int channel = 0;
    while (!((selector >> channel) & 1))
        ++channel;
    return channel;
}

ParamFault faultOf(uint32_t type)
{
    auto it = paramConfig().faults.find(type);
    return it == paramConfig().faults.end() ? ParamFault::None : it->second;
}

// A refusal configured for the type answers instead of the store.
bool refused(Connection &conn, const Message &msg, uint32_t type, bool &sent)
{
    auto it = paramConfig().results.find(type);
    if (it == paramConfig().results.end())
        return false;
    sent = conn.answer(msg.head, it->second, {});
    return true;
}

// [u32 T][structure][u32 B] then {u32 stride}{element} records, T + 4 = payload size.
std::vector<uint8_t> elementListAnswer(const ParamStore::Entry &e, ParamFault fault)
{
    std::vector<uint8_t> out(4);
    appendBytes(out, e.structure);
    std::vector<uint8_t> list;
    for (const auto &element : e.elements) {
        append32(list, uint32_t(element.size()));
        list.insert(list.end(), element.begin(), element.end());
    }
    if (fault == ParamFault::ZeroLength) {
        append32(list, 0);
        append32(list, 0);
    } else if (fault == ParamFault::LongLength) {
        append32(list, 16);
        append32(list, kHostileLength);
        list.resize(list.size() + 12, 0);
    }
    if (fault != ParamFault::NoList) {
        append32(out, uint32_t(list.size()));
        appendBytes(out, list);
    }
    put32(out.data(), uint32_t(fault == ParamFault::BadTotal ? out.size() : out.size() - 4));
    return out;
}

bool answerEntry(Connection &conn, const Message &msg, bool defaults)
{
    const uint32_t type = msg.head.subType;
    bool sent = true;
    if (refused(conn, msg, type, sent))
        return sent;
    ParamStore::Entry entry;
    if (!storedOrSample(type, defaults, entry))
        return conn.answer(msg.head, kResultFailed, {});
    std::bitset<256> asked;
    if (perChannel(type) && askedChannels(msg.payload, asked)) {
        std::vector<std::vector<uint8_t>> kept;
        for (size_t channel = 0; channel < entry.elements.size() && channel < asked.size(); ++channel)
            if (asked[channel])
                kept.push_back(std::move(entry.elements[channel]));
        // A device has nothing to say about channels it does not have.
        if (kept.empty())
            return conn.answer(msg.head, kResultFailed, {});
        entry.elements = std::move(kept);
    }
    return conn.answer(msg.head, 0, elementListAnswer(entry, faultOf(type)));
}

// Waits until the file at path exists (at most kHoldLimit); nothing for an empty path. The connection reads
// nothing meanwhile, so a request sent later is answered after the held one.
void holdUntil(const std::string &path)
{
    if (path.empty())
        return;
    const auto limit = std::chrono::steady_clock::now() + kHoldLimit;
    while (::access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// --query-hold: a parameter query is answered once the test has created the file.
bool handleQuery(Connection &conn, const Message &msg)
{
    holdUntil(paramConfig().queryHoldPath);
    return answerEntry(conn, msg, false);
}

bool handleDefaults(Connection &conn, const Message &msg)
{
    return answerEntry(conn, msg, true);
}

// [u32 L][structure] alone, or [u32 T][structure][u32 B][records {u32 stride}{element}].
bool readSet(const std::vector<uint8_t> &p, ParamStore::Entry &out)
{
    if (p.size() < 8)
        return false;
    const uint64_t len = get32(p.data() + 4);
    if (len < 4 || 4 + len > p.size())
        return false;
    out.structure.assign(p.begin() + 4, p.begin() + long(4 + len));
    uint64_t pos = 4 + len;
    if (pos == p.size())
        return true;
    if (pos + 4 > p.size())
        return false;
    const uint64_t end = pos + 4 + get32(p.data() + pos);
    if (end > p.size())
        return false;
    for (pos += 4; pos < end;) {
        if (pos + 4 > end)
            return false;
        const uint64_t stride = get32(p.data() + pos);
        if (pos + 4 + stride > end)
            return false;
        out.elements.emplace_back(p.begin() + long(pos + 4), p.begin() + long(pos + 4 + stride));
        pos += 4 + stride;
    }
    return true;
}

bool storeSet(Connection &conn, const Message &msg)
{
    const uint32_t type = msg.head.subType;
    bool sent = true;
    if (refused(conn, msg, type, sent))
        return sent;
    ParamStore::Entry entry;
    if (!readSet(msg.payload, entry))
        return conn.answer(msg.head, kResultFailed, {});
    const std::string why = misfit(type, entry);
    if (!why.empty()) {
        logRequestNote(why);
        return conn.answer(msg.head, kResultFailed, {});
    }
    // Elements that each name one channel replace those channels alone (an IP channel binding sends only
    // the channels it changes).
    bool byChannel = perChannel(type) && !entry.elements.empty();
    for (const auto &element : entry.elements)
        byChannel = byChannel && savedChannel(element) >= 0;
    bool stored = false;
    if (byChannel) {
        // A one-channel save of a type the store lacks edits the values the device answered.
        ParamStore::Entry current;
        if (!ParamStore::instance().get(type, false, current) && storedOrSample(type, false, current))
            ParamStore::instance().set(type, current);
        stored = true;
        for (auto &element : entry.elements) {
            restoreColourDefaults(type, entry.elements.size(), size_t(savedChannel(element)), element);
            stored =
                ParamStore::instance().setElement(type, size_t(savedChannel(element)), element) && stored;
        }
    } else if (keepsList(type)) {
        ParamStore::Entry current;
        storedOrSample(type, false, current);
        current.structure = entry.structure;
        stored = ParamStore::instance().set(type, current);
    } else if (const ParamLayout *layout = paramLayout(type); layout && layout->mainKept) {
        ParamStore::Entry current;
        storedOrSample(type, false, current);
        current.elements = entry.elements;
        stored = ParamStore::instance().set(type, current);
    } else {
        stored = ParamStore::instance().set(type, entry);
    }
    if (!stored)
        return conn.answer(msg.head, kResultFailed, {});
    EventLog::Event event;
    event.kind = LogKind::Config;
    event.operation = uint16_t(type);
    event.user = conn.config().user;
    EventLog::instance().add(event);
    return conn.answer(msg.head, 0, {});
}

// --set-hold: a parameter set is neither stored nor answered before the test has created the file, so a
// client's time-out can run out while the device holds it; heartbeats and queries are answered meanwhile.
bool handleSet(Connection &conn, const Message &msg)
{
    return handleOnceReleased(conn, msg, paramConfig().setHoldPath, storeSet);
}

std::vector<uint8_t> jsonBytes(const Json::Value &v)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, v);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// --json-hold: the answer waits until the test creates the file, so it can act while the query is pending.
void holdJsonAnswer()
{
    holdUntil(paramConfig().jsonHoldPath);
}

// The device time of a request's {"time": {"year", ...}} as seconds of the log's clock.
int64_t requestSeconds(const Json::Value &holder)
{
    const Json::Value &t = holder["time"];
    uint8_t packed[8] = {0,
                         uint8_t(t["second"].asUInt()),
                         uint8_t(t["minute"].asUInt()),
                         uint8_t(t["hour"].asUInt()),
                         uint8_t(t["day"].asUInt()),
                         uint8_t(t["month"].asUInt()),
                         0,
                         0};
    const uint32_t year = t["year"].asUInt();
    packed[6] = uint8_t(year);
    packed[7] = uint8_t(year >> 8);
    return EventLog::secondsOf(packed);
}

// "LOG_getlogInfo": the log entries of the span and main type as JSON, --json-log-chunk entries an answer
// (all in one without it), "SendOver" 1 in the last answer only.
bool answerLogInfo(Connection &conn, const Message &msg, const Json::Value &request)
{
    const Json::Value &data = request["data"];
    const uint32_t kind = data["MainType"].isIntegral() ? data["MainType"].asUInt() : 255;
    const std::vector<uint8_t> bytes = EventLog::instance().query(requestSeconds(data["StartTime"]),
                                                                  requestSeconds(data["EndTime"]), kind, 0);
    const uint32_t count = bytes.size() >= 8 ? get32(bytes.data()) : 0;
    Json::Value entries(Json::arrayValue);
    for (uint32_t i = 0; i < count && 8 + (i + 1) * EventLog::kRecordSize <= bytes.size(); ++i) {
        const uint8_t *r = bytes.data() + 8 + i * EventLog::kRecordSize;
        Json::Value time(Json::objectValue);
        time["year"] = unsigned(r[6] | r[7] << 8);
        time["month"] = r[5];
        time["day"] = r[4];
        time["hour"] = r[3];
        time["minute"] = r[2];
        time["second"] = r[1];
        Json::Value entry(Json::objectValue);
        entry["MainType"] = r[9];
        entry["time"]["time"] = time;
        entry["Operation"] = unsigned(r[12] | r[13] << 8);
        entry["SubInfo"] = Json::Value(Json::objectValue);
        entries.append(entry);
    }
    const uint32_t total = entries.size();
    const uint32_t chunk =
        paramConfig().jsonLogChunk ? paramConfig().jsonLogChunk : std::max<uint32_t>(total, 1);
    uint32_t first = 0;
    do {
        Json::Value answer(Json::objectValue);
        answer["msgType"] = "LOG_getlogInfo";
        answer["data"]["Total"] = total;
        answer["data"]["logInfo"] = Json::Value(Json::arrayValue);
        const uint32_t end = std::min(total, first + chunk);
        for (uint32_t i = first; i < end; ++i)
            answer["data"]["logInfo"].append(entries[i]);
        answer["data"]["SendOver"] = end >= total ? 1 : 0;
        if (!conn.answer(msg.head, 0, jsonBytes(answer)))
            return false;
        first = end;
    } while (first < total);
    return true;
}

// The cameras' parameter files, per channel under "pages"."ipcParam"."<ch>": an array of byte values, or a
// text the device sends as it is with "InfoType" "base64".
constexpr char kIpcParamPage[] = "ipcParam";

// The integers of the request's "data"."Channel"; false when there are none or one is not a channel number.
bool requestChannels(const Json::Value &request, std::vector<uint32_t> &out)
{
    const Json::Value &channels = request["data"]["Channel"];
    if (!channels.isArray() || channels.empty())
        return false;
    for (const Json::Value &ch : channels) {
        if (!ch.isUInt())
            return false;
        out.push_back(ch.asUInt());
    }
    return true;
}

bool ipcParamFails(uint32_t ch)
{
    return paramConfig().ipcParamFail.count(ch) != 0;
}

// "getIpcParam": the asked channels' files, one "Param" entry each; "failed" when a channel is missing from
// the store or named by --ipc-param-fail.
bool answerIpcParam(Connection &conn, const Message &msg, const Json::Value &request)
{
    Json::Value answer(Json::objectValue);
    answer["msgType"] = "getIpcParam";
    std::vector<uint32_t> channels;
    Json::Value page;
    bool ok = requestChannels(request, channels) && ParamStore::instance().page(kIpcParamPage, page) &&
              page.isObject();
    Json::Value params(Json::arrayValue);
    bool base64 = false;
    for (size_t i = 0; ok && i < channels.size(); ++i) {
        const Json::Value &info = page[std::to_string(channels[i])];
        ok = !ipcParamFails(channels[i]) && (info.isArray() || info.isString());
        base64 = base64 || info.isString();
        Json::Value param(Json::objectValue);
        param["Info"] = info;
        params.append(param);
    }
    const char *result = ok ? "success" : "failed";
    answer["result"] = result;
    answer["data"]["result"] = result;
    if (ok) {
        answer["data"]["Param"] = params;
        if (base64)
            answer["data"]["InfoType"] = "base64";
    }
    return conn.answer(msg.head, 0, jsonBytes(answer));
}

// "setIpcParam": "data"."Info" becomes the file of every channel of "data"."Channel"; a --ipc-param-fail
// channel is refused (Status -1, not stored) and the answer is then "failed".
bool storeIpcParam(Connection &conn, const Message &msg, const Json::Value &request)
{
    Json::Value answer(Json::objectValue);
    answer["msgType"] = "setIpcParam";
    std::vector<uint32_t> channels;
    const Json::Value &info = request["data"]["Info"];
    bool ok = requestChannels(request, channels) && info.isArray();
    Json::Value status(Json::arrayValue);
    if (ok) {
        ok = ParamStore::instance().updatePage(kIpcParamPage, [&](Json::Value &page) {
            if (!page.isObject())
                page = Json::Value(Json::objectValue);
            for (uint32_t ch : channels) {
                status.append(ipcParamFails(ch) ? -1 : 0);
                if (!ipcParamFails(ch))
                    page[std::to_string(ch)] = info;
            }
        });
        ok = ok && std::none_of(channels.begin(), channels.end(), ipcParamFails);
    }
    const char *result = ok ? "success" : "failed";
    answer["result"] = result;
    answer["data"]["result"] = result;
    answer["data"]["Status"] = status;
    return conn.answer(msg.head, 0, jsonBytes(answer));
}

// {"msgType": "get<Page>"} reads a page, {"msgType": "set<Page>", "data": ...} stores one. A query is
// answered --json-answers times with the same seq, each answer carrying "part" and "parts", once any
// --json-hold file exists.
bool handleJson(Connection &conn, const Message &msg)
{
    bool sent = true;
    if (refused(conn, msg, kMainJson, sent))
        return sent;
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char *text = reinterpret_cast<const char *>(msg.payload.data());
    std::string errors;
    if (msg.payload.empty() || !reader->parse(text, text + msg.payload.size(), &request, &errors) ||
        !request.isObject() || !request["msgType"].isString())
        return conn.answer(msg.head, kResultFailed, {});
    const std::string type = request["msgType"].asString();
    if (type == "LOG_getlogInfo") {
        holdJsonAnswer();
        return answerLogInfo(conn, msg, request);
    }
    if (type == "getIpcParam") {
        holdJsonAnswer();
        return answerIpcParam(conn, msg, request);
    }
    if (type == "setIpcParam") {
        holdJsonAnswer();
        return storeIpcParam(conn, msg, request);
    }
    bool storedSent = true;
    if (answerStoredRequest(conn, msg, request, storedSent))
        return storedSent;
    const std::string page = type.size() > 3 ? type.substr(3) : std::string();
    Json::Value answer(Json::objectValue);
    answer["msgType"] = type;
    if (type.rfind("set", 0) == 0 && !page.empty()) {
        if (!ParamStore::instance().setPage(page, request["data"]))
            return conn.answer(msg.head, kResultFailed, {});
        EventLog::Event event;
        event.kind = LogKind::Config;
        event.user = conn.config().user;
        EventLog::instance().add(event);
        // The outcome both at the top and under "data", where a device's own pages put it.
        answer["result"] = 0;
        answer["data"]["result"] = 0;
        return conn.answer(msg.head, 0, jsonBytes(answer));
    }
    if (type.rfind("get", 0) != 0 || page.empty())
        return conn.answer(msg.head, kResultFailed, {});
    holdJsonAnswer();
    Json::Value data;
    const bool held = ParamStore::instance().page(page, data);
    // A device that keeps these settings as parameter structures refuses their JSON form outright; the web
    // pages probe with it to pick their form.
    if (!held && page == "FtpInfo")
        return conn.answer(msg.head, kResultFailed, {});
    answer["result"] = held ? 0 : 1;
    answer["data"] = data;
    const uint32_t parts = paramConfig().jsonAnswers;
    answer["parts"] = parts;
    for (uint32_t i = 0; i < parts; ++i) {
        answer["part"] = i;
        if (!conn.answer(msg.head, 0, jsonBytes(answer)))
            return false;
    }
    return true;
}

// Temporary queries and the other raw exchanges: the store's bytes for main/sub, with the type's fault.
bool handleRaw(Connection &conn, const Message &msg)
{
    if (!ParamStore::instance().isOpen()) {
        std::fprintf(stderr, "devsim: no handler for main type %u sub %u\n", msg.head.mainType,
                     msg.head.subType);
        return true;
    }
    bool sent = true;
    if (refused(conn, msg, msg.head.mainType, sent))
        return sent;
    std::vector<uint8_t> bytes;
    ParamStore::instance().raw(msg.head.mainType, msg.head.subType, bytes);
    switch (faultOf(msg.head.mainType)) {
    case ParamFault::ZeroLength:
        append32(bytes, 0);
        append32(bytes, 0x11111111);
        break;
    case ParamFault::LongLength:
        append32(bytes, kHostileLength);
        break;
    default:
        break;
    }
    return conn.answer(msg.head, 0, bytes);
}

} // namespace

std::vector<Route> cameraSearchRoutes();

std::vector<Route> paramRoutes()
{
    // Read the compiled-in layouts at start: a layout typed wrong stops devsim here, not mid-request.
    paramLayout(0);
    std::vector<Route> routes = {{kMainQuery, handleQuery},
                                 {kMainDefaults, handleDefaults},
                                 {kMainSet, handleSet},
                                 {kMainJson, handleJson}};
    for (const Route &r : cameraSearchRoutes())
        routes.push_back(r);
    return routes;
}

Handler paramFallback()
{
    return handleRaw;
}

} // namespace devsim
