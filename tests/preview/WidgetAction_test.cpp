// The rows of the grids' right-click menus: their sizes, the application style sheet's looks with and
// without the pointer over a row (real pointer moves under the test's X server), and a click on a row's text
// triggering its action.
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/KXWidgetAction.h"
#include "widgets/KXWidgetActionWidget.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

// Gives an empty string when the resource can't be opened; the menu fixture stops on that instead
// of testing unstyled rows.
QString appStyleSheet()
{
    QFile file(QStringLiteral(":/qss/res/darkgreen/Kestrova_gray1.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The picture is 40 by 40, the icon size of a 240 by 40 row, so it can fill the whole button up to
// the corner pixel checked later.
QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The colour of the row's label background, away from its text (the label's right end stays empty).
QRgb rowBackground(QWidget *row)
{
    // Samples 3 pixels in from the right edge at half height. The mask drops the alpha byte, so
    // the result compares directly with a value such as 0xffffff.
    const QImage shot = row->grab().toImage();
    return shot.pixel(shot.width() - 3, shot.height() / 2) & 0xffffff;
}

// The tolerance applies to red, green and blue separately. With 12, a red of 0x37 (55) matches
// anything from 43 to 67, which allows for the smoothed edges of drawn text.
bool holdsColour(const QImage &image, QRgb colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance &&
                qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                return true;
        }
    return false;
}

} // namespace

TEST(WidgetAction, ActionSizeGivesASquareButtonAndTheRestToTheLabel)
{
    struct Case
    {
        const char *why;
        QSize size;
        QSize button;
        QSize label;
    };
    // The button's side is the row's height and the label gets the remaining width: 300 by 24
    // gives a 24 by 24 button and a label of 300 - 24 = 276.
    const Case cases[] = {
        {"the grids' size: the spacing is not taken off", {240, 40}, {40, 40}, {200, 40}},
        {"a low row keeps a square button", {300, 24}, {24, 24}, {276, 24}},
        {"a taller row", {180, 64}, {64, 64}, {116, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXWidgetAction action(nullptr);
        action.setActionSize(c.size);
        const KXWidgetActionWidget *row = action.rowWidget();
        EXPECT_EQ(row->iconButton()->size(), c.button);
        EXPECT_EQ(row->iconButton()->iconSize(), c.button);
        EXPECT_EQ(row->textLabel()->size(), c.label);
    }
}

TEST(WidgetAction, FreshRowIsNamedAndNotHovered)
{
    KXWidgetAction action(nullptr);
    KXWidgetActionWidget *row = action.rowWidget();
    EXPECT_EQ(action.defaultWidget(), row);
    EXPECT_EQ(row->objectName(), QStringLiteral("KXWidgetActionWidget"));
    EXPECT_EQ(row->size(), QSize(240, 40));
    EXPECT_FALSE(row->property("hover").toBool());
    EXPECT_TRUE(row->textLabel()->text().isEmpty());

    action.setText(QStringLiteral("Close All"));
    EXPECT_EQ(row->textLabel()->text(), QStringLiteral("Close All"));
    EXPECT_TRUE(action.text().isEmpty()) << "the text belongs to the row, not to the menu's own item";
}

// Opens a real menu of three styled rows for each test. The actions are children of the menu and
// are deleted with it, so the vector only borrows them.
class WidgetActionMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString sheet = appStyleSheet();
        ASSERT_FALSE(sheet.isEmpty());
        menu = std::make_unique<QMenu>();
        menu->setStyleSheet(sheet);
        const char *texts[] = {"Full Screen", "Close All", "Main Stream"};
        for (const char *text : texts) {
            auto *action = new KXWidgetAction(menu.get());
            action->setIcon(solidIcon(Qt::darkGreen));
            action->setText(QString::fromLatin1(text));
            action->setActionSize(QSize(240, 40));
            menu->addAction(action);
            actions.push_back(action);
        }
        // The pointer starts away from where the menu opens.
        QCursor::setPos(5, 5);
        // popup() returns at once, whereas exec() would block here until the menu closed.
        menu->popup(QPoint(200, 200));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    }

    // Moves the real pointer to the empty right part of the row. The row learns of it through
    // window system events that arrive later, so callers must wait for the hover property before
    // checking anything.
    void pointAt(int index)
    {
        QWidget *row = actions[index]->rowWidget();
        QCursor::setPos(row->mapToGlobal(QPoint(row->width() - 20, row->height() / 2)));
    }
    static bool hovered(KXWidgetAction *action) { return action->rowWidget()->property("hover").toBool(); }

    std::unique_ptr<QMenu> menu;
    std::vector<KXWidgetAction *> actions;
};

TEST_F(WidgetActionMenu, RowUnderThePointerTurnsPinkAndBackToWhite)
{
    constexpr QRgb kWhite = 0xffffff;
    constexpr QRgb kHover = 0xeecace;
    // All rows are checked before the pointer moves, so a pink row found later is known to come
    // from the hover.
    for (KXWidgetAction *action : actions)
        EXPECT_EQ(rowBackground(action->rowWidget()), kWhite);

    pointAt(1);
    ASSERT_TRUE(waitFor([&] { return hovered(actions[1]); }, 10000));
    EXPECT_EQ(rowBackground(actions[1]->rowWidget()), kHover);
    EXPECT_EQ(rowBackground(actions[0]->rowWidget()), kWhite);

    pointAt(2);
    // Entering one row and leaving the other are two events. Waiting for both keeps the colour
    // checks below from running between them.
    ASSERT_TRUE(waitFor([&] { return hovered(actions[2]) && !hovered(actions[1]); }, 10000));
    EXPECT_EQ(rowBackground(actions[1]->rowWidget()), kWhite);
    EXPECT_EQ(rowBackground(actions[2]->rowWidget()), kHover);

    // A second enter without a leave keeps the row as it is.
    QEvent enter(QEvent::Enter);
    // Sent directly because the pointer already rests on this row, and leaving it in place brings
    // no new enter event.
    QCoreApplication::sendEvent(actions[2]->rowWidget(), &enter);
    EXPECT_TRUE(hovered(actions[2]));
    EXPECT_EQ(rowBackground(actions[2]->rowWidget()), kHover);
}

TEST_F(WidgetActionMenu, TextIsDarkRedOnTheRowAndTheIconButtonHasNoBorder)
{
    KXWidgetActionWidget *row = actions[0]->rowWidget();
    const QImage label = row->textLabel()->grab().toImage();
    // The text colour is searched for over the whole label, since where the letters fall depends
    // on the font.
    EXPECT_TRUE(holdsColour(label, qRgb(0x37, 0x00, 0x09), 12));
    // A bordered push button would draw a frame around the solid green icon.
    const QImage button = row->iconButton()->grab().toImage();
    EXPECT_EQ(button.pixel(0, 0) & 0xffffff, QColor(Qt::darkGreen).rgb() & 0xffffff);
}

TEST_F(WidgetActionMenu, ClickOnARowTextTriggersItsActionOnly)
{
    QSignalSpy first(actions[0], &QAction::triggered);
    QSignalSpy second(actions[1], &QAction::triggered);
    pointAt(1);
    ASSERT_TRUE(waitFor([&] { return hovered(actions[1]); }, 10000));
    QLabel *label = actions[1]->rowWidget()->textLabel();
    // The click is given to the label, not to the menu, so it has to get from there to the row's
    // action.
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier,
                      QPoint(label->width() - 20, label->height() / 2));
    ASSERT_TRUE(waitFor([&] { return second.count() == 1; }, 10000));
    // Checked after the wait for the second action, so a wrong trigger of the first row by the
    // same click would already be counted.
    EXPECT_EQ(first.count(), 0);
    EXPECT_FALSE(menu->isVisible());
}
