// The main window and its page factory, page windows and their tab strip: names, limits, tab moves, the
// overflow menu, drops, screen presets, page-change calls, and device-login rules.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/KXExtensionTable.h"
#include "shell/HomeToolButton.h"
#include "shell/KXHomepage.h"
#include "shell/KXTab.h"
#include "shell/KXWindBase.h"
#include "shell/KxPushButton.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"

namespace {

using kxtest::ShellTest;
using kxtest::TestPage;

// Expected tab text of a kind: the letter T and the titleId of its row in the page table, so a
// titleId of 5 gives "T5". The row is used unchecked, so pass only kinds that have one.
QString title(int kind)
{
    return QStringLiteral("T%1").arg(kxPageRow(kind)->titleId);
}

// Reads the strip by index from left to right up to count(), so tabs that are hidden for lack of
// room are listed too.
QStringList tabTexts(TitleBar *bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->getText(i);
    return texts;
}

class Frame : public ShellTest
{
protected:
    // Sizes the window before showing it; the dock test's expected rectangles are worked out from
    // this 1280 by 800. The wait lets visibility and geometry be checked straight away. It uses
    // EXPECT because a function that returns a value cannot use the ASSERT macros, so a test goes
    // on even if the window was not exposed.
    MainWindow *shown()
    {
        MainWindow *main = window();
        main->setGeometry(0, 0, 1280, 800);
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        return main;
    }

    // A sub-window of the main window holding one page of the given name.
    KXWindBase *subWindowWith(const QString &name)
    {
        auto *sub = new KXWindBase(nullptr, true);
        sub->setSubWindowFlag();
        // Listing the sub-window here is what lets TearDown find and close it, since it is made
        // without a parent.
        window()->subWindows().append(sub);
        window()->openPage(new TestPage(sub), name, QStringLiteral("home/Header/MainViewTab"),
                           QStringLiteral("home/Header/MainViewTab_on"), QStringLiteral("sub"));
        return sub;
    }

    void TearDown() override
    {
        // Tests may have reset m_window themselves, hence the null check. The loop runs over a
        // copy of the list, so it stays valid if closing a sub-window takes it out of the
        // original.
        if (m_window) {
            for (KXWindBase *sub : QList<KXWindBase *>(m_window->subWindows()))
                sub->closeWindBase();
        }
        // Objects given to deleteLater() wait for the event loop, which is not running here.
        // Delivering those events by hand deletes them before the base class takes down the rest.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellTest::TearDown();
    }

    // A lock bar of plain widgets; unlock() stands for a correct password, m_closeAnswer for the answer to
    // the password question before a locked client closes (withCloseQuestion false: none registered).
    void registerLockBar(bool withCloseQuestion = true)
    {
        // Left empty when no question is wanted; code that holds a std::function can test it for
        // emptiness before calling it.
        std::function<bool(QWidget *)> confirmClose;
        if (withCloseQuestion)
            confirmClose = [this](QWidget *window) {
                m_closeAskedOver << window;
                return m_closeAnswer;
            };
        // The members are filled by position, so their order matters: the maker of the bar, the
        // call counted in m_clears, one that does nothing, one left empty and the close question.
        // The lambdas capture the fixture, so they may be called only while it lives.
        KXExtensionTable::instance().usersHooks().lockBar = {
            [this](QWidget *parent, std::function<void()> onUnlock, std::function<void(QPoint)>) {
                auto *bar = new QWidget(parent);
                m_unlocks << onUnlock;
                return bar;
            },
            [this](QWidget *) { ++m_clears; },
            [](QWidget *) {},
            {},
            confirmClose};
    }
    QList<std::function<void()>> m_unlocks; // one per window, in the order made
    // Calls of the second lock bar hook; locking a main window with one sub-window brings it to 2.
    int m_clears = 0;
    bool m_closeAnswer = false;
    // One entry for each time the question was asked, so a test can check both how often and over
    // which window.
    QList<QWidget *> m_closeAskedOver;

    // Sends a mouse event to a tab for a global point, with the left button held as given.
    static void mouseAt(KXTab *tab, QEvent::Type type, QPoint global, Qt::MouseButtons held)
    {
        // Mapped anew for each event, because a dragged tab may have moved since the last one and
        // the same global point then has other local coordinates.
        const QPoint local = tab->mapFromGlobal(global);
        // Follows Qt's rules for mouse events: a move names no button of its own, while a press or
        // release names the left one. The held buttons are those after the event, so callers pass
        // LeftButton for a press and NoButton for a release.
        QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        // sendEvent() returns after the tab has handled the event, so callers can look at the tab
        // order on the next line.
        QApplication::sendEvent(tab, &event);
    }
};

TEST_F(Frame, PageFactoryNamesEachKindAndOpensItOnce)
{
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    MainWindow *main = shown();
    for (int kind = 0; kind < 14; ++kind) {
        SCOPED_TRACE(kind);
        main->openSubWindow(kind);
        QWidget *page = main->isPageExist(MainWindow::pageName(kind));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), MainWindow::pageName(kind));
        EXPECT_EQ(main->getCurrentWidget(), page);
        EXPECT_EQ(main->getWidgetText(page), title(kind));
        // Kind 1 goes in front so that the second request has something to change. On the first
        // round this also opens kind 1, so round 1 finds its page already there; for kind 1 itself
        // both calls just select the page again.
        main->openSubWindow(1); // another page in front, then the kind again
        main->openSubWindow(kind);
        EXPECT_EQ(main->getCurrentWidget(), page) << "the open page comes to the front";
    }
    // The list is shared by all windows, and here it must hold one entry per kind. The strip below
    // has one tab more, 15, for the home tab.
    EXPECT_EQ(KXWindBase::m_pPages.size(), 14);
    EXPECT_EQ(kxtest::livePages().size(), 14) << "no second page of any kind";
    EXPECT_EQ(main->titleBar()->count(), 15);
    const QStringList names = {QStringLiteral("Mainview"), QStringLiteral("Remote_PlayBack"),
                               QStringLiteral("Local_PlayBack"), QStringLiteral("Local_Log"),
                               QStringLiteral("File_Management"), QStringLiteral("Face_ID"),
                               QStringLiteral("Device_Management"), QStringLiteral("Alarm_Config"),
                               QStringLiteral("Cruise_Setting"), QStringLiteral("Account_Management"),
                               QStringLiteral("Local_Record"), QStringLiteral("System_Config"),
                               QStringLiteral("Intelligent_Search"), QStringLiteral("Emap_Config")};
    for (int kind = 0; kind < 14; ++kind)
        EXPECT_EQ(MainWindow::pageName(kind), names[kind]);
    // One below the first kind, the first number past the registered ones and one far out: each
    // must be ignored without opening a page.
    for (int kind : {-1, 14, 99}) {
        main->openSubWindow(kind);
        EXPECT_EQ(kxtest::livePages().size(), 14) << kind;
    }
}

TEST_F(Frame, KindsWithoutAMakerOpenNothing)
{
    registerPages({1});
    MainWindow *main = shown();
    for (int kind : {0, 2, 11, 13})
        main->openSubWindow(kind);
    EXPECT_EQ(main->titleBar()->count(), 1) << "only the home tab";
    // Registered after the window was made, and kind 12 still opens below. Makers are thus looked
    // up when a page is asked for, not copied when the window is built.
    registerShellExtensions(KXExtensionTable::instance());
    main->openSubWindow(12);
    EXPECT_NE(main->isPageExist(QStringLiteral("Intelligent_Search")), nullptr) << "the shell's own empty page";
}

TEST_F(Frame, LiveViewsUpToFourOverAllWindows)
{
    registerPages({0});
    MainWindow *main = shown();
    for (int i = 0; i < 3; ++i)
        subWindowWith(QStringLiteral("Mainview"));
    main->openSubWindow(0);
    EXPECT_EQ(kxtest::livePages().size() + 3, 4) << "the live view in other windows gives way to a new one";
    QWidget *own = main->isPageExist(QStringLiteral("Mainview"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(main->pageStack()->indexOf(own) >= 0, true);
    // True already at four, so it answers whether the limit is reached, not whether it has been
    // passed.
    EXPECT_TRUE(main->isBeyondPreViewNum());

    // Goes straight to openPage() with a page already made, so the limit has to hold there as well
    // and not just in openSubWindow().
    main->openPage(new TestPage(main), QStringLiteral("Mainview"), QStringLiteral("home/Header/MainViewTab"),
                   QStringLiteral("home/Header/MainViewTab_on"), QStringLiteral("fifth"));
    EXPECT_EQ(lastPopupText(), QStringLiteral("T295"));
    int liveViews = 0;
    // Counts by object name over the shared list, adding 1 for each match, so live views are found
    // whichever window they belong to.
    for (QWidget *page : KXWindBase::m_pPages)
        liveViews += page->objectName() == QLatin1String("Mainview");
    EXPECT_EQ(liveViews, 4) << "the fifth is refused";

    // With the main window's own live view closed, the limit still counts the three elsewhere.
    main->closePage(own);
    // Closing one of the four leaves three, which is below the limit, so the next request may open
    // a live view again.
    EXPECT_FALSE(main->isBeyondPreViewNum());
    main->openSubWindow(0);
    EXPECT_NE(main->isPageExist(QStringLiteral("Mainview")), nullptr);
}

TEST_F(Frame, PagesHearOfHidingOnlyWhenTheCurrentPageChanges)
{
    registerPages({0, 1});
    MainWindow *main = shown();
    main->openSubWindow(0);
    auto *live = dynamic_cast<TestPage *>(main->isPageExist(QStringLiteral("Mainview")));
    ASSERT_NE(live, nullptr);
    // Opening the page may already have recorded calls; clearing them makes the lists below hold
    // just what the later switches cause.
    live->soundCalls.clear();
    live->previewCalls.clear();
    main->openSubWindow(0); // already current: nothing is restarted
    // Selects the current tab a second time through the strip, the other way in besides
    // openSubWindow(). Neither may send a call to the page.
    main->titleBar()->setCurrentIndex(main->titleBar()->currentIndex());
    EXPECT_TRUE(live->soundCalls.isEmpty());
    EXPECT_TRUE(live->previewCalls.isEmpty());
    main->openSubWindow(1);
    // True tells the page that it is being hidden. Going to kind 1 adds one true to each list, and
    // coming back adds one false, which gives {true, false}.
    EXPECT_EQ(live->soundCalls, QList<bool>{true});
    EXPECT_EQ(live->previewCalls, QList<bool>{true});
    main->openSubWindow(0);
    EXPECT_EQ(live->soundCalls, (QList<bool>{true, false}));
    EXPECT_EQ(live->previewCalls, (QList<bool>{true, false}));
}

TEST_F(Frame, TabsSwapPastTheNeighboursMidpoint)
{
    registerPages({1, 2, 3});
    MainWindow *main = shown();
    for (int kind : {1, 2, 3})
        main->openSubWindow(kind);
    TitleBar *bar = main->titleBar();
    // Opened as 1, 2, 3 but shown as 3, 2, 1: a new tab goes in directly after the home tab and
    // pushes the earlier ones right.
    ASSERT_EQ(tabTexts(bar), (QStringList{QStringLiteral("T1151"), title(3), title(2), title(1)}));
    // Drag points are taken from tab positions, so the tabs must have come to rest first; a tab
    // still on its way would shift the measured distance.
    ASSERT_TRUE(kxtest::tabsSettled(bar));

    // Right: the dragged tab's right end must pass the neighbour's midpoint.
    KXTab *dragged = bar->tabAt(1);
    // Each move is given as a distance from this fixed global point, so the steps do not add up
    // errors as the tab follows the pointer.
    const QPoint start = dragged->mapToGlobal(dragged->rect().center());
    mouseAt(dragged, QEvent::MouseButtonPress, start, Qt::LeftButton);
    int swappedAt = -1;
    // Moves in steps of 4 and stops at the first swap, so the tab cannot go on past a second
    // neighbour. If no swap comes within 40 pixels, swappedAt stays -1 and the check below fails.
    for (int dx = 4; dx <= 40 && swappedAt < 0; dx += 4) {
        mouseAt(dragged, QEvent::MouseMove, start + QPoint(dx, 0), Qt::LeftButton);
        if (bar->tabAt(2) == dragged)
            swappedAt = dx;
    }
    mouseAt(dragged, QEvent::MouseButtonRelease, start + QPoint(swappedAt, 0), Qt::NoButton);
    // Tabs are 56 wide with 3 between: the right end passes the midpoint after more than 31 pixels.
    EXPECT_GT(swappedAt, 31);
    EXPECT_EQ(tabTexts(bar), (QStringList{QStringLiteral("T1151"), title(2), title(3), title(1)}));
    // The current index goes with the dragged tab from 1 to 2, so the same page stays selected.
    EXPECT_EQ(bar->currentIndex(), 2);
    ASSERT_TRUE(kxtest::tabsSettled(bar));

    // Left: past the fixed home tab nothing moves.
    dragged = bar->tabAt(1);
    const QPoint from = dragged->mapToGlobal(dragged->rect().center());
    mouseAt(dragged, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Goes 56 pixels left, well beyond the 31 at which a movable neighbour gives way, so it is the
    // fixed home tab that holds the order.
    for (int dx = 4; dx <= 56; dx += 4)
        mouseAt(dragged, QEvent::MouseMove, from - QPoint(dx, 0), Qt::LeftButton);
    mouseAt(dragged, QEvent::MouseButtonRelease, from - QPoint(56, 0), Qt::NoButton);
    EXPECT_EQ(bar->tabAt(0)->getText(), QStringLiteral("T1151"));
    EXPECT_EQ(bar->tabAt(1), dragged);
}

TEST_F(Frame, OverflowMenuListsTheTabsThatDoNotFit)
{
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    MainWindow *main = shown();
    // At the smallest size the home tab and 14 pages cannot all fit, which is what brings up the
    // overflow button.
    main->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    for (int kind = 13; kind >= 0; --kind)
        main->openSubWindow(kind);
    TitleBar *bar = main->titleBar();
    // The strip may be laid out again only after events have run, so the test waits for the count
    // of visible tabs to drop instead of reading it at once.
    ASSERT_TRUE(kxtest::waitUntil([bar] { return bar->visibleTabNum() < bar->count(); }));
    EXPECT_TRUE(bar->overflowButton()->isVisible());
    // The number of visible tabs is also the index of the first hidden one, so menu entry i stands
    // for tab visible + i. With 10 visible out of 15, entry 0 would be tab 10 and the menu would
    // hold 5 entries.
    const int visible = bar->visibleTabNum();
    const QList<QAction *> entries = bar->overflowMenu()->actions();
    ASSERT_EQ(entries.size(), bar->count() - visible);
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->text(), bar->getText(visible + i));
        EXPECT_FALSE(bar->tabAt(visible + i)->isVisible());
    }
    // The text is copied before the trigger, as moving the tab changes which tabs are hidden and
    // the menu's actions may be replaced.
    const QString chosen = entries.last()->text();
    entries.last()->trigger();
    EXPECT_EQ(bar->getText(1), chosen) << "moved to the front, after the home tab";
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_TRUE(bar->tabAt(1)->isVisible());

    // Widening the window lets every tab fit again.
    main->resize(1920, 800);
    ASSERT_TRUE(kxtest::waitUntil([bar] { return bar->visibleTabNum() == bar->count(); }));
    EXPECT_FALSE(bar->overflowButton()->isVisible());
}

TEST_F(Frame, DropIndexFollowsThePointer)
{
    registerPages({1, 2, 3});
    MainWindow *main = shown();
    for (int kind : {1, 2, 3})
        main->openSubWindow(kind);
    TitleBar *bar = main->titleBar();
    const QRect home = bar->tabRect(0);
    // Index 2 is the third tab, counting the home tab as 0.
    const QRect second = bar->tabRect(2);
    const QRect last = bar->tabRect(3);
    struct Case
    {
        const char *why;
        int x;
        int index;
    };
    // The result is the position at which a dropped tab would be inserted. For the third tab,
    // index 2, the left half gives 2 (before it) and the right half 3 (after it); the gap counts
    // as after it too. Right of everything gives 4, the number of tabs, which means at the end.
    const Case cases[] = {
        {"left of the first tab, which is fixed", home.left() - 5, 1},
        {"on the fixed first tab", home.center().x(), 1},
        {"left half of the third tab", second.left() + 5, 2},
        {"right half of the third tab", second.right() - 5, 3},
        {"in the gap after the third tab", second.right() + 2, 3},
        {"right of the last tab", last.right() + 40, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bar->dropIndexAt(c.x), c.index);
    }
    // The fixed home tab is what raised 0 to 1 in the first case; without it the same point gives
    // 0.
    bar->fixFirstTab(false);
    EXPECT_EQ(bar->dropIndexAt(home.left() - 5), 0) << "no fixed first tab";
}

TEST_F(Frame, DropsNamingNoLiveDragAreRefused)
{
    registerPages({1});
    MainWindow *main = shown();
    TitleBar *bar = main->titleBar();
    struct Case
    {
        const char *why;
        QByteArray bytes;
    };
    QByteArray unknownSerial;
    // Writes a full 8-byte number in the stream's own format, so the data is well formed and can
    // be refused only because no running drag has that serial.
    QDataStream(&unknownSerial, QIODevice::WriteOnly) << quint64(987654321);
    // The second case is cut to 8 bytes, the size of a serial, so its length alone does not give
    // it away; it has to be looked up and not found. The third is shorter than a serial and cannot
    // be read as one.
    const Case cases[] = {
        {"an unknown serial", unknownSerial},
        {"a raw address", QByteArray::number(quintptr(main)).left(8)},
        {"too short", QByteArray("abc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QMimeData mime;
        mime.setData(QString::fromLatin1(KXWindBase::kTabDragFormat), c.bytes);
        QDragEnterEvent enter(QPoint(300, 20), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // The drop is sent even though the enter was refused, so the drop handler has to check the
        // data itself and cannot count on the earlier answer.
        QDropEvent drop(QPointF(300, 20), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_FALSE(bar->dropMarker()->isVisible());
    }
    EXPECT_EQ(bar->count(), 1);
}

TEST_F(Frame, ScreenPresetsAndRestore)
{
    MainWindow *main = shown();
    const QRect area = main->screen()->availableGeometry();
    main->showMaxResponse();
    EXPECT_TRUE(main->isMaximisedFlag());
    main->showMinResponse();
    EXPECT_FALSE(main->isMaximisedFlag());
    EXPECT_FALSE(main->isMaximized()) << "a restore before any preset shows the window normal";

    struct Case
    {
        const char *why;
        void (KXWindBase::*preset)();
        QSize size;
        int checked;
    };
    const Case cases[] = {
        {"1024 x 768", &KXWindBase::show1024768Response, {1024, 768}, 0},
        {"1280 x 800", &KXWindBase::show1280800Response, {1280, 800}, 1},
        {"1920 x 1080", &KXWindBase::show19201280Response, {1920, 1080}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Lifts the window's minimum size so that a preset smaller than it can be applied in full;
        // otherwise Qt would hold the window at the minimum.
        main->setMinimumSize(0, 0);
        (main->*c.preset)();
        const QRect expected = main->normalGeometryRect();
        EXPECT_EQ(expected.size(), c.size);
        // Compares numbers of pixels, not sides, in 64 bits. An available area of 1280 by 800
        // counts as small for the 1280 x 800 preset, since equal is enough, and the window then
        // goes to the top left corner.
        const bool small = qint64(area.width()) * area.height() <= qint64(c.size.width()) * c.size.height();
        // Otherwise the preset is centred: 1280 by 800 in an area of 1920 by 1080 starts 320 right
        // and 140 down. An area can have more pixels and yet be shorter on one side, so qAbs keeps
        // the offset positive: 1920 by 1080 in 2560 by 1024 starts 28 down, not 28 up.
        const QPoint origin = small ? area.topLeft()
                                    : area.topLeft() + QPoint(qAbs(area.width() - c.size.width()) / 2,
                                                              qAbs(area.height() - c.size.height()) / 2);
        EXPECT_EQ(expected.topLeft(), origin);
        const QList<QAction *> actions = main->titleBar()->sizeActions();
        // Exactly the entry of the preset just chosen may be checked, so the one from the round
        // before must have been cleared.
        for (int i = 0; i < actions.size(); ++i)
            EXPECT_EQ(actions[i]->isChecked(), i == c.checked);
        main->showMaxResponse();
        main->showMinResponse();
        EXPECT_EQ(main->geometry(), expected) << "maximise then restore returns to the preset";
    }
}

TEST_F(Frame, DeviceLoginShowsTheFixedPagesWithFixedTabs)
{
    // Set before the window is asked for, because the pages checked below are opened by the window
    // itself; the test requests none of them before counting the tabs.
    Model_ServiceLocator::kx_nLoginType = 1;
    registerPages({0, 1, 11, int(KXPage::RemoteSetting)});
    registerLockBar();
    MainWindow *main = shown();
    EXPECT_EQ(main->homePage(), nullptr);
    TitleBar *bar = main->titleBar();
    // Four makers are registered but only three tabs appear: playback needs more than a maker in
    // this mode, and there is no home tab to add to the count.
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(main->isPageExist(QStringLiteral("Remote_PlayBack")), nullptr) << "no SD card known";
    for (const char *name : {"Mainview", "System_Config", "Remote_Setting"})
        EXPECT_NE(main->isPageExist(QString::fromLatin1(name)), nullptr) << name;
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_FALSE(bar->tabAt(i)->moveEnable());
        EXPECT_EQ(bar->tabAt(i)->closeButton()->isVisible(), false);
    }
    const int live = kxtest::livePages().size();
    main->openSubWindow(0);
    EXPECT_EQ(kxtest::livePages().size(), live) << "a second live view request selects the open one";
    EXPECT_EQ(bar->switchUserAction(), nullptr);
    QStringList entries;
    // Entries that do not apply can stay in the menu as hidden actions, so only the visible ones
    // are compared, in menu order.
    for (QAction *action : bar->userMenu()->actions()) {
        if (action->isVisible())
            entries << action->text();
    }
    EXPECT_EQ(entries, (QStringList{QStringLiteral("T715"), QStringLiteral("T325"), QStringLiteral("T1129")}));
    EXPECT_FALSE(main->isBeyondPreViewNum());
}

TEST_F(Frame, RegisteredAlarmDockCollapsesOpensAndBecomesATab)
{
    // Holds the last value passed to each of the two dock hooks, so the test can tell that the
    // window called them.
    struct DockState
    {
        bool buttons = true;
        bool inTab = false;
    } state;
    QWidget *urgent = nullptr;
    KXExtensionTable::instance().alarmsHooks().alarmDock = [&state, &urgent](MainWindow *window) {
        KXAlarmDockParts parts;
        parts.dock = new QWidget(window);
        parts.dock->resize(100, MainWindow::kDockCollapsedHeight);
        parts.statusBar = new QWidget(parts.dock);
        parts.statusBar->setFixedHeight(30);
        parts.alarmList = new QWidget(parts.dock);
        parts.urgentDialog = urgent = new QWidget(window);
        urgent->resize(200, 100);
        parts.setButtonVisiable = [&state](bool on) { state.buttons = on; };
        // A fixed answer, whatever is clicked later, so the dock is reported as hidden when it
        // comes back from its tab.
        parts.isHide = [] { return true; };
        parts.setInTab = [&state](bool on) { state.inTab = on; };
        return parts;
    };
    MainWindow *main = shown();
    QWidget *dock = main->alarmDock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("alarm"));
    EXPECT_EQ(dock->geometry(), QRect(0, 800 - 30, 1280, 30));
    EXPECT_EQ(main->contentFrame()->height(), 800 - 30);

    main->btnHideClicked(false);
    // Open, the dock is 230 high and its top is at 570. The urgent dialog, 200 by 100, therefore
    // sits at 1080, 470.
    EXPECT_EQ(dock->geometry(), QRect(0, 800 - 230, 1280, 230));
    EXPECT_EQ(urgent->pos(), QPoint(1280 - 200, 800 - 230 - 100)) << "just above the dock, flush right";
    // The dock's top is at 570 and a bar may show while its lower end, y plus height, stays under
    // 540. So 500 + 39 = 539 still shows, while 500 + 40 = 540 does not.
    const struct
    {
        int y, height;
        bool shows;
    } bars[] = {{100, 50, true}, {500, 39, true}, {500, 40, false}, {600, 10, false}};
    for (const auto &bar : bars)
        EXPECT_EQ(main->isCtrBarShow(bar.y, bar.height), bar.shows) << bar.y << "+" << bar.height;
    main->btnHideClicked(true);
    // After hiding, the top is at 769, one pixel above the 770 it had at the start, with the same
    // height of 30.
    EXPECT_EQ(dock->geometry(), QRect(0, 800 - 31, 1280, 30));
    EXPECT_TRUE(main->isCtrBarShow(600, 10)) << "with the list hidden every bar may show";

    main->btnMaxClicked();
    TitleBar *bar = main->titleBar();
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->getText(1), QStringLiteral("T4"));
    EXPECT_FALSE(bar->tabAt(1)->dragEnable()) << "the alarm tab stays in its window";
    EXPECT_FALSE(state.buttons);
    EXPECT_TRUE(state.inTab);
    EXPECT_EQ(main->getCurrentWidget(), dock);

    // Undoes the move into a tab: the tab goes, the dock gets the main window as its parent again
    // and both hooks are called with the opposite values.
    bar->RestoreAlarm();
    EXPECT_EQ(bar->count(), 1);
    EXPECT_EQ(dock->parentWidget(), main) << "back at the bottom, not deleted";
    EXPECT_TRUE(state.buttons);
    EXPECT_FALSE(state.inTab);
    EXPECT_EQ(dock->geometry(), QRect(0, 800 - 31, 1280, 30)) << "collapsed, as its status bar hides";
    EXPECT_TRUE(dock->isVisible());
}

TEST_F(Frame, LockBarTakesTheStripsPlaceInEveryWindow)
{
    registerLockBar();
    registerPages({1});
    MainWindow *main = shown();
    main->openSubWindow(1);
    KXWindBase *sub = subWindowWith(QStringLiteral("Local_Log"));
    QWidget *page = main->getCurrentWidget();
    ASSERT_TRUE(main->titleBar()->lockAction()->isVisible());
    main->titleBar()->lockAction()->trigger();
    EXPECT_TRUE(main->isLocked());
    EXPECT_TRUE(sub->isLocked()) << "sub-windows lock with the main window";
    EXPECT_FALSE(page->isEnabled());
    EXPECT_TRUE(main->homePage()->tile(1)->isDisable()) << "home tiles are blocked while locked";
    EXPECT_EQ(m_clears, 2);
    // Stops the test here if the count is off, since the next step indexes the list. The main
    // window's callback comes first because that window was made first.
    ASSERT_EQ(m_unlocks.size(), 2);
    // One callback frees both windows: unlocking the main window must pass on to its sub-windows,
    // just as locking did.
    m_unlocks[0](); // a correct password on the main window's lock bar
    EXPECT_FALSE(main->isLocked());
    EXPECT_FALSE(sub->isLocked());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(main->homePage()->tile(1)->isDisable());
}

// The home page's tiles are made when its tab is first chosen, not with the window (the live view covers
// it at start); a lock that came before finds them blocked, and they open pages by the rules of the day.
TEST_F(Frame, HomeTilesAreMadeWhenTheHomeTabIsFirstChosen)
{
    registerPages({0, 1});
    // The home page goes behind before the window shows, as the live view puts it at start.
    window()->openSubWindow(1);
    MainWindow *main = shown();
    KXHomepage *home = main->homePage();
    ASSERT_NE(home, nullptr);
    QWidget *playback = main->getCurrentWidget();
    ASSERT_NE(playback, home);
    // Called directly because no lock bar is registered here, and without one the strip's lock
    // entry is hidden.
    main->LockResponse();
    // Lets queued work run first, so the checks below show that the tiles wait for the tab to be
    // chosen and not merely for the next turn of the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(home->isBuilt());
    EXPECT_TRUE(home->findChildren<HomeToolButton *>().isEmpty()) << "no tile before the page shows";

    // Tabs are found by the page pointer kept as their data, so the value must be wrapped as a
    // void pointer to compare equal.
    main->titleBar()->setCurrentByData(QVariant::fromValue(static_cast<void *>(home)));
    ASSERT_EQ(main->getCurrentWidget(), home);
    EXPECT_TRUE(home->isBuilt());
    // All 14 tiles are made although two kinds are registered; those without a maker are kept but
    // hidden, as tile 2 shows.
    EXPECT_EQ(home->findChildren<HomeToolButton *>().size(), 14);
    HomeToolButton *tile = home->tile(1);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isVisible()) << "shown with the page, not a queued show later";
    EXPECT_FALSE(home->tile(2)->isVisible()) << "an unregistered page has no tile";
    EXPECT_TRUE(tile->isDisable()) << "the lock before the tiles existed holds";

    main->UnlockResponse();
    // A press without a release is enough to open the page.
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(main->getCurrentWidget(), playback) << "the tile brings the open page back";
}

// A locked main window still closes through the window manager: the close asks the lock's password
// question first and goes on (without the exit question) only once it was answered; without a question
// to ask, a locked window does not close at all.
TEST_F(Frame, ALockedMainWindowClosesOnlyOnceThePasswordIsGiven)
{
    // Each round registers its lock bar before making a window and drops the window at the end, so
    // the second one is built with no question to ask.
    for (const bool withQuestion : {true, false}) {
        SCOPED_TRACE(withQuestion ? "question registered" : "no question");
        registerLockBar(withQuestion);
        m_closeAnswer = false;
        m_closeAskedOver.clear();
        MainWindow *main = shown();
        int closeRequests = 0;
        // The window is also the context object, so the connection ends with it and cannot touch
        // the counter of a finished round.
        QObject::connect(main, &KXWindBase::closeWindowRequest, main, [&closeRequests] { ++closeRequests; });
        main->titleBar()->lockAction()->trigger();
        ASSERT_TRUE(main->isLocked());

        EXPECT_FALSE(main->close()) << "a wrong password or none";
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->isLocked());
        EXPECT_EQ(closeRequests, 0);
        // Now the question would be answered correctly. In the round without a question this
        // changes nothing, and no close request may come.
        m_closeAnswer = true;
        EXPECT_FALSE(main->close()) << "the close sequence closes the window, not the event";
        EXPECT_TRUE(main->isLocked()) << "locked while the close runs";
        EXPECT_EQ(closeRequests, withQuestion ? 1 : 0);
        // Asked twice over the main window, once for each close(): the first answer was no, the
        // second yes.
        EXPECT_EQ(m_closeAskedOver, withQuestion ? QList<QWidget *>({main, main}) : QList<QWidget *>());
        m_window.reset();
    }
}

TEST_F(Frame, MenuEntriesOfUnregisteredSubsystemsAreAbsent)
{
    MainWindow *main = shown();
    TitleBar *bar = main->titleBar();
    EXPECT_FALSE(bar->lockAction()->isVisible()) << "no lock bar";
    EXPECT_EQ(bar->switchUserAction(), nullptr) << "no login form";
    EXPECT_FALSE(bar->sizeActions().isEmpty());
    // The first window goes before the login form is registered, because the check needs a window
    // built with the hook in place.
    m_window.reset();

    KXExtensionTable::instance().usersHooks().loginDialog = {[] { return new QWidget; }, nullptr};
    MainWindow *again = shown();
    ASSERT_NE(again->titleBar()->switchUserAction(), nullptr);
    again->titleBar()->switchUserAction()->trigger();
    EXPECT_EQ(lastPopupText(), QStringLiteral("T288")) << "no other account to switch to";
}

TEST_F(Frame, AChangeOfUserClosesEveryTabButHome)
{
    // Stands in for the source of user changes: it keeps each callback with a guarded pointer to
    // its context, which turns null once that object is deleted.
    QList<QPair<QPointer<QObject>, std::function<void()>>> listeners;
    KXExtensionTable::instance().usersHooks().userChange = [&listeners](QObject *context,
                                                                        std::function<void()> callback) {
        listeners.append({QPointer<QObject>(context), std::move(callback)});
    };
    registerPages({1, 2, 3});
    MainWindow *main = shown();
    for (int kind : {1, 2, 3})
        main->openSubWindow(kind);
    ASSERT_EQ(main->titleBar()->count(), 4);
    // Runs over a copy, so a callback that registers another listener cannot upset the loop.
    // Callbacks whose context is gone are skipped, as they may refer to the deleted object.
    for (const auto &listener : QList<QPair<QPointer<QObject>, std::function<void()>>>(listeners)) {
        if (listener.first)
            listener.second();
    }
    EXPECT_EQ(tabTexts(main->titleBar()), QStringList{QStringLiteral("T1151")});
    // Closing a tab only schedules its page for deletion; the page is gone once these events are
    // delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kxtest::livePages().isEmpty()) << "closed pages are deleted";
    EXPECT_TRUE(KXWindBase::m_pPages.isEmpty());
}

TEST_F(Frame, RegistryKeepsTheFirstMainWindowAndNoDockLeavesPagesWhole)
{
    MainWindow *main = shown();
    EXPECT_EQ(Model_ServiceLocator::m_hMainWnd, main);
    // Only the address matters: it is a second pointer that is not null, and the registry must
    // keep the first. It does not point to a window and must not be used as one.
    Model_ServiceLocator::setMainWnd(reinterpret_cast<MainWindow *>(this));
    EXPECT_EQ(Model_ServiceLocator::m_hMainWnd, main);
    EXPECT_EQ(main->alarmDock(), nullptr);
    EXPECT_TRUE(main->isCtrBarShow(0, 10000)) << "without an alarm list every bar may show";
    EXPECT_EQ(main->titleBar()->height(), 56);
    EXPECT_GE(main->width(), MainWindow::kMinWidth);
    EXPECT_GE(main->height(), MainWindow::kMinHeight);
    // Starts at -1 so that the 0 checked below proves that getImage() wrote the length even though
    // it returned no data.
    int length = -1;
    EXPECT_EQ(main->getImage(length), nullptr);
    EXPECT_EQ(length, 0);
}

} // namespace
