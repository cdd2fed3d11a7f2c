/*
 * Carries device data to a receiver as its own copy, made from text or from counted bytes and
 * freed with the event. Each copy ends in two zero bytes.
 */
#include "QDevDataEvent.h"

#include <cstring>

#include "KXEventTypes.h"

QDevDataEvent::QDevDataEvent(int type, const char *text, void *user)
    : QEvent(kxEventType(type)), m_pUser(user)
{
    copyText(text);
}

QDevDataEvent::QDevDataEvent(int type, const char *key, const char *text, void *user)
    : QEvent(kxEventType(type)), m_strKey(key ? QString::fromLatin1(key) : QString()), m_pUser(user)
{
    copyText(text);
}

QDevDataEvent::QDevDataEvent(int type, const char *bytes, int length, void *user)
    : QEvent(kxEventType(type)), m_pUser(user), m_nLen(length)
{
    if (bytes && length > 0) {
        // The two extra bytes terminate the data for a reader of 8-bit or 16-bit characters;
        // m_nLen does not count them.
        m_pData = new char[static_cast<size_t>(length) + 2];
        std::memcpy(m_pData, bytes, static_cast<size_t>(length));
        m_pData[length] = 0;
        m_pData[length + 1] = 0;
    }
}

QDevDataEvent::QDevDataEvent(int type, int param1, int param2, const char *text, void *user)
    : QEvent(kxEventType(type)), m_pUser(user), m_nParam1(param1), m_nParam2(param2)
{
    copyText(text);
}

QDevDataEvent::~QDevDataEvent()
{
    delete[] m_pData;
}

// Null leaves m_pData null and m_nLen 0. The text "abc" gives a buffer of 5 bytes and m_nLen 3; a
// text longer than kMaxTextBytes is cut there.
void QDevDataEvent::copyText(const char *text)
{
    if (!text)
        return;
    // strnlen keeps the scan inside the bound even for a text without its zero byte there.
    const size_t length = strnlen(text, kMaxTextBytes);
    m_pData = new char[length + 2];
    std::memcpy(m_pData, text, length);
    m_pData[length] = 0;
    m_pData[length + 1] = 0;
    m_nLen = static_cast<int>(length);
}
