/*
 * Checks an event that threads wait on, in both of its reset modes: an auto event gives one Set to
 * one successful wait, while a manual event stays set until Reset. Zero timeouts serve to read the
 * state on a single thread, and the later tests put the waits or the Set on other threads. In
 * those, the final counts and return values are the evidence, read after the threads are joined.
 */
#include "kxcommon/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using kxcommon::CEvent;

TEST(Event, ResetModesAndInitialState)
{
    struct Case
    {
        const char *why;
        bool manual, initially;
        int sets;
        bool expected[3]; // three Wait(0) in a row
    };
    const Case cases[] = {
        {"auto, never set", false, false, 0, {false, false, false}},
        {"auto, set twice: one Set is one wake", false, false, 2, {true, false, false}},
        {"auto, initially set", false, true, 0, {true, false, false}},
        {"manual stays set", true, false, 1, {true, true, true}},
        {"manual, initially set", true, true, 0, {true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CEvent e(c.manual, c.initially);
        for (int i = 0; i < c.sets; ++i)
            e.Set();
        // A successful wait may itself change the state, so the order matters: after two Sets an
        // auto event gives true, then false, false.
        for (bool want : c.expected)
            EXPECT_EQ(want, e.Wait(0));
    }
}

TEST(Event, ManualResetClearsOnlyOnReset)
{
    CEvent e(true, false);
    e.Set();
    EXPECT_TRUE(e.Wait(10));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, TimedWaitOnUnsetEventReturnsFalseAfterTheTimeout)
{
    CEvent e(false, false);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.Wait(50));
    // One millisecond less than the timeout is accepted, which leaves room for rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(49));
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait)
{
    CEvent e(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(CEvent::kInfinite));
    setter.join();
    EXPECT_FALSE(e.Wait(0)) << "auto reset consumed the Set";
}

TEST(Event, ManualSetWakesEveryWaiter)
{
    CEvent e(true, false);
    std::atomic<int> woken{0};
    std::thread waiters[3];
    for (auto &t : waiters)
        t = std::thread([&] {
            if (e.Wait(5000))
                woken.fetch_add(1);
        });
    // Some threads may not be waiting yet. The event stays set, so a late waiter succeeds as well.
    e.Set();
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(3, woken.load());
}

TEST(Event, AutoSetWakesOneOfTwoWaiters)
{
    CEvent e(false, false);
    std::atomic<int> woken{0};
    // The finite timeout lets the waiter that gets no wake return false, so both joins finish.
    std::thread a([&] { woken += e.Wait(300) ? 1 : 0; });
    std::thread b([&] { woken += e.Wait(300) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
    a.join();
    b.join();
    EXPECT_EQ(1, woken.load());
}
