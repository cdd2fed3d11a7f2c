// The stream loop: its registry, every notification run in order, ticks, and the stop that drops
// registrations unrun.
#include "stream/StreamEvent.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using kxonvif::StreamEvent;

class StreamLoop : public ::testing::Test
{
protected:
    void SetUp() override { StreamEvent::startLoop(); }
    void TearDown() override { StreamEvent::stopLoop(); }
    std::shared_ptr<StreamEvent> loop() { return StreamEvent::current(); }
};

TEST_F(StreamLoop, IdsKeepGrowingAcrossRestarts)
{
    const uint32_t first = loop()->regist_event([] {});
    const uint32_t second = loop()->regist_event([] {});
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
    StreamEvent::stopLoop();
    EXPECT_EQ(StreamEvent::current(), nullptr);
    StreamEvent::startLoop();
    EXPECT_GT(loop()->regist_event([] {}), second) << "ids are never reused";
}

TEST_F(StreamLoop, EveryNotificationRunsOnTheLoopThreadInOrder)
{
    std::mutex lock;
    std::vector<int> runs;
    std::atomic<bool> onLoop{true};
    auto l = loop();
    auto record = [&](int n) {
        return [&, n, l] {
            if (!l->running_in_this_thread())
                onLoop = false;
            std::lock_guard<std::mutex> g(lock);
            runs.push_back(n);
        };
    };
    const uint32_t a = l->regist_event(record(1));
    const uint32_t b = l->regist_event(record(2));
    // Many notifications of the same ids before the loop handles any: none may be lost.
    for (int i = 0; i < 50; ++i) {
        l->notify_event(a, false);
        l->notify_event(b, false);
    }
    ASSERT_TRUE(kxtest::eventually([&] {
        std::lock_guard<std::mutex> g(lock);
        return runs.size() == 100;
    }));
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], i % 2 ? 2 : 1);
    EXPECT_TRUE(onLoop);
}

TEST_F(StreamLoop, RemoveAfterRunRunsOnceThenTheIdIsGone)
{
    std::atomic<int> runs{0};
    auto l = loop();
    const size_t before = StreamEvent::registrations();
    const uint32_t id = l->regist_event([&] { ++runs; });
    l->notify_event(id, true);
    ASSERT_TRUE(kxtest::eventually([&] { return StreamEvent::registrations() == before; }));
    l->notify_event(id, false);
    l->notify_event(12345678, false);
    std::atomic<bool> flushed{false};
    l->post([&] { flushed = true; });
    ASSERT_TRUE(kxtest::eventually([&] { return flushed.load(); }));
    EXPECT_EQ(runs, 1);
}

TEST_F(StreamLoop, TicksRunUntilTheyEndOrTheRegistrationGoes)
{
    auto l = loop();
    std::atomic<int> ending{0};
    std::atomic<int> removed{0};
    const uint32_t a = l->regist_event([] {});
    const uint32_t b = l->regist_event([] {});
    ASSERT_TRUE(l->add_tick(a, 5, [&] { return ++ending < 3; }));
    ASSERT_TRUE(l->add_tick(b, 5, [&] {
        ++removed;
        return true;
    }));
    EXPECT_FALSE(l->add_tick(999999, 5, [] { return true; })) << "no tick without a registration";
    ASSERT_TRUE(kxtest::eventually([&] { return ending == 3 && removed >= 3; }));
    StreamEvent::remove_event(b);
    std::atomic<bool> flushed{false};
    l->post([&] { flushed = true; });
    ASSERT_TRUE(kxtest::eventually([&] { return flushed.load(); }));
    const int seen = removed;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ending, 3);
    EXPECT_EQ(removed, seen);
}

TEST_F(StreamLoop, StopDropsRegistrationsUnrunAndRefusesNewOnes)
{
    auto l = loop();
    std::atomic<int> runs{0};
    auto held = std::make_shared<int>(0);
    const size_t before = StreamEvent::registrations();
    const uint32_t id = l->regist_event([&runs, held] { ++runs; });
    EXPECT_EQ(StreamEvent::registrations(), before + 1);
    StreamEvent::stopLoop();
    EXPECT_EQ(StreamEvent::registrations(), before);
    EXPECT_EQ(held.use_count(), 1) << "the callable was destroyed";
    l->notify_event(id, false);
    EXPECT_EQ(l->regist_event([] {}), 0u);
    EXPECT_FALSE(l->post([] {}));
    EXPECT_EQ(runs, 0);
    StreamEvent::startLoop();
    StreamEvent::startLoop(); // a second start changes nothing
    EXPECT_EQ(StreamEvent::current(), StreamEvent::current());
}

} // namespace
