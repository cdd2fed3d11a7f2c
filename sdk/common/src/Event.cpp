/*
 * Lets threads wait for a flag that others raise, built from a mutex and a condition variable; a
 * flag raised while nobody waits stays up, so the next Wait returns at once.
 */
#include "kxcommon/Event.h"

#include <chrono>

namespace kxcommon {

CEvent::CEvent(bool manualReset, bool initiallySet) : m_signalled(initiallySet), m_manualReset(manualReset) {}

CEvent::~CEvent()
{
    bool set;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        set = m_signalled;
    }
    if (!set)
        Set();
}

void CEvent::Set()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    if (m_manualReset)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CEvent::Wait(unsigned ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms == kInfinite) {
        m_cond.wait(lock, [this] { return m_signalled; });
    } else if (ms != 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (!m_cond.wait_until(lock, deadline, [this] { return m_signalled; }))
            return false;
    }
    if (!m_signalled)
        return false;
    // An auto-reset signal is taken down by the waiter that saw it, still under the lock, so one
    // Set releases at most one Wait.
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

} // namespace kxcommon
