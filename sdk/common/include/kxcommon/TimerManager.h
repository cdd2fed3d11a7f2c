// Process-wide timer manager: calls functions at given wall-clock milliseconds.
#pragma once
#include "kxcommon/Event.h"
#include "kxcommon/Singleton.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace kxcommon {

using TimerFunction = int (*)(void *argument);

/** Entries ordered by due time (equal times in the order added), fired up to 2 ms early on one
 *  pool task, the time line. Timer functions run under the entry lock: they must be short and
 *  must not call AddTimer or NotifyStopPlay. Reach it through Singleton<CSysMMTimerMngr>. */
class CSysMMTimerMngr
{
public:
    CSysMMTimerMngr();
    /** Stops the time line and drops pending entries without calling them. */
    ~CSysMMTimerMngr();
    CSysMMTimerMngr(const CSysMMTimerMngr &) = delete;
    CSysMMTimerMngr &operator=(const CSysMMTimerMngr &) = delete;

    /** Adds an entry due at dueMs (milliseconds since 1970, system clock). Returns 0. */
    int AddTimer(uint64_t dueMs, TimerFunction function, void *argument);
    /** Calls at once, in order, every pending entry whose argument is argument, and removes them. */
    void NotifyStopPlay(void *argument);

    std::size_t pendingCount();
    static uint64_t nowMs();

private:
    struct Entry
    {
        uint64_t dueMs;
        TimerFunction function;
        void *argument;
    };
    static long timeLineThunk(void *self);
    void timeLine();

    CEvent m_wake{false, false};
    CEvent m_stopped{true, false};
    std::mutex m_entryLock;
    std::vector<Entry> m_entries;
    std::atomic<bool> m_running{false};
};

} // namespace kxcommon
