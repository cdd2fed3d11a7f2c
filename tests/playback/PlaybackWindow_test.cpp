// The playback window over the real device model and devsim: the recording drawn into its surface, the
// title clock and the timeline pointer, seeks from the timeline, the end of the file, the relay cut, a
// window destroyed while playing, logouts, play modes, selection and window drags.
#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "devices/KxTreeView.h"
#include "PlaybackWindowFixture.h"
#include "TimelineFixture.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Video.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "kxcommon/TimeScale.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using kxtest::PlaybackWindowTest;

namespace {

// Title text of a window with no play position. Month 00 and day 00 name no date, so parsing this
// text gives an invalid QDateTime, and the helpers below take that as "no time shown yet".
const QString kZeroTime = QStringLiteral("0000-00-00 00:00:00");

// devsim's bars fill the upper two thirds of its picture; the rows below move.
int stillRows(int h)
{
    // Integer arithmetic: a surface 240 rows high gives 160 - 8 = 152. The 8 rows keep the
    // comparison clear of the edge where the moving part begins.
    return h * 2 / 3 - 8;
}

// Each picture is cropped by its own width, so callers fetch the source at the surface's size to
// compare like with like.
double psnrOfRows(const QImage &a, const QImage &b, int rows)
{
    return kxdev_test::psnr(a.copy(0, 0, a.width(), rows), b.copy(0, 0, b.width(), rows));
}

// The play position the window shows, as a time of the test day; invalid while it shows zeros.
QDateTime shownTime(const Widget_Playback_Video *window)
{
    // The format must match the title's text exactly; anything else yields an invalid time instead
    // of an error.
    return QDateTime::fromString(window->titleTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The 8-byte date-time at the head of a reposition request, as devsim logs it (hex).
QString dateTimeHex(const QDateTime &t)
{
    // The year goes low byte first: 2026 is 0x07EA, so 2026-12-14 10:00:00 becomes EA070C0E0A0000.
    // Only seven of the eight bytes are built, which is why callers compare with startsWith and
    // leave the last byte unchecked.
    const QDate d = t.date();
    const QTime tm = t.time();
    return QString::asprintf("%02X%02X%02X%02X%02X%02X%02X", d.year() & 0xff, d.year() >> 8, d.month(),
                             d.day(), tm.hour(), tm.minute(), tm.second());
}

// An account holding every right except playback of one channel.
class NoPlaybackOn final : public KXUserRights
{
public:
    bool isPermissionChannel(KXChannelRight right, quint64 channel) const override
    {
        // Refuses only when both the right is Playback and the channel is the one in id; any other
        // pair passes. Set id before the object is consulted, as its default 0 would match no
        // channel but number 0.
        return right != KXChannelRight::Playback || channel != id;
    }
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    quint64 id = 0;
};

// Adds the steps these tests share to the fixture. The helpers work on the fixture's current
// window member, so a test that replaces the window can go on using them.
class PlaybackWindow : public PlaybackWindowTest
{
protected:
    /** Plays and waits until the title shows a play time. */
    void givenPlaying()
    {
        // isPlaying() must hold as soon as play() returns, while the title needs the first play
        // time to arrive and is therefore waited for. ASSERT macros need this helper to return
        // void, and a failed one leaves the helper, not the calling test.
        window->play();
        ASSERT_TRUE(window->isPlaying());
        ASSERT_TRUE(waitFor([&] { return shownTime(window).isValid(); }))
            << window->titleTime().toStdString();
    }
    /** Waits for n more ticks of the title clock (each a changed time). */
    bool clockTicks(int n)
    {
        // Any change of the text counts, including a fall back to zeros, so callers check
        // afterwards that the window still plays. Returns false as soon as one wait runs out.
        for (int i = 0; i < n; ++i) {
            const QString before = window->titleTime();
            if (!waitFor([&] { return window->titleTime() != before; }))
                return false;
        }
        return true;
    }
    /** Where the timeline shows time t of window 0's row, in global coordinates. */
    QPoint rowPoint(QTime t) const
    {
        // The position the timeline computes is shifted by 120 before mapping, and y is fixed at
        // 40, so the result is right only while the timeline keeps this layout, and only for
        // window 0's row.
        const int x = 120 + timeline->ChangeTimeToPos(t.hour(), t.minute(), t.second());
        return timeline->mapToGlobal(QPoint(x, 30 + 10));
    }
};

TEST_F(PlaybackWindow, PlayShowsTheRecordingAndTheClockMovesThePointer)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    Widget_Video *surface = window->videoWidget();
    EXPECT_FALSE(surface->isRender());
    EXPECT_EQ(window->titleTime(), kZeroTime);

    givenPlaying();
    EXPECT_TRUE(surface->isRender());
    // 2 is the state of normal play; fast, slow, single and reverse steps report 1.
    EXPECT_EQ(window->getPlayState(), 2);
    const QImage source = sourcePicture(surface->width(), surface->height());
    ASSERT_FALSE(source.isNull());
    const int rows = stillRows(surface->height());
    // Polled, because the title can show a time before the surface shows a matching picture. Only
    // the still rows are compared; the moving ones would lower the PSNR whichever frame is on
    // screen.
    EXPECT_TRUE(waitFor([&] { return psnrOfRows(shownVideo(), source, rows) >= 30; }))
        << "PSNR " << psnrOfRows(shownVideo(), source, rows);

    const QDateTime first = shownTime(window);
    EXPECT_GE(first,
              QDateTime::fromString(QString::fromLatin1(kBegin), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    ASSERT_TRUE(clockTicks(2));
    const QDateTime later = shownTime(window);
    EXPECT_GT(later, first);
    // The row object is fetched once and read again after stop(), so a stop has to reset the row
    // in place rather than replace it.
    _WndInfo *row = timeline->getWndRecTime(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->showPointer, 1);
    // Both sides are read anew on each poll, since the clock moves on during the wait and the
    // pointer need not change at the same moment as the title.
    EXPECT_TRUE(waitFor([&] { return row->pointerTime == shownTime(window).time(); }))
        << row->pointerTime.toString().toStdString() << " vs " << window->titleTime().toStdString();

    window->stop();
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(window->playSession(), nullptr);
    EXPECT_FALSE(surface->isRender());
    EXPECT_EQ(window->titleTime(), kZeroTime);
    EXPECT_EQ(row->showPointer, 0);
    // Midnight, a valid time, is expected here; a default-constructed QTime is null and would not
    // compare equal.
    EXPECT_EQ(row->pointerTime, QTime(0, 0, 0));
    EXPECT_TRUE(window->isRestorable());
    EXPECT_TRUE(waitFor([&] {
        // The mean over the whole surface must come within 3 of (18, 27, 35) in each channel. It
        // is polled because the repaint may follow the stop.
        const QRgb mean = kxdev_test::meanColour(shownVideo(), shownVideo().rect());
        return std::abs(qRed(mean) - 18) <= 3 && std::abs(qGreen(mean) - 27) <= 3 &&
               std::abs(qBlue(mean) - 35) <= 3;
    })) << "a stopped window shows the dark surface again";
}

TEST_F(PlaybackWindow, ADragAlongTheRowSeeksOnceToWhereItIsReleased)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    // What the page does with a click on the timeline.
    QObject::connect(timeline, &Widget_Playback_TimeCtrl::SendChangePos, window, [this](QTime t, int wnd) {
        if (wnd == window->getWndIndex())
            window->changeVideoPlayTime(t);
    });
    // The spy is connected after the handler above, so by the time a seek is counted the window
    // has already been given the new time.
    QSignalSpy seeks(timeline, &Widget_Playback_TimeCtrl::SendChangePos);
    givenPlaying();
    // Plain play makes exactly one open request. This is the baseline for the count of two after
    // the seek.
    ASSERT_EQ(playOpens().size(), 1);
    EXPECT_TRUE(openBeginHex(playOpens().at(0))
                    .startsWith(dateTimeHex(QDateTime(QDate(2026, 12, 14), QTime(10, 0)))));

    ASSERT_TRUE(dragWithPointer(rowPoint(QTime(10, 20)), rowPoint(QTime(10, 40))));
    ASSERT_TRUE(waitFor([&] { return seeks.size() == 1; }));
    // The emitted time, not the nominal 10:40, is the reference for the later checks, since a
    // pixel on the row covers a stretch of time. The two minutes allowed either way absorb that
    // rounding.
    const QTime target = seeks.at(0).at(0).toTime();
    EXPECT_EQ(seeks.at(0).at(1).toInt(), 0);
    EXPECT_GE(target, QTime(10, 38));
    EXPECT_LE(target, QTime(10, 42));

    // The session asks the device for the recording again from the new time.
    const QDateTime wanted(QDate(2026, 12, 14), target);
    ASSERT_TRUE(waitFor([&] { return playOpens().size() == 2; }));
    // With a release at exactly 10:40:00 the request would have to begin with EA070C0E0A2800.
    EXPECT_TRUE(openBeginHex(playOpens().at(1)).startsWith(dateTimeHex(wanted)))
        << playOpens().at(1).toStdString();
    // Play runs on while the test waits, so the range is wide upwards (90 s) and narrow downwards
    // (2 s). A title still near 10:00 fails it.
    EXPECT_TRUE(waitFor([&] {
        const QDateTime shown = shownTime(window);
        return shown >= wanted.addSecs(-2) && shown <= wanted.addSecs(90);
    })) << window->titleTime().toStdString();
    // Counted last, after the title has reached the new time, so that a second request sent during
    // the drag would have shown up by now.
    EXPECT_EQ(playOpens().size(), 2) << "one seek for one drag";
}

TEST_F(PlaybackWindow, TheEndOfTheFileStopsTheWindow)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    // Play begins at 10:59:57, close to the end of the recording, so the end is reached by real
    // play within seconds.
    window->setStartRecoedInfo(QStringLiteral("2026-12-14 10:59:57"), QString::fromLatin1(kEnd),
                               QStringLiteral("main stream"), 0xFFFFFFFFull);
    QSignalSpy ended(window, &Widget_Playback_Video::otherClientPbNow);
    window->play();
    ASSERT_TRUE(window->isPlaying());
    // The end is recognised by otherClientPbNow, which must come once. The limit of 60 s leaves
    // room for opening the stream and playing out what is left.
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }, 60000));
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(window->playSession(), nullptr);
    EXPECT_EQ(window->titleTime(), kZeroTime);
    EXPECT_FALSE(window->videoWidget()->isRender());
}

TEST_F(PlaybackWindow, TheRelayCutEndsTheRelayedPlaybackButNotOneStartedAfterAStop)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    // With relay mode set, play() also starts the relay timer, whose expiry ends the playback.
    entry->m_nRelayMode = 1;
    const auto playScaled = [this] {
        // The divisor is in force only during play(), where the relay timer gets its interval: 300
        // s / 1000 = 300 ms. It goes back to 1 at once so that timers started later keep their
        // real length.
        kxcommon::setTimeScaleDivisor(1000); // the 300 s limit becomes 300 ms
        window->play();
        kxcommon::setTimeScaleDivisor(1);
    };

    playScaled();
    ASSERT_TRUE(window->isPlaying());
    EXPECT_TRUE(window->relayTimer()->isActive());
    ASSERT_TRUE(waitFor([&] { return !window->isPlaying(); }));
    // The cut has to tell the operator why play ended, unlike stop(), and it leaves the window
    // ready to be restored.
    EXPECT_TRUE(popupTexts().contains(LoadStringFromID(996)))
        << popupTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->isRestorable());

    playScaled();
    ASSERT_TRUE(window->isPlaying());
    // Stopped before the 300 ms are over. A timer left running here would cut the next playback,
    // which uses no relay.
    window->stop();
    EXPECT_FALSE(window->relayTimer()->isActive());
    entry->m_nRelayMode = 0;
    window->play();
    ASSERT_TRUE(window->isPlaying());
    EXPECT_FALSE(window->relayTimer()->isActive());
    // Three title ticks take three seconds, ten times the scaled limit.
    ASSERT_TRUE(waitFor([&] { return shownTime(window).isValid(); }));
    ASSERT_TRUE(clockTicks(3));
    EXPECT_TRUE(window->isPlaying());
}

TEST_F(PlaybackWindow, AWindowDestroyedWhilePlayingGetsNoLaterEventOrDrawing)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    givenPlaying();
    const QImage source = sourcePicture(window->videoWidget()->width(), window->videoWidget()->height());
    // Drawing is confirmed first, so that the deletion below meets a session that is really
    // delivering pictures and not one still opening.
    ASSERT_TRUE(waitFor([&] {
        return psnrOfRows(shownVideo(), source, stillRows(window->videoWidget()->height())) >= 30;
    })) << "the player draws before the window goes";

    // Deleted without stop(): the destructor alone has to end the session and detach its
    // callbacks.
    delete window;
    window = nullptr;
    // Frames, statuses and draw callbacks of the session would reach the freed window now (ASan).
    kxdev_test::drainEvents(1500);

    // The device object and devsim still serve a new window of the same channel.
    window = addWindow(0);
    // The helper reads the window member, which now points to the new window.
    givenPlaying();
    EXPECT_TRUE(clockTicks(1));
}

TEST_F(PlaybackWindow, ALogoutOfTheWindowsDeviceStopsAndClearsItOthersLeaveItAlone)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    QSignalSpy cleared(window, &Widget_Playback_Video::updatePbPlayState);
    givenPlaying();

    const quint64 id = entry->m_nDevID;
    // Neither signal concerns this window: the first names another device, the second the right
    // device but channel 3. A handler that compared only the device id would stop wrongly on the
    // second.
    emit entry->DevLogout(id + 1, -1);
    emit entry->DevLogout(id, 3);
    EXPECT_TRUE(window->isPlaying()) << "another device or another channel";
    EXPECT_EQ(window->getChannel(), channel);
    EXPECT_EQ(cleared.size(), 0);

    // The checks follow without any wait, so the window must stop, drop its channel and clear its
    // timeline row before logout() returns.
    entry->logout();
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(window->getChannel(), nullptr);
    EXPECT_EQ(timeline->getAllRecFilesCount(0), 0);
    EXPECT_EQ(cleared.size(), 1);
    // With the channel gone, play() must return quietly instead of using the old pointer.
    window->play();
    EXPECT_FALSE(window->isPlaying()) << "no channel any more";
}

TEST_F(PlaybackWindow, APlayWithoutTheRightOrWithoutSegmentsStartsNothing)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    NoPlaybackOn rights;
    rights.id = channel->getID();
    // The source is a global hook whose lambda refers to the local rights object. It is taken out
    // straight after play(), before a failing check or the end of the test could leave it pointing
    // at a dead object.
    KXChannelRights::setRightsSource([&rights]() -> const KXUserRights * { return &rights; });
    window->play();
    KXChannelRights::setRightsSource(nullptr);
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(window->playSession(), nullptr);
    EXPECT_TRUE(popupTexts().contains(LoadStringFromID(255)))
        << popupTexts().join(QLatin1Char('|')).toStdString();

    // The full rights are back by now, so the empty row is the only thing left to prevent play.
    timeline->ClearWndRecFile(0);
    window->play();
    EXPECT_FALSE(window->isPlaying()) << "nothing on the window's row";
    // Covers both attempts: neither the refused one nor the one without segments may reach the
    // device.
    EXPECT_TRUE(playOpens().isEmpty());
}

TEST_F(PlaybackWindow, PlayModesStepThroughTheirCyclesAndReverseSurvivesAStop)
{
    // The recorder offers reverse playback (control word 2, bit 1) and fast play by its own speed codes.
    ASSERT_TRUE(givenDevsim({"--devinfo", "500=02000000", "--devinfo", "282=02"}));
    givenWindow();
    givenPlaying();
    // Taken once play is running, so the later growth comes from the mode steps and not from the
    // first open.
    const int opensBefore = playOpens().size();

    enum class Call
    {
        Faster,
        Slower,
        Single,
        Reverse
    };
    struct Step
    {
        Call call;
        const char *label;
    };
    // The order matters, as each step starts from the mode the previous one left. Faster wraps
    // from >>16x to >>2x, slower from >>1/16 to >>1/2, and changing direction enters the other
    // cycle at its first step.
    const Step steps[] = {
        {Call::Faster, ">>2x"},   {Call::Faster, ">>4x"},  {Call::Faster, ">>8x"},  {Call::Faster, ">>16x"},
        {Call::Faster, ">>2x"},   {Call::Slower, ">>1/2"}, {Call::Slower, ">>1/4"}, {Call::Slower, ">>1/8"},
        {Call::Slower, ">>1/16"}, {Call::Slower, ">>1/2"}, {Call::Single, ">>>"},   {Call::Reverse, "<<1x"},
        {Call::Reverse, "<<2x"},
    };
    Widget_Playback_Video *w = window;
    const auto run = [w](Call call) {
        switch (call) {
        case Call::Faster:
            return w->faster();
        case Call::Slower:
            return w->slower();
        case Call::Single:
            return w->single();
        case Call::Reverse:
            return w->reverse();
        }
        // Reached by no listed call. The value keeps every path returning an int and would fail
        // the check for 0 below.
        return -1;
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(run(step.call), 0);
        EXPECT_EQ(window->speedText(), QString::fromLatin1(step.label));
        EXPECT_EQ(window->getPlayState(), 1);
    }
    EXPECT_EQ(window->getSpeed(), 5) << "steps leave the speed code";
    // The fast and reverse steps have the device send another kind of frames: the session asks again.
    EXPECT_TRUE(waitFor([&] { return playOpens().size() > opensBefore; })) << "play modes reach the device";

    // 0 and 11 lie outside the accepted codes and must be ignored, not clamped, so the code stays
    // at 5, that of normal speed.
    window->setVideoSpeed(0);
    window->setVideoSpeed(11);
    EXPECT_EQ(window->getSpeed(), 5);
    // Unlike the steps above, setting a code changes getSpeed() as well as the label: 7 shows as
    // >>4x.
    window->setVideoSpeed(7);
    EXPECT_EQ(window->getSpeed(), 7);
    EXPECT_EQ(window->speedText(), QStringLiteral(">>4x"));
    EXPECT_EQ(window->normalPlay(), 0);
    EXPECT_EQ(window->speedText(), QString());
    EXPECT_EQ(window->getPlayState(), 2);

    window->stop();
    EXPECT_EQ(window->getSpeed(), 5);
    // A step on a stopped window is refused with -1, where an accepted one returns 0.
    EXPECT_EQ(window->faster(), -1) << "not playing";
    givenPlaying();
    // The last reverse step before the stop showed <<2x, so the next in the cycle is <<4x; the
    // speed changes and the stop in between do not reset it.
    EXPECT_EQ(window->reverse(), 0);
    EXPECT_EQ(window->speedText(), QStringLiteral("<<4x")) << "the reverse cycle goes on after a stop";
    // The last fast step before the stop also showed >>2x. A cycle that carried on would not show
    // >>2x again here.
    EXPECT_EQ(window->faster(), 0);
    EXPECT_EQ(window->speedText(), QStringLiteral(">>2x")) << "the fast steps start again after a stop";
}

TEST_F(PlaybackWindow, SelectionMovesTheBorderAndTakesTheSoundOfThePreviousWindow)
{
    ASSERT_TRUE(givenDevsim({"--audio", "g711a"}));
    givenWindow();
    Widget_Playback_Video *second = addWindow(1);
    // The second window gets a segment on its own row, row 1.
    timeline->AddWndRecTime(1, kxtest::segment("10:00:00", "11:00:00", 1, QColor(0, 160, 0)));
    QSignalSpy firstIndex(window, &Widget_Playback_Video::curIndexChanged);
    QSignalSpy firstSpeed(window, &Widget_Playback_Video::updateVideoSpeed);
    QSignalSpy firstSound(window, &Widget_Playback_Video::updateVideoSound);
    QSignalSpy secondIndex(second, &Widget_Playback_Video::curIndexChanged);

    window->setSelected(true);
    EXPECT_TRUE(window->isSelectWnd());
    EXPECT_EQ(page.m_pCurSelectedVideo, window);
    ASSERT_EQ(firstIndex.size(), 1);
    EXPECT_EQ(firstIndex.at(0).at(0).toInt(), 0);
    ASSERT_EQ(firstSpeed.size(), 1);
    EXPECT_EQ(firstSpeed.at(0).at(0).toUInt(), 5u);
    // The border colour is looked up as literal style sheet text, so even added spaces inside
    // rgb() would break this check.
    EXPECT_TRUE(window->styleSheet().contains(QLatin1String("rgb(255,153,0)")));

    givenPlaying();
    window->openSound();
    ASSERT_TRUE(window->isSoundOn());
    // The single step changes the speed that a repeated selection reports from 5 to 10, while
    // getSpeed() keeps its code, as the play mode test checks.
    window->single();
    window->setSelected(true);
    EXPECT_EQ(firstIndex.size(), 1) << "selecting the selected window again only repeats its speed";
    EXPECT_EQ(firstSpeed.last().at(0).toUInt(), 10u);

    // The windows know of each other through the page's m_pCurSelectedVideo. Selecting the second
    // one must find the first there, take away its border and sound, and then replace the pointer.
    second->setSelected(true);
    EXPECT_EQ(page.m_pCurSelectedVideo, second);
    EXPECT_EQ(secondIndex.size(), 1);
    EXPECT_FALSE(window->isSelectWnd());
    EXPECT_TRUE(window->styleSheet().contains(QLatin1String("rgb(0,0,0)")));
    EXPECT_FALSE(window->isSoundOn());
    ASSERT_FALSE(firstSound.isEmpty());
    EXPECT_FALSE(firstSound.last().at(0).toBool());

    // Deselecting does not empty the page's pointer; only selecting another window moves it.
    second->setSelected(false);
    EXPECT_EQ(page.m_pCurSelectedVideo, second)
        << "deselecting the selected window itself only repeats its speed";

    // The fisheye dialog's window takes no part in the page's selection.
    Widget_Playback_Video lone(nullptr, nullptr);
    QSignalSpy loneIndex(&lone, &Widget_Playback_Video::curIndexChanged);
    QSignalSpy loneSpeed(&lone, &Widget_Playback_Video::updateVideoSpeed);
    lone.setSelected(true);
    // Also shows that stop() works on a window with no page, no timeline and nothing playing.
    lone.stop();
    EXPECT_FALSE(lone.isSelectWnd());
    EXPECT_EQ(loneIndex.size(), 0);
    EXPECT_EQ(loneSpeed.size(), 0);
    EXPECT_EQ(page.m_pCurSelectedVideo, second);
}

TEST_F(PlaybackWindow, AWindowDragIsTakenOnlyFromAWindowOfTheSamePage)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    Widget_Playback_Video *second = addWindow(1);
    QSignalSpy swaps(window, &Widget_Playback_Video::changeFramPosition);

    // The same format offered by another program: no drag of this process is running.
    QByteArray index;
    // The data names index 1, which is a real window of this page. A handler that trusted the
    // index alone would accept the drop.
    QDataStream(&index, QIODevice::WriteOnly) << qint32(1);
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(Widget_Playback_Video::kDragFormat), index);
    // Qt creates drag and drop events as not accepted, so isAccepted() turns true only if the
    // window takes them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(swaps.size(), 0);

    // A window of the same page dragged by the operator onto the first.
    const QPoint from = second->mapToGlobal(QPoint(second->width() / 2, second->height() / 2));
    const QPoint to = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    ASSERT_TRUE(dragWithPointer(from, to));
    ASSERT_TRUE(waitFor([&] { return swaps.size() == 1; }));
    // The dragged window comes first in the signal, the one it was dropped on second.
    EXPECT_EQ(swaps.at(0).at(0).value<Widget_Playback_Video *>(), second);
    EXPECT_EQ(swaps.at(0).at(1).value<Widget_Playback_Video *>(), window);

    // A window of another page (another selection holder) is refused.
    KxIndexObject otherPage;
    auto *stranger = new Widget_Playback_Video(top.get(), &otherPage);
    // It carries the same index as the second window, so the drag data looks the same as in the
    // accepted drag and only the page differs.
    stranger->setWndIndex(1);
    // The stranger takes the second window's place on screen, so the same start point now picks it
    // up; the second one is hidden to keep it from getting the press.
    stranger->setGeometry(second->geometry());
    second->hide();
    stranger->show();
    stranger->raise();
    ASSERT_TRUE(dragWithPointer(from, to));
    // Nothing is expected to happen, so there is no condition to wait for. Events are processed
    // for a while to let a wrong swap arrive before the count is checked.
    kxdev_test::drainEvents(500);
    EXPECT_EQ(swaps.size(), 1);
    delete stranger; // before its page
}

// Counts the drops that reach a widget and runs a step when the first drag enters it.
class DropWatch : public QObject
{
public:
    std::function<void()> onFirstEnter;
    int drops = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter && onFirstEnter) {
            onFirstEnter();
            // Cleared after the run, so a later drag into the widget does not repeat the step.
            onFirstEnter = nullptr;
        } else if (event->type() == QEvent::Drop) {
            ++drops;
        }
        // Returning false hands each event on to the widget, so watching does not change how the
        // drop is handled.
        return false;
    }
};

TEST_F(PlaybackWindow, AChannelDraggedFromTheTreeIsSearchedInTheWindowAndAGoneOneStartsNothing)
{
    ASSERT_TRUE(givenDevsim());
    givenWindow();
    kxChannelData *doomed = models()->addChannel(group(), entry, 1);
    ASSERT_NE(doomed, nullptr);
    // Copied now, because after the deletion the pointer may no longer be used to ask for the id.
    const quint64 doomedId = doomed->getID();
    // The page's channel tree beside the window, over the client's own group tree.
    kxTreeModel *model = models()->model();
    auto *tree = new KxTreeView(top.get());
    tree->setChannelDragEnabled(true);
    tree->setModel(model);
    tree->setGeometry(420, 0, 300, 300);
    // A row under a collapsed parent has no visible rectangle, so without this the drag would have
    // no start point.
    tree->expandAll();
    tree->show();
    const auto rowOf = [&](kxChannelData *item) {
        const QModelIndex index = model->indexFromObject(item);
        // The null point stands for an item not in the model; the check below tests for it before
        // the drag.
        return index.isValid() ? tree->viewport()->mapToGlobal(tree->visualRect(index).center()) : QPoint();
    };
    ASSERT_FALSE(rowOf(channel).isNull());
    const QPoint onWindow = window->mapToGlobal(window->rect().center());
    // QSignalSpy can store the signal's channel argument only if its type is registered.
    qRegisterMetaType<kxChannelData *>();
    QSignalSpy searches(window, &Widget_Playback_Video::searhRequest);
    DropWatch drops;
    window->installEventFilter(&drops);

    ASSERT_TRUE(dragWithPointer(rowOf(channel), onWindow));
    ASSERT_TRUE(waitFor([&] { return searches.size() == 1; }));
    EXPECT_EQ(searches.at(0).at(0).value<kxChannelData *>(), channel);
    EXPECT_EQ(searches.at(0).at(1).value<QWidget *>(), window);
    EXPECT_TRUE(window->isSelectWnd()) << "the window the channel went to is selected";
    EXPECT_EQ(drops.drops, 1);

    // The channel is deleted while the operator drags it: its id names nothing when it is dropped.
    drops.onFirstEnter = [&] { model->delChannel(doomedId); };
    // The row's position is worked out before the drag begins, while the channel still exists; the
    // deletion runs during the drag, when it enters the window.
    ASSERT_TRUE(dragWithPointer(rowOf(doomed), onWindow));
    // Waiting for the second drop proves that the drag landed, so an unchanged search count means
    // a refusal and not a drag that missed.
    ASSERT_TRUE(waitFor([&] { return drops.drops == 2; }));
    EXPECT_EQ(model->getChForID(doomedId), nullptr);
    EXPECT_EQ(searches.size(), 1) << "no search for a channel that is gone";
    EXPECT_EQ(window->getChannel(), channel);
    EXPECT_FALSE(window->isPlaying());
    window->removeEventFilter(&drops);
}

TEST_F(PlaybackWindow, LeavingTheWindowPushesNoOverrideCursor)
{
    givenWindow();
    QEvent leave(QEvent::Leave);
    // Qt stacks override cursors, and each push needs its own restore. Several leaves in a row
    // would expose a handler that pushes one each time.
    for (int i = 0; i < 3; ++i)
        QApplication::sendEvent(window, &leave);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // With an override already set, leaving may change its shape but not add another.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    QApplication::sendEvent(window, &leave);
    QApplication::sendEvent(window, &leave);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // One restore must empty the stack, as only one override was pushed, by this test.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "an override changed in place, not stacked";
}

} // namespace
