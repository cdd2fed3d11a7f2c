#include "session/LocalTimeZone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kxonvif {

namespace {

// Local minus UTC in seconds: both broken-down times read back as if they were UTC.
long long offsetSeconds(std::time_t when)
{
    std::tm utc{}, local{};
    if (!gmtime_r(&when, &utc))
        throw std::runtime_error("could not convert calendar time to UTC time");
    if (!localtime_r(&when, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    return (long long)timegm(&local) - (long long)timegm(&utc);
}

} // namespace

void localOffsetText(char *buffer, std::time_t when)
{
    const long long offset = offsetSeconds(when);
    // Zones lie within a day of UTC, which keeps both parts at two digits.
    const int hours = int(offset / 3600 % 24);
    const int minutes = int(std::llabs(offset / 60 - 60LL * hours) % 60);
    char text[16];
    if (hours > 0)
        std::snprintf(text, sizeof text, "+%02d:%02d", hours, minutes);
    else if (hours < 0)
        std::snprintf(text, sizeof text, "-%02d:%02d", -hours, minutes);
    else
        return;
    std::memcpy(buffer, text, 7);
}

void posixZoneText(char *buffer, std::size_t size, std::time_t when)
{
    char offset[16] = {};
    localOffsetText(offset, when);
    // No offset, no zone text: a bare "CST" is no POSIX zone (it lacks the offset).
    if (!offset[0]) {
        if (size)
            buffer[0] = 0;
        return;
    }
    offset[0] = offset[0] == '+' ? '-' : '+';
    std::snprintf(buffer, size, "CST%s", offset);
}

} // namespace kxonvif
