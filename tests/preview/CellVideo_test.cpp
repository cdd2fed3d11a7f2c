// Live cells over real device entries: devsim's channels and an ONVIF camera drawn into the cells' native
// windows, the operation log of starts and stops, starts that get no session, the device object read at
// each use, stream switching and the stream's status texts.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>


#include "devices/DeviceIteminfo.h"
#include "settings/KXEventTypes.h"
#include "shell/Model_ServiceLocator.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "settings/QDevDataEvent.h"
#include "preview/VideoScreen.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

// Both sizes go to the camera's server and to stillBars, so the reference picture is generated at
// the stream's own size before it is scaled to the cell.
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 360;
// Limits only the comparisons with devsim's channels; the camera's picture is compared over the
// full kSubHeight.
constexpr int kStillRows = stillBarRows(kSubHeight, 8);

using kxdev_test::decodedPicture;
using kxdev_test::fromRgb;

// What the RTSP server's still bars at sourceW x sourceH look like scaled to w x h.
QImage stillBars(const QString &folder, int sourceW, int sourceH, int w, int h)
{
    const QString path = QDir(folder).filePath(QStringLiteral("bars.rgb"));
    // execute blocks until the script has ended, so the file is complete before it is opened. It
    // returns a negative code when the process cannot start or crashes, which the check for a
    // non-zero code catches as well.
    const int code = QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                       {QStringLiteral(KX_RTSP_SERVER_SCRIPT), QStringLiteral("--pattern"),
                                        QStringLiteral("bars"), QStringLiteral("--width"),
                                        QString::number(sourceW), QStringLiteral("--height"),
                                        QString::number(sourceH), QStringLiteral("--write-pattern"), path});
    QFile file(path);
    // A null image stands for any failure here; the caller turns it into a test failure with
    // ASSERT_FALSE(bars.isNull()).
    if (code != 0 || !file.open(QIODevice::ReadOnly))
        return {};
    // Ignoring the aspect ratio fills exactly w x h, so each row of the reference lies at the same
    // height as in the cell's shot.
    const QImage source = fromRgb(file.readAll(), sourceW, sourceH);
    return source.isNull() ? source : source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool isEmptyCell(const QImage &shot)
{
    // The mean over the whole shot is compared, with 2 levels of tolerance per colour: a mean red
    // of 16 to 20 passes, 21 does not.
    const QRgb empty = kxdev_test::meanColour(shot, shot.rect());
    return std::abs(qRed(empty) - 18) <= 2 && std::abs(qGreen(empty) - 27) <= 2 &&
           std::abs(qBlue(empty) - 35) <= 2;
}

class CellVideo : public CellTest
{
protected:
    // The count of main streams is static, so a place still taken at the end of one test would
    // count against the limit in the next one of the same process.
    void TearDown() override
    {
        PreviewVideo::s_mainStreamNum = 0;
        CellTest::TearDown();
    }
    // devsim's sub stream of channel ch as ffmpeg decodes it, scaled to the cell.
    QImage devsimSource(int ch, int w, int h)
    {
        const QString path = QDir(folder()).filePath(QStringLiteral("ch%1_sub.h264").arg(ch));
        // The dump file appears some time after devsim's start. On a timeout the null image fails
        // the caller's ASSERT_FALSE(source.isNull()).
        if (!waitFor([&] { return QFile::exists(path); }))
            return {};
        return decodedPicture(path, w, h);
    }
    // The cell's still rows match the source within 30 dB, once the video has come.
    bool showsSource(PreviewVideo *video, const QImage &source, int rows)
    {
        // Each poll takes a new shot, because the picture arrives some time after the start. For
        // 8-bit samples 30 dB is a root mean square error of about 8 levels (255 / 10^1.5), which
        // leaves room for scaling and decoding differences.
        return waitFor([&] { return psnrOfRows(shotOf(video), source, rows) >= 30; });
    }
    // Needs at least one entry, as front() of an empty container is undefined. With several
    // entries this is the one added first.
    DeviceIteminfo *entry() const { return entries.front().get(); }
};

// Cells 0 to 3 play devsim's channels, cell 4 the camera, and cell 5 stays empty as the control
// for the other five.
TEST_F(CellVideo, OpenedCellsShowTheirSourcesAndEmptyCellsTheirColour)
{
    // Devsim has to come before the camera: entry() reads the first entry and entries.back() the
    // last. The dump option makes devsim write the files that devsimSource reads.
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4", "--dump-source", folder().toStdString()}));
    ASSERT_TRUE(givenOnvifEntry({"--pattern", "bars", "--width", std::to_string(kCameraWidth), "--height",
                                 std::to_string(kCameraHeight)}));
    givenFrames(6, kSubWidth, kSubHeight, 3);
    EXPECT_TRUE(isEmptyCell(shotOf(cell(5)))) << "an empty cell";

    for (int ch = 0; ch < 4; ++ch)
        frames[size_t(ch)]->setChannel(newChannel(entry(), quint64(ch)), true);
    kxChannelData *camera = newChannel(entries.back().get(), 0);
    frames[4]->setChannel(camera, true);
    // The state is checked without waiting, since setChannel has set it by the time it returns.
    // Only the picture comes later, hence the polling in showsSource.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(cell(i)->isPreviewing()) << "cell " << i;
        EXPECT_EQ(cell(i)->getChannel()->getPreviewStatus(), kxChannelData::OnlineShown);
    }

    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(testing::Message() << "devsim channel " << ch);
        const QImage source = devsimSource(ch, kSubWidth, kSubHeight);
        ASSERT_FALSE(source.isNull());
        EXPECT_TRUE(showsSource(cell(ch), source, kStillRows))
            << "PSNR " << psnrOfRows(shotOf(cell(ch)), source, kStillRows);
    }
    const QImage bars = stillBars(folder(), kCameraWidth, kCameraHeight, kSubWidth, kSubHeight);
    ASSERT_FALSE(bars.isNull());
    EXPECT_TRUE(showsSource(cell(4), bars, kSubHeight))
        << "PSNR " << psnrOfRows(shotOf(cell(4)), bars, kSubHeight);
    // Checked again while its five neighbours play, so a picture drawn into the wrong window would
    // show up here.
    EXPECT_TRUE(isEmptyCell(shotOf(cell(5))));
    EXPECT_EQ(previewLog().filter(QStringLiteral("StartPreview:")).size(), 5);

    for (int i = 0; i < 5; ++i)
        frames[size_t(i)]->stopPreview();
    // All five cells are stopped before the first is checked. The session and channel are gone at
    // once, but the window may take a moment to show the empty colour, so only that check waits.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i);
        EXPECT_FALSE(cell(i)->isPreviewing());
        EXPECT_EQ(cell(i)->getChannel(), nullptr);
        EXPECT_TRUE(waitFor([&] { return isEmptyCell(shotOf(cell(i))); })) << "a stopped cell is empty again";
    }
    // The status is read through the pointer kept from the start, because the cell no longer gives
    // its channel after the stop.
    EXPECT_EQ(camera->getPreviewStatus(), kxChannelData::Online);
    EXPECT_EQ(previewLog().filter(QStringLiteral("StopPreview:")).size(), 5);
}

TEST_F(CellVideo, AStartWithoutSessionIsTakenBackAndReported)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
    givenFrames(2, kCellWidth, kCellHeight);
    kxChannelData *pastLimit = newChannel(entry(), 260); // the dispatch opens no channel past 255

    frames[0]->setChannel(pastLimit, true);
    EXPECT_FALSE(cell(0)->isPreviewing());
    EXPECT_EQ(cell(0)->previewSession(), nullptr);
    EXPECT_EQ(pastLimit->getPreviewStatus(), kxChannelData::Online) << "not shown as playing";
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("Channel not opened: Device7-CH260")))
        << popupTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(previewLog().isEmpty()) << "no start is logged";
    EXPECT_FALSE(cell(0)->getSurface()->isRendering());

    // Opening it again tries again, and a channel that exists opens in the same cell.
    frames[0]->setChannel(pastLimit, true);
    // Exactly two, one for each attempt: a repeated failure is reported again and not swallowed.
    EXPECT_EQ(popupTexts().count(QStringLiteral("Channel not opened: Device7-CH260")), 2);
    frames[0]->setChannel(newChannel(entry(), 1), true);
    EXPECT_TRUE(cell(0)->isPreviewing());
}

// Follows the count of main streams with a limit of 1: the failed start leaves it at 0, the first
// channel raises it to 1, the second is refused and falls back to the sub stream. After that a
// stop and two switches move it to 0, 1 and 0.
TEST_F(CellVideo, AFailedMainStreamStartGivesItsPlaceBackInDeviceLoginMode)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
    Model_ServiceLocator::kx_nLoginType = 1;
    entry()->m_nMainStreamLimit = 1;
    givenFrames(3, kCellWidth, kCellHeight);
    kxChannelData *pastLimit = newChannel(entry(), 300);
    // The wanted stream is set on the channel before the frame gets it, because the start takes
    // its stream type from there.
    pastLimit->setStreamType(PreviewVideo::MainStream);
    frames[0]->setChannel(pastLimit, true);
    EXPECT_FALSE(cell(0)->isPreviewing());
    EXPECT_EQ(PreviewVideo::s_mainStreamNum, 0);

    kxChannelData *first = newChannel(entry(), 0);
    kxChannelData *second = newChannel(entry(), 1);
    first->setStreamType(PreviewVideo::MainStream);
    second->setStreamType(PreviewVideo::MainStream);
    frames[1]->setChannel(first, true);
    frames[2]->setChannel(second, true);
    EXPECT_EQ(cell(1)->getStreamType(), PreviewVideo::MainStream) << "the failed start left the place free";
    EXPECT_EQ(cell(2)->getStreamType(), PreviewVideo::SubStream) << "the limit holds";
    // The fallback is written to the channel too, so cell and channel agree on the stream.
    EXPECT_EQ(second->getStreamType(), quint64(PreviewVideo::SubStream));
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("The main stream limit of this device is reached.")));
    EXPECT_EQ(PreviewVideo::s_mainStreamNum, 1);

    frames[1]->stopPreview();
    EXPECT_EQ(PreviewVideo::s_mainStreamNum, 0);
    // The stop of cell 1 has freed the only place, so the switch that failed at the start now
    // succeeds and takes it.
    cell(2)->setStreamType(PreviewVideo::MainStream);
    EXPECT_EQ(cell(2)->getStreamType(), PreviewVideo::MainStream);
    EXPECT_EQ(PreviewVideo::s_mainStreamNum, 1);
    cell(2)->setStreamType(PreviewVideo::SubStream);
    EXPECT_EQ(PreviewVideo::s_mainStreamNum, 0);
}

TEST_F(CellVideo, TheCellUsesTheDeviceObjectTheEntryHasNow)
{
    ASSERT_TRUE(dev.startDevsim({"--channels", "4", "--dump-source", folder().toStdString()}));
    // The entry is made without a login, so it has no device object yet; the first start depends
    // on that.
    DeviceIteminfo *device = newEntry(7, 0, dev.port());
    givenFrames(1, kSubWidth, kSubHeight);
    kxChannelData *channel = newChannel(device, 2);
    // With false the frame only assigns the channel; the start is then made by hand on the cell.
    frames[0]->setChannel(channel, false);
    cell(0)->startPreview();
    EXPECT_FALSE(cell(0)->isPreviewing()) << "no device object, nothing started";

    ASSERT_TRUE(login(device));
    cell(0)->startPreview();
    ASSERT_TRUE(cell(0)->isPreviewing());
    const QImage source = devsimSource(2, kSubWidth, kSubHeight);
    ASSERT_FALSE(source.isNull());
    EXPECT_TRUE(showsSource(cell(0), source, kStillRows));

    // A logout stops the cell through the frame; the next login's new device object serves the next start.
    device->logout();
    // No wait is needed: the cell is already stopped when logout returns.
    EXPECT_FALSE(cell(0)->isPreviewing());
    EXPECT_EQ(cell(0)->getChannel(), nullptr);
    // The log holds the stop alone. The start made directly on the cell left no entry, unlike the
    // starts through setChannel in the first test.
    EXPECT_EQ(previewLog(), (QStringList{QStringLiteral("StopPreview:Device7-CH2")}));
    ASSERT_TRUE(login(device));
    // The same channel object is used again after the logout, so its status is set back to online
    // before the frame gets it.
    channel->syncStatusWithDevice(kxChannelData::DeviceOnline);
    frames[0]->setChannel(channel, true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    EXPECT_TRUE(showsSource(cell(0), source, kStillRows));
}

TEST_F(CellVideo, StatusTextsStopOrPauseTheCell)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
    givenFrames(1, kCellWidth, kCellHeight);
    struct Case
    {
        const char *status;
        const char *popup; // nullptr: none
        bool stays;        // still previewing
        // Whether the cell still holds the channel afterwards; a cell that is stopped by a status
        // also lets go of its channel.
        bool keepsChannel;
    };
    // The texts are matched exactly, including case and spelling: "max preivew number" stops the
    // cell, while "Max Preivew Number" leaves it playing. Correcting the spelling in a row would
    // change what it tests.
    const Case cases[] = {
        {"max preivew number", "The maximum number of live views is open.", false, false},
        {"not enough bandwidth", "Not enough bandwidth.", false, false},
        {"no authority", "No authority.", false, false},
        {"create decoder failed", "Failed to create the decoder.", false, false},
        {"open stream failed", nullptr, true, true}, // devsim's channels reconnect by themselves
        {"Max Preivew Number", nullptr, true, true},
        {"connecting", nullptr, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        kxChannelData *channel = newChannel(entry(), 1);
        frames[0]->setChannel(channel, true);
        ASSERT_TRUE(cell(0)->isPreviewing());
        // Pop-up texts pile up over the cases, so only those after this count belong to the
        // current one.
        const int popupsBefore = popupTexts().size();
        const QByteArray json = QByteArray(R"({"status":")") + c.status + "\"}";
        // The event must be on the heap, as the queue takes ownership of it and deletes it after
        // delivery.
        QCoreApplication::postEvent(cell(0), new QDevDataEvent(KXEvPreviewStatus, json.constData(), cell(0)));
        // Delivers this one type of event to this one cell before the checks below, so they see
        // its effect without running the whole event loop.
        QCoreApplication::sendPostedEvents(cell(0), KXEvPreviewStatus);
        EXPECT_EQ(cell(0)->isPreviewing(), c.stays);
        EXPECT_EQ(cell(0)->getChannel() == channel, c.keepsChannel);
        if (c.popup)
            EXPECT_EQ(popupTexts().mid(popupsBefore), QStringList{QString::fromLatin1(c.popup)});
        else
            EXPECT_EQ(popupTexts().size(), popupsBefore);
        // Ends the cases that kept playing, so the next one starts from an empty cell.
        frames[0]->stopPreview();
    }
}

TEST_F(CellVideo, APreviewThroughTheRelayEndsAtItsLimitAndADirectOneRuns)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
    givenFrames(2, kCellWidth, kCellHeight);
    kxcommon::setTimeScaleDivisor(1000); // the 300 s limit becomes 300 ms
    // Started before the relay mode is set, so this cell counts as direct although both cells
    // share the entry.
    frames[0]->setChannel(newChannel(entry(), 0), true);
    entry()->m_nRelayMode = 1;
    frames[1]->setChannel(newChannel(entry(), 1), true);
    // The relayed cell took its shortened limit at its start, so the normal scale can return
    // before the wait.
    kxcommon::setTimeScaleDivisor(1);
    QSignalSpy relayStopped(frames[1], &PreviewVideoFrame::previewStoped);
    ASSERT_TRUE(waitFor([&] { return relayStopped.count() == 1; }));
    EXPECT_FALSE(cell(1)->isPreviewing());
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("The relay connection will close soon.")));
    // 600 ms is twice the scaled limit; a limit on the direct cell would have ended it by then.
    kxdev_test::drainEvents(600);
    EXPECT_TRUE(cell(0)->isPreviewing()) << "a direct connection has no limit";
}

// Devsim allows one stream, which cell 0 takes, so the device itself refuses cell 1. The refusal
// arrives after the start has returned, which is why the test waits for the stop signal.
TEST_F(CellVideo, ARealRefusalOfTooManyStreamsStopsTheCell)
{
    ASSERT_TRUE(givenDevsimEntry({"--channels", "4", "--max-streams", "1"}));
    givenFrames(2, kCellWidth, kCellHeight);
    QSignalSpy stopped(frames[1], &PreviewVideoFrame::previewStoped);
    frames[0]->setChannel(newChannel(entry(), 0), true);
    frames[1]->setChannel(newChannel(entry(), 1), true);
    ASSERT_TRUE(waitFor([&] { return stopped.count() == 1; }));
    EXPECT_TRUE(cell(0)->isPreviewing());
    EXPECT_FALSE(cell(1)->isPreviewing());
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("The maximum number of live views is open.")));
}

} // namespace
