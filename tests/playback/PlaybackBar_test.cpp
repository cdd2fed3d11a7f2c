// The playback window's hover bar and the speed strip over a window that plays a devsim recording through
// the real device model and vendor dispatch: what the bar shows when the X server's pointer enters, what its
// buttons do, and which play modes the strip's buttons put into the session (devsim's play-control counters).
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "playback/KxIndexObject.h"
#include "widgets/SSToolButton.h"
#include "TimelineFixture.h"
#include "playback/Widget_Playback_Controlbar.h"
#include "playback/Widget_Playback_PlayControl.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "widgets/Widget_Popup.h"
#include "playback/Widget_Video.h"
#include "preview/Widget_Video_Controlbar.h"
#include "devices/kxChannelData.h"
#include "kxnet.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/XPointer.h"

using kxdev_test::waitFor;

namespace {

constexpr const char *kZeroTime = "0000-00-00 00:00:00";

// The recorder: channel 0 recorded 10:00-11:00 on the test day; the login answer offers reverse playback
// (second control word, bit 1) and fast play through the device's own speed codes (capability 2).
const std::vector<std::string> kRecorder = {
    "--kind",      "nvr",      "--record-file-minutes",
    "60",          "--record", "0=2026-12-14T10:00:00..2026-12-14T11:00:00",
    "--devinfo",   "282=02",   "--devinfo",
    "500=02000000"};

// The account of the test: every right except snapshots on the channels listed.
class NoCaptureOn final : public KXUserRights
{
public:
    bool isPermissionChannel(KXChannelRight right, quint64 id) const override
    {
        return right != KXChannelRight::Capture || ids.count(id) == 0;
    }
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    std::set<quint64> ids;
};

QStringList &shownPopups()
{
    static QStringList texts;
    return texts;
}

// Notes the text of every message pop-up as it is shown.
class PopupWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *popup = qobject_cast<Widget_Popup *>(watched))
                shownPopups() << popup->text();
        return false;
    }
};

// devsim's playback counters (main 65003), read over a connection of the test's own.
struct PlayCounters
{
    bool answered = false;
    uint32_t controls = 0, opens = 0;
    std::vector<uint32_t> controlCodes;
};

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class DevsimCounters
{
public:
    DevsimCounters(int port, const QString &password) : m_password(password.toStdString())
    {
        KXNetConnectionParam param{};
        param.ip_or_id = "127.0.0.1";
        param.port = uint32_t(port);
        param.user = "admin";
        param.password = m_password.c_str();
        m_handle = KXNetConnectionStart(&param);
    }
    ~DevsimCounters() { KXNetConnectionStop(&m_handle); }

    PlayCounters read() const
    {
        PlayCounters c;
        std::vector<uint8_t> answer(4096);
        KXNetReqControlParam request{};
        request.main_type = 65003;
        request.rsp_param = answer.data();
        request.rsp_param_size = uint32_t(answer.size());
        request.timeout = 5000;
        if (!m_handle || !KXNetReqControl(m_handle, &request))
            return c;
        c.answered = true;
        c.controls = get32(answer.data() + 8);
        c.opens = get32(answer.data() + 16);
        const size_t codesAt = 24 + 8 * size_t(c.opens);
        for (uint32_t i = 0; i < c.controls && codesAt + 4 * (i + 1) <= answer.size(); ++i)
            c.controlCodes.push_back(get32(answer.data() + codesAt + 4 * i));
        return c;
    }

private:
    std::string m_password;
    KXNetConnectionHandle m_handle = nullptr;
};

bool shows(const SSToolButton *button, const char *picture)
{
    return button->styleSheet().contains(QLatin1String(picture) + QLatin1String(".png"));
}

class PlaybackBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        models = std::make_unique<kxpreview_test::LiveModels>();
        group = models->addGroup(QStringLiteral("playback"));
        ASSERT_NE(group, nullptr);
        shownPopups().clear();
        qApp->installEventFilter(&m_popups);
    }
    void TearDown() override
    {
        // The window first: it ends its session before the device objects go.
        strip.reset();
        host.reset();
        timeline.reset();
        KXChannelRights::setRightsSource(nullptr);
        qApp->removeEventFilter(&m_popups);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (qobject_cast<Widget_Popup *>(top))
                top->deleteLater();
        models.reset();
        dev.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** devsim with options, an entry logged in to it and its channel 0 in the group tree. */
    bool givenRecorder(std::vector<std::string> options = kRecorder)
    {
        dev = std::make_unique<kxdev_test::DevsimDevice>();
        if (!dev->startDevsim(std::move(options)))
            return false;
        entry = models->addDevsimDevice(QStringLiteral("Recorder"), *dev);
        if (!kxpreview_test::LiveModels::logIn(entry))
            return false;
        channel = models->addChannel(group, entry, 0);
        return channel != nullptr;
    }
    /** A shown host: a side strip (where the pointer rests outside the window) and window 0 of the page with
     *  its timeline row holding the 10:00-11:00 recording. */
    void givenWindow(kxChannelData *ch)
    {
        timeline = std::make_unique<Widget_Playback_TimeCtrl>();
        timeline->AddWndRecTime(0, kxtest::segment("10:00:00", "11:00:00", 1, QColor(0, 200, 0)));
        host = std::make_unique<QWidget>();
        host->resize(700, 400);
        auto *layout = new QHBoxLayout(host.get());
        side = new QWidget(host.get());
        side->setFixedWidth(200);
        layout->addWidget(side);
        window = new Widget_Playback_Video(host.get(), &selection);
        layout->addWidget(window);
        window->setWndIndex(0);
        window->setTimeControl(timeline.get());
        window->setChannel(ch);
        window->setStartRecoedInfo(QStringLiteral("2026-12-14 10:00:00"),
                                   QStringLiteral("2026-12-14 11:00:00"), QStringLiteral("main stream"),
                                   0xFFFFFFFF);
        bar = window->controlBar();
        host->move(0, 0);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    /** Plays until the title clock shows a time of the recording. */
    bool givenPlaying()
    {
        window->play();
        return window->isPlaying() &&
               waitFor([this] { return window->titleTime().startsWith(QLatin1String("2026-12-14 10:")); });
    }
    bool pointAway() { return pointer.pointTo(kxtest::XPointer::centreOf(side)); }
    /** Onto the window's title bar from the side strip: the surface below is a native window of its own. */
    bool pointIntoWindow()
    {
        return pointAway() && pointer.pointTo(window->mapToGlobal(QPoint(window->width() / 2, 8)));
    }
    Widget_Video_Controlbar *visibleBar() const { return bar->getVideoControlbar(); }
    /** The bar's buttons laid out in its row and shown, left to right. */
    std::vector<SSToolButton *> row() const
    {
        visibleBar()->layout()->activate();
        std::vector<SSToolButton *> shown;
        for (SSToolButton *b : {bar->snapButton(), bar->recordButton(), bar->zoomButton()})
            if (b->parentWidget() == visibleBar() && b->isVisible())
                shown.push_back(b);
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        return shown;
    }
    /** The strip connected as the page connects it: the window takes the code, the strip shows the speed. */
    void givenStrip()
    {
        strip = std::make_unique<Widget_Playback_PlayControl>();
        QObject::connect(strip.get(), &Widget_Playback_PlayControl::updatePlaySpeed, window,
                         [this](unsigned char code) {
                             window->setVideoSpeed(code);
                             strip->SetCurPlaySpeed(uchar(window->getSpeed()));
                         });
        strip->move(host->mapToGlobal(QPoint(220, 330)));
        strip->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    }
    SSToolButton *stripButton(const char *name) const
    {
        return strip->findChild<SSToolButton *>(QLatin1String(name));
    }

    std::unique_ptr<kxpreview_test::LiveModels> models;
    kxGroupData *group = nullptr;
    std::unique_ptr<kxdev_test::DevsimDevice> dev;
    DeviceIteminfo *entry = nullptr;
    kxChannelData *channel = nullptr;
    std::unique_ptr<Widget_Playback_TimeCtrl> timeline;
    std::unique_ptr<QWidget> host;
    QWidget *side = nullptr;
    KxIndexObject selection;
    Widget_Playback_Video *window = nullptr;
    Widget_Playback_Controlbar *bar = nullptr;
    std::unique_ptr<Widget_Playback_PlayControl> strip;
    kxtest::XPointer pointer;

private:
    PopupWatch m_popups;
};

} // namespace

TEST_F(PlaybackBar, PointerOverAPlayingWindowShowsSnapshotRecordAndZoom)
{
    ASSERT_TRUE(givenRecorder());
    givenWindow(channel);
    const int fullSurface = window->videoWidget()->height();

    // Stopped: the pointer brings no bar.
    ASSERT_TRUE(pointIntoWindow());
    QTest::qWait(0);
    EXPECT_TRUE(visibleBar()->isHidden()) << "a stopped window never shows the bar";

    ASSERT_TRUE(givenPlaying());
    ASSERT_TRUE(pointIntoWindow());
    ASSERT_TRUE(waitFor([&] { return visibleBar()->isVisible(); }, 10000));
    EXPECT_EQ(row(),
              (std::vector<SSToolButton *>{bar->snapButton(), bar->recordButton(), bar->zoomButton()}));
    for (SSToolButton *b : row())
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(shows(bar->recordButton(), "playback/Controlbar_record"));
    EXPECT_EQ(bar->snapButton()->toolTip(), LoadStringFromID(30));
    EXPECT_EQ(bar->recordButton()->toolTip(), LoadStringFromID(207));
    EXPECT_EQ(bar->zoomButton()->toolTip(), LoadStringFromID(318));
    // The bar lies along the window's bottom and the picture above it.
    const QRect barRect(visibleBar()->mapTo(window, QPoint(0, 0)), visibleBar()->size());
    EXPECT_EQ(barRect.bottom(), window->height() - 1 - window->frameWidth());
    EXPECT_LT(window->videoWidget()->geometry().bottom(), barRect.top())
        << "the bar covers no row of the picture";
    EXPECT_LT(window->videoWidget()->height(), fullSurface);
    // The hidden buttons follow the playing window: pause offered, the mode buttons enabled.
    EXPECT_TRUE(bar->isPauseShown());
    EXPECT_TRUE(shows(bar->playButton(), "playback/Controlbar_pause"));
    EXPECT_EQ(bar->playButton()->toolTip(), LoadStringFromID(178));
    for (SSToolButton *b : {bar->stopButton(), bar->singleButton(), bar->fasterButton(), bar->slowerButton(),
                            bar->soundButton()})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(bar->stopButton()->isHidden());

    // Away: the bar goes and the picture takes the window's height again.
    ASSERT_TRUE(pointAway());
    ASSERT_TRUE(waitFor([&] { return visibleBar()->isHidden(); }, 10000));
    EXPECT_EQ(window->videoWidget()->height(), fullSurface);

    // Stopped again: no bar on the next visit.
    window->stop();
    ASSERT_TRUE(pointIntoWindow());
    QTest::qWait(0);
    EXPECT_TRUE(visibleBar()->isHidden());
}

TEST_F(PlaybackBar, RecordButtonStartsAndEndsTheClipAndStopResetsIt)
{
    ASSERT_TRUE(givenRecorder());
    givenWindow(channel);
    ASSERT_TRUE(givenPlaying());
    ASSERT_TRUE(pointIntoWindow());
    ASSERT_TRUE(waitFor([&] { return visibleBar()->isVisible(); }, 10000));

    ASSERT_TRUE(pointer.click(bar->recordButton()));
    ASSERT_TRUE(waitFor([&] { return window->isRecording(); }, 10000));
    EXPECT_TRUE(shows(bar->recordButton(), "playback/Controlbar_recording"));
    EXPECT_TRUE(window->isSelectWnd()) << "a click on the bar selects its window";

    ASSERT_TRUE(pointer.click(bar->recordButton()));
    ASSERT_TRUE(waitFor([&] { return !window->isRecording(); }, 10000));
    EXPECT_TRUE(shows(bar->recordButton(), "playback/Controlbar_record"));

    // Recording again, then the bar's stop: the clip ends with the playback and the bar shows it.
    ASSERT_TRUE(pointer.click(bar->recordButton()));
    ASSERT_TRUE(waitFor([&] { return window->isRecording(); }, 10000));
    bar->stopButton()->click();
    EXPECT_FALSE(window->isPlaying());
    EXPECT_FALSE(window->isRecording());
    EXPECT_TRUE(shows(bar->recordButton(), "playback/Controlbar_record"));
    EXPECT_TRUE(shows(bar->soundButton(), "playback/Controlbar_mute"));
}

TEST_F(PlaybackBar, SnapshotNeedsTheCaptureRight)
{
    NoCaptureOn rights;
    KXChannelRights::setRightsSource([&rights]() -> const KXUserRights * { return &rights; });
    ASSERT_TRUE(givenRecorder());
    rights.ids.insert(channel->getID());
    givenWindow(channel);
    ASSERT_TRUE(givenPlaying());
    ASSERT_TRUE(pointIntoWindow());
    ASSERT_TRUE(waitFor([&] { return visibleBar()->isVisible(); }, 10000));
    EXPECT_FALSE(bar->snapButton()->isEnabled());
    EXPECT_TRUE(bar->recordButton()->isEnabled());
    EXPECT_TRUE(bar->zoomButton()->isEnabled());
}

TEST_F(PlaybackBar, ZoomButtonOnlyWhereTheDeviceZooms)
{
    struct Case
    {
        const char *why;
        int vendor;
        bool zoom;
    };
    const Case cases[] = {
        {"own device", 0, true},
        {"ONVIF camera", 3, true},
        {"a maker of kind 1", 1, false},
        {"a maker of kind 2", 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DeviceIteminfo *device = models->addDevice(QString::fromLatin1(c.why), c.vendor);
        kxChannelData *ch = models->addChannel(group, device, 0);
        ASSERT_NE(ch, nullptr);
        givenWindow(ch);
        bar->hideControlbar(false);
        ASSERT_TRUE(visibleBar()->isVisible());
        EXPECT_EQ(!bar->zoomButton()->isHidden(), c.zoom);
        EXPECT_EQ(row().size(), c.zoom ? 3u : 2u);
        // Nothing plays: every button but play is off.
        EXPECT_FALSE(bar->snapButton()->isEnabled());
        EXPECT_FALSE(bar->recordButton()->isEnabled());
        EXPECT_TRUE(bar->playButton()->isEnabled());
        EXPECT_FALSE(bar->isPauseShown());
        EXPECT_TRUE(shows(bar->playButton(), "playback/Controlbar_play"));
        bar->hideControlbar(true);
        EXPECT_TRUE(visibleBar()->isHidden());
        host.reset();
    }
}

TEST_F(PlaybackBar, ShowingAndHidingNeverStacksOverrideCursors)
{
    ASSERT_TRUE(givenRecorder());
    givenWindow(channel);
    ASSERT_TRUE(givenPlaying());
    // Some view left an override behind: the bar changes it, and pushes none of its own.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pointIntoWindow());
        ASSERT_TRUE(waitFor([&] { return visibleBar()->isVisible(); }, 10000));
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor) << "no zoom mode: the arrow";
        ASSERT_TRUE(pointAway());
        ASSERT_TRUE(waitFor([&] { return visibleBar()->isHidden(); }, 10000));
    }
    window->videoZoom();
    ASSERT_TRUE(window->isZoom());
    bar->hideControlbar(false);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor) << "zoom mode: the zoom picture";
    bar->hideControlbar(true);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Without any override the bar leaves the cursor stack alone.
    bar->hideControlbar(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PlaybackBar, BarsWithoutAWindowDoNothing)
{
    // The page's own bar: never bound to a window, never shown.
    QWidget grid;
    Widget_Playback_Controlbar pageBar(&grid);
    EXPECT_EQ(pageBar.getVideoControlbar()->parentWidget(), &grid);
    EXPECT_EQ(pageBar.getVideoControlbar()->objectName(), QStringLiteral("previewControlBar"));
    pageBar.setSyncPlay(true);
    EXPECT_TRUE(pageBar.isSyncPlay());
    pageBar.hideControlbar(false);
    EXPECT_TRUE(pageBar.getVideoControlbar()->isHidden());
    for (SSToolButton *b : {pageBar.snapButton(), pageBar.recordButton(), pageBar.zoomButton(),
                            pageBar.soundButton(), pageBar.playButton(), pageBar.stopButton(),
                            pageBar.singleButton(), pageBar.fasterButton(), pageBar.slowerButton()})
        b->click();
    pageBar.updateControlBar(nullptr);
    pageBar.updateRecordState(true);
    EXPECT_TRUE(shows(pageBar.recordButton(), "playback/Controlbar_recording"));
    pageBar.updateRecordState(false);
    EXPECT_TRUE(shows(pageBar.recordButton(), "playback/Controlbar_record"));
    EXPECT_EQ(pageBar.locateControlBar(nullptr), 0);
}

TEST_F(PlaybackBar, SpeedStripCodesReachTheSession)
{
    ASSERT_TRUE(givenRecorder());
    givenWindow(channel);
    ASSERT_TRUE(givenPlaying());
    givenStrip();
    DevsimCounters counters(dev->port(), dev->password);
    ASSERT_TRUE(waitFor([&] { return counters.read().answered; }, 20000)) << "the counters' own login";
    const PlayCounters before = counters.read();

    struct Step
    {
        const char *button;
        int code;
        const char *label;
    };
    const Step steps[] = {
        {"m_pBtnSlower_16", 1, ">>1/16"}, {"m_pBtnSlower_8", 2, ">>1/8"}, {"m_pBtnSlower_4", 3, ">>1/4"},
        {"m_pBtnSlower_2", 4, ">>1/2"},   {"m_pBtnNormal", 5, ""},        {"m_pBtnFaster_2", 6, ">>2x"},
        {"m_pBtnFaster_4", 7, ">>4x"},    {"m_pBtnFaster_8", 8, ">>8x"},  {"m_pBtnFaster_16", 9, ">>16x"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.button);
        ASSERT_TRUE(pointer.click(stripButton(s.button)));
        ASSERT_TRUE(waitFor([&] { return window->getSpeed() == s.code; }, 10000));
        EXPECT_EQ(window->speedText(), QLatin1String(s.label));
        EXPECT_TRUE(stripButton(s.button)->isChecked());
        EXPECT_EQ(window->getPlayState(), 1);
    }
    // The slow steps and 2x are the player's own; 4x, 8x and 16x reopen the playback with the device's speed
    // codes 2, 4 and 5, one play control each.
    ASSERT_TRUE(waitFor([&] { return counters.read().controls >= before.controls + 3; }, 10000));
    PlayCounters after = counters.read();
    EXPECT_EQ(after.controls, before.controls + 3);
    EXPECT_EQ(std::vector<uint32_t>(after.controlCodes.begin() + before.controlCodes.size(),
                                    after.controlCodes.end()),
              (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(after.opens, before.opens + 3);

    // Back to normal speed: the playback reopens without a play control.
    ASSERT_TRUE(pointer.click(stripButton("m_pBtnNormal")));
    ASSERT_TRUE(waitFor([&] { return window->getSpeed() == 5 && window->speedText().isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return counters.read().opens == after.opens + 1; }, 10000));
    EXPECT_EQ(counters.read().controls, after.controls);

    // Single frame through the bar, then pause and resume through its play button.
    bar->singleButton()->click();
    EXPECT_EQ(window->speedText(), QStringLiteral(">>>"));
    EXPECT_TRUE(window->isSelectWnd());
    bar->updateControlBar(window);
    ASSERT_TRUE(bar->isPauseShown());
    bar->playButton()->click();
    EXPECT_TRUE(window->isPause());
    EXPECT_FALSE(bar->isPauseShown());
    EXPECT_TRUE(shows(bar->playButton(), "playback/Controlbar_play"));
    EXPECT_EQ(bar->playButton()->toolTip(), LoadStringFromID(193));
    bar->playButton()->click();
    EXPECT_FALSE(window->isPause()) << "the play button resumes a paused window";
    EXPECT_TRUE(window->isPlaying());
    EXPECT_TRUE(bar->isPauseShown());
    EXPECT_TRUE(shows(bar->playButton(), "playback/Controlbar_pause"));
    // Playing on: the title clock moves again.
    const QString shown = window->titleTime();
    EXPECT_TRUE(waitFor([&] { return window->titleTime() != shown; }, 20000));

    // Reverse: the device plays backwards (code 20 with its time block).
    const uint32_t controls = counters.read().controls;
    ASSERT_EQ(window->reverse(), 0);
    EXPECT_EQ(window->speedText(), QStringLiteral("<<1x"));
    ASSERT_TRUE(waitFor([&] { return counters.read().controls == controls + 1; }, 10000));
    EXPECT_EQ(counters.read().controlCodes.back(), 20u);
}

TEST_F(PlaybackBar, ReverseOnADeviceWithoutItIsRefusedWithItsMessage)
{
    std::vector<std::string> options = kRecorder;
    options.resize(options.size() - 2); // without the reverse bit
    ASSERT_TRUE(givenRecorder(options));
    givenWindow(channel);
    ASSERT_TRUE(givenPlaying());
    DevsimCounters counters(dev->port(), dev->password);
    ASSERT_TRUE(waitFor([&] { return counters.read().answered; }, 20000)) << "the counters' own login";
    const PlayCounters before = counters.read();
    EXPECT_EQ(window->reverse(), -1);
    ASSERT_TRUE(waitFor([] { return !shownPopups().isEmpty(); }, 10000));
    EXPECT_EQ(shownPopups().last(), LoadStringFromID(1147));
    EXPECT_EQ(window->getReverseStep(), 0);
    EXPECT_EQ(counters.read().controls, before.controls);
    EXPECT_TRUE(window->isPlaying());
}
