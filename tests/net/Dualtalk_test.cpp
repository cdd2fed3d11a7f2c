// Two-way talk against devsim: the open message of each mode, frames both ways, half-duplex heartbeats,
// the busy refusal.
#include "talk/DevDualtalk.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace kxnet_test;

namespace {

// Main type of the query that talkCounters() sends over the session's own connection; the answer's
// payload is laid straight over a TalkCounters.
constexpr uint16_t kMainTalkCounters = 65021;

// Filled by one memcpy from the answer, so the order and width of these nine 32-bit fields are a
// wire layout: moving or resizing one shifts the meaning of those behind it.
struct TalkCounters
{
    uint32_t openMain, frames, firstNo, lastNo, lastBytes, packLen, subHead, heartbeats, minGapMs;
};

// Gives all zeros when there is no connection, the request fails or the answer is shorter than the
// struct. A poll can therefore call it again and again, and a failed query shows up as a wrong
// count in the checks.
TalkCounters talkCounters(DeviceSession &s)
{
    TalkCounters c{};
    std::shared_ptr<kxnet::DevConnection> conn = s.connection();
    auto answer = std::make_unique<kxnet::MsgBuf>();
    kxnet::MsgHeadWrap head;
    head.mainType = kMainTalkCounters;
    head.seq = kxnet::MsgHeadWrap::nextSeq();
    // The query takes the protection bits of the running session, which differ between the
    // "scramble" and "plain" simulators. The 0 only keeps this line valid without a connection;
    // the next condition then sends nothing.
    head.setProtBits(conn ? conn->protBits() : 0);
    if (conn && conn->request(head, nullptr, *answer, 10000) && answer->head.size >= sizeof c)
        std::memcpy(&c, answer->payload(), sizeof c);
    return c;
}

// Tests the condition before the deadline, so it runs at least once and a condition that already
// holds costs no sleep. The deadline is looked at only between tests: a condition that blocks,
// such as one calling talkCounters(), can overrun timeoutMs.
template <typename F> bool eventually(F &&condition, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A talk frame as the player's capture makes it: head, then two blocks of `block` bytes behind sub-headers.
std::vector<uint8_t> talkFrame(uint32_t no, uint32_t block = 480, uint8_t codec = 1)
{
    // With the default block of 480 this is 40 + 8 + 960 = 1008 bytes: the head, two sub-headers
    // of 4 bytes and two blocks.
    std::vector<uint8_t> f(40 + 8 + 2 * block);
    std::memcpy(f.data(), "KXFm", 4);
    f[4] = 'A';
    f[5] = codec;
    put32(&f[8], no);
    // Counts what follows the 40-byte head: 968 for blocks of 480, 488 for blocks of 240.
    put32(&f[12], 8 + 2 * block);
    put32(&f[32], 8000);
    f[36] = 1;
    f[37] = 16;
    put16(&f[38], uint16_t(block + 4));
    // For a block of 480 the sub-headers stand at 40 and 524, which puts the audio at 44 to 523
    // and 528 to 1007. The dump comparison further down cuts out exactly these ranges.
    for (size_t sub : {size_t(40), size_t(44 + block)}) {
        put16(&f[sub], 0x0100);
        put16(&f[sub + 2], uint16_t(block / 2));
    }
    // Both blocks hold the same bytes, and the start value depends on the number (7 for frame 1,
    // 14 for frame 2), so a swapped or repeated frame is noticed.
    for (size_t i = 0; i < block; ++i)
        f[44 + i] = f[48 + block + i] = uint8_t(no * 7 + i);
    return f;
}

// Receives the talk callbacks through the user pointer and lets the test thread wait for them. One
// mutex guards both lists, and each callback notifies, so a wait wakes for frames and statuses
// alike and checks its own condition again. A sink must outlive its talk; the tests declare it
// first for that reason.
class TalkSink
{
public:
    static void onFrame(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<TalkSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        const auto *b = static_cast<const uint8_t *>(frame);
        // Copies the bytes, so the sink does not depend on the frame staying valid once the
        // callback has returned.
        self->m_frames.emplace_back(b, b + size);
        self->m_changed.notify_all();
    }
    static void onStatus(int status, void *user)
    {
        auto *self = static_cast<TalkSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_statuses.push_back(status);
        self->m_changed.notify_all();
    }
    bool waitFrames(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_frames.size() >= n; });
    }
    bool waitStatus(int status)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Searches the whole history, so a status that came in before the wait began also counts.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
        });
    }
    // Returns a copy made under the lock, so the caller can compare it while callbacks are still
    // adding frames.
    std::vector<std::vector<uint8_t>> frames()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }
    std::vector<int> statuses()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_statuses;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_frames;
    std::vector<int> m_statuses;
};

KXNetDualtalkParam talkParam(TalkSink &sink, bool channelTalk, bool fullDuplex, bool analogue = false)
{
    KXNetDualtalkParam p{};
    p.data_callback = &TalkSink::onFrame;
    p.status_callback = &TalkSink::onStatus;
    p.user_param = &sink;
    p.channel_talk = channelTalk;
    p.full_duplex = fullDuplex;
    p.analogue_audio = analogue;
    p.channel = 2;
    return p;
}

TEST(Dualtalk, ModesOpenWithTheirMessageAndAudioComesBack)
{
    struct Case
    {
        const char *why;
        bool channelTalk, fullDuplex, analogue;
        uint32_t main;
    };
    const Case cases[] = {
        {"old mode", false, false, false, 141},
        {"full duplex", true, true, false, 143},
        {"analogue audio wins over channel talk", true, false, true, 145},
    };
    // The process id keeps test processes running side by side from writing to the same dump.
    const std::string dump = ::testing::TempDir() + "talk-dump-" + std::to_string(getpid()) + ".alaw";
    std::remove(dump.c_str());
    DeviceSession s(simArgs("scramble", {"--talk-dump", dump}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    // Grows over all cases because one simulator serves them all and writes one dump: 3 cases of 5
    // frames with 960 audio bytes make 14,400 bytes.
    std::vector<uint8_t> expectedDump;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TalkSink sink;
        auto talk = std::make_unique<kxnet::DevDualtalk>(s.connection(), talkParam(sink, c.channelTalk, c.fullDuplex, c.analogue));
        // Sent before start(), so it has to vanish. If it got through, the device would count six
        // frames with 99 as the first number, and the dump would hold extra audio.
        const std::vector<uint8_t> early = talkFrame(99);
        talk->send(early.data());
        ASSERT_TRUE(talk->start());
        ASSERT_TRUE(eventually([&] { return talk->accepted(); }));
        constexpr uint32_t kFrames = 5;
        for (uint32_t no = 1; no <= kFrames; ++no) {
            const std::vector<uint8_t> f = talkFrame(no);
            talk->send(f.data());
            expectedDump.insert(expectedDump.end(), f.begin() + 44, f.begin() + 524);
            expectedDump.insert(expectedDump.end(), f.begin() + 528, f.end());
        }
        // The echo also orders the steps: once five frames have come back, the device has taken in
        // all five and its counters can be read.
        ASSERT_TRUE(sink.waitFrames(kFrames)) << "the device's echo reaches the callback";
        const TalkCounters d = talkCounters(s);
        EXPECT_EQ(c.main, d.openMain);
        EXPECT_EQ(kFrames, d.frames) << "the frame sent before the device accepted was dropped";
        EXPECT_EQ(1u, d.firstNo);
        EXPECT_EQ(kFrames, d.lastNo);
        EXPECT_EQ(40u + 968u, d.lastBytes);
        EXPECT_EQ(484u, d.packLen);
        EXPECT_EQ(0x00F00100u, d.subHead) << "sub-header {0x0100, 240}";
        for (uint32_t i = 0; i < kFrames; ++i)
            EXPECT_EQ(talkFrame(i + 1), sink.frames()[i]);
        // Stopping first makes the status list final. The comparison wants exactly one closed
        // status, with nothing before or after it.
        talk->stop();
        EXPECT_EQ((std::vector<int>{KXNetMsgDualtalkClosed}), sink.statuses());
    }
    std::ifstream in(dump, std::ios::binary);
    const std::vector<uint8_t> dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expectedDump, dumped) << "devsim's dump holds the audio without sub-headers";
    std::remove(dump.c_str());
}

TEST(Dualtalk, G726FramesCarryTheirSize)
{
    DeviceSession s(simArgs("plain"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    TalkSink sink;
    kxnet::DevDualtalk talk(s.connection(), talkParam(sink, false, false));
    ASSERT_TRUE(talk.start());
    ASSERT_TRUE(eventually([&] { return talk.accepted(); }));
    // A block of 240 gives a frame of 528 bytes. send() gets only a pointer, so it must take the
    // length from the frame's own size field (488); assuming 968 would read past the end of this
    // buffer.
    const std::vector<uint8_t> f = talkFrame(1, 240, 38);
    talk.send(f.data());
    ASSERT_TRUE(sink.waitFrames(1));
    const TalkCounters d = talkCounters(s);
    EXPECT_EQ(40u + 488u, d.lastBytes);
    EXPECT_EQ(244u, d.packLen);
}

TEST(Dualtalk, HalfDuplexSendsSpacedHeartbeatsAndNoAudioBack)
{
    // Set up before the session and the talk so that both run on scaled time. The 5 s heartbeat
    // interval becomes 250 ms, and the check below accepts gaps down to 125 ms.
    TimeScale scale(20);
    DeviceSession s(simArgs("plain"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    TalkSink sink;
    kxnet::DevDualtalk talk(s.connection(), talkParam(sink, true, false));
    ASSERT_TRUE(talk.start());
    ASSERT_TRUE(eventually([&] { return talk.accepted(); }));
    for (uint32_t no = 1; no <= 3; ++no) {
        const std::vector<uint8_t> f = talkFrame(no);
        talk.send(f.data());
    }
    // Four heartbeats give at least three gaps, so the smallest gap is a measured value when it is
    // checked.
    ASSERT_TRUE(eventually([&] {
        const TalkCounters d = talkCounters(s);
        return d.frames == 3 && d.heartbeats >= 4;
    }));
    const TalkCounters d = talkCounters(s);
    talk.stop();
    EXPECT_EQ(142u, d.openMain);
    // Gaps are taken where devsim receives them: a late heartbeat shortens the gap after it by the delay.
    EXPECT_GE(d.minGapMs, 5000u / 20 / 2) << "heartbeats spaced by the (scaled) 5 s, not sent with every pack";
    EXPECT_TRUE(sink.frames().empty()) << "half duplex hands nothing received to the callback";
}

TEST(Dualtalk, BusyDeviceGivesBusyThenClosed)
{
    DeviceSession s(simArgs("plain", {"--talk-busy"}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    TalkSink sink;
    const KXNetDualtalkParam p = talkParam(sink, true, true);
    // A handle comes back even though the device will refuse: the refusal arrives later, through
    // the status callback.
    KXNetDualtalkHandle h = KXNetStartDualtalk(s.handle, &p);
    ASSERT_NE(nullptr, h);
    // Waits for the last status, so that the comparison at the end sees the full list. It checks
    // the order too, and that KXNetStopDualtalk() adds no second closed status.
    ASSERT_TRUE(sink.waitStatus(KXNetMsgDualtalkClosed));
    KXNetStopDualtalk(&h);
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ((std::vector<int>{int(KXNetEDualtalkBusy), KXNetMsgDualtalkClosed}), sink.statuses());
}

TEST(Dualtalk, ApiRefusesMissingArguments)
{
    TalkSink sink;
    const KXNetDualtalkParam p = talkParam(sink, false, false);
    // The parameters are complete here, which leaves the null handle as the only reason to refuse;
    // the next call turns this round.
    EXPECT_EQ(nullptr, KXNetStartDualtalk(nullptr, &p));
    DeviceSession s(simArgs("plain"));
    EXPECT_EQ(nullptr, KXNetStartDualtalk(s.handle, nullptr));
    const std::vector<uint8_t> f = talkFrame(1);
    // Neither this call nor the stop of a null handle returns anything to check; the test passes
    // when both come back.
    KXNetSendDualtalkData(nullptr, f.data(), 0);
    KXNetDualtalkHandle none = nullptr;
    KXNetStopDualtalk(&none);
}

} // namespace
