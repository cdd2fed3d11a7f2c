// Alarm channels: the report stream (a live open of stream type 5) sends report frames when told to or on a
// period; the parameter channel (main type 282) answers heartbeats and echoes each JSON message. Main type
// 65020 drives them for tests: sub 1 {report bytes} sends that report on every report stream; sub 2 answers
// {u32 report opens, u32 parameter opens, u32 JSON messages received, u32 heartbeats received}.
// A JSON message naming a "msgType" goes to the face-engine stand-in instead of the echo; --face-report FILE
// is sent as a face/object report (report head type 0) once on each report stream.
#include "alarm/AlarmFamily.h"
#include "alarm/ChannelAlarms.h"
#include "alarm/FaceEngine.h"
#include "alarm/PictureSearch.h"

#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "media/LiveSender.h"

#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainParamOpen = 282;
constexpr uint16_t kMainParamJson = 283;
constexpr uint16_t kMainHeartbeat = 32;
constexpr uint16_t kMainAlarmKnobs = 65020;
constexpr uint16_t kSubSendReport = 1;
constexpr uint16_t kSubCounters = 2;
constexpr uint16_t kPackUnit = 1400;
constexpr size_t kParamOpenBytes = 264;

std::atomic<uint32_t> g_reportOpens{0};
std::atomic<uint32_t> g_paramOpens{0};
std::atomic<uint32_t> g_jsonReceived{0};
std::atomic<uint32_t> g_heartbeats{0};

// Reports waiting for each open report stream.
class ReportHub
{
public:
    static ReportHub &instance()
    {
        static ReportHub hub;
        return hub;
    }
    void join(std::deque<std::vector<uint8_t>> *queue)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_streams.insert(queue);
    }
    void leave(std::deque<std::vector<uint8_t>> *queue)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_streams.erase(queue);
    }
    void post(const std::vector<uint8_t> &report)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto *q : m_streams)
            q->push_back(report);
        m_changed.notify_all();
    }
    // The next report for queue, or an empty one after waitMs.
    bool next(std::deque<std::vector<uint8_t>> *queue, uint32_t waitMs, std::vector<uint8_t> &out)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !queue->empty(); });
        if (queue->empty())
            return false;
        out = std::move(queue->front());
        queue->pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<std::deque<std::vector<uint8_t>> *> m_streams;
};

std::vector<uint8_t> frame(uint8_t type, uint32_t frameNo, const std::vector<uint8_t> &data, bool face = false)
{
    const __KX_FRAME_S__ head = frameHead(type, 0, 0, frameNo, 0, uint32_t(data.size()));
    std::vector<uint8_t> out(sizeof head + data.size());
    std::memcpy(out.data(), &head, sizeof head);
    // The report's own head: the last 8 bytes of the frame head; type 0 is a face/object report.
    const char tag[8] = {'R', 'P', 'T', char('0' + frameNo % 10), 0, 0, 0, 1};
    const char faceTag[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(out.data() + 32, face ? faceTag : tag, sizeof tag);
    if (!data.empty())
        std::memcpy(out.data() + sizeof head, data.data(), data.size());
    return out;
}

bool sendFrame(Connection &conn, uint8_t type, uint32_t frameNo, const std::vector<uint8_t> &data,
               bool face = false)
{
    const std::vector<uint8_t> f = frame(type, frameNo, data, face);
    const std::vector<uint8_t> packs = framePacks(f.data(), f.size(), frameNo, kPackUnit);
    return conn.writeAll(packs.data(), packs.size());
}

// The face engine: the face library's answer to its requests (alarm/FaceEngine.cpp), the stored pictures to
// "PIC_getPicture", a failure "Result" for anything else; "MsgId" comes back where it was sent. False when
// text is no request of the engine (no "msgType").
bool faceEngineAnswer(const std::string &text, std::string &answer)
{
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The reader throws for a nesting past its limit: no request of the engine either, and echoed.
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &request, &errors))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    if (!request.isObject() || !request["msgType"].isString())
        return false;
    const std::string type = request["msgType"].asString();
    logFaceRequest(request);
    Json::Value out(Json::objectValue);
    if (type != "PIC_getPicture" && faceLibraryAnswer(request, out)) {
        // An older caller puts its tag beside "msgType"; it comes back there too.
        if (request.isMember("MsgId"))
            out["MsgId"] = request["MsgId"];
    } else {
        out["msgType"] = type;
        out["MsgId"] = request["MsgId"];
        // The face service's form carries the tag inside "data"; the reply returns it there unchanged.
        if (request.isMember("data") && request["data"].isObject() && request["data"].isMember("MsgId"))
            out["data"]["MsgId"] = request["data"]["MsgId"];
        out["Result"] = 0;
        if (type == "PIC_getPicture")
            pictureSearchAnswer(request, out);
        else
            out["Result"] = -1;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    answer = Json::writeString(writer, out);
    return true;
}

bool handleParamOpen(Connection &conn, const Message &msg)
{
    ++g_paramOpens;
    const AlarmConfig &config = alarmConfig();
    if (msg.payload.size() != kParamOpenBytes || get32(msg.payload.data()) != kParamOpenBytes)
        return conn.answer(msg.head, 1, {}) && false;
    if (config.refuseParams >= 0)
        return conn.answer(msg.head, uint16_t(config.refuseParams), {}) && false;
    const std::string &after = faceConfig().paramAfter;
    if (!after.empty() && !std::ifstream(after)) {
        logRequestNote("refused face parameter channel");
        return conn.answer(msg.head, 1, {}) && false;
    }
    if (config.paramOpenDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(config.paramOpenDelayMs));
    if (!conn.answer(msg.head, 0, {}))
        return false;
    Message in;
    while (conn.readMessage(in)) {
        if (in.head.mainType == kMainParamJson)
            ++g_jsonReceived;
        if (in.head.mainType == kMainHeartbeat)
            ++g_heartbeats;
        if (config.silentParams)
            continue;
        if (in.head.mainType == kMainHeartbeat) {
            if (!conn.answer(in.head, 0, {}))
                return false;
        } else if (in.head.mainType == kMainParamJson) {
            const std::string text(in.payload.begin(), in.payload.end());
            std::string echo;
            if (!faceEngineAnswer(text, echo))
                echo = "{\"echo\":" + text + "}";
            if (!conn.answer(in.head, 0, std::vector<uint8_t>(echo.begin(), echo.end())))
                return false;
        }
    }
    return false;
}

bool handleKnobs(Connection &conn, const Message &msg)
{
    if (msg.head.subType == kSubSendReport) {
        ReportHub::instance().post(msg.payload);
        return conn.answer(msg.head, 0, {});
    }
    std::vector<uint8_t> answer;
    append32(answer, g_reportOpens);
    append32(answer, g_paramOpens);
    append32(answer, g_jsonReceived);
    append32(answer, g_heartbeats);
    return conn.answer(msg.head, 0, answer);
}

} // namespace

AlarmConfig &alarmConfig()
{
    static AlarmConfig config;
    return config;
}

OptionResult parseAlarmOption(const char *opt, const char *value, bool &takesValue)
{
    AlarmConfig &config = alarmConfig();
    const OptionResult channelAlarm = parseChannelAlarmOption(opt, value, takesValue);
    if (channelAlarm != OptionResult::NotMine)
        return channelAlarm;
    const OptionResult face = parseFaceOption(opt, value, takesValue);
    if (face != OptionResult::NotMine)
        return face;
    takesValue = true;
    if (!std::strcmp(opt, "--alarm-param-silent")) {
        takesValue = false;
        config.silentParams = true;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--face-report")) {
        if (!value || !std::ifstream(value))
            return OptionResult::Bad;
        config.faceReport = value;
        return OptionResult::Taken;
    }
    if (std::strcmp(opt, "--alarm-every") && std::strcmp(opt, "--alarm-refuse") &&
        std::strcmp(opt, "--alarm-param-refuse") && std::strcmp(opt, "--alarm-param-delay"))
        return OptionResult::NotMine;
    char *end = nullptr;
    const unsigned long n = value ? std::strtoul(value, &end, 10) : 0;
    if (!value || !end || *end || end == value || n > 0xFFFFFFul)
        return OptionResult::Bad;
    if (!std::strcmp(opt, "--alarm-every"))
        config.everyMs = uint32_t(n);
    else if (!std::strcmp(opt, "--alarm-param-delay"))
        config.paramOpenDelayMs = uint32_t(n);
    else if (n > 65535)
        return OptionResult::Bad;
    else if (!std::strcmp(opt, "--alarm-refuse"))
        config.refuseReports = int(n);
    else
        config.refuseParams = int(n);
    return OptionResult::Taken;
}

const char *alarmUsage()
{
    static const std::string usage =
        std::string("              [--alarm-every MS] [--alarm-refuse RESULT] [--alarm-param-refuse RESULT]\n"
                    "              [--alarm-param-silent] [--alarm-param-delay MS] [--face-report FILE]\n") +
        channelAlarmUsage() + faceUsage();
    return usage.c_str();
}

bool handleAlarmReportOpen(Connection &conn, const Message &msg)
{
    ++g_reportOpens;
    const AlarmConfig &config = alarmConfig();
    if (config.refuseReports >= 0)
        return conn.answer(msg.head, uint16_t(config.refuseReports), {}) && false;
    if (!conn.answer(msg.head, 0, {}))
        return false;
    std::deque<std::vector<uint8_t>> queue;
    ReportHub &hub = ReportHub::instance();
    hub.join(&queue);
    uint32_t frameNo = 0;
    uint32_t periodic = 0;
    bool ok = true;
    if (!config.faceReport.empty()) {
        std::ifstream in(config.faceReport, std::ios::binary);
        const std::vector<uint8_t> report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const FaceConfig &face = faceConfig();
        for (int waited = 0; !face.reportAfter.empty() && !std::ifstream(face.reportAfter) && waited < 6000;
             ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; ok && i < face.reportCount; ++i) {
            if (i > 0 && face.reportEveryMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(face.reportEveryMs));
            ok = sendFrame(conn, 'I', ++frameNo, report, true);
        }
    }
    while (ok) {
        std::vector<uint8_t> report;
        if (!hub.next(&queue, config.everyMs ? config.everyMs : 200, report)) {
            if (!config.everyMs)
                continue;
            const std::string text = "{\"alarm\":" + std::to_string(++periodic) + "}";
            report.assign(text.begin(), text.end());
        }
        // A frame of another type follows each report: the client reports only 'I' frames.
        ok = sendFrame(conn, 'I', ++frameNo, report) && sendFrame(conn, 'P', ++frameNo, {1, 2, 3, 4, 5, 6, 7, 8});
    }
    hub.leave(&queue);
    return false;
}

std::vector<Route> alarmRoutes()
{
    return {{kMainParamOpen, handleParamOpen}, {kMainAlarmKnobs, handleKnobs}};
}

} // namespace devsim
