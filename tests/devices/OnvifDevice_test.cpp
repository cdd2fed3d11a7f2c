// A camera of vendor 3 through the device object: onvifsim with the GStreamer RTSP server as its stream.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "support/DevsimDevice.h"
#include "support/OnvifSim.h"
#include "support/Pictures.h"
#include "support/RtspServer.h"

using namespace kxdev_test;

// Takes a simulated camera through its whole life behind devBase: login, status and JSON alarms,
// preview into a real window, requests it does not serve, and destruction. A generated movie is
// served over RTSP and its address is given to the simulator for both streams, so the picture in
// the window can be checked against the source. Results arrive later as events, so a step waits on
// its sink: entry for the device, cell for the preview, page for queries. The steps build on one
// another, and the preview has to end before the camera is destroyed.
TEST(OnvifDevice, LogsInReportsItsChannelsAsJsonAlarmsAndPreviewsIntoAWindow)
{
    constexpr int kWidth = 320, kHeight = 240;
    QTemporaryDir dir;
    // SMPTE bars as the camera's stream, so the window can be compared with ffmpeg's decode of the source.
    const QString movie = dir.filePath(QStringLiteral("bars.mkv"));
    // execute blocks until ffmpeg ends and returns a negative value if it cannot be started, so a
    // missing ffmpeg fails here. A key frame at least every 25 frames at 25 frames a second lets a
    // client that joins late show a picture within about a second.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("smptebars=size=%1x%2:rate=25").arg(kWidth).arg(kHeight),
                                 QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                                 QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p"), movie}),
              0);
    kxtest::RtspServer rtsp(dir.path().toStdString(), {"--file", movie.toStdString()});
    ASSERT_TRUE(rtsp.running());
    kxtest::OnvifSim sim(dir.path().toStdString(), {"--user", "admin", "--password", "Secret-42",
                                                    "--stream-main", rtsp.url(), "--stream-sub", rtsp.url()});
    ASSERT_GT(sim.port(), 0);

    EventSink entry;
    // Only the address matters: it must come back unchanged in the status events.
    int user = 0;
    devBase *camera = devBase::createDev(kVendorOnvif);
    _Connect_Params_ login;
    login.receiver = &entry;
    login.user = &user;
    login.login = loginRequest(sim.port());
    // Zero means the attempt was accepted; whether the login worked is told by the status event
    // awaited next.
    ASSERT_EQ(camera->startConnect(login), 0);
    ASSERT_TRUE(
        waitFor([&] { return entry.statuses(KXEvDevConnectStatus).contains(QStringLiteral("success")); }));
    for (const ReceivedEvent &e : entry.ofType(KXEvDevConnectStatus))
        EXPECT_EQ(e.user, &user);
    ASSERT_TRUE(waitFor([&] {
        for (const ReceivedEvent &e : entry.ofType(KXEvJsonAlarm))
            if (e.key == QLatin1String("KXSDKChannelStatus"))
                return true;
        return false;
    }));
    // Unlike the status events, which return the caller's user pointer, these carry the camera
    // itself.
    for (const ReceivedEvent &e : entry.ofType(KXEvJsonAlarm)) {
        EXPECT_EQ(e.user, camera) << "JSON alarms carry the device object";
        EXPECT_FALSE(e.data.isEmpty());
    }
    EXPECT_EQ(entry.count(KXEvBinaryAlarm), 0) << "a camera is given no binary alarm callback";

    std::unique_ptr<QWidget> window(makeVideoWindow(kWidth, kHeight));
    EventSink cell;
    _Stream_Params_ preview;
    preview.receiver = &cell;
    preview.user = &cell;
    preview.request = QStringLiteral(R"({"channel":0,"stream type":"main stream"})");
    // winId makes Qt create the native window. The widget outlives the preview, which is stopped
    // well before the end of the scope.
    preview.window = reinterpret_cast<void *>(window->winId());
    kx_session_handle session = camera->startPreview(preview);
    ASSERT_NE(session, nullptr);
    // The bars do not move, so the reference need not come from the same moment as the picture on
    // screen.
    const QImage reference = ffmpegFrame(movie, kWidth, kHeight, 5);
    ASSERT_FALSE(reference.isNull());
    EXPECT_TRUE(waitFor([&] { return showsSameBars(grabWindow(window.get()), reference, 7); }))
        << "the window shows the camera's bars";
    EXPECT_TRUE(waitFor([&] { return cell.count(KXEvPreviewStatus) >= 1; }));
    // Starts as false, so the answer must come from delChannel. It is asked while the session is
    // still open, which is what makes the channel count as in use.
    bool inUse = false;
    camera->delChannel(inUse);
    EXPECT_TRUE(inUse);
    camera->stopPreview(session);

    // What the dispatch does not serve for a camera gets its answer unchanged.
    EventSink page;
    camera->queryParam(QStringLiteral(R"({"message": 508, "type": 0, "data": ""})"), 9, &page);
    ASSERT_TRUE(waitFor([&] { return page.count(KXEvParamQuery) == 1; }));
    EXPECT_EQ(page.ofType(KXEvParamQuery).first().param2, -1);
    kxDevWrap::getDevWrap()->RemoveWebRemoteMap(&page);
    _KXRemote_Test_ test;
    test.command = 626;
    test.request = QStringLiteral("{}");
    test.receiver = &page;
    EXPECT_EQ(camera->remoteTestStart(test), nullptr);

    devBase::destroyDev(&camera);
    // Delivers what was already queued before the count is taken, so the comparison catches only
    // events raised after the destruction.
    QCoreApplication::sendPostedEvents();
    const int after = entry.events.size();
    drainEvents(500);
    EXPECT_EQ(entry.events.size(), after) << "nothing once the camera is destroyed";
}
