// Internal time scale for tests: long protocol and idle time-outs shrink by this factor.
// Production code never calls the setter and runs at scale 1. Not exported from any shared library.
#pragma once
#include <cstdint>

namespace kxcommon {

/** Sets the divisor applied by scaledMs (1 = real time). Tests only. */
void setTimeScaleDivisor(uint32_t divisor);
uint32_t timeScaleDivisor();

/** A duration in milliseconds after the test scale; never below 1 for a positive input. */
uint64_t scaledMs(uint64_t ms);

} // namespace kxcommon
