// Local record files through the device layer's statics: played into a window by the own player (an
// ONVIF channel's file as an own one), their times, and statuses that end with the stop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>

#include "devices/devBase.h"
#include "settings/KXEventTypes.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "support/RunProgram.h"

using namespace kxdev_test;

namespace {

// Plays recorded files through the devBase statics and checks the picture, the times and the
// statuses. The suite makes one short clip once, as an MP4 and as a private file, and the tests
// share both. play() starts a session in a window, and its statuses go from onStatus through
// postLocalPlayStatus to the fixture's sink as events. The tests stop each session with the vendor
// that started it, while its window and the sink still exist.
constexpr int kWidth = 640;
// Clip, window and reference picture share this size, so a grabbed picture can be compared with
// the reference pixel by pixel.
constexpr int kHeight = 360;

class LocalFiles : public ::testing::Test
{
protected:
    // A still pattern (SMPTE bars) of three seconds, recorded by the player into an MP4 and a private file.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString source = s_dir->filePath(QStringLiteral("still.h264"));
        // The steps are chained by &&: the raw H.264 stream is the input of both recordings, and a
        // failed step skips the rest and leaves s_ready false. At 25 frames a second, -g 25 gives
        // a key frame at least each second, and -bf 0 keeps decoding order equal to display order.
        s_ready = kxtest::runProgram(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("smptebars=size=%1x%2:rate=25").arg(kWidth).arg(kHeight),
                                      QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-c:v"),
                                      QStringLiteral("libx264"), QStringLiteral("-g"), QStringLiteral("25"),
                                      QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                                      QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("h264"),
                                      source}) &&
                  kxtest::runProgram(QStringLiteral(KXPLAY_TOOL),
                                     {QStringLiteral("record"), QStringLiteral("--codec"),
                                      QStringLiteral("h264"), source, mp4()}) &&
                  kxtest::runProgram(QStringLiteral(KXPLAY_TOOL),
                                     {QStringLiteral("record"), QStringLiteral("--codec"),
                                      QStringLiteral("h264"), source, privateFile()});
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test starts without its clips.
    void SetUp() override { ASSERT_TRUE(s_ready) << "the fixture files were not made"; }

    static QString mp4() { return s_dir->filePath(QStringLiteral("still.mp4")); }
    static QString privateFile() { return s_dir->filePath(QStringLiteral("still.kx")); }
    static QString source() { return s_dir->filePath(QStringLiteral("still.h264")); }

    kx_session_handle play(unsigned vendor, const QString &file, QWidget *window)
    {
        _Stream_Params_ request;
        // The sink is both receiver and user, so it has to outlive the session; as a fixture
        // member it does, as long as each test stops what it started.
        request.receiver = &sink;
        request.user = &sink;
        request.request = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("file name"), file}}).toJson(QJsonDocument::Compact));
        // winId() makes the widget native if it is not yet, so there is a real window handle to
        // pass on.
        request.window = reinterpret_cast<void *>(window->winId());
        request.localStatusCallback = &LocalFiles::onStatus;
        return devBase::startLocalPlay(vendor, KXEvLocalPlayStatus, request);
    }
    // Static, because a plain callback pointer carries no object; the sink comes back as user
    // instead.
    static void onStatus(const char *json, void *user) { devBase::postLocalPlayStatus(json, user); }

    // Duration of a file in ms from its begin and end times as the device layer reads them.
    static qint64 layerDurationMs(unsigned vendor, const QString &file)
    {
        char buffer[512] = {};
        if (devBase::getLocalPlayTime(vendor, file.toUtf8().constData(), buffer, sizeof buffer) != 0)
            return -1;
        const QJsonObject times = QJsonDocument::fromJson(buffer).object();
        return qint64(times.value(QStringLiteral("end time millisecond")).toDouble() -
                      times.value(QStringLiteral("begin time millisecond")).toDouble());
    }

    EventSink sink;
    static QTemporaryDir *s_dir;
    static bool s_ready;
};

QTemporaryDir *LocalFiles::s_dir = nullptr;
bool LocalFiles::s_ready = false;

} // namespace

TEST_F(LocalFiles, BothFormatsPlayIntoAWindowAsFfmpegDecodesThem)
{
    // The pattern is still, so one decoded frame can be compared with whatever moment of playback
    // a grab catches.
    const QImage reference = ffmpegFrame(source(), kWidth, kHeight, 10);
    ASSERT_FALSE(reference.isNull());
    struct Case
    {
        const char *why;
        unsigned vendor;
        QString file;
    };
    // A file is taken by its head, whatever its name says.
    const QString renamed = s_dir->filePath(QStringLiteral("private-as.mp4"));
    // QFile::copy does not overwrite and returns false if the target exists, so a copy that is
    // already there is accepted first.
    ASSERT_TRUE(QFile::exists(renamed) || QFile::copy(privateFile(), renamed));
    const Case cases[] = {{"MP4 of an own channel", 0, mp4()},
                          {"private file of an own channel", 0, privateFile()},
                          {"private file named as MP4", 0, renamed},
                          {"MP4 of an ONVIF channel, played by the own player", 3, mp4()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<QWidget> window(makeVideoWindow(kWidth, kHeight));
        kx_session_handle session = play(c.vendor, c.file, window.get());
        ASSERT_NE(session, nullptr);
        // The best value over all grabs is kept, as early ones may come before the first picture.
        // For 8-bit samples 30 dB is a root mean square error of about 8 levels, so no bit-exact
        // match is asked.
        double best = 0;
        EXPECT_TRUE(waitFor([&] {
            best = std::max(best, psnr(grabWindow(window.get()), reference));
            return best >= 30;
        })) << "best PSNR "
            << best;
        // The expected answer is -1 for both vendors, also after a session that has played.
        EXPECT_EQ(devBase::stopLocalPlay(c.vendor, session), -1);
    }
}

TEST_F(LocalFiles, TimesAgreeWithFfprobeAndOtherVendorsAnswerTheirOwn)
{
    QByteArray probed;
    ASSERT_TRUE(kxtest::runProgram(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                    QStringLiteral("-of"), QStringLiteral("csv=p=0"), mp4()},
                                   &probed));
    // ffprobe prints seconds, hence the factor. Text that is no number becomes 0 and is stopped by
    // the ASSERT.
    const double probedMs = probed.trimmed().toDouble() * 1000;
    ASSERT_GT(probedMs, 2000);
    // The clip has 75 frames of 40 ms: ffprobe gives about 3000 ms, while from the first frame's
    // start to the last one's it is 74 * 40 = 2960 ms. The difference of 40 stays below the 45
    // allowed.
    for (unsigned vendor : {0u, 3u}) {
        SCOPED_TRACE(vendor);
        // One frame's length apart at most: ffprobe counts the last frame's duration, the file's times do
        // not.
        EXPECT_NEAR(double(layerDurationMs(vendor, mp4())), probedMs, 45.0);
        EXPECT_EQ(devBase::nextLocalFilePlay(vendor, nullptr), 0);
    }
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(devBase::getLocalPlayTime(4, mp4().toUtf8().constData(), buffer, sizeof buffer), -1);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'))
        << "the buffer is untouched";
}

TEST_F(LocalFiles, StatusesComeUntilTheStopAndNeverAfter)
{
    std::unique_ptr<QWidget> window(makeVideoWindow(kWidth, kHeight));
    // Played to its end, a file says so.
    kx_session_handle ended = play(0, mp4(), window.get());
    ASSERT_NE(ended, nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return sink.statuses(KXEvLocalPlayStatus).contains(QStringLiteral("file play end")); }));
    EXPECT_EQ(sink.ofType(KXEvLocalPlayStatus).first().user, &sink);
    devBase::stopLocalPlay(0, ended);

    // Stopped before its end, it says nothing more.
    sink.events.clear();
    // The events had to be cleared before this start, or the end status of the first play would
    // still be found below.
    kx_session_handle stopped = play(0, mp4(), window.get());
    ASSERT_NE(stopped, nullptr);
    devBase::stopLocalPlay(0, stopped);
    // Statuses already queued at the stop are delivered now and counted in the baseline, so only
    // what is posted later can raise the count.
    QCoreApplication::sendPostedEvents();
    const int after = sink.count(KXEvLocalPlayStatus);
    drainEvents(4000); // longer than the file
    EXPECT_EQ(sink.count(KXEvLocalPlayStatus), after);
    EXPECT_FALSE(sink.statuses(KXEvLocalPlayStatus).contains(QStringLiteral("file play end")));
}

// What is no record file - zeros, an empty file, a folder, a missing file - is refused by the start and by
// the question for its times, at once and without a session left behind.
TEST_F(LocalFiles, WhatIsNoRecordFileIsRefused)
{
    QTemporaryDir dir;
    QFile zeros(dir.filePath(QStringLiteral("zeros.mp4")));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    // 256 KiB of zeros under an .mp4 name: neither the size nor the name gives it away, so the
    // refusal has to come from the content.
    ASSERT_EQ(zeros.write(QByteArray(256 * 1024, '\0')), 256 * 1024);
    zeros.close();
    QFile empty(dir.filePath(QStringLiteral("empty.kx")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mp4")));
    const QString files[] = {zeros.fileName(), empty.fileName(), dir.filePath(QStringLiteral("folder.mp4")),
                             dir.filePath(QStringLiteral("missing.mp4"))};
    std::unique_ptr<QWidget> window(makeVideoWindow(kWidth, kHeight));
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(play(0, file, window.get()), nullptr);
        char buffer[512];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_NE(devBase::getLocalPlayTime(0, file.toUtf8().constData(), buffer, sizeof buffer), 0);
        EXPECT_EQ(buffer[0], '#') << "no times are made up";
    }
    EXPECT_EQ(sink.count(KXEvLocalPlayStatus), 0);
    // The same question for a real clip, with about 2960 ms expected; a failed read would give -1.
    // It shows that the refusals leave the layer able to answer.
    EXPECT_GT(layerDurationMs(0, privateFile()), 1000) << "a good file still answers";
}
