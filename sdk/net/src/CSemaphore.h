#pragma once
#include <condition_variable>
#include <mutex>

namespace kxnet {

/** A counting semaphore with a signed counter. */
class CSemaphore
{
public:
    /** Adds n, waking a waiter after each step. */
    void post(int n = 1);
    /** Waits until the counter is positive and takes one; timeoutMs < 0 waits without limit. False at the
     *  deadline. */
    bool wait(int timeoutMs);
    /** Sets the counter back to 0. */
    void drain();

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    int m_count = 0;
};

} // namespace kxnet
