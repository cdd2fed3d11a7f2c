// The local playback page's controls as the operator uses them, with the X pointer on the real buttons over a
// searched record day: play all and stop all, the current window's pause, speeds and single frame, sound and
// volume, the calendar while windows play, the tree and window selection, the layout menu and the double
// click; and each window's hover bar with its snapshot and clip buttons under the account's channel rights.
#include <QAbstractButton>
#include <QDirIterator>
#include <QImageReader>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include "PageFixture.h"
#include "devices/KxTreeView.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModelProxy.h"
#include "devicesdk/DeviceSdk.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_Controlbar.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "playback/Widget_Video.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/Accounts.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "ui_Widget_LocalPlayback.h"
#include "users/KXUsersRegistration.h"
#include "users/kxAccountTableModel.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_Video_Controlbar.h"

using kxdev_test::waitFor;
using namespace kxlocalplayback_test;

namespace {

// Long enough for a test to pause, step and change speeds before a recording runs out.
constexpr int kFileSeconds = 90;
// Length of one frame at 25 frames a second. It gives the expected time of a single step and turns
// a time offset into a frame number: 2000 ms / 40 is frame 50.
constexpr int kFrameMs = 40;

// The day must exist in the current month: 10 always does, while 31 would give an invalid date in
// a short month.
QDate thisMonth(int day)
{
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), day);
}

/** Counts the events of one type that reach a widget. */
class EventTally : public QObject
{
public:
    // The filter sees events sent to the watched widget itself, not those of its children. Qt
    // drops it when the tally is destroyed, so a local tally needs no removal.
    EventTally(QObject *watched, QEvent::Type type) : m_type(type) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++count;
        // False lets the event go on to the widget, so counting does not change its behaviour.
        return false;
    }

private:
    QEvent::Type m_type;
};

// Builds a page over recorded files and offers pointer actions that report whether they took
// effect, so a test can assert on each step before it reads the state that follows.
class LocalPlaybackControls : public PageFixture
{
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        ASSERT_TRUE(m_pictures.isValid());
        // Snapshots go into a folder that belongs to this one test, so the files found there can
        // be counted.
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), m_pictures.path());
    }
    // Playback stops while the page still exists, then the base fixture tears down. The picture
    // setting and the password iterations outlive a test, so both are put back for the next one.
    void TearDown() override
    {
        if (m_page)
            m_page->stopAllPlayBack(false);
        PageFixture::TearDown();
        KXAppSettingItemBase::settings()->remove(QStringLiteral("file/picture"));
        KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
    }

    /** count channels with one file each of kFileSeconds from 04:00:00 of day 10 of this month, checked and
     *  searched into windows 0 to count - 1 of a page with windows windows. */
    Widget_LocalPlayback *givenSearchedPage(int count, int windows = 16)
    {
        *GlobalArg::supportPlayBackWnd() = windows;
        // The number of supported windows is set before the page is built, which takes its windows
        // from it.
        givenChannels(count);
        const QDate day = thisMonth(10);
        for (kxChannelData *channel : qAsConst(m_channels)) {
            // Channels and files are added in the same order, so m_files[k] belongs to
            // m_channels[k] and is played in window k. The checks here are EXPECT because ASSERT
            // cannot be used in a function that returns a value.
            const RecordFile file =
                m_day->addFile(channel->getID(), QDateTime(day, QTime(4, 0, 0)), kFileSeconds, RecordFormat::Mp4);
            EXPECT_TRUE(file.isValid()) << m_day->lastError().toStdString();
            m_files << file;
        }
        Widget_LocalPlayback *page = givenPage();
        for (kxChannelData *channel : qAsConst(m_channels))
            EXPECT_TRUE(tick(channel, true));
        // Channels are ticked first, then the day is chosen, then the search starts, as the search
        // works on what is selected at that moment.
        EXPECT_TRUE(clickDay(day));
        EXPECT_TRUE(clickSearch());
        return page;
    }

    Ui::Widget_LocalPlayback *ui() const { return m_page->form(); }
    Widget_LocalPlayback_Video *window(int k) const { return m_page->getPlaybackWndByIndex(k); }

    /** Clicks an enabled button with the pointer; true once its click arrived. */
    bool press(QAbstractButton *button)
    {
        // A hidden or disabled button would not emit clicked, so this fails at once instead of
        // waiting for kWaitMs.
        if (!button->isVisible() || !button->isEnabled())
            return false;
        int clicks = 0;
        const QMetaObject::Connection counting =
            QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        const bool done = m_pointer.click(button) && waitFor([&] { return clicks > 0; }, kWaitMs);
        // The lambda refers to the local counter, so the connection has to end before this
        // function returns or a later click would write to a dead variable.
        QObject::disconnect(counting);
        return done;
    }
    /** The global point of a window's title bar, where a click selects it and the pointer enters it. */
    static QPoint titleOf(const QWidget *window) { return window->mapToGlobal(QPoint(window->width() / 2, 8)); }
    // A click alone proves nothing; the result is true once the page has made the target its
    // current window, on which the play, stop and speed buttons act.
    bool select(Widget_LocalPlayback_Video *target)
    {
        return m_pointer.clickAt(titleOf(target)) &&
               waitFor([&] { return m_page->m_pCurrentVideo == target; }, kWaitMs);
    }
    /** Moves the pointer off every window, then onto target's title; true once the window saw it enter. */
    bool hover(Widget_LocalPlayback_Video *target)
    {
        // The tally is installed before the pointer moves. The detour over the search button
        // matters because Enter is sent only on crossing into a widget: a pointer already resting
        // on the window would produce none.
        EventTally enter(target, QEvent::Enter);
        return m_pointer.pointTo(kxtest::XPointer::centreOf(ui()->m_pBtnSearch)) &&
               m_pointer.pointTo(titleOf(target)) && waitFor([&] { return enter.count > 0; }, kWaitMs);
    }

    /** The player's time of a window's session; null without one. */
    static QDateTime playedTime(const Widget_LocalPlayback_Video *target)
    {
        // A time of 0 stands for no time, whether the session is missing or the player has none
        // yet, and becomes an invalid QDateTime.
        const quint64 ms = target->session() ? qt_get_current_time_millisecond(kVendorOwn, target->session()) : 0;
        return ms ? QDateTime::fromMSecsSinceEpoch(qint64(ms)) : QDateTime();
    }
    /** Waits until the window's player time passes its time now. */
    static bool clockRuns(const Widget_LocalPlayback_Video *target)
    {
        // Without a valid starting time the answer is false straight away, so a stopped window
        // does not cost a full wait.
        const QDateTime from = playedTime(target);
        return from.isValid() && waitFor([&] { return playedTime(target) > from; }, kWaitMs);
    }
    /** The player's time once it stopped moving (a paused window's picture). */
    static QDateTime settledTime(const Widget_LocalPlayback_Video *target)
    {
        // The first valid reading sets the count to 0 and each equal one after it adds 1, so 21
        // equal readings in a row are needed. Invalid times never count. If the wait runs out, the
        // last reading is returned even when it is null or still moving, so callers check isValid.
        QDateTime last;
        int same = 0;
        waitFor([&] {
            const QDateTime now = playedTime(target);
            same = now.isValid() && now == last ? same + 1 : 0;
            last = now;
            return same >= 20;
        });
        return last;
    }
    /** The sessions in devBase's registry of local plays. */
    static int sessions()
    {
        // The registry is read under its own mutex; the size is copied out before the lock is
        // released.
        std::lock_guard<std::mutex> lock(devBase::s_devMutex);
        return devBase::m_preview_local.size();
    }

    QList<RecordFile> m_files;
    QTemporaryDir m_pictures;
};

// ---- every window and the calendar ------------------------------------------------------------------------

TEST_F(LocalPlaybackControls, PlayAllAndStopAllReachEveryWindowOnceAndTheCalendarWaitsForTheLastStop)
{
    // Three of the sixteen windows get files, so the test sees both windows that must start and
    // windows that must stay stopped.
    Widget_LocalPlayback *page = givenSearchedPage(3);
    ASSERT_TRUE(page->calendar()->isEnabled());
    ASSERT_TRUE(press(ui()->m_pBtnPlayAll));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(window(k)->isPlaying());
        EXPECT_TRUE(waitFor([&] { return !window(k)->titleTime().isEmpty(); }, kWaitMs)) << "the clock shows";
        EXPECT_TRUE(clockRuns(window(k))) << "the player plays";
    }
    for (int k = 3; k < page->videos().size(); ++k)
        EXPECT_FALSE(window(k)->isPlaying()) << k << " has no files";
    // One session for each playing window and none for the empty ones. The count is repeated after
    // every step to catch a session started twice or left behind.
    EXPECT_EQ(sessions(), 3);
    EXPECT_FALSE(page->calendar()->isEnabled());
    EXPECT_EQ(page->playState(), unsigned(Widget_LocalPlayback::NormalPlay));

    // Again: the windows playing already are not started a second time.
    ASSERT_TRUE(press(ui()->m_pBtnPlayAll));
    EXPECT_EQ(sessions(), 3);

    // One of the playing windows stops: the others play on and the calendar stays disabled.
    ASSERT_TRUE(select(window(1)));
    ASSERT_TRUE(press(ui()->m_pBtnStop));
    EXPECT_FALSE(window(1)->isPlaying());
    EXPECT_TRUE(window(1)->titleTime().isEmpty());
    EXPECT_EQ(sessions(), 2);
    EXPECT_FALSE(page->calendar()->isEnabled());
    EXPECT_TRUE(clockRuns(window(0)));
    EXPECT_TRUE(clockRuns(window(2)));

    ASSERT_TRUE(press(ui()->m_pBtnStopAll));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(window(k)->isPlaying());
        EXPECT_TRUE(window(k)->titleTime().isEmpty());
        // The session pointer is cleared as well as the registry entry, so the window cannot go on
        // asking a closed player for its time.
        EXPECT_EQ(window(k)->session(), nullptr);
    }
    EXPECT_EQ(sessions(), 0);
    EXPECT_TRUE(page->calendar()->isEnabled());
    EXPECT_EQ(page->playState(), unsigned(Widget_LocalPlayback::Stopped));

    // The play button starts the current window alone; stopping the last playing one frees the calendar.
    ASSERT_TRUE(select(window(2)));
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    EXPECT_TRUE(window(2)->isPlaying());
    EXPECT_FALSE(window(0)->isPlaying());
    EXPECT_FALSE(page->calendar()->isEnabled());
    ASSERT_TRUE(press(ui()->m_pBtnStop));
    EXPECT_TRUE(page->calendar()->isEnabled());
}

// ---- the current window's play controls -------------------------------------------------------------------

TEST_F(LocalPlaybackControls, PauseSpeedsAndSingleFrameActOnTheCurrentWindowOnly)
{
    // The middle window is the one controlled, with windows 0 and 2 as the neighbours that must
    // stay unaffected.
    Widget_LocalPlayback *page = givenSearchedPage(3);
    ASSERT_TRUE(press(ui()->m_pBtnPlayAll));
    Widget_LocalPlayback_Video *current = window(1);
    ASSERT_TRUE(select(current));

    // Paused, each single frame shows the next picture and no further one; the others play on.
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    ASSERT_TRUE(current->isPaused());
    // Pictures may still arrive just after the pause, so the base for the steps is taken once the
    // time stands still.
    const QDateTime paused = settledTime(current);
    ASSERT_TRUE(paused.isValid());
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(press(ui()->m_pBtnPlaySingle));
        // The expected time counts from the pause and not from the previous step: 40 ms after the
        // first press and 80 ms after the second. An extra or skipped frame therefore shows at
        // once.
        EXPECT_TRUE(waitFor([&] { return playedTime(current) == paused.addMSecs(kFrameMs * step); }, kWaitMs))
            << playedTime(current).toMSecsSinceEpoch() - paused.toMSecsSinceEpoch();
    }
    // Waits for the time to settle again, so a further frame arriving late would be noticed.
    // Milliseconds are compared to make a failure print plain numbers.
    EXPECT_EQ(settledTime(current).toMSecsSinceEpoch(), paused.addMSecs(2 * kFrameMs).toMSecsSinceEpoch());
    for (int other : {0, 2})
        EXPECT_TRUE(clockRuns(window(other))) << other;
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    ASSERT_FALSE(current->isPaused());

    struct Case
    {
        const char *why;
        QAbstractButton *button;
        bool paused;
        const char *speedLabel; ///< the window's title label; null: not looked at
        unsigned pageState;
    };
    // The rows are a sequence on one window, each starting from the state the row before left, so
    // their order matters. From 1/4, faster goes directly to 2x instead of back through 1/2, and
    // the play button leaves 4x for normal speed without pausing.
    const Case cases[] = {
        {"the play button pauses normal play", ui()->m_pBtnPlay, true, nullptr,
         Widget_LocalPlayback::PausedOrOtherSpeed},
        {"and resumes it", ui()->m_pBtnPlay, false, "", Widget_LocalPlayback::NormalPlay},
        {"slower: 1/2", ui()->m_pBtnSlower, false, ">>1/2", Widget_LocalPlayback::PausedOrOtherSpeed},
        {"slower: 1/4", ui()->m_pBtnSlower, false, ">>1/4", Widget_LocalPlayback::PausedOrOtherSpeed},
        {"faster: 2x", ui()->m_pBtnFaster, false, ">>2x", Widget_LocalPlayback::PausedOrOtherSpeed},
        {"faster: 4x", ui()->m_pBtnFaster, false, ">>4x", Widget_LocalPlayback::PausedOrOtherSpeed},
        {"the play button returns to normal play", ui()->m_pBtnPlay, false, "", Widget_LocalPlayback::NormalPlay},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(press(c.button));
        EXPECT_EQ(current->isPaused(), c.paused);
        // A null label skips the check, while an empty one demands that no speed is shown.
        if (c.speedLabel) {
            EXPECT_EQ(current->speedText(), QLatin1String(c.speedLabel));
        }
        // The page's state describes the current window: it reports PausedOrOtherSpeed while the
        // other two play at normal speed.
        EXPECT_EQ(page->playState(), c.pageState);
        for (int other : {0, 2}) {
            SCOPED_TRACE(other);
            EXPECT_FALSE(window(other)->isPaused());
            EXPECT_EQ(window(other)->speedText(), QString());
            EXPECT_TRUE(clockRuns(window(other))) << "the others' clocks run on";
        }
    }
}

// Follows the sound from the page's button through the volume control to the player, reading the
// volume back from the player itself.
TEST_F(LocalPlaybackControls, TheSoundButtonAndTheVolumeControlChangeThePlayer)
{
    Widget_LocalPlayback *page = givenSearchedPage(1);
    KxVolumeWidget *volume = ui()->m_volWid;
    auto *mute = volume->findChild<QToolButton *>(QStringLiteral("m_btnSound"));
    auto *slider = volume->findChild<QSlider *>(QStringLiteral("m_sldVolume"));
    ASSERT_NE(mute, nullptr);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(select(window(0)));
    // A stopped window has no sound to offer.
    EXPECT_FALSE(ui()->m_pBtnSound->isEnabled());

    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    Widget_LocalPlayback_Video *playing = window(0);
    ASSERT_TRUE(playing->isPlaying());
    ASSERT_TRUE(press(ui()->m_pBtnSound));
    ASSERT_TRUE(volume->isVisible());
    // Opening the volume control does not turn the sound on; that takes the mute button inside it.
    EXPECT_FALSE(playing->isSoundOn());

    ASSERT_TRUE(press(mute));
    EXPECT_TRUE(playing->isSoundOn());
    // Turning the sound on also gives the player the slider's present value, before the slider has
    // been moved.
    EXPECT_EQ(qt_get_volume(kVendorOwn, playing->session()), slider->value());

    // A click on the slider's far end moves it; the player follows the slider.
    const int before = slider->value();
    // Three pixels from the right edge is still inside the slider. The click has to change the
    // value, so the slider must not already stand at that end.
    ASSERT_TRUE(m_pointer.clickAt(slider->mapToGlobal(QPoint(slider->width() - 3, slider->height() / 2))));
    ASSERT_TRUE(waitFor([&] { return slider->value() != before; }, kWaitMs));
    // The player is waited for separately, as it may take the new value a little after the slider
    // shows it.
    EXPECT_TRUE(waitFor([&] { return qt_get_volume(kVendorOwn, playing->session()) == slider->value(); }, kWaitMs))
        << slider->value();

    ASSERT_TRUE(press(mute));
    EXPECT_FALSE(playing->isSoundOn());

    // The sound button hides the control again; stopping the window silences the page's sound button.
    ASSERT_TRUE(press(ui()->m_pBtnSound));
    EXPECT_FALSE(volume->isVisible());
    ASSERT_TRUE(press(ui()->m_pBtnStop));
    EXPECT_TRUE(page->calendar()->isEnabled());
    EXPECT_FALSE(volume->isSoundOn());
}

// ---- selection, layouts ------------------------------------------------------------------------------------

TEST_F(LocalPlaybackControls, TheTreeRowAndTheSelectedWindowFollowEachOther)
{
    Widget_LocalPlayback *page = givenSearchedPage(3);
    KxTreeView *tree = page->treeView();
    ASSERT_TRUE(select(window(2)));
    EXPECT_TRUE(waitFor(
        [&] {
            const QModelIndex row = tree->currentIndex();
            return row.isValid() && row.data().toString() == m_channels[2]->itemName();
        },
        kWaitMs));

    // The channel gives its index in the source model, but the tree shows the proxy, so the index
    // must be mapped before the view can find the row.
    const QModelIndex row =
        page->treeProxy()->mapFromSource(m_channels[0]->getModelIndex());
    ASSERT_TRUE(row.isValid());
    const QRect rect = tree->visualRect(row);
    // visualRect is in viewport coordinates, so the viewport and not the tree turns the point into
    // a screen position.
    ASSERT_TRUE(m_pointer.clickAt(tree->viewport()->mapToGlobal(QPoint(rect.left() + 60, rect.center().y()))));
    EXPECT_TRUE(waitFor([&] { return page->m_pCurrentVideo == window(0); }, kWaitMs));
}

// Checks which page sizes offer layouts, picks the largest one, then enlarges a window by double
// click and brings the layout back by a second one.
TEST_F(LocalPlaybackControls, TheLayoutMenuOffersWhatTheWindowsFillAndADoubleClickReturnsToIt)
{
    struct Case
    {
        const char *why;
        int windows;
        bool menu;
    };
    // The 16-window case has to stay last: each case builds a new page and the rest of the test
    // goes on with the final one.
    const Case cases[] = {
        {"4 windows: no layout button", 4, false},
        {"16 windows: layouts of up to 16 views", 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        *GlobalArg::supportPlayBackWnd() = c.windows;
        givenPage();
        EXPECT_EQ(ui()->m_pBtnLayoutMenu->isVisible(), c.menu);
        EXPECT_EQ(m_page->layoutMenu() != nullptr, c.menu);
    }

    // The 16-window page of the last case.
    KXVideoScreenLayoutMenu *menu = m_page->layoutMenu();
    ASSERT_NE(menu, nullptr);
    QList<int> offered;
    for (int index = 0; index < KXVideoScreenLayoutMenu::kEntryCount; ++index) {
        // An index may have no entry. isHidden is asked instead of !isVisible because the menu is
        // still closed, and the children of a closed menu are not visible even when they are
        // offered.
        if (menu->entry(index) && !menu->entry(index)->isHidden())
            offered << index;
    }
    EXPECT_EQ(offered, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    ASSERT_TRUE(press(ui()->m_pBtnLayoutMenu));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, kWaitMs));
    const QPoint button = ui()->m_pBtnLayoutMenu->mapToGlobal(QPoint(0, 0));
    // QRect::right() is the last column inside the rectangle: a menu at x 100 that is 50 wide has
    // right() 149, and 149 + 1 is where the button starts.
    EXPECT_EQ(menu->geometry().right() + 1, button.x()) << "right edge at the button's left";
    EXPECT_EQ(menu->geometry().top(), button.y() - 150);
    // Entry 10 is the layout that shows all 16 windows.
    ASSERT_TRUE(press(menu->entry(10)));
    EXPECT_EQ(m_page->currentLayout(), 10);
    EXPECT_FALSE(menu->isVisible());
    const auto shownWindows = [this] {
        QList<int> shown;
        for (int k = 0; k < m_page->videos().size(); ++k) {
            if (window(k)->isVisible())
                shown << k;
        }
        return shown;
    };
    EXPECT_EQ(shownWindows().size(), 16);

    Widget_LocalPlayback_Video *chosen = window(5);
    ASSERT_TRUE(select(chosen));
    const QPoint surface = kxtest::XPointer::centreOf(chosen->renderSurface());
    // Both clicks go out as one pointer command, so they come close enough together to count as a
    // double click.
    ASSERT_TRUE(m_pointer.pointTo(surface, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                            QStringLiteral("1")}));
    // Layout 0 shows a single window, and it must be the double-clicked one, which stays the
    // current window.
    ASSERT_TRUE(waitFor([&] { return m_page->currentLayout() == 0; }, kWaitMs));
    EXPECT_EQ(shownWindows(), QList<int>{5});
    EXPECT_EQ(m_page->m_pCurrentVideo, chosen);

    // The centre is worked out again because the window now fills the page and its surface has
    // moved and grown.
    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(chosen->renderSurface()),
                                  {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                   QStringLiteral("1")}));
    // The return goes to the layout in use before, 10, and not to a default.
    ASSERT_TRUE(waitFor([&] { return m_page->currentLayout() == 10; }, kWaitMs));
    EXPECT_EQ(shownWindows().size(), 16);
}

// ---- the window's hover bar -------------------------------------------------------------------------------

TEST_F(LocalPlaybackControls, TheHoverBarShowsOnlyOverAPlayingWindow)
{
    givenSearchedPage(1);
    Widget_LocalPlayback_Video *target = window(0);
    Widget_Video_Controlbar *strip = target->controlBar()->getVideoControlbar();
    // The bar is a child of the window, so its geometry is in the window's coordinates and can be
    // compared with the window's height below.
    ASSERT_EQ(strip->parentWidget(), target);

    // The helper has seen the Enter event, so a hidden bar here means that the window chose not to
    // show it and not that the pointer missed.
    ASSERT_TRUE(hover(target));
    EXPECT_FALSE(strip->isVisible()) << "a stopped window keeps it hidden";

    ASSERT_TRUE(select(target));
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    // Pressing play took the pointer off the window, so it has to enter again.
    ASSERT_TRUE(hover(target));
    ASSERT_TRUE(waitFor([&] { return strip->isVisible(); }, kWaitMs));
    // Right below the render surface, at the window's bottom.
    const QRect surface = target->renderSurface()->geometry();
    // QRect::bottom() is the last row inside: a surface of 200 rows from 0 has bottom() 199 and
    // the bar starts at 200, with neither gap nor overlap.
    EXPECT_EQ(strip->geometry().top(), surface.bottom() + 1);
    EXPECT_EQ(strip->geometry().bottom(), target->height() - 1);
    for (SSToolButton *button : {target->controlBar()->snapButton(), target->controlBar()->recordButton(),
                                 target->controlBar()->zoomButton()}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
    }

    // The surface, smaller, shows the whole picture and the bar covers none of it.
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    ASSERT_TRUE(target->isPaused());
    const QDateTime paused = settledTime(target);
    ASSERT_TRUE(paused.isValid());
    const QSize size = target->renderSurface()->size();
    // The offset from the file's start is needed in seconds, 12480 ms becoming 12.48, and the
    // reference is made at the surface's size so that the two pictures can be compared pixel by
    // pixel.
    const QImage reference = RecordDay::referenceFrame(m_files[0].path, m_files[0].begin.msecsTo(paused) / 1000.0, size);
    double best = 0;
    waitFor([&] {
        // The best match is kept because an early grab may precede the final repaint. The wait
        // ends at 30 or after ten seconds, and the check below then reports the best value
        // reached.
        best = std::max(best, kxdev_test::psnr(kxdev_test::grabWindow(target->renderSurface()), reference));
        return best >= 30;
    }, 10000);
    EXPECT_GE(best, 30) << size.width() << "x" << size.height();
    // Playing resumes before the bar is used again, and the pointer has to return from the play
    // button to the window.
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    ASSERT_TRUE(hover(target));
    ASSERT_TRUE(waitFor([&] { return strip->isVisible(); }, kWaitMs));

    // The zoom button turns the window's zoom on and off.
    ASSERT_TRUE(press(target->controlBar()->zoomButton()));
    EXPECT_TRUE(target->isZoomMode());
    ASSERT_TRUE(press(target->controlBar()->zoomButton()));
    EXPECT_FALSE(target->isZoomMode());

    ASSERT_TRUE(m_pointer.pointTo(kxtest::XPointer::centreOf(ui()->m_pBtnSearch)));
    EXPECT_TRUE(waitFor([&] { return !strip->isVisible(); }, kWaitMs)) << "leaving hides it";
}

// Logs in four accounts in turn while the same window plays on, and reads the buttons each time
// the pointer enters. The last account holds both rights and takes the snapshot.
TEST_F(LocalPlaybackControls, SnapshotAndClipFollowTheAccountsChannelRights)
{
    Widget_LocalPlayback *page = givenSearchedPage(1);
    Widget_LocalPlayback_Video *target = window(0);
    ASSERT_TRUE(select(target));
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    Widget_LocalPlayback_Controlbar *bar = target->controlBar();

    // Fewer iterations keep the four account creations and logins quick; TearDown restores the
    // normal number.
    KXPasswordHash::setIterationsForTests(1000);
    registerAccounts(KXExtensionTable::instance());
    m_models->registry()->createUserServices();
    ASSERT_NE(kxAccounts(), nullptr);
    struct Case
    {
        const char *why;
        int capture;
        int record;
    };
    // All four combinations are tried, so a button tied to the other right, or to both, would fail
    // one of the rows.
    const Case cases[] = {
        {"neither right", 0, 0},
        {"the capture right only", 1, 0},
        {"the record right only", 0, 1},
        {"both rights", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The name carries the rights, such as op10 for capture only, which also keeps it unique
        // across the cases.
        const QString name = QStringLiteral("op%1%2").arg(c.capture).arg(c.record);
        const qint64 op = kxtest::addAccount(name, QStringLiteral("op-pw"), 1);
        ASSERT_NE(op, 0);
        // The row is written before the login, so the rights are in place whether they are read
        // then or on hovering. LocalPlayBack stays 1 so that the two tested rights are the ones
        // that vary.
        m_day->sql(QStringLiteral("INSERT INTO TChannelRight (UserID, GroupChannelID, Capture, Record, "
                                  "LocalPlayBack) VALUES (%1, %2, %3, %4, 1)")
                       .arg(op)
                       .arg(m_channels[0]->getID())
                       .arg(c.capture)
                       .arg(c.record));
        ASSERT_TRUE(m_day->lastError().isEmpty()) << m_day->lastError().toStdString();
        ASSERT_TRUE(kxAccounts()->userlogin(name, QStringLiteral("op-pw"), false, false, false));

        // A fresh Enter for each account is needed, as the bar from the previous round could still
        // be showing.
        ASSERT_TRUE(hover(target));
        ASSERT_TRUE(waitFor([&] { return bar->getVideoControlbar()->isVisible(); }, kWaitMs));
        EXPECT_EQ(bar->snapButton()->isEnabled(), c.capture != 0);
        EXPECT_EQ(bar->recordButton()->isEnabled(), c.record != 0);
    }

    // With the right, the snapshot is the window's picture: paused, so the frame is known.
    ASSERT_TRUE(press(ui()->m_pBtnPlay));
    ASSERT_TRUE(target->isPaused());
    const QDateTime paused = settledTime(target);
    ASSERT_TRUE(paused.isValid());
    const RecordFile &played = m_files[0];
    const QImage reference =
        kxdev_test::ffmpegFrame(played.path, 320, 240, int(played.begin.msecsTo(paused) / kFrameMs));
    ASSERT_FALSE(reference.isNull());
    ASSERT_TRUE(hover(target));
    ASSERT_TRUE(waitFor([&] { return bar->getVideoControlbar()->isVisible(); }, kWaitMs));
    ASSERT_TRUE(press(bar->snapButton()));
    QStringList pictures;
    // The search goes into subfolders, since the snapshot need not lie directly in the configured
    // folder. One file is expected because this is the test's only press on the snapshot button.
    for (QDirIterator it(m_pictures.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        pictures << it.next();
    ASSERT_EQ(pictures.size(), 1);
    // An unreadable file gives a null image, which then fails the size check. The conversion fixes
    // the pixel format before the comparison.
    const QImage picture = QImageReader(pictures[0]).read().convertToFormat(QImage::Format_RGB888);
    // The snapshot has the 320 by 240 size of the reference frame, not the size of the window on
    // screen.
    ASSERT_EQ(picture.size(), reference.size());
    // A PSNR of 30 accepts small decoding differences where equality would not, yet still needs
    // the same picture.
    EXPECT_GE(kxdev_test::psnr(picture, reference), 30);
    EXPECT_EQ(page->m_pCurrentVideo, target);
}

} // namespace
