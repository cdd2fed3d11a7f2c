/*
 * Keeps a window of 12 ticks over one day and converts between seconds of the day and pixels on
 * it. Zooming, stepping and dragging move viewStart, firstTick and endTick together, and the
 * conversions read viewStart, offset and tickWidth. startSecond is the base of both timeToPos and
 * secondAt, so a drag shifts the two alike. bars places record segments through timeToPos and
 * settles their overlaps.
 */
#include "KXTimelineScale.h"

#include <algorithm>
#include <iterator>

#include "shell/Model_ServiceLocator.h"

namespace {
struct ZoomLevel
{
    int minutesPerTick;
    int ticksPerDay;
};
constexpr ZoomLevel kZoomLevels[] = {{120, 12}, {60, 24}, {30, 48}, {15, 96}, {10, 144}, {5, 288}};
static_assert(int(std::size(kZoomLevels)) == KXTimelineScale::kMaxZoomLevel + 1, "one row per level");
constexpr int kDayMinutes = 1440;

int minutesOfDay(const QTime &t)
{
    return t.hour() * 60 + t.minute();
}

QTime fromMinutes(int minutes)
{
    return QTime(minutes / 60, minutes % 60, 0);
}
} // namespace

int KXTimelineScale::tickWidthFor(int width)
{
    return std::max(1, (width - 200) / kTicks);
}

void KXTimelineScale::setZoomLevel(int level)
{
    zoomLevel = std::clamp(level, 0, kMaxZoomLevel);
    minutesPerTick = kZoomLevels[zoomLevel].minutesPerTick;
    ticksPerDay = kZoomLevels[zoomLevel].ticksPerDay;
    const int start = minutesOfDay(viewStart);
    offset = 0;
    // At 30 minutes per tick a start of 01:45 is minute 105; 105 + 360 fits the day, so firstTick
    // is 3 and the view starts at 01:30. At 5 minutes a start of 23:30 would end at minute 1470,
    // so the view is set back to 23:00 with ticks 276 to 288.
    if (start + kTicks * minutesPerTick <= kDayMinutes) {
        firstTick = start / minutesPerTick;
        endTick = firstTick + kTicks;
        viewStart = QTime(start / 60, start % 60 - start % 60 % minutesPerTick, 0);
    } else {
        endTick = ticksPerDay;
        firstTick = endTick - kTicks;
        viewStart = fromMinutes(kDayMinutes - kTicks * minutesPerTick);
    }
}

bool KXTimelineScale::stepForward()
{
    if (endTick >= ticksPerDay)
        return false;
    viewStart = fromMinutes(minutesOfDay(viewStart) + minutesPerTick);
    ++firstTick;
    ++endTick;
    offset %= tickWidth;
    return true;
}

bool KXTimelineScale::stepBack()
{
    if (firstTick <= 0)
        return false;
    viewStart = fromMinutes(minutesOfDay(viewStart) - minutesPerTick);
    --firstTick;
    --endTick;
    // A grid shifted right of the day's first tick would show times before 00:00.
    offset = firstTick > 0 ? offset % tickWidth : 0;
    return true;
}

void KXTimelineScale::dragBy(int dx)
{
    int moved = offset + dx;
    if (dx <= 0) {
        bool stepped = false;
        // With offset 10, tickWidth 20 and dx -35, moved is -25; two steps make it 15, so the view
        // is two ticks later with the grid 15 pixels right. stepForward also changes offset, which
        // is why the sum is kept in moved.
        while (moved < 0 && stepForward()) {
            moved += tickWidth;
            stepped = true;
        }
        // At the end of the day the grid stays where it was, or, having just reached the end, at its place.
        if (moved >= 0)
            offset = moved;
        else if (stepped)
            offset = 0;
        return;
    }
    // A whole tick of offset is the previous tick in its place: the view then labels its left end.
    while (moved >= tickWidth && stepBack())
        moved -= tickWidth;
    offset = firstTick > 0 ? moved : 0;
}

void KXTimelineScale::bringIntoView(QTime t)
{
    for (;;) {
        // With hourly ticks from 00:00 and t at 10:30, the tenth tick reads 09:00, then 10:00,
        // then 11:00, so the view stops at 02:00.
        const QTime tenth = fromMinutes((minutesOfDay(viewStart) + 9 * minutesPerTick) % kDayMinutes);
        if (!(tenth < t) || !stepForward())
            return;
    }
}

int KXTimelineScale::startSecond() const
{
    const int start = viewStart.hour() * 3600 + viewStart.minute() * 60;
    // A grid drawn offset pixels to the right shows earlier time at position 0: 02:00 with hourly
    // ticks of 50 pixels and offset 5 gives 7200 - 360 = 6840, which is 01:54.
    return int(start - double(minutesPerTick) * 60 * offset / tickWidth + 0.5);
}

int KXTimelineScale::timeToPos(int h, int m, int s) const
{
    const int tickSeconds = minutesPerTick * 60;
    const int d = h * 3600 + m * 60 + s - startSecond();
    // Whole ticks and the rest are scaled apart. From 02:00 with hourly ticks of 50 pixels, 03:30
    // is 5400 seconds on: 25 for the half tick plus 50 gives 75. Before the view both parts are
    // negative, since division truncates towards zero.
    return int(double(d % tickSeconds) / tickSeconds * tickWidth + (d / tickSeconds) * tickWidth + 0.5);
}

int KXTimelineScale::secondAt(int x) const
{
    // The 64-bit factor keeps the product from overflowing before the division.
    return startSecond() + int((60LL * minutesPerTick * x) / tickWidth);
}

QVector<KXTimelineScale::Tick> KXTimelineScale::ticks() const
{
    QVector<Tick> result;
    const int start = minutesOfDay(viewStart);
    const int count = offset <= 0 ? kTicks + 1 : kTicks;
    for (int i = 0; i < count; ++i) {
        const int minutes = start + minutesPerTick * i;
        result.append(
            {offset + tickWidth * i, QString::asprintf("%02d:%02d", minutes / 60 % 24, minutes % 60)});
    }
    return result;
}

int KXTimelineScale::compareTime(const DateTime &a, const DateTime &b)
{
    const int left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (size_t i = 0; i < std::size(left); ++i) {
        if (left[i] != right[i])
            return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

int KXTimelineScale::segmentPriority(uint32_t recordType)
{
    switch (recordType) {
    case 2:
        return 8;
    case 4:
        return 7;
    case 8:
        return 6;
    case 256:
        return 5;
    case 16:
        return 4;
    case 32:
        return 3;
    case 64:
        return 2;
    default:
        return 1;
    }
}

bool KXTimelineScale::isValidTime(const QList<_recfile_info_t> &segments, QTime t)
{
    if (segments.isEmpty())
        return false;
    const QTime first = Model_ServiceLocator::getQDateTime(segments.first().detail.begin).time();
    const QTime last = Model_ServiceLocator::getQDateTime(segments.last().detail.begin).time();
    return !(t < first && t > last);
}

QVector<KXTimelineScale::Bar> KXTimelineScale::bars(const QList<_recfile_info_t> &segments) const
{
    QVector<Bar> result;
    const int scaleEnd = kTicks * tickWidth;
    int previousRight = 0;
    int previousPriority = 1;
    // Points into the list itself, so the loop has to take its segments by reference.
    const DateTime *previousEnd = nullptr;
    for (const _recfile_info_t &segment : segments) {
        DateTime begin = segment.detail.begin;
        const DateTime &end = segment.detail.end;
        if (previousEnd) {
            if (compareTime(*previousEnd, end) >= 0)
                continue;
            // A segment overlapping the one before starts where that one ended.
            if (compareTime(begin, *previousEnd) < 0)
                begin = *previousEnd;
        }
        const int xb = timeToPos(begin.hour, begin.minute, begin.second);
        const int xe = std::min(timeToPos(end.hour, end.minute, end.second), scaleEnd);
        const int right = xb == xe ? xe + 1 : xe;
        int left = std::max(xb, 0);
        const int priority = segmentPriority(segment.detail.type);
        // A segment of equal or higher rank may cover the last columns of the bar before it; a
        // lower one is pushed to its right edge and vanishes if nothing is left.
        if (left < previousRight && priority < previousPriority)
            left = previousRight;
        if (left < right) {
            result.append({left, right, segment.fillColor});
            previousRight = right;
            previousPriority = priority;
        }
        // Also moves on for a segment outside the view, because overlaps are judged by time and
        // not by drawn bars.
        previousEnd = &end;
    }
    return result;
}
