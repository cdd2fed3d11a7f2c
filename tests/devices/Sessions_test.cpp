// Sessions of the device object against devsim: live preview into a window, record search, download,
// talk, upgrade and remote tests, each reported by its event until its stop and never after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <atomic>
#include <memory>
#include <random>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/Pictures.h"

using namespace kxdev_test;

namespace {

// The window and the reference frame decoded by ffmpegFrame share this size, so the two pictures
// can be compared.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Fills the common fields; the window stays null for downloads and talks, which show no picture,
// and other fields such as drawCallback are left to the caller.
_Stream_Params_ streamParams(QObject *receiver, void *user, const QString &request, void *window = nullptr)
{
    _Stream_Params_ params;
    params.receiver = receiver;
    params.user = user;
    params.request = request;
    params.window = window;
    return params;
}

// What the player's draw callback found in the record it was given: the cell's user pointer.
std::atomic<void *> s_drawnFor{nullptr};
void onDraw(void *, void *record)
{
    // The record arrives as a bare pointer and must be a KXSessionRecord; its user field is kept
    // in an atomic so the test can poll it even if the player draws on another thread.
    s_drawnFor = static_cast<KXSessionRecord *>(record)->user;
}

} // namespace

class Sessions : public ::testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        extra.insert(extra.end(), {"--kind", "nvr", "--channels", "4"});
        ASSERT_TRUE(dev.startDevsim(extra));
        ASSERT_TRUE(dev.login());
    }
    // Uses delChannel as a question: the answer comes back through the argument, and the tests go
    // on using the device afterwards whether it was true or false.
    bool inUse()
    {
        bool used = false;
        dev.device->delChannel(used);
        return used;
    }
    DevsimDevice dev;
};

TEST_F(Sessions, PreviewShowsTheChannelsBarsWithItsStatusesUntilItsStop)
{
    // The dumped source of channel 0 is what the window's picture is compared with later.
    givenDevice({"--dump-source", dev.path(QString()).toStdString()});
    std::unique_ptr<QWidget> window(makeVideoWindow(kWidth, kHeight));
    EventSink cell;
    // Only the address counts, as a tag that events and the draw callback must hand back
    // unchanged; the value is never read.
    int user = 0;
    EXPECT_FALSE(inUse());
    _Stream_Params_ params =
        streamParams(&cell, &user, QStringLiteral(R"({"channel":0,"stream type":"main stream"})"),
                     reinterpret_cast<void *>(window->winId()));
    params.drawCallback = &onDraw;
    kx_session_handle session = dev.device->startPreview(params);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(inUse()) << "a live preview holds the device's channels";
    ASSERT_TRUE(waitFor([&] { return cell.count(KXEvPreviewStatus) >= 1; }));
    for (const ReceivedEvent &e : cell.ofType(KXEvPreviewStatus))
        EXPECT_EQ(e.user, &user);

    QImage reference;
    // The dump may not be decodable on the first polls, so the reference is retried until it loads
    // and then kept, while the window is grabbed afresh each time.
    ASSERT_TRUE(waitFor([&] {
        if (reference.isNull())
            reference = ffmpegFrame(dev.path(QStringLiteral("ch0_main.h264")), kWidth, kHeight);
        return !reference.isNull() && showsSameBars(grabWindow(window.get()), reference, 8);
    })) << "the window shows channel 0's bars";

    EXPECT_TRUE(waitFor([&] { return s_drawnFor.load() == &user; }))
        << "the draw callback gets the session record";

    // Pictures for the overlay go up as PNG, one number each in list order.
    QImage red(24, 16, QImage::Format_RGB32), blue(16, 24, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QList<int> pictures = dev.device->uploadPictureFromMemory(session, {red, blue});
    // Asserted, not expected, because the lines below index both numbers.
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_GT(pictures[0], 0);
    EXPECT_GT(pictures[1], 0);
    EXPECT_NE(pictures[0], pictures[1]);
    const kx_rect corner{0.f, 0.f, 0.2f, 0.2f};
    EXPECT_EQ(dev.device->drawPicture(session, pictures[0], &corner, 1.f), 0);
    EXPECT_EQ(dev.device->drawRect(session, kx_color{1.f, 0.f, 0.f}, &corner, 1), 0);
    // Only the first picture is deleted; the second is still uploaded when the preview stops.
    EXPECT_EQ(dev.device->deletePicture(session, pictures[0]), 0);
    EXPECT_TRUE(dev.device->uploadPictureFromMemory(session, {}).isEmpty());

    // A local clip of the stream: its times come back with the stop; a stop that fails changes nothing.
    const QString clip = dev.path(QStringLiteral("clip.mp4"));
    ASSERT_EQ(dev.device->startRecord(session, QStringLiteral(R"({"file name":"%1"})").arg(clip)), 0);
    // Stopping waits until the clip has bytes, so that there is something recorded for the times
    // to describe.
    ASSERT_TRUE(waitFor([&] { return QFile(clip).size() > 0; }));
    KXRecordParam times;
    ASSERT_EQ(dev.device->stopRecordEx(session, times), 0);
    EXPECT_GT(times.value1, 0u);
    // 7 and 9 are marks: a stop without a session returns -1 and must leave both as they were.
    KXRecordParam untouched{7, 9};
    EXPECT_EQ(dev.device->stopRecordEx(nullptr, untouched), -1);
    EXPECT_EQ(untouched.value1, 7u);
    EXPECT_EQ(untouched.value2, 9u);

    dev.device->stopPreview(session);
    EXPECT_FALSE(inUse());
    // Statuses posted before the stop are flushed into the count first; a higher count after the
    // drain would be an event sent too late.
    QCoreApplication::sendPostedEvents();
    const int after = cell.count(KXEvPreviewStatus);
    drainEvents(500);
    EXPECT_EQ(cell.count(KXEvPreviewStatus), after) << "nothing after the stop";
}

TEST_F(Sessions, DaySearchDeliversEveryRecordAndADownloadReportsItsProgress)
{
    givenDevice({"--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:20", "--record",
                 "1=2016-02-10T12:00:00..2016-02-10T12:00:10"});
    EventSink page;
    _Record_Params_ search;
    search.receiver = &page;
    search.user = &page;
    search.request =
        QStringLiteral(R"({"channel":1,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59"})");
    kx_session_handle searchSession = dev.device->searchRecordByDay(search);
    ASSERT_NE(searchSession, nullptr);
    // Each record, then the end mark (no text).
    ASSERT_TRUE(waitFor([&] {
        const QList<ReceivedEvent> results = page.ofType(KXEvRecordSearchDay);
        return !results.isEmpty() && results.last().data.isEmpty();
    }));
    QList<int> indexes;
    for (const ReceivedEvent &e : page.ofType(KXEvRecordSearchDay)) {
        EXPECT_EQ(e.user, &page);
        if (!e.data.isEmpty())
            indexes.append(QJsonDocument::fromJson(e.data).object().value(QStringLiteral("index")).toInt());
    }
    // indexes[0] names the record for both downloads, so the test cannot go on without it.
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_FALSE(inUse()) << "a record search holds no channel";

    const QString target = dev.path(QStringLiteral("download.mp4"));
    kx_session_handle download = dev.device->startDownloadByFile(streamParams(
        &page, nullptr, QStringLiteral(R"({"index":%1,"file name":"%2"})").arg(indexes[0]).arg(target)));
    ASSERT_NE(download, nullptr);
    EXPECT_FALSE(inUse()) << "nor does a download";
    // Progress events may come in between, so the wait looks for the text among all statuses, not
    // in the last one.
    ASSERT_TRUE(
        waitFor([&] { return page.statuses(KXEvDownloadByFile).contains(QStringLiteral("download ok")); }));
    dev.device->stopDownload(download);

    const QString span = dev.path(QStringLiteral("span.mp4"));
    // The span from 10:00:05 to 10:00:09 lies inside the record that runs from 10:00:00 to
    // 10:00:20, so four seconds are asked for.
    kx_session_handle byTime = dev.device->startDownloadByTime(streamParams(
        &page, &page,
        QStringLiteral(
            R"({"index":%1,"file name":"%2","begin time":"2016-2-10 10:0:5","end time":"2016-2-10 10:0:9"})")
            .arg(indexes[0])
            .arg(span)));
    ASSERT_NE(byTime, nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return page.statuses(KXEvDownloadByTime).contains(QStringLiteral("download close")); }));
    EXPECT_EQ(page.ofType(KXEvDownloadByTime).first().user, &page);
    dev.device->stopDownload(byTime);
    EXPECT_TRUE(QFile(span).size() > 0);
    // The search stays open until both downloads that use its index are over; stopping a null
    // session must simply return.
    dev.device->stopRecordSearch(searchSession);
    dev.device->stopRecordSearch(nullptr);
    EXPECT_TRUE(QFile(target).size() > 0);
}

TEST_F(Sessions, TalkEchoesItsSoundAndABusyDeviceEndsIt)
{
    // Being busy is a start option of devsim, so each round gets its own simulator and device.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "echo");
        DevsimDevice device;
        std::vector<std::string> args{"--kind", "ipc"};
        if (busy)
            args.push_back("--talk-busy");
        ASSERT_TRUE(device.startDevsim(args));
        ASSERT_TRUE(device.login());
        EventSink page;
        kx_session_handle talk = device.device->startTalkToDev(
            streamParams(&page, &page, QStringLiteral(R"({"talk mode":"full duplex"})")));
        ASSERT_NE(talk, nullptr);
        // A busy device does not make the start fail: the handle is valid and the refusal arrives
        // as a talk close event.
        if (busy) {
            ASSERT_TRUE(waitFor(
                [&] { return page.statuses(KXEvTalkDevice).contains(QStringLiteral("talk close")); }));
        } else {
            // Levels of what the device sent back are reported while the talk runs.
            ASSERT_TRUE(waitFor([&] {
                for (const ReceivedEvent &e : page.ofType(KXEvTalkDevice))
                    if (QJsonDocument::fromJson(e.data).object().contains(QStringLiteral("play db")))
                        return true;
                return false;
            }));
        }
        // The stop is still called after the device has closed the talk, and silence is checked in
        // both rounds.
        device.device->stopTalk(talk);
        QCoreApplication::sendPostedEvents();
        const int after = page.count(KXEvTalkDevice);
        drainEvents(400);
        EXPECT_EQ(page.count(KXEvTalkDevice), after);
    }
}

TEST_F(Sessions, TalkToAChannelReportsAsItsOwnKind)
{
    givenDevice();
    EventSink page;
    kx_session_handle talk = dev.device->startTalkToCh(
        streamParams(&page, &page, QStringLiteral(R"({"talk mode":"half duplex","channel":1})")));
    ASSERT_NE(talk, nullptr);
    ASSERT_TRUE(waitFor([&] {
        for (const ReceivedEvent &e : page.ofType(KXEvTalkChannel))
            if (QJsonDocument::fromJson(e.data).object().contains(QStringLiteral("record db")))
                return true;
        return false;
    }));
    // A channel talk must not show up under the device talk's event type, even though both are
    // ended by stopTalk.
    EXPECT_EQ(page.count(KXEvTalkDevice), 0);
    dev.device->stopTalk(talk);
}

TEST_F(Sessions, UpgradeReportsItsProgressAndRemoteTestsTheirAnswers)
{
    // The raw answer for command 309 holds hex 32 as its second byte, which is 50, the Process
    // value expected near the end.
    dev.writeStore(R"({"raw": {"309/0": "003201"}})");
    givenDevice({"--upgrade-dump", dev.path(QStringLiteral("dump.bin")).toStdString()});
    QFile firmware(dev.path(QStringLiteral("fw.bin")));
    ASSERT_TRUE(firmware.open(QIODevice::WriteOnly));
    // The fixed seed gives the same 200000 bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    QByteArray bytes(200000, 0);
    for (char &b : bytes)
        b = char(random());
    firmware.write(bytes);
    // Closing flushes the file, so the upgrade finds all its bytes.
    firmware.close();

    EventSink page;
    int user = 0;
    _KXUpgrade_Test_ upgrade;
    upgrade.request =
        QStringLiteral(R"({"file name":"%1","file type":"srp6","channel":""})").arg(firmware.fileName());
    upgrade.receiver = &page;
    upgrade.user = &user;
    void *running = dev.device->upgradeStart(upgrade);
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return page.statuses(KXEvUpgradeStatus).contains(QStringLiteral("upgrade ok")); }));
    EXPECT_EQ(page.ofType(KXEvUpgradeStatus).first().user, &user);
    dev.device->upgradeStop(running);

    // The user field is left unset in this request, and the answer must carry null for it.
    _KXRemote_Test_ test;
    test.command = 309;
    test.request = QStringLiteral(R"({"HddBitmap": 1})");
    test.receiver = &page;
    void *remote = dev.device->remoteTestStart(test);
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(waitFor([&] { return page.count(KXEvRemoteTest) == 1; }));
    const ReceivedEvent answer = page.ofType(KXEvRemoteTest).first();
    EXPECT_EQ(answer.param1, 309);
    EXPECT_EQ(answer.param2, 0);
    EXPECT_EQ(answer.user, nullptr);
    EXPECT_EQ(QJsonDocument::fromJson(answer.data).object().value(QStringLiteral("Process")).toInt(), 50);
    dev.device->remoteTestStop(remote);
    // Both kinds of stop must accept a null handle.
    dev.device->remoteTestStop(nullptr);
    dev.device->upgradeStop(nullptr);
}

TEST_F(Sessions, FaceEngineSessionReportsItsStatusToTheStatusReceiver)
{
    givenDevice();
    EventSink data, status;
    // Data and status go to separate sinks, so a status sent to the wrong one shows up as a count
    // in data.
    kx_session_handle engine = dev.device->startHumanFaceParam(&data, &status);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return status.statuses(KXEvFaceOperation).contains(QStringLiteral("success")); }));
    EXPECT_EQ(status.ofType(KXEvFaceOperation).first().user, &status);
    EXPECT_EQ(data.count(KXEvFaceOperation), 0) << "no answer was asked for";
    dev.device->stopHumanFaceParam(engine);

    kx_session_handle reports = dev.device->startHumanFaceAlarmReport(&data);
    ASSERT_NE(reports, nullptr);
    // The first report session is still open here, so the second start is refused with null; the
    // stop then answers 0 for the one that was opened.
    EXPECT_EQ(dev.device->startHumanFaceAlarmReport(&data), nullptr) << "one report session per device";
    EXPECT_EQ(dev.device->stopHumanFaceAlarmReport(reports), 0);
}
