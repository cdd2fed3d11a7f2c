#pragma once
#include <cstdint>
#include <mutex>

namespace kxnet {

/** Bytes received by a stream since the measurement last restarted. The receiving worker adds; any thread
 *  may read (which restarts the measurement). */
class CBitRateCounter
{
public:
    CBitRateCounter();
    void add(uint64_t bytes);
    /** Restarts the measurement: no bytes, starting now. */
    void restart();
    /** Bits per second since the last restart (elapsed whole seconds, at least 1), then restarts. */
    uint64_t take();

private:
    static int64_t nowSeconds();

    std::mutex m_lock;
    uint64_t m_bytes = 0;
    int64_t m_startSeconds;
};

} // namespace kxnet
