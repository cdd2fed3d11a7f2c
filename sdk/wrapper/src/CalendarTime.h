// Calendar arithmetic of the sessions: device date-times and play times are UTC without a time zone,
// counted by the proleptic Gregorian calendar in 64 bits (no 2038 limit, no gmtime state).
#pragma once
#include <cstdint>
#include <string>

namespace kxwrap {

struct CivilTime
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

/** Seconds since 1970-01-01 00:00:00 of a calendar time (fields outside their range carry over). */
int64_t secondsFromCivil(const CivilTime &t);
CivilTime civilFromSeconds(int64_t seconds);
/** A text read with "%d-%d-%d %d:%d:%d"; fields it lacks stay 0. */
CivilTime parseCivil(const std::string &text);
/** A time text "Y-M-D h:m:s" with every separator present, each piece a decimal number; false else. */
bool parseTimeText(const std::string &text, CivilTime &out);
/** Whether every field is in its calendar range, from 1970-01-01 00:00:00 on. */
bool isCalendarTime(const CivilTime &t);
/** "%04d-%02d-%02d %02d:%02d:%02d". */
std::string civilText(const CivilTime &t);
/** The UTC text of a time in microseconds, rounded to the nearest second. */
std::string microsecondsText(uint64_t microseconds);
/** Days of a month (1-12) of a year; 0 for a month outside 1-12. */
int daysInMonth(int year, int month);

} // namespace kxwrap
