/*
 * Exercises a process-wide pool that takes a function and an argument, runs them on a worker
 * thread and parks the worker for reuse. The tasks report back through a Gate on the test's stack,
 * and the tests read the pool's counters to tell reuse from a new thread. A worker parks some time
 * after its task has signalled, so the tests poll the idle count before they rely on a parked
 * worker.
 */
#include "kxcommon/Event.h"
#include "kxcommon/TaskPool.h"
#include "kxcommon/TimeScale.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kxcommon;

namespace {

using kxtest::eventually;

// Meeting point between a test and its task: the task records its thread and sets started, and a
// holding task then blocks until release is set. It must outlive the task that uses it.
struct Gate
{
    CEvent started{true, false};
    CEvent release{true, false};
    std::thread::id thread;
};

long holdUntilReleased(void *arg)
{
    Gate *g = static_cast<Gate *>(arg);
    // Stored before started is set, so a test that has waited on started can read the id without a
    // race.
    g->thread = std::this_thread::get_id();
    g->started.Set();
    g->release.Wait(CEvent::kInfinite);
    return 0;
}

long recordThread(void *arg)
{
    Gate *g = static_cast<Gate *>(arg);
    g->thread = std::this_thread::get_id();
    g->started.Set();
    return 0;
}

} // namespace

TEST(TaskPool, RunsTaskOnAnotherThread)
{
    Gate g;
    ASSERT_EQ(0, sl_task_add(&recordThread, &g));
    ASSERT_TRUE(g.started.Wait(5000));
    EXPECT_NE(std::this_thread::get_id(), g.thread);
}

TEST(TaskPool, ReusesParkedWorkerBeforeStartingAThread)
{
    Gate first;
    ASSERT_EQ(0, sl_task_add(&recordThread, &first));
    ASSERT_TRUE(first.started.Wait(5000));
    // started is set while the task is still running. Without this wait the second task could
    // arrive before the worker is parked and get a new thread.
    ASSERT_TRUE(eventually([] { return pool_stats::idleWorkers() == 1; }));
    const std::size_t started = pool_stats::threadsStarted();

    Gate second;
    ASSERT_EQ(0, sl_task_add(&recordThread, &second));
    ASSERT_TRUE(second.started.Wait(5000));
    EXPECT_EQ(first.thread, second.thread);
    EXPECT_EQ(started, pool_stats::threadsStarted());
}

TEST(TaskPool, SecondTaskWhileOneWorkerParkedStartsANewThread)
{
    Gate warmup;
    ASSERT_EQ(0, sl_task_add(&recordThread, &warmup));
    ASSERT_TRUE(warmup.started.Wait(5000));
    ASSERT_TRUE(eventually([] { return pool_stats::idleWorkers() == 1; }));
    // The counter covers threads started earlier too, so the test compares it with this reading
    // instead of a fixed number.
    const std::size_t started = pool_stats::threadsStarted();

    Gate a, b;
    // Both tasks hold their workers, so the second cannot simply reuse the first one's thread.
    ASSERT_EQ(0, sl_task_add(&holdUntilReleased, &a));
    ASSERT_EQ(0, sl_task_add(&holdUntilReleased, &b));
    ASSERT_TRUE(a.started.Wait(5000));
    ASSERT_TRUE(b.started.Wait(5000));
    EXPECT_EQ(warmup.thread, a.thread) << "the parked worker takes the first task";
    EXPECT_NE(a.thread, b.thread);
    EXPECT_EQ(started + 1, pool_stats::threadsStarted());
    a.release.Set();
    b.release.Set();
    // The gates live on this stack: both workers must be done with them before it unwinds.
    EXPECT_TRUE(eventually([] { return pool_stats::idleWorkers() >= 2; }));
}

TEST(TaskPool, MostRecentlyParkedWorkerIsReusedFirst)
{
    Gate a, b;
    ASSERT_EQ(0, sl_task_add(&holdUntilReleased, &a));
    ASSERT_EQ(0, sl_task_add(&holdUntilReleased, &b));
    ASSERT_TRUE(a.started.Wait(5000));
    ASSERT_TRUE(b.started.Wait(5000));
    a.release.Set();
    // Waiting here fixes the parking order: a's worker is parked before b is released, which makes
    // b's the most recent.
    ASSERT_TRUE(eventually([] { return pool_stats::idleWorkers() == 1; }));
    b.release.Set();
    ASSERT_TRUE(eventually([] { return pool_stats::idleWorkers() == 2; }));

    Gate next;
    ASSERT_EQ(0, sl_task_add(&recordThread, &next));
    ASSERT_TRUE(next.started.Wait(5000));
    EXPECT_EQ(b.thread, next.thread);
}

TEST(TaskPool, IdleWorkerEndsAfterItsTimeoutAndNextTaskStartsAThread)
{
    setTimeScaleDivisor(100); // 30 s idle time becomes 300 ms
    Gate g;
    ASSERT_EQ(0, sl_task_add(&recordThread, &g));
    ASSERT_TRUE(g.started.Wait(5000));
    ASSERT_TRUE(eventually([] { return pool_stats::threadsAlive() == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(0u, pool_stats::idleWorkers());

    // Read once no pool thread is alive, so the next task has to raise it by exactly one.
    const std::size_t started = pool_stats::threadsStarted();
    Gate again;
    ASSERT_EQ(0, sl_task_add(&recordThread, &again));
    ASSERT_TRUE(again.started.Wait(5000));
    EXPECT_EQ(started + 1, pool_stats::threadsStarted());
    // The divisor applies beyond this test, so normal time is put back.
    setTimeScaleDivisor(1);
}

TEST(TaskPool, ManyConcurrentTasksAllRun)
{
    // Static storage lets the lambda use the counter without a capture, which it needs to convert
    // to a plain function pointer.
    static std::atomic<int> count{0};
    count = 0;
    auto inc = [](void *) -> long {
        count.fetch_add(1);
        return 0;
    };
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(0, sl_task_add(inc, nullptr));
    EXPECT_TRUE(eventually([] { return count.load() == 500; }));
}
