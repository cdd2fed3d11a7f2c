// Remote playback (main 121) and key-frame capture (404), each on a connection of its own: the catalogue's
// frames from the begin time, sent while the client asks for data (122/121) until it pauses (122/122);
// capture sends key frames unasked. A reposition (123, 405, or 124 with a time block) is acknowledged with a
// PackType 7 pack, then play goes on from the key frame at or before the new time; play-control codes 4, 5
// and the reverse codes 20-26 send key frames only (reverse: backwards). PackType 2 (playback) or 4
// (capture) marks the end. --playback-refuse answers every open with its result; --playback-silent open
// never answers an open, stream answers it and then sends nothing. Main 65003 answers the playback counters
// for tests: {u32 data requests, u32 pauses, u32 play controls, u32 repositions, u32 opens (refused and
// unanswered ones too), u32 frames sent since the last acknowledgement, then each open's begin date-time
// (8 bytes), then each play control's code (u32, in the order received)}. --playback-refuse R@N refuses
// only the N-th open. Main 65008 answers {u32 playbacks streaming now, u32 playbacks ended}: a playback
// streams from its accepted open until its connection closes.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "log/EventLog.h"
#include "media/LiveSender.h"
#include "media/MediaConfig.h"
#include "media/MediaLibrary.h"
#include "records/RecordCatalogue.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainPlayOpen = 121;
constexpr uint16_t kMainData = 122;
constexpr uint16_t kSubDataRequest = 121;
constexpr uint16_t kSubDataPause = 122;
constexpr uint16_t kMainRepos = 123;
constexpr uint16_t kMainControl = 124;
constexpr uint16_t kMainCaptureOpen = 404;
constexpr uint16_t kMainCaptureRepos = 405;
constexpr uint16_t kMainCounters = 65003;
constexpr uint16_t kMainStreams = 65008;
constexpr uint16_t kResultFailed = 1;
constexpr size_t kOpenSize = 68;
constexpr size_t kTimeBlock = 16;
constexpr uint8_t kPackAck = 7;
constexpr uint8_t kPackNoData = 2;
constexpr uint8_t kPackKeyFramesEnd = 4;
constexpr int64_t kUs = 1000000;

struct Counters
{
    std::mutex lock;
    uint32_t dataRequests = 0, pauses = 0, controls = 0, repositions = 0, framesSinceAck = 0;
    uint32_t streaming = 0, ended = 0;
    std::vector<int64_t> openBegins;
    std::vector<uint32_t> controlCodes;
};

Counters &counters()
{
    static Counters c;
    return c;
}

std::atomic<bool> g_closedOnce{false};

bool keyOnlyCode(int code)
{
    return code == 4 || code == 5 || (code >= 20 && code <= 26);
}

// One playback on its connection: a reader thread takes the client's requests, this thread sends.
class PlaybackSession
{
public:
    PlaybackSession(Connection &conn, std::shared_ptr<const VideoStream> video, int channel, int64_t beginSec,
                    int64_t endSec, bool capture)
        : m_conn(conn), m_video(std::move(video)), m_channel(channel), m_endUs(endSec * kUs),
          m_capture(capture), m_keyOnly(capture), m_asking(capture), m_posUs(beginSec * kUs)
    {
        // A playback carries the channel's tone beside its pictures, as the live stream does.
        std::string error;
        if (!capture)
            m_audio = MediaLibrary::instance().audio(channel, m_video->fps, error);
    }

    void run()
    {
        std::thread reader([this] { readRequests(); });
        sendLoop();
        m_conn.shutdown();
        reader.join();
    }

private:
    void readRequests()
    {
        Message msg;
        while (m_conn.readMessage(msg)) {
            // The playback connection's requests go to the request log like the control connection's.
            logRequest(msg);
            std::lock_guard<std::mutex> guard(m_lock);
            const uint16_t main = msg.head.mainType;
            std::lock_guard<std::mutex> countGuard(counters().lock);
            if (main == kMainData && msg.head.subType == kSubDataRequest) {
                m_asking = true;
                ++counters().dataRequests;
            } else if (main == kMainData && msg.head.subType == kSubDataPause) {
                m_asking = false;
                ++counters().pauses;
            } else if (main == kMainRepos || main == kMainCaptureRepos || main == kMainControl) {
                if (main == kMainControl) {
                    ++counters().controls;
                    counters().controlCodes.push_back(msg.head.subType);
                    m_keyOnly = m_capture || keyOnlyCode(msg.head.subType);
                    m_reverse = msg.head.subType >= 20 && msg.head.subType <= 26;
                } else {
                    ++counters().repositions;
                }
                if (msg.payload.size() >= kTimeBlock) {
                    m_reposUs = secondsOfDateTime(msg.payload.data()) * kUs;
                    m_endUs = secondsOfDateTime(msg.payload.data() + 8) * kUs;
                }
                m_ackPending = true;
            }
            m_changed.notify_all();
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
        m_changed.notify_all();
    }

    bool sendAudio(uint32_t audioNo, uint64_t timeUs)
    {
        const std::vector<uint8_t> &samples = m_audio->frames[audioNo % m_audio->frames.size()];
        __KX_FRAME_S__ head =
            frameHead(KX_FRAME_A, m_audio->encodeType, m_channel, audioNo, timeUs, uint32_t(samples.size()));
        head.Audio.SampleRate = m_audio->sampleRate;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        head.Audio.PackLen = uint16_t(samples.size());
        std::vector<uint8_t> frame(KX_FRAME_HEAD_SIZE + samples.size());
        std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
        std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, samples.data(), samples.size());
        const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), audioNo, 1400);
        return m_conn.writeAll(packs.data(), packs.size());
    }

    bool sendPack(uint8_t type)
    {
        uint8_t head[12] = {};
        head[1] = type;
        return m_conn.writeAll(head, sizeof head);
    }

    // The next frame from m_posUs on (backwards when reversing); false at the end of the catalogue.
    bool nextFrame(int64_t &timeUs, size_t &index)
    {
        const int64_t periodUs = kUs / (m_video->fps > 0 ? m_video->fps : 25);
        const size_t loop = m_video->frames.size();
        RecordFile file;
        for (int attempts = 0; attempts < 1000; ++attempts) {
            if (!RecordCatalogue::instance().fileAt(m_channel, m_posUs / kUs, file) ||
                (!m_reverse && file.beginSec * kUs > m_endUs))
                return false;
            const int64_t spanUs = file.spanBeginSec * kUs;
            if (m_reverse) {
                if (m_posUs < spanUs)
                    return false;
                int64_t k = (m_posUs - spanUs) / periodUs;
                while (k >= 0 && !m_video->frames[size_t(k) % loop].key)
                    --k;
                if (k < 0)
                    return false;
                timeUs = spanUs + k * periodUs;
                index = size_t(k) % loop;
                m_posUs = timeUs - 1;
                return true;
            }
            int64_t k = (std::max(m_posUs, file.beginSec * kUs) - spanUs + periodUs - 1) / periodUs;
            while (m_keyOnly && !m_video->frames[size_t(k) % loop].key)
                ++k;
            timeUs = spanUs + k * periodUs;
            if (timeUs >= file.endSec * kUs) {
                m_posUs = file.endSec * kUs;
                continue;
            }
            // The span's end is where its last frame ends.
            if (timeUs >= m_endUs)
                return false;
            index = size_t(k) % loop;
            m_posUs = timeUs + 1;
            return true;
        }
        return false;
    }

    // From the key frame at or before a new position.
    void moveTo(int64_t us)
    {
        RecordFile file;
        m_posUs = us;
        if (!m_reverse && RecordCatalogue::instance().fileAt(m_channel, us / kUs, file) &&
            file.beginSec * kUs <= us) {
            const int64_t periodUs = kUs / (m_video->fps > 0 ? m_video->fps : 25);
            const int64_t spanUs = file.spanBeginSec * kUs;
            int64_t k = (us - spanUs) / periodUs;
            while (k > 0 && !m_video->frames[size_t(k) % m_video->frames.size()].key)
                --k;
            m_posUs = std::max(spanUs + k * periodUs, file.beginSec * kUs);
        }
    }

    void sendLoop()
    {
        const PlaybackConfig &config = playbackConfig();
        uint32_t frameNo = 0;
        uint32_t audioNo = 0;
        bool atEnd = false;
        for (;;) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [&] { return m_closed || m_ackPending || (m_asking && !atEnd); });
            if (m_closed)
                return;
            if (m_ackPending) {
                m_ackPending = false;
                if (m_reposUs >= 0)
                    moveTo(m_reposUs);
                m_reposUs = -1;
                m_asking = true;
                atEnd = false;
                lock.unlock();
                {
                    std::lock_guard<std::mutex> guard(counters().lock);
                    counters().framesSinceAck = 0;
                }
                if (!sendPack(kPackAck))
                    return;
                continue;
            }
            int64_t timeUs = 0;
            size_t index = 0;
            const bool found = nextFrame(timeUs, index);
            lock.unlock();
            if (!found) {
                atEnd = true;
                if (!sendPack(m_capture ? kPackKeyFramesEnd : kPackNoData))
                    return;
                continue;
            }
            const CodedFrame &picture = m_video->frames[index];
            __KX_FRAME_S__ head =
                frameHead(picture.key ? KX_FRAME_I : KX_FRAME_P, m_video->encodeType(), m_channel, ++frameNo,
                          uint64_t(timeUs), uint32_t(picture.data.size()));
            head.Video.Width = uint16_t(m_video->width);
            head.Video.Height = uint16_t(m_video->height);
            head.Video.FrameRate = uint8_t(m_video->fps);
            head.Video.FishEye = mediaConfig().fisheyeFrames ? 1 : 0;
            std::vector<uint8_t> frame(KX_FRAME_HEAD_SIZE + picture.data.size());
            std::memcpy(frame.data(), &head, KX_FRAME_HEAD_SIZE);
            std::memcpy(frame.data() + KX_FRAME_HEAD_SIZE, picture.data.data(), picture.data.size());
            const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), frameNo, 1400);
            if (!m_conn.writeAll(packs.data(), packs.size()))
                return;
            if (m_audio && !m_audio->frames.empty() && !sendAudio(++audioNo, uint64_t(timeUs)))
                return;
            {
                std::lock_guard<std::mutex> guard(counters().lock);
                ++counters().framesSinceAck;
            }
            if (config.closeAfterFrames && frameNo >= config.closeAfterFrames && !g_closedOnce.exchange(true))
                return;
        }
    }

    Connection &m_conn;
    std::shared_ptr<const VideoStream> m_video;
    std::shared_ptr<const AudioStream> m_audio; // null without --audio
    const int m_channel;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int64_t m_endUs;
    const bool m_capture;
    bool m_keyOnly;
    bool m_reverse = false;
    bool m_asking;
    bool m_ackPending = false;
    bool m_closed = false;
    int64_t m_reposUs = -1;
    int64_t m_posUs;
};

// Reads (and drops) whatever the client sends until it closes the connection.
bool sayNothing(Connection &conn)
{
    Message ignored;
    while (conn.readMessage(ignored)) {
    }
    return false;
}

bool handleOpen(Connection &conn, const Message &msg)
{
    // A playback connection does not log in; its opening request goes to the request log all the same.
    if (!conn.loggedIn())
        logRequest(msg);
    const PlaybackConfig &config = playbackConfig();
    if (msg.payload.size() < kOpenSize)
        return conn.answer(msg.head, kResultFailed, {});
    const uint8_t *p = msg.payload.data();
    const int channel = int(get32(p + 4));
    const int64_t begin = secondsOfDateTime(p + 12);
    const int64_t end = secondsOfDateTime(p + 20);
    size_t openNumber = 0;
    {
        std::lock_guard<std::mutex> guard(counters().lock);
        counters().openBegins.push_back(begin);
        openNumber = counters().openBegins.size();
    }
    if (config.refuse && (!config.refuseOpen || config.refuseOpen == openNumber))
        return conn.answer(msg.head, config.refuse, {});
    if (config.silent == "open")
        return sayNothing(conn);
    std::string error;
    std::shared_ptr<const VideoStream> video = MediaLibrary::instance().video(channel, p[28], error);
    if (!video || video->frames.empty()) {
        std::fprintf(stderr, "devsim: playback channel %d: %s\n", channel, error.c_str());
        return conn.answer(msg.head, kResultFailed, {});
    }
    EventLog::Event event;
    event.kind = LogKind::Record;
    event.user = conn.config().user;
    event.beginSec = begin;
    event.endSec = end;
    EventLog::instance().add(event);
    if (!conn.answer(msg.head, 0, {}))
        return false;
    if (config.silent == "stream")
        return sayNothing(conn);
    const bool capture = msg.head.mainType == kMainCaptureOpen;
    if (!capture) {
        std::lock_guard<std::mutex> guard(counters().lock);
        ++counters().streaming;
    }
    PlaybackSession(conn, video, channel, begin, end, capture).run();
    if (!capture) {
        std::lock_guard<std::mutex> guard(counters().lock);
        --counters().streaming;
        ++counters().ended;
    }
    return false; // a playback connection carries one playback
}

bool handleCounters(Connection &conn, const Message &msg)
{
    Counters &c = counters();
    std::vector<uint8_t> answer;
    std::lock_guard<std::mutex> guard(c.lock);
    for (uint32_t v : {c.dataRequests, c.pauses, c.controls, c.repositions, uint32_t(c.openBegins.size()),
                       c.framesSinceAck})
        append32(answer, v);
    for (int64_t begin : c.openBegins) {
        uint8_t when[8];
        dateTimeOf(begin, when);
        answer.insert(answer.end(), when, when + 8);
    }
    for (uint32_t code : c.controlCodes)
        append32(answer, code);
    return conn.answer(msg.head, 0, answer);
}

bool handleStreams(Connection &conn, const Message &msg)
{
    std::vector<uint8_t> answer;
    {
        std::lock_guard<std::mutex> guard(counters().lock);
        append32(answer, counters().streaming);
        append32(answer, counters().ended);
    }
    return conn.answer(msg.head, 0, answer);
}

} // namespace

std::vector<Route> playbackRoutes()
{
    return {{kMainPlayOpen, handleOpen},
            {kMainCaptureOpen, handleOpen},
            {kMainCounters, handleCounters},
            {kMainStreams, handleStreams}};
}

} // namespace devsim
