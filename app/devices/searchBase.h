#pragma once

#include <QByteArray>
#include <QObject>

/** A LAN search: its vendor (the low 32 bits count), who gets the results (1001) with which user pointer,
 *  and the request JSON of the vendor's search ("start ip", "stop ip", ...). */
struct _Search_Params_
{
    qint64 vendor = 0;
    QObject *receiver = nullptr;
    void *user = nullptr;
    const char *request = nullptr;
};

/** One LAN search of one vendor. Made, used and ended only through devBase::searchDev, modifyDev and
 *  searchDevStop, which keep the live ones in their registry. Thread: GUI thread. */
class searchBase : public QObject
{
    Q_OBJECT
public:
    explicit searchBase(const _Search_Params_ &params);
    ~searchBase() override;

    virtual int searchStart(const char *text) = 0;
    virtual int modefyDev(const char *text) = 0;
    virtual int searchStop() = 0;
    /** Posts one result (1001) to the receiver with the user pointer. Thread: any. */
    void searchDevs(const char *text);

    /** The search callback's user value: a serial, never reused. */
    quint64 serial() const { return m_serial; }

protected:
    int m_vendor = 0;
    QObject *m_receiver = nullptr;
    void *m_user = nullptr;
    QByteArray m_request;
    quint64 m_serial = 0;
};
