// The file player's digital zoom worked with the X pointer over the real player's picture: drags, nested
// drags, clicks and small moves against the part of the picture ffmpeg crops and scales, the selection drawn
// in red while dragging, and the zoom and fisheye buttons that exclude each other.
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "PlayerPicture.h"
#include "playback/KXPictureMouse.h"
#include "playback/Widget_Video.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/SSToolButton.h"

using namespace kxfiles_player_test;
using kxdev_test::waitFor;

namespace {

// ffmpeg's test pattern, its picture the surface's size: fine detail everywhere, so a part shown a few
// pixels off compares badly.
const QString kPattern = QStringLiteral("testsrc=size=704x528:rate=25");

class PlayerZoom : public PlayerPicture
{
protected:
    /** The pattern's recording playing, zoom on. */
    void givenZoomOn()
    {
        m_path = recording(QStringLiteral("pattern.mp4"), kPattern, 60, false);
        ASSERT_FALSE(m_path.isEmpty());
        ASSERT_TRUE(plays(m_path));
        double best = 0;
        ASSERT_TRUE(shows(part(QRect()), &best)) << "best PSNR " << best;
        ASSERT_TRUE(page()->form()->zoomBtn->isEnabled());
        ASSERT_TRUE(click(page()->form()->zoomBtn));
        ASSERT_TRUE(page()->isZoomOn());
    }
    /** ffmpeg's picture of the part of the whole picture that region (surface pixels, null: all) names. */
    QImage part(const QRect &region) const
    {
        const kx_rect view = KXPictureMouse::fractions(region, surfaceSize());
        return kxdev_test::ffmpegPart(m_path, 0, QRectF(QPointF(view.x1, view.y1), QPointF(view.x2, view.y2)),
                                      surfaceSize(), surfaceSize());
    }

    QString m_path;
};

} // namespace

TEST_F(PlayerZoom, DragsZoomIntoThePartTheyMarkAndClicksShowTheWholePicture)
{
    givenZoomOn();
    // Paused, the shown frame stays put while it is compared.
    ASSERT_TRUE(click(page()->form()->pauseBtn));
    ASSERT_TRUE(page()->isPaused());

    struct Drag
    {
        QPoint from;
        QPoint to;
    };
    struct Case
    {
        const char *why;
        std::vector<Drag> drags; ///< from the whole picture
        QRect shown;             ///< the zoom rectangle after them, null for the whole picture
        bool compared;           ///< the picture compared with ffmpeg's part
    };
    const Drag first{{100, 100}, {400, 300}};
    const QRect firstPart(100, 100, 300, 200);
    // A nested drag is drawn on the zoomed view: 300 x 200 shown on 704 x 528 scales it by 0.426 x 0.379.
    const Case cases[] = {
        {"a drag zooms to its rectangle", {first}, firstPart, true},
        {"dragged from the other corner, the same rectangle", {{{400, 300}, {100, 100}}}, firstPart, true},
        {"a drag of 4 x 4 pixels zooms however small",
         {{{200, 200}, {204, 204}}},
         QRect(200, 200, 4, 4),
         false},
        {"a nested drag zooms inside the shown part",
         {first, {{70, 70}, {420, 340}}},
         QRect(129, 126, 149, 102),
         true},
        {"a third drag narrows further",
         {first, {{70, 70}, {420, 340}}, {{300, 200}, {500, 350}}},
         QRect(192, 164, 42, 28),
         true},
        {"a nested drag under 10 pixels of the picture high keeps the view",
         {first, {{10, 10}, {50, 30}}},
         firstPart,
         true},
        {"a nested drag under 10 pixels of the picture wide keeps the view",
         {first, {{10, 10}, {30, 50}}},
         firstPart,
         true},
        {"a click returns to the whole picture", {first, {{50, 50}, {50, 50}}}, QRect(), true},
        {"a drag under 4 pixels across returns to the whole picture",
         {first, {{50, 50}, {53, 200}}},
         QRect(),
         true},
        {"a drag under 4 pixels down returns to the whole picture",
         {first, {{50, 50}, {300, 53}}},
         QRect(),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from the whole picture: a click shows it.
        ASSERT_TRUE(clickOn({600, 450}));
        ASSERT_TRUE(page()->zoomRect().isNull());
        for (const Drag &d : c.drags)
            ASSERT_TRUE(drag(d.from, d.to));
        EXPECT_EQ(page()->zoomRect(), c.shown)
            << page()->zoomRect().x() << "," << page()->zoomRect().y() << " " << page()->zoomRect().width()
            << "x" << page()->zoomRect().height();
        EXPECT_TRUE(page()->isZoomOn());
        if (c.compared) {
            double best = 0;
            EXPECT_TRUE(shows(part(c.shown), &best)) << "best PSNR " << best;
        }
    }
    // The zoomed picture is no whole picture, and the whole one no zoomed one: the comparison tells them
    // apart.
    ASSERT_TRUE(drag(first.from, first.to));
    ASSERT_TRUE(waitFor([&] { return page()->zoomRect() == firstPart; }));
    double best = 0;
    ASSERT_TRUE(shows(part(firstPart), &best)) << "best PSNR " << best;
    EXPECT_LT(kxdev_test::psnr(grab(), part(QRect())), kSamePicture);
}

TEST_F(PlayerZoom, TheSelectionIsDrawnInRedWhileDragging)
{
    givenZoomOn();
    // The pattern's lower part has no red row there.
    const int top = 400;
    ASSERT_FALSE(kxdev_test::redEdge(grab(), top, 120, 380));
    const QPoint from = surface()->mapToGlobal(QPoint(100, top));
    const QPoint to = surface()->mapToGlobal(QPoint(400, 500));
    ASSERT_TRUE(pointer().xdotool(
        {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"),
         QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
    ASSERT_TRUE(waitFor([&] { return page()->selectionRect() == QRect(100, top, 300, 100); }));
    EXPECT_TRUE(waitFor([&] { return kxdev_test::redEdge(grab(), top, 120, 380); }, kWaitMs))
        << "the selection's top edge in red";
    EXPECT_TRUE(page()->zoomRect().isNull()) << "nothing is zoomed before the release";
    ASSERT_TRUE(pointer().xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return page()->zoomRect() == QRect(100, top, 300, 100); }));
    EXPECT_TRUE(waitFor([&] { return !kxdev_test::redEdge(grab(), top, 120, 380); }, kWaitMs))
        << "the selection goes with the release";
    // A stop while zoomed ends the drawing before the session goes (the address sanitizer watches).
    ASSERT_TRUE(click(page()->form()->stopBtn));
    EXPECT_FALSE(page()->isZoomOn());
    EXPECT_TRUE(page()->zoomRect().isNull());
}

TEST_F(PlayerZoom, ZoomAndFisheyeExcludeEachOther)
{
    givenZoomOn();
    Ui::Widget_Menu_OpenVideo *form = page()->form();
    ASSERT_TRUE(form->fishBtn->isVisible()) << "the fisheye function is on";
    EXPECT_FALSE(form->fishBtn->isEnabled()) << "zoom on disables the fisheye button";
    ASSERT_TRUE(drag({100, 100}, {400, 300}));
    ASSERT_TRUE(waitFor([&] { return page()->zoomRect() == QRect(100, 100, 300, 200); }));

    // Zoom off shows the whole picture again and gives the fisheye button back.
    ASSERT_TRUE(click(form->zoomBtn));
    EXPECT_FALSE(page()->isZoomOn());
    EXPECT_TRUE(page()->zoomRect().isNull());
    EXPECT_TRUE(form->fishBtn->isEnabled());
    double best = 0;
    EXPECT_TRUE(shows(part(QRect()), &best)) << "best PSNR " << best;
    // Drags no longer zoom.
    ASSERT_TRUE(drag({100, 100}, {400, 300}));
    kxdev_test::drainEvents();
    EXPECT_TRUE(page()->zoomRect().isNull());

    // Fisheye on disables zoom and single frames, and shows the panel; off gives them back.
    ASSERT_TRUE(click(form->fishBtn));
    EXPECT_TRUE(page()->isFisheyeOn());
    EXPECT_TRUE(form->fisheyeCtrlPanel->isVisible());
    EXPECT_FALSE(form->zoomBtn->isEnabled());
    EXPECT_FALSE(form->single_stepBtn->isEnabled());
    ASSERT_TRUE(click(form->fishBtn));
    EXPECT_FALSE(page()->isFisheyeOn());
    EXPECT_FALSE(form->fisheyeCtrlPanel->isVisible());
    EXPECT_TRUE(form->zoomBtn->isEnabled());
    EXPECT_TRUE(form->single_stepBtn->isEnabled());

    // Fisheye turned on while a part is zoomed (the button cannot, the slot can) ends zoom: the whole picture
    // and no zoomed drags under the dewarper's mouse.
    ASSERT_TRUE(click(form->zoomBtn));
    ASSERT_TRUE(drag({100, 100}, {400, 300}));
    ASSERT_TRUE(waitFor([&] { return !page()->zoomRect().isNull(); }));
    page()->hideOrShowFishDlg();
    EXPECT_TRUE(page()->isFisheyeOn());
    EXPECT_FALSE(page()->isZoomOn());
    EXPECT_TRUE(page()->zoomRect().isNull());
    EXPECT_FALSE(form->zoomBtn->isEnabled());
    EXPECT_TRUE(shows(part(QRect()), &best)) << "best PSNR " << best;

    // Stop ends fisheye: the panel goes and zoom is offered again with the next file.
    ASSERT_TRUE(click(form->stopBtn));
    EXPECT_FALSE(page()->isFisheyeOn());
    EXPECT_FALSE(form->fisheyeCtrlPanel->isVisible());
}
