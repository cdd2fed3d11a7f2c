/*
 * Converts between seconds since 1970 and the broken-down wire date-time with the C library's UTC
 * calls, so the host's time zone does not shift a value.
 */
#include "WireDateTime.h"

#include <cstdio>
#include <ctime>

namespace kxnet {

static_assert(sizeof(KXNetDateTime) == 8, "wire date-time");

KXNetDateTime wireDateTime(uint64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // std::tm counts years from 1900 and months from 0, so March 2024 is tm_year 124 and tm_mon 2
    // here.
    return KXNetDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                         uint8_t(tm.tm_hour),         uint8_t(tm.tm_min),     uint8_t(tm.tm_sec), 0};
}

int64_t secondsOf(const KXNetDateTime &t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    return int64_t(timegm(&tm));
}

std::string dateTimeText(const KXNetDateTime &t)
{
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return out;
}

} // namespace kxnet
