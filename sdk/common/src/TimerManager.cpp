/*
 * Keeps timer entries sorted by due time and runs them from one long-lived pool task. The
 * constructor hands timeLine to the pool, AddTimer inserts an entry and sets m_wake, and timeLine
 * fires what is due, then sleeps until the next entry or wake. m_entryLock guards the list; the
 * destructor clears m_running, wakes the task and waits for m_stopped.
 */
#include "kxcommon/TimerManager.h"
#include "kxcommon/TaskPool.h"

#include <algorithm>
#include <chrono>

namespace kxcommon {

CSysMMTimerMngr::CSysMMTimerMngr()
{
    m_running = true;
    m_stopped.Reset();
    if (sl_task_add(&CSysMMTimerMngr::timeLineThunk, this) != 0) {
        // Without a time line nothing fires; destruction must not wait for one.
        m_running = false;
        m_stopped.Set();
    }
}

CSysMMTimerMngr::~CSysMMTimerMngr()
{
    if (m_running.exchange(false))
        m_wake.Set();
    // The pool task works on this object's members, so they must outlive its loop; when no task
    // could be started, m_stopped is already set.
    m_stopped.Wait(CEvent::kInfinite);
}

uint64_t CSysMMTimerMngr::nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int CSysMMTimerMngr::AddTimer(uint64_t dueMs, TimerFunction function, void *argument)
{
    std::lock_guard<std::mutex> lock(m_entryLock);
    // upper_bound steps past equal times: adding 20 to 10, 20, 30 places it after the existing 20.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), dueMs,
                               [](uint64_t due, const Entry &e) { return due < e.dueMs; });
    m_entries.insert(at, Entry{dueMs, function, argument});
    m_wake.Set();
    return 0;
}

void CSysMMTimerMngr::NotifyStopPlay(void *argument)
{
    std::lock_guard<std::mutex> lock(m_entryLock);
    auto it = m_entries.begin();
    while (it != m_entries.end()) {
        if (it->argument == argument) {
            it->function(it->argument);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t CSysMMTimerMngr::pendingCount()
{
    std::lock_guard<std::mutex> lock(m_entryLock);
    return m_entries.size();
}

long CSysMMTimerMngr::timeLineThunk(void *self)
{
    static_cast<CSysMMTimerMngr *>(self)->timeLine();
    return 0;
}

void CSysMMTimerMngr::timeLine()
{
    m_wake.Wait(CEvent::kInfinite);
    while (m_running) {
        unsigned waitMs = CEvent::kInfinite;
        {
            std::lock_guard<std::mutex> lock(m_entryLock);
            const uint64_t now = nowMs();
            while (!m_entries.empty()) {
                const Entry &first = m_entries.front();
                const int32_t distance = static_cast<int32_t>(static_cast<int64_t>(first.dueMs - now));
                // Due at 1005 with now at 1000 gives 5, so the task sleeps up to 5 ms; at 1003 the
                // distance is 2 and the entry fires. One due at 990 gives -10 and fires at once.
                if (distance > 2) {
                    waitMs = static_cast<unsigned>(distance);
                    break;
                }
                first.function(first.argument);
                m_entries.erase(m_entries.begin());
            }
        }
        m_wake.Wait(waitMs);
    }
    m_stopped.Set();
}

} // namespace kxcommon
