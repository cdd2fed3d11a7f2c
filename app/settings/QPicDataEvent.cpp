/*
 * Copies the picture bytes into the event, so the poster may free its buffer once the constructor
 * returns; the destructor releases the copy.
 */
#include "QPicDataEvent.h"

#include <cstring>

#include "KXEventTypes.h"

QPicDataEvent::QPicDataEvent(int type, const char *bytes, int length, quint64 value, void *user)
    : QEvent(kxEventType(type)), m_pUser(user), m_nValue(value)
{
    if (!bytes || length <= 0)
        return;
    m_nLen = length;
    m_pData = new char[static_cast<size_t>(length)];
    std::memcpy(m_pData, bytes, static_cast<size_t>(length));
}

QPicDataEvent::~QPicDataEvent()
{
    delete[] m_pData;
}
