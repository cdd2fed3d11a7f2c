// Stream play instances (live, remote playback, decode-only): the frame queue and its drop policy,
// back-pressure, pacing by frame times and play modes, stopping, with H.264 streams made by ffmpeg.
#include "CPlayHandleTable.h"
#include "PlayLib.h"
#include "decoder/CFFmpegDecoder.h"
#include "render/VideoRenderWrapper.h"
#include "stream/CDecodePlay.h"
#include "stream/CFrameQueue.h"
#include "stream/CNetFilePlay.h"
#include "stream/CNetStreamPlay.h"
#include "stream/CRenderPacer.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include "../support/Eventually.h"

#include "kxcommon/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace kxtest;
using namespace std::chrono_literals;
using kxplay::CNetStreamPlay;
using kxplay::CRenderPacer;
using Clock = std::chrono::steady_clock;

// ---- streams --------------------------------------------------------------------------------------

TempDir &Dir()
{
    static TempDir dir;
    return dir;
}

// Frames of a 25 fps 160 x 120 H.264 stream without B frames, cut once per process.
const std::vector<Frame> &Stream(int frames, int gop)
{
    static std::mutex lock;
    static std::map<std::pair<int, int>, std::vector<Frame>> cache;
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Frame> &cut = cache[{frames, gop}];
    if (cut.empty()) {
        StreamSpec spec;
        spec.width = 160;
        spec.height = 120;
        spec.frames = frames;
        spec.gop = gop;
        spec.bframes = 0;
        spec.extraArgs = {"-sc_threshold", "0"}; // key frames exactly every gop frames
        const std::string path =
            Dir().file("s" + std::to_string(frames) + "g" + std::to_string(gop) + ".h264");
        std::string error;
        if (!MakeElementaryStream(spec, path, &error))
            throw std::runtime_error("ffmpeg could not make the stream: " + error);
        cut = CutStream(path, "h264");
        if (cut.size() != size_t(frames))
            throw std::runtime_error("the stream was cut into " + std::to_string(cut.size()) + " frames");
    }
    return cut;
}

__KX_FRAME_S__ *Head(const Frame &frame)
{
    return reinterpret_cast<__KX_FRAME_S__ *>(const_cast<uint8_t *>(frame.data()));
}

int Feed(CNetStreamPlay &play, const Frame &frame)
{
    return play.InputNetFrame(Head(frame), int(frame.size()));
}

uint64_t TimeOf(const Frame &frame)
{
    return Head(frame)->Time;
}

// A hand-made frame that is queued but never decoded (instances without a window).
Frame Made(char type, uint32_t frameNo)
{
    return MakeVideoFrame(type, KX_ENC_H264, frameNo, {0, 0, 0, 1, 0x65, 1, 2, 3});
}

// ---- what an instance hands out ---------------------------------------------------------------------

// Pictures from the picture callback. A redrawn picture (same Time as the one before) is counted once.
struct PictureSink
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint64_t> times;
    std::vector<Clock::time_point> arrivals;
    int calls = 0;
    int lastWidth = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};

    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *self = static_cast<PictureSink *>(user);
        if (self->stopped)
            ++self->afterStop;
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->calls;
        if (info->Length >= 54) {
            int32_t width;
            std::memcpy(&width, info->Data + 18, 4);
            self->lastWidth = width;
        }
        if (self->times.empty() || self->times.back() != info->Time) {
            self->times.push_back(info->Time);
            self->arrivals.push_back(Clock::now());
        }
        self->changed.notify_all();
    }

    PictureCallbackParam param() { return PictureCallbackParam{&PictureSink::onPicture, this, nullptr, 0}; }

    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, condition);
    }
    bool waitForTime(uint64_t time, std::chrono::milliseconds timeout = 10s)
    {
        return waitFor([&] { return !times.empty() && times.back() >= time; }, timeout);
    }
    bool waitForCount(size_t count, std::chrono::milliseconds timeout = 10s)
    {
        return waitFor([&] { return times.size() >= count; }, timeout);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return times.size();
    }
    std::vector<uint64_t> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return times;
    }
    double secondsFromFirstToLast()
    {
        std::lock_guard<std::mutex> guard(lock);
        return arrivals.size() < 2
                   ? 0
                   : std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
    }
    // The median time that `intervals` consecutive pictures took, over every such stretch. A pacer that
    // falls behind paces on from then, never faster, so a stalled machine lengthens only the stretches
    // around the stall.
    double medianSecondsOver(size_t intervals)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<double> spans;
        for (size_t i = 0; i + intervals < arrivals.size(); ++i)
            spans.push_back(std::chrono::duration<double>(arrivals[i + intervals] - arrivals[i]).count());
        if (spans.empty())
            return 0;
        std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
        return spans[spans.size() / 2];
    }
};

struct MessageSink
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<unsigned> messages;
    std::function<void(unsigned)> onEach;

    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<MessageSink *>(user);
        if (self->onEach)
            self->onEach(message);
        std::lock_guard<std::mutex> guard(self->lock);
        self->messages.push_back(message);
        self->changed.notify_all();
    }
    int count(unsigned message)
    {
        std::lock_guard<std::mutex> guard(lock);
        return int(std::count(messages.begin(), messages.end(), message));
    }
    bool waitFor(unsigned message, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, timeout, [&] {
            return std::find(messages.begin(), messages.end(), message) != messages.end();
        });
    }
};

std::vector<uint64_t> TimesOf(const std::vector<Frame> &frames, size_t from, size_t to)
{
    std::vector<uint64_t> times;
    for (size_t i = from; i < to; ++i)
        times.push_back(TimeOf(frames[i]));
    return times;
}

KXPlayPictureCounts CountsOf(CNetStreamPlay &play)
{
    KXPlayPictureCounts counts{};
    EXPECT_EQ(play.GetPictureCounts(counts), 0);
    // Every picture is drawn, dropped or still waiting, in any snapshot.
    EXPECT_EQ(counts.Received,
              counts.Drawn + counts.DroppedUndrawable + counts.DroppedCleared + counts.Waiting);
    return counts;
}

class StreamPlay : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { kxplay::CFFmpegDecoder::LoadDll(nullptr); }
    void SetUp() override
    {
        // What the application passes; other tests of this process may have left another type.
        m_appType = kxplay::PlayLib::appType();
        m_drawType = kxplay::PlayLib::drawType();
        kxplay::PlayLib::init(4, 0);
        kxplay::PlayLib::clearFlag(kxplay::PlayLib::kClearShortageCount);
    }
    void TearDown() override
    {
        kxplay::CNetStreamPlay::SetTaskStarter(nullptr);
        kxplay::PlayLib::clearFlag(kxplay::PlayLib::kClearShortageCount);
        kxplay::PlayLib::init(m_appType, m_drawType);
    }

    static std::unique_ptr<CNetStreamPlay> Make(int kind)
    {
        switch (kind) {
        case KXPLAY_KIND_NET_FILE:
            return std::make_unique<kxplay::CNetFilePlay>();
        case KXPLAY_KIND_DECODE:
            return std::make_unique<kxplay::CDecodePlay>();
        default:
            return std::make_unique<CNetStreamPlay>();
        }
    }

    // An instance whose pictures go to `pictures` and whose messages go to `messages`.
    static std::unique_ptr<CNetStreamPlay> Watched(int kind, PictureSink &pictures,
                                                   MessageSink *messages = nullptr)
    {
        std::unique_ptr<CNetStreamPlay> play = Make(kind);
        const PictureCallbackParam param = pictures.param();
        EXPECT_EQ(play->RegisterPictureCallback(&param), 0);
        if (messages)
            play->SetCallbackMessageEx(&MessageSink::onMessage, messages);
        return play;
    }

private:
    int m_appType = 0;
    int m_drawType = 0;
};

// ---- the frame queue --------------------------------------------------------------------------------

// Entries written as letters: a frame type, or '-' for an end marker. FrameNo is the position + 1.
std::string Describe(kxplay::CFrameQueue &queue)
{
    std::string text;
    std::vector<__KX_FRAME_S__ *> taken;
    while (!queue.empty()) {
        __KX_FRAME_S__ *f = queue.pop();
        if (!f)
            text += "-";
        else
            text +=
                std::string(1, char(f->FrameType)) + std::to_string(f->FrameNo) + (f->NoDisplay ? "*" : "");
        text += " ";
        taken.push_back(f);
    }
    for (__KX_FRAME_S__ *f : taken) {
        queue.push(f);
    }
    return text;
}

TEST(FrameQueue, CutsToHalfThenToTheFirstKeyOrVFrame)
{
    struct Case
    {
        const char *why;
        const char *entries;
        size_t limit;
        const char *after; // what stays, '*' marking NoDisplay
    };
    const Case cases[] = {
        {"below the limit nothing goes", "IPPPPPPPP", 10, "I1 P2 P3 P4 P5 P6 P7 P8 P9 "},
        {"no key frame in the kept half: all goes", "IPPPPPPPPP", 10, ""},
        {"an I frame in the kept half", "IPPIPPPIPP", 10, "I8 P9 P10 "},
        {"a V frame in front gets the last dropped I back, hidden", "IPPIPVPPPP", 10, "I4* V6 P7 P8 P9 P10 "},
        {"end markers go like frames", "IPP-PP-VPP", 10, "I1* V8 P9 P10 "},
        {"odd limit keeps limit / 2", "IPPPPPIPPPP", 11, "I7 P8 P9 P10 P11 "},
        {"the I in front stays as it is", "PPPPPIPPPP", 10, "I6 P7 P8 P9 P10 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxplay::CFrameQueue queue;
        const std::string entries = c.entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == '-') {
                queue.push(nullptr);
                continue;
            }
            Frame f = Made(entries[i], uint32_t(i + 1));
            queue.push(kxplay::CopyFrame(Head(f), f.size()));
        }
        queue.cutOnOverflow(c.limit);
        EXPECT_EQ(Describe(queue), c.after);
    }
}

TEST(FrameQueue, CopiesAreZeroPaddedAndNewestTimestampSkipsEndMarkers)
{
    Frame f = Made('I', 7);
    __KX_FRAME_S__ *copy = kxplay::CopyFrame(Head(f), f.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, f.data(), f.size()), 0);
    const uint8_t *tail = reinterpret_cast<const uint8_t *>(copy) + f.size();
    EXPECT_EQ(std::count(tail, tail + kxplay::kFramePaddingBytes, 0), long(kxplay::kFramePaddingBytes));

    kxplay::CFrameQueue queue;
    uint64_t newest = 0;
    EXPECT_FALSE(queue.newestTimestamp(newest));
    queue.push(copy);
    queue.push(nullptr);
    ASSERT_TRUE(queue.newestTimestamp(newest));
    EXPECT_EQ(newest, Head(f)->Timestamp);
}

// ---- pacing -----------------------------------------------------------------------------------------

TEST(RenderPacer, IntervalFollowsFrameTimesSpeedAndCushion)
{
    struct Case
    {
        const char *why;
        int64_t gapUs; // this picture's Timestamp minus the last one's
        bool lastKey, key;
        int mode;
        bool live, reverse;
        int64_t aheadMs; // live: newest queued frame minus the last shown; < 0: nothing queued
        int64_t expectedUs;
    };
    const Case cases[] = {
        {"40 ms apart", 40000, false, false, 1, false, false, -1, 40000},
        {"equal times count as 40 ms", 0, false, false, 1, false, false, -1, 40000},
        {"a 5 s gap between P pictures", 5000000, false, false, 1, false, false, -1, 40000},
        {"a 5 s gap between I pictures at normal speed", 5000000, true, true, 1, false, false, -1, 40000},
        {"a 5 s gap between I pictures at double speed is kept, halved", 5000000, true, true, 16, false,
         false, -1, 2500000},
        {"a picture older than the last one", -40000, false, false, 1, false, false, -1, 40000},
        {"reverse play: the earlier picture comes next", -40000, false, false, 1, false, true, -1, 40000},
        {"slow x2", 40000, false, false, 4, false, false, -1, 80000},
        {"slow x16", 40000, false, false, 7, false, false, -1, 640000},
        {"fast /4", 40000, false, false, 17, false, false, -1, 10000},
        {"fast /16", 40000, false, false, 19, false, false, -1, 2500},
        {"key frames at normal interval", 40000, true, true, 20, false, false, -1, 40000},
        {"live, less than the cushion ahead", 40000, false, false, 1, true, false, 99, 40000},
        {"live, one cushion ahead: 5 % shorter", 40000, false, false, 1, true, false, 100, 38000},
        {"live, 1.5 cushions ahead: 15 % shorter", 40000, false, false, 1, true, false, 150, 34000},
        {"live, 2 cushions ahead: 25 % shorter", 40000, false, false, 1, true, false, 200, 30000},
        {"live ignores the play mode's speed", 40000, false, false, 16, true, false, -1, 40000},
    };
    const uint64_t base = 1700000000000000ull;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CRenderPacer pacer;
        CRenderPacer::Context context;
        context.playMode = c.mode;
        context.live = c.live;
        context.reverse = c.reverse;
        context.cushionMs = 100;
        pacer.Next(base, c.lastKey, context, 1000); // the first picture shows at once
        context.haveQueued = c.aheadMs >= 0;
        context.newestQueuedTimestamp = base + uint64_t(c.aheadMs) * 1000;
        EXPECT_EQ(pacer.IntervalUs(uint64_t(int64_t(base) + c.gapUs), c.key, context), c.expectedUs);
    }
}

TEST(RenderPacer, SchedulesEachPictureAtItsDueTime)
{
    using Action = CRenderPacer::Action;
    CRenderPacer pacer;
    CRenderPacer::Context normal;
    const uint64_t t0 = 1700000000000000ull;
    const uint64_t now = 5000000;

    auto first = pacer.Next(t0, true, normal, now);
    EXPECT_EQ(first.action, Action::RenderNow);

    // 40 ms of frame time later, asked at once: a timer at the due time.
    auto second = pacer.Next(t0 + 40000, false, normal, now);
    EXPECT_EQ(second.action, Action::RenderAt);
    EXPECT_EQ(second.dueMs, now + 40);

    // x16 slow: 640 ms ahead is far too early; nothing is taken, look again in 40 ms.
    CRenderPacer::Context slow;
    slow.playMode = 7;
    auto early = pacer.Next(t0 + 80000, false, slow, now + 40);
    EXPECT_EQ(early.action, Action::RetryLater);
    EXPECT_EQ(early.dueMs, now + 80);
    EXPECT_EQ(pacer.lastTimestamp(), t0 + 40000);

    // Shown late (the due time passed 100 ms ago): now, and the next due times count from now.
    auto late = pacer.Next(t0 + 80000, false, normal, now + 180);
    EXPECT_EQ(late.action, Action::RenderNow);
    EXPECT_EQ(pacer.lastDueUs(), int64_t(now + 180) * 1000);

    // Less than 3 ms early: at once.
    auto almost = pacer.Next(t0 + 120000, false, normal, now + 218);
    EXPECT_EQ(almost.action, Action::RenderNow);
}

// ---- configuration ----------------------------------------------------------------------------------

TEST_F(StreamPlay, KindsStartWithTheirLimitsAndDisplayMode)
{
    struct Case
    {
        int kind;
        unsigned limit;
        bool realTime;
    };
    for (const Case &c : {Case{KXPLAY_KIND_NET_STREAM, 250, true}, Case{KXPLAY_KIND_NET_FILE, 1500, false},
                          Case{KXPLAY_KIND_DECODE, 1500, false}}) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CNetStreamPlay> play = Make(c.kind);
        EXPECT_EQ(play->instanceKind(), c.kind);
        EXPECT_EQ(play->FrameLimit(), c.limit);
        EXPECT_EQ(play->IsRealTime(), c.realTime);
        EXPECT_EQ(play->GetPlayMode(), 1);
        EXPECT_EQ(play->CushionMs(), 100);
    }

    kxplay::PlayLib::init(1, 0);
    EXPECT_EQ(CNetStreamPlay().FrameLimit(), 150u) << "application type 1 keeps live queues short";
    kxplay::PlayLib::init(4, 0);

    CNetStreamPlay live;
    EXPECT_EQ(live.SetNetPlayBufNum(100), 0);
    EXPECT_EQ(live.FrameLimit(), 250u) << "a limit of 250 or less is not taken";
    live.SetNetPlayBufNum(251);
    EXPECT_EQ(live.FrameLimit(), 251u);

    live.SetCushionRange(1, 50);
    EXPECT_FALSE(live.IsRealTime());
    EXPECT_EQ(live.CushionMs(), 100);
    live.SetCushionRange(1, 9000);
    EXPECT_EQ(live.CushionMs(), 5000);
    live.SetCushionRange(0, 0);
    EXPECT_TRUE(live.IsRealTime());
}

TEST_F(StreamPlay, RemotePlaybackOfLargePicturesKeepsAtMost800Frames)
{
    kxplay::CNetFilePlay play;
    Frame small = Made('I', 1);
    EXPECT_EQ(Feed(play, small), 0);
    EXPECT_EQ(play.FrameLimit(), 1500u);
    Frame large = MakeVideoFrame('I', KX_ENC_H264, 2, {0, 0, 0, 1, 0x65}, 2560, 1440);
    EXPECT_EQ(Feed(play, large), 0);
    EXPECT_EQ(play.FrameLimit(), 800u);
    Frame small2 = Made('I', 3);
    Feed(play, small2);
    EXPECT_EQ(play.FrameLimit(), 800u) << "the cap stays for the life of the instance";

    CNetStreamPlay live; // the cap is remote playback's
    Feed(live, large);
    EXPECT_EQ(live.FrameLimit(), 250u);
}

// ---- frame input ------------------------------------------------------------------------------------

TEST_F(StreamPlay, RefusesFramesShorterThanTheirHeadSays)
{
    CNetStreamPlay play;
    Frame frame = Made('I', 1);
    struct Case
    {
        const char *why;
        int size;
    };
    for (const Case &c : {Case{"negative size", -5}, Case{"shorter than a head", 39},
                          Case{"payload shorter than FrameSize", int(frame.size()) - 1}}) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(play.InputNetFrame(Head(frame), c.size), -1);
    }
    EXPECT_EQ(play.QueuedFrameCount(), 0u);
    frame.resize(frame.size() + 10);
    EXPECT_EQ(play.InputNetFrame(Head(frame), int(frame.size())), 0) << "bytes behind the payload are fine";
    EXPECT_EQ(play.QueuedFrameCount(), 1u);
}

TEST_F(StreamPlay, PFramesAfterAGapAreDroppedUntilTheNextKeyFrame)
{
    CNetStreamPlay play; // no window: frames are only queued
    const struct
    {
        char type;
        uint32_t frameNo;
        bool queued;
    } frames[] = {
        {'I', 9, true},  {'P', 10, true}, {'P', 12, false}, {'P', 13, false},
        {'V', 14, true}, {'P', 15, true}, {'A', 99, true},  {'P', 16, true},
    };
    size_t expected = 0;
    for (const auto &f : frames) {
        SCOPED_TRACE(f.frameNo);
        Frame frame = Made(f.type, f.frameNo);
        EXPECT_EQ(Feed(play, frame), 0);
        expected += f.queued;
        EXPECT_EQ(play.QueuedFrameCount(), expected);
    }
    EXPECT_EQ(CountsOf(play).FramesCut, 2u) << "the P frames refused after the gap";
}

TEST_F(StreamPlay, SeekMarkerDropsFramesBeforeTheTimeOnScreen)
{
    struct Case
    {
        const char *why;
        bool reverse;
        std::vector<std::pair<uint32_t, bool>> after; // I frames fed after the marker: FrameNo, queued
    };
    const Case cases[] = {
        {"forward: earlier frames are stale until one is not",
         false,
         {{8, false}, {9, false}, {10, true}, {8, true}}},
        {"reverse: later frames are stale", true, {{12, false}, {11, false}, {9, true}, {12, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxplay::CNetFilePlay play; // without a window the current time follows the newest frame
        if (c.reverse) {
            play.StartPlay();
            ASSERT_EQ(play.SetPlayMode(kxplay::kPlayModeRestartReverse, 0), 0);
        }
        Frame ten = Made('I', 10);
        Feed(play, ten);
        ASSERT_EQ(play.GetCurPlayedTime(), TimeOf(ten));
        Frame marker = Made('I', 11);
        Head(marker)->FrameSize = 0;
        EXPECT_EQ(play.InputNetFrame(Head(marker), KX_FRAME_HEAD_SIZE), 0);
        EXPECT_EQ(play.InputNetFrame(Head(marker), 0), 0);
        EXPECT_EQ(play.QueuedFrameCount(), 1u) << "markers are not queued";
        size_t queued = 1;
        for (const auto &[frameNo, expectQueued] : c.after) {
            SCOPED_TRACE(frameNo);
            Frame f = Made('I', frameNo);
            EXPECT_EQ(Feed(play, f), 0);
            queued += expectQueued;
            EXPECT_EQ(play.QueuedFrameCount(), queued);
        }
        play.StopPlay();
    }
}

// ---- queue limit, drop policy and back-pressure ---------------------------------------------------------

TEST_F(StreamPlay, FullLiveQueueIsCutToHalfAndToTheNextKeyFrame)
{
    const std::vector<Frame> &frames = Stream(260, 20); // I frames at 0, 20, 40, ...
    ASSERT_EQ(Head(frames[140])->FrameType, KX_FRAME_I);
    for (size_t i = 125; i < 140; ++i)
        ASSERT_EQ(Head(frames[i])->FrameType, KX_FRAME_P);
    PictureSink pictures;
    CNetStreamPlay play; // not started, no window yet: frames wait in the queue
    std::vector<int> results;
    for (size_t i = 0; i < 251; ++i)
        results.push_back(Feed(play, frames[i]));
    for (size_t i = 0; i < 251; ++i) {
        SCOPED_TRACE(i);
        // -1 once more than 4/5 of the limit (200) was queued before the frame; the 251st found 250 and
        // cut them to 125 (frames 125..249), then to the I frame at 140.
        EXPECT_EQ(results[i], (i >= 201 && i < 250) ? -1 : 0);
    }
    EXPECT_EQ(play.QueuedFrameCount(), 111u);
    EXPECT_EQ(CountsOf(play).FramesCut, 140u) << "every frame the cut dropped is counted";
    EXPECT_EQ(play.GetCurPlayedTime(), TimeOf(frames[250]))
        << "without a window the newest frame is the time";

    const PictureCallbackParam param = pictures.param();
    play.RegisterPictureCallback(&param);
    play.StartPlay();
    ASSERT_TRUE(pictures.waitForTime(TimeOf(frames[250])));
    EXPECT_EQ(pictures.snapshot(), TimesOf(frames, 140, 251))
        << "playing resumes at the I frame, all in order";
    play.StopPlay();
}

TEST_F(StreamPlay, BackPressureAndTheCallForMoreFrames)
{
    struct Case
    {
        int kind;
        int needDataMessages; // remote playback alone asks for more
    };
    const Case cases[] = {{KXPLAY_KIND_NET_FILE, 1}, {KXPLAY_KIND_NET_STREAM, 0}};
    const std::vector<Frame> &frames = Stream(210, 20);
    // The two play side by side.
    PictureSink pictures[2];
    MessageSink messages[2];
    std::atomic<size_t> queuedAtMessage[2] = {};
    std::unique_ptr<CNetStreamPlay> plays[2];
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].kind);
        plays[k] = Watched(cases[k].kind, pictures[k], &messages[k]);
        CNetStreamPlay *play = plays[k].get();
        play->SetNetPlayBufNum(251); // above 200 queued: slow down; below 100: more
        messages[k].onEach = [play, &queued = queuedAtMessage[k]](unsigned m) {
            if (m == KXPLAY_MSG_NEED_DATA)
                queued = play->QueuedFrameCount();
        };
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Feed(*play, frames[i]), i > 200 ? -1 : 0);
        }
        EXPECT_EQ(play->QueuedFrameCount(), frames.size())
            << "a frame answered with -1 is queued all the same";
        play->SetCushionRange(0, 0); // real time: drain as fast as pictures come
    }
    for (auto &play : plays)
        play->StartPlay();
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(cases[k].kind);
        // Message 1 goes out as the decode task takes the frame that leaves 99; wait until well past it.
        ASSERT_TRUE(eventually([&] { return plays[k]->QueuedFrameCount() < 90; }, 20s));
        ASSERT_TRUE(pictures[k].waitForCount(100));
        EXPECT_EQ(messages[k].count(KXPLAY_MSG_NEED_DATA), cases[k].needDataMessages);
        if (cases[k].needDataMessages) {
            EXPECT_LT(queuedAtMessage[k].load(), 100u);
        }
        plays[k]->StopPlay();
    }
}

TEST_F(StreamPlay, GetFrameReportsTheFallBelowTwoFifthsOnce)
{
    kxplay::CNetFilePlay play;
    MessageSink messages;
    play.SetCallbackMessageEx(&MessageSink::onMessage, &messages);
    play.SetNetPlayBufNum(300);
    for (uint32_t n = 1; n <= 250; ++n) {
        Frame f = Made(n % 10 == 1 ? 'I' : 'P', n);
        Feed(play, f);
    }
    int ones = 0;
    for (int taken = 0; taken < 250; ++taken) {
        __KX_FRAME_S__ *frame = nullptr;
        const int result = play.GetFrame(frame);
        ASSERT_NE(frame, nullptr);
        kxplay::FreeFrame(frame);
        if (result == 1) {
            ++ones;
            EXPECT_EQ(play.QueuedFrameCount(), 119u) << "reported as the count falls below 2/5 of 300";
        }
    }
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(messages.count(KXPLAY_MSG_NEED_DATA), 1);

    __KX_FRAME_S__ held = {};
    __KX_FRAME_S__ *notNull = &held;
    EXPECT_EQ(play.GetFrame(notNull), 0);
    EXPECT_EQ(notNull, &held) << "an out-parameter that is not null takes nothing";
}

// ---- pacing and play modes ------------------------------------------------------------------------------

TEST_F(StreamPlay, PicturesArriveAtThePaceOfTheirFrameTimes)
{
    const std::vector<Frame> &frames = Stream(50, 25);
    struct Case
    {
        const char *why;
        int kind;
        int cushionMs; // 0: the kind's own display mode
    };
    const Case cases[] = {
        {"remote playback", KXPLAY_KIND_NET_FILE, 0},
        {"decode without a window", KXPLAY_KIND_DECODE, 0},
        {"live with a cushion larger than what is queued", KXPLAY_KIND_NET_STREAM, 5000},
    };
    // The three play side by side.
    PictureSink pictures[3];
    MessageSink messages[3];
    std::vector<std::unique_ptr<CNetStreamPlay>> plays;
    for (size_t k = 0; k < 3; ++k) {
        plays.push_back(Watched(cases[k].kind, pictures[k], &messages[k]));
        if (cases[k].cushionMs)
            plays[k]->SetCushionRange(1, cases[k].cushionMs);
        plays[k]->StartPlay();
    }
    for (size_t k = 0; k < 3; ++k) {
        for (const Frame &f : frames)
            EXPECT_EQ(Feed(*plays[k], f), 0);
        plays[k]->InputNetFrame(nullptr, 0);
    }
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(cases[k].why);
        ASSERT_TRUE(pictures[k].waitForTime(TimeOf(frames.back())));
        EXPECT_EQ(pictures[k].snapshot(), TimesOf(frames, 0, 50));
        EXPECT_GE(pictures[k].secondsFromFirstToLast(), 1.8) << "49 intervals of 40 ms";
        EXPECT_TRUE(messages[k].waitFor(KXPLAY_MSG_STREAM_END));
        EXPECT_EQ(plays[k]->GetCurPlayedTime(), TimeOf(frames.back()));
        // Frames 1..26 fall into the first whole second of frame time after the first picture.
        EXPECT_EQ(plays[k]->GetFrameRate(true), 26);
        EXPECT_EQ(plays[k]->GetFrameRate(false), 0);
        EXPECT_GT(plays[k]->GetBitRate(true), 0);
        plays[k]->StopPlay();
    }
}

TEST_F(StreamPlay, PlayModesChangeThePace)
{
    struct Case
    {
        const char *why;
        int mode;
        int frames;
        int gop;
        double atLeastSeconds; // from the first picture to the last
        double belowSeconds;   // 0: no upper bound
        bool keyFramesOnly;
    };
    const Case cases[] = {
        {"twice as fast: 20 ms apart", kxplay::kPlayModeFast2, 40, 25, 0.7, 1.4, false},
        {"half speed: 80 ms apart", kxplay::kPlayModeSlow2, 15, 25, 1.0, 0, false},
        {"key frames only at their own times: 400 ms apart", kxplay::kPlayModeKeyFrames, 50, 10, 1.5, 0,
         true},
        {"key frames only, eight times as fast", kxplay::kPlayModeFast8, 50, 10, 0.15, 1.2, true},
    };
    constexpr size_t n = std::size(cases);
    PictureSink pictures[n];
    std::vector<std::unique_ptr<CNetStreamPlay>> plays;
    for (size_t k = 0; k < n; ++k) {
        plays.push_back(Watched(KXPLAY_KIND_NET_FILE, pictures[k]));
        plays[k]->StartPlay();
        EXPECT_EQ(plays[k]->SetPlayMode(cases[k].mode, 0), 0);
        EXPECT_EQ(plays[k]->GetPlayMode(), cases[k].mode);
    }
    for (size_t k = 0; k < n; ++k) {
        for (const Frame &f : Stream(cases[k].frames, cases[k].gop))
            Feed(*plays[k], f);
    }
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(cases[k].why);
        const std::vector<Frame> &frames = Stream(cases[k].frames, cases[k].gop);
        std::vector<uint64_t> expected;
        for (const Frame &f : frames) {
            if (!cases[k].keyFramesOnly || Head(f)->FrameType == KX_FRAME_I)
                expected.push_back(TimeOf(f));
        }
        ASSERT_TRUE(pictures[k].waitForTime(expected.back()));
        EXPECT_EQ(pictures[k].snapshot(), expected);
        const double seconds = pictures[k].secondsFromFirstToLast();
        EXPECT_GE(seconds, cases[k].atLeastSeconds);
        if (cases[k].belowSeconds > 0) {
            // The whole run's pace, held by most stretches of up to ten pictures.
            const size_t intervals = std::min<size_t>(10, expected.size() - 1);
            EXPECT_LT(pictures[k].medianSecondsOver(intervals),
                      cases[k].belowSeconds * double(intervals) / double(expected.size() - 1))
                << "over " << intervals << " intervals";
        }
        plays[k]->StopPlay();
    }
}

// Leaving a key-frames-only mode, by a plain mode or by a restart (which keeps the speed it found), brings
// the P frames back: every frame fed afterwards is shown.
TEST_F(StreamPlay, LeavingKeyFramesOnlyShowsPFramesAgain)
{
    struct Case
    {
        const char *why;
        int fast;
        int then;
        int modeAfter;
    };
    const Case cases[] = {
        {"restart forward after four times as fast", kxplay::kPlayModeFast4, kxplay::kPlayModeRestart,
         kxplay::kPlayModeFast4},
        {"restart in reverse after key frames only", kxplay::kPlayModeKeyFrames,
         kxplay::kPlayModeRestartReverse, kxplay::kPlayModeKeyFrames},
        {"normal speed after four times as fast", kxplay::kPlayModeFast4, kxplay::kPlayModeNormal,
         kxplay::kPlayModeNormal},
    };
    constexpr size_t n = std::size(cases);
    const std::vector<Frame> &frames = Stream(30, 10);
    PictureSink pictures[n];
    std::vector<std::unique_ptr<CNetStreamPlay>> plays;
    for (size_t k = 0; k < n; ++k) {
        plays.push_back(Watched(KXPLAY_KIND_NET_FILE, pictures[k]));
        plays[k]->StartPlay();
        ASSERT_EQ(plays[k]->SetPlayMode(cases[k].fast, 0), 0);
        ASSERT_EQ(plays[k]->SetPlayMode(cases[k].then, 0), 0);
        EXPECT_EQ(plays[k]->GetPlayMode(), cases[k].modeAfter) << cases[k].why;
        for (const Frame &f : frames)
            Feed(*plays[k], f);
    }
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(cases[k].why);
        ASSERT_TRUE(pictures[k].waitForTime(TimeOf(frames.back())));
        EXPECT_EQ(pictures[k].snapshot(), TimesOf(frames, 0, frames.size())) << "P frames included";
        plays[k]->StopPlay();
    }
}

TEST_F(StreamPlay, PauseHoldsThePictureAndSingleStepShowsOneMore)
{
    const std::vector<Frame> &frames = Stream(60, 25);
    PictureSink pictures;
    std::unique_ptr<CNetStreamPlay> play = Watched(KXPLAY_KIND_NET_FILE, pictures);
    play->StartPlay();
    for (const Frame &f : frames)
        Feed(*play, f);
    ASSERT_TRUE(pictures.waitForCount(5));

    ASSERT_EQ(play->SetPlayMode(kxplay::kPlayModePause, 0), 0);
    // A render task already past its mode check may still show one picture.
    const size_t paused = pictures.count();
    EXPECT_FALSE(pictures.waitForCount(paused + 2, 400ms)) << "nothing new while paused";
    const size_t held = pictures.count();

    ASSERT_EQ(play->SetPlayMode(kxplay::kPlayModeStep, 0), 0);
    ASSERT_TRUE(pictures.waitForCount(held + 1, 10s));
    EXPECT_TRUE(eventually([&] { return play->GetPlayMode() == kxplay::kPlayModePause; }, 10s));
    EXPECT_FALSE(pictures.waitForCount(held + 2, 300ms)) << "one step, then paused again";

    ASSERT_EQ(play->SetPlayMode(kxplay::kPlayModeNormal, 0), 0);
    ASSERT_TRUE(pictures.waitForTime(TimeOf(frames.back())));
    EXPECT_EQ(pictures.snapshot(), TimesOf(frames, 0, frames.size())) << "no picture skipped or repeated";
    play->StopPlay();
}

// ---- what became of the pictures ------------------------------------------------------------------------

TEST_F(StreamPlay, PictureCountsTellDrawnPicturesFromDroppedOnes)
{
    const std::vector<Frame> &frames = Stream(40, 20);
    struct Case
    {
        const char *why;
        int kind;
        bool pictureCallback; // else a window whose renderer draws nothing (a view that is gone)
        bool pauseAndClear;   // pause after a few pictures, let decoded ones wait, then clear the buffers
    };
    const Case cases[] = {
        {"the picture callback takes every picture", KXPLAY_KIND_NET_STREAM, true, false},
        {"a renderer that cannot draw drops every picture", KXPLAY_KIND_NET_STREAM, false, false},
        {"a clear drops the pictures that wait", KXPLAY_KIND_NET_FILE, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        PictureSink pictures;
        std::unique_ptr<CNetStreamPlay> play = c.pictureCallback ? Watched(c.kind, pictures) : Make(c.kind);
        static char window;
        if (!c.pictureCallback) {
            kxplay::VideoRenderWrapper::SetRenderFactory(
                [](int, void *at, bool fisheye) { return new kxplay::CBaseRender(at, fisheye); });
            const int made = play->SetPlayWnd(&window);
            kxplay::VideoRenderWrapper::SetRenderFactory(nullptr);
            ASSERT_EQ(made, 0);
        }
        play->StartPlay();
        for (const Frame &f : frames)
            Feed(*play, f);
        if (c.pauseAndClear) {
            ASSERT_TRUE(pictures.waitForCount(3));
            ASSERT_EQ(play->SetPlayMode(kxplay::kPlayModePause, 0), 0);
            // Decoding goes on up to the pictures that may wait.
            ASSERT_TRUE(eventually(
                [&] { return CountsOf(*play).Waiting == CNetStreamPlay::kMaxWaitingPictures; }, 10s));
            const KXPlayPictureCounts paused = CountsOf(*play);
            ASSERT_EQ(play->ClearFrameBuffer(), 0);
            const KXPlayPictureCounts cleared = CountsOf(*play);
            EXPECT_EQ(cleared.Waiting, 0u);
            EXPECT_EQ(cleared.DroppedCleared, paused.Waiting);
            EXPECT_EQ(cleared.Drawn, paused.Drawn);
            EXPECT_EQ(cleared.Received, paused.Received) << "frames cleared before decoding are no pictures";
            EXPECT_EQ(cleared.FramesCut, 0u) << "a clear is no overflow";
            EXPECT_EQ(cleared.Drawn, pictures.count());
        } else {
            ASSERT_TRUE(eventually([&] { return CountsOf(*play).Received == frames.size(); }, 10s));
            ASSERT_TRUE(eventually([&] { return CountsOf(*play).Waiting == 0; }, 10s));
            const KXPlayPictureCounts counts = CountsOf(*play);
            EXPECT_EQ(counts.Drawn, c.pictureCallback ? frames.size() : 0u);
            EXPECT_EQ(counts.DroppedUndrawable, c.pictureCallback ? 0u : frames.size());
            EXPECT_EQ(counts.DroppedCleared, 0u);
            EXPECT_EQ(counts.FramesCut + counts.FramesUndecoded, 0u);
            if (c.pictureCallback) {
                EXPECT_EQ(pictures.count(), frames.size());
            }
        }
        play->StopPlay();
        EXPECT_EQ(CountsOf(*play).Waiting, 0u) << "a stop leaves no picture waiting";
    }
}

TEST_F(StreamPlay, ModeRulesOfRealTimeBlackScreenAndRestart)
{
    PictureSink pictures;
    std::unique_ptr<CNetStreamPlay> live = Watched(KXPLAY_KIND_NET_STREAM, pictures);
    live->StartPlay();
    EXPECT_EQ(live->SetPlayMode(kxplay::kPlayModeFast2, 0), -1) << "speeds are not for a real-time stream";
    EXPECT_EQ(live->GetPlayMode(), 1);

    // Black screen: taken at any time; frames are ignored and the black picture is drawn.
    ASSERT_EQ(live->SetPlayMode(kxplay::kPlayModeBlack, 0), 0);
    EXPECT_TRUE(live->IsStarted());
    const Frame &frame = Stream(50, 25).front();
    EXPECT_EQ(Feed(*live, frame), 0);
    EXPECT_EQ(live->QueuedFrameCount(), 0u);
    EXPECT_TRUE(pictures.waitFor([&] { return pictures.calls >= 3; }, 10s)) << "redrawn every 30 ms";
    {
        std::lock_guard<std::mutex> guard(pictures.lock);
        EXPECT_EQ(pictures.lastWidth, 32);
        EXPECT_EQ(pictures.times.back(), 0u);
    }
    live->StopPlay();
    EXPECT_EQ(live->GetPlayMode(), 1) << "a stop resets the mode";

    // Restart keeps the mode, the key-frame rule and the sound settings.
    kxplay::CNetFilePlay file;
    file.StartPlay();
    file.SetPlayMode(kxplay::kPlayModeFast2, 0);
    file.OpenSound();
    file.SetPlayVolume_s(30);
    for (const Frame &f : Stream(50, 25))
        Feed(file, f);
    ASSERT_EQ(file.SetPlayMode(kxplay::kPlayModeRestart, 0), 0);
    EXPECT_TRUE(file.IsStarted());
    EXPECT_EQ(file.GetPlayMode(), kxplay::kPlayModeFast2);
    EXPECT_EQ(file.GetPlayVolume_s(), 30);
    EXPECT_EQ(file.QueuedFrameCount(), 0u) << "the restart empties the queue";
    file.StopPlay();
    EXPECT_EQ(file.GetPlayVolume_s(), 50) << "closing the sound at stop restores the volume";
}

// ---- stopping -----------------------------------------------------------------------------------------

TEST_F(StreamPlay, StopFiresThePendingRenderTimerAndReturnsWithNothingRunning)
{
    PictureSink pictures;
    std::unique_ptr<CNetStreamPlay> play = Watched(KXPLAY_KIND_NET_FILE, pictures);
    play->StartPlay();
    play->SetPlayMode(kxplay::kPlayModeSlow16, 0); // 640 ms apart: a render timer waits most of the time
    for (const Frame &f : Stream(50, 25))
        Feed(*play, f);
    ASSERT_TRUE(pictures.waitForCount(2));
    auto *timers = kxcommon::Singleton<kxcommon::CSysMMTimerMngr>::instance();
    ASSERT_TRUE(eventually([&] { return timers->pendingCount() > 0; }, 10s));

    EXPECT_EQ(play->StopPlay(), 0);
    pictures.stopped = true;
    EXPECT_TRUE(play->TasksIdle());
    EXPECT_EQ(timers->pendingCount(), 0u);
    EXPECT_FALSE(play->IsStarted());
    EXPECT_EQ(play->QueuedFrameCount(), 0u);
    EXPECT_EQ(play->GetCurPlayedTime(), 0u);
    EXPECT_EQ(pictures.afterStop.load(), 0);
    EXPECT_EQ(play->StopPlay(), 0) << "a second stop does nothing";
}

TEST_F(StreamPlay, StopWhileFramesArriveFromAnotherThread)
{
    const std::vector<Frame> &frames = Stream(100, 25);
    for (int kind : {KXPLAY_KIND_NET_STREAM, KXPLAY_KIND_NET_FILE, KXPLAY_KIND_DECODE}) {
        SCOPED_TRACE(kind);
        PictureSink pictures;
        MessageSink messages;
        KXPlayHandle handle = KXPlayCreatePlayInstance(unsigned(kind));
        ASSERT_NE(handle, nullptr);
        const PictureCallbackParam param = pictures.param();
        KXPlayRegisterPictureCallback(handle, &param);
        KXPlaySetCallbackMessageEx(handle, &MessageSink::onMessage, &messages);
        KXPlaySetCushionRange(handle, 0, 0); // every kind draws at once: many tasks per second

        std::atomic<bool> feeding{true};
        std::atomic<int> afterDestroy{0};
        std::atomic<int> callsAfterDestroy{0};
        std::atomic<bool> destroyed{false};
        std::thread feeder([&] {
            for (size_t i = 0; feeding; i = (i + 1) % frames.size()) {
                const Frame &f = frames[i];
                const bool wasDestroyed = destroyed;
                const int result = KXPlayInputNetFrame(handle, Head(f), int(f.size()));
                if (wasDestroyed && result != -1)
                    ++afterDestroy;
                if (wasDestroyed)
                    ++callsAfterDestroy;
                if (i % 8 == 0)
                    std::this_thread::sleep_for(1ms);
            }
        });
        std::shared_ptr<kxplay::CPlayInstance> instance = kxplay::CPlayHandleTable::find(handle);
        auto *play = dynamic_cast<CNetStreamPlay *>(instance.get());
        ASSERT_NE(play, nullptr);
        for (int cycle = 0; cycle < 15; ++cycle) {
            pictures.stopped = false;
            ASSERT_EQ(KXPlayStartPlay(handle), 0);
            if (cycle % 3 == 0)
                pictures.waitForCount(pictures.count() + 1, 1s);
            ASSERT_EQ(KXPlayStopPlay(handle), 0);
            pictures.stopped = true;
            EXPECT_TRUE(play->TasksIdle());
        }
        instance.reset();
        EXPECT_GT(pictures.count(), 0u);
        EXPECT_EQ(pictures.afterStop.load(), 0) << "no picture once a stop has returned";

        // Destroying while frames arrive: the feeder's calls fail from then on.
        KXPlayStartPlay(handle);
        EXPECT_EQ(KXPlayDestroyPlayInstance(handle), 0);
        destroyed = true;
        EXPECT_TRUE(eventually([&] { return callsAfterDestroy.load() >= 20; }, 10s));
        feeding = false;
        feeder.join();
        EXPECT_EQ(afterDestroy.load(), 0);
    }
    EXPECT_EQ(CNetStreamPlay::StartedInstanceCount(), 0);
}

// Fails every other start for a while, then starts everything.
std::atomic<int> g_starts{0};
std::atomic<int> g_failuresLeft{0};
int FlakyStarter(kxcommon::TaskFunction function, void *argument)
{
    ++g_starts;
    if (g_failuresLeft > 0 && g_starts % 2 == 0) {
        --g_failuresLeft;
        return -1;
    }
    return kxcommon::sl_task_add(function, argument);
}
int RefusingStarter(kxcommon::TaskFunction, void *)
{
    ++g_starts;
    return -1;
}

TEST_F(StreamPlay, PoolTasksThatCannotStartLeaveNothingWaiting)
{
    const std::vector<Frame> &frames = Stream(50, 25);

    // Nothing can start: frames queue, and a stop still returns.
    {
        g_starts = 0;
        CNetStreamPlay::SetTaskStarter(&RefusingStarter);
        PictureSink pictures;
        std::unique_ptr<CNetStreamPlay> play = Watched(KXPLAY_KIND_NET_FILE, pictures);
        play->StartPlay();
        for (const Frame &f : frames)
            Feed(*play, f);
        EXPECT_GT(g_starts.load(), 0);
        EXPECT_TRUE(play->TasksIdle());
        std::future<int> stop = std::async(std::launch::async, [&] { return play->StopPlay(); });
        ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(pictures.count(), 0u);
    }

    // Some starts fail: frames fed afterwards try again and every picture is shown.
    {
        g_starts = 0;
        g_failuresLeft = 12;
        CNetStreamPlay::SetTaskStarter(&FlakyStarter);
        PictureSink pictures;
        std::unique_ptr<CNetStreamPlay> play = Watched(KXPLAY_KIND_NET_STREAM, pictures);
        play->StartPlay();
        for (const Frame &f : frames) {
            Feed(*play, f);
            std::this_thread::sleep_for(2ms);
        }
        // A start refused after the last frame leaves frames or pictures waiting for the next input;
        // end markers are such inputs.
        for (int i = 0; i < 50 && !pictures.waitForTime(TimeOf(frames.back()), 100ms); ++i)
            play->InputNetFrame(nullptr, 0);
        EXPECT_EQ(g_failuresLeft.load(), 0);
        ASSERT_TRUE(pictures.waitForTime(TimeOf(frames.back()), 5s));
        EXPECT_EQ(pictures.snapshot(), TimesOf(frames, 0, frames.size()));
        std::future<int> stop = std::async(std::launch::async, [&] { return play->StopPlay(); });
        ASSERT_EQ(stop.wait_for(10s), std::future_status::ready);
    }
}

// ---- shortage, recording hooks, groups ----------------------------------------------------------------

TEST_F(StreamPlay, ShortageStopsQueueingAndIsReportedOncePerProcess)
{
    MessageSink messages;
    CNetStreamPlay play;
    play.SetCallbackMessageEx(&MessageSink::onMessage, &messages);
    Frame a = Made('I', 1);
    Frame b = Made('I', 2);
    Frame c = Made('I', 3);

    kxplay::PlayLib::addShortage();
    EXPECT_EQ(Feed(play, a), 0);
    EXPECT_EQ(Feed(play, b), 0);
    EXPECT_EQ(play.QueuedFrameCount(), 0u) << "nothing is queued while resources are short";
    EXPECT_EQ(messages.count(KXPLAY_MSG_SHORTAGE), 1);

    KXPlayClearFlag(0); // re-arms the report, keeps the count
    Feed(play, c);
    EXPECT_EQ(messages.count(KXPLAY_MSG_SHORTAGE), 2);
    EXPECT_EQ(play.QueuedFrameCount(), 0u);

    // A stored message target silences the status callback.
    KXPlayClearFlag(0);
    int target = 0;
    play.SetCallbackMessage(&target, 1234, &messages);
    Feed(play, c);
    EXPECT_EQ(messages.count(KXPLAY_MSG_SHORTAGE), 2);
    play.SetCallbackMessage(nullptr, 0, &messages);

    // The last started instance to stop forgets the shortage.
    ASSERT_EQ(CNetStreamPlay::StartedInstanceCount(), 0);
    play.StartPlay();
    play.StopPlay();
    EXPECT_EQ(kxplay::PlayLib::shortageCount(), 0u);
    EXPECT_EQ(Feed(play, a), 0);
    EXPECT_EQ(play.QueuedFrameCount(), 1u);
}

// Records what the player hands to recording and capture.
struct TestRecorder : kxplay::IStreamRecorder
{
    bool atInput = false;
    bool atOutput = false;
    bool takesPictures = false;
    std::vector<uint32_t> written; // FrameNo of each frame written
    std::atomic<int> pictures{0};
    int resets = 0;

    bool RecordsAtInput() const override { return atInput; }
    bool RecordsAtOutput() const override { return atOutput; }
    void WriteFrame(const __KX_FRAME_S__ *frame) override
    {
        if (frame)
            written.push_back(frame->FrameNo);
    }
    bool TakeDecodedPicture(const __KX_FRAME_S__ &, const __KX_DEC_FRAME_S__ &picture) override
    {
        if (!takesPictures)
            return false;
        EXPECT_EQ(picture.Width, 160u);
        ++pictures;
        return true;
    }
    void OnPlayerReset() override { ++resets; }
    bool FileTimeRange(uint64_t &begin, uint64_t &end) override
    {
        begin = 11;
        end = 22;
        return true;
    }
};

TEST_F(StreamPlay, RecordingAndCaptureHooksSeeTheFramesAndPictures)
{
    const std::vector<Frame> &frames = Stream(50, 25);
    {
        SCOPED_TRACE("recording at input without a window records instead of queueing");
        CNetStreamPlay play;
        auto owned = std::make_unique<TestRecorder>();
        TestRecorder *recorder = owned.get();
        recorder->atInput = true;
        play.SetRecorder(std::move(owned));
        for (size_t i = 0; i < 5; ++i)
            Feed(play, frames[i]);
        EXPECT_EQ(play.QueuedFrameCount(), 0u);
        EXPECT_EQ(recorder->written, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        uint64_t begin = 0, end = 0;
        EXPECT_EQ(play.GetPlayFileTimeRange(begin, end), -1);
        EXPECT_EQ(begin, 11u);
        EXPECT_EQ(end, 22u);
    }
    {
        SCOPED_TRACE("recording at output writes what the decode side takes");
        CNetStreamPlay play;
        auto owned = std::make_unique<TestRecorder>();
        TestRecorder *recorder = owned.get();
        recorder->atOutput = true;
        play.SetRecorder(std::move(owned));
        for (size_t i = 0; i < 3; ++i)
            Feed(play, frames[i]);
        EXPECT_TRUE(recorder->written.empty());
        __KX_FRAME_S__ *taken = nullptr;
        play.GetFrame(taken);
        kxplay::FreeFrame(taken);
        EXPECT_EQ(recorder->written, (std::vector<uint32_t>{1}));
    }
    {
        SCOPED_TRACE("a capture callback takes every decoded picture; nothing is shown");
        PictureSink pictures;
        std::unique_ptr<CNetStreamPlay> play = Watched(KXPLAY_KIND_NET_STREAM, pictures);
        auto owned = std::make_unique<TestRecorder>();
        TestRecorder *recorder = owned.get();
        recorder->takesPictures = true;
        play->SetRecorder(std::move(owned));
        play->StartPlay();
        for (const Frame &f : frames)
            Feed(*play, f);
        EXPECT_TRUE(eventually([&] { return recorder->pictures == 50; }, 10s));
        play->StopPlay();
        EXPECT_EQ(pictures.count(), 0u);
        EXPECT_GE(recorder->resets, 1);
    }
}

TEST_F(StreamPlay, SyncGroupMemberPublishesItsFirstPicture)
{
    const std::vector<Frame> &frames = Stream(50, 25);
    PictureSink pictures;
    std::unique_ptr<CNetStreamPlay> member = Watched(KXPLAY_KIND_NET_FILE, pictures);
    CNetStreamPlay group; // stands in for the group: only its address is kept
    member->SetSyncGroup(&group);

    EXPECT_EQ(Feed(*member, frames[0]), -2) << "a member that is not started takes no frames";
    EXPECT_EQ(member->InputNetFrame(nullptr, 0), -2);
    EXPECT_EQ(member->QueuedFrameCount(), 1u) << "the end marker is queued all the same";
    member->ClearFrameBuffer();

    member->StartPlay();
    EXPECT_EQ(member->GetSyncState().time, CNetStreamPlay::kNoMoreSyncTime);
    for (const Frame &f : frames)
        Feed(*member, f);
    ASSERT_TRUE(member->SyncEvent().Wait(10000));
    const CNetStreamPlay::SyncState state = member->GetSyncState();
    EXPECT_TRUE(state.ready);
    EXPECT_TRUE(state.key);
    EXPECT_EQ(state.time, TimeOf(frames[0]));
    member->StopPlay();
    EXPECT_EQ(pictures.count(), 0u) << "the group, not the member, shows the pictures";
}

// ---- the command-line tool -------------------------------------------------------------------------------

TEST(StreamPlayTool, PlaysAStreamWithSoundAndPrintsStatistics)
{
    const std::string video = Dir().file("tool.h264");
    StreamSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frames = 25;
    spec.bframes = 0;
    ASSERT_TRUE(MakeElementaryStream(spec, video));
    const std::string audio = Dir().file("tool.alaw");
    ASSERT_EQ(
        RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=8000:duration=1", "-ac", "1", "-f", "alaw", audio})
            .exitCode,
        0);
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");

    const CommandResult r =
        RunCommand({tool, "play", "--codec", "h264", video, "--audio", audio, "--acodec", "alaw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("second 1: pictures "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("total: video frames 25, audio frames 25, pictures 25, end of stream yes"),
              std::string::npos)
        << r.out;

    const struct
    {
        std::vector<std::string> args;
        int exitCode;
    } bad[] = {
        {{tool, "play", "--codec", "vp9", video}, 2},
        {{tool, "play", "--codec", "h264", video, "--audio", audio}, 2},
        {{tool, "play", "--codec", "h264", Dir().file("missing.h264")}, 1},
    };
    for (const auto &b : bad)
        EXPECT_EQ(RunCommand(b.args).exitCode, b.exitCode) << b.args.back();
}

} // namespace
