#pragma once
// A tool of the test's own (ffmpeg, ffprobe, kxplay-tool, cmp) run to its end.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kxtest {

/** True when the program ended by itself with status 0 within two minutes; its output goes to *out. */
inline bool runProgram(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

} // namespace kxtest
