#pragma once

#include <cstdint>

/** A calendar date and a wall-clock time without time zone or milliseconds, as device reports and
 *  records carry it. Passed by value. The eighth byte is spare: device records lay the record out in
 *  8 bytes. */
struct DateTime
{
    uint16_t year = 0;
    uint8_t month = 0;  ///< 1 to 12
    uint8_t day = 0;    ///< 1 to 31
    uint8_t hour = 0;   ///< 0 to 23
    uint8_t minute = 0; ///< 0 to 59
    uint8_t second = 0; ///< 0 to 59
    uint8_t reserved = 0;
};
static_assert(sizeof(DateTime) == 8, "DateTime is an 8-byte record");
