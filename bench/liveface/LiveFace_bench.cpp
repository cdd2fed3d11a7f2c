// The live face list under a face report feed: devsim pushes face reports (--face-report) at a steady rate
// for a while through the device entry's report session into the face alarm intake, which writes each one as
// a face file and feeds the panel's list five files a tick. Beside the panel sits a probe button that the X
// pointer clicks (xdotool) every few seconds; the time from starting the click to the press reaching the
// button is the GUI thread's click latency (xdotool's own start included, alike in both phases). The same
// clicks run first with no feed. Printed: the latencies of both phases, and every ten seconds the process's
// resident memory, the list's cards and the intake's backlog of written files not yet shown. Run it from a
// Release build under Xvfb:
//   xvfb-run -a build/release/bench/liveface/kxliveface_bench [--rate N] [--seconds S]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BenchLoop.h"
#include "devices/DeviceIteminfo.h"
#include "face/FaceOperateObj.h"
#include "face/KXFaceAlarmReport.h"
#include "face/PreViewFaceList.h"
#include "settings/KXAppSettings.h"
#include "settings/kxDataBase.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/DevsimDevice.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"

namespace {

QByteArray jpegOf(int seed)
{
    QImage picture(120, 160, QImage::Format_RGB32);
    picture.fill(QColor(seed * 40 % 255, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes;
}

/** A report of one face on channel 0 in the device's binary layout (version 3): the snapped face, a crop
 *  and a feature. */
QByteArray faceReport()
{
    const QByteArray pictures[] = {jpegOf(1), jpegOf(2), QByteArray(512, 'f')};
    QByteArray entry(72, '\0');
    const auto put32 = [](QByteArray &to, int at, quint32 value) { qToLittleEndian(value, to.data() + at); };
    put32(entry, 0, 72);
    put32(entry, 4, 0);
    put32(entry, 8, quint32(pictures[0].size()));
    put32(entry, 12, quint32(pictures[1].size()));
    put32(entry, 64, quint32(pictures[2].size()));
    QByteArray report(12, '\0');
    put32(report, 0, 12);
    put32(report, 4, 1);
    report[8] = 3;
    return report + entry + pictures[0] + pictures[1] + pictures[2];
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

/** Times clicks of the X pointer on a button: from starting xdotool to the press reaching the button. */
class ClickProbe : public QObject
{
public:
    explicit ClickProbe(QPushButton *button) : m_button(button) { button->installEventFilter(this); }

    /** One click; its latency in ms, or -1 when the press never came. */
    double click()
    {
        m_pressed = false;
        QElapsedTimer clock;
        clock.start();
        m_clock = &clock;
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        const bool came = kxbench::runUntil([this] { return m_pressed; }, 10000);
        m_clock = nullptr;
        return came ? double(m_pressNs) / 1e6 : -1;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A second click soon after the first arrives as a double-click press.
        const bool press =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        if (watched == m_button && press && m_clock) {
            m_pressNs = m_clock->nsecsElapsed();
            m_pressed = true;
        }
        return false;
    }

private:
    QPushButton *m_button;
    QElapsedTimer *m_clock = nullptr;
    qint64 m_pressNs = 0;
    bool m_pressed = false;
};

void printLatencies(const char *phase, std::vector<double> ms)
{
    const auto lost = std::count_if(ms.begin(), ms.end(), [](double v) { return v < 0; });
    ms.erase(std::remove_if(ms.begin(), ms.end(), [](double v) { return v < 0; }), ms.end());
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("%-8s no click reached the button\n", phase);
        return;
    }
    std::printf("%-8s clicks %3zu (%d lost)  median %7.2f ms  p90 %7.2f ms  max %7.2f ms\n", phase, ms.size(),
                int(lost), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    int rate = 50;
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate"))
            rate = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    kxtest::SdkTestLibraries sdk;
    const QString db = home.filePath(QStringLiteral("kxclient.db"));
    QFile::copy(QStringLiteral(KX_DEFAULT_DB), db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(db);
    KXAppSettings *settings = KXAppSettings::instance();
    settings->m_strFacePicCache = home.filePath(QStringLiteral("facePicChche"));
    settings->setFlag(KXAppSettings::faceFunction, true);

    KXExtensionTable &table = KXExtensionTable::instance();
    table.registerService({QStringLiteral("kx_faceOperateObj"),
                           [](QObject *registry) { return new FaceOperateObj(registry); }});
    int result = 0;
    {
        Model_ServiceLocator registry;
        Model_ServiceLocator::m_pthis = &registry;
        registry.createServices();
        auto *service = dynamic_cast<FaceOperateObj *>(Model_ServiceLocator::getService("kx_faceOperateObj"));

        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *probe = new QPushButton(QStringLiteral("Probe"), &window);
        probe->setFixedSize(200, 120);
        auto *panel = new KXFaceAlarmReport(&window);
        row->addWidget(probe);
        row->addWidget(panel);
        window.resize(480, 800);
        window.move(0, 0);
        window.show();
        if (!service || !QTest::qWaitForWindowExposed(&window)) {
            std::printf("no face service or no window\n");
            return 1;
        }
        panel->SetSolidOrDynamic(); // pinned: it stays shown while the pointer is on the probe

        kxdev_test::DevsimDevice devsim;
        const QString go = devsim.path(QStringLiteral("go"));
        QFile report(devsim.path(QStringLiteral("face.bin")));
        report.open(QIODevice::WriteOnly);
        report.write(faceReport());
        report.close();
        const int count = rate * seconds;
        if (!devsim.startDevsim({"--kind", "nvr", "--channels", "4", "--devinfo", "552=C0080000",
                                 "--face-report", report.fileName().toStdString(), "--face-report-count",
                                 std::to_string(count), "--face-report-every",
                                 std::to_string(std::max(1, 1000 / rate)), "--face-report-after",
                                 go.toStdString()})) {
            std::printf("devsim did not start\n");
            return 1;
        }
        auto *device = new DeviceIteminfo(true);
        device->m_nDevID = 1;
        device->m_strName = QStringLiteral("Bench");
        device->m_strAddress = QStringLiteral("127.0.0.1");
        device->m_strUser = QStringLiteral("admin");
        device->m_strPassword = devsim.password;
        device->m_nPort = quint16(devsim.port());
        device->login(true);
        if (!kxbench::runUntil([device] { return device->m_bOnline && device->m_bFaceGroupCfg; }, 60000)) {
            std::printf("the device did not log in with its face groups\n");
            delete device;
            return 1;
        }
        const QPoint at = probe->mapToGlobal(probe->rect().center());
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        ClickProbe clicks(probe);
        const int clicksEach = std::max(5, seconds / 3);
        std::printf("%d face reports at %d a second; %d clicks without and with the feed\n", count, rate,
                    clicksEach);

        std::vector<double> quiet;
        for (int i = 0; i < clicksEach; ++i) {
            quiet.push_back(clicks.click());
            kxbench::runFor(600);
        }
        const long quietKb = residentKb();
        std::printf("no feed  memory %ld kB\n", quietKb);

        QFile(go).open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        std::vector<double> fed;
        const qint64 clickEveryMs = qint64(seconds) * 1000 / clicksEach;
        qint64 nextReport = 10000;
        qint64 nextClick = clickEveryMs / 2;
        long peakKb = quietKb;
        while (clock.elapsed() < qint64(seconds) * 1000) {
            const qint64 next = std::min(nextClick, nextReport);
            kxbench::runUntil([&] { return clock.elapsed() >= next; }, 60000);
            if (clock.elapsed() >= nextClick) {
                fed.push_back(clicks.click());
                nextClick += clickEveryMs;
            }
            if (clock.elapsed() >= nextReport) {
                const long kb = residentKb();
                peakKb = std::max(peakKb, kb);
                std::printf("%3llds     memory %ld kB  cards %d  backlog %d files\n",
                            static_cast<long long>(clock.elapsed() / 1000), kb, panel->faceList()->count(),
                            int(service->m_facePicFiles.size()));
                std::fflush(stdout);
                nextReport += 10000;
            }
        }
        printLatencies("no feed", quiet);
        printLatencies("fed", fed);
        std::printf("memory: %ld kB without the feed, peak %ld kB fed (%+ld kB)\n", quietKb, peakKb,
                    peakKb - quietKb);
        result = fed.empty() || quiet.empty() ? 1 : 0;
        device->logout();
        delete device;
        Model_ServiceLocator::m_pthis = nullptr;
    }
    UnInitXmlLanguage();
    return result;
}
