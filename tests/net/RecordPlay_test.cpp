// Remote playback and key-frame capture against a devsim child whose catalogue holds a recorded span: flow
// control, reconnection at the last key frame, reposition and replay, play control, refusals.
#include "WireDateTime.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// Upper limit for a wait. Waits return as soon as their condition holds, so a passing test seldom
// comes near it.
constexpr int kWaitMs = 30000;
// Microseconds in a second: frame times are in microseconds, while the spans in these tests are
// given in seconds.
constexpr int64_t kUs = 1000000;
// 2026-04-10 10:00:00 UTC, the begin of the recorded span.
constexpr int64_t kSpanBegin = 1775815200;

KXNetDateTime dateTime(int64_t seconds)
{
    return kxnet::wireDateTime(uint64_t(seconds));
}

int64_t secondsOf(const uint8_t *d)
{
    KXNetDateTime t;
    // Copied rather than cast, because the pointer lies inside a message payload and need not be
    // aligned for the struct.
    std::memcpy(&t, d, sizeof t);
    return kxnet::secondsOf(t);
}

struct Frame
{
    char type;
    int64_t timeUs;
};

// One playback's callbacks: frames, end marks, head notices and statuses, with waits that have deadlines.
class PlayClient
{
public:
    // One callback carries three kinds of call, told apart in this order: a null frame is the end
    // mark, a frame pointer with size 0 is a head notice, and anything else is a frame. The return
    // value says whether the consumer can take more; 0 is what makes the stream pause the device.
    static uint8_t onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<PlayClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        const auto *f = static_cast<const uint8_t *>(frame);
        if (!f)
            ++self->m_ends;
        else if (size == 0)
            ++self->m_notices;
        else {
            uint64_t time;
            // Reads bytes 16 to 23 of the frame as its time, so a frame must be at least 24 bytes
            // long.
            std::memcpy(&time, f + 16, 8);
            self->m_frames.push_back({char(f[4]), int64_t(time)});
        }
        self->m_changed.notify_all();
        // A frame answered with 0 has already been recorded above, so refused frames count in
        // frames() and waitFrames() too.
        return self->m_accept ? 1 : 0;
    }
    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<PlayClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        // Kept in order of arrival with repeats, since tests compare whole sequences and wait for
        // the second occurrence of a status.
        self->m_statuses.push_back(status);
        self->m_changed.notify_all();
    }

    // The predicate runs with m_lock held and the mutex is not recursive, so it must read the
    // fields directly or through the Locked methods; calling ends() or frameCount() in it would
    // lock twice. At the deadline the result is the predicate's last value.
    template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
    bool waitFrames(size_t n) { return waitUntil([&] { return m_frames.size() >= n; }); }
    // Waits for the given number of occurrences since the last reset, so a count of 2 skips past
    // the first open and catches the reopening.
    bool waitStatus(uint32_t status, size_t count = 1)
    {
        return waitUntil([&] { return countLocked(status) >= count; });
    }
    // Returns a copy, so a test can walk through it while callbacks go on appending.
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    size_t frameCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames.size();
    }
    int ends()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ends;
    }
    int notices()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notices;
    }
    std::vector<uint32_t> statuses()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_statuses;
    }
    void accept(bool on)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_accept = on;
    }
    // Clears what was recorded but leaves m_accept as it is. Stop the playback first, or its late
    // callbacks land in the emptied lists.
    void reset()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_frames.clear();
        m_statuses.clear();
        m_ends = m_notices = 0;
    }
    /** For waitUntil's predicates, which run under the lock. */
    int endsLocked() const { return m_ends; }

private:
    // The caller must hold m_lock.
    size_t countLocked(uint32_t status) const
    {
        size_t n = 0;
        for (uint32_t s : m_statuses)
            n += s == status ? 1 : 0;
        return n;
    }

    // Guards every field below except m_changed, as callbacks write them while the test reads.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Frame> m_frames;
    std::vector<uint32_t> m_statuses;
    int m_ends = 0;
    int m_notices = 0;
    bool m_accept = true;
};

// devsim's playback counters (main 65003).
struct PlayCounters
{
    // Declared in the order in which counters() reads them from the answer. They stay 0 when the
    // device gives no usable answer.
    uint32_t dataRequests = 0, pauses = 0, controls = 0, repositions = 0, opens = 0, framesSinceAck = 0;
    // The begin time of each open in seconds, in the order the device lists them: entry 0 is the
    // first open, entry 1 the first reopening.
    std::vector<int64_t> openBegins;
};

// A test calls givenDevice first, then start, and from there has two views of the same playback:
// client shows what reached the caller, counters() what the device was asked to do.
class RecordPlay : public testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        // The numbers in the tests follow from these settings: at 25 frames a second a frame lasts
        // 40 ms, and a key frame every 25 frames falls on each full second. The recorded span is
        // 20 minutes long on channel 0, the channel params() asks for.
        std::vector<std::string> args{"--record", "0=2026-04-10T10:00:00..2026-04-10T10:20:00",
                                      "--main-video", "320x180@25", "--loop-frames", "50", "--gop", "25"};
        // Appended after the defaults, so a test adds knobs without repeating the recording setup.
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs("plain", args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    KXNetRecordPlayParamEx params(int64_t beginSec, int64_t endSec, uint8_t control = 0)
    {
        KXNetRecordPlayParamEx p{};
        p.channel = 0;
        p.begin_time = dateTime(beginSec);
        p.end_time = dateTime(endSec);
        p.data_callback = &PlayClient::onData;
        p.status_callback = &PlayClient::onStatus;
        // The stream keeps a pointer to the fixture's client, so client must outlive the playback.
        p.user_param = &client;
        p.control = control;
        return p;
    }
    // Stores the handle in the fixture instead of returning it: ASSERT macros need a void
    // function, and TearDown has to find the handle.
    void start(const KXNetRecordPlayParamEx &p)
    {
        play = KXNetStartRecordPlayEx(session->handle, &p);
        ASSERT_NE(play, nullptr);
    }
    // Asks the device over the session's own connection, apart from the playback, so the question
    // itself changes none of the counters the tests compare. Each call is one round trip and
    // yields a snapshot.
    PlayCounters counters()
    {
        PlayCounters c;
        std::shared_ptr<kxnet::DevConnection> connection = session->connection();
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65003;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        // The six counters take 24 bytes. A shorter answer, a failed request or a lost connection
        // returns the zeroed counters instead of reading past the data.
        if (!connection || !connection->request(head, nullptr, *answer, 10000) || answer->head.size < 24)
            return c;
        const uint8_t *p = answer->payload();
        c.dataRequests = get32(p);
        c.pauses = get32(p + 4);
        c.controls = get32(p + 8);
        c.repositions = get32(p + 12);
        c.opens = get32(p + 16);
        c.framesSinceAck = get32(p + 20);
        // Entry i ends at byte 24 + 8 * (i + 1), so two opens need 40 bytes. If the answer holds
        // fewer entries than opens says, the list simply ends earlier.
        for (uint32_t i = 0; i < c.opens && 24 + 8 * (i + 1) <= answer->head.size; ++i)
            c.openBegins.push_back(secondsOf(p + 24 + 8 * i));
        return c;
    }
    // Polls, because the device does not announce a changed counter. The predicate gets one
    // snapshot per round, so conditions joined in it are judged on the same answer.
    template <typename Pred> bool countersReach(Pred pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred(counters()))
                return true;
            // devsim answers at once; the pause only spares the control connection a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // One last look, for a condition that came true during the final pause.
        return pred(counters());
    }
    // Runs before the members are destroyed, so the playback stops while the client its callbacks
    // write to still exists.
    void TearDown() override { KXNetStopRecordPlay(&play); }

    // Declared before session, therefore destroyed after it.
    PlayClient client;
    std::unique_ptr<DeviceSession> session;
    KXNetRecordPlayHandle play = nullptr;
};

TEST_F(RecordPlay, PlaysTheSpanFrameByFrameThenMarksItsEnd)
{
    givenDevice();
    start(params(kSpanBegin, kSpanBegin + 10));
    ASSERT_TRUE(client.waitStatus(KXNetMsgRecordPlayNoData));
    // The end mark is a separate callback from the status above, so it gets its own wait. The
    // lambda may call ends() because eventually does not hold the client's lock.
    ASSERT_TRUE(kxtest::eventually([&] { return client.ends() == 1; }, std::chrono::seconds(20)));
    const std::vector<Frame> frames = client.frames();
    // 10 seconds at 25 frames a second.
    ASSERT_EQ(frames.size(), 250u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame 25, for example, is due 25 * 40000 us = 1 s after the begin, and is the second key
        // frame.
        ASSERT_EQ(frames[i].timeUs, kSpanBegin * kUs + int64_t(i) * 40000) << "frame " << i;
        ASSERT_EQ(frames[i].type, i % 25 == 0 ? 'I' : 'P') << "frame " << i;
    }
    EXPECT_EQ(client.ends(), 1);
    const std::vector<uint32_t> s = client.statuses();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], uint32_t(KXNetMsgRecordPlayOpenStream));
    EXPECT_EQ(s[1], uint32_t(KXNetMsgRecordPlayOpenStreamSuccess));
    EXPECT_EQ(s[2], uint32_t(KXNetMsgRecordPlayNetworkFrameArrive));
    // After the end of the data a data request does nothing until a reposition.
    const uint32_t asked = counters().dataRequests;
    KXNetReqRecordData(play);
    EXPECT_EQ(counters().dataRequests, asked);
}

TEST_F(RecordPlay, AFullConsumerPausesTheDeviceOnceAndADataRequestResumesIt)
{
    givenDevice();
    // Must come before start, or the first frames could be accepted and the pause would come
    // later.
    client.accept(false);
    // 600 seconds hold 15000 frames, so the recording does not run out while the test pauses and
    // resumes.
    start(params(kSpanBegin, kSpanBegin + 600));
    ASSERT_TRUE(client.waitFrames(1));
    ASSERT_TRUE(countersReach([](const PlayCounters &c) { return c.pauses == 1; }));
    // Frames already on their way still arrive; none of them pauses again.
    const PlayCounters paused = counters();
    EXPECT_EQ(paused.pauses, 1u);
    // This one request was made by starting the playback; the test itself has not asked for data
    // yet.
    EXPECT_EQ(paused.dataRequests, 1u);
    const size_t before = client.frameCount();

    // Accept first, then ask: in the other order a resumed frame could still be refused and cause
    // a second pause.
    client.accept(true);
    KXNetReqRecordData(play);
    ASSERT_TRUE(countersReach([](const PlayCounters &c) { return c.dataRequests == 2; }));
    // Frames sent before the pause may still arrive after the count was taken, so the test asks
    // for a hundred more rather than one.
    ASSERT_TRUE(client.waitFrames(before + 100));
    EXPECT_EQ(counters().pauses, 1u);
}

TEST_F(RecordPlay, AStreamClosedMidwayReopensAtTheLastKeyFrameReceived)
{
    givenDevice({"--playback-close-after", "60"});
    KXNetRecordPlayParamEx p = params(kSpanBegin, kSpanBegin + 600);
    p.head_notice = 1;
    start(p);
    ASSERT_TRUE(client.waitStatus(KXNetMsgRecordPlayClosed));
    // The first success belongs to the original open, the second to the reopening.
    ASSERT_TRUE(client.waitStatus(KXNetMsgRecordPlayOpenStreamSuccess, 2));
    ASSERT_TRUE(countersReach([](const PlayCounters &c) { return c.opens == 2; }));
    const PlayCounters c = counters();
    // Frames 0..59 arrived; the key frames are every 25th, the last at 2 s.
    EXPECT_EQ(c.openBegins[0], kSpanBegin);
    EXPECT_EQ(c.openBegins[1], kSpanBegin + 2);
    ASSERT_TRUE(client.waitFrames(60 + 10));
    const std::vector<Frame> frames = client.frames();
    // Index 60 is the first frame after the reopening, and its time goes back to that of frame 50:
    // the frames from the last key frame up to the break are delivered a second time.
    EXPECT_EQ(frames[60].timeUs, (kSpanBegin + 2) * kUs);
    EXPECT_EQ(frames[60].type, 'I');
    EXPECT_EQ(client.notices(), 1) << "one head notice per stream, not per open";
}

TEST_F(RecordPlay, ARepositionHoldsTheDataUntilReplay)
{
    givenDevice();
    start(params(kSpanBegin, kSpanBegin + 600));
    ASSERT_TRUE(client.waitFrames(10));
    KXNetRecordTimeBlock block{dateTime(kSpanBegin + 300), dateTime(kSpanBegin + 600)};
    KXNetReposRecordData(play, &block);
    // Taken once the reposition call has returned; from here until replay the count must stand
    // still.
    const size_t held = client.frameCount();
    // The device goes on sending after its acknowledgement; none of it reaches the caller before replay.
    ASSERT_TRUE(countersReach([](const PlayCounters &c) { return c.repositions == 1 && c.framesSinceAck >= 20; }));
    // At least 20 frames have left the device by now, so an unchanged count shows that they were
    // held back and not merely late.
    EXPECT_EQ(client.frameCount(), held);

    KXNetReplayRecordData(play);
    ASSERT_TRUE(client.waitFrames(held + 5));
    const std::vector<Frame> frames = client.frames();
    // The first frame released comes from the new position, with no leftover of the old one before
    // it. 300 s is a full second, hence a key frame.
    EXPECT_EQ(frames[held].timeUs, (kSpanBegin + 300) * kUs);
    EXPECT_EQ(frames[held].type, 'I');
}

TEST_F(RecordPlay, AnOpeningControlCodeIsAcknowledgedWithoutHoldingTheData)
{
    givenDevice();
    start(params(kSpanBegin, kSpanBegin + 600, 2));
    // No replay call is made here, unlike after a reposition, so frames arriving at all shows that
    // the data was not held.
    ASSERT_TRUE(client.waitFrames(50));
    EXPECT_EQ(counters().controls, 1u);
}

TEST_F(RecordPlay, ReverseCodesOutsideTheirRangeAreIgnoredAndReverseSendsKeyFramesBackwards)
{
    givenDevice();
    start(params(kSpanBegin, kSpanBegin + 600));
    ASSERT_TRUE(client.waitFrames(5));
    KXNetRecordTimeBlock block{dateTime(kSpanBegin + 10), dateTime(kSpanBegin + 600)};
    // 19 and 27 must be dropped before they reach the device, which is why its control counter
    // still reads 0 below; 20 is taken.
    KXNetReverseRecordData(play, &block, 19);
    KXNetReverseRecordData(play, &block, 27);
    EXPECT_EQ(counters().controls, 0u);

    KXNetReverseRecordData(play, &block, 20);
    // Read between the reverse and the replay, while the data is held, so index from is the first
    // frame played backwards.
    const size_t from = client.frameCount();
    KXNetReplayRecordData(play);
    ASSERT_TRUE(client.waitFrames(from + 5));
    const std::vector<Frame> frames = client.frames();
    for (size_t i = from; i < from + 5; ++i) {
        EXPECT_EQ(frames[i].type, 'I');
        // Key frames are one second apart, so the five frames lie at 10, 9, 8, 7 and 6 seconds
        // after the begin.
        EXPECT_EQ(frames[i].timeUs, (kSpanBegin + 10 - int64_t(i - from)) * kUs);
    }
    EXPECT_EQ(counters().controls, 1u);
}

TEST_F(RecordPlay, CaptureSendsKeyFramesUnpacedAndMarksTheirEnd)
{
    givenDevice();
    KXNetRecordPlayParamEx p = params(kSpanBegin, kSpanBegin + 10);
    KXNetRecordPlayParam shortForm;
    // The short form is filled from the leading bytes of the extended one, which works as long as
    // both structs begin with the same fields in the same layout.
    std::memcpy(&shortForm, &p, sizeof shortForm);
    play = KXNetStartCaptureIFrame(session->handle, &shortForm);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(client.waitStatus(KXNetMsgRecordPlayIFrameEnd));
    const std::vector<Frame> frames = client.frames();
    // One key frame for each of the 10 seconds.
    ASSERT_EQ(frames.size(), 10u);
    for (const Frame &f : frames)
        EXPECT_EQ(f.type, 'I');
    // A capture takes this call without passing it on, and its start asks for no data either, so
    // the counter stays at 0 where a playback would already show 1.
    KXNetReqRecordData(play);
    const PlayCounters c = counters();
    EXPECT_EQ(c.dataRequests, 0u);
    EXPECT_EQ(c.pauses, 0u);
}

// A device that refuses the open, leaves it unanswered or sends nothing once open gets three attempts; then
// the stream ends with 300 and the end mark, and opens no more.
TEST_F(RecordPlay, AFruitlessDeviceGetsThreeAttemptsThenTheStreamEnds)
{
    // Has to live until the end of the test, since the waits of every case below depend on it.
    TimeScale scale(10); // the 15 s waits for the device become 1.5 s
    struct Case
    {
        const char *why;
        std::vector<std::string> knobs;
        std::vector<uint32_t> attempt; // the statuses of one attempt
        // False where each attempt already ends in that status. The silent stream thus gives 3 * 3
        // = 9 statuses, the refusals 3 * 3 + 1 = 10.
        bool closedAtTheEnd;           // a 300 follows the last attempt
    };
    const Case cases[] = {
        {"refused: no authority",
         {"--playback-refuse", "50"},
         {KXNetMsgRecordPlayOpenStream, KXNetMsgNoPlaybackAuth, KXNetMsgRecordPlayOpenStreamFail},
         true},
        {"refused: activation",
         {"--playback-refuse", "409"},
         {KXNetMsgRecordPlayOpenStream, KXMetMsgPreviewActivateFaile, KXNetMsgRecordPlayOpenStreamFail},
         true},
        {"the open unanswered",
         {"--playback-silent", "open"},
         {KXNetMsgRecordPlayOpenStream, KXNetMsgRecordPlayOpenStreamFail},
         true},
        {"silent once open",
         {"--playback-silent", "stream"},
         {KXNetMsgRecordPlayOpenStream, KXNetMsgRecordPlayOpenStreamSuccess, KXNetMsgRecordPlayClosed},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Stops the previous case before its records are cleared and its session is replaced. In
        // the first round play is still null.
        KXNetStopRecordPlay(&play);
        client.reset();
        givenDevice(c.knobs);
        start(params(kSpanBegin, kSpanBegin + 10));
        // Uses endsLocked because the predicate runs under the client's lock. The statuses are
        // compared right afterwards, so the end mark must be the last callback.
        ASSERT_TRUE(client.waitUntil([&] { return client.endsLocked() == 1; }));
        std::vector<uint32_t> expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), c.attempt.begin(), c.attempt.end());
        if (c.closedAtTheEnd)
            expected.push_back(KXNetMsgRecordPlayClosed);
        EXPECT_EQ(client.statuses(), expected);
        // givenDevice started a new device for this case, so the count covers these three attempts
        // alone.
        EXPECT_EQ(counters().opens, 3u);
        EXPECT_EQ(client.frameCount(), 0u);
        KXNetReqRecordData(play); // the ended stream takes requests without a word
        KXNetStopRecordPlay(&play);
        EXPECT_EQ(play, nullptr);
        // Neither the late data request nor the stop may add a status.
        EXPECT_EQ(client.statuses(), expected);
    }
}

} // namespace
