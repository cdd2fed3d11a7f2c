/*
 * Supplies what dialog contents share: password conversion passed on to the cipher functions, and
 * a background drawn by the style.
 */
#include "Widget_DialogBase.h"

#include <QPainter>
#include <QStyleOption>

#include "settings/KXStoredPasswordCipher.h"

Widget_DialogBase::Widget_DialogBase(QWidget *parent) : QWidget(parent) {}

Widget_DialogBase::Widget_DialogBase(QObject *contextObject, QWidget *parent)
    : QWidget(parent), m_contextObject(contextObject)
{
}

QString Widget_DialogBase::MEncrypt(const QString &text)
{
    // The leading :: picks the global function; without it the member would call itself endlessly.
    return ::MEncrypt(text);
}

QString Widget_DialogBase::MDecrypt(const QString &protectedText)
{
    return ::MDecrypt(protectedText);
}

void Widget_DialogBase::closeResponse() {}

void Widget_DialogBase::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
