#pragma once

#include <QObject>

/** Base of the rows of the LAN search results: a record type and a check state. GUI thread only. */
class KXModel_Base : public QObject
{
    Q_OBJECT
public:
    KXModel_Base(int type, QObject *parent = nullptr);

    /** Stores the check state; always true. */
    virtual bool setCheckState(unsigned char state);

    qint32 m_type;
    quint8 m_checkState = 0;

signals:
    void destroyedRequest(QObject *sender);
};
