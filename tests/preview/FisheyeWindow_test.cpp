// The fisheye window over a devsim IP camera flagged as a fisheye camera, whose channel plays a fisheye
// clip made by ffmpeg's v360 filter: opened from its live cell, the dewarped picture against kxplay-tool's
// of the same clip, the mouse on the picture, the choice the cell keeps, the relay cut; and the openings
// that get no session or no window.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "preview/FisheyeWidget.h"
#include "preview/PTZControlWidget.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

using Panel = KXFisheyeModeWidget;

// Width and height of the square fisheye clip in pixels; the 960x480 source picture has the same
// height.
constexpr int kClipSize = 480;
// Values the mode panel sends for ceiling position 6 and wall position 7, passed to kxplay-tool as
// its fisheye mode.
constexpr int kCeilingPanorama = 3;
constexpr int kWall8Ptz = 32;
constexpr double kSamePicture = 30.0; // dB: the same player's drawing of the same picture
// Below this the picture counts as changed. The range from 22 to 30 dB counts as neither the same
// nor another picture, so small drawing differences cannot pass for a reaction to the mouse.
constexpr double kOtherPicture = 22.0;

QList<int> sent(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << int(call.at(0).value<FISHEYE_COMB_TYPE_E>());
    return values;
}

// Finds the fisheye dialog among the top-level windows by its main widget, so another dialog, or
// one already hidden, is not taken for it. Returns null until the window shows.
Dialog_Base *openDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<Dialog_Base *>(top))
            if (dialog->isVisible() && qobject_cast<FisheyeWidget *>(dialog->getMainWidget()))
                return dialog;
    return nullptr;
}

// Delivers the event synchronously, so its handler has run on return. A move names no button of
// its own, as Qt expects; the held ones go in buttons, which is empty for the release.
void sendMouse(QWidget *area, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, area->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(area, &event);
}

class FisheyeWindow : public CellTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the clip is written into the fixture's folder.
        CellTest::SetUp();
        m_clip = QDir(folder()).filePath(QStringLiteral("fisheye.h264")).toStdString();
        // A still picture, so the window's drawing and the reference show the same moment.
        const int made = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"),
             QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc=size=960x480:rate=25"),
             QStringLiteral("-vf"),
             QStringLiteral("loop=loop=-1:size=1:start=0,v360=input=e:output=fisheye:h_fov=180:v_fov=180:"
                            "pitch=-90:w=%1:h=%1")
                 .arg(kClipSize),
             QStringLiteral("-frames:v"),
             QStringLiteral("50"),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-bf"),
             QStringLiteral("0"),
             QStringLiteral("-g"),
             QStringLiteral("25"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-f"),
             QStringLiteral("h264"),
             QString::fromStdString(m_clip)});
        ASSERT_EQ(made, 0);
    }

    /** A logged-in devsim IP camera (its login answer flagging it as a fisheye camera when fisheye) playing
     *  the clip with fisheye frame heads on channel 0. */
    void givenFisheyeCamera(bool fisheye = true, std::vector<std::string> options = {})
    {
        // Appended to the caller's own options, so a test can add a switch such as the audio codec
        // without repeating these.
        options.insert(options.end(), {"--kind", "ipc", "--channels", "1", "--video-file", "0=" + m_clip,
                                       "--fisheye-frames"});
        if (fisheye)
            options.insert(options.end(), {"--devinfo", "420=01"});
        ASSERT_TRUE(givenDevsimEntry(options));
    }

    /** Runs openFisheye of cell, with body called once its window shows and has made its session start;
     *  the dialog is closed after it. */
    void whileOpen(PreviewVideo *cell, const std::function<void(FisheyeWidget *)> &body)
    {
        // Set only if the dialog was found, so that a body which never ran fails the test instead
        // of passing silently.
        bool ran = false;
        // Queued before openFisheye is called, because the body has to run from the event loop
        // while that call is still in progress; ran is read as soon as it returns.
        QTimer::singleShot(0, [&] {
            Dialog_Base *dialog = nullptr;
            if (waitFor([&] { return (dialog = openDialog()) != nullptr; }, 10000)) {
                ran = true;
                auto *window = qobject_cast<FisheyeWidget *>(dialog->getMainWidget());
                // The window can show before its session start has finished, and a body that
                // looked at session() too early would see null for the wrong reason.
                EXPECT_TRUE(waitFor([&] { return window->isStartDone(); }));
                // A failed ASSERT in the body returns from the body alone, so the dialog is still
                // closed below and openFisheye can return.
                body(window);
                dialog->closeDialog();
            }
        });
        cell->openFisheye();
        EXPECT_TRUE(ran) << "the window was shown";
    }

    /** kxplay-tool's drawing of the clip dewarped in mode, at the video area's size. */
    QImage reference(int mode, QSize size)
    {
        // One file per mode, so references for different layouts do not overwrite each other.
        const QString shot = QDir(folder()).filePath(QStringLiteral("reference%1.png").arg(mode));
        QProcess tool;
        tool.start(QStringLiteral(KXPLAY_TOOL),
                   {QStringLiteral("view"), QStringLiteral("--codec"), QStringLiteral("h264"),
                    QString::fromStdString(m_clip), QStringLiteral("--fisheye"), QString::number(mode),
                    QStringLiteral("--size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                    QStringLiteral("--screenshot"), shot, QStringLiteral("--at"), QStringLiteral("1.0")});
        // The tool's window must be gone before the screen is grabbed again.
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return {};
        // A screenshot that cannot be read stays a null image through the conversion, like the
        // empty result above. Callers check isNull before comparing.
        return QImage(shot).convertToFormat(QImage::Format_RGB888);
    }

    /** Waits until the video area shows reference (within kSamePicture). */
    static bool showsPicture(FisheyeWidget *window, const QImage &reference)
    {
        // Kept outside the predicate so the failure message can report the PSNR of the last try.
        double last = 0;
        const bool same = waitFor(
            [&] {
                last = kxdev_test::psnr(kxdev_test::grabWindow(window->videoArea()), reference);
                return last >= kSamePicture;
            },
            20000);
        if (!same) {
            ADD_FAILURE() << "PSNR against the reference: " << last << " dB";
            kxdev_test::grabWindow(window->videoArea()).save(QStringLiteral("/tmp/fish-shown.png"));
            reference.save(QStringLiteral("/tmp/fish-reference.png"));
        }
        return same;
    }

    /** Waits until the video area's picture moves away from before. */
    static bool changesFrom(FisheyeWidget *window, const QImage &before)
    {
        // Callers take before from a picture that has stopped changing; otherwise a layout switch
        // still being drawn would count as the reaction.
        return waitFor(
            [&] {
                return kxdev_test::psnr(kxdev_test::grabWindow(window->videoArea()), before) < kOtherPicture;
            },
            20000);
    }

    /** Waits until two grabs of the video area in a row show the same picture. */
    static bool settles(FisheyeWidget *window)
    {
        // Each round processes events for 100 ms and compares with the grab of the round before,
        // not with the first one, so a slow transition has to end before this succeeds. The 45 dB
        // bound is far stricter than kSamePicture, since both grabs come from the same window.
        QImage last = kxdev_test::grabWindow(window->videoArea());
        return waitFor([&] {
            kxdev_test::drainEvents(100);
            const QImage now = kxdev_test::grabWindow(window->videoArea());
            const bool same = kxdev_test::psnr(now, last) >= 45.0;
            last = now;
            return same;
        });
    }

    // The first entry of the fixture, which is the devsim camera in the tests that start one.
    DeviceIteminfo *entry() const { return entries.front().get(); }

private:
    std::string m_clip;
};

} // namespace

TEST_F(FisheyeWindow, OpenedFromTheCellItDewarpsFollowsTheMouseAndTheCellKeepsItsChoice)
{
    givenFisheyeCamera();
    givenFrames(1, 352, 288);
    kxChannelData *channel = newChannel(entry(), 0);
    frames[0]->setChannel(channel, true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    ASSERT_TRUE(PreviewVideo::isFisheyeChannel(channel));

    // The session changes below are made in a fixed order, since the record checked after closing
    // depends on the last layout clicked on each mounting.
    whileOpen(cell(0), [&](FisheyeWidget *window) {
        EXPECT_FALSE(cell(0)->isPreviewing()) << "the cell's own video pauses while the window runs";
        EXPECT_EQ(channel->getStreamType(), quint64(PreviewVideo::MainStream));
        ASSERT_NE(window->session(), nullptr);
        Panel *panel = window->modePanel();
        // Waits for a mean grey above 128, so a panel left dark beside the video does not pass.
        EXPECT_TRUE(waitFor([&] {
            const QImage shot = kxdev_test::grabWindow(panel);
            return qGray(kxdev_test::meanColour(shot, shot.rect())) > 128;
        })) << "the window's own drawing shows beside the video";
        panel->layoutButtons(Panel::Ceiling).at(6)->click(); // "fisheye/panorama360"
        // Made at the video area's own size, because PSNR compares the two images pixel by pixel.
        const QImage panorama = reference(kCeilingPanorama, window->videoArea()->size());
        ASSERT_FALSE(panorama.isNull());
        ASSERT_TRUE(showsPicture(window, panorama));

        // A drag turns the panorama; the wheel zooms a view.
        QWidget *area = window->videoArea();
        const QPoint middle(area->width() / 2, area->height() / 2);
        // An eighth of the width to the left: in an area 800 pixels wide the drag goes from x 400
        // to 300, then one pixel further to 299.
        const QPoint left = middle - QPoint(area->width() / 8, 0);
        sendMouse(area, QEvent::MouseButtonPress, middle, Qt::LeftButton);
        sendMouse(area, QEvent::MouseMove, left, Qt::LeftButton);
        sendMouse(area, QEvent::MouseMove, left - QPoint(1, 0),
                  Qt::LeftButton); // no inertia after the release
        sendMouse(area, QEvent::MouseButtonRelease, left - QPoint(1, 0), Qt::NoButton);
        EXPECT_TRUE(changesFrom(window, panorama)) << "the drag";

        panel->layoutButtons(Panel::Ceiling).at(1)->click(); // "fisheye/VR"
        // The switch from panorama to VR changes the picture too, so it has to be over before the
        // grab that the wheel is measured against.
        ASSERT_TRUE(settles(window));
        const QImage vr = kxdev_test::grabWindow(area);
        // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user; the
        // pixel delta stays empty, as with a plain mouse.
        QWheelEvent wheel(QPointF(middle), QPointF(area->mapToGlobal(middle)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &wheel);
        EXPECT_TRUE(changesFrom(window, vr)) << "the wheel";

        // The PTZ panel's directions steer the dewarped view, not the camera.
        ASSERT_TRUE(settles(window));
        const QImage beforeTurn = kxdev_test::grabWindow(area);
        // Emitted from the panel directly, as if its direction button were held down; the same
        // call with false further below ends the movement.
        emit window->ptzPanel()->ptzNormalCtrl(3, true, 80); // right
        EXPECT_TRUE(changesFrom(window, beforeTurn)) << "the PTZ panel";
        emit window->ptzPanel()->ptzNormalCtrl(3, false, 80);

        // The last choice before closing, and the one the cell has to keep. No picture is awaited
        // here, since the reopened window checks it.
        panel->mountButtons().at(Panel::Wall)->click();
        panel->layoutButtons(Panel::Wall).at(7)->click(); // "fisheye/8ptz"
    });
    // Each mounting keeps its own position: ceiling stays at 1 from the VR click although wall was
    // chosen later, and desktop and tilt were not touched and remain 0.
    const btnStatus_s &kept = cell(0)->fisheyeStatus();
    EXPECT_EQ(kept.mountIndex, 1);
    EXPECT_EQ(kept.wallIndex, 7);
    EXPECT_EQ(kept.ceilIndex, 1);
    EXPECT_EQ(kept.desktopIndex, 0);
    EXPECT_EQ(kept.tiltIndex, 0);
    EXPECT_TRUE(cell(0)->isPreviewing()) << "the cell takes its video back";

    // Nothing is clicked in this second opening, so the wall picture can only come from the record
    // the cell kept.
    whileOpen(cell(0), [&](FisheyeWidget *window) {
        ASSERT_NE(window->session(), nullptr);
        EXPECT_TRUE(window->modePanel()->mountButtons().at(Panel::Wall)->isChecked());
        const QImage wall8 = reference(kWall8Ptz, window->videoArea()->size());
        ASSERT_FALSE(wall8.isNull());
        EXPECT_TRUE(showsPicture(window, wall8))
            << "the reopened window applies wall 8ptz to its new session";
    });
}

TEST_F(FisheyeWindow, TheCellsSoundComesBackAfterTheWindow)
{
    // Sound goes to a discarding output of the tests' own ALSA configuration.
    setenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf", 1);
    givenFisheyeCamera(true, {"--audio", "g711a"});
    givenFrames(1, 352, 288);
    frames[0]->setChannel(newChannel(entry(), 0), true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    cell(0)->openSound();
    ASSERT_TRUE(cell(0)->isSoundOn());
    whileOpen(cell(0), [&](FisheyeWidget *window) {
        ASSERT_NE(window->session(), nullptr);
        EXPECT_FALSE(cell(0)->isSoundOn()) << "the cell's sound ends with its paused video";
        // Turns on the window's own sound, so the cell's sound has to return after the window was
        // using sound as well.
        window->openOrCloseSound();
        EXPECT_TRUE(window->isSoundOn());
    });
    EXPECT_TRUE(cell(0)->isPreviewing());
    EXPECT_TRUE(cell(0)->isSoundOn());
    EXPECT_TRUE(cell(0)->isSoundAudible());
}

TEST_F(FisheyeWindow, AWrittenBackChoiceSendsItsLayoutOnceAndAnInvalidPositionTakesTheFirst)
{
    struct Case
    {
        const char *why;
        btnStatus_s record;
        int value;
        btnStatus_s readBack;
    };
    // The record holds the mounting first, then the ceiling, wall, desktop and tilt positions. In
    // {2, 4, 3, 5, 2} mounting 2 is desktop and its position 5 sends 16; the positions of the
    // other mountings send nothing but must be read back unchanged. A mounting of 7 falls back to
    // ceiling, whose position 6 sends 3.
    const Case cases[] = {
        {"first opening", {0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0}},
        {"wall 8ptz", {1, 0, 7, 0, 0}, 32, {1, 0, 7, 0, 0}},
        {"desktop panorama360", {2, 4, 3, 5, 2}, 16, {2, 4, 3, 5, 2}},
        {"tilt position 9 is past its list", {3, 0, 0, 0, 9}, 33, {3, 0, 0, 0, 0}},
        {"a negative desktop position", {2, 0, 0, -1, 0}, 13, {2, 0, 0, 0, 0}},
        {"a mounting past the list", {7, 6, 0, 0, 0}, 3, {0, 6, 0, 0, 0}},
    };
    // Without a login the channel's device has no device object: the window runs without a session.
    kxChannelData *channel = newChannel(newEntry(7, 0, 1), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new window for each row, so no choice carries over from the row before.
        FisheyeWidget window(channel);
        QSignalSpy spy(window.modePanel(), &Panel::setFisheyeModeReq);
        btnStatus_s record = c.record;
        window.setBtnStatus(record);
        EXPECT_EQ(sent(spy), QList<int>{c.value});
        // Filled with a value no row expects, so a field that getBtnStatus leaves unwritten shows
        // up in the comparisons.
        btnStatus_s back{-5, -5, -5, -5, -5};
        window.getBtnStatus(back);
        EXPECT_EQ(back.mountIndex, c.readBack.mountIndex);
        EXPECT_EQ(back.ceilIndex, c.readBack.ceilIndex);
        EXPECT_EQ(back.wallIndex, c.readBack.wallIndex);
        EXPECT_EQ(back.desktopIndex, c.readBack.desktopIndex);
        EXPECT_EQ(back.tiltIndex, c.readBack.tiltIndex);
    }
}

TEST_F(FisheyeWindow, WithoutADeviceObjectTheWindowOpensNoSessionAndSaysSo)
{
    DeviceIteminfo *offline = newEntry(7, 0, 1);
    ASSERT_EQ(offline->m_pDev, nullptr);
    givenFrames(1, 352, 288);
    kxChannelData *channel = newChannel(offline, 0);
    // Gives the cell its channel without starting play, which an offline device could not deliver.
    cell(0)->setPreviewChannel(channel);
    whileOpen(cell(0), [&](FisheyeWidget *window) {
        EXPECT_EQ(window->session(), nullptr);
        EXPECT_TRUE(popupTexts().contains(QStringLiteral("The channel is offline.")));
        // Every control is harmless without a session; the sound button still toggles.
        window->modePanel()->layoutButtons(Panel::Ceiling).at(3)->click();
        window->ptzNormalRes(10, true, 50);
        sendMouse(window->videoArea(), QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        window->findChild<SSToolButton *>(QStringLiteral("m_pBtnSound"))->click();
        EXPECT_TRUE(window->isSoundOn());
    });
    EXPECT_FALSE(cell(0)->isPreviewing());
    // The layout clicked while there was no session is still written back to the cell when the
    // window closes.
    EXPECT_EQ(cell(0)->fisheyeStatus().ceilIndex, 3);
}

TEST_F(FisheyeWindow, ThroughTheRelayTheSessionEndsAtItsLimitAndTheWindowStays)
{
    givenFisheyeCamera();
    kxChannelData *channel = newChannel(entry(), 0);
    // Set by hand because the window is built directly here and not through openFisheye of a cell.
    channel->setStreamType(PreviewVideo::MainStream);
    entry()->m_nRelayMode = 1;
    // Has to be in force before the window starts its session, and goes back to 1 once the start
    // is done so that later times run at full length.
    kxcommon::setTimeScaleDivisor(1000); // the 300 s limit becomes 300 ms
    FisheyeWidget window(channel);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isStartDone(); }));
    kxcommon::setTimeScaleDivisor(1);
    ASSERT_NE(window.session(), nullptr);
    // The session is expected to end by itself; nothing in the test stops it.
    EXPECT_TRUE(waitFor([&] { return window.session() == nullptr; }));
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("The relay connection will close soon.")));
    EXPECT_TRUE(window.isVisible());
    // The layout click, the PTZ call and the stop all reach a window whose session is already
    // gone, and it has to take them without one.
    window.modePanel()->layoutButtons(Panel::Ceiling).at(6)->click();
    window.ptzNormalRes(1, true, 50);
    window.stopPreview();
}

TEST_F(FisheyeWindow, OnlyAChannelItsDeviceFlagsIsAFisheyeChannel)
{
    // The same simulated camera and clip as in the other tests, only without the device
    // information that carries the flag, so the flag alone makes the difference.
    givenFisheyeCamera(false);
    EXPECT_FALSE(PreviewVideo::isFisheyeChannel(newChannel(entry(), 0))) << "an IP camera without the flag";
    const auto loose = std::make_unique<kxChannelData>();
    EXPECT_FALSE(PreviewVideo::isFisheyeChannel(loose.get())) << "a channel without a device entry";
    EXPECT_FALSE(PreviewVideo::isFisheyeChannel(nullptr));
}

TEST_F(FisheyeWindow, AnOnvifCameraOnlyGetsTheText)
{
    ASSERT_TRUE(givenOnvifEntry({"--pattern", "bars"}));
    givenFrames(1, 352, 288);
    frames[0]->setChannel(newChannel(entries.back().get(), 0), true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    // Called directly and not through whileOpen, since no dialog is expected to open and hold the
    // call.
    cell(0)->openFisheye();
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("This function is not supported on this device.")));
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(cell(0)->isPreviewing()) << "the cell's video runs on";
}
