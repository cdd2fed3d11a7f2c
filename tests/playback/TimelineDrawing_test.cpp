// What the timeline draws, read back from grabs at the places the ruler's scale gives.
#include <QTest>

#include "settings/KXAppSettings.h"
#include "TimelineFixture.h"

using kxtest::segment;
using kxtest::TimelineTest;

// Probes are computed from the ruler's scale and the row tops, so they follow the layout. The
// colour checks need exact matches, which is why they aim inside flat areas and not at edges.
class TimelineDrawing : public TimelineTest
{
protected:
    // The tests pass the same 1000 to divisionWidth(); change both together or the ruler positions
    // no longer match.
    void SetUp() override { makeTimeline(1000); }

    // The colour in the middle of a row's bar at a time of day.
    QColor at(const char *time, int row) const { return pixel(xOf(time), rowTop(row) + 10); }
};

// Each segment lasts 90 minutes and is followed by a 30-minute gap, so the probe just left of a
// segment meets bare bar and not the previous colour.
TEST_F(TimelineDrawing, SegmentsTakeTheirRecordTypeColours)
{
    struct Case
    {
        const char *begin, *end;
        uint32_t type;
        QColor colour;
    };
    // The record-type colours the day search gives segments.
    const Case cases[] = {
        {"01:00:00", "02:30:00", 1, QColor(0, 255, 0)},
        {"03:00:00", "04:30:00", 2, QColor(255, 0, 0)},
        {"05:00:00", "06:30:00", 4, QColor(255, 255, 0)},
        {"07:00:00", "08:30:00", 8, QColor(0, 129, 199)},
        {"09:00:00", "10:30:00", 16, QColor(0, 102, 178)},
        {"11:00:00", "12:30:00", 128, QColor(50, 160, 225)},
        {"13:00:00", "14:30:00", 256, QColor(177, 0, 0)},
        {"15:00:00", "16:30:00", 65536, QColor(158, 51, 255)},
        {"17:00:00", "18:30:00", 524288, QColor(6, 6, 251)},
        {"19:00:00", "20:30:00", 2147483647, QColor(255, 120, 0)},
    };
    for (const Case &c : cases)
        m_timeline->AddWndRecTime(2, segment(c.begin, c.end, c.type, c.colour));
    // One grab serves all cases, so every segment has to be added before it.
    const QImage shot = grab();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.begin);
        // For the first case this is the place of 01:45, halfway between 01:00 and 02:30.
        const int middle = (xOf(c.begin) + xOf(c.end)) / 2;
        EXPECT_EQ(shot.pixelColor(middle, rowTop(2) + 10), c.colour);
        EXPECT_EQ(shot.pixelColor(xOf(c.begin) + 2, rowTop(2) + 1), c.colour) << "top of the bar";
        EXPECT_EQ(shot.pixelColor(xOf(c.begin) + 2, rowTop(2) + 19), c.colour) << "bottom of the bar";
        // Offsets 1 and 19 are still inside the bar and 21 is below it, so this must be the
        // background between rows.
        EXPECT_EQ(shot.pixelColor(xOf(c.begin) + 2, rowTop(2) + 21), QColor(245, 247, 248))
            << "below the bar";
        EXPECT_EQ(shot.pixelColor(xOf(c.begin) - 3, rowTop(2) + 10), kBarColour) << "before the segment";
    }
    // The segments were given to window 2 alone; the same time in the other rows must stay empty.
    for (int row : {0, 1, 3})
        EXPECT_EQ(shot.pixelColor(xOf("02:00:00"), rowTop(row) + 10), kBarColour) << "row " << row;
}

// Segments are added in a fixed order because each is cut against what its row already holds. In
// row 0, red asks for 10:30 to 11:30 but green runs until 11:00, so red shows from 11:00 to 11:30.
// Yellow, 10:15 to 10:45, has nothing left to show.
TEST_F(TimelineDrawing, OverlappingSegmentsStartWhereTheEarlierOneEnded)
{
    const QColor green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0);
    m_timeline->AddWndRecTime(0, segment("10:00:00", "11:00:00", 1, green));
    m_timeline->AddWndRecTime(0, segment("10:30:00", "11:30:00", 2, red));
    m_timeline->AddWndRecTime(0, segment("10:15:00", "10:45:00", 4, yellow)); // inside what came before
    // A higher priority type may not reach back into a lower one's span; a lower one never covers a higher.
    m_timeline->AddWndRecTime(1, segment("14:00:00", "16:00:00", 2, red));
    // The red segment holds the row until 16:00, so this one is visible from 16:00 to 18:00 only.
    // That is why 15:30 is expected red and 17:00 green.
    m_timeline->AddWndRecTime(1, segment("15:00:00", "18:00:00", 1, green));

    struct Case
    {
        const char *why;
        const char *time;
        int row;
        QColor want;
    };
    const Case cases[] = {
        {"the first segment", "10:10:00", 0, green},
        {"the skipped segment draws nothing", "10:20:00", 0, green},
        {"the later segment does not reach back", "10:45:00", 0, green},
        {"the later segment from the earlier end on", "11:15:00", 0, red},
        {"after both", "11:45:00", 0, kBarColour},
        {"the alarm segment", "15:30:00", 1, red},
        {"the normal segment after the alarm's end", "17:00:00", 1, green},
    };
    const QImage shot = grab();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(shot.pixelColor(xOf(c.time), rowTop(c.row) + 10), c.want);
    }
}

// A segment whose begin equals its end must still be visible: it takes two pixels, the one at its
// time and the next. The second half checks clipping at both ends of a shortened view.
TEST_F(TimelineDrawing, ZeroLengthAndOutOfViewSegments)
{
    const QColor blue(0, 102, 178);
    m_timeline->AddWndRecTime(0, segment("12:00:00", "12:00:00", 16, blue));
    m_timeline->AddWndRecTime(1, segment("00:30:00", "01:30:00", 1, Qt::green));
    m_timeline->AddWndRecTime(1, segment("01:30:00", "02:00:00", 1, Qt::green)); // ends at the view's start
    m_timeline->AddWndRecTime(1, segment("08:30:00", "09:30:00", 1, Qt::green));
    // Starts inside the later view of 02:00 to 08:00 and runs past its end, so it has to be cut at
    // the right.
    m_timeline->AddWndRecTime(2, segment("05:00:00", "09:00:00", 2, Qt::red));
    const int noon = xOf("12:00:00");
    QImage shot = grab();
    EXPECT_EQ(shot.pixelColor(noon - 1, rowTop(0) + 10), kBarColour);
    EXPECT_EQ(shot.pixelColor(noon, rowTop(0) + 10), blue);
    EXPECT_EQ(shot.pixelColor(noon + 1, rowTop(0) + 10), blue);
    EXPECT_EQ(shot.pixelColor(noon + 2, rowTop(0) + 10), kBarColour);

    // The 6-hour view from 02:00 shows none of row 1's segments, and row 2's only up to the ruler's end.
    m_timeline->btnZoomOut();
    // Each call shortens the span shown; after two, the twelve divisions stand for 30 minutes
    // each, 6 hours in all.
    m_timeline->btnZoomOut();
    for (int i = 0; i < 4; ++i)
        m_timeline->btnForward();
    // The fixture's own scale has to be set by hand to match the zoom, or xOf() would give places
    // for the old one.
    m_scaleMinutes = 30;
    ASSERT_EQ(m_timeline->startTime(), QTime(2, 0));
    shot = grab();
    const int viewStart = 2 * 3600;
    // The ruler starts at x 120, so its last pixel is 120 + 12 divisions - 1. A division of 70
    // pixels would put it at 959.
    const int rulerEnd = 12 * divisionWidth(1000) + 119;
    // The whole row is scanned because a badly clipped segment could leave a stray pixel anywhere.
    // ASSERT stops at the first one instead of reporting hundreds.
    for (int x = 120; x <= rulerEnd; ++x)
        ASSERT_EQ(shot.pixelColor(x, rowTop(1) + 10), kBarColour) << "x " << x;
    // 06:00 is four hours after the view's start, which is eight 30-minute divisions from the
    // ruler's left end.
    EXPECT_EQ(shot.pixelColor(xOf(kxtest::secondsOf("06:00:00"), viewStart), rowTop(2) + 10),
              QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(rulerEnd, rowTop(2) + 10), QColor(Qt::red));
    // The row's bar goes on beyond the ruler, but a segment may not follow it there.
    EXPECT_EQ(shot.pixelColor(rulerEnd + 5, rowTop(2) + 10), kBarColour);
}

// Showing a pointer and placing it are separate calls: a position given to a hidden pointer draws
// nothing, and one for an unknown window must be ignored without harm.
TEST_F(TimelineDrawing, PointersShowWhereTheWindowsPlay)
{
    m_timeline->ShowPointer(1, true, false);
    m_timeline->SetPointerPos(1, 6, 0, 0, false);
    m_timeline->SetPointerPos(2, 9, 0, 0, false);  // its pointer is not shown
    m_timeline->SetPointerPos(40, 9, 0, 0, false); // no such window
    QImage shot = grab();
    EXPECT_EQ(shot.pixelColor(xOf("06:00:00"), rowTop(1) + 10), kPointerColour);
    EXPECT_EQ(shot.pixelColor(xOf("06:00:00"), rowTop(0) + 10), kBarColour) << "only in its own row";
    EXPECT_EQ(shot.pixelColor(xOf("06:00:00") + 2, rowTop(1) + 10), kBarColour) << "one pixel wide";
    EXPECT_EQ(shot.pixelColor(xOf("09:00:00"), rowTop(2) + 10), kBarColour);

    // The old place must return to the bar colour, so a move may not leave a trail.
    m_timeline->SetPointerPos(1, 7, 0, 0, false);
    shot = grab();
    EXPECT_EQ(shot.pixelColor(xOf("06:00:00"), rowTop(1) + 10), kBarColour) << "moved away";
    EXPECT_EQ(shot.pixelColor(xOf("07:00:00"), rowTop(1) + 10), kPointerColour);

    // The common pointer of synchronous playback crosses every row and hides the windows' own.
    m_timeline->ShowPointer(0, true, true);
    // With the last argument true the position belongs to the common pointer, so it appears in all
    // four rows although the window given is 0.
    m_timeline->SetPointerPos(0, 20, 0, 0, true);
    shot = grab();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(shot.pixelColor(xOf("20:00:00"), rowTop(row) + 10), kPointerColour) << "row " << row;
    // Window 1 still has its pointer switched on at 07:00; it is just not drawn while the common
    // one is shown.
    EXPECT_EQ(shot.pixelColor(xOf("07:00:00"), rowTop(1) + 10), kBarColour);
}

// Row 3 holds no segments, so the probe reads the bare bar. The flags are changed on an existing
// timeline, which must pick them up at its next paint.
TEST_F(TimelineDrawing, RowBarColourFollowsTheLookFlags)
{
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    struct Case
    {
        const char *why;
        bool green, dark;
        QColor want;
    };
    const Case cases[] = {
        {"plain", false, false, QColor(199, 214, 222)},
        {"green look", true, false, QColor(211, 229, 218)},
        {"dark look", false, true, QColor(65, 67, 69)},
        {"green wins over dark", true, true, QColor(211, 229, 218)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        settings->setFlag(KXAppSettings::customerGreenStyle, c.green);
        settings->setFlag(KXAppSettings::customerDarkStyle, c.dark);
        EXPECT_EQ(at("05:00:00", 3), c.want);
    }
    // The settings object is shared by the whole process, so flags left on would change the bar
    // colour other tests expect. The checks in the loop are EXPECTs, so a wrong colour does not
    // skip this reset.
    settings->setFlag(KXAppSettings::customerGreenStyle, false);
    settings->setFlag(KXAppSettings::customerDarkStyle, false);
}

// In the one-row view, row 0 no longer means window 0: it shows the selected window, here 5, whose
// segments were added before the view changed. Window 0's segment must disappear.
TEST_F(TimelineDrawing, OneRowViewShowsTheCurrentWindow)
{
    m_timeline->AddWndRecTime(0, segment("01:00:00", "03:00:00", 1, Qt::green));
    m_timeline->AddWndRecTime(5, segment("04:00:00", "06:00:00", 2, Qt::red));
    m_timeline->setSearchChlNum(1);
    m_timeline->setCurSelWnd(5);
    EXPECT_EQ(m_timeline->height(), 55);
    EXPECT_TRUE(m_timeline->m_bSingleWnd);
    const QImage shot = grab();
    EXPECT_EQ(shot.pixelColor(xOf("05:00:00"), rowTop(0) + 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(xOf("02:00:00"), rowTop(0) + 10), kBarColour);
}

// QFontInfo reports the face actually matched, whereas QFont would just repeat the requested name.
// A substitute with other glyph widths would shift the labels the drawing tests look for.
TEST(TimelineFont, ArialResolvesToAMetricCompatibleFace)
{
    const QFontInfo info(QFont(QStringLiteral("Arial"), 10));
    EXPECT_TRUE(info.family() == QLatin1String("Arial") || info.family() == QLatin1String("Liberation Sans"))
        << info.family().toStdString();
}

TEST_F(TimelineDrawing, RulerLabelsSitOnTheDivisionBoundaries)
{
    const QColor head(245, 247, 248);
    const int p = divisionWidth(1000);
    // Looks for any pixel that differs from the header background in a box 31 pixels wide and 10
    // high around the centre. It proves that something is drawn there, not which text.
    const auto inked = [&](const QImage &shot, int centre) {
        for (int x = centre - 15; x <= centre + 15; ++x) {
            for (int y = 12; y <= 21; ++y) {
                if (shot.pixelColor(x, y) != head)
                    return true;
            }
        }
        return false;
    };
    QImage shot = grab();
    // Twelve divisions have thirteen boundaries, so both ends of the ruler carry a label.
    for (int i = 0; i <= 12; ++i)
        EXPECT_TRUE(inked(shot, 120 + p * i)) << "label " << i;
    EXPECT_FALSE(inked(shot, 120 + p / 2)) << "between two labels";

    // With the ruler dragged part of a division, the label past the right end is left out.
    m_timeline->btnZoomOut();
    // Moving the view on leaves earlier time to its left, which the drag to the right then brings
    // in.
    m_timeline->btnForward();
    moveTo(QPoint(400, 15));
    QTest::mousePress(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 15));
    // The move has to come between press and release with the button held, or it would be a hover
    // and not a drag. Half a division puts each label midway between its former neighbours.
    moveTo(QPoint(400 + p / 2, 15), Qt::LeftButton);
    QTest::mouseRelease(m_timeline.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400 + p / 2, 15));
    // The header buttons lie over that place: the timeline's own drawing only.
    shot = QImage(m_timeline->size(), QImage::Format_ARGB32);
    // DrawChildren is left out of the flags, which keeps the buttons off the picture.
    // DrawWindowBackground has the background painted into the image, whose pixels start
    // uninitialised.
    m_timeline->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(inked(shot, 120 + p / 2 + p * i)) << "label " << i;
    EXPECT_FALSE(inked(shot, 120 + p / 2 + p * 12));
}

// Two rows above the bar only the mark can change the ruler band's colour at the pointer's place,
// and six pixels to the left the band must be untouched, which bounds the mark's width.
TEST_F(TimelineDrawing, PointerCarriesItsMarkAboveTheBar)
{
    m_timeline->ShowPointer(0, true, false);
    m_timeline->SetPointerPos(0, 12, 0, 0, false);
    const QImage shot = grab();
    const int x = xOf("12:00:00");
    // The mark lies over the ruler band's last rows and the bar's first.
    EXPECT_NE(shot.pixelColor(x, rowTop(0) - 2), QColor(245, 247, 248));
    EXPECT_EQ(shot.pixelColor(x - 6, rowTop(0) - 2), QColor(245, 247, 248));
}
