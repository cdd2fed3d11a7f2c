/*
 * Keeps a count under one mutex and lets waiters sleep on a condition variable until it is
 * positive.
 */
#include "CSemaphore.h"

#include <chrono>

namespace kxnet {

void CSemaphore::post(int n)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (int i = 0; i < n; ++i) {
        ++m_count;
        m_cond.notify_one();
    }
}

bool CSemaphore::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Tested again under the lock after a wake-up, which may be spurious or come after another
    // waiter took the unit.
    const auto positive = [this] { return m_count > 0; };
    if (timeoutMs < 0)
        m_cond.wait(lock, positive);
    else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), positive))
        return false;
    --m_count;
    return true;
}

void CSemaphore::drain()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_count = 0;
}

} // namespace kxnet
