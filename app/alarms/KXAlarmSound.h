#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;
namespace kxplatform {
class AudioOut;
}

/** Plays a PCM WAV file (16-bit) once through the platform's ALSA output; a new sound replaces the one
 *  playing. A missing or unreadable file, or an output that does not open, plays nothing (a log line
 *  says why). Thread: GUI thread. */
class KXAlarmSound : public QObject
{
    Q_OBJECT
public:
    explicit KXAlarmSound(QObject *parent = nullptr);
    ~KXAlarmSound() override;

    /** Starts playing path; false when nothing plays. */
    bool play(const QString &path);
    bool isPlaying() const;
    void stop();

signals:
    /** A sound has been handed to the device completely and the output closed. */
    void finished();

private:
    void poll();

    std::unique_ptr<kxplatform::AudioOut> m_out;
    QTimer *m_poll;
    QElapsedTimer m_clock;
    qint64 m_durationMs = 0;
};
