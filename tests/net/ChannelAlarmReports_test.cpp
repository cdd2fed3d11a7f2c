// devsim's channel alarms (--motion and its kin) over the exported API: they reach the alarm callback only
// while the session is subscribed, and a periodic one repeats until the subscription ends.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <chrono>
#include <memory>

using namespace kxnet_test;

namespace {

constexpr uint32_t kMotion = 191;

size_t motionReports(DeviceSession &session)
{
    size_t n = 0;
    for (const StatusRecorder::Message &m : session.recorder.messages())
        n += m.number == kMotion ? 1 : 0;
    return n;
}

// Whether devsim sends alarm reports now (fifth word of its session counters); the answer also marks that
// every earlier request of the session has been handled.
bool subscribed(DeviceSession &session)
{
    auto answer = std::make_unique<kxnet::MsgBuf>();
    return session.knob(kCounters, {}, *answer) && answer->head.size >= 20 &&
           get32(answer->payload() + 16) == 1;
}

// A request devsim answers delayMs after it came: time on the device's side while its reports would flow.
void deviceWaits(DeviceSession &session, uint32_t delayMs)
{
    std::vector<uint8_t> payload(4);
    put32(payload.data(), delayMs);
    auto answer = std::make_unique<kxnet::MsgBuf>();
    ASSERT_TRUE(session.knob(kDelayedEcho, payload, *answer));
}

} // namespace

TEST(ChannelAlarmReports, FlowOnlyWhileTheSessionIsSubscribed)
{
    DeviceSession session(simArgs("plain", {"--motion", "0@50"}));
    ASSERT_NE(session.sim.port(), 0);
    ASSERT_TRUE(session.recorder.waitFor(KXNetMsgLoginSuccess));
    ASSERT_FALSE(subscribed(session));
    deviceWaits(session, 300);
    EXPECT_EQ(motionReports(session), 0u) << "reports before the subscription";

    KXNetAlarmSubscribe(session.handle, 1);
    ASSERT_TRUE(kxtest::eventually([&] { return motionReports(session) >= 3; }, std::chrono::seconds(30)))
        << "the period repeats the report";

    KXNetAlarmSubscribe(session.handle, 0);
    ASSERT_TRUE(kxtest::eventually([&] { return !subscribed(session); }, std::chrono::seconds(20)));
    // One report may have been on its way when the subscription ended; none follows it.
    const size_t atEnd = motionReports(session);
    deviceWaits(session, 300);
    EXPECT_LE(motionReports(session), atEnd + 1);
}
