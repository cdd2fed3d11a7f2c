// The page's live picture against devsim through the real dispatch: the pictures the loopback server
// answers (size, content against devsim's own source), who may ask for them, which stream is opened, the
// stand-in picture while the device sends nothing, and the session's end.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WebPageFixture.h"
#include "WebPageProbe.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "support/DevsimCounters.h"
#include "support/EventSink.h"
#include "web/kxWebPage.h"
#include "web/kxWebServer.h"
#include "web/kxWebView.h"

namespace kxweb_test {
namespace {

using kxdev_test::waitFor;

constexpr int kWaitMs = 60000;

// One connection to the picture server: the request it sent and the answers it got, split as they come.
class PictureClient : public QObject
{
public:
    explicit PictureClient(quint16 port)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { take(); });
        connect(&m_socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    PictureClient(quint16 port, const QByteArray &path) : PictureClient(port)
    {
        write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: image/*\r\n\r\n");
    }
    /** Sends bytes as they are, for requests split over writes. */
    void write(const QByteArray &bytes) { m_socket.write(bytes); }

    QList<QByteArray> heads;
    QList<QImage> pictures;
    QByteArray unread;
    bool closed = false;

private:
    void take()
    {
        unread += m_socket.readAll();
        for (;;) {
            const int end = unread.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = unread.left(end);
            const QRegularExpressionMatch length =
                QRegularExpression(QStringLiteral("Content-Length: (\\d+)")).match(QString::fromLatin1(head));
            const int size = length.hasMatch() ? length.captured(1).toInt() : 0;
            if (unread.size() < end + 4 + size + 2)
                return;
            heads << head;
            pictures << QImage::fromData(unread.mid(end + 4, size), "JPEG");
            EXPECT_EQ(unread.mid(end + 4 + size, 2), QByteArray("\r\n"));
            unread.remove(0, end + 4 + size + 2);
        }
    }
    QTcpSocket m_socket;
};

using LiveCounters = kxdev_test::DevsimCounters;

class WebPicture : public WebPageFixture
{
protected:
    bool givenPictures(std::vector<std::string> args)
    {
        m_source = std::make_unique<QTemporaryDir>();
        // A recorder: its channels' streams come from their records (a camera's from its page bits).
        args.insert(args.end(), {"--kind", "nvr", "--loop-frames", "25", "--dump-source",
                                 m_source->path().toStdString()});
        return givenDevice(args) && givenPage();
    }
    /** A request as the page makes it, at madeAt (ms since the epoch; now when 0). */
    QByteArray path(int channel, int streamType, const QString &size = QStringLiteral("w=300,h=250"),
                    qint64 madeAt = 0) const
    {
        return QStringLiteral("/%1/action?ch=%2,streamType=%3,%4,t=%5,end")
            .arg(QString::fromLatin1(page->pictureToken()))
            .arg(channel)
            .arg(streamType)
            .arg(size)
            .arg(madeAt ? madeAt : QDateTime::currentMSecsSinceEpoch())
            .toLatin1();
    }
    quint16 port() const { return page->pictureServer()->port(); }
    std::unique_ptr<PictureClient> client(const QByteArray &requestPath) const
    {
        return std::make_unique<PictureClient>(port(), requestPath);
    }
    /** The timestamps of the numbered messages 2 the page received. */
    QStringList timestamps() const
    {
        QStringList out;
        for (const QString &text : jsTexts(page->view(), QStringLiteral("numbered"))) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("msgID")).toInt() == 2)
                out << QJsonDocument::fromJson(message.value(QStringLiteral("data")).toString().toUtf8())
                           .object()
                           .value(QStringLiteral("timestamp"))
                           .toString();
        }
        return out;
    }
    /** Whether devsim made the loop of stream kind ("main", "sub", "mobile") of channel 0. */
    bool sourceMade(const QString &kind) const
    {
        return QFile::exists(m_source->filePath(QStringLiteral("ch0_%1.h264").arg(kind)));
    }

    QString sourceFile(const QString &name) const { return m_source->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_source; // devsim's dumped loops, one folder per device
};

// The best PSNR (dB) of picture against ffmpeg's decode of the dumped loop, each frame scaled and encoded
// as the server does (the encoder's own loss on the sharp test pattern is near 28 dB); -1 when the tools
// failed.
double bestPsnr(const QString &picture, const QString &loop, const QSize &size)
{
    QTemporaryDir frames;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", loop, frames.filePath("f%03d.png")});
    if (!ffmpeg.waitForFinished(kWaitMs) || ffmpeg.exitCode() != 0)
        return -1;
    double best = -1;
    for (const QString &name : QDir(frames.path()).entryList({"f*.png"}, QDir::Files, QDir::Name)) {
        const QString scaled = frames.filePath("s" + name + ".jpg");
        QImage frame(frames.filePath(name));
        if (frame.size() != size)
            frame = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!frame.save(scaled))
            return -1;
        QProcess compare;
        compare.start(QStringLiteral("compare"), {"-metric", "PSNR", picture, scaled, "null:"});
        if (!compare.waitForFinished(kWaitMs))
            return -1;
        bool ok = false;
        const QString text = QString::fromLatin1(compare.readAllStandardError()).section(' ', 0, 0);
        const double psnr = text == QLatin1String("inf") ? 100.0 : text.toDouble(&ok);
        if (ok || text == QLatin1String("inf"))
            best = std::max(best, psnr);
    }
    return best;
}

// The stand-in picture the page answers while the device sends nothing.
bool isBlack(const QImage &picture)
{
    if (picture.isNull())
        return true;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) > 16)
                return false;
    return true;
}

TEST_F(WebPicture, AnswersAJpegOfTheDevicesPictureWithinTheAskedSize)
{
    struct Case
    {
        const char *what;
        const char *video; // devsim's sub stream, the one a channel without mobile stream opens
        const char *size;
        QSize expected;
    };
    const Case cases[] = {
        {"larger picture scaled down to the asked size", "640x360@25", "w=300,h=250", {300, 250}},
        {"smaller picture sent unscaled", "200x150@25", "w=300,h=250", {200, 150}},
        {"w=0 and h=0 keep the size before",
         "640x360@25",
         "w=0,h=0",
         {kxWebServer::kDefaultWidth, kxWebServer::kDefaultHeight}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(givenPictures({"--sub-video", c.video}));
        const QString out = sourceFile(QStringLiteral("picture.jpg"));

        // The black stand-in answers while the device's first picture is late (a loaded machine): ask again.
        const QString url = QStringLiteral("http://127.0.0.1:%1%2")
                                .arg(port())
                                .arg(QString::fromLatin1(path(0, 2, QString::fromLatin1(c.size))));
        ASSERT_TRUE(waitFor(
            [&] {
                QProcess curl;
                curl.start(QStringLiteral("curl"), {"-s", "-o", out, url});
                if (!waitFor([&] { return curl.state() == QProcess::NotRunning; }, kWaitMs) ||
                    curl.exitCode() != 0)
                    return false;
                return !isBlack(QImage(out));
            },
            kWaitMs))
            << "no picture of the device's";

        QProcess identify;
        identify.start(QStringLiteral("identify"), {"-format", "%m %wx%h", out});
        ASSERT_TRUE(identify.waitForFinished(kWaitMs));
        EXPECT_EQ(
            identify.readAllStandardOutput().trimmed().toStdString(),
            QStringLiteral("JPEG %1x%2").arg(c.expected.width()).arg(c.expected.height()).toStdString());
        const double psnr = bestPsnr(out, sourceFile(QStringLiteral("ch0_sub.h264")), c.expected);
        EXPECT_GE(psnr, 30.0) << "the picture is not the device's";
    }
}

TEST_F(WebPicture, EachAnswerIsAJpegWithoutCrossOriginPermissionAndATimestampGoesToThePage)
{
    ASSERT_TRUE(givenPictures({}));
    auto first = client(path(0, 2));
    ASSERT_TRUE(waitFor([&] { return first->pictures.size() >= 3; }, kWaitMs));
    for (const QByteArray &head : first->heads) {
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(head.contains("\r\nContent-Type: image/jpeg"));
        EXPECT_FALSE(head.toLower().contains("access-control"));
    }
    for (const QImage &picture : first->pictures)
        EXPECT_EQ(picture.size(), QSize(300, 250));
    const QStringList times = timestamps();
    ASSERT_GE(times.size(), first->pictures.size());
    for (const QString &time : times) {
        bool number = false;
        time.toULongLong(&number);
        EXPECT_TRUE(number) << time.toStdString();
    }
}

TEST_F(WebPicture, ASecondConnectionDropsTheFirstAndTheSameChannelKeepsItsSession)
{
    ASSERT_TRUE(givenPictures({}));
    LiveCounters counters(devsim.port(), devsim.password);
    auto first = client(path(0, 2));
    ASSERT_TRUE(waitFor([&] { return !first->pictures.isEmpty(); }, kWaitMs));
    // The request split over writes is joined; its new size applies to the running session.
    const QByteArray resized = path(0, 2, QStringLiteral("w=160,h=120"));
    PictureClient second(port());
    second.write("GET " + resized.left(12));
    ASSERT_TRUE(waitFor([&] { return first->closed; }, kWaitMs));
    kxdev_test::drainEvents(100); // lets the server read the first part on its own
    second.write(resized.mid(12) + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitFor(
        [&] { return !second.pictures.isEmpty() && second.pictures.last().size() == QSize(160, 120); },
        kWaitMs));
    EXPECT_EQ(counters.opened(), 1) << "the channel shown already opens no new stream";
}

TEST_F(WebPicture, ARequestWithoutThePagesTokenIsClosedAndOpensNothing)
{
    ASSERT_TRUE(givenPictures({}));
    LiveCounters counters(devsim.port(), devsim.password);
    const QByteArray good = path(1, 2);
    const QByteArray token = page->pictureToken();
    const struct
    {
        const char *what;
        QByteArray path;
    } cases[] = {
        {"no token", "/action?ch=0,streamType=2,w=300,h=250,t=1,end"},
        {"another token", QByteArray(good).replace(token, QByteArray(token.size(), 'a'))},
        {"the token as a query", "/action?ch=0,streamType=2,w=300,h=250,t=1," + token + "/,end"},
        {"the token cut short", QByteArray(good).replace(token, token.left(31))},
        {"a line over 4 KiB", QByteArray(5000, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto refused = client(c.path);
        ASSERT_TRUE(waitFor([&] { return refused->closed; }, kWaitMs));
        EXPECT_TRUE(refused->heads.isEmpty() && refused->unread.isEmpty());
    }
    // A good request afterwards, for channel 1: once it shows, every refused one would have opened first.
    auto accepted = client(good);
    ASSERT_TRUE(waitFor([&] { return !accepted->pictures.isEmpty() && counters.opened() > 0; }, kWaitMs));
    EXPECT_EQ(counters.opened(), 1);
    EXPECT_FALSE(sourceMade(QStringLiteral("sub"))) << "channel 0 was opened";
}

TEST_F(WebPicture, AChannelWithoutMobileStreamOpensTheSubStream)
{
    const struct
    {
        const char *what;
        std::vector<std::string> args;
        int asked;
        const char *opened;
    } cases[] = {
        {"mobile stream offered", {"--channel-caps", "0:2:0:7:0"}, 2, "mobile"},
        {"no mobile stream, mobile asked", {}, 2, "sub"},
        {"no mobile stream, main asked", {}, 0, "sub"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(givenPictures(c.args));
        const bool mobile = qstrcmp(c.opened, "mobile") == 0;
        ASSERT_TRUE(
            waitFor([&] { return entry->m_pParamWrap->isSupportMobileStream(0) == mobile; }, kWaitMs));
        auto viewer = client(path(0, c.asked));
        ASSERT_TRUE(waitFor([&] { return !viewer->pictures.isEmpty(); }, kWaitMs));
        // The first answer may be the black stand-in the page gets while the device's first picture is late.
        EXPECT_TRUE(waitFor([&] { return sourceMade(QString::fromLatin1(c.opened)); }, kWaitMs));
        for (const char *other : {"main", "sub", "mobile"}) {
            if (qstrcmp(other, c.opened) != 0) {
                EXPECT_FALSE(sourceMade(QString::fromLatin1(other))) << other;
            }
        }
    }
}

TEST_F(WebPicture, WhileTheDeviceSendsNothingTheLastPictureOrBlackRepeatsEachWithATimestamp)
{
    const struct
    {
        const char *what;
        std::vector<std::string> args;
        bool black;
    } cases[] = {
        {"stream refused: the black stand-in", {"--preview-refuse", "1"}, true},
        {"stream stalled: its last picture again", {"--stall-stream-after", "25"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(givenPictures(c.args));
        auto viewer = client(path(0, 2));
        // The device's pictures differ from each other (a moving square); repeats do not.
        const auto repeating = [&] {
            const QList<QImage> &got = viewer->pictures;
            return got.size() >= 3 && got.at(got.size() - 3) == got.last() &&
                   got.at(got.size() - 2) == got.last();
        };
        ASSERT_TRUE(waitFor(repeating, kWaitMs));
        const QImage last = viewer->pictures.last();
        ASSERT_EQ(last.size(), QSize(300, 250));
        const int grey = qGray(last.pixel(5, 5)) + qGray(last.pixel(150, 60)) + qGray(last.pixel(295, 60));
        if (c.black)
            EXPECT_LT(grey, 3 * 16);
        else
            EXPECT_GT(grey, 3 * 16) << "the device's colour bars";
        const QStringList times = timestamps();
        EXPECT_GE(times.size(), viewer->pictures.size());
        // A repeat's time is the local wall clock read as UTC, in microseconds.
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 localAsUtc = QDateTime(now.date(), now.time(), Qt::UTC).toMSecsSinceEpoch() * 1000;
        const qint64 stamped = times.last().toLongLong();
        EXPECT_LE(stamped, localAsUtc);
        EXPECT_GT(stamped, localAsUtc - 600LL * 1000 * 1000) << "more than ten minutes off";
    }
}

TEST_F(WebPicture, LeavingThePageEndsTheSessionAnotherChannelReopensIt)
{
    ASSERT_TRUE(givenPictures({}));
    LiveCounters counters(devsim.port(), devsim.password);
    auto viewer = client(path(0, 2));
    ASSERT_TRUE(waitFor([&] { return !viewer->pictures.isEmpty(); }, kWaitMs));
    ASSERT_TRUE(waitFor([&] { return counters.running() == 1; }, kWaitMs)); // past a black stand-in
    const qint64 beforeClose = QDateTime::currentMSecsSinceEpoch();
    send(QJsonObject{{"msgID", 2}});
    ASSERT_TRUE(waitFor([&] { return counters.running() == 0; }, kWaitMs));
    // A request the page made before it closed the picture, arriving late, is dropped and opens nothing.
    auto late = client(path(0, 2, QStringLiteral("w=300,h=250"), beforeClose));
    ASSERT_TRUE(waitFor([&] { return late->closed; }, kWaitMs));
    EXPECT_TRUE(late->heads.isEmpty());
    // Events posted before the end are dropped: what arrives afterwards is nothing.
    kxdev_test::drainEvents(300);
    const int shown = viewer->pictures.size();
    const int times = timestamps().size();
    kxdev_test::drainEvents(1200);
    EXPECT_EQ(viewer->pictures.size(), shown) << "neither pictures nor the stand-in after the end";
    EXPECT_EQ(timestamps().size(), times);

    // A request for another channel reopens; a channel the device does not have opens nothing.
    auto again = client(path(1, 2));
    ASSERT_TRUE(waitFor([&] { return !again->pictures.isEmpty(); }, kWaitMs));
    // Its first answer may be the black stand-in, sent before the device opened the stream.
    EXPECT_TRUE(waitFor([&] { return counters.opened() == 2; }, kWaitMs)) << counters.opened();
    auto outside = client(path(4, 2));
    ASSERT_TRUE(waitFor([&] { return again->closed; }, kWaitMs));
    kxdev_test::drainEvents(300);
    EXPECT_EQ(counters.opened(), 2);
}

TEST_F(WebPicture, TheCloseCountsAtThePagesTimeOfItHoweverLateItIsHandled)
{
    ASSERT_TRUE(givenPictures({}));
    LiveCounters counters(devsim.port(), devsim.password);
    auto viewer = client(path(0, 2));
    ASSERT_TRUE(waitFor([&] { return !viewer->pictures.isEmpty() && counters.running() == 1; }, kWaitMs));
    // The page closed its picture a while before the client handles the close.
    const qint64 closedAt = QDateTime::currentMSecsSinceEpoch() - 5000;
    send(QJsonObject{{"msgID", 2}, {"t", double(closedAt)}});
    ASSERT_TRUE(waitFor([&] { return counters.running() == 0; }, kWaitMs));
    auto before = client(path(0, 2, QStringLiteral("w=300,h=250"), closedAt - 1));
    ASSERT_TRUE(waitFor([&] { return before->closed; }, kWaitMs));
    EXPECT_TRUE(before->heads.isEmpty()) << "a request made before the close";
    // The next form asked after the close, before the client handled it: it is served.
    auto after = client(path(0, 2, QStringLiteral("w=300,h=250"), closedAt + 1));
    EXPECT_TRUE(waitFor([&] { return !after->pictures.isEmpty(); }, kWaitMs)) << "a request made after the close";
}

TEST_F(WebPicture, ClosingThePageMidStreamEndsTheSession)
{
    ASSERT_TRUE(givenPictures({}));
    LiveCounters counters(devsim.port(), devsim.password);
    auto viewer = client(path(0, 2));
    ASSERT_TRUE(waitFor([&] { return viewer->pictures.size() >= 2; }, kWaitMs));
    page.reset();
    EXPECT_TRUE(waitFor([&] { return viewer->closed; }, kWaitMs));
    EXPECT_TRUE(waitFor([&] { return counters.running() == 0; }, kWaitMs));
    kxdev_test::drainEvents(300);
}

} // namespace
} // namespace kxweb_test
