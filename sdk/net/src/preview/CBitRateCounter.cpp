/*
 * Averages a stream's received bytes over wall-clock seconds. add and take meet under one mutex,
 * so bytes land either in the reading being taken or in the next one.
 */
#include "preview/CBitRateCounter.h"

#include <ctime>

namespace kxnet {

int64_t CBitRateCounter::nowSeconds()
{
    return int64_t(std::time(nullptr));
}

CBitRateCounter::CBitRateCounter() : m_startSeconds(nowSeconds()) {}

void CBitRateCounter::add(uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bytes += bytes;
}

void CBitRateCounter::restart()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_bytes = 0;
    m_startSeconds = nowSeconds();
}

uint64_t CBitRateCounter::take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int64_t now = nowSeconds();
    int64_t elapsed = now - m_startSeconds;
    // A reading within the same second, or after the clock was set back, counts as one second:
    // 1000 bytes then give 8000 bits per second, and the divisor is never zero.
    if (elapsed <= 0)
        elapsed = 1;
    const uint64_t bits = m_bytes * 8 / uint64_t(elapsed);
    m_bytes = 0;
    m_startSeconds = now;
    return bits;
}

} // namespace kxnet
