// The page's live picture against its floor, in one run: devsim's 640 x 360 stream at its own rate through
// the picture session and the loopback server into 300 x 250 JPEGs, read by a client of the bench's own:
// pictures per second and the GUI thread's time per picture (the picture event's handling: the timestamp
// message to the page, decoding, scaling, encoding and the write). The reference is QImage decoding, scaling
// and encoding the same BMPs alone. Prints both, with the load average. Run it from a Release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/reltest/bench/web/kxwebpicture_bench [--seconds N]
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchLoop.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXEventTypes.h"
#include "settings/QPicDataEvent.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"
#include "web/kxWebPage.h"
#include "web/kxWebServer.h"
#include "widgets/CXmlLanguage.h"

namespace {

using kxbench::Clock;
using kxbench::msSince;

constexpr int kKeptPictures = 200;
const QSize kAsked(300, 250);

// Times the picture events the page handles, and keeps the first pictures for the reference.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (int(event->type()) != KXEvLivePicture)
            return QApplication::notify(receiver, event);
        const auto *picture = static_cast<QPicDataEvent *>(event);
        if (kept.size() < kKeptPictures && picture->m_nLen > 0)
            kept.emplace_back(picture->m_pData, picture->m_nLen);
        const Clock::time_point t0 = Clock::now();
        const bool done = QApplication::notify(receiver, event);
        if (measuring)
            handling.push_back(msSince(t0));
        return done;
    }
    bool measuring = false;
    std::vector<double> handling;
    std::vector<QByteArray> kept;
};

// Counts the JPEG answers of the server on one connection.
class Viewer : public QObject
{
public:
    Viewer(quint16 port, const QByteArray &path)
    {
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { take(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    int pictures = 0;

private:
    void take()
    {
        m_unread += m_socket.readAll();
        for (;;) {
            const int end = m_unread.indexOf("\r\n\r\n");
            const int at = m_unread.indexOf("Content-Length: ");
            if (end < 0 || at < 0 || at > end)
                return;
            const int size = m_unread.mid(at + 16, end - at - 16).trimmed().toInt();
            if (m_unread.size() < end + 4 + size + 2)
                return;
            m_unread.remove(0, end + 4 + size + 2);
            ++pictures;
        }
    }
    QTcpSocket m_socket;
    QByteArray m_unread;
};

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: kxwebpicture_bench [--seconds N]\n";
    int seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "%s%s", std::strcmp(argv[i], "--help") ? "unknown argument\n" : "", usage);
            return std::strcmp(argv[i], "--help") ? 2 : 0;
        }
    }
    const kxtest::TestHome folder(kxtest::TestHome::SettingsAndStatus);
    if (!folder.isValid())
        return 2;
    kxbench::showWarningsOnly();
    TimingApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));

    // A channel without mobile stream shows its sub stream: that stream is the 640 x 360 one here.
    kxdev_test::DevsimDevice devsim;
    if (!devsim.startDevsim({"--kind", "nvr", "--sub-video", "640x360@25", "--pregenerate"})) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }
    kxtest::SdkTestLibraries sdk;
    kxpreview_test::LiveModels models;
    DeviceIteminfo *entry = models.addDevsimDevice(QStringLiteral("devsim"), devsim);
    if (!kxpreview_test::LiveModels::logIn(entry)) {
        std::fprintf(stderr, "no login to devsim\n");
        return 1;
    }
    double perSecond = 0;
    {
        kxWebPage page;
        page.setDev(entry);
        const QByteArray path = "/" + page.pictureToken() + "/action?ch=0,streamType=2,w=300,h=250,t=1,end";
        Viewer viewer(page.pictureServer()->port(), path);
        // The first pictures wait for the stream's start and a key frame: not part of the rate.
        if (!kxbench::runUntil([&] { return viewer.pictures >= 10; }, 60000)) {
            std::fprintf(stderr, "no pictures from the page's server\n");
            return 1;
        }
        const int before = viewer.pictures;
        app.measuring = true;
        const Clock::time_point t0 = Clock::now();
        kxbench::runFor(seconds * 1000.0);
        app.measuring = false;
        perSecond = (viewer.pictures - before) * 1000.0 / msSince(t0);
    }

    std::vector<double> reference;
    for (const QByteArray &bmp : app.kept) {
        const Clock::time_point t0 = Clock::now();
        const QImage picture = QImage::fromData(bmp);
        const QImage sized = picture.scaled(kAsked, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "JPEG").write(sized);
        reference.push_back(msSince(t0));
    }
    std::printf("live picture: devsim 640x360@25 into %dx%d JPEGs over %d s\n", kAsked.width(), kAsked.height(),
                seconds);
    std::printf("  pictures answered: %.1f per second\n", perSecond);
    std::printf("  GUI thread per picture: median %.3f ms, mean %.3f ms (%zu pictures)\n",
                kxbench::median(app.handling), mean(app.handling), app.handling.size());
    std::printf("  reference, decode + scale + encode of the same BMPs alone: median %.3f ms, mean %.3f ms "
                "(%zu pictures)\n",
                kxbench::median(reference), mean(reference), reference.size());
    std::printf("  GUI thread share at this rate: %.1f %%\n", perSecond * kxbench::median(app.handling) / 10.0);
    std::printf("  load average: %s\n", kxbench::loadAverage().c_str());
    return 0;
}
