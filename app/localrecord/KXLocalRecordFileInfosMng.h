#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KXLocalRecordFileInfo.h"
#include "RecFileInfo.h"

class kxChannelData;

/** The record file service: the recorder registers each file it opens and hands over its begin and end
 *  when it closes it; the disk manager asks for the oldest recordings and deletes their rows. Every call
 *  that reaches the index waits for the database thread.
 *  Thread: any but the database thread; the pending and stopped lists are under the service's own lock. */
class KXLocalRecordFileInfosMng : public QObject
{
    Q_OBJECT
public:
    explicit KXLocalRecordFileInfosMng(QObject *parent = nullptr);
    ~KXLocalRecordFileInfosMng() override;

    /** A microsecond count since 1970 as a UTC time, rounded to the nearest second (half up). */
    static QDateTime timeOfMicroseconds(qulonglong count);

    /** Indexes a file the channel has just started to write, saved now, and makes it the channel's
     *  pending file. Returns the row (ID 0 when the insert failed); a null channel gives ID 0 and no row. */
    KXLocalRecordFileInfo addRecordFile(kxChannelData *channel, const QString &filePath);
    /** Inserts the row; on success it becomes its channel's pending file, replacing an earlier one.
     *  Returns whether the row was inserted. */
    bool addRecordFile(KXLocalRecordFileInfo &record);
    /** Deletes the row; on success the channel has no pending file any more. */
    bool delRecordFile(const KXLocalRecordFileInfo &record);

    /** Writes begin and end into the channel's pending row now and forgets it; nothing when none. */
    void updateVideoTimes(kxChannelData *channel, qulonglong beginUs, qulonglong endUs);
    void updateVideoTimes(kxChannelData *channel, const QDateTime &begin, const QDateTime &end);
    /** Keeps begin and end of the channel's pending row for saveStopFile and forgets it; nothing when none.
     */
    void addStopFiles(kxChannelData *channel, qulonglong beginUs, qulonglong endUs);
    void addStopFiles(kxChannelData *channel, const QDateTime &begin, const QDateTime &end);
    /** Writes every kept row in one transaction and empties the list whatever the result. */
    void saveStopFile();

    QString getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days);
    QString getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days, const QStringList &folders);
    bool delTableByName(const QString &name);
    bool delRecordFileByID(const QString &tableName, const QList<qulonglong> &ids);
    /** Drops the file's day table only when it holds no rows. Returns whether it was dropped. */
    bool delTableByPath(const QString &filePath);

    /** Whether the channel has a pending file, and its row. For the recorder's checks and tests. */
    bool pendingOf(quint64 channelId, RecFileInfo *info = nullptr) const;
    int stoppedCount() const;

private:
    /** Takes the channel's pending row into info with the file's times. False when it has none. */
    bool takePending(kxChannelData *channel, const QDateTime &begin, const QDateTime &end, RecFileInfo &info);

    mutable QMutex m_mutex;
    QMap<quint64, RecFileInfo> m_pending;
    QList<RecFileInfo> m_stopped;
};

/** The name under which the service registry keeps the service. */
constexpr const char *kxServiceName(const KXLocalRecordFileInfosMng *)
{
    return "kx_LocalRecFiles";
}
