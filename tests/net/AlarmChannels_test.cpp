// The alarm report channel and the JSON alarm-parameter channel against devsim.
#include "alarm/CAlarmRequestInfo.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// devsim's alarm knobs.
constexpr uint16_t kMainAlarmKnobs = 65020;
constexpr uint16_t kSubSendReport = 1;
constexpr uint16_t kSubCounters = 2;

// Totals kept by devsim, as counters() decodes them. A failed request leaves them all zero, which
// looks the same as nothing having happened yet.
struct AlarmCounters
{
    uint32_t reportOpens = 0;
    uint32_t paramOpens = 0;
    uint32_t jsonReceived = 0;
    uint32_t heartbeats = 0;
};

// Sends one knob request over the session's own connection, so it needs a session that is logged
// in; false when there is no connection. The local shared pointer keeps the connection alive until
// the request returns.
bool alarmKnob(DeviceSession &s, uint16_t sub, const std::string &payload, kxnet::MsgBuf &answer)
{
    std::shared_ptr<kxnet::DevConnection> c = s.connection();
    if (!c)
        return false;
    kxnet::MsgHeadWrap head;
    head.mainType = kMainAlarmKnobs;
    head.subType = sub;
    head.size = uint32_t(payload.size());
    head.seq = kxnet::MsgHeadWrap::nextSeq();
    head.setProtBits(c->protBits());
    return c->request(head, payload.data(), answer, 10000);
}

AlarmCounters counters(DeviceSession &s)
{
    auto answer = std::make_unique<kxnet::MsgBuf>();
    AlarmCounters c;
    // The answer must hold four 32-bit values, 16 bytes, before they are read at offsets 0, 4, 8
    // and 12.
    if (alarmKnob(s, kSubCounters, {}, *answer) && answer->head.size >= 16) {
        c.reportOpens = get32(answer->payload());
        c.paramOpens = get32(answer->payload() + 4);
        c.jsonReceived = get32(answer->payload() + 8);
        c.heartbeats = get32(answer->payload() + 12);
    }
    return c;
}

// Polls every 20 ms, for states that no callback announces, such as devsim's counters. The
// condition is tried before the deadline is looked at, so it runs at least once, and a slow
// condition can make the whole wait longer than timeoutMs.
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

// What a channel's callbacks received.
class AlarmSink
{
public:
    // The channel hands the sink back through user. The bytes are copied under the lock, so a test
    // can compare them after the channel and its buffers are gone.
    static void onReport(const void *data, int32_t length, const KXReportHeadOut *head, void *user)
    {
        auto *self = static_cast<AlarmSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_texts.emplace_back(static_cast<const char *>(data), size_t(length));
        // Three bytes of the head are kept, as many as the "RPT" that the report test compares.
        self->m_heads.emplace_back(reinterpret_cast<const char *>(head->bytes), 3);
        self->m_changed.notify_all();
    }
    static void onJson(const void *text, int32_t length, void *user)
    {
        auto *self = static_cast<AlarmSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_texts.emplace_back(static_cast<const char *>(text), size_t(length));
        self->m_changed.notify_all();
    }
    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<AlarmSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        // Statuses stay in arrival order with repeats, so tests can compare whole sequences of
        // connects and drops.
        self->m_statuses.push_back(int(status));
        self->m_changed.notify_all();
    }

    // Counts all texts since the sink was made, not new ones: after waitTexts(1), waitTexts(2)
    // needs just one more. False when the time runs out.
    bool waitTexts(size_t n, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_texts.size() >= n; });
    }
    // Counts how often the status has come so far, whatever came between. Waiting for a second
    // connected status therefore means waiting for a drop and a reopen.
    bool waitStatus(int status, size_t count = 1, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return size_t(std::count(m_statuses.begin(), m_statuses.end(), status)) >= count;
        });
    }
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_texts;
    }
    std::vector<std::string> heads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_heads;
    }
    std::vector<int> statuses()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_statuses;
    }

private:
    // One lock and one condition serve texts, heads and statuses. Each callback wakes all waiters,
    // and each waiter checks its own predicate again.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts, m_heads;
    std::vector<int> m_statuses;
};

// The parameter carries the sink's address, so the sink must outlive the channel; the tests stop
// the handle before the sink leaves scope. No status callback is set here, so a report sink's
// status list stays empty.
KXNetAlarmInfoParam reportParam(AlarmSink &sink)
{
    KXNetAlarmInfoParam p{};
    p.data_callback.report = &AlarmSink::onReport;
    p.user_param = &sink;
    return p;
}

KXNetAlarmInfoParam jsonParam(AlarmSink &sink)
{
    KXNetAlarmInfoParam p{};
    p.data_callback.json = &AlarmSink::onJson;
    p.status_callback = &AlarmSink::onStatus;
    p.user_param = &sink;
    return p;
}

void sendJson(KXNetAlarmParamHandle h, const std::string &text)
{
    // The struct points into text and carries its length without the terminating zero, so "1" goes
    // out as one byte.
    KXNetAlarmParamJson j{text.c_str(), int32_t(text.size())};
    KXNetSendAlarmParamJson(h, &j);
}

TEST(AlarmReports, ReportFramesReachTheCallbackWithTheirHead)
{
    DeviceSession s(simArgs("scramble"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    const KXNetAlarmInfoParam p = reportParam(sink);
    KXNetAlarmReportHandle h = KXNetStartAlarmRequestInfo(s.handle, &p);
    ASSERT_NE(nullptr, h);
    // A report needs an open channel to travel on, so the test waits until devsim has counted the
    // open before it sends one.
    ASSERT_TRUE(eventually([&] { return counters(s).reportOpens >= 1; }));

    auto answer = std::make_unique<kxnet::MsgBuf>();
    // The empty report is an 'I' frame of the head alone: not a report.
    for (const char *report : {"{\"face\":1}", "", "{\"face\":2}"})
        ASSERT_TRUE(alarmKnob(s, kSubSendReport, report, *answer));
    // If the empty frame were taken for a report, it would come second and end this wait early;
    // the comparison of the texts below would then fail.
    ASSERT_TRUE(sink.waitTexts(2));
    KXNetStopAlarmRequestInfo(&h);
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ((std::vector<std::string>{"{\"face\":1}", "{\"face\":2}"}), sink.texts())
        << "each report once; the frames of other types between them are not reports";
    for (const std::string &head : sink.heads())
        EXPECT_EQ("RPT", head);
}

TEST(AlarmReports, OnlyIFramesLongerThanTheHeadAreReports)
{
    struct Case
    {
        const char *why;
        uint8_t type;
        uint32_t size;
        bool report;
    };
    // The head is 40 bytes long, so 40 and 41 are the two sides of the size limit. The other
    // frames are well over it and differ by type alone.
    const Case cases[] = {
        {"I frame with data", 'I', 41, true},
        {"I frame of the head alone", 'I', 40, false},
        {"P frame with data", 'P', 100, false},
        {"audio frame", 'A', 100, false},
    };
    std::vector<uint8_t> frame(100, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The type is at byte 4 of the frame. The size is passed separately, so one 100-byte
        // buffer serves all the cases.
        frame[4] = c.type;
        EXPECT_EQ(c.report, kxnet::CAlarmRequestInfo::isReport(frame.data(), c.size));
    }
}

TEST(AlarmReports, RefusalIsRetriedAndStopEndsTheWait)
{
    DeviceSession s(simArgs("plain", {"--alarm-refuse", "1"}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    const KXNetAlarmInfoParam p = reportParam(sink);
    KXNetAlarmReportHandle h = nullptr;
    {
        // Waits run 100 times faster inside this block, so a 10 s pause between attempts takes
        // about 0.1 s. The scale ends with the block, before the stop is timed.
        TimeScale scale(100);
        h = KXNetStartAlarmRequestInfo(s.handle, &p);
        ASSERT_NE(nullptr, h);
        ASSERT_TRUE(eventually([&] { return counters(s).reportOpens >= 3; })) << "retried after each refusal";
    }
    // Back at real time the worker now waits 10 s after its next refusal; the stop cuts that short.
    const uint32_t opens = counters(s).reportOpens;
    // An open counted after the block shows that the worker is still trying, and that its next
    // pause is a full 10 s one.
    ASSERT_TRUE(eventually([&] { return counters(s).reportOpens > opens; }));
    const auto begin = std::chrono::steady_clock::now();
    KXNetStopAlarmRequestInfo(&h);
    // Less than 8 s is possible only if the stop wakes the worker; sitting out the pause would
    // take about 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(8));
    EXPECT_TRUE(sink.texts().empty());
}

TEST(AlarmReports, StartRefusesMissingArguments)
{
    AlarmSink sink;
    KXNetAlarmInfoParam none{};
    const KXNetAlarmInfoParam p = reportParam(sink);
    // A start gives a null handle for a null session, for a null parameter and for a parameter
    // without callbacks. No handle is made, so there is nothing to stop.
    EXPECT_EQ(nullptr, KXNetStartAlarmRequestInfo(nullptr, &p));
    EXPECT_EQ(nullptr, KXNetStartAlarmParamInfo(nullptr, &p));
    DeviceSession s(simArgs("plain"));
    EXPECT_EQ(nullptr, KXNetStartAlarmRequestInfo(s.handle, nullptr));
    EXPECT_EQ(nullptr, KXNetStartAlarmRequestInfo(s.handle, &none));
    EXPECT_EQ(nullptr, KXNetStartAlarmParamInfo(s.handle, &none));
    // A value that no start returned. Stopping it, and sending on a null handle below, must simply
    // return; getting past both calls is the check.
    KXNetAlarmReportHandle stale = reinterpret_cast<KXNetAlarmReportHandle>(uintptr_t(999999));
    KXNetStopAlarmRequestInfo(&stale);
    sendJson(nullptr, "{}");
}

TEST(AlarmParams, JsonTravelsBothWaysAndEarlyMessagesAreDropped)
{
    DeviceSession s(simArgs("scramble", {"--alarm-param-delay", "500"}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    const KXNetAlarmInfoParam p = jsonParam(sink);
    KXNetAlarmParamHandle h = KXNetStartAlarmParamInfo(s.handle, &p);
    ASSERT_NE(nullptr, h);
    // The device holds its answer to the open: the channel is not connected yet.
    ASSERT_TRUE(eventually([&] { return counters(s).paramOpens >= 1; }));
    // devsim has seen the open but has not answered it, so this message falls into the gap before
    // the connected status and must be dropped, not kept for later.
    sendJson(h, "\"early\"");
    ASSERT_TRUE(sink.waitStatus(KXNetAlarmParamConnected));
    sendJson(h, "\"late\"");
    ASSERT_TRUE(sink.waitTexts(1));
    KXNetStopAlarmParamInfo(&h);
    EXPECT_EQ(nullptr, h);
    // devsim wraps what it receives in an echo object, so a single echo of "late" shows both that
    // the message arrived and that "early" did not.
    EXPECT_EQ((std::vector<std::string>{"{\"echo\":\"late\"}"}), sink.texts());
    EXPECT_EQ(1u, counters(s).jsonReceived) << "the message queued before the open was never sent";
}

// A caller's callback that throws (as a JSON reader does for text nested past its limit) ends the channel's
// worker; the caller hears of it.
TEST(AlarmParams, AWorkerEndedByAThrowingCallbackSaysSo)
{
    DeviceSession s(simArgs("plain"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    KXNetAlarmInfoParam p = jsonParam(sink);
    // Only the data callback is replaced. The status callback still reaches the sink, and that is
    // how the test learns that the worker has ended.
    p.data_callback.json = [](const void *, int32_t, void *) { throw std::runtime_error("nested too deep"); };
    KXNetAlarmParamHandle h = KXNetStartAlarmParamInfo(s.handle, &p);
    ASSERT_NE(nullptr, h);
    ASSERT_TRUE(sink.waitStatus(KXNetAlarmParamConnected));
    // devsim's echo of this text is what calls the throwing callback, so the message has to make
    // the round trip first.
    sendJson(h, "[[[[]]]]");
    EXPECT_TRUE(sink.waitStatus(KXNetAlarmParamDisconnected));
    KXNetStopAlarmParamInfo(&h);
    // The list ends with the disconnect: unlike a channel dropped for silence, one whose worker
    // has ended does not connect again.
    EXPECT_EQ((std::vector<int>{KXNetAlarmParamConnected, KXNetAlarmParamDisconnected}), sink.statuses());
}

TEST(AlarmParams, SilentDeviceIsDroppedAfterFourHeartbeatsAndReopened)
{
    // Declared before the session, so the faster time covers the session's whole life, including
    // its end.
    TimeScale scale(50);
    DeviceSession s(simArgs("plain", {"--alarm-param-silent"}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    const KXNetAlarmInfoParam p = jsonParam(sink);
    KXNetAlarmParamHandle h = KXNetStartAlarmParamInfo(s.handle, &p);
    ASSERT_NE(nullptr, h);
    // The second connected status can come only after the silent channel was dropped and opened
    // again.
    ASSERT_TRUE(sink.waitStatus(KXNetAlarmParamConnected, 2));
    KXNetStopAlarmParamInfo(&h);
    const std::vector<int> statuses = sink.statuses();
    ASSERT_GE(statuses.size(), 3u);
    // Connected is 1 and disconnected is 2. Only the first three are compared, because the channel
    // may be dropped again before the stop takes effect.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), std::vector<int>(statuses.begin(), statuses.begin() + 3));
    EXPECT_GE(counters(s).paramOpens, 2u);
}

TEST(AlarmParams, AnsweredHeartbeatsKeepTheChannel)
{
    TimeScale scale(50);
    DeviceSession s(simArgs("plain"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    AlarmSink sink;
    const KXNetAlarmInfoParam p = jsonParam(sink);
    KXNetAlarmParamHandle h = KXNetStartAlarmParamInfo(s.handle, &p);
    ASSERT_NE(nullptr, h);
    ASSERT_TRUE(sink.waitStatus(KXNetAlarmParamConnected));
    // Ten answered heartbeats: a silent device would have been dropped twice by then.
    sendJson(h, "1");
    ASSERT_TRUE(sink.waitTexts(1));
    // Waiting for a count of heartbeats instead of a fixed time keeps the test independent of the
    // machine's speed.
    ASSERT_TRUE(eventually([&] { return counters(s).heartbeats >= 10; }));
    sendJson(h, "2");
    // The second echo shows that the channel still carries data after the heartbeats. The single
    // status and the single open below rule out a drop and reopen in between.
    ASSERT_TRUE(sink.waitTexts(2));
    KXNetStopAlarmParamInfo(&h);
    EXPECT_EQ((std::vector<int>{1}), sink.statuses());
    EXPECT_EQ(1u, counters(s).paramOpens);
}

} // namespace
