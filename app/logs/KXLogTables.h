#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include "KXLogRecords.h"
#include "settings/KXSqlStatement.h"

class KXUser;
class QSqlQuery;
class kxChannelData;
class kxDataBase;
class kxGroupData;

/** The user condition of a search: a named account's own rows; with none, all rows for the super user and
 *  the rows of the current account and of the accounts under it for any other account. */
struct KXLogUserCondition
{
    /** 0 none, 1 "UserID = ?", 2 "UserID IN (own and children)". */
    int form = 0;
    qint64 id = -1;
    static KXLogUserCondition of(const KXUser *account);
};

/** TAlarmLog: statements for the alarm entries, the search with its row reader, the purge and the texts of
 *  the alarm sub-kinds. Stateless; values are always bound.
 *  Thread: GUI thread; the readers run on the database thread. */
class KXAlarmLogTable : public QObject
{
    Q_OBJECT
public:
    explicit KXAlarmLogTable(QObject *parent = nullptr);

    /** The INSERT of the record by its level (1, 2, 4 or 5); empty for any other level. */
    static KXSqlStatement getAddStr(const KXAlarmLog &log);
    /** Queues the batch on the log queue; always true. */
    bool addAlarmLog(const QVector<KXSqlStatement> &sqls);
    void getAlarmLogs(KXUser *user, kxGroupData *group, kxChannelData *channel, KXAlarmLog::AlarmSubType sub,
                      const QDateTime &start, const QDateTime &end, QObject *receiver);
    KXSqlStatement constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                        KXAlarmLog::AlarmSubType sub, const QDateTime &start,
                                        const QDateTime &end);
    KXSqlStatement constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                        const QDateTime &start, const QDateTime &end);
    KXSqlStatement constructQueryString(const QDateTime &time);
    void deleteAlarmLogsByTime(const QDateTime &time);

    static QString getAlarmType(KXAlarmLog::AlarmSubType sub);
    static QString getAlarmString(KXAlarmLog::AlarmSubType sub);
    /** The Name of row id of TUser, TGroup or TGroupChannel; empty for another table or no row. Database
     *  thread. */
    static QString getNameByID(kxDataBase *db, const QString &table, qint64 id);

    static KXLogBaseClass::LogLevel judgeLogLevelFromParams(kxGroupData *group, kxChannelData *channel);
    static int judgeQueryTypeFromParams(const KXUser *user);
};

/** TSystemLog: logins, log-offs, locks and unlocks. */
class KXSystemLogTable : public QObject
{
    Q_OBJECT
public:
    explicit KXSystemLogTable(QObject *parent = nullptr);

    /** Queues the entry on the log queue; nothing in device-login mode. */
    void addSystemLog(const KXSystemLog &log);
    void getSystemLogs(const KXUser *user, KXSystemLog::SystemSubType sub, const QDateTime &start,
                       const QDateTime &end, QObject *receiver);
    KXSqlStatement constructQueryString(const KXUser *user, const QDateTime &start, const QDateTime &end);
    KXSqlStatement constructQueryString(const KXUser *user, KXSystemLog::SystemSubType sub,
                                        const QDateTime &start, const QDateTime &end);
    KXSqlStatement constructQueryString(const QDateTime &time);
    void deleteSystemLogsByTime(const QDateTime &time);

    static QString getSystemLogType(KXSystemLog::SystemSubType sub);
    static QString getSystemLogString(KXSystemLog::SystemSubType sub);
    static int judgeQueryTypeFromParams(const KXUser *user);
};

/** TOperationLog: what the operator did, with the names of the moment. */
class KXOperationLogTable : public QObject
{
    Q_OBJECT
public:
    explicit KXOperationLogTable(QObject *parent = nullptr);

    /** Stores the entry: a log search at once (waits for the database thread, true when stored), any other
     *  kind through the log queue (true). Device-login mode stores nothing and answers false. Not on the
     *  database thread. */
    bool addOperationLog(const KXOperationLog &log, KXLogBaseClass::LogLevel level);
    void getOperationLogs(KXUser *user, kxGroupData *group, kxChannelData *channel,
                          KXOperationLog::OperationSubType sub, const QDateTime &start, const QDateTime &end,
                          QObject *receiver);
    KXSqlStatement constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                        KXOperationLog::OperationSubType sub, const QDateTime &start,
                                        const QDateTime &end);
    KXSqlStatement constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                        const QDateTime &start, const QDateTime &end);
    KXSqlStatement constructQueryString(const QDateTime &time);
    void deleteOperationLogsByTime(const QDateTime &time);

    static QString getOperationType(KXOperationLog::OperationSubType sub);
    static QString getOperationString(KXOperationLog::OperationSubType sub,
                                      KXOperationLog::OperationManner manner, const QString &name);
    static KXLogBaseClass::LogLevel judgeLogLevelFromParams(kxGroupData *group, kxChannelData *channel);
    static int judgeQueryTypeFromParams(const KXUser *user);
};

/** The three log tables of a database made before they existed: created when missing. */
void repairLogTables(QSqlQuery *query);
