// The generic worker thread: posted jobs one at a time on its own thread in posting order, the interval job
// (at start when asked), and the stop that ends the thread behind the jobs already posted.
#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>

#include "localrecord/kxDiskWorkThreadWrap.h"
#include "support/AlarmFixture.h"

using namespace kxalarms_test;

namespace {

struct Trace
{
    QMutex mutex;
    QList<int> order;
    QList<QThread *> threads;
    void note(int job)
    {
        QMutexLocker lock(&mutex);
        order << job;
        threads << QThread::currentThread();
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return order.size();
    }
};

} // namespace

TEST(DiskWorker, PostedJobsRunInOrderOnTheWorkersOwnThread)
{
    kxDiskWorkThreadWrap worker;
    EXPECT_FALSE(worker.isThreadRun());
    Trace trace;
    std::atomic<int> intervalRuns{0};
    worker.startWork(
        0, [&intervalRuns] { ++intervalRuns; }, true);
    EXPECT_TRUE(worker.isThreadRun());
    worker.postWork(threadCallback()); // an empty job is ignored
    for (int job = 1; job <= 3; ++job)
        worker.postWork([&trace, job] { trace.note(job); });
    ASSERT_TRUE(waitFor([&trace] { return trace.count() == 3; }));
    EXPECT_EQ(trace.order, (QList<int>{1, 2, 3}));
    EXPECT_EQ(QSet<QThread *>(trace.threads.begin(), trace.threads.end()).size(), 1);
    EXPECT_NE(trace.threads.first(), QThread::currentThread());
    EXPECT_EQ(intervalRuns, 0) << "without an interval the interval job never runs";
}

TEST(DiskWorker, TheIntervalJobRunsAtStartOnlyWhenAsked)
{
    for (bool runAtStart : {true, false}) {
        SCOPED_TRACE(runAtStart);
        kxDiskWorkThreadWrap worker;
        std::atomic<int> intervalRuns{0};
        std::atomic<bool> after{false};
        worker.startWork(
            600000, [&intervalRuns] { ++intervalRuns; }, runAtStart);
        // Posted before the loop runs: it runs behind the start-up of the timer.
        worker.postWork([&after] { after = true; });
        ASSERT_TRUE(waitFor([&after] { return after.load(); }));
        EXPECT_EQ(intervalRuns, runAtStart ? 1 : 0);
        worker.stopWork();
        ASSERT_TRUE(waitFor([&worker] { return !worker.isThreadRun(); }));
    }
}

TEST(DiskWorker, StopEndsTheThreadBehindThePostedJobsAndStartRunsItAgain)
{
    kxDiskWorkThreadWrap worker;
    Trace trace;
    worker.startWork(0, threadCallback(), false);
    worker.postWork([&trace] {
        QThread::msleep(50); // still running when the stop is asked for
        trace.note(1);
    });
    worker.stopWork();
    ASSERT_TRUE(waitFor([&worker] { return !worker.isThreadRun(); }));
    EXPECT_EQ(trace.order, QList<int>{1}) << "the stop waits for the job before it";
    worker.postWork([&trace] { trace.note(2); }); // while ended: waits for the next start
    QCoreApplication::processEvents();
    EXPECT_EQ(trace.count(), 1);

    worker.startWork(0, threadCallback(), false);
    worker.postWork([&trace] { trace.note(3); });
    ASSERT_TRUE(waitFor([&trace] { return trace.count() == 3; }));
    EXPECT_EQ(trace.order, (QList<int>{1, 2, 3})) << "the job posted while ended runs after the restart";
}
