#pragma once

#include <QEvent>

/** Two numbers of local playback posted to a GUI object; their meaning is the poster's. */
class QLocalPbDataEvent : public QEvent
{
public:
    QLocalPbDataEvent(int type, quint64 value1, quint64 value2, void *user);
    ~QLocalPbDataEvent() override;

    void *m_pUser = nullptr;
    quint64 m_nValue1 = 0;
    quint64 m_nValue2 = 0;
};
