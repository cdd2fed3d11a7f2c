#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTime>
#include <QVector>

#include <cstdint>

#include "_recfile_info_t.h"

/** What the playback timelines share: the view of one day as 12 ticks of a zoom level's length (120
 *  minutes down to 5 in six levels) with the pixel offset of a scale drag, the conversions between times
 *  and positions on it, and how one row's record segments become bars. A value without widgets.
 *  Positions are pixels from the scale's left end; the scale is 12 tick widths long.
 *  Thread: any (no shared state). */
struct KXTimelineScale
{
    static constexpr int kTicks = 12;
    static constexpr int kMaxZoomLevel = 5;

    int zoomLevel = 0;
    int minutesPerTick = 120;
    int ticksPerDay = 12;
    int firstTick = 0;                ///< index within the day of the first shown tick
    int endTick = kTicks;             ///< firstTick + 12
    QTime viewStart = QTime(0, 0, 0); ///< time of the first shown tick
    int offset = 0;                   ///< pixels the grid lies right of its place in a drag; 0 at 00:00
    int tickWidth = 1;                ///< pixels per tick, at least 1

    /** Pixels per tick on a widget width pixels wide: (width - 200) / 12, but at least 1, since every
     *  conversion divides by it. */
    static int tickWidthFor(int width);

    /** Takes level's tick length; the view starts at the whole tick at or before its start, or as late as
     *  12 ticks still end by 24:00; offset 0. */
    void setZoomLevel(int level);
    /** One tick later, unless the view ends the day; whether it moved. */
    bool stepForward();
    /** One tick earlier, unless the view starts the day; whether it moved. */
    bool stepBack();
    /** The view follows the scale dragged by dx pixels (positive: to the right, towards earlier times),
     *  over as many ticks as dx spans, never before 00:00 nor after 24:00. */
    void dragBy(int dx);
    /** Steps forward while the tenth shown tick (wrapping at 24 hours) is before t and the view does not
     *  end the day. */
    void bringIntoView(QTime t);

    /** The second of the day at position 0, rounded. */
    int startSecond() const;
    /** Position of h:m:s; negative before the view, past 12 tick widths after it. */
    int timeToPos(int h, int m, int s) const;
    /** The second of the day at position x >= 0 (past 86399 after 24:00). */
    int secondAt(int x) const;

    /** A tick of the scale: its position and its time as "hh:mm" (24:00 as 00:00). */
    struct Tick
    {
        int x = 0;
        QString text;
    };
    /** The shown ticks from the view start on: 13 when the grid lies in its place, 12 while it is dragged
     *  right (the last would lie past the scale). */
    QVector<Tick> ticks() const;

    /** -1, 0 or 1 by year, month, day, hour, minute, second (the spare byte is not compared). */
    static int compareTime(const DateTime &a, const DateTime &b);
    /** Drawing rank of a record type: 2 is 8, 4 is 7, 8 is 6, 256 is 5, 16 is 4, 32 is 3, 64 is 2, else 1. */
    static int segmentPriority(uint32_t recordType);
    /** False without segments; else whether t is at or after the first segment's begin or, before it, at or
     *  before the last segment's begin (local times of day). */
    static bool isValidTime(const QList<_recfile_info_t> &segments, QTime t);

    /** A segment's bar: columns left to right, both drawn, as positions. */
    struct Bar
    {
        int left = 0;
        int right = 0;
        QColor colour;
    };
    /** The bars of one row's segments, in list order: a segment that ends no later than the last one
     *  before it is left out, one that begins earlier starts at that end, a lower-ranked one does not
     *  reach back over the bar before it, the scale's ends cut them, and one of zero width is 2 columns. */
    QVector<Bar> bars(const QList<_recfile_info_t> &segments) const;
};
