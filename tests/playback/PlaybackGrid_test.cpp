// The playback page's window grid over a window that plays a devsim recording: its right-click menu for the
// selected window, full screen on the primary screen and back (X server's view through xdotool), and the
// confirmation asked when it is closed as a window of its own.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "preview/KXWidgetAction.h"
#include "preview/KXWidgetActionWidget.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackWindowFixture.h"
#include "widgets/Widget_ConfirmBox.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Playback_Videos.h"
#include "devices/kxChannelData.h"

using kxdev_test::waitFor;

namespace {

// An account that may do everything but record the channel listed.
class NoRecordOn final : public KXUserRights
{
public:
    // Refuses a single combination, recording on the channel whose number is in id. With id = 7,
    // Record on 7 is false, while Record on 8 and every other right on 7 are true.
    bool isPermissionChannel(KXChannelRight right, quint64 channel) const override
    {
        return right != KXChannelRight::Record || channel != id;
    }
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    // Set by the test before the rights are asked for; it names the one channel that may not be
    // recorded.
    quint64 id = 0;
};

// A confirmation box is not a top-level window itself but the main widget of a Dialog_Base frame,
// so the search goes through the frames. Hidden frames are passed over, and null means that no box
// is on the screen at the moment.
Widget_ConfirmBox *shownConfirmBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<Dialog_Base *>(w);
        if (frame && frame->isVisible())
            if (auto *box = qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget()))
                return box;
    }
    return nullptr;
}

// Answers the next confirmation box once it is shown (from inside its modal loop).
class ConfirmAnswer : public QObject
{
public:
    // Must be created before the call that opens the box, because that call does not return until
    // the box is answered. The timer keeps firing in the box's own event loop and looks for it
    // every 20 ms.
    explicit ConfirmAnswer(bool yes) : m_yes(yes)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (Widget_ConfirmBox *box = shownConfirmBox()) {
                // Stopped before the answer is given, so one object answers one box at most and a
                // later tick cannot count the same box again.
                m_timer.stop();
                ++asked;
                if (m_yes)
                    box->yesRequest();
                else
                    box->cancelRequest();
            }
        });
        m_timer.start();
    }
    // Stays 0 when no box came up and is 1 after the answer, so a test can tell a close that asked
    // from one that went through silently.
    int asked = 0;

private:
    bool m_yes;
    QTimer m_timer;
};

// Runs xdotool with these arguments and returns what it printed. If the program does not start,
// the text is empty and exitCode is left untouched, so callers preset it to a value that cannot
// pass for success.
QString runText(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(5000))
        return {};
    waitFor([&] { return p.state() == QProcess::NotRunning; });
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

class PlaybackGrid : public kxtest::PlaybackWindowTest
{
protected:
    void TearDown() override
    {
        // These two settings belong to the process, not to the test. The rights source may still
        // point to a NoRecordOn that was local to the finished test body, so it is taken away
        // before the rest of the teardown.
        KXChannelRights::setRightsSource(nullptr);
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
        // The grid is null here in a test that never called givenGrid. Deleting a full-screen grid
        // takes the playback window with it, since givenGrid made that window its child.
        if (grid && grid->isFullscreen())
            delete grid; // a top-level window of its own, not in the test window any more
        kxtest::PlaybackWindowTest::TearDown();
    }

    /** The test window's playback window inside a grid that sits in a stack, as on the page. */
    void givenGrid()
    {
        ASSERT_TRUE(givenDevsim());
        givenWindow(0);
        // The full-screen test looks the test window up on the X server by this title, so it must
        // not match any other window there.
        top->setWindowTitle(QStringLiteral("kx-playback-grid-test"));
        // The fisheye entry exists only with the customer's fisheye playback.
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, true);
        // The grid needs a stacked widget as its parent for full screen: it leaves this stack on
        // the way out and is put back into it on return.
        stack = new QStackedWidget(top.get());
        stack->setGeometry(0, 0, 420, 330);
        grid = new Widget_Playback_Videos;
        stack->addWidget(grid);
        // Changing the parent hides a widget in Qt, which is why the window is shown again below
        // after it has joined the grid's layout.
        window->setParent(grid);
        grid->layout()->addWidget(window);
        stack->show();
        window->show();
        // The menu entries act on the selected window; with none selected, all but the full-screen
        // entry are off.
        grid->setCurSelWnd(window);
        ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    }
    // Needs givenGrid first. Showing the control bar stands for records having been found, which
    // is the state in which the menu offers play.
    void givenPlaying()
    {
        window->showVideoCtrlBar(true);
        window->play();
        ASSERT_TRUE(window->isPlaying());
    }

    /** Enabled states of play, stop, snapshot, record and fisheye, as a text "PSCRF" with '-' for off. */
    QString enabledEntries() const
    {
        // The letters are matched to the MenuEntry values by position, from 0 up to the entry
        // before MenuFullScreen. An entry added before that one needs its own letter here. A
        // playing window whose channel may not be recorded gives "-SC-F".
        QString s;
        const char letters[] = "PSCRF";
        for (int e = 0; e < Widget_Playback_Videos::MenuFullScreen; ++e)
            s += grid->menuAction(Widget_Playback_Videos::MenuEntry(e))->isEnabled() ? QLatin1Char(letters[e])
                                                                                     : QLatin1Char('-');
        return s;
    }
    // The visible text sits in a label of the entry's row widget, so it is read from there and not
    // from the action.
    QString entryText(Widget_Playback_Videos::MenuEntry e) const
    {
        return grid->menuAction(e)->rowWidget()->textLabel()->text();
    }

    QStackedWidget *stack = nullptr;
    // Belongs to the stack while it is a page in it. In full screen it has no such owner, and
    // TearDown deletes it.
    Widget_Playback_Videos *grid = nullptr;
};

// Goes through the states of the menu one after the other on the same grid, then opens the menu
// with a real right click.
TEST_F(PlaybackGrid, TheMenuOffersWhatTheSelectedWindowAllows)
{
    givenGrid();
    NoRecordOn rights;
    // Set to the played channel, so that of all entries only the record one is affected by the
    // rights.
    rights.id = channel->getID();
    KXChannelRights::setRightsSource([&rights]() -> const KXUserRights * { return &rights; });

    struct Case
    {
        const char *why;
        std::function<void()> given;
        const char *entries;
    };
    // The order matters, because each case builds on the state the one before it left. The window
    // starts to play in the fourth case and still plays in the fifth, where synchronous mode takes
    // the stop entry away: "-SC-F" becomes "--C-F".
    const Case cases[] = {
        {"no selected window", [&] { grid->setCurSelWnd(nullptr); }, "-----"},
        {"a window without found records",
         [&] {
             // The case before left nothing selected. Selecting the window again makes sure that
             // "-----" now comes from the missing records.
             grid->setCurSelWnd(window);
             window->showVideoCtrlBar(false);
             window->setChannel(channel);
         },
         "-----"},
        {"records found, not playing", [&] { window->showVideoCtrlBar(true); }, "P----"},
        {"playing, may capture but not record", [&] { givenPlaying(); }, "-SC-F"},
        {"the same in synchronous mode", [&] { grid->setCurPlayMode(true); }, "--C-F"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.given();
        grid->updateContextMenu();
        EXPECT_EQ(enabledEntries(), QLatin1String(c.entries));
        // Full screen concerns the grid as a whole, so it is offered in every case, even without a
        // selected window. String 99 is its text while the grid is in the page.
        EXPECT_TRUE(grid->menuAction(Widget_Playback_Videos::MenuFullScreen)->isEnabled());
        EXPECT_EQ(entryText(Widget_Playback_Videos::MenuFullScreen), LoadStringFromID(99));
    }

    // The operator's right click pops the menu up just beside the pointer.
    grid->setCurPlayMode(false);
    // In screen coordinates, as both xdotool and a pop-up's position use them. With the window at
    // (30, 40) the click goes to (130, 140) and the menu is expected at (132, 142).
    const QPoint at = window->mapToGlobal(QPoint(100, 100));
    ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitFor([&] { return grid->contextMenu()->isVisible(); }));
    EXPECT_EQ(grid->contextMenu()->pos(), at + QPoint(2, 2));
    // The test has not called updateContextMenu since synchronous mode was switched off, so the
    // stop entry must have come back on the way to the opened menu.
    EXPECT_EQ(enabledEntries(), QStringLiteral("-SC-F"));
    grid->contextMenu()->hide();
}

TEST_F(PlaybackGrid, PlayAndStopEntriesActOnTheSelectedWindowAndReportIt)
{
    givenGrid();
    window->showVideoCtrlBar(true);
    // Created before the first trigger, so that the list holds one signal for the start, carrying
    // true, and one for the stop, carrying false.
    QSignalSpy states(grid, &Widget_Playback_Videos::onVideoPlayStateChange);
    grid->menuAction(Widget_Playback_Videos::MenuPlay)->trigger();
    EXPECT_TRUE(window->isPlaying());
    // The test does not refresh the menu itself: triggering an entry has to bring the enabled
    // states up to date. Recording is on here because no restricting rights are installed.
    EXPECT_EQ(enabledEntries(), QStringLiteral("-SCRF"));
    grid->menuAction(Widget_Playback_Videos::MenuStop)->trigger();
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(enabledEntries(), QStringLiteral("P----"));
    ASSERT_EQ(states.size(), 2);
    EXPECT_TRUE(states.at(0).at(0).toBool());
    EXPECT_FALSE(states.at(1).at(0).toBool());

    // Without a selected window the entries do nothing.
    grid->setCurSelWnd(nullptr);
    // The window still exists and could play. What is missing is only the selection, so neither
    // playback nor a third signal may follow.
    grid->menuAction(Widget_Playback_Videos::MenuPlay)->trigger();
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(states.size(), 2);
}

TEST_F(PlaybackGrid, TheRecordEntryFollowsTheWindowsRecording)
{
    givenGrid();
    givenPlaying();
    // Playback was started on the window and not through the menu, so the menu is refreshed by
    // hand once. After that, each trigger of the record entry has to change its text without help.
    grid->updateContextMenu();
    EXPECT_EQ(entryText(Widget_Playback_Videos::MenuRecord), LoadStringFromID(263));
    grid->menuAction(Widget_Playback_Videos::MenuRecord)->trigger();
    ASSERT_TRUE(window->isRecording());
    // One entry serves both directions: string 263 is shown while nothing is recorded, 272 while a
    // recording runs, and triggering it again ends the recording.
    EXPECT_EQ(entryText(Widget_Playback_Videos::MenuRecord), LoadStringFromID(272));
    grid->menuAction(Widget_Playback_Videos::MenuRecord)->trigger();
    EXPECT_FALSE(window->isRecording());
    EXPECT_EQ(entryText(Widget_Playback_Videos::MenuRecord), LoadStringFromID(263));
}

TEST_F(PlaybackGrid, FullScreenHidesThePageAndEscapeBringsItBack)
{
    givenGrid();
    givenPlaying();
    QSignalSpy requests(grid, &Widget_Playback_Videos::openFullscreenRequest);
    QSignalSpy exits(grid, &Widget_Playback_Videos::exitFullscreen);
    // xdotool search ends with 0 when it finds a window and with another code when it does not.
    // Starting from -1 makes the first check fail if the tool could not be run.
    int visibleCode = -1;
    runText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             top->windowTitle()},
            &visibleCode);
    // Proves that the search by title works at all. Without it, the later check that the window is
    // not found would pass for a wrong title as well.
    ASSERT_EQ(visibleCode, 0) << "the page's window is on the screen before";

    grid->menuAction(Widget_Playback_Videos::MenuFullScreen)->trigger();
    ASSERT_TRUE(grid->isFullscreen());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    EXPECT_TRUE(grid->isWindow());
    // The grid has left the stack and become a window of its own; -1 is what indexOf gives for a
    // widget that is not in it.
    EXPECT_EQ(stack->indexOf(grid), -1);

    // The X server's view: the grid covers the primary screen and the page's window is gone from it.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The form in which xdotool prints a size, for example "Geometry: 1920x1080" on a screen of
    // that size.
    const QString wanted = QStringLiteral("Geometry: %1x%2").arg(screen.width()).arg(screen.height());
    // Polled, because the X server and the window manager handle the change of size after the call
    // has returned.
    EXPECT_TRUE(waitFor([&] {
        return runText({QStringLiteral("getwindowgeometry"), QString::number(grid->winId())})
            .contains(wanted);
    }));
    EXPECT_TRUE(waitFor([&] {
        runText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 top->windowTitle()},
                &visibleCode);
        return visibleCode != 0;
    }));
    EXPECT_TRUE(waitFor([&] {
        return runText({QStringLiteral("getwindowgeometry"), QString::number(grid->winId())})
            .contains(QStringLiteral("Position: 0,0"));
    }));

    // Full screen keeps the fisheye entry off; the menu offers the way back.
    grid->updateContextMenu();
    EXPECT_FALSE(grid->menuAction(Widget_Playback_Videos::MenuFisheye)->isEnabled());
    EXPECT_EQ(entryText(Widget_Playback_Videos::MenuFullScreen), LoadStringFromID(205));
    // Even an explicit request to enable the entry has no effect in full screen. The same call at
    // the end of the test, back in the page, does enable it.
    grid->updateFisheyeState(true);
    EXPECT_FALSE(grid->menuAction(Widget_Playback_Videos::MenuFisheye)->isEnabled());

    // The key press goes to whichever window has the keyboard focus, so Escape is sent only once
    // the grid is the active window.
    ASSERT_TRUE(waitFor([&] { return grid->isActiveWindow(); }));
    ASSERT_TRUE(pointer({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !grid->isFullscreen(); }));
    EXPECT_EQ(exits.size(), 1);
    EXPECT_FALSE(grid->isWindow());
    EXPECT_GE(stack->indexOf(grid), 0);
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(waitFor([&] {
        runText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 top->windowTitle()},
                &visibleCode);
        return visibleCode == 0;
    }));
    EXPECT_TRUE(window->isPlaying()) << "the window plays on through the move";
    grid->updateFisheyeState(true);
    EXPECT_TRUE(grid->menuAction(Widget_Playback_Videos::MenuFisheye)->isEnabled());
}

// Does not call givenGrid, so the fisheye flag is off and the grid has no stack to leave. In that
// state doFullscreen must do nothing, not even show the grid.
TEST_F(PlaybackGrid, WithoutStackedParentOrFisheyeFlagTheirPartsAreAbsent)
{
    ASSERT_TRUE(givenDevsim());
    Widget_Playback_Videos loose;
    EXPECT_FALSE(loose.menuAction(Widget_Playback_Videos::MenuFisheye)->isVisible());
    EXPECT_TRUE(loose.menuAction(Widget_Playback_Videos::MenuFullScreen)->isVisible());
    loose.doFullscreen();
    EXPECT_FALSE(loose.isFullscreen());
    EXPECT_FALSE(loose.isVisible());
}

TEST_F(PlaybackGrid, ClosingTheFullScreenGridAsksFirstAndACancelKeepsIt)
{
    givenGrid();
    // The login type is static and shared by all tests, so it is set here instead of relying on
    // what an earlier test left.
    Model_ServiceLocator::kx_nLoginType = 0;
    grid->doFullscreen();
    ASSERT_TRUE(grid->isFullscreen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid));
    {
        // Kept in its own scope: had no box appeared, a surviving object would go on polling and
        // cancel the second close below.
        ConfirmAnswer cancel(false);
        // close() returns false when the widget refuses the close event, which is how a cancelled
        // confirmation shows up here.
        EXPECT_FALSE(grid->close());
        EXPECT_EQ(cancel.asked, 1);
    }
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(grid->isFullscreen());
    EXPECT_NE(entry->m_pDev, nullptr) << "a cancelled close logs nobody out";

    ConfirmAnswer confirm(true);
    EXPECT_TRUE(grid->close());
    EXPECT_EQ(confirm.asked, 1);
    EXPECT_FALSE(grid->isVisible());
}
