// The local playback page's fisheye view, opened with the pointer from the page's fisheye button and from the
// grid's menu: the view in place of the grid with the timeline, the control strip and the left panel hidden,
// the selected window's channel playing in it, and the way back to a grid whose window plays on.
#include <QMenu>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "devices/kxChannelData.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_Fisheye.h"
#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "localplayback/Widget_LocalPlayback_Videos.h"
#include "settings/KXAppSettings.h"
#include "support/EventSink.h"
#include "ui_Widget_LocalPlayback.h"
#include "ui_Widget_LocalPlayback_Fisheye.h"
#include "widgets/KXWidgetAction.h"
#include "widgets/KxCalendar.h"

using kxdev_test::waitFor;
using namespace kxlocalplayback_test;

namespace {

QStringList clickAt(const QPoint &global, int button = 1)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("sleep"),     QStringLiteral("0.2"),       QStringLiteral("click"),
            QString::number(button)};
}

QPoint centre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

class LocalPlaybackFisheyePage : public PageFixture
{
protected:
    void SetUp() override
    {
        // The fisheye button and menu entry exist only with the customer's fisheye function.
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, true);
        PageFixture::SetUp();
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        KXAppSettings::instance()->setFlag(KXAppSettings::fisheyeFunction, false);
    }

    /** Cam_1's day searched into window 0, which plays and is selected. */
    void givenPlayingWindow()
    {
        givenChannels(3);
        const QDate day = QDate::currentDate().addDays(-1);
        const ChannelFiles files = m_day->threeChannelDay(
            day, {m_channels[0]->getID(), m_channels[1]->getID(), m_channels[2]->getID()});
        ASSERT_EQ(files.size(), 3) << m_day->lastError().toStdString();
        givenPage();
        ASSERT_TRUE(tick(m_channels[0], true));
        ASSERT_TRUE(clickDay(day));
        ASSERT_TRUE(clickSearch());
        ASSERT_TRUE(playFromMenu(window()));
        // The strip's buttons follow the play buttons' handling, which a menu play does not go through.
        m_page->setControlBtnEnable(true);
        ASSERT_TRUE(m_page->form()->m_pBtnFisheye->isEnabled());
    }
    Widget_LocalPlayback_Video *window() const { return m_page->videos().value(0); }
    QStackedWidget *stack() const { return m_page->form()->m_pVideosStackedWidget; }
    Widget_LocalPlayback_Fisheye *view() const { return m_page->fisheyeView(); }

    /** Whether the page shows the fisheye view with its own parts hidden, or the grid with them shown. */
    bool showsFisheyeView(bool fisheye) const
    {
        const bool parts = m_page->timeCtrl()->isVisible() && m_page->form()->m_pControlBar->isVisible() &&
                           m_page->form()->m_pLayoutLeft->isVisible();
        return fisheye ? stack()->currentWidget() == view() && view()->isVisible() && !parts
                       : stack()->currentWidget() == m_page->videosGrid() && parts;
    }
    /** Leaves the view with its fisheye button and waits for the grid and the window playing again. */
    void leaveView()
    {
        const QString failure = runPointerSteps(
            {{QStringLiteral("leave the view"), [&] { return clickAt(centre(view()->form()->fisheyeBtn)); },
              [&] { return showsFisheyeView(false); }}});
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(m_page->fisheyeWindow(), nullptr);
        EXPECT_TRUE(window()->isPlaying()) << "the window plays on";
        EXPECT_FALSE(view()->videoWindow()->isPlaying());
        EXPECT_FALSE(m_page->calendar()->isEnabled());
        EXPECT_EQ(m_page->playState(), unsigned(Widget_LocalPlayback::NormalPlay));
    }
};

} // namespace

TEST_F(LocalPlaybackFisheyePage, TheButtonAndTheMenuOpenTheViewAndItsButtonLeavesIt)
{
    givenPlayingWindow();
    const int files = window()->getRecFileCount();
    ASSERT_GT(files, 0);

    const QString viaButton = runPointerSteps(
        {{QStringLiteral("fisheye button"), [&] { return clickAt(centre(m_page->form()->m_pBtnFisheye)); },
          [&] { return showsFisheyeView(true); }}});
    ASSERT_TRUE(viaButton.isEmpty()) << viaButton.toStdString();
    EXPECT_EQ(m_page->fisheyeWindow(), window());
    EXPECT_FALSE(window()->isPlaying()) << "the window gave its files to the view";
    Widget_LocalPlayback_Video *own = view()->videoWindow();
    EXPECT_TRUE(own->isPlaying());
    EXPECT_EQ(own->getChannel(), m_channels[0]);
    EXPECT_EQ(own->getRecFileCount(), files);
    ASSERT_TRUE(waitFor([&] { return !own->titleTime().isEmpty(); }, kWaitMs));
    leaveView();

    Widget_LocalPlayback_Videos *grid = m_page->videosGrid();
    QMenu *menu = grid->contextMenu();
    KXWidgetAction *fisheye = grid->menuAction(Widget_LocalPlayback_Videos::MenuFisheye);
    const QPoint title = window()->mapToGlobal(QPoint(window()->width() / 2, 8));
    const QString viaMenu = runPointerSteps({
        {QStringLiteral("right click"), [&] { return clickAt(title, 3); }, [&] { return menu->isVisible(); }},
        {QStringLiteral("fisheye entry"),
         [&] { return clickAt(menu->mapToGlobal(menu->actionGeometry(fisheye).center())); },
         [&] { return showsFisheyeView(true); }},
    });
    ASSERT_TRUE(viaMenu.isEmpty()) << viaMenu.toStdString();
    EXPECT_EQ(m_page->fisheyeWindow(), window());
    EXPECT_TRUE(view()->videoWindow()->isPlaying());
    leaveView();
}
