// Clicks and drags on the timeline: seeks per row, the synchronous pointer and the clip rubber band.
#include <QSignalSpy>
#include <QTest>

#include "TimelineFixture.h"

using kxtest::segment;
using kxtest::TimelineTest;

namespace {
// Clicks and drags at widget positions and checks the seeks, clip selections and hover texts that
// result. The fixture fills rows 0, 1 and 3 and leaves row 2 empty, so a test can tell a row
// without recordings from a time outside them. Signals are gathered by a spy and drained into Seek
// values after each step. Expected times are computed from the clicked pixel by timeAt(), not from
// the clock text, because one pixel of the day view spans about 109 seconds.
struct Seek
{
    QTime time;
    int window;
};

// Copies the recorded signals and empties the spy, so a call reports just the seeks made since the
// previous one.
std::vector<Seek> seeksOf(QSignalSpy &spy)
{
    std::vector<Seek> seeks;
    for (const QList<QVariant> &args : spy)
        seeks.push_back({args.at(0).toTime(), args.at(1).toInt()});
    spy.clear();
    return seeks;
}
} // namespace

class TimelineMouse : public TimelineTest
{
protected:
    void SetUp() override
    {
        // The segments can be added only once the timeline exists. Window 0 has a gap from 03:00
        // to 04:00, and window 3 has the latest end, 20:00; the tests below depend on both.
        makeTimeline(1000);
        m_timeline->AddWndRecTime(0, segment("02:00:00", "03:00:00", 1, Qt::green));
        m_timeline->AddWndRecTime(0, segment("04:00:00", "06:00:00", 2, Qt::red));
        m_timeline->AddWndRecTime(1, segment("08:00:00", "10:00:00", 1, Qt::green));
        m_timeline->AddWndRecTime(3, segment("12:00:00", "20:00:00", 4, Qt::yellow));
    }

    // The time the ruler's scale gives at a widget x of the day view (W 1000: 66 pixels per 2 hours).
    static QTime timeAt(int x) { return QTime(0, 0, 0).addSecs(7200 * (x - 120) / 66); }
};

TEST_F(TimelineMouse, ClickInARowSeeksThatWindowInsideItsRecordings)
{
    QSignalSpy spy(m_timeline.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    struct Case
    {
        const char *why;
        QPoint at;
        int window; // -1: no seek
    };
    // The y values fit bands of 25 pixels from y 30: row 0 ends at 54, row 1 covers 55 to 79, row
    // 2 starts at 80. The band's very first line, y 30, gives no seek, nor does x 120. The ruler
    // ends at x 911 (12 * 66 + 119), so 917 is past it.
    const Case cases[] = {
        {"row 0 in its second segment", {xOf("05:00:00"), 40}, 0},
        {"row 0 between its segments still seeks", {xOf("03:30:00"), 40}, 0},
        {"row 1", {xOf("09:00:00"), 65}, 1},
        {"row 3", {xOf("16:00:00"), 115}, 3},
        {"the gap under a bar belongs to the row above", {xOf("05:00:00"), 52}, 0},
        {"the last pixel row of a row band", {xOf("09:00:00"), 79}, 1},
        {"before the window's first begin", {xOf("01:00:00"), 40}, -1},
        {"after the window's last end", {xOf("07:00:00"), 40}, -1},
        {"a row without recordings", {xOf("09:00:00"), 90}, -1},
        {"the first pixel row of the rows area", {xOf("05:00:00"), 30}, -1},
        {"the ruler band", {xOf("05:00:00"), 15}, -1},
        {"the label column", {60, 40}, -1},
        {"the first ruler column", {120, 40}, -1},
        {"right of the ruler", {12 * 66 + 125, 40}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        click(c.at);
        const std::vector<Seek> seeks = seeksOf(spy);
        if (c.window < 0) {
            EXPECT_TRUE(seeks.empty());
            // With no seek expected, the checks below would index an empty vector.
            continue;
        }
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].window, c.window);
        // For example, x 285 gives 7200 * 165 / 66 = 18000 seconds, exactly 05:00:00, while x 286
        // gives 18109, or 05:01:49.
        EXPECT_EQ(seeks[0].time, timeAt(c.at.x()));
    }
}

TEST_F(TimelineMouse, NoSeekAcrossRowsOrInClipMode)
{
    QSignalSpy spy(m_timeline.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    // Both ends lie inside recordings of their own rows, so the change of row is what stops the
    // seek.
    drag(QPoint(xOf("05:00:00"), 40), QPoint(xOf("09:00:00"), 65));
    EXPECT_TRUE(seeksOf(spy).empty()) << "released in another row";

    drag(QPoint(xOf("04:30:00"), 40), QPoint(xOf("05:30:00"), 40));
    std::vector<Seek> seeks = seeksOf(spy);
    ASSERT_EQ(seeks.size(), 1u) << "a drag along the row seeks where it ends";
    EXPECT_EQ(seeks[0].time, timeAt(xOf("05:30:00")));

    m_timeline->setVideoClipModel(true);
    click(QPoint(xOf("05:00:00"), 40));
    // Clip mode must win over the synchronous pointer too, which would otherwise seek from nearly
    // any place in the rows.
    m_timeline->ShowPointer(0, true, true);
    click(QPoint(xOf("05:00:00"), 40));
    EXPECT_TRUE(seeksOf(spy).empty());
}

TEST_F(TimelineMouse, OneRowViewSeeksTheCurrentWindow)
{
    QSignalSpy spy(m_timeline.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    m_timeline->setSearchChlNum(1);
    m_timeline->setCurSelWnd(3);
    // With one row shown, y 40 stands for window 3 instead of window 0. The time 18:00 proves it:
    // window 0's recordings end at 06:00.
    click(QPoint(xOf("18:00:00"), 40));
    std::vector<Seek> seeks = seeksOf(spy);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].window, 3);
    EXPECT_EQ(seeks[0].time, timeAt(xOf("18:00:00")));

    // Zooming in brings the clicked time into view: no later than the start of the tenth division.
    m_timeline->btnZoomOut();
    // Nine one-hour divisions before 18:00 is 09:00, which puts the clicked time at the start of
    // the tenth.
    EXPECT_EQ(m_timeline->startTime(), QTime(9, 0));

    // The 12-hour view from 09:00: 33 pixels an hour.
    click(QPoint(120 + 66 * 5, 40));
    seeks = seeksOf(spy);
    ASSERT_EQ(seeks.size(), 1u);
    // Five divisions of 66 pixels, one hour each, lead from 09:00 to 14:00.
    EXPECT_EQ(seeks[0].time, QTime(14, 0));
    click(QPoint(120 + 66 * 2, 40)); // 11:00, before window 3's recordings
    EXPECT_TRUE(seeksOf(spy).empty());
}

TEST_F(TimelineMouse, SynchronousPointerSeeksEveryWindowBeforeTheLatestEnd)
{
    QSignalSpy spy(m_timeline.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    m_timeline->ShowPointer(0, true, true);
    struct Case
    {
        const char *why;
        QPoint at;
        bool seeks;
    };
    // The limit is 20:00, the end of window 3, whichever row is clicked. There is no lower limit:
    // 01:00 comes before the first begin, 02:00, and still seeks.
    const Case cases[] = {
        {"a row without recordings, before every begin", {xOf("01:00:00"), 90}, true},
        {"between recordings", {xOf("11:00:00"), 40}, true},
        {"after the latest end of all windows", {xOf("21:00:00"), 65}, false},
        {"outside the rows", {xOf("11:00:00"), 15}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        click(c.at);
        const std::vector<Seek> seeks = seeksOf(spy);
        ASSERT_EQ(seeks.size(), c.seeks ? 1u : 0u);
        if (c.seeks) {
            // A window of -1 addresses all windows at once.
            EXPECT_EQ(seeks[0].window, -1);
            EXPECT_EQ(seeks[0].time, timeAt(c.at.x()));
        }
    }
}

TEST_F(TimelineMouse, RubberBandCoversRowsByItsEndAndCountsTheRecordedOnes)
{
    // Rows 0, 1 and 3 hold recordings (SetUp); row 2 does not.
    struct Case
    {
        const char *why;
        int endY;
        int mask;
    };
    const Case cases[] = {
        {"ends in row 0", 40, 0b0001},
        {"ends in row 1", 60, 0b0011},
        {"ends in row 2: the row without recordings does not count", 80, 0b0011},
        {"ends in row 3", 110, 0b1011},
        {"ends below the rows: clamped to the last", 200, 0b1011},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Drops the selection of the previous case, so the mask and times below come from this
        // drag alone.
        m_timeline->setVideoClipArgument();
        m_timeline->setVideoClipModel(true);
        grab(); // the rows holding recordings are taken as they are painted
        drag(QPoint(xOf("10:00:00"), 40), QPoint(xOf("12:00:00"), c.endY));
        // The result is a bit mask, not a number of rows: bit n stands for row n. Ending in row 3
        // covers rows 0 to 3, and without the empty row 2 that leaves 0b1011.
        EXPECT_EQ(m_timeline->GetCutCheckCount(), c.mask);
        EXPECT_EQ(m_timeline->getCutStartTime(), timeAt(xOf("10:00:00")));
        EXPECT_EQ(m_timeline->getCutEndTime(), timeAt(xOf("12:00:00")));
    }
}

TEST_F(TimelineMouse, RubberBandOverRowsZeroToTwo)
{
    m_timeline->ClearWndRecFile(1);
    m_timeline->ClearWndRecFile(3);
    m_timeline->AddWndRecTime(2, segment("09:00:00", "13:00:00", 1, Qt::green));
    QSignalSpy resets(m_timeline.get(), &Widget_Playback_TimeCtrl::ResetVideoClipRequest);
    m_timeline->setVideoClipModel(true);
    // Must follow the changes to the recordings above, as painting picks up which rows count.
    grab();

    // Right to left: the same rows, the start text is the later time.
    drag(QPoint(xOf("12:00:00"), 40), QPoint(xOf("10:00:00"), 80));
    EXPECT_EQ(m_timeline->GetCutCheckCount(), 0b101);
    EXPECT_EQ(m_timeline->getCutStartTime(), timeAt(xOf("12:00:00")));
    EXPECT_EQ(m_timeline->getCutEndTime(), timeAt(xOf("10:00:00")));
    EXPECT_EQ(resets.count(), 0);

    // The selection lies over the recorded rows 0 and 2 only.
    const QImage shot = grab();
    // At 11:00 row 0 has no segment and row 2 is green, so the band shows up as any change from
    // the bare bar in one and from green in the other.
    EXPECT_NE(shot.pixelColor(xOf("11:00:00"), rowTop(0) + 10), kBarColour);
    EXPECT_NE(shot.pixelColor(xOf("11:00:00"), rowTop(2) + 10), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(xOf("11:00:00"), rowTop(1) + 10), kBarColour);
    EXPECT_EQ(shot.pixelColor(xOf("11:00:00"), rowTop(3) + 10), kBarColour);
    // 12:30 is still inside window 2's recording but past the band's edge at 12:00, so the segment
    // colour must be unchanged.
    EXPECT_EQ(shot.pixelColor(xOf("12:30:00"), rowTop(2) + 10), QColor(Qt::green)) << "right of the band";

    // A press elsewhere drops the selection; its release asks for the clip to be reset.
    click(QPoint(xOf("16:00:00"), 40));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grab().pixelColor(xOf("11:00:00"), rowTop(0) + 10), kBarColour);

    m_timeline->setVideoClipArgument();
    EXPECT_EQ(m_timeline->GetCutCheckCount(), 0);
    EXPECT_FALSE(m_timeline->getCutStartTime().isValid());
    EXPECT_FALSE(m_timeline->getCutEndTime().isValid());
}

TEST_F(TimelineMouse, HoverTextShowsTheTimeUnderTheMouse)
{
    moveTo(QPoint(xOf("05:00:00"), 40));
    EXPECT_EQ(m_timeline->hoverText(), timeAt(xOf("05:00:00")).toString(QStringLiteral("hh:mm:ss")));
    moveTo(QPoint(60, 40));
    EXPECT_TRUE(m_timeline->hoverText().isEmpty());
    // Brings the text back first; otherwise the Leave event would be tested on a text that is
    // already empty.
    moveTo(QPoint(xOf("05:00:00"), 40));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_timeline.get(), &leave);
    EXPECT_TRUE(m_timeline->hoverText().isEmpty());
}
