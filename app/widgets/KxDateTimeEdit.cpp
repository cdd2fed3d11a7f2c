/*
 * Opens the pop-up beside the field, loads it with the field's value and takes the chosen value
 * back through currentDateTimeChanged.
 */
#include "KxDateTimeEdit.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

KxDateTimeEdit::KxDateTimeEdit(QWidget *parent) : QDateTimeEdit(parent), m_popup(new KxDateTimeEditPopup())
{
    connect(m_popup, &KxDateTimeEditPopup::currentDateTimeChanged, this,
            &KxDateTimeEdit::currentDateTimeChanged);
}

KxDateTimeEdit::~KxDateTimeEdit()
{
    // The pop-up has no Qt parent, so the editor must delete it.
    delete m_popup;
}

void KxDateTimeEdit::currentDateTimeChanged(const QDateTime &datetime)
{
    setDateTime(datetime);
    emit dateChangeEvent(datetime);
}

void KxDateTimeEdit::mousePressEvent(QMouseEvent *event)
{
    const int x = qRound(event->localPos().x());
    // In a field 100 px wide, x from 83 to 99 opens the pop-up.
    if (x <= width() - 18 || !m_popup) {
        QDateTimeEdit::mousePressEvent(event);
        return;
    }
    // A press that closed the open pop-up arrives right after its hide and must not reopen it.
    if (m_popup->lastHideTime().msecsTo(QDateTime::currentDateTime()) <= kReopenGuardMs)
        return;
    const QPoint g = mapToGlobal(QPoint(0, 0));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Opens towards the roomier side: left of a field that starts in the right half of the screen,
    // otherwise right of it.
    const int left = g.x() > screen.width() / 2 ? g.x() - KxDateTimeEditPopup::kWidth : g.x() + width();
    const int top = g.y() > screen.height() / 2 ? g.y() + height() - KxDateTimeEditPopup::kHeight : g.y();
    m_popup->setGeometry(left, top, KxDateTimeEditPopup::kWidth, KxDateTimeEditPopup::kHeight);
    // Loading at each opening discards changes left from a closing without OK.
    m_popup->setCurrentDateTime(dateTime());
    m_popup->show();
}
