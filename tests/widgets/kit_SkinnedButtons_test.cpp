/*
 * Checks how push, tool and radio buttons turn picture strips or single pictures into style sheets
 * and icons. The tests write small coloured pictures, hand them to a button and then either read
 * back a pixel or compare the generated sheet word for word. In a four-tile strip red, green, blue
 * and yellow stand for normal, hover, pressed and disabled, so a colour tells which tile was used.
 * KXSkinnedButton does the cutting, and its static functions are also tested without a button.
 */
#include <QFile>
#include <QHoverEvent>
#include <QImage>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/KXSkinnedButton.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/SSPushButton.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"

using kxtest::centreOf;

namespace {

// Pure colours that differ fully in at least one channel, so exact comparison is enough to tell
// tiles apart.
const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kYellow(255, 255, 0);

class SkinnedButtonTest : public kxtest::KitWidgetsTest
{
protected:
    // Shows a 32 x 32 tool button and reads the colour of its centre in each state.
    struct Looks
    {
        QColor normal, hover, pressed, disabled, checked;
    };
    // Puts the button through one state after another and undoes each before the next, so that no
    // two overlap. It ends checkable and checked, so a second call on the same button would not
    // start from the normal look.
    Looks looksOf(SSToolButton &button)
    {
        button.setFixedSize(32, 32);
        button.show();
        Looks looks;
        looks.normal = centreOf(&button);
        // The style takes hover from this attribute, which spares the test from moving the real
        // cursor.
        button.setAttribute(Qt::WA_UnderMouse, true);
        looks.hover = centreOf(&button);
        button.setAttribute(Qt::WA_UnderMouse, false);
        button.setDown(true);
        looks.pressed = centreOf(&button);
        button.setDown(false);
        button.setEnabled(false);
        looks.disabled = centreOf(&button);
        button.setEnabled(true);
        // Must come before setChecked(), which has no effect on a button that isn't checkable.
        button.setCheckable(true);
        button.setChecked(true);
        looks.checked = centreOf(&button);
        return looks;
    }

    // An invalid colour means that the button has no icon, which keeps that case apart from every
    // real colour.
    static QColor iconColour(const QAbstractButton &button)
    {
        const QIcon icon = button.icon();
        return icon.isNull() ? QColor() : icon.pixmap(8, 8).toImage().pixelColor(4, 4);
    }

    // Enter and leave share the same positions because only the event type matters to these tests.
    // The old position (-1, -1) lies outside the button.
    static void hover(QWidget &w, QEvent::Type type)
    {
        QHoverEvent event(type, QPointF(2, 2), QPointF(-1, -1));
        QCoreApplication::sendEvent(&w, &event);
    }
};

} // namespace

TEST_F(SkinnedButtonTest, ToolButtonShowsTheTileOfEachStateInEveryDirection)
{
    struct Case
    {
        const char *why;
        int direction;
        bool horizontal;
        QList<QColor> tiles; // as they lie in the picture, left to right or top to bottom
    };
    // Counting starts at the side the direction names. With direction 4 the strip is stored as
    // yellow, blue, green, red, and tile 0 is the red one at the right end.
    const Case cases[] = {
        {"horizontal from the left", 3, true, {kRed, kGreen, kBlue, kYellow}},
        {"horizontal from the right", 4, true, {kYellow, kBlue, kGreen, kRed}},
        {"vertical from the top", 1, false, {kRed, kGreen, kBlue, kYellow}},
        {"vertical from the bottom", 2, false, {kYellow, kBlue, kGreen, kRed}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        SSToolButton button;
        // The arguments after the picture are direction, tile step, kind and start index. Tiles
        // are 16 pixels and the button is 32, so the tile is stretched and the centre lies well
        // inside it.
        button.setBorderImage(strip(c.tiles, 16, c.horizontal), c.direction, 16, 6, 0);
        const Looks looks = looksOf(button);
        EXPECT_EQ(looks.normal, kRed);
        EXPECT_EQ(looks.hover, kGreen);
        EXPECT_EQ(looks.pressed, kBlue);
        EXPECT_EQ(looks.disabled, kYellow);
    }
}

TEST_F(SkinnedButtonTest, CheckableKindSharesThePressedTileWithChecked)
{
    SSToolButton button;
    // Kind 7 serves five states from four tiles, so checked has to look like pressed.
    button.setBorderImage(strip({kRed, kGreen, kBlue, kYellow}, 16), 3, 16, 7, 0);
    const Looks looks = looksOf(button);
    EXPECT_EQ(looks.normal, kRed);
    EXPECT_EQ(looks.hover, kGreen);
    EXPECT_EQ(looks.pressed, kBlue);
    EXPECT_EQ(looks.checked, kBlue);
    EXPECT_EQ(looks.disabled, kYellow);
}

TEST_F(SkinnedButtonTest, StartIndexShiftsTheTiles)
{
    SSToolButton button;
    // Counting from index 2, normal takes the third tile, blue, and hover the fourth, yellow.
    // Nothing is left for further states, so only these two are checked.
    button.setBorderImage(strip({kRed, kGreen, kBlue, kYellow}, 16), 3, 16, 3, 2);
    const Looks looks = looksOf(button);
    EXPECT_EQ(looks.normal, kBlue);
    EXPECT_EQ(looks.hover, kYellow);
}

TEST(SkinnedButtonSlices, CutsStripsByArithmetic)
{
    QTemporaryDir dir;
    // The content is irrelevant, as the slices follow from the size of 64 x 16 alone.
    QImage image(64, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("s.png"));
    ASSERT_TRUE(image.save(path));
    struct Case
    {
        const char *why;
        QString path;
        int direction, step;
        // Tiles are separated by colons, each giving the pixels cut off at the top, right, bottom
        // and left, in the order border-image expects. Tile 1 of a 64 pixel strip with step 16
        // starts at 16 and leaves 64 - 32 = 32 on the right, hence "0 32 0 16".
        QString slices;
    };
    // Whole tiles only: step 20 fits three times into 64, so the last tile starts at 40 and leaves
    // 4 pixels on the right unused. For direction 1 the height counts, so 17 is already too large
    // for 16.
    const Case cases[] = {
        {"four tiles from the left", path, 3, 16, "0 48 0 0:0 32 0 16:0 16 0 32:0 0 0 48"},
        {"four tiles from the right", path, 4, 16, "0 0 0 48:0 16 0 32:0 32 0 16:0 48 0 0"},
        {"one vertical tile of the whole height", path, 1, 16, "0 0 0 0"},
        {"a remainder narrower than a tile is dropped", path, 3, 20, "0 44 0 0:0 24 0 20:0 4 0 40"},
        {"another direction is one whole tile, even with step 0", path, 5, 0, "0 0 0 0"},
        {"step 0 gives no tiles", path, 3, 0, ""},
        {"a negative step gives no tiles", path, 3, -16, ""},
        {"a step larger than the picture gives no tiles", path, 1, 17, ""},
        {"an unreadable picture gives no tiles", dir.filePath(QStringLiteral("none.png")), 3, 16, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KXSkinnedButton::sliceList(c.path, c.direction, c.step), c.slices);
    }
}

TEST_F(SkinnedButtonTest, MissingTilesAndUnknownKindsFollowTheContract)
{
    const QString three = strip({kRed, kGreen, kBlue}, 16);
    SSToolButton tool;
    tool.setBorderImage(three, 3, 16, 6, 0);
    // Three tiles leave none for the disabled state. The rule is still written, with the picture
    // but no slice numbers, which is why a space stands before the semicolon.
    EXPECT_TRUE(tool.styleSheet().endsWith(QStringLiteral("QToolButton:disabled{border-image:url(%1) ;}").arg(three)))
        << tool.styleSheet().toStdString();

    const QString sheet = tool.styleSheet();
    tool.setBorderImage(strip({kYellow}, 16), 3, 16, 9, 0);
    // An unknown kind has to leave the earlier sheet untouched rather than clear it.
    EXPECT_EQ(tool.styleSheet(), sheet) << "kind 9 is unknown to the tool button";

    SSPushButton push;
    push.setBorderImage(three, 3, 16, 0, 0);
    const QString pushSheet = push.styleSheet();
    push.setBorderImage(three, 3, 16, 7, 0);
    EXPECT_EQ(push.styleSheet(), pushSheet) << "kind 7 is unknown to the push button";

    // A file name with "%1" in it would be damaged if the sheet were put together by repeated
    // arg() calls, since a later call would replace the marker inside the path.
    const QString percent = m_dir.filePath(QStringLiteral("a%1b.png"));
    QFile::copy(three, percent);
    push.setBorderImage(percent, 3, 16, 0, 0);
    // Three tiles make the strip 48 wide, so the first one leaves 48 - 16 = 32 on the right. Kind
    // 0 writes just this one rule.
    EXPECT_EQ(push.styleSheet(), QStringLiteral("QPushButton{border-image:url(%1) 0 32 0 0;}").arg(percent));
}

TEST_F(SkinnedButtonTest, OnePicturePerStateSheets)
{
    SSPushButton push;
    // The names are only text here, since the sheet is compared and never drawn.
    push.setImage("n.png", "h.png", "p.png", "d.png", 1);
    EXPECT_FALSE(push.styleSheet().contains("pressed")) << "a non-zero fifth argument leaves the pressed rule out";
    push.setImage("", "", "", "", 0);
    // Empty names produce no rules at all; what remains is the one-pixel shift that makes a press
    // visible.
    EXPECT_EQ(push.styleSheet(), "QPushButton:pressed{padding: 1px; margin: 1px;}");

    SSToolButton tool;
    tool.setImage("", "", "", "");
    EXPECT_EQ(tool.styleSheet(), "QToolButton:pressed{padding: 1px; margin: 1px;}");
}

TEST_F(SkinnedButtonTest, RadioIndicatorShowsThePressedPictureWhileChecked)
{
    SSRadioButton radio;
    radio.setImage(picture(kRed, 32, 32), "", picture(kBlue, 32, 32), "", 32);
    EXPECT_TRUE(radio.styleSheet().startsWith("QRadioButton::indicator { width: 32px;height: 32px; }"));
    radio.setFixedSize(40, 40);
    radio.show();
    QStyleOptionButton option;
    option.initFrom(&radio);
    // The style sheet decides the place of the indicator, so the style is asked for it instead of
    // assuming a position in the 40 x 40 button.
    const QRect indicator = radio.style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, &radio);
    EXPECT_EQ(indicator.size(), QSize(32, 32));
    EXPECT_EQ(kxtest::pixelAt(&radio, indicator.center().x(), indicator.center().y()), kRed);
    radio.setChecked(true);
    EXPECT_EQ(kxtest::pixelAt(&radio, indicator.center().x(), indicator.center().y()), kBlue);
}

TEST_F(SkinnedButtonTest, ToolButtonIconsFollowHoverPressAndEnabledState)
{
    SSToolButton button(nullptr, true);
    QSignalSpy entered(&button, &SSToolButton::MouseEnter);
    QSignalSpy left(&button, &SSToolButton::MouseLeave);
    button.setStatusIcon(picture(kRed, 8, 8), picture(kGreen, 8, 8), picture(kBlue, 8, 8), picture(kYellow, 8, 8));
    EXPECT_EQ(iconColour(button), kRed);

    hover(button, QEvent::HoverEnter);
    EXPECT_EQ(iconColour(button), kGreen);
    EXPECT_EQ(entered.count(), 1);
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(iconColour(button), kBlue);
    // Released before the pointer leaves, so that the return to the normal icon is due to the
    // leave event and not to a button still held down.
    QTest::mouseRelease(&button, Qt::LeftButton);
    hover(button, QEvent::HoverLeave);
    EXPECT_EQ(iconColour(button), kRed);
    EXPECT_EQ(left.count(), 1);

    button.setEnabled(false);
    EXPECT_EQ(iconColour(button), kYellow) << "disabling shows the disabled icon";
    // Neither the icon nor the MouseEnter count may change, so the count stays at 1 from the first
    // hover.
    hover(button, QEvent::HoverEnter);
    EXPECT_EQ(iconColour(button), kYellow) << "a disabled button ignores hover";
    EXPECT_EQ(entered.count(), 1);
    button.setEnabled(true);
    EXPECT_EQ(iconColour(button), kRed) << "enabling shows the normal icon";

    button.switchStatusIcon();
    EXPECT_EQ(iconColour(button), kRed) << "swapping keeps the icon shown";
    // Before the swap hovering gave green, so red shows that the normal and hover icons have
    // changed places.
    hover(button, QEvent::HoverEnter);
    EXPECT_EQ(iconColour(button), kRed) << "hover now shows the former normal icon";
}

TEST_F(SkinnedButtonTest, CheckablePushButtonWithoutPressedIconFallsBackToHover)
{
    SSPushButton button;
    button.setCheckable(true);
    button.setStatusIcon(picture(kRed, 8, 8), picture(kGreen, 8, 8), "", "");
    button.setChecked(true);
    // The icon is checked after an event has passed through the button, not straight after
    // setChecked(). sendEvent() doesn't take ownership, so the same object can be sent twice.
    QEvent any(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&button, &any);
    EXPECT_EQ(iconColour(button), kGreen);
    button.setChecked(false);
    QCoreApplication::sendEvent(&button, &any);
    EXPECT_EQ(iconColour(button), kRed);
}

TEST_F(SkinnedButtonTest, HidingAListButtonShrinksItsContainer)
{
    QWidget container;
    container.setFixedHeight(100);
    auto *layout = new QVBoxLayout(&container);
    auto *button = new SSPushButton(&container);
    button->setFixedHeight(24);
    layout->addWidget(button);
    container.show();
    // The container shrinks by the button's height, so that height must be settled by the layout
    // first: 100 - 24 = 76, and showing the button again adds the 24 back.
    ASSERT_EQ(button->height(), 24);
    button->setListButtonHidden(true, &container);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(container.height(), 76);
    button->setListButtonHidden(false, &container);
    EXPECT_EQ(container.height(), 100);
}

TEST_F(SkinnedButtonTest, StripIconShowsTheNormalAndHoverTiles)
{
    struct Case
    {
        const char *why;
        QString path;
        int step;
        QColor normal, active; // invalid: a null icon
    };
    // A single tile must also serve the active mode. The last three rows yield no tile at all, so
    // the icon has to be null instead of holding an empty picture.
    const Case cases[] = {
        {"four tiles", strip({kRed, kGreen, kBlue, kYellow}, 16), 16, kRed, kGreen},
        {"one tile serves both modes", strip({kBlue}, 16), 16, kBlue, kBlue},
        {"no picture", m_dir.filePath(QStringLiteral("missing.png")), 16, {}, {}},
        {"step wider than the strip", strip({kRed}, 16), 17, {}, {}},
        {"step of zero", strip({kRed, kGreen}, 16), 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QIcon icon = KXSkinnedButton::stripIcon(c.path, c.step);
        ASSERT_EQ(icon.isNull(), !c.normal.isValid());
        if (icon.isNull())
            continue;
        // Asking for 64 x 64 exposes an icon made from the uncut strip, which would report 64 x 16
        // for four tiles. A pixmap icon isn't enlarged beyond its picture.
        EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(16, 16)) << "one tile, not the strip";
        EXPECT_EQ(icon.pixmap(16, 16, QIcon::Normal).toImage().pixelColor(8, 8), c.normal);
        EXPECT_EQ(icon.pixmap(16, 16, QIcon::Active).toImage().pixelColor(8, 8), c.active);
    }
}
