#pragma once
#include <kxnet.h>

#include <cstdint>
#include <string>

namespace kxnet {

/** The wire date-time of seconds since 1970, broken down as UTC (the device's clock counts as UTC). */
KXNetDateTime wireDateTime(uint64_t seconds);
/** Seconds since 1970 of a wire date-time read as UTC. */
int64_t secondsOf(const KXNetDateTime &t);
/** "YYYY-MM-DD HH:MM:SS". */
std::string dateTimeText(const KXNetDateTime &t);

} // namespace kxnet
