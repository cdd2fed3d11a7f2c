// Per-window state: segment lists, index checks, the fisheye timeline's copy of one window and the end of
// its recording.
#include <QSignalSpy>
#include <QTest>

#include "TimelineFixture.h"

using kxtest::segment;
using kxtest::TimelineTest;

// Each test gets its own timeline from makeTimeline(1000). FisheyeTimelineTakesOverOneWindow
// resizes its second timeline to 1000 as well, because it applies the fixture's xOf() and rowTop()
// to that widget's picture too.
class TimelineWindows : public TimelineTest
{
protected:
    void SetUp() override { makeTimeline(1000); }
};

TEST_F(TimelineWindows, ListsKeepCopiesInTheOrderAdded)
{
    _recfile_info_t first = segment("01:00:00", "02:00:00", 1, Qt::green);
    m_timeline->AddWndRecTime(4, first);
    // Added second although it starts earlier (00:10 against 01:00), so finding it at index 1
    // shows that the list isn't sorted by time.
    m_timeline->AddWndRecTime(4, segment("00:10:00", "00:20:00", 2, Qt::red));
    first.detail.type = 99; // the timeline holds its own copy
    ASSERT_EQ(m_timeline->GetWndRecFileNum(4), 2);
    const QList<_recfile_info_t> *list = m_timeline->getAllRecFiles(4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->at(0).detail.type, 1u);
    EXPECT_EQ(list->at(1).detail.begin.minute, 10);

    m_timeline->ClearWndRecFile(4);
    EXPECT_EQ(m_timeline->getAllRecFilesCount(4), 0);
    // Only the address is compared with the one taken before clearing: the list must be emptied in
    // place, so that code holding the pointer finds no entries instead of a replaced list.
    EXPECT_EQ(m_timeline->getAllRecFiles(4), list) << "the list itself stays, for the download cuts";
}

TEST_F(TimelineWindows, WindowIndexesOutsideTheRangeAreRefused)
{
    // The test binary's main() sets the window count to 16, so -1 and 16 are the nearest indexes
    // on either side of 0 to 15.
    for (const int wnd : {-1, 16, 1000}) {
        SCOPED_TRACE(wnd);
        m_timeline->AddWndRecTime(wnd, segment("01:00:00", "02:00:00", 1, Qt::green));
        m_timeline->ClearWndRecFile(wnd);
        m_timeline->SetPointerPos(wnd, 1, 0, 0, false);
        m_timeline->SetPointerPos(wnd, 1, 0, 0, true);
        m_timeline->ShowPointer(wnd, true, false);
        m_timeline->setRectType(wnd, 2);
        EXPECT_EQ(m_timeline->getAllRecFilesCount(wnd), 0);
        EXPECT_EQ(m_timeline->getAllRecFiles(wnd), nullptr);
        EXPECT_EQ(m_timeline->getWndRecTime(wnd), nullptr);
        EXPECT_FALSE(m_timeline->IsValidTime(wnd, QTime(1, 30)));
    }
    // Painting once runs the drawing code over whatever the refused calls left behind.
    grab();
}

TEST_F(TimelineWindows, IsValidTimeNeedsRecordings)
{
    EXPECT_FALSE(m_timeline->IsValidTime(0, QTime(1, 30))) << "no recordings";
    m_timeline->AddWndRecTime(0, segment("01:00:00", "02:00:00", 1, Qt::green));
    m_timeline->AddWndRecTime(0, segment("05:00:00", "06:00:00", 1, Qt::green));
    // Before the first segment, inside it, in the gap and after the last one: all pass, so the
    // answer depends on the window having recordings and not on the time lying in one.
    for (const QTime &t : {QTime(0, 30), QTime(1, 30), QTime(3, 0), QTime(7, 0)})
        EXPECT_TRUE(m_timeline->IsValidTime(0, t)) << t.toString().toStdString();
}

TEST_F(TimelineWindows, FisheyeTimelineTakesOverOneWindow)
{
    m_timeline->AddWndRecTime(6, segment("10:00:00", "10:30:00", 1, Qt::green));
    m_timeline->AddWndRecTime(6, segment("11:00:00", "11:45:20", 2, Qt::red));
    m_timeline->ShowPointer(6, true, false);
    m_timeline->SetPointerPos(6, 10, 5, 0, false);
    // The fisheye dialog makes its timeline first; the window index passes between the next two calls.
    Widget_Playback_TimeCtrl fisheye;
    // With one channel the copied window 6 is drawn on the top row, which is why the colours below
    // are read at rowTop(0).
    fisheye.setSearchChlNum(1);
    fisheye.resize(1000, 55);
    fisheye.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fisheye));
    _WndInfo *source = m_timeline->getWndRecTime(6);
    ASSERT_NE(source, nullptr);
    fisheye.AddWndRecTimeFish(source);
    EXPECT_EQ(fisheye.GetCurSelWnd_(), 6);
    ASSERT_EQ(fisheye.GetWndRecFileNum(6), 2);
    EXPECT_NE(fisheye.getAllRecFiles(6), m_timeline->getAllRecFiles(6)) << "copies, not the same list";
    EXPECT_EQ(m_timeline->GetWndRecFileNum(6), 2) << "the source keeps its own";

    const QImage shot = fisheye.grab().toImage();
    EXPECT_EQ(shot.pixelColor(xOf("10:15:00"), rowTop(0) + 10), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(xOf("11:20:00"), rowTop(0) + 10), QColor(Qt::red));
    // 10:05 lies inside the green segment, so the pointer's colour here also shows that it is
    // painted over the segments.
    EXPECT_EQ(shot.pixelColor(xOf("10:05:00"), rowTop(0) + 10), kPointerColour) << "the pointer came along";

    // Playing on to the last segment's end stops the pointer there and reports it.
    QSignalSpy spy(&fisheye, &Widget_Playback_TimeCtrl::RecfileOutOfBounds);
    struct Case
    {
        QTime played;
        bool outOfBounds;
    };
    // The last segment ends at 11:45:20. Within minute 11:45 a second of 20 or more is reported,
    // so 11:45:59 counts, while 11:46:00 moves the pointer on as usual.
    const Case cases[] = {
        {QTime(11, 45, 19), false},
        {QTime(11, 45, 20), true},
        {QTime(11, 45, 59), true},
        {QTime(11, 46, 0), false}, // only the end's minute counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.played.toString().toStdString());
        spy.clear();
        fisheye.SetPointerPos(6, c.played.hour(), c.played.minute(), c.played.second(), false);
        // This has to be an ASSERT, since spy.at(0) below needs an entry.
        ASSERT_EQ(spy.count(), c.outOfBounds ? 1 : 0);
        if (c.outOfBounds) {
            EXPECT_EQ(spy.at(0).at(0).toInt(), 6);
        }
        // A reported time is not stored: after 11:45:19 is accepted, playing 11:45:20 raises the
        // signal and leaves pointerTime different from it.
        EXPECT_EQ(fisheye.getWndRecTime(6)->pointerTime == c.played, !c.outOfBounds);
    }
    spy.clear();
    // The fisheye timeline would report 11:45:30 and not store it; the source stores it. The spy
    // listens to the fisheye timeline, so its zero count shows that moving the source's pointer
    // doesn't reach the copy.
    m_timeline->SetPointerPos(6, 11, 45, 30, false);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m_timeline->getWndRecTime(6)->pointerTime, QTime(11, 45, 30)) << "not in fisheye mode";
}
