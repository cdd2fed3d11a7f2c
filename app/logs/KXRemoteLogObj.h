#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdint>

class DeviceIteminfo;
class KXLogBaseClass;

/** Searches one device's own log for a span and a device log kind, and hands every record of the answer to
 *  the receiver in one QlogEvent (1040). A device with the JSON-log capability is asked with
 *  "LOG_getlogInfo" and answers in chunks until "SendOver" 1; any other device through the device-log
 *  parameter page (160608), answered at once.
 *  Each search has a context in a process-wide registry; the SDK callback finds it there by a number, never
 *  by this object's address. Stopping removes the context and waits for callbacks in flight, so nothing
 *  reaches this object once it is gone. A new search stops the old one first; a search that gets no final
 *  chunk ends after a time-out with what arrived.
 *  Thread: GUI thread; the chunks are parsed on the SDK thread that delivers them. */
class KXRemoteLogObj : public QObject
{
    Q_OBJECT
public:
    /** The JSON-way time-out before the test scale. */
    static constexpr int kTimeoutMs = 30000;

    /** receiver is also the parent. */
    explicit KXRemoteLogObj(QObject *receiver);
    ~KXRemoteLogObj() override;

    /** Starts a search; true when the request went out (the JSON way: when the device took the query). */
    bool OnSearchLog(const QDateTime &start, const QDateTime &end, int deviceLogKind, DeviceIteminfo *device);

    /** The record of one entry of a JSON-way chunk, or null when it is dropped. */
    static KXLogBaseClass *ParseLogJsonObj(const QJsonObject &entry, const QStringList &operations,
                                           const QString &deviceName);
    /** The record of one entry of a parameter-page answer, or null when it is dropped. */
    static KXLogBaseClass *ParseLogJsonObjEx(const QJsonObject &entry, const QStringList &operations,
                                             const QString &deviceName);
    /** The request texts of the two ways. */
    static QByteArray asyncRequest(const QDateTime &start, const QDateTime &end, int deviceLogKind);
    static QString blockRequest(const QDateTime &start, const QDateTime &end, int deviceLogKind);

    /** The SDK callback: text is one answer chunk, user the search's number. */
    static void LogDataCallBack(const void *data, uint32_t length, void *user, uint32_t messageType);

protected:
    void customEvent(QEvent *event) override;

private:
    bool SearchLogByAsyn(const QDateTime &start, const QDateTime &end, int deviceLogKind);
    bool SearchLogByBlock(const QDateTime &start, const QDateTime &end, int deviceLogKind);
    /** Ends the running JSON query, if any: no callback runs for it once this returns. */
    void stopQuery();
    void onTimeout();
    void deliver(QList<KXLogBaseClass *> logs, bool post);

    QPointer<DeviceIteminfo> m_pDevice;
    void *m_hQuery = nullptr;
    quint64 m_nSearch = 0; ///< the number of the running JSON search, 0 none
    bool m_bWaitingBlock = false;
    bool m_bAskedWorker = false;
    QStringList m_operations;
    QObject *m_pReceiver = nullptr;
    QTimer m_timeout;
};
