/*
 * Pairs a text with its creation time and builds new items on each call, so a rebuilt row shows
 * the same time.
 */
#include "Model_Event.h"

#include <QStandardItem>

Model_Event::Model_Event(const QString &text, QObject *parent)
    : QObject(parent), m_time(QDateTime::currentDateTime()), m_text(text)
{}

QList<QStandardItem *> Model_Event::toRowItems() const
{
    return {new QStandardItem(m_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
            new QStandardItem(m_text)};
}
