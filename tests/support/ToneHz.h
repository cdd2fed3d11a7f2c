#pragma once

#include <QProcess>
#include <QStringList>

namespace kxtest {

/** The tests' own tone finder (tests/support/tone_hz.sh) on the input ffmpeg reads from inputArgs; -1 when
 *  it finds no tone. */
inline int toneHz(const QStringList &inputArgs)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), QStringLiteral(". \"$0\" && tone_hz \"$@\""),
                           QStringLiteral(KX_SOURCE_DIR "/tests/support/tone_hz.sh")}
                   << inputArgs);
    if (!bash.waitForFinished(60000) || bash.exitCode() != 0)
        return -1;
    return bash.readAllStandardOutput().trimmed().toInt();
}

} // namespace kxtest
