/*
 * Converts between calendar fields, seconds since 1970 and text, and keeps no state. Both
 * directions pass through a day number whose years start on 1 March and repeat in eras of 400
 * years, or 146097 days. The parsers check the form at most, so a caller that needs a real date
 * passes the result on to isCalendarTime.
 */
#include "CalendarTime.h"

#include <cstdio>

namespace kxwrap {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (after H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February count with the year before, which puts the leap day at the year's end.
    // 1970-01-01 gives era 4, yoe 369, doy 306 and doe 135080, hence 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    // Division truncates toward zero, so an inexact quotient of unlike signs goes one down: -1 by
    // 86400 gives -1, not 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

int64_t secondsFromCivil(const CivilTime &t)
{
    // A month outside 1-12 carries into the year, so that the day count stays in its table.
    const int64_t months = int64_t(t.year) * 12 + (t.month - 1);
    // Month 14 of 2023 makes months 24289, hence year 2024 and month 2.
    const int64_t year = floorDiv(months, 12);
    const int64_t month = months - year * 12 + 1;
    const int64_t days = daysFromCivil(year, month, 1) + (t.day - 1);
    return days * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 + t.second;
}

CivilTime civilFromSeconds(int64_t seconds)
{
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t rest = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The terms take out the leap days before the division by 365; the last one keeps an era's
    // final day, doe 146096, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(yoe + era * 400 + (t.month <= 2));
    t.hour = int(rest / 3600);
    t.minute = int(rest % 3600 / 60);
    t.second = int(rest % 60);
    return t;
}

CivilTime parseCivil(const std::string &text)
{
    CivilTime t;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    return t;
}

bool parseTimeText(const std::string &text, CivilTime &out)
{
    // The separators in order: two '-', a blank, two ':'.
    static const char kSeparators[] = {'-', '-', ' ', ':', ':'};
    int *fields[] = {&out.year, &out.month, &out.day, &out.hour, &out.minute, &out.second};
    CivilTime t;
    int *target[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
    size_t start = 0;
    for (size_t i = 0; i < 6; ++i) {
        const size_t end = i < 5 ? text.find(kSeparators[i], start) : text.size();
        if (end == std::string::npos)
            return false;
        const std::string piece = text.substr(start, end - start);
        // Nine digits fit an int, so stoi cannot throw; signs and extra blanks fail here too.
        if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *target[i] = std::stoi(piece);
        start = end + 1;
    }
    // Copied only after all six pieces pass, so out keeps its old values on failure.
    for (size_t i = 0; i < 6; ++i)
        *fields[i] = *target[i];
    return true;
}

std::string civilText(const CivilTime &t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string microsecondsText(uint64_t microseconds)
{
    // Half a second is added before the cut: 1499999 gives 1 s, 1500000 gives 2 s.
    return civilText(civilFromSeconds(int64_t((microseconds + 500000) / 1000000)));
}

int daysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool isCalendarTime(const CivilTime &t)
{
    // daysInMonth gives 0 for a bad month, so the day test rejects that too.
    return t.year >= 1970 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 &&
           t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

} // namespace kxwrap
