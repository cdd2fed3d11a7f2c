#pragma once

#include <QLabel>

class QTimer;

/** One alarm icon beside a hot spot on a map: the image of its alarm type, made to blink (500 ms shown,
 *  500 ms blank) while its alarm is active. The owner sets the type, the first picture and the blinking.
 *  Thread: GUI thread. */
class KXLabelForAlarm : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 500;

    explicit KXLabelForAlarm(QWidget *parent = nullptr);
    ~KXLabelForAlarm() override;

    /** The themed path of the image of an alarm type (0 motion, 1 alarm input, 4 intelligent analytics,
     *  8 PIR, 9 video covered); empty for any other type. */
    static QString pngPathForType(int alarmType);
    /** The image path of this label's type. */
    QString getPngPathByType() const { return pngPathForType(m_nAlarmType); }
    /** true starts (or restarts) the blinking, false stops it; the picture shown stays. */
    void timerStart(bool start);
    bool isBlinking() const;
    int blinkIntervalMs() const;
    /** One blink step: a label holding an empty picture gets its image; one holding its image, or never
     *  given a picture, gets an empty one. */
    void blinkOnce();
    /** Shows picture (an empty one shows nothing); the label holds a picture from then on. */
    void setPicture(const QPixmap &picture);
    /** Whether a picture was ever given (an empty one counts). */
    bool holdsPicture() const { return m_holdsPicture; }
    /** Whether the picture shown is not empty. */
    bool showsImage() const;

    /** Chooses the image; the owner sets it after construction. */
    int m_nAlarmType = -1;

private:
    QTimer *m_timer = nullptr;
    bool m_holdsPicture = false;
};
