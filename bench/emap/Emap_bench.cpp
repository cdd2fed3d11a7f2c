// The map editor over a large map picture: an 8000 x 6000 JPEG and, as the reference in the same run, a
// 1600 x 1200 one, both made with ImageMagick. For each: the time from creating the editor to the map drawn,
// then panning at 60 steps a second (right across the map and back, zoomed in two steps) with the longest
// gap between two steps on the GUI thread, and the resident memory after the map was shown. Run it from a
// Release build under Xvfb:
//   xvfb-run -a build/release/bench/emap/kxemap_bench [--seconds N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "emap/KXEditEmapWidget.h"
#include "emap/KXEmap.h"
#include "emap/KXEmapRegistration.h"
#include "emap/KXEmapTable.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"
#include "shell/Model_ServiceLocator.h"
#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"

namespace {

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

bool makePicture(const QString &path, int w, int h)
{
    QProcess convert;
    convert.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("plasma:"),
                   QStringLiteral("-quality"), QStringLiteral("90"), path});
    return convert.waitForFinished(-1) && convert.exitCode() == 0;
}

void measure(const QString &path, int seconds)
{
    KXEmap map(QFileInfo(path).baseName(), path);
    KXEmapTable().addEmapForPath(&map);
    QElapsedTimer clock;
    clock.start();
    auto editor = std::make_unique<KXEditEmapWidget>();
    editor->resize(1200, 800);
    editor->show();
    editor->init(&map, 1200, 800);
    if (!QTest::qWaitForWindowExposed(editor.get()))
        std::printf("the editor was not shown\n");
    editor->repaint();
    const qint64 opened = clock.elapsed();
    const long rss = currentRssKb();

    editor->largerres();
    editor->largerres();
    QCoreApplication::processEvents();
    // 60 steps a second; each step pans and is drawn before the next one is due.
    const int steps = seconds * 60;
    int done = 0;
    qint64 longest = 0;
    qint64 last = -1;
    QElapsedTimer run;
    run.start();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / 60);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = run.elapsed();
        if (last >= 0)
            longest = qMax(longest, now - last);
        last = now;
        if ((done / 30) % 2 == 0)
            editor->forwordToRight();
        else
            editor->forwordToLeft();
        editor->repaint();
        ++done;
        if (done >= steps)
            timer.stop();
    });
    timer.start();
    while (timer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 panned = run.elapsed();
    std::printf("%-10s open %6lld ms  pan %4d steps in %6lld ms (%5.1f steps/s)  longest step gap %4lld ms  "
                "RSS shown %7ld kB\n",
                qPrintable(QFileInfo(path).fileName()), static_cast<long long>(opened), done,
                static_cast<long long>(panned), panned > 0 ? done * 1000.0 / panned : 0.0,
                static_cast<long long>(longest), rss);
}

} // namespace

int main(int argc, char **argv)
{
    int seconds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const QString file = home.filePath(QStringLiteral("kxclient.db"));
    QFile::copy(QStringLiteral(KX_DEFAULT_DB), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(file);
    Model_ServiceLocator registry;
    const QString small = home.filePath(QStringLiteral("small-1600x1200.jpg"));
    const QString large = home.filePath(QStringLiteral("large-8000x6000.jpg"));
    if (!makePicture(small, 1600, 1200) || !makePicture(large, 8000, 6000)) {
        std::printf("ImageMagick's convert made no pictures\n");
        return 2;
    }
    measure(small, seconds);
    measure(large, seconds);
    std::printf("peak RSS %ld kB\n", peakRssKb());
    DataBaseWrap::releaseDbWrap();
    return 0;
}
