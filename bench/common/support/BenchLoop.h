// What the Qt benchmarks share: the event loop run for a while or until a condition, medians and their
// table, and the load average they print beside their figures. Header only: the Qt benchmarks include it
// from their own sources.
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace kxbench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/** Runs the event loop for ms milliseconds, sleeping while there is nothing to do (a measured phase costs
 *  what the code under test costs, not a polling loop's). */
inline void runFor(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

/** Runs the event loop until done() or timeoutMs passed; the last answer of done(). */
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    const Clock::time_point t0 = Clock::now();
    for (;;) {
        if (done())
            return true;
        if (msSince(t0) > timeoutMs)
            return false;
        runFor(2);
    }
}

/** The median of v; 0 when v is empty. */
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/** CPU time (user + system) in seconds of RUSAGE_SELF or of the children waited for (RUSAGE_CHILDREN). */
inline double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/** CPU seconds of this process's threads named like Mesa's software rasteriser ("llvmpipe-N"): under Xvfb
 *  every GL draw of the windows is rasterised there, work a GPU would take. */
inline double rasteriserSeconds()
{
    double total = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < open || !text.mid(open + 1, close - open - 1).startsWith("llvmpipe"))
            continue;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 12)
            total += double(fields.at(11).toULongLong() + fields.at(12).toULongLong()) /
                     double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

/** A figure measured once a round, printed as its median, least and greatest value. */
struct Row
{
    std::string name;
    std::vector<double> values;
};

/** The rows that have values, a table under a header line; names padded to nameWidth. */
inline void printRows(const std::vector<Row> &rows, int nameWidth = 40)
{
    std::printf("%-*s %10s %10s %10s\n", nameWidth, "figure", "median", "min", "max");
    for (const Row &r : rows) {
        if (r.values.empty())
            continue;
        std::printf("%-*s %10.2f %10.2f %10.2f\n", nameWidth, r.name.c_str(), median(r.values),
                    *std::min_element(r.values.begin(), r.values.end()),
                    *std::max_element(r.values.begin(), r.values.end()));
    }
}

/** The machine's load average over 1, 5 and 15 minutes, "?" when it cannot be read. */
inline std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString() : "?";
}

/** Qt's warnings and worse to standard error, its debug and info lines nowhere: in the client those go to
 *  the log writer, which a benchmark does not start. */
inline void showWarningsOnly()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

} // namespace kxbench
