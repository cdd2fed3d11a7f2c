/*
 * Wraps two numbers and a user pointer, stored as given, in an event.
 */
#include "QLocalPbDataEvent.h"

#include "KXEventTypes.h"

QLocalPbDataEvent::QLocalPbDataEvent(int type, quint64 value1, quint64 value2, void *user)
    : QEvent(kxEventType(type)), m_pUser(user), m_nValue1(value1), m_nValue2(value2)
{}

QLocalPbDataEvent::~QLocalPbDataEvent() = default;
