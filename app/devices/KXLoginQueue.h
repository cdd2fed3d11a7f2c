#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>

class DeviceIteminfo;
class QTimer;

/** The one line of device logins: at most maxInFlight logins run at once, the others wait in the order
 *  they came. A login leaves its place when the device reports an outcome (online, or a failure status
 *  other than "connecting", "p2p mode" and "relay mode"), when the device cancels it, when the device
 *  logs out, or after outcomeLimitMs, whichever comes first; then the next waiting login starts.
 *  A device that logs out or is destroyed while waiting leaves the line without logging in.
 *  Records are not owned. Thread: GUI thread. */
class KXLoginQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 8;
    /** Longer than the device layer takes to give up on an address that does not answer. */
    static constexpr int kOutcomeLimitMs = 30000;

    explicit KXLoginQueue(int maxInFlight = kMaxInFlight, int outcomeLimitMs = kOutcomeLimitMs,
                          QObject *parent = nullptr);
    ~KXLoginQueue() override;

    /** Puts a login of record (with the device query after it) at the end of the line, or starts it when
     *  a place is free. Nothing for a null or virtual record, one already online or connecting, or one
     *  already in the line. */
    void enqueue(DeviceIteminfo *record);
    /** Takes record out of the line: a waiting one never logs in, a running one frees its place (its
     *  login itself goes on). Nothing for a record not in the line. */
    void remove(DeviceIteminfo *record);
    /** Drops every waiting login (the close); running ones keep their places until they end. */
    void clearWaiting();

    int waitingCount() const { return m_waiting.size(); }
    int runningCount() const { return m_running.size(); }

private:
    struct Entry
    {
        QList<QMetaObject::Connection> connections;
        QTimer *limit = nullptr; ///< while running
    };

    void watch(DeviceIteminfo *record);
    void forget(DeviceIteminfo *record);
    void onStatus(DeviceIteminfo *record, int status);
    void endRunning(DeviceIteminfo *record);
    void startWaiting();

    const int m_maxInFlight;
    const int m_outcomeLimitMs;
    QList<DeviceIteminfo *> m_waiting;
    QList<DeviceIteminfo *> m_running;
    QHash<DeviceIteminfo *, Entry> m_entries;
    bool m_starting = false;
};
