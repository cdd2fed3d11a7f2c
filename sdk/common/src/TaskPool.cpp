/*
 * Hands each task to a parked thread or starts a new one for it. sl_task_add puts the task in a
 * worker's slot; workerLoop runs it, parks the worker on the idle list and sleeps on the worker's
 * own condition until another task or the deadline comes. g_poolLock guards the idle list, its
 * count and the slot of a parked worker. Whoever takes a worker off the list decides what follows:
 * the giver brings a task, the worker itself ends.
 */
#include "kxcommon/TaskPool.h"
#include "kxcommon/TimeScale.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>

namespace kxcommon {
namespace {

constexpr std::size_t kStackBytes = 2u * 1024u * 1024u;
constexpr uint64_t kIdleExitMs = 30000;

struct Task
{
    TaskFunction function;
    void *argument;
};

struct Worker
{
    Task *task = nullptr;
    pthread_cond_t cond;
    Worker *prev = nullptr;
    Worker *next = nullptr;
};

pthread_mutex_t g_poolLock = PTHREAD_MUTEX_INITIALIZER;
Worker *g_idleHead = nullptr; // newest first
std::size_t g_idleCount = 0;
std::atomic<std::size_t> g_started{0};
std::atomic<std::size_t> g_alive{0};

void pushIdle(Worker *w)
{
    w->prev = nullptr;
    w->next = g_idleHead;
    if (g_idleHead)
        g_idleHead->prev = w;
    g_idleHead = w;
    ++g_idleCount;
}

void unlinkIdle(Worker *w)
{
    if (w->prev)
        w->prev->next = w->next;
    else
        g_idleHead = w->next;
    if (w->next)
        w->next->prev = w->prev;
    w->prev = w->next = nullptr;
    --g_idleCount;
}

// Returns an absolute time on the monotonic clock. Adding 1500 ms to a nanosecond part of
// 700000000 gives 1200000000, so one second is carried and 200000000 stays; one carry is enough
// because both added parts are below a second.
timespec deadlineAfterMs(uint64_t ms)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(ms / 1000);
    ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

void *workerLoop(void *arg)
{
    Worker *self = static_cast<Worker *>(arg);
    for (;;) {
        Task *task = self->task;
        self->task = nullptr;
        task->function(task->argument);
        delete task;

        pthread_mutex_lock(&g_poolLock);
        pushIdle(self);
        const timespec deadline = deadlineAfterMs(scaledMs(kIdleExitMs));
        int rc = 0;
        while (!self->task && rc != ETIMEDOUT)
            rc = pthread_cond_timedwait(&self->cond, &g_poolLock, &deadline);
        // A task handed over just as the wait timed out still counts: the giver unlinked us.
        const bool haveTask = self->task != nullptr;
        if (!haveTask)
            unlinkIdle(self);
        pthread_mutex_unlock(&g_poolLock);
        if (!haveTask)
            break;
    }
    // The worker left the idle list under the lock, so no giver can reach it any more and it may
    // free itself.
    pthread_cond_destroy(&self->cond);
    delete self;
    g_alive.fetch_sub(1);
    return nullptr;
}

bool initCondition(pthread_cond_t *cond)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return false;
    // The clock must match the one in deadlineAfterMs; against wall time a monotonic deadline
    // would normally lie far in the past, and parked workers would end at once.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    const bool ok = pthread_cond_init(cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return ok;
}

bool startThread(Worker *worker)
{
    pthread_t thread;
    pthread_attr_t attr;
    int rc;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setstacksize(&attr, kStackBytes);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        rc = pthread_create(&thread, &attr, workerLoop, worker);
        pthread_attr_destroy(&attr);
    } else {
        rc = pthread_create(&thread, nullptr, workerLoop, worker);
        if (rc == 0)
            pthread_detach(thread);
    }
    return rc == 0;
}

} // namespace

int sl_task_add(TaskFunction function, void *argument)
{
    Task *task = new (std::nothrow) Task{function, argument};
    if (!task)
        return -1;

    pthread_mutex_lock(&g_poolLock);
    if (Worker *w = g_idleHead) {
        // The signal may precede the assignment because the woken worker cannot look at its slot
        // before g_poolLock is released. If signalling fails, the worker stays parked and a new
        // thread takes the task.
        if (pthread_cond_signal(&w->cond) == 0) {
            w->task = task;
            unlinkIdle(w);
            pthread_mutex_unlock(&g_poolLock);
            return 0;
        }
    }
    pthread_mutex_unlock(&g_poolLock);

    Worker *worker = new (std::nothrow) Worker;
    if (!worker) {
        delete task;
        return -1;
    }
    if (!initCondition(&worker->cond)) {
        delete worker;
        delete task;
        return -1;
    }
    worker->task = task;
    // Counted before the thread exists, since the worker lowers the count itself when it ends; a
    // failed start takes it back.
    g_alive.fetch_add(1);
    if (!startThread(worker)) {
        g_alive.fetch_sub(1);
        pthread_cond_destroy(&worker->cond);
        delete worker;
        delete task;
        return -1;
    }
    g_started.fetch_add(1);
    return 0;
}

namespace pool_stats {
std::size_t idleWorkers()
{
    pthread_mutex_lock(&g_poolLock);
    const std::size_t n = g_idleCount;
    pthread_mutex_unlock(&g_poolLock);
    return n;
}
std::size_t threadsStarted()
{
    return g_started.load();
}
std::size_t threadsAlive()
{
    return g_alive.load();
}
} // namespace pool_stats

} // namespace kxcommon
