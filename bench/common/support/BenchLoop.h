// What the Qt benchmarks share: the event loop run for a while or until a condition, medians, and the load
// average they print beside their figures. Header only: the Qt benchmarks include it from their own sources.
#pragma once

#include <QEventLoop>
#include <QString>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
