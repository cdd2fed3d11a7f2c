// A local play window's zoom worked with the X pointer over the real player's picture, compared with
// ffmpeg's crop of the same frame; the fisheye view taking a playing window's files, its bar clicked with
// the pointer (speed indicator, play faces, rights), and the files handed back to the window, which plays
// on from the time it showed.
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>

#include "devices/KXChannelRights.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "localplayback/Widget_LocalPlayback_Controlbar.h"
#include "localplayback/Widget_LocalPlayback_Fisheye.h"
#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "playback/Widget_Video.h"
#include "support/EventSink.h"
#include "support/LogFileCapture.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "support/WindowStage.h"
#include "support/WithheldRights.h"
#include "support/XPointer.h"
#include "ui_Widget_LocalPlayback_Fisheye.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/Widget_Video_Controlbar.h"

using namespace kxlocalplayback_test;
using kxdev_test::redEdge;
using kxdev_test::waitFor;

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// A window whose render surface is 400 x 300: a 1-pixel border and the 20-pixel title bar around it.
constexpr int kZoomFrameWidth = 402;
constexpr int kZoomFrameHeight = 322;
constexpr int kFps = 25;

QDateTime titleTime(const Widget_LocalPlayback_Video *window)
{
    return QDateTime::fromString(window->titleTime(), kTimeFormat);
}

QRect edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

/** The frame of a file at secondsFromBegin, the part view (fractions of the whole picture, as the player
 *  takes them) scaled to size by ffmpeg. */
QImage croppedReference(const QString &path, double secondsFromBegin, const kx_rect &view, QSize picture,
                        QSize size)
{
    return kxdev_test::ffmpegPart(path, qRound(secondsFromBegin * kFps),
                                  QRectF(QPointF(view.x1, view.y1), QPointF(view.x2, view.y2)), picture,
                                  size);
}

/** The flags the window sent to the dewarper, from the log, each with the player's answer. */
QStringList sentFlags(const kxtest::LogFileCapture &log)
{
    static const QRegularExpression line(
        QStringLiteral("local playback fisheye \"([^\"]*)\" wnd: \\d+ result: (-?\\d+)"));
    QStringList flags;
    for (const QString &text : log.lines()) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            flags << match.captured(1) + QLatin1Char('=') + match.captured(2);
    }
    return flags;
}

class LocalPlaybackZoomAndFisheye : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = std::make_unique<WindowStage>();
        ASSERT_TRUE(m_stage->error().isEmpty()) << m_stage->error().toStdString();
        kxtest::popupWatch().start();
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &m_rights; });
    }
    void TearDown() override
    {
        m_view.reset();
        KXChannelRights::setRightsSource(nullptr);
        kxtest::popupWatch().stop();
        m_stage.reset();
    }

    Widget_LocalPlayback_Video *window() const { return m_stage->window(0); }

    /** Window 0 with channel k's day, playing and showing its title time. */
    void givenPlaying(int k)
    {
        ASSERT_TRUE(m_stage->load(0, m_stage->channel(k)));
        window()->play();
        ASSERT_TRUE(window()->isPlaying());
        ASSERT_TRUE(waitFor([&] { return titleTime(window()).isValid(); }, kWaitMs));
    }
    /** Pauses window 0; the player's time once it stays on the picture the pause kept. */
    QDateTime pausedTime()
    {
        window()->pause(QStringLiteral("pause"));
        QDateTime last;
        int same = 0;
        waitFor([&] {
            const QDateTime now = m_stage->playedTime();
            same = now.isValid() && now == last ? same + 1 : 0;
            last = now;
            return same >= 20;
        });
        return last;
    }
    /** Drags on window's surface with the X pointer from one surface point to another. */
    bool dragOn(Widget_LocalPlayback_Video *target, QPoint from, QPoint to)
    {
        const QPoint a = target->renderSurface()->mapToGlobal(from);
        const QPoint b = target->renderSurface()->mapToGlobal(to);
        return m_pointer.xdotool({QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y()),
                                  QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"),
                                  QStringLiteral("1"), QStringLiteral("mousemove"), QString::number(b.x()),
                                  QString::number(b.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                                  QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    /** Waits until the window shows picture (PSNR 30 dB or more); the best PSNR seen goes to *best. */
    bool waitPicture(Widget_LocalPlayback_Video *target, const QImage &picture, double *best)
    {
        *best = 0;
        if (picture.isNull())
            return false;
        return waitFor(
            [&] {
                *best = std::max(*best,
                                 kxdev_test::psnr(kxdev_test::grabWindow(target->renderSurface()), picture));
                return *best >= 30;
            },
            kWaitMs);
    }

    /** The fisheye view, shown beside the stage's host. */
    Widget_LocalPlayback_Fisheye *view()
    {
        if (!m_view) {
            m_view = std::make_unique<Widget_LocalPlayback_Fisheye>(nullptr);
            m_view->move(0, 400);
            m_view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        }
        return m_view.get();
    }
    Ui::Widget_LocalPlayback_Fisheye *bar() { return view()->form(); }
    bool click(QWidget *button) { return m_pointer.click(button); }

    std::unique_ptr<WindowStage> m_stage;
    std::unique_ptr<Widget_LocalPlayback_Fisheye> m_view;
    kxtest::XPointer m_pointer;
    kxtest::Withheld m_rights;
};

} // namespace

// ---- zoom ------------------------------------------------------------------------------------------------

TEST_F(LocalPlaybackZoomAndFisheye, DragsZoomIntoThePictureAndAClickShowsItWhole)
{
    givenPlaying(0);
    // The pointer over a playing window shows its hover bar, which takes its height less the frame's bottom
    // border from the surface: the window is made that much higher, so that the drags work on 400 x 300.
    ASSERT_TRUE(m_pointer.pointTo(window()->renderSurface()->mapToGlobal(QPoint(10, 10))));
    Widget_Video_Controlbar *strip = window()->controlBar()->getVideoControlbar();
    ASSERT_TRUE(waitFor([&] { return strip->isVisible(); }));
    const int frameHeight = kZoomFrameHeight + strip->height() - 1;
    window()->setFixedSize(kZoomFrameWidth, frameHeight);
    m_stage->host()->resize(kZoomFrameWidth + 200, frameHeight + 200);
    ASSERT_TRUE(waitFor([&] { return window()->renderSurface()->size() == QSize(400, 300); }))
        << window()->renderSurface()->width() << "x" << window()->renderSurface()->height();
    const QDateTime paused = pausedTime();
    ASSERT_TRUE(paused.isValid());
    const RecordFile played = m_stage->files(0).value(0);
    const double seconds = played.begin.msecsTo(paused) / 1000.0;

    window()->zoom();
    ASSERT_TRUE(dragOn(window(), {100, 100}, {300, 200}));
    ASSERT_TRUE(waitFor([&] { return window()->zoomRegion() == edges(100, 100, 299, 199); }))
        << "region " << window()->zoomRegion().left() << "," << window()->zoomRegion().top();
    // The second drag is drawn on the zoomed view and narrows the part of the whole picture further.
    ASSERT_TRUE(dragOn(window(), {0, 0}, {200, 150}));
    ASSERT_TRUE(waitFor([&] { return window()->zoomRegion() == edges(100, 100, 199, 149); }))
        << "region " << window()->zoomRegion().right() << "," << window()->zoomRegion().bottom();
    EXPECT_TRUE(window()->zoomSelection().isNull());
    const kx_rect view = KXPictureMouse::fractions(window()->zoomRegion(), QSize(400, 300));
    EXPECT_FLOAT_EQ(view.x1, 0.25f);
    EXPECT_NEAR(view.y1, 0.3333, 1e-4);
    EXPECT_FLOAT_EQ(view.x2, 0.4975f);
    EXPECT_NEAR(view.y2, 0.4967, 1e-4);

    double best = 0;
    const QImage part = croppedReference(played.path, seconds, view, QSize(320, 240), QSize(400, 300));
    EXPECT_TRUE(waitPicture(window(), part, &best)) << "best PSNR " << best;
    const QImage whole = RecordDay::referenceFrame(played.path, seconds, QSize(400, 300));
    EXPECT_LT(kxdev_test::psnr(kxdev_test::grabWindow(window()->renderSurface()), whole), 30)
        << "the zoomed picture is not the whole one";

    // A click (no move) returns the whole picture.
    ASSERT_TRUE(m_pointer.clickAt(window()->renderSurface()->mapToGlobal(QPoint(50, 50))));
    ASSERT_TRUE(waitFor([&] { return window()->zoomRegion().isNull(); }));
    EXPECT_TRUE(waitPicture(window(), whole, &best)) << "best PSNR " << best;
    EXPECT_TRUE(window()->isZoomMode()) << "a click leaves zoom mode on";

    // Stop leaves zoom mode; the next play shows the whole picture and the mouse no longer zooms.
    ASSERT_TRUE(dragOn(window(), {100, 100}, {300, 200}));
    ASSERT_TRUE(waitFor([&] { return !window()->zoomRegion().isNull(); }));
    window()->stop();
    EXPECT_FALSE(window()->isZoomMode());
    EXPECT_TRUE(window()->zoomRegion().isNull());
    window()->play();
    ASSERT_TRUE(waitFor([&] { return titleTime(window()).isValid(); }, kWaitMs));
    ASSERT_TRUE(dragOn(window(), {100, 100}, {300, 200}));
    EXPECT_TRUE(window()->zoomRegion().isNull());
}

TEST_F(LocalPlaybackZoomAndFisheye, TheSelectionIsDrawnOverThePictureWhileDragging)
{
    givenPlaying(0);
    const auto shot = [&] { return kxdev_test::grabWindow(window()->renderSurface()); };
    // The pattern itself has no red row there.
    ASSERT_FALSE(redEdge(shot(), 40, 70, 230));
    window()->zoom();
    const QPoint from = window()->renderSurface()->mapToGlobal(QPoint(60, 40));
    const QPoint to = window()->renderSurface()->mapToGlobal(QPoint(240, 160));
    ASSERT_TRUE(m_pointer.xdotool(
        {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1"),
         QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}));
    ASSERT_TRUE(waitFor([&] { return window()->zoomSelection() == QRect(60, 40, 180, 120); }));
    EXPECT_TRUE(waitFor([&] { return redEdge(shot(), 40, 70, 230); })) << "the top edge in red";
    EXPECT_TRUE(window()->zoomRegion().isNull()) << "nothing is shown zoomed before the release";
    ASSERT_TRUE(m_pointer.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return window()->zoomRegion() == QRect(60, 40, 180, 120); }));
    EXPECT_TRUE(waitFor([&] { return !redEdge(shot(), 40, 70, 230); }))
        << "the selection goes with the release";
    // A stop while zoomed ends the drawing before the session goes (the address sanitizer watches).
    window()->stop();
    EXPECT_FALSE(window()->isZoomMode());
}

TEST_F(LocalPlaybackZoomAndFisheye, ADoubleClickIsReportedAndChangesNoZoom)
{
    givenPlaying(0);
    window()->zoom();
    ASSERT_TRUE(dragOn(window(), {20, 20}, {200, 150}));
    ASSERT_TRUE(waitFor([&] { return !window()->zoomRegion().isNull(); }));
    const QRect region = window()->zoomRegion();
    QSignalSpy doubles(window(), &Widget_LocalPlayback_Video::mouseDoubleClickSignal);
    const QPoint at = window()->renderSurface()->mapToGlobal(QPoint(30, 30));
    ASSERT_TRUE(
        m_pointer.pointTo(at, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                               QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("1")}));
    ASSERT_TRUE(waitFor([&] { return doubles.count() == 1; }));
    // The first click of the pair is a plain click: it shows the whole picture; the double click adds
    // nothing.
    EXPECT_TRUE(window()->zoomRegion().isNull()) << region.width();
    EXPECT_FALSE(window()->zoomSelection().isValid());
    EXPECT_TRUE(window()->isZoomMode());
}

// ---- the fisheye view ------------------------------------------------------------------------------------

TEST_F(LocalPlaybackZoomAndFisheye, TheViewPlaysTheWindowsFilesAndHandsThemBack)
{
    givenPlaying(0);
    ASSERT_TRUE(m_stage->waitPlayedPast(m_stage->files(0).value(0).begin.addSecs(4)));
    const QList<KXLocalRecordFileInfo *> records = window()->recordList();
    ASSERT_EQ(records.size(), 2);

    view()->SetCurPlayVideoInfo(window());
    const QDateTime handedAt = QDateTime::fromString(window()->fisheyeReturnTime(), kTimeFormat);
    ASSERT_TRUE(handedAt.isValid()) << window()->fisheyeReturnTime();
    EXPECT_FALSE(window()->isPlaying()) << "the window stops for the view";
    EXPECT_TRUE(window()->isFisheyeRestorePending());
    Widget_LocalPlayback_Video *own = view()->videoWindow();
    EXPECT_TRUE(own->isFisheyeMode());
    EXPECT_TRUE(own->isPlaying());
    EXPECT_EQ(own->getChannel(), window()->getChannel());
    EXPECT_EQ(own->getWndIndex(), window()->getWndIndex());
    EXPECT_EQ(own->getRecFileCount(), 2) << "both files are on the view's timeline";
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Pause"));
    ASSERT_TRUE(waitFor([&] { return titleTime(own).isValid(); }, kWaitMs));
    EXPECT_TRUE(bar()->captureBtn->isEnabled());
    EXPECT_TRUE(bar()->recordBtn->isEnabled());

    QSignalSpy restore(view(), &Widget_LocalPlayback_Fisheye::restoreRequest);
    ASSERT_TRUE(click(bar()->fisheyeBtn));
    ASSERT_TRUE(waitFor([&] { return restore.count() == 1; }));
    EXPECT_FALSE(own->isPlaying());
    EXPECT_EQ(own->recordList().size(), 0) << "the view keeps no pointer to records it does not own";
    // The records are the window's still (freed ones would be reported by the address sanitizer here).
    ASSERT_EQ(window()->recordList(), records);
    EXPECT_EQ(records.first()->filePath, m_stage->files(0).value(0).path);

    window()->restorePlay();
    EXPECT_FALSE(window()->isFisheyeRestorePending());
    ASSERT_TRUE(window()->isPlaying());
    // It plays on from the time it showed, not from its first file's beginning.
    ASSERT_TRUE(waitFor(
        [&] {
            const QDateTime now = m_stage->playedTime();
            return now.isValid() && std::abs(now.msecsTo(handedAt)) <= 1500;
        },
        kWaitMs))
        << m_stage->playedTime() << " handed over at " << handedAt;
    // A second restore without a new handover does nothing.
    window()->stop();
    window()->restorePlay();
    EXPECT_FALSE(window()->isPlaying());
}

TEST_F(LocalPlaybackZoomAndFisheye, TheSpeedIndicatorFollowsTheBarsClicks)
{
    givenPlaying(0);
    view()->SetCurPlayVideoInfo(window());
    Widget_LocalPlayback_Video *own = view()->videoWindow();
    ASSERT_TRUE(waitFor([&] { return titleTime(own).isValid(); }, kWaitMs));

    ASSERT_TRUE(click(bar()->stopBtn));
    EXPECT_FALSE(own->isPlaying());
    EXPECT_EQ(view()->speedImage(), QStringLiteral("playback/faster_nor"));
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Play"));
    ASSERT_TRUE(click(bar()->slowBtn));
    EXPECT_EQ(view()->speedImage(), QStringLiteral("playback/faster_nor")) << "a stopped window has no speed";
    ASSERT_TRUE(click(bar()->playBtn));
    ASSERT_TRUE(own->isPlaying());
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Pause"));

    struct Step
    {
        QWidget *button;
        const char *image;
    };
    const Step slower[] = {{bar()->slowBtn, "playback/slower_2"},
                           {bar()->slowBtn, "playback/slower_4"},
                           {bar()->slowBtn, "playback/slower_8"},
                           {bar()->slowBtn, "playback/slower_16"},
                           {bar()->slowBtn, "playback/slower_2"}};
    for (const Step &step : slower) {
        ASSERT_TRUE(click(step.button));
        EXPECT_EQ(view()->speedImage(), QLatin1String(step.image));
        EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Play"));
    }
    EXPECT_EQ(own->speedText(), QStringLiteral(">>1/2")) << "the player was asked for half speed";

    ASSERT_TRUE(click(bar()->single_stepBtn));
    EXPECT_EQ(view()->speedImage(), QStringLiteral("playback/Single"));
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Play"));
    // Play returns to normal speed.
    ASSERT_TRUE(click(bar()->playBtn));
    EXPECT_EQ(view()->speedImage(), QStringLiteral("playback/faster_nor"));
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Pause"));
    EXPECT_EQ(own->playState(), 2);
    // After single frames the steps start again next to normal speed.
    ASSERT_TRUE(click(bar()->fastBtn));
    EXPECT_EQ(view()->speedImage(), QStringLiteral("playback/faster_2"));

    ASSERT_TRUE(click(bar()->stopBtn));
    ASSERT_TRUE(click(bar()->playBtn));
    const char *const faster[] = {"playback/faster_2", "playback/faster_4", "playback/faster_8",
                                  "playback/faster_16", "playback/faster_2"};
    for (const char *image : faster) {
        ASSERT_TRUE(click(bar()->fastBtn));
        EXPECT_EQ(view()->speedImage(), QLatin1String(image));
    }

    // Pause and resume at normal speed through the play button.
    ASSERT_TRUE(click(bar()->playBtn));
    ASSERT_EQ(own->playState(), 2);
    ASSERT_TRUE(click(bar()->playBtn));
    EXPECT_TRUE(own->isPaused());
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Play"));
    ASSERT_TRUE(click(bar()->playBtn));
    EXPECT_FALSE(own->isPaused());
    EXPECT_EQ(view()->playImage(), QStringLiteral("playback/Pause"));
}

TEST_F(LocalPlaybackZoomAndFisheye, SnapshotAndClipNeedTheChannelsRights)
{
    ASSERT_TRUE(m_stage->load(0, m_stage->channel(0)));
    const quint64 channel = m_stage->channel(0)->getID();
    struct Case
    {
        const char *why;
        std::set<std::pair<int, quint64>> denied;
        bool capture;
        bool record;
    };
    const Case cases[] = {
        {"every right", {}, true, true},
        {"no capture right", {{int(KXChannelRight::Capture), channel}}, false, true},
        {"no record right", {{int(KXChannelRight::Record), channel}}, true, false},
        {"another channel's rights withheld", {{int(KXChannelRight::Capture), channel + 100}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_rights.denied = c.denied;
        view()->SetCurPlayVideoInfo(window());
        EXPECT_EQ(bar()->captureBtn->isEnabled(), c.capture);
        EXPECT_EQ(bar()->recordBtn->isEnabled(), c.record);
        EXPECT_TRUE(bar()->stopBtn->isEnabled());
        ASSERT_TRUE(click(bar()->fisheyeBtn));
        window()->restorePlay();
        window()->stop();
    }
}

TEST_F(LocalPlaybackZoomAndFisheye, TheChosenModeIsAppliedAgainWhenFisheyePicturesStart)
{
    givenPlaying(0);
    // A window outside the fisheye view ignores the frame kind.
    QSignalSpy plain(window(), &Widget_LocalPlayback_Video::fisheyeModeFrameChanged);
    ASSERT_TRUE(postStatus(window(), R"({"status": "normal frame"})"));
    ASSERT_TRUE(postStatus(window(), R"({"status": "fisheye frame"})"));
    QCoreApplication::sendPostedEvents(window());
    EXPECT_EQ(plain.count(), 0);

    view()->SetCurPlayVideoInfo(window());
    Widget_LocalPlayback_Video *own = view()->videoWindow();
    QSignalSpy changed(own, &Widget_LocalPlayback_Video::fisheyeModeFrameChanged);
    struct Step
    {
        const char *status;
        int reports; ///< changes reported after the step
    };
    // Only a turn from normal to fisheye pictures counts.
    const Step steps[] = {{"fisheye frame", 0}, {"normal frame", 0},  {"normal frame", 0},
                          {"fisheye frame", 1}, {"fisheye frame", 1}, {"normal frame", 1},
                          {"fisheye frame", 2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.status);
        ASSERT_TRUE(
            postStatus(own, QStringLiteral(R"({"status": "%1"})").arg(step.status).toUtf8().constData()));
        QCoreApplication::sendPostedEvents(own);
        EXPECT_EQ(changed.count(), step.reports);
    }
    EXPECT_EQ(view()->currentFisheyeMode(), 0);
    emit view()->modePanel()->setFisheyeModeReq(kxFISHEYE_COMB_TYPE_E(3));
    EXPECT_EQ(view()->currentFisheyeMode(), 3);
    EXPECT_EQ(own->setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E(3)), 0) << "the player takes the mode";
}

TEST_F(LocalPlaybackZoomAndFisheye, TheViewsMouseGoesToTheDewarperUnlessZoomIsOn)
{
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    givenPlaying(0);
    // The source window is no fisheye window: its mouse reaches no dewarper.
    ASSERT_TRUE(dragOn(window(), {20, 20}, {120, 90}));
    view()->SetCurPlayVideoInfo(window());
    Widget_LocalPlayback_Video *own = view()->videoWindow();
    ASSERT_TRUE(waitFor([&] { return titleTime(own).isValid(); }, kWaitMs));
    EXPECT_EQ(sentFlags(log), QStringList());

    ASSERT_TRUE(dragOn(own, {20, 20}, {120, 90}));
    const QStringList drag{QStringLiteral("mouse lbutton down=0"), QStringLiteral("mouse lbutton up=0")};
    ASSERT_TRUE(waitFor([&] { return sentFlags(log).size() >= 2; }));
    EXPECT_EQ(sentFlags(log), drag);
    EXPECT_TRUE(own->zoomRegion().isNull());

    // With zoom on the same drag zooms and the dewarper hears nothing of it.
    own->zoom();
    ASSERT_TRUE(dragOn(own, {20, 20}, {120, 90}));
    ASSERT_TRUE(waitFor([&] { return own->zoomRegion() == edges(20, 20, 119, 89); }));
    EXPECT_EQ(sentFlags(log), drag);

    // Zoom off again: a middle double click reaches the dewarper with an empty flag.
    own->zoom();
    QSignalSpy doubles(own, &Widget_LocalPlayback_Video::mouseDoubleClickSignal);
    const QPoint at = own->renderSurface()->mapToGlobal(QPoint(40, 40));
    ASSERT_TRUE(
        m_pointer.pointTo(at, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                               QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("2")}));
    ASSERT_TRUE(waitFor([&] { return doubles.count() == 1 && sentFlags(log).size() >= 6; }));
    EXPECT_EQ(sentFlags(log).mid(2),
              (QStringList{QStringLiteral("mouse lbutton down=0"), QStringLiteral("mouse lbutton up=0"),
                           QStringLiteral("=-3"), QStringLiteral("mouse lbutton up=0")}))
        << "the second press arrives as the double click, whose empty flag the wrapper refuses";
}
