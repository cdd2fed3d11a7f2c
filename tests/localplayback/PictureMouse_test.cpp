// The mouse on a play window's picture, shared by the remote and local windows: the zoom drag (dead zone,
// jitter steps, smallest region, zooms nested inside a zoomed view) and the dewarper's requests, fed with
// the mouse events Qt delivers to a render surface.
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

#include "playback/KXPictureMouse.h"

namespace {

// Fractions come from dividing by these sizes, x by 400 and y by 300, so (100, 150) is (0.25,
// 0.5); unequal sides make a swapped axis show up in the expected numbers.
const QSize kSurface(400, 300);

// As Qt reports it, a release no longer counts its own button among the held ones. Moves are built
// with Qt::NoButton, so they carry no held button either, and the drag must be remembered from the
// press.
QMouseEvent mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, QPointF(at), QPointF(at), button, held, Qt::NoModifier);
}

/** A press at from, moves through the points, a release at the last one. */
KXPictureMouse::ZoomResult drag(KXPictureMouse &picture, QPoint from, const std::vector<QPoint> &moves)
{
    // The results of the press and the moves are dropped; only the release's answer is returned.
    // With no moves the release lands on the press point, which is how a plain click is made.
    QMouseEvent press = mouse(QEvent::MouseButtonPress, from);
    picture.zoomEvent(&press, kSurface);
    QPoint last = from;
    for (QPoint at : moves) {
        QMouseEvent move = mouse(QEvent::MouseMove, at, Qt::NoButton);
        picture.zoomEvent(&move, kSurface);
        last = at;
    }
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, last);
    return picture.zoomEvent(&release, kSurface);
}

// QRect built from two points includes both corners: edges(100, 100, 299, 199) is 200 wide and 100
// high. The form taking four ints would read the last two as width and height.
QRect edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

struct DragCase
{
    const char *name;
    QRect before; ///< the region shown before the drag (null: the whole picture)
    QPoint from;
    std::vector<QPoint> moves;
    QRect after; ///< the region after the release (null: the whole picture)
};

TEST(PictureMouseZoom, DragsSelectAndNarrowTheRegion)
{
    const QRect whole;
    // A region ends one pixel before the pointer, so a drag from 100 to 300 ends at 299. Leaving
    // the dead zone takes more than 3 px on both axes. The jitter case is released at (152, 152)
    // but ends at 149: the last accepted step counts, not the release point. Nested drags scale by
    // region over surface: with a 200 by 100 region, 200 px across gives 200 * 200 / 400 = 100 and
    // 150 px down gives 150 * 100 / 300 = 50. Likewise 18 px across gives 9, below the minimum of
    // 10, while 20 gives exactly 10.
    const DragCase cases[] = {
        {"a drag selects the spanned rectangle", whole, {100, 100}, {{300, 200}}, edges(100, 100, 299, 199)},
        {"a drag up and left spans the same way", whole, {300, 200}, {{100, 100}}, edges(100, 100, 299, 199)},
        {"moves inside the dead zone select nothing", whole, {100, 100}, {{103, 150}, {150, 103}}, whole},
        {"3 px on both axes is still inside the dead zone", whole, {100, 100}, {{103, 103}}, whole},
        {"4 px on both axes is a drag", whole, {100, 100}, {{104, 104}}, edges(100, 100, 103, 103)},
        // After (150, 150): 2 px right and 2 px down is jitter; 3 px right is a step.
        {"jitter after a step is not followed",
         whole,
         {100, 100},
         {{150, 150}, {152, 152}},
         edges(100, 100, 149, 149)},
        {"more than 2 px across is a step",
         whole,
         {100, 100},
         {{150, 150}, {153, 150}},
         edges(100, 100, 152, 149)},
        {"3 px down is a step", whole, {100, 100}, {{150, 150}, {150, 153}}, edges(100, 100, 149, 152)},
        {"a press and release without a move shows the whole picture",
         edges(100, 100, 299, 199),
         {50, 50},
         {},
         whole},
        {"a drag inside the dead zone leaves a zoomed view whole",
         edges(100, 100, 299, 199),
         {50, 50},
         {{52, 52}},
         whole},
        {"a nested drag maps into the whole picture",
         edges(100, 100, 299, 199),
         {0, 0},
         {{200, 150}},
         edges(100, 100, 199, 149)},
        {"a nested drag narrower than 10 px keeps the region",
         edges(100, 100, 299, 199),
         {0, 0},
         {{18, 150}},
         edges(100, 100, 299, 199)},
        {"a nested drag lower than 10 px keeps the region",
         edges(100, 100, 299, 199),
         {0, 0},
         {{200, 29}},
         edges(100, 100, 299, 199)},
        {"a nested drag of exactly 10 px is taken",
         edges(100, 100, 299, 199),
         {0, 0},
         {{20, 30}},
         edges(100, 100, 109, 109)},
    };
    for (const DragCase &c : cases) {
        SCOPED_TRACE(c.name);
        KXPictureMouse picture;
        // A zoomed start is reached by a real drag from the whole picture, where surface and
        // picture pixels agree. The added (1, 1) makes up for the region ending one pixel before
        // the pointer.
        if (!c.before.isNull()) {
            ASSERT_EQ(drag(picture, c.before.topLeft(), {c.before.bottomRight() + QPoint(1, 1)}),
                      KXPictureMouse::ZoomResult::RegionChanged);
        }
        ASSERT_EQ(picture.region(), c.before);
        // The release that ends a press answers RegionChanged even when the region stays as it
        // was, as in the nested drags that are too small.
        EXPECT_EQ(drag(picture, c.from, c.moves), KXPictureMouse::ZoomResult::RegionChanged);
        EXPECT_EQ(picture.region(), c.after);
        EXPECT_TRUE(picture.selection().isNull()) << "the drawn selection goes with the release";
        EXPECT_FALSE(picture.isDragging());
    }
}

TEST(PictureMouseZoom, NestedZoomGivesTheViewRectangleOfTheWholePicture)
{
    KXPictureMouse picture;
    drag(picture, {100, 100}, {{300, 200}});
    drag(picture, {0, 0}, {{200, 150}});
    // The second drag leaves the region 100..199 by 100..149 in whole-picture pixels. The
    // inclusive edges are divided as they are: 199 / 400 = 0.4975 and 149 / 300 = 0.4967.
    const kx_rect view = KXPictureMouse::fractions(picture.region(), kSurface);
    EXPECT_FLOAT_EQ(view.x1, 0.25f);
    EXPECT_NEAR(view.y1, 0.3333f, 1e-4);
    EXPECT_FLOAT_EQ(view.x2, 0.4975f);
    EXPECT_NEAR(view.y2, 0.4967f, 1e-4);
    // A null region stands for the whole picture and gives exactly 0 to 1, not 399 / 400 at the
    // right edge.
    const kx_rect whole = KXPictureMouse::fractions(QRect(), kSurface);
    EXPECT_EQ((std::vector<float>{whole.x1, whole.y1, whole.x2, whole.y2}), (std::vector<float>{0, 0, 1, 1}));
}

TEST(PictureMouseZoom, MovesAndReleasesWithoutAPressChangeNothing)
{
    KXPictureMouse picture;
    // Zoomed first, so that a stray release wrongly taken for a click would show up as a return to
    // the whole picture.
    drag(picture, {100, 100}, {{300, 200}});
    QMouseEvent move = mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton);
    EXPECT_EQ(picture.zoomEvent(&move, kSurface), KXPictureMouse::ZoomResult::None);
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(picture.zoomEvent(&release, kSurface), KXPictureMouse::ZoomResult::None);
    // A double click arrives between the second press and release: it starts no drag.
    QMouseEvent twice = mouse(QEvent::MouseButtonDblClick, {10, 10});
    EXPECT_EQ(picture.zoomEvent(&twice, kSurface), KXPictureMouse::ZoomResult::None);
    EXPECT_EQ(picture.region(), edges(100, 100, 299, 199));

    QMouseEvent press = mouse(QEvent::MouseButtonPress, {20, 20});
    picture.zoomEvent(&press, kSurface);
    QMouseEvent step = mouse(QEvent::MouseMove, {60, 60}, Qt::NoButton);
    EXPECT_EQ(picture.zoomEvent(&step, kSurface), KXPictureMouse::ZoomResult::SelectionChanged);
    // The selection is in surface pixels, not mapped through the zoomed region: the press at 20
    // gives 20 / 400, and the move to 60 ends the selection at 59.
    const kx_rect drawn = KXPictureMouse::drawnFractions(picture.selection(), kSurface);
    EXPECT_FLOAT_EQ(drawn.x1, 20.0f / 400);
    EXPECT_FLOAT_EQ(drawn.y2, 59.0f / 300);
    // Called with the button still down: reset drops the unfinished drag as well as the region and
    // the selection.
    picture.reset();
    EXPECT_TRUE(picture.region().isNull());
    EXPECT_TRUE(picture.selection().isNull());
    EXPECT_FALSE(picture.isDragging());
}

QJsonObject request(KXPictureMouse &picture, const QEvent &event)
{
    QString flag;
    // Text that is no JSON object parses to an empty one, whose missing flag reads as an empty
    // string. The comparison below therefore cannot tell a missing flag from an empty one; callers
    // check for the key themselves.
    const QJsonObject sent =
        QJsonDocument::fromJson(picture.fisheyeRequest(&event, kSurface, &flag).toUtf8()).object();
    EXPECT_EQ(flag, sent.value(QStringLiteral("mouse flag")).toString()) << "the flag told is the one sent";
    return sent;
}

TEST(PictureMouseFisheye, EachEventBecomesOneDewarperRequest)
{
    // One object serves all the cases, so their order matters: the press and the move set the
    // point that the later requests repeat.
    KXPictureMouse picture;
    struct Case
    {
        const char *name;
        QEvent *event;
        const char *flag;
        double x, y;
    };
    QMouseEvent press = mouse(QEvent::MouseButtonPress, {100, 150}, Qt::RightButton);
    QMouseEvent move = mouse(QEvent::MouseMove, {200, 75}, Qt::NoButton);
    // Far from the move's point, so using the release's own position would give x = 390 / 400 =
    // 0.975 instead of 200 / 400 = 0.5.
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, {390, 290});
    QMouseEvent left = mouse(QEvent::MouseButtonDblClick, {1, 1}, Qt::LeftButton);
    QMouseEvent right = mouse(QEvent::MouseButtonDblClick, {1, 1}, Qt::RightButton);
    QMouseEvent middle = mouse(QEvent::MouseButtonDblClick, {1, 1}, Qt::MiddleButton);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Release, double clicks and the wheel are sent at the last point, not their own.
    const Case cases[] = {
        {"any button's press", &press, "mouse lbutton down", 0.25, 0.5},
        {"a move", &move, "mouse move", 0.5, 0.25},
        {"a release", &release, "mouse lbutton up", 0.5, 0.25},
        {"a left double click", &left, "mouse lbutton dbclick", 0.5, 0.25},
        {"a right double click", &right, "mouse rbutton dbclick", 0.5, 0.25},
        {"a middle double click", &middle, "", 0.5, 0.25},
        {"the wheel", &wheel, "mouse wheel", 0.5, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject sent = request(picture, *c.event);
        // The middle double click sends an empty flag, which only this check tells apart from no
        // request at all.
        ASSERT_TRUE(sent.contains(QStringLiteral("mouse flag")));
        EXPECT_EQ(sent.value(QStringLiteral("mouse flag")).toString().toStdString(), c.flag);
        EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("mouse x")).toDouble(), c.x);
        EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("mouse y")).toDouble(), c.y);
        EXPECT_EQ(sent.contains(QStringLiteral("mouse delta")), c.event == &wheel);
    }
    // The delta is the vertical part of the wheel's angle delta, with its sign kept.
    EXPECT_EQ(request(picture, wheel).value(QStringLiteral("mouse delta")).toInt(), -120);
    // Moves, the release and the double clicks since then have left the press point alone.
    EXPECT_EQ(picture.pressPoint(), QPoint(100, 150));
    QEvent enter(QEvent::Enter);
    EXPECT_TRUE(picture.fisheyeRequest(&enter, kSurface).isEmpty()) << "other events send nothing";
}

} // namespace
