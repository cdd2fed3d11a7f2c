#pragma once

#include <QEvent>

/** A binary alarm report of a device, posted to a GUI object; owns a copy of the report bytes. */
class QAlaramEvent : public QEvent
{
public:
    /** Longest report copied, in bytes; a longer one is cut. */
    static constexpr int kMaxReportBytes = 4194304;

    /** Copies min(length, kMaxReportBytes) bytes; a null pointer or a length of 0 or less copies nothing. */
    QAlaramEvent(int type, int alarmType, const char *bytes, int length, void *user);
    ~QAlaramEvent() override;

    QAlaramEvent(const QAlaramEvent &) = delete;
    QAlaramEvent &operator=(const QAlaramEvent &) = delete;

    int m_nAlarmType = 0;
    char *m_pData = nullptr; ///< owned copy, no terminating bytes
    int m_nLen = 0;          ///< bytes in m_pData
    void *m_pUser = nullptr;
};
