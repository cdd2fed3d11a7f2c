#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class QStandardItem;

/** One time-stamped event text of the event list. */
class Model_Event : public QObject
{
    Q_OBJECT
public:
    /** Keeps text with the current local date and time. */
    Model_Event(const QString &text, QObject *parent);

    /** A new row: the time as "yyyy-MM-dd hh:mm:ss", then the text. Ownership: the caller's. */
    QList<QStandardItem *> toRowItems() const;

    const QDateTime &time() const { return m_time; }
    const QString &text() const { return m_text; }

private:
    QDateTime m_time;
    QString m_text;
};
