/*
 * Loads a whole WAV file into memory, checks it and queues its samples to the audio output in one
 * go. A timer then polls until the output has drained and the computed playing time has passed,
 * after which the output is closed and finished() is emitted. m_out is the playing state: it is
 * set only once everything is queued, and stop() clears it without a signal.
 */
#include "KXAlarmSound.h"

#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <kxplatform/AudioOut.h>

#include "settings/KXDebugLine.h"

namespace {

constexpr int kPollMs = 50;
// Extra wait after the computed duration, so that the device's buffer can run dry before the
// output is closed.
constexpr qint64 kTailMs = 300;

struct WavPcm
{
    kxplatform::AudioOutFormat format;
    QByteArray samples;
};

// The PCM of a RIFF WAVE file: the "fmt " chunk (PCM, 16-bit) and the "data" chunk, each length checked
// against the bytes there.
bool readWav(const QByteArray &file, WavPcm &out, QString &why)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        why = QStringLiteral("not a RIFF WAVE file");
        return false;
    }
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        // Compared as unsigned 64-bit values, so a huge length cannot turn negative. The loop
        // condition keeps body within the file, so the subtraction is never below zero.
        if (quint64(length) > quint64(file.size() - body)) {
            why = QStringLiteral("chunk past the end of the file");
            return false;
        }
        if (id == "fmt ") {
            if (length < 16) {
                why = QStringLiteral("short format chunk");
                return false;
            }
            const char *f = file.constData() + body;
            const quint16 encoding = qFromLittleEndian<quint16>(f);
            out.format.channels = qFromLittleEndian<quint16>(f + 2);
            out.format.sampleRate = qFromLittleEndian<quint32>(f + 4);
            out.format.bitsPerSample = qFromLittleEndian<quint16>(f + 14);
            if (encoding != 1 || out.format.bitsPerSample != 16 || out.format.channels < 1 ||
                out.format.channels > 8 || out.format.sampleRate == 0) {
                why = QStringLiteral("not 16-bit PCM");
                return false;
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                why = QStringLiteral("data before format");
                return false;
            }
            const qsizetype frameBytes = qsizetype(out.format.channels) * 2;
            // Cuts off an incomplete last frame: in stereo a frame is 4 bytes, so a length of 1003
            // keeps 1000.
            out.samples = file.mid(body, qsizetype(length) - qsizetype(length) % frameBytes);
            // The comma expression sets the reason and yields false when no complete frame was
            // left.
            return !out.samples.isEmpty() || (why = QStringLiteral("no samples"), false);
        }
        // RIFF pads chunks to an even size: a chunk of 5 bytes takes up 6.
        at = body + qsizetype(length) + (length & 1);
    }
    why = QStringLiteral("no data chunk");
    return false;
}

} // namespace

KXAlarmSound::KXAlarmSound(QObject *parent) : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &KXAlarmSound::poll);
}

KXAlarmSound::~KXAlarmSound()
{
    stop();
}

bool KXAlarmSound::play(const QString &path)
{
    // Comes before any check, so a call that fails also ends the sound that was playing.
    stop();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        KXDebugLine() << "alarm sound: no file" << path;
        return false;
    }
    WavPcm pcm;
    QString why;
    if (!readWav(file.readAll(), pcm, why)) {
        KXDebugLine() << "alarm sound:" << path << why;
        return false;
    }
    // Units of 100 ms, all queued at once: the output never drops any of them.
    const size_t frameBytes = size_t(pcm.format.channels) * 2;
    // At 44100 Hz stereo this gives 4410 * 4 = 17640 bytes. The lower bound of one frame covers
    // rates below 10, where the division yields 0 and the loop below would never advance.
    const size_t unitBytes = std::max<size_t>(frameBytes, pcm.format.sampleRate / 10 * frameBytes);
    // Rounds up: 50000 bytes in units of 17640 need 3, the last one holding 14720.
    const size_t units = (size_t(pcm.samples.size()) + unitBytes - 1) / unitBytes;
    auto out = std::make_unique<kxplatform::AudioOut>();
    std::string error;
    if (!out->open(kxplatform::audioOutDevice(), pcm.format, unitBytes, units, &error)) {
        KXDebugLine() << "alarm sound: output does not open:" << QString::fromStdString(error);
        return false;
    }
    for (size_t offset = 0; offset < size_t(pcm.samples.size()); offset += unitBytes) {
        const size_t bytes = std::min(unitBytes, size_t(pcm.samples.size()) - offset);
        out->queue(pcm.samples.constData() + offset, bytes);
    }
    m_out = std::move(out);
    // Bytes divided by bytes per second, in milliseconds: 176400 bytes at 44100 Hz stereo give
    // 1000.
    m_durationMs = qint64(pcm.samples.size()) * 1000 / qint64(frameBytes * pcm.format.sampleRate);
    m_clock.start();
    m_poll->start();
    return true;
}

bool KXAlarmSound::isPlaying() const
{
    return m_out != nullptr;
}

void KXAlarmSound::stop()
{
    m_poll->stop();
    if (m_out) {
        m_out->close();
        m_out.reset();
    }
}

void KXAlarmSound::poll()
{
    // The device's own buffer still plays after the last unit left; closing drops what it holds.
    if (!m_out || m_out->pendingUnits() > 0 || m_clock.elapsed() < m_durationMs + kTailMs)
        return;
    // Stops before emitting, so a slot of finished() sees isPlaying() as false and can start the
    // next sound.
    stop();
    emit finished();
}
