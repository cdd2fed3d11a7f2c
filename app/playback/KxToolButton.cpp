/*
 * Reports a mouse press at once, without waiting for the release, passing itself along.
 */
#include "KxToolButton.h"

KxToolButton::KxToolButton(QWidget *parent) : QToolButton(parent)
{
    setStyleSheet(QStringLiteral("border:0px;"));
}

void KxToolButton::clickResponse()
{
    emit clicked(this);
}

void KxToolButton::mousePressEvent(QMouseEvent *)
{
    emit clicked(this);
}
