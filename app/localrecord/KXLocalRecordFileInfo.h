#pragma once

#include <QDateTime>
#include <QString>

/** One row of a day table of the local record index: a record file with its times.
 *  A plain value: lists of it travel by value, also inside the answers of queued searches. */
class KXLocalRecordFileInfo
{
public:
    /** The stored form of a time, "yyyyMMdd hh:mm:ss"; a null time is stored as empty text. */
    static QString timeText(const QDateTime &time);
    /** The time a stored text gives; null for empty or unreadable text. */
    static QDateTime timeFromText(const QString &text);

    quint64 ID = 0; ///< 0 until the row is inserted
    quint64 GroupDevId = 0;
    quint64 ChannelId = 0;
    QString filePath; ///< absolute, "/" as separator
    QDateTime SaveTime;
    QDateTime StartTime;
    QDateTime EndTime;
    bool complete = false; ///< StartTime and EndTime both known; never stored
    qint32 Factory = 0;    ///< vendor type of the channel's device when recorded
};
