// The page's split-screen layouts over its sixteen windows: which windows the grid shows for each layout of
// the live layout table, the double-click enlargement and back (a real double click), the exchange of two
// windows kept across layouts, the layout pop-up, the page's full-screen button, and the channel check
// boxes of the device-login layout.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageFixture.h"
#include "widgets/SSToolButton.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Playback_Videos.h"
#include "devices/kxChannelData.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

// Finds a child at any depth by its object name, which here equals the page's member name, and by
// type. Renaming the object in the page makes the tests fail with that name in the message.
template <typename T> T *part(const QObject *page, const char *name)
{
    T *found = page->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

/** Window index of each window the grid shows, by cell in row-major order of their top-left corners. */
QList<int> shownIndexes(const Widget_Playback_Videos *grid)
{
    // The layout hands out its items in the order they were added, which says nothing about their
    // place. The map sorts by row, then column, so (0, 1) comes before (1, 0), and a view spanning
    // several cells counts once, at its top-left one.
    QMap<QPair<int, int>, int> byCell;
    auto *layout = qobject_cast<QGridLayout *>(grid->layout());
    if (!layout)
        return {};
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, col = 0, rows = 0, cols = 0;
        layout->getItemPosition(i, &row, &col, &rows, &cols);
        // isHidden tells whether the window itself was hidden, so the result does not depend on
        // whether the page around it is on the screen.
        if (auto *video = qobject_cast<Widget_Playback_Video *>(layout->itemAt(i)->widget()))
            if (!video->isHidden())
                byCell.insert({row, col}, video->getWndIndex());
    }
    return byCell.values();
}

// Builds the expected lists: range(4) is 0, 1, 2, 3 and range(3, 2) is 2, 3, 4.
QList<int> range(int count, int from = 0)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list << from + i;
    return list;
}

// Gives -1 when the page has no selected window, a value no expected index can match.
int selectedIndex(const Widget_Playback *page)
{
    return page->m_pCurSelectedVideo ? page->m_pCurSelectedVideo->getWndIndex() : -1;
}

} // namespace

class PlaybackLayouts : public kxtest::PlaybackPageTest
{
protected:
    // The page has to be built before its grid can be fetched. The four-window layout it starts
    // with is the starting point of every test here.
    void SetUp() override
    {
        kxtest::PlaybackPageTest::SetUp();
        givenPage();
        grid = page->videosGrid();
        ASSERT_NE(grid, nullptr);
    }
    // Selects through the window itself, so the page has to follow and update its own selected
    // window.
    void select(int index) { page->videoByIndex(index)->setSelected(true); }
    /** A real double click in the middle of the window with that index. */
    bool doubleClick(int index)
    {
        // The target is the middle of the window in screen coordinates. The two clicks come 80 ms
        // apart, well within the usual double-click time. The result only tells whether the input
        // was sent; callers wait for the effect.
        const QPoint at = page->videoByIndex(index)->mapToGlobal(page->videoByIndex(index)->rect().center());
        return pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    Widget_Playback_Videos *grid = nullptr;
};

TEST_F(PlaybackLayouts, EachLayoutShowsItsViewsFromTheFirstWindow)
{
    // The page starts with four windows and the timeline's four rows.
    EXPECT_EQ(page->currentLayout(), 1);
    EXPECT_EQ(shownIndexes(grid), range(4));
    EXPECT_EQ(page->timeCtrl()->searchChlNum(), 4);
    EXPECT_EQ(page->m_pCurSelectedVideo, page->videoByIndex(0));

    // Indexed by layout number, giving its count of views; different layouts can share a count, as
    // 5 and 6 do with ten. Layout 6 must therefore show windows 0 to 9 and leave 10 to 15 hidden
    // as children of the page.
    const int views[] = {1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16};
    for (int layout = 10; layout >= 0; --layout) {
        SCOPED_TRACE(layout);
        page->SetScreenLayout(layout);
        EXPECT_EQ(page->currentLayout(), layout);
        EXPECT_EQ(shownIndexes(grid), range(views[layout]));
        // Only the layout of four views searches four channels in the timeline. Larger ones search
        // a single channel, as the single view does.
        EXPECT_EQ(page->timeCtrl()->searchChlNum(), layout == 1 ? 4 : 1);
        // Windows beyond the layout wait hidden on the page.
        for (int i = views[layout]; i < 16; ++i)
            EXPECT_TRUE(page->videoByIndex(i)->isHidden() && page->videoByIndex(i)->parentWidget() == page);
    }
    // A layout with more views than the page has windows is not offered.
    page->SetScreenLayout(11);
    // The loop ended with layout 0, so finding 0 again shows that the refused call left the layout
    // as it was.
    EXPECT_EQ(page->currentLayout(), 0);
}

TEST_F(PlaybackLayouts, TheSelectionStaysOnlyWhereTheLayoutKeepsIt)
{
    struct Case
    {
        const char *why;
        int layout;
        int selectBefore;
        int selectedAfter;
    };
    // Showing the selected window is not enough to keep it: six and sixteen views both contain
    // window 5, yet the selection goes to the first window. Four and nine views keep it if they
    // show it. The rows run in order on one page, each starting from the layout of the row before.
    const Case cases[] = {
        {"sixteen views move window 5 to the first", 10, 5, 0},
        {"nine views keep window 5", 4, 5, 5},
        {"six views move it to the first", 2, 5, 0},
        {"four views keep window 3", 1, 3, 3},
        {"nine views keep window 8", 4, 8, 8},
        {"four views do not show window 8", 1, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // This may pick a window that the present layout does not show, such as window 5 in the
        // first row, while the page still has four views.
        select(c.selectBefore);
        page->SetScreenLayout(c.layout);
        EXPECT_EQ(selectedIndex(page), c.selectedAfter);
        // The page's pointer and the window's own mark are separate, so both are checked for the
        // same window.
        EXPECT_TRUE(page->videoByIndex(c.selectedAfter)->isSelectWnd());
    }
}

TEST_F(PlaybackLayouts, ADoubleClickEnlargesTheWindowAndASecondOneReturns)
{
    select(3);
    ASSERT_TRUE(doubleClick(3));
    // The clicks travel through the X server, so the change of layout arrives some time after
    // doubleClick has returned.
    ASSERT_TRUE(waitFor([&] { return page->currentLayout() == 0; }));
    // Reaching layout 0 by a double click shows the clicked window, whereas choosing that layout
    // directly in its normal state shows window 0.
    EXPECT_EQ(shownIndexes(grid), QList<int>{3});
    EXPECT_EQ(selectedIndex(page), 3);
    EXPECT_EQ(page->timeCtrl()->searchChlNum(), 1);

    // The second double click is aimed at the window's new place, so it has to be on the screen
    // first.
    ASSERT_TRUE(waitFor([&] { return page->videoByIndex(3)->isVisible(); }));
    ASSERT_TRUE(doubleClick(3));
    ASSERT_TRUE(waitFor([&] { return page->currentLayout() == 1; }));
    EXPECT_EQ(shownIndexes(grid), range(4));
    EXPECT_EQ(selectedIndex(page), 3);

    // From nine views the enlargement returns to nine views.
    page->SetScreenLayout(4);
    // mouseDoubleRes takes no argument and enlarges the selected window, so the selection decides
    // what is shown. A second call goes back to the layout left before, here 4 and not the
    // starting 1.
    select(7);
    page->mouseDoubleRes();
    EXPECT_EQ(shownIndexes(grid), QList<int>{7});
    page->mouseDoubleRes();
    EXPECT_EQ(page->currentLayout(), 4);
    EXPECT_EQ(selectedIndex(page), 7);
}

TEST_F(PlaybackLayouts, AnExchangeSwapsTheCellsSelectsTheDraggedWindowAndLasts)
{
    Widget_Playback_Video *w0 = page->videoByIndex(0);
    Widget_Playback_Video *w2 = page->videoByIndex(2);
    select(1);
    // Sends the signal for window 0 being dragged onto window 2. The order 0, 1, 2, 3 becomes 2,
    // 1, 0, 3, and the selection moves from window 1 to the dragged window 0.
    emit w0->changeFramPosition(w0, w2);
    EXPECT_EQ(shownIndexes(grid), (QList<int>{2, 1, 0, 3}));
    EXPECT_EQ(selectedIndex(page), 0);

    // The exchange is kept in the page's order of windows, not in one layout. Nine views thus
    // start with 2, 1, 0, 3 and go on with 4 to 8 in their usual places.
    page->SetScreenLayout(4);
    EXPECT_EQ(shownIndexes(grid), (QList<int>{2, 1, 0, 3, 4, 5, 6, 7, 8}));
    page->SetScreenLayout(1);
    EXPECT_EQ(shownIndexes(grid), (QList<int>{2, 1, 0, 3}));

    // A window that is not the page's, or one dropped on itself, changes nothing.
    Widget_Playback_Video stranger(nullptr, nullptr);
    page->changeFramPositionRsp(&stranger, w2);
    page->changeFramPositionRsp(w2, w2);
    EXPECT_EQ(shownIndexes(grid), (QList<int>{2, 1, 0, 3}));

    // In the enlarged view the list changes, the cell stays.
    page->mouseDoubleRes();
    // Taken before the exchange and compared after it, since the exchange concerns two windows in
    // the list while a single cell is shown.
    const QList<int> enlarged = shownIndexes(grid);
    page->changeFramPositionRsp(page->videoByIndex(1), page->videoByIndex(3));
    EXPECT_EQ(shownIndexes(grid), enlarged);
}

TEST_F(PlaybackLayouts, TheLayoutMenuAppliesTheChosenLayoutAndCloses)
{
    KXVideoScreenLayoutMenu *menu = page->layoutMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(part<QAbstractButton>(page, "m_pBtnLayoutMenu")->isHidden());
    part<QAbstractButton>(page, "m_pBtnLayoutMenu")->click();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    // The button's position is relative to the control bar, so the bar is what converts it to
    // screen coordinates.
    const QPoint button = part<QWidget>(page, "m_pControlBar")
                              ->mapToGlobal(part<QAbstractButton>(page, "m_pBtnLayoutMenu")->pos());
    // The menu opens to the left of the button and 150 pixels higher. With the button at (800,
    // 600) and a menu 200 wide, it is expected at (600, 450).
    EXPECT_EQ(menu->pos(), button - QPoint(menu->width(), 150));
    // Layouts of more views than sixteen are not offered.
    for (int i = 0; i < KXVideoScreenLayoutMenu::kEntryCount; ++i) {
        // An index may have no button, so null entries are skipped. The others must be hidden
        // exactly when they need more than the page's sixteen windows.
        if (QToolButton *entry = menu->entry(i)) {
            EXPECT_EQ(entry->isHidden(), KXVideoScreenLayoutMenu::entryViews(i) > 16) << i;
        }
    }

    // Entry numbers are layout numbers: entry 4 applies layout 4, the one with nine views.
    QToolButton *nine = menu->entry(4);
    ASSERT_NE(nine, nullptr);
    nine->click();
    EXPECT_EQ(page->currentLayout(), 4);
    EXPECT_EQ(shownIndexes(grid), range(9));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(PlaybackLayouts, TheFullScreenButtonTakesTheGridToTheScreenAndEscapeBack)
{
    auto *stack = part<QStackedWidget>(page, "m_pVideosStackedWidget");
    part<QAbstractButton>(page, "m_pBtnFullScreen")->click();
    ASSERT_TRUE(grid->isFullscreen());
    // The page keeps its own full-screen mark beside the grid's state. It has to change both when
    // the button is used and when the grid returns by Escape.
    EXPECT_TRUE(page->m_bGridFullScreen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    EXPECT_FALSE(top->isVisible());
    EXPECT_EQ(shownIndexes(grid), range(4)) << "the windows go along";
    // Escape reaches the grid only when it holds the keyboard focus, hence the wait before the key
    // is sent.
    ASSERT_TRUE(waitFor([&] { return grid->isActiveWindow(); }));
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !grid->isFullscreen(); }));
    EXPECT_FALSE(page->m_bGridFullScreen);
    // Being back in the stack is not enough; the grid must also be its current page, or the stack
    // would show something else.
    EXPECT_EQ(stack->currentWidget(), grid);
    EXPECT_TRUE(top->isVisible());
}

class PlaybackDeviceLoginLayout : public kxtest::PlaybackPageTest
{
protected:
    void TearDown() override
    {
        // The device login and the login type are static and outlive the test. After the base
        // teardown both variants of the login are removed and the type goes back to 0, so later
        // tests start from the account login.
        kxtest::PlaybackPageTest::TearDown();
        Model_ServiceLocator::delDevLogin(false);
        Model_ServiceLocator::delDevLogin(true);
        Model_ServiceLocator::kx_nLoginType = 0;
    }
};

TEST_F(PlaybackDeviceLoginLayout, ADeviceOfFiveChannelsGetsTwoColumnsOfCheckBoxes)
{
    // The login type, the device and its channels all have to be in place before givenPage,
    // because the page is built for the login it finds.
    Model_ServiceLocator::kx_nLoginType = 1;
    Model_ServiceLocator::reSetDevLogin();
    DeviceIteminfo *direct = Model_ServiceLocator::getDevForDevLogin();
    ASSERT_NE(direct, nullptr);
    direct->m_strName = QStringLiteral("Direct");
    direct->updateGroupChannels(5);
    givenPage();

    ASSERT_TRUE(page->isDevLoginLayout());
    const std::vector<QCheckBox *> &boxes = page->devLoginCheckBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    // Two columns filled row by row: row is i / 2 and column is i % 2, so the fifth box, i = 4,
    // stands alone at row 2, column 0.
    const int rows[] = {0, 0, 1, 1, 2};
    const int cols[] = {0, 1, 0, 1, 0};
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i]->text(), direct->getDevRemoteChannel(int(i))->itemName());
        EXPECT_FALSE(boxes[i]->isChecked());
        // The grid of check boxes is nested as the first item in the layout of their parent
        // widget, so it is reached through that item.
        auto *grid = qobject_cast<QGridLayout *>(boxes[i]->parentWidget()->layout()->itemAt(0)->layout());
        ASSERT_NE(grid, nullptr);
        // indexOf gives -1 for a box that is not in this grid, and getItemPosition needs a valid
        // index, so the check comes first.
        const int at = grid->indexOf(boxes[i]);
        ASSERT_GE(at, 0);
        int row = -1, col = -1, rowSpan = 0, colSpan = 0;
        grid->getItemPosition(at, &row, &col, &rowSpan, &colSpan);
        EXPECT_EQ(row, rows[i]);
        EXPECT_EQ(col, cols[i]);
        EXPECT_TRUE(boxes[i]->isVisible());
    }
    // The windows and their layouts are those of the account layout.
    EXPECT_EQ(page->currentLayout(), 1);
    EXPECT_EQ(shownIndexes(page->videosGrid()), range(4));
}
