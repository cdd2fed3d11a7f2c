// The bare reference of the benchmarks that draw video: ffplay processes playing the same files at the size
// of the client's windows on the same X server, their CPU read from /proc and their frame drops from their
// status lines. Header only, like BenchLoop.h, which it needs.
#pragma once

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cctype>
#include <memory>
#include <vector>

#include <unistd.h>

#include "BenchLoop.h"

namespace kxbench {

/** CPU seconds of process pid, its threads and its waited-for children (utime, stime, cutime, cstime of
 *  /proc/pid/stat); < 0 when it cannot be read. */
inline double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    // After the name: state is field 3; utime, stime, cutime and cstime are fields 14 to 17.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 15)
        return -1;
    unsigned long long ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += fields.at(i).toULongLong();
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

/** The frame drops ffplay's last status line gives ("fd=N"), from its standard error; -1 without one. */
inline long long ffplayFrameDrops(const QString &stderrPath)
{
    QFile file(stderrPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    const int at = text.lastIndexOf("fd=");
    if (at < 0)
        return -1;
    int i = at + 3;
    while (i < text.size() && text.at(i) == ' ')
        ++i;
    int end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text.at(end))))
        ++end;
    return end > i ? text.mid(i, end - i).toLongLong() : -1;
}

struct FfplayFigures
{
    double cpuPercent = 0;    // summed over the processes, percent of one core
    long long frameDrops = 0; // summed over the processes, during the measured time
    bool ok = false;
};

/** n ffplay processes, process i playing files[i] (looped, as the device loops it) in a window of cell's size
 *  at the place of cell i of a grid of columns columns, on this program's X server. Measured for measureMs
 * once every one shows its status line and warmUpMs passed. */
inline FfplayFigures ffplayRound(const QStringList &files, int n, QSize cell, int columns,
                                 const QString &folder, double warmUpMs, double measureMs)
{
    FfplayFigures f;
    std::vector<std::unique_ptr<QProcess>> players;
    QStringList logs;
    for (int i = 0; i < n; ++i) {
        auto player = std::make_unique<QProcess>();
        const QString log = QStringLiteral("%1/ffplay%2.log").arg(folder).arg(i);
        QFile::remove(log);
        player->setStandardOutputFile(QProcess::nullDevice());
        player->setStandardErrorFile(log);
        player->start(QStringLiteral("ffplay"),
                      {QStringLiteral("-hide_banner"), QStringLiteral("-x"), QString::number(cell.width()),
                       QStringLiteral("-y"), QString::number(cell.height()), QStringLiteral("-left"),
                       QString::number(i % columns * cell.width()), QStringLiteral("-top"),
                       QString::number(i / columns * cell.height()), QStringLiteral("-an"),
                       QStringLiteral("-sync"), QStringLiteral("ext"), QStringLiteral("-loop"),
                       QStringLiteral("0"), files.at(i)});
        logs << log;
        players.push_back(std::move(player));
    }
    auto stop = [&] {
        for (auto &player : players)
            player->terminate();
        for (auto &player : players) {
            if (!player->waitForFinished(3000)) {
                player->kill();
                player->waitForFinished(3000);
            }
        }
        players.clear();
    };
    const bool playing = runUntil([&] {
        for (int i = 0; i < n; ++i)
            if (players[size_t(i)]->state() != QProcess::Running || ffplayFrameDrops(logs.at(i)) < 0)
                return false;
        return true;
    });
    if (!playing) {
        stop();
        return f;
    }
    runFor(warmUpMs);
    auto sample = [&](double &cpu, long long &drops) {
        cpu = 0;
        drops = 0;
        for (int i = 0; i < n; ++i) {
            cpu += processCpuSeconds(players[size_t(i)]->processId());
            drops += ffplayFrameDrops(logs.at(i));
        }
    };
    double cpu0 = 0, cpu1 = 0;
    long long drops0 = 0, drops1 = 0;
    sample(cpu0, drops0);
    const Clock::time_point t0 = Clock::now();
    runFor(measureMs);
    sample(cpu1, drops1);
    const double wall = msSince(t0) / 1000;
    f.cpuPercent = (cpu1 - cpu0) / wall * 100;
    f.frameDrops = drops1 - drops0;
    f.ok = true;
    for (const auto &player : players)
        f.ok = f.ok && player->state() == QProcess::Running;
    stop();
    return f;
}

} // namespace kxbench
