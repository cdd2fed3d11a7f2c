// Helpers of the timeline tests: scripted segments on one day, a shown timeline of a given width, an
// independent model of the ruler's geometry, pixels of grabs and mouse input.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

#include "playback/Widget_Playback_TimeCtrl.h"

namespace kxtest {

/** A segment of 2026-12-14 from begin to end ("hh:mm:ss") as the day search builds it. */
_recfile_info_t segment(const char *begin, const char *end, uint32_t type, const QColor &colour);

/** Seconds of the day of "hh:mm:ss". */
int secondsOf(const char *time);

class TimelineTest : public ::testing::Test
{
protected:
    static constexpr int kRulerLeft = 120;
    static const QColor kBarColour;
    static const QColor kPointerColour;

    /** A new timeline of the given width, four-row view, shown and laid out. */
    void makeTimeline(int width);
    void TearDown() override;

    /** Pixels per division for a width, as the ruler must lay it out. */
    static int divisionWidth(int width);
    /** Widget x of a second of the day on a ruler starting at viewStart seconds. */
    int xOf(int seconds, int viewStart = 0) const;
    /** Widget x of "hh:mm:ss" on the day view. */
    int xOf(const char *time) const { return xOf(secondsOf(time)); }
    /** Top of window row r. */
    static int rowTop(int row) { return 30 + 25 * row; }

    QImage grab() const;
    QColor pixel(int x, int y) const;

    /** A move with the given buttons held, delivered as the window system would. */
    void moveTo(QPoint p, Qt::MouseButtons buttons = Qt::NoButton);
    /** Move, press, release at p. */
    void click(QPoint p);
    /** Move to from, press, move to to, release. */
    void drag(QPoint from, QPoint to);

    std::unique_ptr<Widget_Playback_TimeCtrl> m_timeline;
    int m_scaleMinutes = 120;
};

} // namespace kxtest
