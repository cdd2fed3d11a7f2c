/*
 * Constructors of the log records, and the event that carries a search answer and deletes on
 * destruction the records nobody took.
 */
#include "KXLogRecords.h"

#include <utility>

KXLogBaseClass::KXLogBaseClass(QObject *parent) : QObject(parent) {}

KXAlarmLog::KXAlarmLog(QObject *parent) : KXLogBaseClass(parent) {}

KXOperationLog::KXOperationLog(QObject *parent) : KXLogBaseClass(parent) {}

KXSystemLog::KXSystemLog(QObject *parent) : KXLogBaseClass(parent) {}

QlogEvent::QlogEvent(QEvent::Type type, const QList<KXLogBaseClass *> &logs, void *user)
    : QEvent(type), m_logs(logs), m_pUser(user)
{}

QlogEvent::~QlogEvent()
{
    qDeleteAll(m_logs);
}

QList<KXLogBaseClass *> QlogEvent::takeLogs()
{
    // The list is emptied, so the destructor finds nothing to delete.
    return std::exchange(m_logs, {});
}
