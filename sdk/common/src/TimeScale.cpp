/*
 * Keeps one process-wide atomic divisor and shortens durations by it.
 */
#include "kxcommon/TimeScale.h"

#include <atomic>

namespace kxcommon {
namespace {
std::atomic<uint32_t> g_divisor{1};
}

void setTimeScaleDivisor(uint32_t divisor)
{
    g_divisor.store(divisor ? divisor : 1);
}
uint32_t timeScaleDivisor()
{
    return g_divisor.load();
}

uint64_t scaledMs(uint64_t ms)
{
    const uint32_t d = g_divisor.load();
    if (d == 1 || ms == 0)
        return ms;
    // With a divisor of 100, 30000 ms becomes 300, while 50 ms divides to 0 and is raised to 1.
    const uint64_t scaled = ms / d;
    return scaled ? scaled : 1;
}

} // namespace kxcommon
