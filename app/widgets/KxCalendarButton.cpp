/*
 * A day cell that holds its date, status and record mark, while the calendar decides what it
 * shows. Its press and release start and end the calendar's drag, and painting adds a corner mark
 * on days with a record.
 */
#include "KxCalendarButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "settings/KXAppSettings.h"
#include "KXKitServices.h"
#include "KXStyleSheet.h"
#include "KxCalendar.h"

KxCalendarButton::KxCalendarButton(int index, QWidget *parent)
    : QPushButton(parent), m_index(index), m_owner(qobject_cast<KxCalendar *>(parent))
{}

void KxCalendarButton::setDate(int year, int month, int day)
{
    m_date = QDate(year, month, day);
    setText(QString::number(day));
}

void KxCalendarButton::select(ButtonStatus status)
{
    // Restyling 42 cells on each redraw would be wasteful; the initial None lets the first real
    // status through.
    if (status == m_status)
        return;
    if (KXStyleSheet *sheets = KXKitServices::getWidgetStyleSheet())
        sheets->KxCalendarButton_(QStringLiteral("select_true"), this, status);
    m_status = status;
}

void KxCalendarButton::setHasRecord(bool on)
{
    m_hasRecord = on;
    update();
}

void KxCalendarButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_owner) {
        m_owner->setStartPos(mapTo(m_owner, event->pos()));
        m_owner->setMouseStartPointButton(this);
    }
    QPushButton::mousePressEvent(event);
}

void KxCalendarButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag before the base class emits clicked, which redraws the calendar.
    if (event->button() == Qt::LeftButton && m_owner)
        m_owner->setStartPos(0, 0);
    QPushButton::mouseReleaseEvent(event);
}

void KxCalendarButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!m_hasRecord)
        return;
    const KXAppSettings *settings = KXAppSettings::instance();
    const QColor colour = settings && settings->flag(KXAppSettings::customerCrimsonStyle)
                              ? QColor(102, 255, 0)
                              : QColor(255, 85, 0);
    const int w = width();
    const int h = height();
    QPainterPath triangle;
    // Covers the bottom right corner over a third of each side: a 30 x 24 cell gives (30, 24),
    // (20, 24) and (30, 16).
    triangle.moveTo(w, h);
    triangle.lineTo(w - w / 3, h);
    triangle.lineTo(w, h - h / 3);
    triangle.closeSubpath();
    QPainter painter(this);
    painter.setPen(colour);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawPath(triangle);
}
