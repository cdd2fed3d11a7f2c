/*
 * Keeps one colour and fills the widget with it on each paint; setting a new colour queues the
 * repaint.
 */
#include "Widget_Record_color.h"

#include <QPainter>

Widget_Record_color::Widget_Record_color(QWidget *parent) : QFrame(parent)
{
    setFixedSize(400, 250);
}

void Widget_Record_color::setBackground(QColor color)
{
    m_color = color;
    update();
}

void Widget_Record_color::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBrush(QBrush(m_color, Qt::SolidPattern));
    painter.drawRect(rect());
}
