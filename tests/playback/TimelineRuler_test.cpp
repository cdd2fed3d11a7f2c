// The ruler's arithmetic: time <-> position at every zoom level and width, narrow widths, zoom and scroll.
#include <QTest>

#include "TimelineFixture.h"

using kxtest::TimelineTest;

namespace {
// Recomputes the ruler's scale independently and compares it with the widget's conversions, zoom
// steps and scrolling. The table is indexed by zoom level, and a view shows twelve divisions, so
// level 0 spans the whole day and level 5 one hour. The round-trip helper works on whatever view
// is current; the tests bring the timeline to a level and start time before calling it. Positions
// inside the widget start at x 120, whereas ChangeTimeToPos() counts from the ruler's left edge,
// hence the 120 added or taken off throughout.
constexpr int kMinutesPerDivision[] = {120, 60, 30, 15, 10, 5};

// Walks the view to the end of the day with the right-hand button.
void scrollToEndOfDay(Widget_Playback_TimeCtrl &timeline)
{
    // The finest level needs the most steps: 288 divisions of 5 minutes less the 12 in view make
    // 276. Steps beyond the end of the day change nothing.
    for (int i = 0; i < 300; ++i)
        timeline.btnForward();
}
} // namespace

class TimelineRuler : public TimelineTest
{
protected:
    // Every ruler pixel maps to the time the ruler's scale gives and back to itself; every time in the view
    // maps to a pixel whose time is within one pixel's worth of seconds.
    void checkRoundTrips(int level)
    {
        const int width = m_timeline->width();
        const int p = divisionWidth(width);
        const int s = kMinutesPerDivision[level];
        ASSERT_EQ(m_timeline->scaleWidth(), p);
        const int viewStart = m_timeline->GetStartSecondTime();
        // The two agree as long as the view starts on a whole division. After a ruler drag they
        // can differ, so the helper is not meant for such a view.
        ASSERT_EQ(viewStart, m_timeline->startTime().msecsSinceStartOfDay() / 1000);
        // Twelve divisions of p pixels from x 120; at width 1000 p is 66 and the last column is
        // 911.
        const int lastColumn = 12 * p + 119;

        // Starts at midnight to show that a rejected position leaves the caller's time as it was.
        QTime outside(0, 0, 0);
        EXPECT_FALSE(m_timeline->GetCurTimeByPos(119, outside));
        EXPECT_FALSE(m_timeline->GetCurTimeByPos(lastColumn + 1, outside));
        EXPECT_EQ(outside, QTime(0, 0, 0));

        for (int x = 120; x <= lastColumn; ++x) {
            QTime t(0, 0, 0);
            ASSERT_TRUE(m_timeline->GetCurTimeByPos(x, t)) << "x " << x;
            // Multiplying before dividing keeps the fraction until the end. At level 0 with p 66,
            // x 121 gives 7200 / 66 = 109 seconds.
            const int seconds = viewStart + 60 * s * (x - 120) / p;
            ASSERT_EQ(t.msecsSinceStartOfDay() / 1000, seconds % 86400) << "x " << x;
            if (seconds < 86400) {
                // An exact return needs rounding to the nearest pixel: 109 seconds are 0.999 of a
                // pixel, which truncation would turn into 0 instead of 1.
                ASSERT_EQ(m_timeline->ChangeTimeToPos(t.hour(), t.minute(), t.second()), x - 120)
                    << "x " << x;
            }
        }
        // Seconds per pixel, rounded up: 7200 / 66 becomes 110.
        const int pixelSeconds = (60 * s + p - 1) / p;
        // The view spans 720 * s seconds. A step of 7 shares no factor with 60, so the samples
        // drift through the seconds of the minute instead of keeping to round times.
        for (int seconds = viewStart; seconds < std::min(86400, viewStart + 720 * s); seconds += 7) {
            const QTime t = QTime(0, 0, 0).addSecs(seconds);
            const int x = m_timeline->ChangeTimeToPos(t.hour(), t.minute(), t.second()) + 120;
            // At level 0 with p 66, 23:59:30 lies at 791.7 pixels and rounds to 792, which is x
            // 912, a column GetCurTimeByPos() rejects.
            if (x == lastColumn + 1)
                continue; // the last half pixel of the view rounds onto the next view's first column
            QTime back(0, 0, 0);
            ASSERT_TRUE(m_timeline->GetCurTimeByPos(x, back)) << t.toString().toStdString();
            ASSERT_LE(std::abs(back.msecsSinceStartOfDay() / 1000 - seconds), pixelSeconds)
                << t.toString().toStdString();
        }
    }
};

TEST_F(TimelineRuler, TimeAndPositionRoundTripAtEveryZoomLevelAndWidth)
{
    for (const int width : {212, 1000, 1920}) {
        makeTimeline(width);
        for (int level = 0; level < 6; ++level) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " level " << level);
            ASSERT_EQ(m_timeline->zoomLevel(), level);
            // A failed ASSERT inside the helper ends just the helper, and the loop here carries on
            // with the next view.
            checkRoundTrips(level);
            scrollToEndOfDay(*m_timeline);
            {
                SCOPED_TRACE("view at the end of the day");
                checkRoundTrips(level);
            }
            // Back to midnight before zooming, since zooming in keeps the start and the next level
            // is expected to begin at 00:00.
            for (int i = 0; i < 300; ++i)
                m_timeline->btnNext();
            EXPECT_EQ(m_timeline->startTime(), QTime(0, 0, 0));
            m_timeline->btnZoomOut();
        }
    }
}

TEST_F(TimelineRuler, NarrowTimelineKeepsOnePixelPerDivision)
{
    makeTimeline(150);
    ASSERT_EQ(m_timeline->scaleWidth(), 1);
    // The segment and the pointer give grab() something to place on a ruler only twelve pixels
    // wide, columns 120 to 131.
    m_timeline->AddWndRecTime(0, kxtest::segment("01:00:00", "13:00:00", 1, Qt::green));
    m_timeline->ShowPointer(0, true, false);
    m_timeline->SetPointerPos(0, 6, 0, 0, false);
    for (int level = 0; level < 6; ++level) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        for (int x = 110; x <= 140; ++x) {
            QTime t(0, 0, 0);
            const bool onRuler = m_timeline->GetCurTimeByPos(x, t);
            EXPECT_EQ(onRuler, x >= 120 && x <= 131) << "x " << x;
            if (onRuler) {
                EXPECT_EQ(m_timeline->ChangeTimeToPos(t.hour(), t.minute(), t.second()), x - 120);
            }
        }
        const QImage shot = grab();
        EXPECT_EQ(shot.width(), 150);
        // No seek is checked; the click just has to be handled at this scale on each level.
        click(QPoint(125, 40));
        m_timeline->btnZoomOut();
    }
}

TEST_F(TimelineRuler, ZoomAndScrollMoveTheViewByWholeDivisions)
{
    // Operations: '+' zoom plus (finer), '-' zoom minus, '>' next division, '<' previous division.
    const std::string toFinest = "+++++";
    struct Case
    {
        const char *why;
        std::string operations;
        int level;
        QTime start;
    };
    // The expected starts follow from two rules: a view ends no later than midnight, and it starts
    // on a whole division. From 10:35, which is 127 steps of 5 minutes, a change to 10-minute
    // divisions goes down to 10:30. At 60 minutes a view is 12 hours long, so 14 steps forward
    // stop at 12:00.
    const Case cases[] = {
        {"three zooms from midnight give 15-minute divisions", "+++", 3, QTime(0, 0)},
        {"zoom plus at the finest level changes nothing", "++++++", 5, QTime(0, 0)},
        {"zoom minus at the day view changes nothing", "-", 0, QTime(0, 0)},
        {"the day view cannot scroll", "><", 0, QTime(0, 0)},
        // 23:00 is division 276 of 5 minutes; twelve divisions of 10 minutes must still fit in the day.
        {"zoom minus at 23:00 ends the view at midnight", toFinest + std::string(276, '>') + "-", 4,
         QTime(22, 0)},
        {"zoom minus at 10:35 starts on a whole division", toFinest + std::string(127, '>') + "-", 4,
         QTime(10, 30)},
        {"scrolling back stops at midnight", "++<<<", 2, QTime(0, 0)},
        {"scrolling forward stops at the end of the day", "+" + std::string(14, '>'), 1, QTime(12, 0)},
        {"zoom plus keeps the start", "+" + std::string(12, '>') + "+", 2, QTime(12, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        makeTimeline(1000);
        for (const char op : c.operations) {
            // Mind the slot names: btnZoomOut() raises the zoom level and btnZoomIn() lowers it,
            // while btnNext() moves to earlier times.
            switch (op) {
            case '+':
                m_timeline->btnZoomOut();
                break;
            case '-':
                m_timeline->btnZoomIn();
                break;
            case '>':
                m_timeline->btnForward();
                break;
            case '<':
                m_timeline->btnNext();
                break;
            }
        }
        EXPECT_EQ(m_timeline->zoomLevel(), c.level);
        EXPECT_EQ(m_timeline->startTime(), c.start);
    }
}

TEST_F(TimelineRuler, DraggingTheRulerScrollsTheView)
{
    makeTimeline(1000);
    const int p = divisionWidth(1000);
    m_timeline->btnZoomOut(); // 12 hours of 60-minute divisions
    const auto dragRuler = [&](int fromX, int dx) {
        moveTo(QPoint(fromX, 15));
        QTest::mousePress(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 15));
        // Small steps, as a hand moves the mouse.
        for (int moved = 0; moved != dx;) {
            // The last step is cut to what remains, so moved meets dx exactly and the loop ends:
            // -231 takes 46 steps of -5 and one of -1.
            moved += dx > 0 ? std::min(5, dx - moved) : std::max(-5, dx - moved);
            moveTo(QPoint(fromX + moved, 15), Qt::LeftButton);
        }
        QTest::mouseRelease(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX + dx, 15));
    };
    dragRuler(700, 300);
    EXPECT_EQ(m_timeline->startTime(), QTime(0, 0)) << "the first division of the day stays put";
    EXPECT_EQ(m_timeline->GetStartSecondTime(), 0);

    dragRuler(700, -(3 * p + p / 2));
    // With p 66 the drag is 231 pixels, three and a half hours. The left edge then lies inside a
    // division, and startTime() reports the first whole one in view, 04:00, while
    // GetStartSecondTime() reports the edge itself.
    EXPECT_EQ(m_timeline->startTime(), QTime(4, 0)) << "three and a half divisions to the left";
    const int shownStart = m_timeline->GetStartSecondTime();
    EXPECT_GT(shownStart, 3 * 3600);
    EXPECT_LT(shownStart, 4 * 3600);
    QTime atLeft(0, 0, 0);
    ASSERT_TRUE(m_timeline->GetCurTimeByPos(120, atLeft));
    EXPECT_EQ(atLeft.msecsSinceStartOfDay() / 1000, shownStart);

    // 600 pixels are about nine divisions, more than the view has moved, so the scroll must stop
    // at midnight.
    dragRuler(200, 600);
    EXPECT_EQ(m_timeline->startTime(), QTime(0, 0));
    EXPECT_EQ(m_timeline->GetStartSecondTime(), 0);
}

TEST_F(TimelineRuler, CompareTimeOrdersYearToSecond)
{
    const auto at = [](int y, int mo, int d, int h, int mi, int s, int mark = 0) {
        DateTime t;
        t.year = uint16_t(y);
        t.month = uint8_t(mo);
        t.day = uint8_t(d);
        t.hour = uint8_t(h);
        t.minute = uint8_t(mi);
        t.second = uint8_t(s);
        t.reserved = uint8_t(mark);
        return t;
    };
    struct Case
    {
        const char *why;
        DateTime a, b;
        int want;
    };
    // The earliest field that differs decides, from year down to second, and the result is 1, 0 or
    // -1. The mark kept in reserved takes no part.
    const Case cases[] = {
        {"equal", at(2026, 12, 14, 10, 0, 0), at(2026, 12, 14, 10, 0, 0), 0},
        {"daylight mark ignored", at(2026, 12, 14, 10, 0, 0, 1), at(2026, 12, 14, 10, 0, 0, 2), 0},
        {"later second", at(2026, 12, 14, 10, 0, 1), at(2026, 12, 14, 10, 0, 0), 1},
        {"earlier day outweighs later hour", at(2026, 12, 13, 23, 0, 0), at(2026, 12, 14, 1, 0, 0), -1},
        {"later year outweighs earlier month", at(2027, 1, 1, 0, 0, 0), at(2026, 12, 31, 23, 59, 59), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Widget_Playback_TimeCtrl::compareTime(c.a, c.b), c.want);
    }
}
