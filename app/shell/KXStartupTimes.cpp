/*
 * Appends one line of timings per start-up stage to a file and flushes it at once, so earlier
 * marks survive if the process dies. A single recorder holds the file and the clock between marks,
 * and the first mark settles for the whole run whether anything is written.
 */
#include "KXStartupTimes.h"

#include "settings/KXDebugLine.h"

#include <QElapsedTimer>
#include <QFile>

#include <ctime>
#include <unistd.h>

namespace {

qint64 processCpuMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0)
        return -1;
    // Whole milliseconds, the rest cut off: 2 s and 345678901 ns give 2000 + 345 = 2345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    // Field 1 counts resident pages: 500 pages of 4096 bytes give 500 * 4 = 2000 KiB.
    return fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Recorder
{
    QFile out;
    QElapsedTimer clock;
    // Set before the path is looked at, so a failed open is not retried.
    bool tried = false;
};

Recorder &recorder()
{
    static Recorder r;
    return r;
}

} // namespace

QString KXStartupTimes::file()
{
    return qEnvironmentVariable("KX_STARTUP_TIMES");
}

void KXStartupTimes::mark(const char *stage)
{
    Recorder &r = recorder();
    if (!r.tried) {
        r.tried = true;
        const QString path = file();
        if (path.isEmpty())
            return;
        r.out.setFileName(path);
        // A file a run left behind would mix two starts.
        if (!r.out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            KXDebugLine(QtWarningMsg) << "Start-up times not written:" << path << r.out.errorString();
            return;
        }
        r.clock.start();
    }
    if (!r.out.isOpen())
        return;
    const QByteArray line = QByteArray(stage).replace(' ', '_') + ' ' + QByteArray::number(processCpuMs()) +
                            ' ' + QByteArray::number(r.clock.elapsed()) + ' ' +
                            QByteArray::number(residentKiB()) + '\n';
    r.out.write(line);
    r.out.flush();
}
