/*
 * Carries an operation's outcome to a receiver, with or without a text; both constructors map the
 * type number through kxEventType.
 */
#include "QDataBaseEvent.h"

#include "KXEventTypes.h"

QDataBaseEvent::QDataBaseEvent(int type, int operation, bool success, void *user)
    : QEvent(kxEventType(type)), m_pUser(user), m_bSuccess(success), m_nOperation(operation)
{}

QDataBaseEvent::QDataBaseEvent(int type, int operation, bool success, const QString &text, void *user)
    : QEvent(kxEventType(type)), m_strText(text), m_pUser(user), m_bSuccess(success), m_nOperation(operation)
{}

QDataBaseEvent::~QDataBaseEvent() = default;
