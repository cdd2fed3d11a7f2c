/*
 * Carries the settings and database of a backup folder over into the current ones.
 * mergeBackupAtStartup runs the database merge first and goes on to the settings only when that
 * returns true. MergerDatabase opens both files under two named connections and hands one query on
 * each to mergeInOneTransaction, which has MergerTwoTable copy table after table. A false from any
 * step there travels up and ends in a rollback. The old query only reads, the current one does all
 * the writing, and an old file is removed only after its content is written.
 */
#include "CMergerCfgAndDatabase.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>

#include "KXAppSettingItemBase.h"
#include "KXSharedSettings.h"
#include "kxDataBase.h"

namespace {

const QString kLanguageCurrent = QStringLiteral("function-customize/LanguageCurrent");
const QString kLanguageMask = QStringLiteral("function-customize/LanguageMask");

// Doubles inner quotes so that a name cannot end its own quoting: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString escaped = identifier;
    return QLatin1Char('"') + escaped.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString quotedList(const QStringList &identifiers)
{
    QStringList parts;
    for (const QString &identifier : identifiers)
        parts << quoted(identifier);
    return parts.join(QStringLiteral(", "));
}

// Only fixed statement texts and quoted names of our own schema reach exec; values are always bound.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values = QVariantList())
{
    // Preparing discards the result the query held before, so a caller must have finished reading
    // it. Values fill the placeholders in list order.
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        qWarning() << "merge: statement failed:" << query.lastError().text() << "sql:" << sql;
    return ok;
}

struct Column
{
    QString name;
    QString type;
    int keyPosition = 0; // 1-based place in the primary key, 0 outside it
};

bool readColumns(QSqlQuery &query, const QString &table, QVector<Column> *columns)
{
    if (!run(query, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {table}))
        return false;
    while (query.next())
        columns->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    return !columns->isEmpty();
}

// Ordinary tables in the order the file lists them; SQLite's own tables are left out.
bool listTables(QSqlQuery &query, QStringList *tables)
{
    if (!run(query, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")))
        return false;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (!name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            *tables << name;
    }
    return true;
}

// The key an old row is matched by: the current table's primary key when the old table has all of it,
// otherwise the whole row. Indexes into the old column list.
QVector<int> keyColumns(const QVector<Column> &current, const QStringList &names)
{
    QVector<Column> primary;
    for (const Column &column : current) {
        if (column.keyPosition > 0)
            primary << column;
    }
    // A composite key may be declared in another order than the columns stand in the table, so its
    // parts are sorted by their place in the key.
    std::sort(primary.begin(), primary.end(),
              [](const Column &a, const Column &b) { return a.keyPosition < b.keyPosition; });
    QVector<int> key;
    for (const Column &column : primary) {
        const int index = names.indexOf(column.name);
        if (index < 0)
            break;
        key << index;
    }
    // A missing key part ended the loop early and left key too short. With the whole row as key, a
    // row that is found is also equal, so the second of two identical old rows finds the first and
    // counts as already present.
    if (primary.isEmpty() || key.size() != primary.size()) {
        key.clear();
        for (int i = 0; i < names.size(); ++i)
            key << i;
    }
    return key;
}

// Names an old row for the log without any of its data: integer keys are row ids, anything else may be.
QString describeRow(const QStringList &names, const QVector<int> &key, const QVariantList &values,
                    int rowNumber)
{
    QStringList keyNames;
    QStringList parts;
    bool rowIds = true;
    for (int index : key) {
        keyNames << names.at(index);
        // One non-integer key column is enough to drop all the values: key ID alone gives "key ID
        // = 17", key (ID, Name) gives "old row 3 (key ID, Name)".
        rowIds = rowIds && values.at(index).type() == QVariant::LongLong;
        parts << names.at(index) + QStringLiteral(" = ") + QString::number(values.at(index).toLongLong());
    }
    if (!rowIds)
        return QStringLiteral("old row %1 (key %2)").arg(rowNumber).arg(keyNames.join(QStringLiteral(", ")));
    return QStringLiteral("key ") + parts.join(QStringLiteral(", "));
}

// A child group stored before its parent got its Path from a parent that was not there yet; every Path is
// rebuilt from the parent chains, the way the insert trigger would have made it.
bool repairGroupPaths(QSqlQuery &query)
{
    // Chains start at groups that are their own parent or whose parent does not exist, so group 5
    // under 2 under root 1 gets "/1/2/5/". The last condition of the join keeps a self-parented
    // root from following itself forever. Groups no root leads to, such as two naming each other
    // as parent, keep the Path they have.
    return run(query,
               QStringLiteral(
                   "WITH RECURSIVE chain(ID, Path) AS ("
                   " SELECT ID, '/' || ID || '/' FROM TGroup"
                   "  WHERE parentID = ID OR parentID NOT IN (SELECT ID FROM TGroup)"
                   " UNION ALL"
                   " SELECT g.ID, chain.Path || g.ID || '/' FROM TGroup g JOIN chain ON g.parentID = chain.ID"
                   "  WHERE g.ID <> g.parentID)"
                   " UPDATE TGroup SET Path = (SELECT chain.Path FROM chain WHERE chain.ID = TGroup.ID)"
                   " WHERE ID IN (SELECT ID FROM chain)"));
}

bool mergeTables(QSqlQuery &oldQuery, QSqlQuery &currentQuery,
                 QVector<CMergerCfgAndDatabase::TableMerge> *report)
{
    QStringList oldTables;
    QStringList currentTables;
    if (!listTables(oldQuery, &oldTables) || !listTables(currentQuery, &currentTables))
        return false;
    // Maps the lower-case name to the current schema's spelling, which is the one MergerTwoTable
    // expects.
    QHash<QString, QString> currentByName; // SQLite names compare without letter case
    for (const QString &name : currentTables)
        currentByName.insert(name.toLower(), name);
    bool groupsAdded = false;
    for (const QString &oldName : oldTables) {
        const QString table = currentByName.value(oldName.toLower());
        // Tables the current database lacks, and those with "old" anywhere in their name, are
        // passed over: they neither fail the merge nor get a report entry.
        if (table.isEmpty() || oldName.contains(QLatin1String("old"), Qt::CaseInsensitive))
            continue;
        CMergerCfgAndDatabase::TableMerge result;
        if (!CMergerCfgAndDatabase::MergerTwoTable(oldQuery, currentQuery, table, &result))
            return false;
        groupsAdded = groupsAdded || (table == QLatin1String("TGroup") && result.inserted > 0);
        if (report)
            report->append(result);
    }
    // The repair waits until all tables are in, and its failure fails the merge like that of a
    // table.
    return !groupsAdded || repairGroupPaths(currentQuery);
}

bool mergeInOneTransaction(QSqlQuery &oldQuery, QSqlQuery &currentQuery,
                           QVector<CMergerCfgAndDatabase::TableMerge> *report)
{
    // SQLite ignores a change of foreign_keys inside a transaction, so it has to come before
    // BEGIN. IMMEDIATE takes the write lock at once: a file locked by another writer fails here,
    // before any row is copied.
    if (!run(currentQuery, QStringLiteral("PRAGMA foreign_keys = ON")) ||
        !run(currentQuery, QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Tables come in the old file's order; a row may name one of a table merged later.
    const bool merged = run(currentQuery, QStringLiteral("PRAGMA defer_foreign_keys = ON")) &&
                        mergeTables(oldQuery, currentQuery, report) &&
                        run(currentQuery, QStringLiteral("COMMIT"));
    // Deferred foreign keys are checked at COMMIT. One that still points nowhere makes COMMIT fail
    // with the transaction left open, so that case needs the rollback too.
    if (!merged)
        run(currentQuery, QStringLiteral("ROLLBACK"));
    return merged;
}

} // namespace

bool CMergerCfgAndDatabase::MergerConfig(const QString &current, const QString &old, bool deleteOld)
{
    if (!QFileInfo::exists(old))
        return true;
    QSettings oldSettings(old, QSettings::IniFormat);
    QSettings currentSettings(current, QSettings::IniFormat);
    if (oldSettings.status() != QSettings::NoError) {
        qWarning() << "merge: the old settings file cannot be read:" << old;
        return false;
    }
    // Listed before anything is written, so that the keys set below do not count as current ones.
    const QStringList currentKeys = currentSettings.allKeys();
    QStringList oldKeys = oldSettings.allKeys();

    if (oldSettings.contains(kLanguageCurrent)) {
        // The language is the one key whose current value an old one may replace. The values are
        // compared as bits: with mask 5 (binary 101) old language 4 is taken over here, while 2
        // shares no bit with it. A missing mask counts as 1.
        const quint32 mask = currentSettings.value(kLanguageMask, 1u).toUInt();
        const QVariant oldLanguage = oldSettings.value(kLanguageCurrent, 1u);
        if ((mask & oldLanguage.toUInt()) != 0)
            currentSettings.setValue(kLanguageCurrent, oldLanguage);
    }
    // What remains in oldKeys are the keys only the old file has.
    for (const QString &key : currentKeys)
        oldKeys.removeAll(key);
    for (const QString &key : oldKeys)
        currentSettings.setValue(key, oldSettings.value(key));

    // Writes now instead of in the destructor, so that a failure shows in status() before the old
    // file is removed.
    currentSettings.sync();
    if (currentSettings.status() != QSettings::NoError) {
        qWarning() << "merge: the settings file cannot be written:" << current;
        return false;
    }
    // A file that cannot be removed is only logged; its values are already in the current one.
    if (deleteOld && !QFile::remove(old))
        qWarning() << "merge: the merged settings file cannot be removed:" << old;
    return true;
}

bool CMergerCfgAndDatabase::MergerDatabase(const QString &current, const QString &old, bool deleteOld,
                                           QVector<TableMerge> *report)
{
    if (!QFileInfo::exists(old))
        return true;
    QSqlDatabase oldDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kOldConnection));
    // Connect options take effect only when set before open().
    oldDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    oldDb.setDatabaseName(old);
    QSqlDatabase currentDb =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kCurrentConnection));
    currentDb.setDatabaseName(current);
    // Opening a file that is not there would make an empty database in its place.
    if (!QFileInfo(current).isFile() || !oldDb.open() || !currentDb.open()) {
        qWarning() << "merge: a database does not open; nothing is merged:" << oldDb.lastError().text()
                   << currentDb.lastError().text();
        CloseDbAndDelFile(&oldDb, &currentDb, old, false);
        return true;
    }
    bool merged = false;
    {
        // The queries live in their own block because they must be gone before CloseDbAndDelFile
        // removes their connections; Qt warns about a connection still in use otherwise.
        // Forward-only reading spares caching all old rows and suffices, as they are only stepped
        // through with next().
        QSqlQuery oldQuery(oldDb);
        oldQuery.setForwardOnly(true);
        QSqlQuery currentQuery(currentDb);
        merged = mergeInOneTransaction(oldQuery, currentQuery, report);
    }
    if (!merged) {
        qWarning() << "merge: the old database was not merged; both databases are kept as they were";
        // The entries collected so far describe rows that were rolled back. Whatever the caller
        // had in the list before goes too.
        if (report)
            report->clear();
    }
    CloseDbAndDelFile(&oldDb, &currentDb, old, deleteOld && merged);
    return merged;
}

// Checks the columns first, builds its three statements once, then looks up each old row by its
// key and inserts it when nothing is found. It neither begins nor ends a transaction, so after a
// false return the caller must roll back the rows already inserted.
bool CMergerCfgAndDatabase::MergerTwoTable(QSqlQuery &oldQuery, QSqlQuery &currentQuery, const QString &table,
                                           TableMerge *result)
{
    QVector<Column> oldColumns;
    QVector<Column> currentColumns;
    if (!readColumns(oldQuery, table, &oldColumns) || !readColumns(currentQuery, table, &currentColumns)) {
        qWarning() << "merge: the columns of table" << table << "cannot be read";
        return false;
    }
    // Every name that reaches a statement is the current schema's.
    QStringList names;
    for (const Column &old : oldColumns) {
        auto same = [&old](const Column &c) { return c.name.compare(old.name, Qt::CaseInsensitive) == 0; };
        const auto found = std::find_if(currentColumns.cbegin(), currentColumns.cend(), same);
        // An old column without a counterpart fails the merge rather than losing its data
        // silently. Columns only the current table has are allowed: the insert leaves them at
        // their defaults and the comparison ignores them.
        if (found == currentColumns.cend()) {
            qWarning() << "merge: table" << table << "has no column" << old.name << "of the old database";
            return false;
        }
        // Keeps names parallel to oldColumns: index i means the same column in both, and in values
        // below.
        names << found->name;
    }
    const QVector<int> key = keyColumns(currentColumns, names);

    QStringList placeholders;
    QStringList sameValues;
    for (const QString &name : names) {
        placeholders << QStringLiteral("?");
        // IS gives 0 or 1 even where the current value is NULL; "=" would give NULL there.
        sameValues << QStringLiteral("(%1 IS ?)").arg(quoted(name));
    }
    QStringList keyMatch;
    for (int index : key)
        keyMatch << QStringLiteral("%1 = ?").arg(quoted(names.at(index)));
    // Current names work on the old table as well, since SQLite ignores letter case in them.
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(quotedList(names), quoted(table));
    // For columns ID and Name with key ID this selects ("ID" IS ?) AND ("Name" IS ?) where "ID" =
    // ?. No row means the key is free, 1 an equal row, 0 a conflicting one.
    const QString compare = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                .arg(sameValues.join(QStringLiteral(" AND ")), quoted(table),
                                     keyMatch.join(QStringLiteral(" AND ")));
    const QString insert =
        QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
            .arg(quoted(table), quotedList(names), placeholders.join(QStringLiteral(", ")));

    TableMerge counts;
    counts.table = table;
    if (!run(oldQuery, select))
        return false;
    for (int rowNumber = 1; oldQuery.next(); ++rowNumber) {
        QVariantList values;
        for (int i = 0; i < oldColumns.size(); ++i) {
            const QVariant value = oldQuery.value(i);
            // An old NULL is carried over as 0 when the declared type reads exactly INTEGER,
            // otherwise as an empty text. The key lookup relies on this too, because "=" never
            // matches a NULL.
            if (!value.isNull())
                values << value;
            else if (oldColumns.at(i).type == QLatin1String("INTEGER"))
                values << QVariant(qlonglong(0));
            else
                values << QVariant(QStringLiteral(""));
        }
        // The compare statement has one placeholder per column and then one per key part, so three
        // columns with a single key need four values, in that order.
        QVariantList compareValues = values;
        for (int index : key)
            compareValues << values.at(index);
        if (!run(currentQuery, compare, compareValues))
            return false;
        if (currentQuery.next()) {
            if (!currentQuery.value(0).toBool()) {
                qWarning() << "merge: table" << table << "holds another row under"
                           << describeRow(names, key, values, rowNumber);
                return false;
            }
            ++counts.alreadyPresent;
            continue;
        }
        // Reuses the query of the comparison, whose result is no longer needed. A refusal comes
        // from the table's own constraints or triggers; foreign keys wait for the commit.
        if (!run(currentQuery, insert, values)) {
            qWarning() << "merge: table" << table << "refused" << describeRow(names, key, values, rowNumber);
            return false;
        }
        ++counts.inserted;
    }
    // next() returns false at the end and on a read error alike. Without this check a half-read
    // table would pass as merged and the old file could be deleted.
    if (oldQuery.lastError().isValid()) {
        qWarning() << "merge: reading table" << table << "failed:" << oldQuery.lastError().text();
        return false;
    }
    // Filled in only on success; after a failure the caller's struct is untouched.
    if (result)
        *result = counts;
    return true;
}

void CMergerCfgAndDatabase::CloseDbAndDelFile(QSqlDatabase *oldDb, QSqlDatabase *currentDb,
                                              const QString &oldPath, bool deleteOld)
{
    for (QSqlDatabase *db : {oldDb, currentDb}) {
        if (!db || !db->isValid())
            continue;
        // The name has to be read while the handle is still valid. The handle is then cleared
        // before removeDatabase, which expects no copy of the connection to be left.
        const QString name = db->connectionName();
        db->close();
        *db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    // Comes after the closing because Windows does not delete a file that is still open.
    if (deleteOld && !QFile::remove(oldPath))
        qWarning() << "merge: the merged database cannot be removed:" << oldPath;
}

bool CMergerCfgAndDatabase::mergeBackupAtStartup(const QString &dataFolder, const QString &settingsFile)
{
    const QString backup = dataFolder + QStringLiteral("/backup");
    // The folder itself is never removed. Once its two files are gone, a later start finds nothing
    // to merge and both merges return true at once.
    if (!QFileInfo(backup).isDir())
        return true;
    // The old settings name devices and views of the old database (subscribed alarms, say): they come over
    // only together with it.
    const QString database = kxDataBase::databaseFileFor(settingsFile);
    // The old database is looked up under the current one's file name; a backup with another name
    // counts as absent.
    if (!MergerDatabase(database, backup + QLatin1Char('/') + QFileInfo(database).fileName(), true)) {
        qWarning() << "start-up: the backup stays in" << backup << "and the current database is kept";
        return false;
    }
    // The result is not passed on: false from this method stands for a failed database merge, and
    // by now that one is through.
    MergerConfig(settingsFile, backup + QLatin1Char('/') + QFileInfo(settingsFile).fileName(), true);
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->sync();
    return true;
}
