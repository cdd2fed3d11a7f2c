/*
 * Runs callbacks at absolute millisecond times through a timer manager and checks their order,
 * timing, early notification and removal. Each entry carries a Tag as its argument; record() uses
 * it to append a name and time to the shared Log and then signals any. Tests wait for that signal
 * or poll the names, except where the calls must already be finished when a method returns.
 */
#include "kxcommon/TimerManager.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kxcommon::CEvent;
using kxcommon::CSysMMTimerMngr;

namespace {

// The lock guards fired, which callbacks append to while a test may be reading it.
struct Log
{
    std::mutex lock;
    std::vector<std::pair<std::string, uint64_t>> fired; // name, time fired
    CEvent any{false, false};
};

struct Tag
{
    Log *log;
    std::string name;
};

int record(void *arg)
{
    Tag *t = static_cast<Tag *>(arg);
    {
        std::lock_guard<std::mutex> lock(t->log->lock);
        t->log->fired.emplace_back(t->name, CSysMMTimerMngr::nowMs());
    }
    // Set after the lock is released, so the woken test finds the entry in place and the lock
    // free.
    t->log->any.Set();
    return 0;
}

using kxtest::eventually;

std::vector<std::string> names(Log &log)
{
    std::lock_guard<std::mutex> lock(log.lock);
    std::vector<std::string> out;
    for (auto &f : log.fired)
        out.push_back(f.first);
    return out;
}

} // namespace

TEST(TimerManager, FiresInDueOrderAndEqualTimesInAddOrder)
{
    CSysMMTimerMngr timers;
    Log log;
    Tag late{&log, "late"}, first{&log, "first"}, second{&log, "second"};
    const uint64_t now = CSysMMTimerMngr::nowMs();
    // Added first but due last, so plain insertion order would fail. The two entries at now + 40
    // then show how ties are settled.
    timers.AddTimer(now + 80, &record, &late);
    timers.AddTimer(now + 40, &record, &first);
    timers.AddTimer(now + 40, &record, &second);
    ASSERT_TRUE(eventually([&] { return names(log).size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"first", "second", "late"}), names(log));
}

TEST(TimerManager, FiresNoEarlierThanTwoMillisecondsBeforeDue)
{
    CSysMMTimerMngr timers;
    Log log;
    Tag t{&log, "t"};
    const uint64_t due = CSysMMTimerMngr::nowMs() + 30;
    timers.AddTimer(due, &record, &t);
    ASSERT_TRUE(log.any.Wait(5000));
    // With due 30 ms ahead, firing at 28 ms passes and at 27 ms fails. There is no upper limit on
    // lateness.
    EXPECT_GE(log.fired.at(0).second + 2, due);
}

TEST(TimerManager, PastDueTimerFiresOnTheNextPass)
{
    CSysMMTimerMngr timers;
    Log log;
    Tag t{&log, "past"};
    timers.AddTimer(CSysMMTimerMngr::nowMs() - 1000, &record, &t);
    EXPECT_TRUE(log.any.Wait(5000));
    // Read straight after the callback's signal, so the entry must have left the pending list by
    // then.
    EXPECT_EQ(0u, timers.pendingCount());
}

TEST(TimerManager, NotifyStopPlayCallsOnlyThatArgumentsEntriesAtOnce)
{
    CSysMMTimerMngr timers;
    Log log;
    Tag x{&log, "x"}, y{&log, "y"};
    // A minute away, so a call seen in this test comes from the notification and not from the
    // clock.
    const uint64_t far = CSysMMTimerMngr::nowMs() + 60000;
    timers.AddTimer(far, &record, &x);
    timers.AddTimer(far + 1, &record, &y);
    timers.AddTimer(far + 2, &record, &x);

    timers.NotifyStopPlay(&x);
    // There is no wait here: both calls must be complete when NotifyStopPlay returns. y keeps the
    // one remaining entry.
    EXPECT_EQ((std::vector<std::string>{"x", "x"}), names(log));
    EXPECT_EQ(1u, timers.pendingCount());
}

TEST(TimerManager, DestructionDropsPendingEntriesWithoutCallingThem)
{
    Log log;
    Tag t{&log, "never"};
    {
        // The inner scope ends the manager while the log and the tag still exist, so a call made
        // during destruction would be recorded.
        CSysMMTimerMngr timers;
        timers.AddTimer(CSysMMTimerMngr::nowMs() + 60000, &record, &t);
    }
    EXPECT_TRUE(names(log).empty());
}

TEST(TimerManager, SingletonIsRecreatedAfterDestroy)
{
    using S = kxcommon::Singleton<CSysMMTimerMngr>;
    CSysMMTimerMngr *a = S::instance();
    EXPECT_EQ(a, S::instance());
    S::destroy();
    // peek() looks without creating, whereas the instance() call after it builds a new object.
    EXPECT_EQ(nullptr, S::peek());
    EXPECT_NE(nullptr, S::instance());
    S::destroy();
}
