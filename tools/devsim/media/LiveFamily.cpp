// Live streams: main type 71 opens a channel's stream on a connection of its own, which then carries frames
// as packs until the client goes away; main type 87 on the control connection asks for a key frame. The
// control side of a datagram stream: main type 82 joins one (answered with its stream id), 83 closes it;
// the datagrams themselves are left to the test that asks for them. Main type 65002 answers the device's
// live counters for tests: {u32 streams running, u32 streams opened, u32 key-frame requests, u32 datagram
// streams closed, u32 id of the last one closed, u32 datagram joins received}.
#include "alarm/AlarmFamily.h"
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "media/LiveRegistry.h"
#include "media/LiveSender.h"
#include "media/MediaConfig.h"
#include "media/MediaLibrary.h"

#include <cstdio>

namespace devsim {
namespace {

constexpr uint16_t kMainLiveOpen = 71;
constexpr uint16_t kMainDatagramJoin = 82;
constexpr uint16_t kMainDatagramClose = 83;
constexpr uint16_t kMainKeyFrame = 87;
constexpr uint16_t kMainLiveCounters = 65002;
constexpr uint16_t kResultFailed = 1;
constexpr uint16_t kResultTooManyStreams = 65;
constexpr size_t kOpenPayload = 12;
constexpr int kReportStreamType = 5;
constexpr size_t kKeyFramePayload = 8;
constexpr size_t kDatagramJoinPayload = 72;

bool handleLiveOpen(Connection &conn, const Message &msg)
{
    const MediaConfig &config = mediaConfig();
    if (msg.payload.size() < kOpenPayload)
        return conn.answer(msg.head, kResultFailed, {});
    const int channel = int(get32(msg.payload.data()));
    const int streamType = msg.payload[4];
    if (streamType == kReportStreamType)
        return handleAlarmReportOpen(conn, msg);
    auto refusal = config.refuseChannel.find(channel);
    if (refusal != config.refuseChannel.end())
        return conn.answer(msg.head, refusal->second, {});
    if (config.refuseAll >= 0)
        return conn.answer(msg.head, uint16_t(config.refuseAll), {});

    std::string error;
    std::shared_ptr<const VideoStream> video = MediaLibrary::instance().video(channel, streamType, error);
    std::shared_ptr<const AudioStream> audio =
        video ? MediaLibrary::instance().audio(channel, video->fps, error) : nullptr;
    if (!video || (config.audio != AudioKind::None && !audio)) {
        std::fprintf(stderr, "devsim: live channel %d stream %d: %s\n", channel, streamType, error.c_str());
        return conn.answer(msg.head, kResultFailed, {});
    }
    LiveSender sender(video, audio, channel, streamType, config.faults);
    if (!LiveRegistry::instance().tryAdd(&sender, config.maxStreams))
        return conn.answer(msg.head, kResultTooManyStreams, {});
    uint32_t sent = 0;
    if (conn.answer(msg.head, 0, {}))
        sent = sender.run([&conn](const uint8_t *data, size_t len) { return conn.writeAll(data, len); });
    LiveRegistry::instance().remove(&sender);
    // A stalled stream stays open without a word until the client gives up on it.
    uint8_t ignored;
    if (config.faults.stallAfterFrames && sent >= config.faults.stallAfterFrames)
        while (conn.readExact(&ignored, 1)) {
        }
    return false; // a stream connection carries one stream
}

bool handleKeyFrame(Connection &, const Message &msg)
{
    if (msg.payload.size() >= kKeyFramePayload)
        LiveRegistry::instance().requestKeyFrame(int(get32(msg.payload.data())), msg.payload[4]);
    return true; // no answer
}

bool handleDatagramJoin(Connection &conn, const Message &msg)
{
    const MediaConfig &config = mediaConfig();
    if (msg.payload.size() != kDatagramJoinPayload)
        return conn.answer(msg.head, kResultFailed, {});
    const int channel = int(get32(msg.payload.data() + 64));
    if (config.refuseAll >= 0)
        return conn.answer(msg.head, uint16_t(config.refuseAll), {});
    if (channel >= config.channels)
        return conn.answer(msg.head, kResultFailed, {});
    std::vector<uint8_t> answer;
    append32(answer, LiveRegistry::instance().joinDatagram());
    if (config.silentDatagramJoin)
        return true;
    return conn.answer(msg.head, 0, answer);
}

bool handleDatagramClose(Connection &, const Message &msg)
{
    if (msg.payload.size() >= 4)
        LiveRegistry::instance().closeDatagram(get32(msg.payload.data()));
    return true; // no answer
}

bool handleCounters(Connection &conn, const Message &msg)
{
    LiveRegistry &registry = LiveRegistry::instance();
    std::vector<uint8_t> answer;
    append32(answer, uint32_t(registry.count()));
    append32(answer, registry.opened());
    append32(answer, registry.keyFrameRequests());
    append32(answer, registry.datagramCloses());
    append32(answer, registry.lastClosedDatagram());
    append32(answer, registry.datagramJoins());
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> liveRoutes()
{
    return {{kMainLiveOpen, handleLiveOpen},
            {kMainDatagramJoin, handleDatagramJoin},
            {kMainDatagramClose, handleDatagramClose},
            {kMainKeyFrame, handleKeyFrame},
            {kMainLiveCounters, handleCounters}};
}

} // namespace devsim
