// The local playback page's window grid over three windows of the record day: its right-click menu as the
// operator's right click (xdotool) finds it for the window under the pointer, its entries clicked on the
// window they act on, and full screen on the primary screen and back by Escape, as the X server shows it.
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "localplayback/Widget_LocalPlayback_Videos.h"
#include "settings/KXAppSettings.h"
#include "support/EventSink.h"
#include "support/WindowStage.h"
#include "support/WithheldRights.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXWidgetAction.h"
#include "widgets/KXWidgetActionWidget.h"

using namespace kxlocalplayback_test;
using kxdev_test::waitFor;
using Entry = Widget_LocalPlayback_Videos::MenuEntry;

namespace {

constexpr int kFullScreenText = 99;
constexpr int kLeaveFullScreenText = 205;
constexpr int kMenuRecordText = 207; ///< until a window with files was right-clicked
constexpr int kRecordText = 263;
constexpr int kStopRecordText = 272;

/** xdotool's answer and exit code. */
QString xdotoolText(const QStringList &args, int *exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForStarted(5000))
        return {};
    waitFor([&] { return tool.state() == QProcess::NotRunning; });
    *exitCode = tool.exitCode();
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

class LocalPlaybackGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fisheye entry exists only with the customer's fisheye function; its state is checked too.
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, true);
        m_stage = std::make_unique<WindowStage>(3);
        ASSERT_TRUE(m_stage->error().isEmpty()) << m_stage->error().toStdString();
        m_stage->host()->setWindowTitle(QStringLiteral("kx-local-playback-grid"));
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &m_rights; });
    }
    void TearDown() override
    {
        KXChannelRights::setRightsSource(nullptr);
        m_stage.reset();
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
    }

    Widget_LocalPlayback_Videos *grid() const { return m_stage->grid(); }
    Widget_LocalPlayback_Video *window(int i) const { return m_stage->window(i); }
    KXWidgetAction *entry(Entry e) const { return grid()->menuAction(e); }
    QString entryText(Entry e) const { return entry(e)->rowWidget()->textLabel()->text(); }

    /** Enabled states of play, stop, snapshot, record and fisheye as "PSCRF", '-' for off. */
    QString enabledEntries() const
    {
        QString s;
        const char letters[] = "PSCRF";
        for (int e = 0; e < Widget_LocalPlayback_Videos::MenuFullScreen; ++e)
            s += entry(Entry(e))->isEnabled() ? QLatin1Char(letters[e]) : QLatin1Char('-');
        return s;
    }
    /** The operator's right click on window i's picture; true once the menu is up. */
    bool rightClickOn(int i)
    {
        grid()->contextMenu()->hide();
        const QPoint at = window(i)->mapToGlobal(window(i)->rect().center());
        kxtest::XPointer pointer;
        return pointer.pointTo(at, {QStringLiteral("click"), QStringLiteral("3")}) &&
               waitFor([&] { return grid()->contextMenu()->isVisible(); }, kWaitMs);
    }
    /** The operator's left click on a menu entry that is up. */
    bool clickEntry(Entry e)
    {
        QMenu *menu = grid()->contextMenu();
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(entry(e)).center());
        kxtest::XPointer pointer;
        return pointer.clickAt(at) && waitFor([&] { return !menu->isVisible(); }, kWaitMs);
    }
    /** Whether the X server shows a window titled like the stage's host. */
    bool hostOnScreen() const
    {
        int code = -1;
        xdotoolText({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     m_stage->host()->windowTitle()},
                    &code);
        return code == 0;
    }

    std::unique_ptr<WindowStage> m_stage;
    kxtest::Withheld m_rights;
};

} // namespace

TEST_F(LocalPlaybackGrid, TheMenuOffersWhatTheWindowUnderThePointerAllows)
{
    // Window 0 plays channel 0, window 1 searched channel 1 and found nothing, window 2 has no channel.
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    ASSERT_TRUE(m_stage->load(1, m_stage->channel(1), [](QList<KXLocalRecordFileInfo *> &list) {
        qDeleteAll(list);
        list.clear();
    }));
    const quint64 channel = m_stage->channel(0)->getID();
    struct Case
    {
        const char *why;
        std::function<void()> given;
        int window;
        const char *entries;
        int recordText;
    };
    const Case cases[] = {
        {"a window without a channel", [] {}, 2, "-----", kMenuRecordText},
        {"a window whose search found no file", [] {}, 1, "-----", kMenuRecordText},
        {"a stopped window with files", [] {}, 0, "P----", kRecordText},
        {"a playing window", [&] { window(0)->play(); }, 0, "-SCRF", kRecordText},
        {"a playing window of an account without the capture right",
         [&] {
             m_rights.denied = {{int(KXChannelRight::Capture), channel}};
         },
         0, "-S-RF", kRecordText},
        {"a playing window of an account without the record right",
         [&] {
             m_rights.denied = {{int(KXChannelRight::Record), channel}};
         },
         0, "-SC-F", kRecordText},
        {"a recording window",
         [&] {
             m_rights.denied.clear();
             window(0)->record();
         },
         0, "-SCRF", kStopRecordText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.given();
        ASSERT_TRUE(rightClickOn(c.window));
        EXPECT_EQ(grid()->curSelWnd(), window(c.window)) << "the click selected the window";
        EXPECT_EQ(enabledEntries(), QLatin1String(c.entries));
        EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuRecord), LoadStringFromID(c.recordText));
        EXPECT_TRUE(entry(Widget_LocalPlayback_Videos::MenuFullScreen)->isEnabled());
        EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuFullScreen), LoadStringFromID(kFullScreenText));
    }
    const QPoint at = window(0)->mapToGlobal(window(0)->rect().center());
    EXPECT_EQ(grid()->contextMenu()->pos(), at + QPoint(2, 2)) << "the menu pops up beside the pointer";
    grid()->contextMenu()->hide();
}

TEST_F(LocalPlaybackGrid, EntriesActOnTheSelectedWindowAndReportItsPlay)
{
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    ASSERT_TRUE(m_stage->load(1, m_stage->channel(2)));
    QSignalSpy states(grid(), &Widget_LocalPlayback_Videos::onVideoPlayStateChange);

    ASSERT_TRUE(rightClickOn(1));
    ASSERT_TRUE(clickEntry(Widget_LocalPlayback_Videos::MenuPlay));
    EXPECT_TRUE(window(1)->isPlaying());
    EXPECT_FALSE(window(0)->isPlaying()) << "only the window under the pointer";
    ASSERT_EQ(states.size(), 1);
    EXPECT_TRUE(states.at(0).at(0).toBool());

    // The record entry starts and ends a clip of that window and tells which it does next.
    ASSERT_TRUE(waitFor([&] { return !window(1)->titleTime().isEmpty(); }, kWaitMs));
    ASSERT_TRUE(rightClickOn(1));
    ASSERT_TRUE(clickEntry(Widget_LocalPlayback_Videos::MenuRecord));
    EXPECT_TRUE(window(1)->isRecording());
    EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuRecord), LoadStringFromID(kStopRecordText));
    ASSERT_TRUE(rightClickOn(1));
    ASSERT_TRUE(clickEntry(Widget_LocalPlayback_Videos::MenuRecord));
    EXPECT_FALSE(window(1)->isRecording());
    EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuRecord), LoadStringFromID(kRecordText));

    ASSERT_TRUE(rightClickOn(1));
    ASSERT_TRUE(clickEntry(Widget_LocalPlayback_Videos::MenuStop));
    EXPECT_FALSE(window(1)->isPlaying());
    ASSERT_EQ(states.size(), 2);
    EXPECT_FALSE(states.at(1).at(0).toBool());

    // Without a selected window the entries do nothing.
    grid()->setCurSelWnd(nullptr);
    entry(Widget_LocalPlayback_Videos::MenuPlay)->trigger();
    EXPECT_FALSE(window(1)->isPlaying());
    EXPECT_EQ(states.size(), 2);
}

TEST_F(LocalPlaybackGrid, FullScreenHidesTheMainWindowAndEscapeBringsItBack)
{
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    window(0)->play();
    ASSERT_TRUE(window(0)->isPlaying());
    auto *stack = qobject_cast<QStackedWidget *>(grid()->parentWidget());
    ASSERT_NE(stack, nullptr);
    QSignalSpy requests(grid(), &Widget_LocalPlayback_Videos::openFullscreenRequest);
    QSignalSpy exits(grid(), &Widget_LocalPlayback_Videos::exitFullscreen);
    ASSERT_TRUE(waitFor([&] { return hostOnScreen(); }, kWaitMs))
        << "the main window is on the screen before";

    // Escape in the page leaves everything as it is.
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_FALSE(grid()->isFullscreen());

    ASSERT_TRUE(rightClickOn(0));
    ASSERT_TRUE(clickEntry(Widget_LocalPlayback_Videos::MenuFullScreen));
    ASSERT_TRUE(grid()->isFullscreen());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid()));
    EXPECT_TRUE(grid()->isWindow());
    EXPECT_EQ(stack->indexOf(grid()), -1);
    // The X server's view: the grid covers the primary screen, the main window is gone from it.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QString wanted = QStringLiteral("Geometry: %1x%2").arg(screen.width()).arg(screen.height());
    int code = -1;
    EXPECT_TRUE(waitFor(
        [&] {
            return xdotoolText({QStringLiteral("getwindowgeometry"), QString::number(grid()->winId())}, &code)
                .contains(wanted);
        },
        kWaitMs));
    EXPECT_TRUE(waitFor([&] { return !hostOnScreen(); }, kWaitMs));

    // Full screen: the way back is offered, the fisheye view is not, also for a playing window.
    ASSERT_TRUE(rightClickOn(0));
    EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuFullScreen), LoadStringFromID(kLeaveFullScreenText));
    EXPECT_EQ(enabledEntries(), QStringLiteral("-SCR-"));
    grid()->contextMenu()->hide();

    ASSERT_TRUE(waitFor([&] { return grid()->isActiveWindow(); }, kWaitMs));
    kxtest::XPointer keys;
    ASSERT_TRUE(keys.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitFor([&] { return !grid()->isFullscreen(); }, kWaitMs));
    EXPECT_EQ(exits.size(), 1);
    EXPECT_FALSE(grid()->isWindow());
    EXPECT_GE(stack->indexOf(grid()), 0);
    EXPECT_TRUE(waitFor([&] { return hostOnScreen(); }, kWaitMs)) << "the main window is back";
    EXPECT_TRUE(window(0)->isPlaying()) << "the window plays on through the move";
    ASSERT_TRUE(rightClickOn(0));
    EXPECT_EQ(enabledEntries(), QStringLiteral("-SCRF"));
    EXPECT_EQ(entryText(Widget_LocalPlayback_Videos::MenuFullScreen), LoadStringFromID(kFullScreenText));
    grid()->contextMenu()->hide();
}
