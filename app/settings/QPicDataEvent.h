#pragma once

#include <QEvent>

/** A picture posted to a GUI object; owns a copy of the picture bytes. */
class QPicDataEvent : public QEvent
{
public:
    /** Copies length bytes; a null pointer or a length of 0 or less copies nothing and leaves m_nLen 0. */
    QPicDataEvent(int type, const char *bytes, int length, quint64 value, void *user);
    ~QPicDataEvent() override;

    QPicDataEvent(const QPicDataEvent &) = delete;
    QPicDataEvent &operator=(const QPicDataEvent &) = delete;

    char *m_pData = nullptr; ///< owned copy, no terminating bytes
    int m_nLen = 0;
    void *m_pUser = nullptr;
    quint64 m_nValue = 0; ///< a number that travels with the picture; its meaning is the poster's
};
