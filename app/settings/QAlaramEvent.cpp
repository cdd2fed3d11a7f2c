/*
 * Carries a private copy of a report's bytes, so the sender's buffer need not outlive the
 * constructor.
 */
#include "QAlaramEvent.h"

#include <algorithm>
#include <cstring>

#include "KXEventTypes.h"

QAlaramEvent::QAlaramEvent(int type, int alarmType, const char *bytes, int length, void *user)
    : QEvent(kxEventType(type)), m_nAlarmType(alarmType), m_pUser(user)
{
    if (!bytes || length <= 0)
        return;
    // Holds the cut length, so it matches the buffer size.
    m_nLen = std::min(length, kMaxReportBytes);
    m_pData = new char[static_cast<size_t>(m_nLen)];
    std::memcpy(m_pData, bytes, static_cast<size_t>(m_nLen));
}

QAlaramEvent::~QAlaramEvent()
{
    delete[] m_pData;
}
