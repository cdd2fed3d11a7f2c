/*
 * Switches a widget between two painters: with rendering on, Qt gets no paint engine and draws
 * nothing, so a native player can; with it off, Qt fills the area with the empty colour.
 */
#include "Widget_Video.h"

#include <QPaintEvent>
#include <QPainter>

#include "settings/KXDebugLine.h"

Widget_Video::Widget_Video(QWidget *parent) : QWidget(parent) {}

Widget_Video::~Widget_Video() = default;

void Widget_Video::setRender(bool on)
{
    m_bRender = on;
    setAttribute(Qt::WA_PaintOnScreen, on);
    setAttribute(Qt::WA_NoSystemBackground, on);
    update();
    KXDebugLine() << "set render:" << on;
}

QPaintEngine *Widget_Video::paintEngine() const
{
    return m_bRender ? nullptr : QWidget::paintEngine();
}

// The return keeps a player's last frame from being painted over.
void Widget_Video::paintEvent(QPaintEvent *event)
{
    if (m_bRender)
        return;
    QPainter painter(this);
    painter.setBrush(QColor::fromRgba(kEmptyColour));
    const QRect whole(0, 0, width(), height());
    painter.drawRects(&whole, 1);
    event->accept();
}
