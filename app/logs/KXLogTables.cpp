/*
 * Builds the SQL that stores, searches and purges alarm, system and operation log entries, and
 * hands it to DataBaseWrap. A search gathers its conditions in a Where, turns them into a
 * KXSqlStatement, and reads the resulting rows into records with display texts, which reach the
 * receiver in a KXEvLogEntries event. Inserts are queued without waiting, except the operation
 * entry for a log search. Only position links a select list to the column numbers that read it, so
 * both must change together. repairLogTables creates the tables, whose column defaults the shorter
 * alarm inserts depend on.
 */
#include "KXLogTables.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXUser.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"

namespace {

// Alarm and operation searches select the same leading columns: ID, user, group, channel, time, kind,
// content, comment, then the joined account, group and channel names.
template <class Log> void readChannelColumns(Log &log, const QSqlQuery &q)
{
    // Column 0 is the row ID, which serves the sort order and is not copied into the record, so
    // reading starts at 1.
    log.userID = q.value(1).toLongLong();
    log.groupID = q.value(2).toLongLong();
    log.groupChannelID = q.value(3).toLongLong();
    log.happenTime = q.value(4).toString();
    // The kind is cut to 8 bits, so a new sub-kind must stay below 256 to be read back unchanged.
    log.logType = quint8(q.value(5).toUInt());
    log.content = q.value(6).toUInt();
    log.comment = q.value(7).toString();
    // The three names sit at 8 to 10 in both select lists. A NULL from an unmatched join becomes
    // an empty string here.
    log.userName = q.value(8).toString();
    log.groupName = q.value(9).toString();
    log.channelName = q.value(10).toString();
}

// Every field has a fixed width and runs from year to second, so comparing the stored texts also
// compares the times: "2024-01-09 23:59:59" sorts before "2024-01-10 00:00:00". The range
// conditions, the ordering and the purges all need this property, so another format would break
// them.
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

QString timeText(const QDateTime &time)
{
    return time.toString(QLatin1String(kTimeFormat));
}

// While the login type is not 0, addSystemLog and addOperationLog store nothing. Alarm inserts do
// not ask for this.
bool deviceLoginMode()
{
    return Model_ServiceLocator::kx_nLoginType != 0;
}

QString text(int id)
{
    return LoadStringFromID(id);
}

// The WHERE part shared by the three searches: conditions in their fixed order, values bound in the same
// order. prefix qualifies the columns where the statement joins other tables.
struct Where
{
    // Holds the conditions without "AND", which finish() puts between them.
    QStringList parts;
    QVariantList values;

    // The number of values in bound must equal the number of question marks in part. Placeholders
    // are matched by position, so one missing value would shift all later ones.
    void add(const QString &part, const QVariantList &bound)
    {
        parts << part;
        values += bound;
    }
};

// Form 0 adds no condition, so the entries of all accounts match. For form 2 with account 7 the
// subquery yields 7 and the accounts whose ParentUserID is 7; the ID is bound twice because the
// text has two placeholders.
void addUser(Where &where, const KXUser *user, const QString &prefix)
{
    const KXLogUserCondition c = KXLogUserCondition::of(user);
    if (c.form == 1)
        where.add(prefix + QStringLiteral("UserID = ?"), {c.id});
    else if (c.form == 2)
        where.add(prefix +
                      QStringLiteral("UserID IN (SELECT ID FROM TUser WHERE ID = ? OR ParentUserID = ?)"),
                  {c.id, c.id});
}

// Both ends are inclusive: an entry written in the very second of start or end is found.
void addTimes(Where &where, const QDateTime &start, const QDateTime &end, const QString &prefix)
{
    where.add(prefix + QStringLiteral("HappenTime >= ?"), {timeText(start)});
    where.add(prefix + QStringLiteral("HappenTime <= ?"), {timeText(end)});
}

// Rows at the same second keep the order in which they were written, newest first.
KXSqlStatement finish(const QString &select, const Where &where, const QString &prefix)
{
    // The WHERE keyword is written unconditionally, so where must hold at least one condition; the
    // callers ensure this by calling addTimes first. arg() replaces both %1 marks, giving for
    // example "ORDER BY a.HappenTime DESC, a.ID DESC".
    return KXSqlStatement(select + QStringLiteral(" WHERE ") + where.parts.join(QStringLiteral(" AND ")) +
                              QStringLiteral(" ORDER BY %1HappenTime DESC, %1ID DESC").arg(prefix),
                          where.values);
}

// Works from which pointers are set. LevelDevice is never returned, since no device is passed in.
KXLogBaseClass::LogLevel levelOf(kxGroupData *group, kxChannelData *channel)
{
    if (!group && !channel)
        return KXLogBaseClass::LevelApplication;
    if (group && !channel)
        return KXLogBaseClass::LevelGroup;
    if (group && channel)
        return KXLogBaseClass::LevelChannel;
    return KXLogBaseClass::LevelChannelNoGroup;
}

// Group and channel conditions; false for a channel without its group, which has no statement.
bool addPlace(Where &where, kxGroupData *group, kxChannelData *channel, const QString &prefix)
{
    // The level is checked before anything is added, so a refused combination leaves where
    // unchanged. The callers answer false with an empty statement.
    const KXLogBaseClass::LogLevel level = levelOf(group, channel);
    if (level == KXLogBaseClass::LevelChannelNoGroup)
        return false;
    if (group)
        where.add(prefix + QStringLiteral("GroupID = ?"), {kxSqlInt(group->getID())});
    // A channel search carries both conditions, GroupID and GroupChannelID, so an entry must match
    // the group as well as the channel.
    if (level == KXLogBaseClass::LevelChannel)
        where.add(prefix + QStringLiteral("GroupChannelID = ?"), {kxSqlInt(channel->getID())});
    return true;
}

// Runs the search on the database thread; build turns the rows into records. The answer always comes, with
// an empty list when the statement is empty or fails.
void search(const KXSqlStatement &statement, QObject *receiver,
            std::function<KXLogBaseClass *(const QSqlQuery &)> build)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Whether the statement is empty is captured by value, because the callback runs later, when
    // the caller's statement may be gone. An empty statement is posted too, so that the receiver
    // still gets an answer and does not wait for one in vain.
    wrap->postSqlexec(statement, [receiver, build, empty = statement.isEmpty()](QSqlQuery *query, bool ok) {
        QList<KXLogBaseClass *> logs;
        if (query && ok && !empty) {
            while (query->next())
                logs.append(build(*query));
        }
        // With no receiver there will be no event to own the records, so they are deleted here.
        if (!receiver) {
            qDeleteAll(logs);
            return;
        }
        // postEvent may be called from any thread and takes ownership of the event; the event owns
        // the records until the handler calls takeLogs. The receiver is also passed as the event's
        // user pointer.
        QCoreApplication::postEvent(receiver, new QlogEvent(QEvent::Type(KXEvLogEntries), logs, receiver));
    });
}

// The caller does not learn whether the statements succeeded.
void queue(const QVector<KXSqlStatement> &sqls)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postlogSqlexec(sqls);
}

// The table name goes into the text because SQL cannot bind identifiers; callers here pass fixed
// names. The limit is inclusive, so entries of exactly that second are deleted too.
void purge(const QString &table, const QDateTime &time)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(KXSqlStatement(QStringLiteral("DELETE FROM %1 WHERE HappenTime <= ?").arg(table),
                                         {timeText(time)}));
}

} // namespace

// Form 1 limits a search to the given account. Without one, the current account decides: type 0
// gets form 0, meaning no limit, and other types get form 2, meaning the account itself and those
// that have it as parent.
KXLogUserCondition KXLogUserCondition::of(const KXUser *account)
{
    if (account)
        return {1, account->m_nID};
    const KXUser *current = Model_ServiceLocator::getCurUser();
    if (current && current->m_nType == 0)
        return {0, -1};
    // Without a current account the condition matches no account of the table.
    return {2, current ? current->m_nID : -1};
}

// ---- TAlarmLog ----

KXAlarmLogTable::KXAlarmLogTable(QObject *parent) : QObject(parent) {}

// Chooses the columns by logLevel. Columns left out take the table default of -1, so an
// application-level entry is stored with group, device and channel -1 whatever the record holds in
// those fields.
KXSqlStatement KXAlarmLogTable::getAddStr(const KXAlarmLog &log)
{
    // content is widened from 32 unsigned to 64 signed bits, so a value such as 3000000000 stays
    // positive. The list in each case below must follow the order of its column names.
    const QVariant user = log.userID, group = log.groupID, device = log.groupDeviceID,
                   channel = log.groupChannelID, time = kxSqlText(log.happenTime), type = int(log.logType),
                   content = qlonglong(log.content), comment = kxSqlText(log.comment);
    switch (log.logLevel) {
    case KXLogBaseClass::LevelApplication:
        return KXSqlStatement(
            QStringLiteral(
                "INSERT INTO TAlarmLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)"),
            {user, time, type, content, comment});
    case KXLogBaseClass::LevelGroup:
        return KXSqlStatement(
            QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, HappenTime, LogType, Content, "
                           "Comment)VALUES(?, ?, ?, ?, ?, ?)"),
            {user, group, time, type, content, comment});
    case KXLogBaseClass::LevelDevice:
        return KXSqlStatement(
            QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, HappenTime, "
                           "LogType, Content, Comment)VALUES(?, ?, ?, ?, ?, ?, ?)"),
            {user, group, device, time, type, content, comment});
    case KXLogBaseClass::LevelChannel:
        return KXSqlStatement(
            QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, "
                           "HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
            {user, group, device, channel, time, type, content, comment});
    // LevelChannelNoGroup has no insert form and gives an empty statement.
    default:
        return {};
    }
}

bool KXAlarmLogTable::addAlarmLog(const QVector<KXSqlStatement> &sqls)
{
    queue(sqls);
    return true;
}

// Adds the conditions in the order account, place, kind, time. The select list must keep the
// layout that readChannelColumns expects, with the joined names at 8 to 10.
KXSqlStatement KXAlarmLogTable::constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                                     KXAlarmLog::AlarmSubType sub, const QDateTime &start,
                                                     const QDateTime &end)
{
    // The names come with the rows; a deleted account, group or channel gives an empty name.
    static const QString select = QStringLiteral(
        "SELECT a.ID, a.UserID, a.GroupID, a.GroupChannelID, a.HappenTime, a.LogType, a.Content, a.Comment, "
        "u.Name, g.Name, c.Name FROM TAlarmLog a LEFT JOIN TUser u ON u.ID = a.UserID "
        "LEFT JOIN TGroup g ON g.ID = a.GroupID LEFT JOIN TGroupChannel c ON c.ID = a.GroupChannelID");
    // The joined tables have an ID column as well, so an unqualified ID would be ambiguous and the
    // statement would fail.
    const QString prefix = QStringLiteral("a.");
    Where where;
    addUser(where, user, prefix);
    if (!addPlace(where, group, channel, prefix))
        return {};
    // AlarmAll is a marker for the search and not a stored kind, so it adds no LogType condition.
    if (sub != KXAlarmLog::AlarmAll)
        where.add(prefix + QStringLiteral("LogType = ?"), {int(sub)});
    addTimes(where, start, end, prefix);
    return finish(select, where, prefix);
}

KXSqlStatement KXAlarmLogTable::constructQueryString(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                                     const QDateTime &start, const QDateTime &end)
{
    return constructQueryString(user, group, channel, KXAlarmLog::AlarmAll, start, end);
}

// Unlike the other overloads this one builds a DELETE. It uses the same inclusive limit as
// purge().
KXSqlStatement KXAlarmLogTable::constructQueryString(const QDateTime &time)
{
    return KXSqlStatement(QStringLiteral("DELETE FROM TAlarmLog WHERE HappenTime <= ?"), {timeText(time)});
}

// Returns before the rows are read; the records arrive at the receiver later as a QlogEvent. An
// empty list there can mean no match, a channel without its group, or a failed statement.
void KXAlarmLogTable::getAlarmLogs(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                   KXAlarmLog::AlarmSubType sub, const QDateTime &start, const QDateTime &end,
                                   QObject *receiver)
{
    const KXSqlStatement statement = sub == KXAlarmLog::AlarmAll
                                         ? constructQueryString(user, group, channel, start, end)
                                         : constructQueryString(user, group, channel, sub, start, end);
    KXDebugLine() << "sql:" << statement.sql;
    search(statement, receiver, [](const QSqlQuery &q) {
        auto *log = new KXAlarmLog;
        readChannelColumns(*log, q);
        // The texts are looked up while the record is built, so typeName and details do not come
        // from the table and follow the kind alone.
        const auto sub = KXAlarmLog::AlarmSubType(log->logType);
        log->typeName = getAlarmType(sub);
        log->details = getAlarmString(sub);
        return log;
    });
}

void KXAlarmLogTable::deleteAlarmLogsByTime(const QDateTime &time)
{
    purge(QStringLiteral("TAlarmLog"), time);
}

namespace {
// Links an alarm sub-kind to two text ids: one for the type column and one for the details.
struct AlarmTexts
{
    int sub, type, details;
};
// Sub-kind 3, for example, shows text 731 as its type and 685 as its details. From 6 on each entry
// uses one text for both. A sub-kind without an entry here gets empty texts.
const AlarmTexts kAlarmTexts[] = {{3, 731, 685},  {4, 732, 686}, {5, 733, 687},  {6, 257, 257},
                                  {8, 186, 186},  {9, 120, 120}, {10, 250, 250}, {11, 734, 734},
                                  {12, 179, 179}, {13, 83, 83},  {14, 688, 688}};
// The result points into the constant table and stays valid; it is null for a sub-kind that is not
// listed.
const AlarmTexts *alarmTexts(int sub)
{
    for (const AlarmTexts &t : kAlarmTexts)
        if (t.sub == sub)
            return &t;
    return nullptr;
}
} // namespace

QString KXAlarmLogTable::getAlarmType(KXAlarmLog::AlarmSubType sub)
{
    const AlarmTexts *t = alarmTexts(sub);
    return t ? text(t->type) : QString();
}

QString KXAlarmLogTable::getAlarmString(KXAlarmLog::AlarmSubType sub)
{
    const AlarmTexts *t = alarmTexts(sub);
    return t ? text(t->details) : QString();
}

// Runs directly on db in the calling thread and not through DataBaseWrap, so it must be called on
// the thread that uses this connection.
QString KXAlarmLogTable::getNameByID(kxDataBase *db, const QString &table, qint64 id)
{
    static const QStringList kTables = {QStringLiteral("TUser"), QStringLiteral("TGroup"),
                                        QStringLiteral("TGroupChannel")};
    // The name is inserted into the SQL text below, so only the three listed tables are accepted;
    // others give an empty string. The ID can be bound normally.
    if (!db || !kTables.contains(table))
        return {};
    QSqlQuery query(*db);
    query.prepare(QStringLiteral("SELECT Name FROM %1 WHERE ID = ?").arg(table));
    query.addBindValue(id);
    // A failed query and an unknown ID look the same to the caller: both give an empty string.
    if (!query.exec() || !query.next())
        return {};
    return query.value(0).toString();
}

KXLogBaseClass::LogLevel KXAlarmLogTable::judgeLogLevelFromParams(kxGroupData *group, kxChannelData *channel)
{
    return levelOf(group, channel);
}

// These numbers are not the forms of KXLogUserCondition: here 2 means an account was given and 1
// that none was, while there 1 stands for the given account.
int KXAlarmLogTable::judgeQueryTypeFromParams(const KXUser *user)
{
    return user ? 2 : 1;
}

// ---- TSystemLog ----

KXSystemLogTable::KXSystemLogTable(QObject *parent) : QObject(parent) {}

void KXSystemLogTable::addSystemLog(const KXSystemLog &log)
{
    if (deviceLoginMode())
        return;
    queue({KXSqlStatement(
        QStringLiteral(
            "INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)"),
        {log.userID, kxSqlText(log.happenTime), int(log.logType), qlonglong(log.content),
         kxSqlText(log.comment)})});
}

// System entries have no group or channel, so this select list is shorter and getSystemLogs reads
// it with its own column numbers, 1 to 6, instead of readChannelColumns.
KXSqlStatement KXSystemLogTable::constructQueryString(const KXUser *user, KXSystemLog::SystemSubType sub,
                                                      const QDateTime &start, const QDateTime &end)
{
    static const QString select =
        QStringLiteral("SELECT s.ID, s.UserID, s.HappenTime, s.LogType, s.Content, s.Comment, u.Name "
                       "FROM TSystemLog s LEFT JOIN TUser u ON u.ID = s.UserID");
    const QString prefix = QStringLiteral("s.");
    Where where;
    addUser(where, user, prefix);
    if (sub != KXSystemLog::SysAll)
        where.add(prefix + QStringLiteral("LogType = ?"), {int(sub)});
    addTimes(where, start, end, prefix);
    return finish(select, where, prefix);
}

KXSqlStatement KXSystemLogTable::constructQueryString(const KXUser *user, const QDateTime &start,
                                                      const QDateTime &end)
{
    return constructQueryString(user, KXSystemLog::SysAll, start, end);
}

KXSqlStatement KXSystemLogTable::constructQueryString(const QDateTime &time)
{
    return KXSqlStatement(QStringLiteral("DELETE FROM TSystemLog WHERE HappenTime <= ?"), {timeText(time)});
}

void KXSystemLogTable::getSystemLogs(const KXUser *user, KXSystemLog::SystemSubType sub,
                                     const QDateTime &start, const QDateTime &end, QObject *receiver)
{
    const KXSqlStatement statement = sub == KXSystemLog::SysAll ? constructQueryString(user, start, end)
                                                                : constructQueryString(user, sub, start, end);
    search(statement, receiver, [](const QSqlQuery &q) {
        auto *log = new KXSystemLog;
        log->userID = q.value(1).toLongLong();
        log->happenTime = q.value(2).toString();
        log->logType = quint8(q.value(3).toUInt());
        log->content = q.value(4).toUInt();
        log->comment = q.value(5).toString();
        log->userName = q.value(6).toString();
        const auto sub = KXSystemLog::SystemSubType(log->logType);
        log->typeName = getSystemLogType(sub);
        // The name comes from the join, so for an account that no longer exists the text begins
        // with ": ".
        log->details = log->userName + QStringLiteral(": ") + getSystemLogString(sub);
        return log;
    });
}

void KXSystemLogTable::deleteSystemLogsByTime(const QDateTime &time)
{
    purge(QStringLiteral("TSystemLog"), time);
}

// Login has no case of its own: it shares text 713 with unknown kinds.
QString KXSystemLogTable::getSystemLogType(KXSystemLog::SystemSubType sub)
{
    switch (sub) {
    case KXSystemLog::SysLogoff:
        return text(714);
    case KXSystemLog::SysLock:
        return text(715);
    case KXSystemLog::SysUnlock:
        return text(935);
    default:
        return text(713);
    }
}

// An unknown kind gives an empty text here, while getSystemLogType still returns one.
QString KXSystemLogTable::getSystemLogString(KXSystemLog::SystemSubType sub)
{
    switch (sub) {
    case KXSystemLog::SysLogin:
        return text(973);
    case KXSystemLog::SysLogoff:
        return text(716);
    case KXSystemLog::SysLock:
        return text(715);
    case KXSystemLog::SysUnlock:
        return text(935);
    default:
        return {};
    }
}

int KXSystemLogTable::judgeQueryTypeFromParams(const KXUser *user)
{
    return user ? 2 : 1;
}

// ---- TOperationLog ----

KXOperationLogTable::KXOperationLogTable(QObject *parent) : QObject(parent) {}

// The level is ignored: group and channel IDs are always written, as -1 if the record was not
// given any. True means stored for a log-search entry, but only queued for other kinds.
bool KXOperationLogTable::addOperationLog(const KXOperationLog &log, KXLogBaseClass::LogLevel)
{
    if (deviceLoginMode())
        return false;
    const KXSqlStatement statement(
        QStringLiteral(
            "INSERT INTO TOperationLog(UserID, GroupID, GroupChannelID, HappenTime, LogType, Content, "
            "Comment, UserName, GroupName, ChannelName, DeviceName)VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {log.userID, log.groupID, log.groupChannelID, kxSqlText(log.happenTime), int(log.logType),
         qlonglong(log.content), kxSqlText(log.comment), kxSqlText(log.userName), kxSqlText(log.groupName),
         kxSqlText(log.channelName), kxSqlText(log.deviceName)});
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    // Ordinary entries need no confirmation, so the caller is not held up by the database.
    if (log.logType != KXOperationLog::OpLogSearch) {
        wrap->postlogSqlexec({statement});
        return true;
    }
    // Written before anything queued after the call, so the search that follows finds it.
    bool stored = false;
    // stored is captured by reference, which requires sendSqlexec to run the callback before it
    // returns; with a posting call the variable would be gone by then.
    const bool ran =
        wrap->sendSqlexec(statement, [&stored](QSqlQuery *query, bool ok) { stored = query && ok; });
    // Both are needed: ran tells about the call itself, stored whether the insert succeeded.
    return ran && stored;
}

// The names are read from the entry's own columns, so no join and no column prefix are needed, and
// later renames or deletions do not alter what an old entry shows. DeviceName follows as column
// 11, after the columns shared with alarms.
KXSqlStatement KXOperationLogTable::constructQueryString(KXUser *user, kxGroupData *group,
                                                         kxChannelData *channel,
                                                         KXOperationLog::OperationSubType sub,
                                                         const QDateTime &start, const QDateTime &end)
{
    static const QString select = QStringLiteral("SELECT ID, UserID, GroupID, GroupChannelID, HappenTime, "
                                                 "LogType, Content, Comment, UserName, GroupName, "
                                                 "ChannelName, DeviceName FROM TOperationLog");
    Where where;
    addUser(where, user, QString());
    if (!addPlace(where, group, channel, QString()))
        return {};
    if (sub != KXOperationLog::OpAll)
        where.add(QStringLiteral("LogType = ?"), {int(sub)});
    addTimes(where, start, end, QString());
    return finish(select, where, QString());
}

KXSqlStatement KXOperationLogTable::constructQueryString(KXUser *user, kxGroupData *group,
                                                         kxChannelData *channel, const QDateTime &start,
                                                         const QDateTime &end)
{
    return constructQueryString(user, group, channel, KXOperationLog::OpAll, start, end);
}

KXSqlStatement KXOperationLogTable::constructQueryString(const QDateTime &time)
{
    return KXSqlStatement(QStringLiteral("DELETE FROM TOperationLog WHERE HappenTime <= ?"),
                          {timeText(time)});
}

void KXOperationLogTable::getOperationLogs(KXUser *user, kxGroupData *group, kxChannelData *channel,
                                           KXOperationLog::OperationSubType sub, const QDateTime &start,
                                           const QDateTime &end, QObject *receiver)
{
    const KXSqlStatement statement = sub == KXOperationLog::OpAll
                                         ? constructQueryString(user, group, channel, start, end)
                                         : constructQueryString(user, group, channel, sub, start, end);
    search(statement, receiver, [](const QSqlQuery &q) {
        auto *log = new KXOperationLog;
        readChannelColumns(*log, q);
        log->deviceName = q.value(11).toString();
        const auto sub = KXOperationLog::OperationSubType(log->logType);
        log->typeName = getOperationType(sub);
        // For operations content holds the manner, which together with the kind selects the text.
        // The device name is passed on for the kinds that show it.
        log->details =
            log->userName + QStringLiteral(": ") +
            getOperationString(sub, KXOperationLog::OperationManner(log->content), log->deviceName);
        return log;
    });
}

void KXOperationLogTable::deleteOperationLogsByTime(const QDateTime &time)
{
    purge(QStringLiteral("TOperationLog"), time);
}

QString KXOperationLogTable::getOperationType(KXOperationLog::OperationSubType sub)
{
    // Indexed by sub-kind minus 1, so OpPtzControl (6) takes the sixth entry, 689. The order must
    // follow the enum; OpAll (13) lies outside and gives an empty string.
    static const int kTexts[] = {919, 738, 739, 740, 741, 689, 742, 216, 743, 744, 745, 654};
    if (sub < 1 || sub > 12)
        return {};
    return text(kTexts[sub - 1]);
}

QString KXOperationLogTable::getOperationString(KXOperationLog::OperationSubType sub,
                                                KXOperationLog::OperationManner manner, const QString &name)
{
    // Text ids by sub-kind and manner 0 to 5; 0 no text, -1 to -3 the three fixed group texts.
    static const int kTexts[12][6] = {
        {690, 691, 692, 0, 0, 0},       {-1, -2, -3, 0, 0, 0},          {699, 700, 701, 0, 0, 0},
        {707, 707, 707, 707, 707, 707}, {0, 0, 0, 696, 697, 0},         {0, 0, 0, 0, 0, 698},
        {702, 702, 702, 702, 702, 702}, {0, 0, 0, 703, 704, 0},         {0, 0, 0, 705, 706, 0},
        {708, 708, 708, 708, 708, 708}, {709, 709, 709, 709, 709, 709}, {710, 711, 712, 0, 0, 0}};
    // Both numbers can come from a stored row, so they are checked before they index the table.
    // OpGroup (2) with MannerDelete (1) reads row 1, column 1, finds -2 and gives "Delete group".
    // Rows that repeat one id, such as 707, show the same text for each manner.
    if (sub < 1 || sub > 12 || manner < 0 || manner > 5)
        return {};
    const int id = kTexts[sub - 1][manner];
    switch (id) {
    case 0:
        return {};
    case -1:
        return QStringLiteral("Add group");
    case -2:
        return QStringLiteral("Delete group");
    case -3:
        return QStringLiteral("Modify group");
    default:
        break;
    }
    // The device and device-parameter texts name the device.
    return (sub == KXOperationLog::OpDevice || sub == KXOperationLog::OpDeviceParameter) ? text(id) + name
                                                                                         : text(id);
}

KXLogBaseClass::LogLevel KXOperationLogTable::judgeLogLevelFromParams(kxGroupData *group,
                                                                      kxChannelData *channel)
{
    return levelOf(group, channel);
}

int KXOperationLogTable::judgeQueryTypeFromParams(const KXUser *user)
{
    return user ? 2 : 1;
}

// Can be run repeatedly: IF NOT EXISTS leaves existing tables and indexes as they are. For the
// same reason a column added to these texts does not reach a table that already exists.
void repairLogTables(QSqlQuery *query)
{
    if (!query)
        return;
    // Each index comes after its table, which must exist first. AUTOINCREMENT never reuses an ID,
    // even after a purge, so ordering by ID gives the order of writing. The HappenTime indexes
    // serve the time ranges of searches and purges.
    static const char *const kStatements[] = {
        "CREATE TABLE IF NOT EXISTS TAlarmLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER NOT NULL "
        "DEFAULT -1, GroupID INTEGER NOT NULL DEFAULT -1, GroupDeviceID INTEGER NOT NULL DEFAULT -1, "
        "GroupChannelID INTEGER NOT NULL DEFAULT -1, HappenTime TEXT NOT NULL DEFAULT '', LogType INTEGER "
        "NOT "
        "NULL DEFAULT 0, Content INTEGER NOT NULL DEFAULT 0, Comment TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS TAlarmLog_HappenTime ON TAlarmLog(HappenTime)",
        "CREATE TABLE IF NOT EXISTS TSystemLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER NOT "
        "NULL "
        "DEFAULT -1, HappenTime TEXT NOT NULL DEFAULT '', LogType INTEGER NOT NULL DEFAULT 0, Content "
        "INTEGER "
        "NOT NULL DEFAULT 0, Comment TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS TSystemLog_HappenTime ON TSystemLog(HappenTime)",
        "CREATE TABLE IF NOT EXISTS TOperationLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserID INTEGER NOT "
        "NULL DEFAULT -1, GroupID INTEGER NOT NULL DEFAULT -1, GroupChannelID INTEGER NOT NULL DEFAULT -1, "
        "HappenTime TEXT NOT NULL DEFAULT '', LogType INTEGER NOT NULL DEFAULT 0, Content INTEGER NOT NULL "
        "DEFAULT 0, Comment TEXT NOT NULL DEFAULT '', UserName TEXT NOT NULL DEFAULT '', GroupName TEXT NOT "
        "NULL DEFAULT '', ChannelName TEXT NOT NULL DEFAULT '', DeviceName TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS TOperationLog_HappenTime ON TOperationLog(HappenTime)"};
    // A failed statement is only logged and the loop goes on, so trouble with one table does not
    // keep the others from being created.
    for (const char *statement : kStatements) {
        if (!query->exec(QString::fromLatin1(statement)))
            KXDebugLine() << "log table repair failed:" << statement;
    }
}
