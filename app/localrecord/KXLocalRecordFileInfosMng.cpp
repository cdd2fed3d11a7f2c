/*
 * Tracks which index row belongs to the file a channel is writing, and fills in that row's start
 * and end once the file is closed. A successful insert puts the row into m_pending under the
 * channel's ID; closing the file takes it out again and either writes the times at once or parks
 * them in m_stopped until saveStopFile writes them together. The lock covers these two lists and
 * is not held during a call into the day tables, so a slow database does not hold up other threads
 * here.
 */
#include "KXLocalRecordFileInfosMng.h"

#include <QMutexLocker>
#include <QTimeZone>

#include "KXLocalRecordFileInfoTable.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"

KXLocalRecordFileInfosMng::KXLocalRecordFileInfosMng(QObject *parent) : QObject(parent) {}

KXLocalRecordFileInfosMng::~KXLocalRecordFileInfosMng() = default;

QDateTime KXLocalRecordFileInfosMng::timeOfMicroseconds(qulonglong count)
{
    // Adding half a second before the integer division does the rounding: 1499999 gives 1 second,
    // 1500000 gives 2.
    const quint32 seconds = quint32((count + 500000ULL) / 1000000ULL);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

KXLocalRecordFileInfo KXLocalRecordFileInfosMng::addRecordFile(kxChannelData *channel,
                                                               const QString &filePath)
{
    KXLocalRecordFileInfo record;
    if (!channel)
        return record;
    record.ChannelId = channel->getID();
    if (DeviceIteminfo *device = channel->getDevice()) {
        record.GroupDevId = device->m_nDevID;
        record.Factory = device->m_nFactoryType;
    }
    record.filePath = filePath;
    record.SaveTime = QDateTime::currentDateTime();
    // ChannelId must be set before this call, because it becomes the key of the pending row.
    addRecordFile(record);
    return record;
}

bool KXLocalRecordFileInfosMng::addRecordFile(KXLocalRecordFileInfo &record)
{
    if (!KXLocalRecordFileInfoTable().addRecordFile(record))
        return false;
    // Built after the insert because only then is the row's ID known. The table name is kept with
    // it, so a file closed after midnight still updates the day table it was indexed in.
    RecFileInfo pending;
    pending.tableName = KXLocalRecordFileInfoTable::getTableName(record.filePath);
    pending.ID = record.ID;
    QMutexLocker lock(&m_mutex);
    m_pending.insert(record.ChannelId, pending);
    return true;
}

bool KXLocalRecordFileInfosMng::delRecordFile(const KXLocalRecordFileInfo &record)
{
    if (!KXLocalRecordFileInfoTable().delRecordFile(record))
        return false;
    QMutexLocker lock(&m_mutex);
    m_pending.remove(record.ChannelId);
    return true;
}

// Copies and erases the row under one lock, so of two callers closing the same file only one gets
// it; the other gets false and an unchanged info.
bool KXLocalRecordFileInfosMng::takePending(kxChannelData *channel, const QDateTime &begin,
                                            const QDateTime &end, RecFileInfo &info)
{
    if (!channel)
        return false;
    QMutexLocker lock(&m_mutex);
    auto it = m_pending.find(channel->getID());
    if (it == m_pending.end())
        return false;
    info = it.value();
    info.start = begin;
    info.end = end;
    m_pending.erase(it);
    return true;
}

void KXLocalRecordFileInfosMng::updateVideoTimes(kxChannelData *channel, qulonglong beginUs, qulonglong endUs)
{
    updateVideoTimes(channel, timeOfMicroseconds(beginUs), timeOfMicroseconds(endUs));
}

void KXLocalRecordFileInfosMng::updateVideoTimes(kxChannelData *channel, const QDateTime &begin,
                                                 const QDateTime &end)
{
    RecFileInfo info;
    if (takePending(channel, begin, end, info))
        KXLocalRecordFileInfoTable().updateRecordFile(info);
}

void KXLocalRecordFileInfosMng::addStopFiles(kxChannelData *channel, qulonglong beginUs, qulonglong endUs)
{
    addStopFiles(channel, timeOfMicroseconds(beginUs), timeOfMicroseconds(endUs));
}

void KXLocalRecordFileInfosMng::addStopFiles(kxChannelData *channel, const QDateTime &begin,
                                             const QDateTime &end)
{
    RecFileInfo info;
    if (!takePending(channel, begin, end, info))
        return;
    // takePending has released the mutex by now. Locking before that call would deadlock, since a
    // QMutex is not recursive.
    QMutexLocker lock(&m_mutex);
    m_stopped.append(info);
}

void KXLocalRecordFileInfosMng::saveStopFile()
{
    QList<RecFileInfo> stopped;
    {
        QMutexLocker lock(&m_mutex);
        // The swap empties the shared list under the lock and leaves the write to run without it;
        // rows parked meanwhile wait for the next call.
        stopped.swap(m_stopped);
    }
    if (!stopped.isEmpty())
        KXLocalRecordFileInfoTable().updateRecordFile(stopped);
}

QString KXLocalRecordFileInfosMng::getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days)
{
    return KXLocalRecordFileInfoTable().getOldestRecordFile(out, days);
}

QString KXLocalRecordFileInfosMng::getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days,
                                                       const QStringList &folders)
{
    return KXLocalRecordFileInfoTable().getOldestRecordFile(out, days, folders);
}

bool KXLocalRecordFileInfosMng::delTableByName(const QString &name)
{
    return KXLocalRecordFileInfoTable().delTableByName(name);
}

bool KXLocalRecordFileInfosMng::delRecordFileByID(const QString &tableName, const QList<qulonglong> &ids)
{
    return KXLocalRecordFileInfoTable().delRecordFileByID(tableName, ids);
}

bool KXLocalRecordFileInfosMng::delTableByPath(const QString &filePath)
{
    const QString table = KXLocalRecordFileInfoTable::getTableName(filePath);
    if (table.isEmpty())
        return false;
    QList<KXLocalRecordFileInfo> rows;
    KXLocalRecordFileInfoTable accessor;
    // Dropping the table would take its rows along, so they are looked for first. A table that
    // does not exist also yields no rows, and then delTableByName decides the result.
    accessor.getAllRecordFilesEx(rows, table);
    return rows.isEmpty() && accessor.delTableByName(table);
}

bool KXLocalRecordFileInfosMng::pendingOf(quint64 channelId, RecFileInfo *info) const
{
    QMutexLocker lock(&m_mutex);
    auto it = m_pending.constFind(channelId);
    if (it == m_pending.constEnd())
        return false;
    if (info)
        *info = it.value();
    return true;
}

int KXLocalRecordFileInfosMng::stoppedCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_stopped.size();
}
