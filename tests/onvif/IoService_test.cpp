/*
 * Exercises the library's handler queue and its tracked threads. Tests post handlers from their
 * own thread and then use a blocking call, mostly sync_dispatch, as a barrier before they read
 * what the handlers wrote. Handlers capture locals by reference, so a test has to drain the queue
 * before it returns. Separate tests cover the error log, shutdown with restart, thread-local
 * destructors at a thread's exit, and a failure forced through the environment.
 */
#include "OnvifLog.h"
#include "hl/io_service.h"
#include "hl/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using kxonvif::hl::io_service;
using kxonvif::hl::SdkEvent;

namespace {

// Keeps numbers in the order handlers ran. Only add() takes the lock; tests read order directly,
// after a barrier.
struct Recorder
{
    std::mutex lock;
    std::vector<int> order;
    void add(int n)
    {
        std::lock_guard<std::mutex> g(lock);
        order.push_back(n);
    }
};

} // namespace

TEST(IoService, RunsPostedHandlersInPostingOrderOnOneThread)
{
    io_service &service = io_service::library();
    Recorder rec;
    std::thread::id first;
    bool sameThread = true;
    for (int i = 0; i < 200; ++i)
        service.post([&, i] {
            if (i == 0)
                first = std::this_thread::get_id();
            // One mismatch sticks: once false, later handlers cannot turn it true again.
            sameThread = sameThread && std::this_thread::get_id() == first;
            rec.add(i);
        });
    // Queued behind the 200 posts, so its return means they have all run and the captured locals
    // can be read.
    service.sync_dispatch([] {});
    ASSERT_EQ(rec.order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(rec.order[i], i);
    EXPECT_TRUE(sameThread);
    EXPECT_NE(first, std::this_thread::get_id());
}

TEST(IoService, PostFromTheIoThreadRunsLaterAndDispatchRunsInline)
{
    io_service &service = io_service::library();
    Recorder rec;
    // The outer handler occupies the I/O thread: post queues 3 behind it, dispatch adds 1 on the
    // spot, then 2 follows, giving 1, 2, 3.
    service.sync_dispatch([&] {
        service.post([&] { rec.add(3); });
        service.dispatch([&] { rec.add(1); });
        rec.add(2);
    });
    // The first call returns once the outer handler is done, when 3 may still be queued; this one
    // waits for it.
    service.sync_dispatch([] {});
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2, 3}));
}

TEST(IoService, SyncDispatchOnTheIoThreadRunsInlineWithoutDeadlock)
{
    io_service &service = io_service::library();
    SdkEvent done(true);
    Recorder rec;
    service.post([&] {
        // Queuing and waiting here would block the very thread that has to run the handler.
        service.sync_dispatch([&] { rec.add(1); });
        rec.add(2);
        done.Set();
    });
    ASSERT_TRUE(done.Wait(30000));
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2}));
}

TEST(IoService, ThrowingHandlerIsCaughtLoggedAndLaterHandlersStillRun)
{
    const std::string logPath = testing::TempDir() + "kxonvif_io_service.log";
    std::remove(logPath.c_str());
    ASSERT_TRUE(kxonvif::openOnvifLog(logPath));
    io_service &service = io_service::library();
    Recorder rec;
    service.post([] { throw std::runtime_error("handler failure"); });
    service.post([&] { rec.add(1); });
    // An int carries no what() text, so this takes the "unknown exception" path; the call must
    // still return.
    service.sync_dispatch([] { throw 42; });
    service.sync_dispatch([&] { rec.add(2); });
    kxonvif::closeOnvifLog();
    EXPECT_EQ(rec.order, (std::vector<int>{1, 2}));
    std::ostringstream log;
    log << std::ifstream(logPath).rdbuf();
    EXPECT_NE(log.str().find("KXNetLog.MsgStatus io_service handler failed: handler failure"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("unknown exception"), std::string::npos) << log.str();
    std::remove(logPath.c_str());
}

TEST(IoService, ShutdownRunsQueuedHandlersAndALaterUseStartsAgain)
{
    io_service &service = io_service::httpClient();
    Recorder rec;
    for (int i = 0; i < 50; ++i)
        service.post([&, i] { rec.add(i); });
    // The count is checked with no barrier in between, so shutdown itself has to finish the queued
    // handlers.
    service.shutdown();
    EXPECT_EQ(rec.order.size(), 50u);
    service.sync_dispatch([&] { rec.add(99); });
    EXPECT_EQ(rec.order.back(), 99);
    service.shutdown();
}

// Run by ctest with KXONVIF_FORCE_FAILURE=1 and expected to fail: a failing test must end the process
// with a non-zero status while the library's I/O thread is running.
// A thread's exit runs its thread-local destructors after its function returned; joining a tracked thread
// must wait for them too, or they meet the process's exit (OpenSSL frees its per-thread state there).
std::atomic<int> g_slowExits{0};
struct SlowExit
{
    bool used = false;
    ~SlowExit()
    {
        // Widens the gap between the end of the thread's function and the end of the thread, so a
        // join that came too early would leave the count below 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (used)
            ++g_slowExits;
    }
};
// Constructed in a thread on its first use there, so setting used also arranges for the destructor
// to run at that thread's exit.
thread_local SlowExit t_slowExit;

TEST(TrackedThreads, JoinWaitsForTheExitsOfThreadsWhoseWorkIsDone)
{
    g_slowExits = 0;
    for (int i = 0; i < 3; ++i)
        kxonvif::hl::thread::startTracked([] { t_slowExit.used = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (kxonvif::hl::thread::joinFinished();
         kxonvif::hl::thread::tracked() > 0 && std::chrono::steady_clock::now() < deadline;
         kxonvif::hl::thread::joinFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kxonvif::hl::thread::tracked(), 0u);
    EXPECT_EQ(g_slowExits.load(), 3) << "a thread was joined before its exit ran";
}

TEST(ExitStatus, FailsWhenAsked)
{
    // Makes sure the I/O thread is running before the forced failure.
    io_service::library().sync_dispatch([] {});
    if (std::getenv("KXONVIF_FORCE_FAILURE"))
        FAIL() << "failure requested";
}
