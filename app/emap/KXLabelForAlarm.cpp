/*
 * Shows an alarm icon and makes it blink by swapping the label's pixmap at each timer tick. The
 * blink state is not stored separately: it is read from whether the current pixmap is empty,
 * together with the flag that setPicture sets.
 */
#include "KXLabelForAlarm.h"

#include <QTimer>

#include "widgets/ResFun.h"

namespace {

struct AlarmImage
{
    int type;
    const char *image;
};

constexpr AlarmImage kAlarmImages[] = {
    {0, "emap/emap-alarm-motion"}, {1, "emap/emap-alarm-io"},      {4, "emap/emap-alarm-intelligent"},
    {8, "emap/emap-alarm-PIR"},    {9, "emap/emap-alarm-covered"},
};

} // namespace

KXLabelForAlarm::KXLabelForAlarm(QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kBlinkMs);
    connect(m_timer, &QTimer::timeout, this, &KXLabelForAlarm::blinkOnce);
}

KXLabelForAlarm::~KXLabelForAlarm() = default;

QString KXLabelForAlarm::pngPathForType(int alarmType)
{
    for (const AlarmImage &row : kAlarmImages) {
        if (row.type == alarmType)
            return ResFun::GetPngResUrlByName(QLatin1String(row.image), true);
    }
    return QString();
}

void KXLabelForAlarm::timerStart(bool start)
{
    if (start)
        m_timer->start();
    else
        m_timer->stop();
}

bool KXLabelForAlarm::isBlinking() const
{
    return m_timer->isActive();
}

int KXLabelForAlarm::blinkIntervalMs() const
{
    return m_timer->interval();
}

void KXLabelForAlarm::setPicture(const QPixmap &picture)
{
    setPixmap(picture);
    m_holdsPicture = true;
}

bool KXLabelForAlarm::showsImage() const
{
    return !pixmap(Qt::ReturnByValue).isNull();
}

void KXLabelForAlarm::blinkOnce()
{
    // A label showing its image goes blank, then gets the image back on the next step. One never
    // given a picture is first set to an empty one, so its image appears on the second step.
    if (m_holdsPicture && !showsImage())
        setPicture(QPixmap(getPngPathByType()));
    else
        setPicture(QPixmap());
}
