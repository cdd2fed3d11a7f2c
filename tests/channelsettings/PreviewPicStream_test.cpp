// The OSD picture widget: placing the labels (clamped), dragging them with the X pointer (the name wins
// where they overlap, a step past an edge is refused, a press outside both drags nothing), the time label's
// formats, pictures that do not decode and hiding the labels.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "channelsettings/PreviewPicStream.h"
#include "support/EventSink.h"
#include "support/Xdotool.h"

using kxdev_test::waitFor;

namespace {

// Gives each test a freshly built, visible widget, and drives it with the real X pointer through
// xdotool rather than with synthesised Qt events. The pointer is shared by the whole display, so
// other input during a drag would disturb the waits in drag().
class PicStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<PreviewPicStream>();
        // The expected coordinates below are worked out from 352 x 288, so a change here changes
        // the clamping and edge results too.
        widget->setFixedSize(352, 288);
        widget->move(60, 60);
        widget->show();
        // An X press goes to whatever window lies under the pointer, so the widget has to be on
        // screen before a test starts dragging.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }

    // Presses at a widget point with the X pointer, moves by (dx, dy) in steps and releases.
    void drag(QPoint from, QPoint by, int steps = 4)
    {
        // xdotool works in screen coordinates. The start point is fixed once, and later steps are
        // offsets from it rather than from the previous pointer position.
        const QPoint start = widget->mapToGlobal(from);
        auto at = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        ASSERT_TRUE(kxtest::xdotool(at(start)));
        // Pressing before the pointer has arrived would grab at the wrong place, so the press
        // waits until the cursor is exactly at the start.
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == start; }, 5000));
        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last step land exactly on start + by. For (40,
            // 30) in 4 steps the offsets are (10, 8), (20, 15), (30, 23) and (40, 30), as QPoint
            // rounds the halves.
            const QPoint p = start + by * i / steps;
            ASSERT_TRUE(kxtest::xdotool(at(p)));
            ASSERT_TRUE(waitFor([&] { return QCursor::pos() == p; }, 5000));
            // QCursor::pos() shows where the pointer is, not that the widget has handled the move,
            // so the event loop gets a moment to deliver it before the next step.
            QTest::qWait(20);
        }
        ASSERT_TRUE(kxtest::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        // Lets the release reach the widget before the caller reads the positions.
        QTest::qWait(50);
    }

    std::unique_ptr<PreviewPicStream> widget;
};

} // namespace

TEST_F(PicStream, InitPosClampsBothLabelsIntoTheWidget)
{
    widget->InitPos(QStringLiteral("Gate"), QPoint(-10, -4), QPoint(5000, 5000));
    EXPECT_EQ(widget->namePos, QPoint(0, 0));
    // The label's size depends on its text and font, so the lower right limit is computed from the
    // measured size.
    const QSize time = widget->timeLabelWidget()->size();
    EXPECT_EQ(widget->timePos, QPoint(352 - time.width(), 288 - time.height()));
    EXPECT_EQ(widget->timeLabelWidget()->pos(), widget->timePos);
    EXPECT_EQ(widget->nameLabelWidget()->text(), QStringLiteral("Gate"));
    QPoint p(400, -3);
    // The last two arguments are the size to keep inside: x = 400 is cut to 352 - 52 = 300, and y
    // = -3 is raised to 0.
    widget->ModifyPoint(p, 52, 10);
    EXPECT_EQ(p, QPoint(300, 0));
}

TEST_F(PicStream, DraggedLabelFollowsThePointerAndStopsShortOfTheEdge)
{
    widget->InitPos(QStringLiteral("Gate"), QPoint(50, 28), QPoint(100, 200));
    const QPoint grip = widget->nameLabelWidget()->geometry().center();
    // The label moves by the pointer's offset wherever it was gripped: (50, 28) plus (40, 30)
    // gives (90, 58).
    drag(grip, QPoint(40, 30));
    EXPECT_TRUE(waitFor([&] { return widget->namePos == QPoint(90, 58); }, 5000))
        << widget->namePos.x() << "," << widget->namePos.y();
    EXPECT_EQ(widget->nameLabelWidget()->pos(), QPoint(90, 58));
    EXPECT_EQ(widget->timePos, QPoint(100, 200)) << "the other label stays";

    // Two steps of 70 to the left: the first fits, the second would cross the edge and is refused, so the
    // label stops short of it.
    const QPoint grip2 = widget->nameLabelWidget()->geometry().center();
    // The offsets are -70 and -140. The first takes x from 90 to 20; the second would give -50, so
    // x stays 20 instead of being clamped to 0.
    drag(grip2, QPoint(-140, 0), 2);
    EXPECT_EQ(widget->namePos, QPoint(20, 58));
    EXPECT_EQ(widget->nameLabelWidget()->pos(), widget->namePos);
}

TEST_F(PicStream, PressOutsideBothLabelsDragsNothingAndOverlapTakesTheName)
{
    widget->InitPos(QStringLiteral("Gate"), QPoint(100, 100), QPoint(100, 100));
    drag(QPoint(300, 250), QPoint(-30, -30));
    EXPECT_EQ(widget->namePos, QPoint(100, 100));
    EXPECT_EQ(widget->timePos, QPoint(100, 100));
    // Two pixels inside the shared top left corner, so the press hits both labels and the widget
    // has to choose.
    drag(QPoint(102, 102), QPoint(20, 20));
    EXPECT_TRUE(waitFor([&] { return widget->namePos == QPoint(120, 120); }, 5000));
    EXPECT_EQ(widget->timePos, QPoint(100, 100));
}

TEST_F(PicStream, TimeFormatsTakeEffectWithTheNextUpdate)
{
    // Month and day differ and the hour is past noon, so the field order and the 12 or 24 hour
    // clock both show in the text.
    const QDateTime t(QDate(2026, 3, 4), QTime(15, 6, 7));
    widget->UpdataTime(t);
    EXPECT_EQ(widget->timeLabelWidget()->text(), QStringLiteral("03-04-2026 15:06:07"));
    widget->InitFormat(1, 1);
    EXPECT_EQ(widget->timeLabelWidget()->text(), QStringLiteral("03-04-2026 15:06:07"))
        << "not before an update";
    widget->UpdataTime(t);
    EXPECT_EQ(widget->timeLabelWidget()->text(), QStringLiteral("2026-03-04 03:06:07 PM"));
    widget->dateFormat = 3;
    // The extra second tells a skipped update from a repeated one: an accepted format would show
    // :08, while the text still ends in :07.
    widget->UpdataTime(t.addSecs(1));
    EXPECT_EQ(widget->timeLabelWidget()->text(), QStringLiteral("2026-03-04 03:06:07 PM"))
        << "outside the table";
}

TEST_F(PicStream, PicturesThatDoNotDecodeAreIgnored)
{
    EXPECT_TRUE(widget->picture().isNull());
    const QByteArray junk("not a picture");
    widget->drawPic(reinterpret_cast<const uchar *>(junk.constData()), junk.size());
    EXPECT_TRUE(widget->picture().isNull());
    // BMP stores these pixels without loss, so the colour can be compared exactly after the round
    // trip.
    QImage blue(32, 16, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(blue.save(&buffer, "BMP"));
    widget->drawPic(reinterpret_cast<const uchar *>(bmp.constData()), bmp.size());
    ASSERT_EQ(widget->picture().size(), QSize(32, 16));
    // Drawn over the whole widget, the aspect not kept.
    const QImage shot = widget->grab().toImage();
    // Keeping the 2:1 aspect would fill at most 352 x 176 pixels, which centred ends at y = 232.
    // Blue at y = 280 therefore needs the picture stretched to the full height.
    EXPECT_EQ(QColor(shot.pixel(340, 280)), QColor(Qt::blue));
}

TEST_F(PicStream, LabelsHideAndShowAtTheirPlaces)
{
    widget->InitPos(QStringLiteral("Gate"), QPoint(30, 40), QPoint(60, 70));
    widget->HideOrShowLab(false);
    EXPECT_FALSE(widget->nameLabelWidget()->isVisible());
    EXPECT_FALSE(widget->timeLabelWidget()->isVisible());
    widget->HideOrShowLab(true);
    EXPECT_TRUE(widget->nameLabelWidget()->isVisible());
    EXPECT_EQ(widget->nameLabelWidget()->pos(), QPoint(30, 40));
    EXPECT_EQ(widget->timeLabelWidget()->pos(), QPoint(60, 70));
}
