#pragma once

#include <QList>
#include <QString>

#include "KXLocalRecordFileInfo.h"
#include "settings/QLocalPbDataEvent.h"

/** The answer of a queued search of the local record index: the two numbers of QLocalPbDataEvent and, by
 *  value, the rows found and the day table searched. The receiver owns nothing but the event. */
class KXLocalRecordSearchEvent : public QLocalPbDataEvent
{
public:
    KXLocalRecordSearchEvent(int type, quint64 value1, quint64 value2, void *user)
        : QLocalPbDataEvent(type, value1, value2, user)
    {}

    QList<KXLocalRecordFileInfo> records;
    QString tableName;
};
