/*
 * Keeps the index of local record files in SQLite, one table per day, and answers searches over
 * it. A file's day folder names its table, so adding and deleting by record derive the table from
 * the path; calls given a table name check its form before it goes into SQL text. Direct calls
 * hand a callback to sendSqlexec and read the results it left in locals, while searches go through
 * postSqlexec and come back to the receiver as an event. Callbacks that fetch the registered
 * database share its one query, so a result must be read out before the next statement runs.
 */
#include "KXLocalRecordFileInfoTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

#include "KXLocalRecordSearchEvent.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/kxDataBase.h"
#include "shell/Model_ServiceLocator.h"

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");
// readRow reads these columns by position, from ID at 0 to Factory at 7, so the two must change
// together.
const QString kColumns =
    QStringLiteral("ID, GroupDevId, ChannelId, filePath, SaveTime, StartTime, EndTime, Factory");
// The day part has a fixed width of eight digits, so sorting the names as text puts the days in
// time order.
const QString kDayTablesAscending = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                   "name GLOB 'TLocalRecordFileInfo_*' ORDER BY name ASC");
const QString kDayTablesDescending = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                    "name GLOB 'TLocalRecordFileInfo_*' ORDER BY name DESC");

KXLocalRecordFileInfo readRow(const QSqlQuery &query)
{
    KXLocalRecordFileInfo record;
    record.ID = query.value(0).toULongLong();
    record.GroupDevId = query.value(1).toULongLong();
    record.ChannelId = query.value(2).toULongLong();
    record.filePath = query.value(3).toString();
    record.SaveTime = KXLocalRecordFileInfo::timeFromText(query.value(4).toString());
    record.StartTime = KXLocalRecordFileInfo::timeFromText(query.value(5).toString());
    record.EndTime = KXLocalRecordFileInfo::timeFromText(query.value(6).toString());
    record.Factory = query.value(7).toInt();
    record.complete = record.StartTime.isValid() && record.EndTime.isValid();
    return record;
}

// SaveTime is stored as text from year down to second, so text order is time order; ID settles
// rows saved in the same second.
QString selectAll(const QString &table)
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY SaveTime ASC, ID ASC").arg(kColumns, table);
}

// Copies the names out before returning, which frees m_query for the statements callers then run
// per table. The GLOB also lets through names such as TLocalRecordFileInfo_old, so the strict form
// is checked again.
QStringList dayTables(kxDataBase *db, const QString &statement)
{
    QStringList names;
    if (!db || !db->execSql(statement))
        return names;
    while (db->m_query.next()) {
        const QString name = db->m_query.value(0).toString();
        if (KXLocalRecordFileInfoTable::isDayTableName(name))
            names << name;
    }
    return names;
}

// The receivers live on the application's thread, where they are also deleted: the check of the guard and
// the delivery happen there, so an answer for a receiver that went meanwhile is dropped, not delivered.
void answer(const QPointer<QObject> &receiver, KXLocalRecordSearchEvent *event)
{
    // sendEvent does not take ownership, so the shared pointer frees the event after delivery, and
    // also when the receiver is gone or there is no application.
    std::shared_ptr<KXLocalRecordSearchEvent> owned(event);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [receiver, owned]() mutable {
            if (receiver)
                QCoreApplication::sendEvent(receiver.data(), owned.get());
        },
        Qt::QueuedConnection);
}

bool exists(const QString &table)
{
    return KXLocalRecordFileInfoTable::isExistingForTableName(table);
}

} // namespace

// The folder that holds the file names the day: "/rec/20240305/a.mp4" gives the table ending in
// _20240305. A path without "/" or with another kind of folder gives an empty name, which callers
// take as a refusal.
QString KXLocalRecordFileInfoTable::getTableName(const QString &filePath)
{
    const QStringList parts = filePath.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QString();
    const QString day = parts.at(parts.size() - 2);
    const QString name = QStringLiteral("%1_%2").arg(QLatin1String(kBaseName), day);
    return isDayTableName(name) ? name : QString();
}

QString KXLocalRecordFileInfoTable::tableNameOfDay(const QDate &day)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(kBaseName), day.toString(kDayFormat));
}

// Table names cannot be bound as SQL values and are pasted into statements, so this form is the
// gate for them. It counts digits without checking the calendar: 99999999 passes, and QDate then
// gives an invalid day.
bool KXLocalRecordFileInfoTable::isDayTableName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^TLocalRecordFileInfo_[0-9]{8}$"));
    return form.match(name).hasMatch();
}

// Returns true once the row is in, with its new ID in record; on failure record keeps the ID it
// had.
bool KXLocalRecordFileInfoTable::addRecordFile(KXLocalRecordFileInfo &record)
{
    const QString table = getTableName(record.filePath);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (table.isEmpty() || !wrap)
        return false;
    const KXSqlStatement insert(
        QStringLiteral(
            "INSERT INTO %1 (GroupDevId, ChannelId, filePath, SaveTime, StartTime, EndTime, Factory) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(table),
        {kxSqlInt(record.GroupDevId), kxSqlInt(record.ChannelId), kxSqlText(record.filePath),
         kxSqlText(KXLocalRecordFileInfo::timeText(record.SaveTime)),
         kxSqlText(KXLocalRecordFileInfo::timeText(record.StartTime)),
         kxSqlText(KXLocalRecordFileInfo::timeText(record.EndTime)), QVariant(record.Factory)});
    quint64 id = 0;
    // Creating the table, inserting and reading the ID share one callback, so the ID is read from
    // the query that made this insert. Locals are captured by reference, which relies on the
    // callback having finished when sendSqlexec returns.
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        // "IF NOT EXISTS" makes the first file of a day create its table and costs nothing afterwards.
        db->execSql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "GroupDevId INTEGER, ChannelId INTEGER, filePath TEXT, SaveTime TEXT, "
                                   "StartTime TEXT, EndTime TEXT, Factory INTEGER)")
                        .arg(table));
        if (db->execSql(insert))
            id = db->m_query.lastInsertId().toULongLong();
    });
    // AUTOINCREMENT IDs start at 1, so 0 can stand for a failed insert.
    if (id != 0)
        record.ID = id;
    return id != 0;
}

namespace {
KXSqlStatement updateStatement(const RecFileInfo &info)
{
    return {QStringLiteral("UPDATE %1 SET StartTime = ?, EndTime = ? WHERE ID = ?").arg(info.tableName),
            {kxSqlText(KXLocalRecordFileInfo::timeText(info.start)),
             kxSqlText(KXLocalRecordFileInfo::timeText(info.end)), kxSqlInt(info.ID)}};
}
} // namespace

// True means that the statement ran; whether a row had that ID is not checked.
bool KXLocalRecordFileInfoTable::updateRecordFile(const RecFileInfo &info)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !isDayTableName(info.tableName))
        return false;
    bool ran = false;
    wrap->sendSqlexec(updateStatement(info), [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}

bool KXLocalRecordFileInfoTable::updateRecordFile(const QList<RecFileInfo> &infos)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || infos.isEmpty())
        return false;
    bool committed = false;
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        // One transaction covers the batch, which spares a commit per row. An entry whose table
        // name has another form is left out without ending the batch.
        const bool began = db->beginTransaction();
        for (const RecFileInfo &info : infos) {
            if (isDayTableName(info.tableName))
                db->execSql(updateStatement(info));
        }
        committed = began && db->endTransaction();
    });
    return committed;
}

// Removes the index row and leaves the record file on disk alone. The table is looked up first,
// since a DELETE on a missing table is an SQL error.
bool KXLocalRecordFileInfoTable::delRecordFile(const KXLocalRecordFileInfo &record)
{
    const QString table = getTableName(record.filePath);
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (table.isEmpty() || !wrap || !exists(table))
        return false;
    bool ran = false;
    wrap->sendSqlexec({QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table), {kxSqlInt(record.ID)}},
                      [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}

bool KXLocalRecordFileInfoTable::delRecordFileByID(const QString &tableName, const QList<qulonglong> &ids)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || ids.isEmpty() || !isDayTableName(tableName) || !exists(tableName))
        return false;
    // One mark per ID keeps the values bound: three IDs give "IN (?,?,?)". An empty list was
    // refused above.
    QStringList marks;
    QVariantList values;
    for (qulonglong id : ids) {
        marks << QStringLiteral("?");
        values << kxSqlInt(id);
    }
    bool ran = false;
    wrap->sendSqlexec(
        {QStringLiteral("DELETE FROM %1 WHERE ID IN (%2)").arg(tableName, marks.join(QLatin1Char(','))),
         values},
        [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}

bool KXLocalRecordFileInfoTable::delTableByName(const QString &name)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !isDayTableName(name))
        return false;
    bool ran = false;
    wrap->sendSqlexec(QStringLiteral("DROP TABLE %1").arg(name),
                      [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}

bool KXLocalRecordFileInfoTable::isExistingForTableName(const QString &name)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    bool found = false;
    wrap->sendSqlexec({QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
                       {kxSqlText(name)}},
                      [&found](QSqlQuery *query, bool ok) { found = query && ok && query->next(); });
    return found;
}

// Takes the database from the caller so that it can run inside a callback already under way. Rows
// are appended to out, which is not cleared.
void KXLocalRecordFileInfoTable::getAllRecordFiles(QList<KXLocalRecordFileInfo> &out,
                                                   const QString &tableName, kxDataBase *db)
{
    if (!db || !isDayTableName(tableName) || !db->execSql(selectAll(tableName)))
        return;
    while (db->m_query.next())
        out.append(readRow(db->m_query));
}

void KXLocalRecordFileInfoTable::getAllRecordFilesEx(QList<KXLocalRecordFileInfo> &out,
                                                     const QString &tableName)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !isDayTableName(tableName) || !exists(tableName))
        return;
    wrap->sendSqlexec(
        [&](QSqlQuery *, bool) { getAllRecordFiles(out, tableName, kxDataBase::registered()); });
}

// out is written just when a row is found, so it keeps its old value after a false answer.
bool KXLocalRecordFileInfoTable::getRecordFileByID(const QString &tableName, qulonglong id,
                                                   KXLocalRecordFileInfo &out)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !isDayTableName(tableName))
        return false;
    bool found = false;
    wrap->sendSqlexec(
        {QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(kColumns, tableName), {kxSqlInt(id)}},
        [&](QSqlQuery *query, bool ok) {
            if (query && ok && query->next()) {
                out = readRow(*query);
                found = true;
            }
        });
    return found;
}

// Gives one name, not a list: the newest day for "DESC" in upper or lower case, the oldest for
// another order. Without day tables out stays as it was.
void KXLocalRecordFileInfoTable::getTableNameList(QString &out, const QString &order)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    const bool newest = order.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        const QStringList names =
            dayTables(kxDataBase::registered(), newest ? kDayTablesDescending : kDayTablesAscending);
        if (!names.isEmpty())
            out = names.first();
    });
}

// A table is outdated once the given number of days has passed since its day: with 7, the table of
// the 10th counts from the 17th on. Zero makes a table of whatever age outdated, a negative number
// none; with a positive number a day missing from the calendar counts as outdated too. Except for
// an empty name, day is set before these tests, so callers get it even with a false answer.
bool KXLocalRecordFileInfoTable::bOutdateTable(QDate &day, const QString &tableName, int days)
{
    if (tableName.isEmpty())
        return false;
    day = QDate::fromString(tableName.section(QLatin1Char('_'), 1), kDayFormat);
    if (days == 0)
        return true;
    if (days < 0)
        return false;
    if (!day.isValid())
        return true;
    return day.addDays(days) <= QDate::currentDate();
}

// Returns the oldest table's name even when it is not outdated; out then gets no rows. Later days
// are not looked at.
QString KXLocalRecordFileInfoTable::getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    QString oldest;
    if (!wrap)
        return oldest;
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        const QStringList names = dayTables(db, kDayTablesAscending);
        if (names.isEmpty())
            return;
        oldest = names.first();
        QDate day;
        if (bOutdateTable(day, oldest, days))
            getAllRecordFiles(out, oldest, db);
    });
    return oldest;
}

// Unlike the form without folders, this goes on to later outdated days until one has a file in the
// folders, and returns that day's name. Without a match, or with no usable folder, the name is
// empty.
QString KXLocalRecordFileInfoTable::getOldestRecordFile(QList<KXLocalRecordFileInfo> &out, int days,
                                                        const QStringList &folders)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    QString found;
    if (!wrap)
        return found;
    // A folder matches its own files only: "/rec" must not take the files of "/rec2".
    QStringList prefixes;
    // Separators are evened out and trailing ones cut before one is added: "/rec//" becomes
    // "/rec/". The root stays "/", since "//" would not match ordinary paths.
    for (QString folder : folders) {
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        if (!folder.isEmpty())
            prefixes << (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
    }
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        for (const QString &name : dayTables(db, kDayTablesAscending)) {
            QDate day;
            if (!bOutdateTable(day, name, days))
                continue;
            QList<KXLocalRecordFileInfo> rows;
            getAllRecordFiles(rows, name, db);
            QList<KXLocalRecordFileInfo> matching;
            for (const KXLocalRecordFileInfo &row : qAsConst(rows)) {
                const QString path = QString(row.filePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
                for (const QString &prefix : qAsConst(prefixes)) {
                    if (path.startsWith(prefix)) {
                        matching << row;
                        // With nested folders such as "/rec" and "/rec/a" a row would otherwise be
                        // added twice.
                        break;
                    }
                }
            }
            if (!matching.isEmpty()) {
                out += matching;
                found = name;
                return;
            }
        }
    });
    return found;
}

void KXLocalRecordFileInfoTable::searchRecByMon(qulonglong channelId, const QDate &from, const QDate &to,
                                                QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !receiver)
        return;
    const QPointer<QObject> guard(receiver);
    wrap->postSqlexec([guard, receiver, channelId, from, to]() {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        const quint32 mask = getMonRec(channelId, dayTables(db, kDayTablesAscending), from, to, db);
        answer(guard, new KXLocalRecordSearchEvent(KXEvLocalPbMonthSearch, channelId, mask, receiver));
    });
}

// Bit 0 stands for the 1st and bit 30 for the 31st: files on the 3rd and the 5th give 4 + 16 = 20.
// The month is not part of the mask, so from and to should lie in one month.
quint32 KXLocalRecordFileInfoTable::getMonRec(qulonglong channelId, const QStringList &names,
                                              const QDate &from, const QDate &to, kxDataBase *db)
{
    quint32 mask = 0;
    if (!db)
        return mask;
    for (const QString &name : names) {
        const QDate day = QDate::fromString(name.section(QLatin1Char('_'), 1), kDayFormat);
        if (!isDayTableName(name) || !day.isValid() || day < from || day > to)
            continue;
        // A day table holds the files of different channels, so its existence proves nothing for
        // this one; the count does.
        if (db->execSql({QStringLiteral("SELECT count(*) FROM %1 WHERE ChannelId = ?").arg(name),
                         {kxSqlInt(channelId)}}) &&
            db->m_query.next() && db->m_query.value(0).toLongLong() > 0)
            mask |= quint32(1) << (day.day() - 1);
    }
    return mask;
}

void KXLocalRecordFileInfoTable::searchRecByDay(qulonglong channelId, const QDateTime &begin,
                                                const QDateTime &end, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !receiver)
        return;
    const QPointer<QObject> guard(receiver);
    // The table comes from the day of begin alone; a range that runs past midnight does not reach
    // the next day's table.
    const QString table = tableNameOfDay(begin.date());
    wrap->postSqlexec([guard, receiver, channelId, begin, end, table]() {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        auto *event = new KXLocalRecordSearchEvent(KXEvLocalPbDaySearch, channelId, 0, receiver);
        event->tableName = table;
        // A missing table makes the statement fail, and the answer still goes out, with no
        // records.
        if (db->execSql({QStringLiteral("SELECT %1 FROM %2 WHERE ChannelId = ? ORDER BY SaveTime ASC, ID ASC")
                             .arg(kColumns, table),
                         {kxSqlInt(channelId)}})) {
            while (db->m_query.next()) {
                KXLocalRecordFileInfo record = readRow(db->m_query);
                if (!QFileInfo::exists(record.filePath))
                    continue;
                // A complete record must lie wholly within the range: with 10:00 to 12:00, one
                // from 09:50 to 10:10 is left out. One that lacks a time cannot be compared and is
                // kept.
                if (!record.complete || (begin <= record.StartTime && record.EndTime <= end))
                    event->records.append(record);
            }
        }
        answer(guard, event);
    });
}

// Looks in the newest day table alone for files whose row lacks a start or end time, and reports
// them with the event type of the day search and channel 0.
void KXLocalRecordFileInfoTable::searchAllNullRecFile(QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !receiver)
        return;
    const QPointer<QObject> guard(receiver);
    wrap->postSqlexec([guard, receiver]() {
        auto *event = new KXLocalRecordSearchEvent(KXEvLocalPbDaySearch, 0, 0, receiver);
        kxDataBase *db = kxDataBase::registered();
        const QStringList newest = dayTables(db, kDayTablesDescending);
        if (!newest.isEmpty()) {
            event->tableName = newest.first();
            QList<KXLocalRecordFileInfo> rows;
            getAllRecordFiles(rows, event->tableName, db);
            for (const KXLocalRecordFileInfo &row : qAsConst(rows)) {
                const QFileInfo file(row.filePath);
                if (row.complete || !file.exists() || file.size() <= kRepairMinBytes ||
                    Model_ServiceLocator::getFileFactoryType(row.filePath) != 0)
                    continue;
                // The copy carries the IDs, path and vendor type but no times, even if the row had
                // one of them.
                KXLocalRecordFileInfo unclosed;
                unclosed.ID = row.ID;
                unclosed.GroupDevId = row.GroupDevId;
                unclosed.ChannelId = row.ChannelId;
                unclosed.Factory = row.Factory;
                unclosed.filePath = row.filePath;
                event->records.append(unclosed);
            }
        }
        answer(guard, event);
    });
}
