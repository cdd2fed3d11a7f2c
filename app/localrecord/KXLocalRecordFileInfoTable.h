#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "KXLocalRecordFileInfo.h"
#include "RecFileInfo.h"

class QObject;
class kxDataBase;

/** The index of local record files: one table per recording day, "TLocalRecordFileInfo_yyyyMMdd", in the
 *  client's database. The accessor holds no rows; make one for a call and drop it.
 *  Every value is bound; a table name is used only when it has the form of a day table (the day folder of
 *  a file path that is not eight digits names no table, and its file is not indexed).
 *  Blocking calls wait for the database thread; never call them on that thread. Queued searches return at
 *  once and answer with a KXLocalRecordSearchEvent posted to the receiver, which lives on the
 *  application's thread; the rows travel inside the event, and an answer whose receiver is gone by then
 *  is dropped.
 *  Thread: any but the database thread. */
class KXLocalRecordFileInfoTable
{
public:
    static constexpr const char *kBaseName = "TLocalRecordFileInfo";
    /** Files of at most this size are not worth a repair. */
    static constexpr qint64 kRepairMinBytes = 102400;

    /** The day table of a file: the base name and the name of the folder that holds the file.
     *  Returns an empty text when that folder is not a "yyyyMMdd" name. */
    static QString getTableName(const QString &filePath);
    /** The day table of a date. */
    static QString tableNameOfDay(const QDate &day);
    /** Whether name has the form of a day table. */
    static bool isDayTableName(const QString &name);

    /** Makes the file's day table when needed and inserts the row; the record's ID becomes the new row's.
     *  Returns whether the row was inserted. Blocks. */
    bool addRecordFile(KXLocalRecordFileInfo &record);
    /** Writes a row's start and end. Returns whether the statement ran (also when no row matched). */
    bool updateRecordFile(const RecFileInfo &info);
    /** Writes the start and end of every listed row in one transaction. Returns whether it committed. */
    bool updateRecordFile(const QList<RecFileInfo> &infos);
    /** Deletes the record's row from its day table. Returns false when the table does not exist. */
    bool delRecordFile(const KXLocalRecordFileInfo &record);
    /** Deletes rows of a day table by ID. Returns false for an empty list or a table that does not exist. */
    bool delRecordFileByID(const QString &tableName, const QList<qulonglong> &ids);
    /** Drops a day table. Returns whether it was dropped. */
    bool delTableByName(const QString &name);
    /** Whether the day table exists. Blocks. */
    static bool isExistingForTableName(const QString &name);

    /** Appends every row of a day table, oldest SaveTime first, using the given connection.
     *  Thread: the database thread (the connection's). */
    static void getAllRecordFiles(QList<KXLocalRecordFileInfo> &out, const QString &tableName,
                                  kxDataBase *db);
    /** The same from any other thread, when the table exists. */
    void getAllRecordFilesEx(QList<KXLocalRecordFileInfo> &out, const QString &tableName);
    /** Reads one row into out; out stays unchanged when there is none. Returns whether a row was read. */
    bool getRecordFileByID(const QString &tableName, qulonglong id, KXLocalRecordFileInfo &out);
    /** out = the oldest ("ASC") or newest ("DESC") day table; unchanged when there is none. */
    void getTableNameList(QString &out, const QString &order);

    /** Whether the day of a table is at least days old: day is set from its name; days 0 always, days
     *  below 0 never; a name without a readable day counts as outdated for days not below 0. */
    static bool bOutdateTable(QDate &day, const QString &tableName, int days);

    /** Returns the oldest day table (empty when there is none); out gets its rows, oldest SaveTime first,
     *  only when that day is at least days old. */
    QString getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days);
    /** Returns the oldest day table at least days old that holds files inside one of the folders; out
     *  gets exactly those rows, oldest SaveTime first. Empty when no table has such files. */
    QString getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days, const QStringList &folders);

    /** Queued: the channel's day mask over the day tables from..to (bit 0 the 1st), answered with event
     *  KXEvLocalPbMonthSearch (value1 the channel, value2 the mask). */
    void searchRecByMon(qulonglong channelId, const QDate &from, const QDate &to, QObject *receiver);
    /** The day mask of a channel over the named day tables between from and to.
     *  Thread: the database thread. */
    static quint32 getMonRec(qulonglong channelId, const QStringList &names, const QDate &from,
                             const QDate &to, kxDataBase *db);
    /** Queued: the channel's files of begin's day whose files exist: closed ones inside begin..end and
     *  every unclosed one. Answered with event KXEvLocalPbDaySearch (value1 the channel), also when the
     *  day has no table. */
    void searchRecByDay(qulonglong channelId, const QDateTime &begin, const QDateTime &end,
                        QObject *receiver);
    /** Queued: the unclosed rows of the newest day table whose files are still worth a repair, answered
     *  with event KXEvLocalPbDaySearch carrying them and the table's name (empty without a table). */
    void searchAllNullRecFile(QObject *receiver);
};
