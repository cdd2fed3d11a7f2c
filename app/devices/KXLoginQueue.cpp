#include "KXLoginQueue.h"

#include <QTimer>

#include <utility>

#include "DeviceIteminfo.h"

namespace {

// Statuses the device layer reports on the way to an outcome: the login is still running.
bool isOutcome(int status)
{
    constexpr int kConnecting = 0;
    constexpr int kP2pMode = 13;
    constexpr int kRelayMode = 14;
    return status != kConnecting && status != kP2pMode && status != kRelayMode;
}

} // namespace

KXLoginQueue::KXLoginQueue(int maxInFlight, int outcomeLimitMs, QObject *parent)
    : QObject(parent), m_maxInFlight(qMax(1, maxInFlight)), m_outcomeLimitMs(qMax(1, outcomeLimitMs))
{}

KXLoginQueue::~KXLoginQueue()
{
    const QList<DeviceIteminfo *> records = m_entries.keys();
    for (DeviceIteminfo *record : records)
        forget(record);
}

void KXLoginQueue::enqueue(DeviceIteminfo *record)
{
    if (!record || record->m_bVirtual || record->m_bOnline || record->m_pDev || m_entries.contains(record))
        return;
    watch(record);
    m_waiting.append(record);
    startWaiting();
}

void KXLoginQueue::remove(DeviceIteminfo *record)
{
    if (m_waiting.removeOne(record))
        forget(record);
    else
        endRunning(record);
}

void KXLoginQueue::clearWaiting()
{
    const QList<DeviceIteminfo *> waiting = std::exchange(m_waiting, {});
    for (DeviceIteminfo *record : waiting)
        forget(record);
}

void KXLoginQueue::watch(DeviceIteminfo *record)
{
    Entry &entry = m_entries[record];
    entry.connections << connect(record, &DeviceIteminfo::sendConnectStatus, this,
                                 [this, record](int status) { onStatus(record, status); })
                      << connect(record, &DeviceIteminfo::devLoginCancel, this,
                                 [this, record] { endRunning(record); })
                      << connect(record, &DeviceIteminfo::loggedOut, this, [this, record] { remove(record); })
                      // Only the address is used from here on: the record is being destroyed.
                      << connect(record, &QObject::destroyed, this, [this, record] { remove(record); });
}

void KXLoginQueue::forget(DeviceIteminfo *record)
{
    const Entry entry = m_entries.take(record);
    for (const QMetaObject::Connection &connection : entry.connections)
        disconnect(connection);
    // The limit may be the very timer whose time-out got here.
    if (entry.limit) {
        entry.limit->stop();
        entry.limit->deleteLater();
    }
}

void KXLoginQueue::onStatus(DeviceIteminfo *record, int status)
{
    if (isOutcome(status))
        endRunning(record);
}

void KXLoginQueue::endRunning(DeviceIteminfo *record)
{
    if (!m_running.removeOne(record))
        return;
    forget(record);
    startWaiting();
}

void KXLoginQueue::startWaiting()
{
    // A login that ends while the loop below starts others comes back here; the loop picks up its place.
    if (m_starting)
        return;
    m_starting = true;
    while (m_running.size() < m_maxInFlight && !m_waiting.isEmpty()) {
        DeviceIteminfo *record = m_waiting.takeFirst();
        // Logged in another way while it waited (the login dialog, an edit): nothing left to do.
        if (record->m_bOnline || record->m_pDev) {
            forget(record);
            continue;
        }
        m_running.append(record);
        auto *limit = new QTimer(this);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, this, [this, record] { endRunning(record); });
        limit->start(m_outcomeLimitMs);
        m_entries[record].limit = limit;
        record->login(true);
    }
    m_starting = false;
}
