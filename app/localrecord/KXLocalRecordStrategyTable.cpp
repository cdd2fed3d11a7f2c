/*
 * Reads and writes the rows of TLocalRecordStrategy through DataBaseWrap. Calls that need an
 * answer hand it a callback and wait while that callback fills a local variable; the deletion is
 * only queued. Everything rests on column order: kSelect fixes the positions readRow uses, and
 * valuesOf yields values in the order of the INSERT and UPDATE placeholders. A new column
 * therefore has to be added to all of them together.
 */
#include "KXLocalRecordStrategyTable.h"

#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"

namespace {

// The values of every column but ID, in the order of kColumns.
QVariantList valuesOf(const KXLocalRecordStrategy &strategy)
{
    // Binding is by position: these four values, then the day texts, then switchFileTime. With
    // seven day texts that makes 4 + 7 + 1 = 12, the number of placeholders in the INSERT.
    QVariantList values{kxSqlText(strategy.Name), QVariant(strategy.LocalRecordStreamType),
                        QVariant(strategy.RecordType), QVariant(strategy.TemplateType)};
    for (const QString &day : strategy.dayTexts())
        values << kxSqlText(day);
    values << QVariant(strategy.switchFileTime);
    return values;
}

// Expects query to stand on a row of kSelect, because columns are fetched by number and not by
// name.
KXLocalRecordStrategy readRow(const QSqlQuery &query)
{
    KXLocalRecordStrategy strategy;
    strategy.ID = query.value(0).toULongLong();
    strategy.Name = query.value(1).toString();
    strategy.LocalRecordStreamType = query.value(2).toInt();
    strategy.RecordType = query.value(3).toInt();
    strategy.TemplateType = query.value(4).toInt();
    QStringList days;
    // Columns 5 to 11 hold Sunday to Saturday, so days[0] is Sunday when the texts are turned back
    // into the plan.
    for (int column = 5; column < 12; ++column)
        days << query.value(column).toString();
    strategy.plan = KXLocalRecordStrategy::quint642QbitArray(days);
    strategy.switchFileTime = query.value(12).toInt();
    return strategy;
}

const char kSelect[] =
    "SELECT ID, Name, LocalRecordStreamType, RecordType, TemplateType, SundayPlan, MondayPlan, "
    "TuesdayPlan, WednesdayPlan, ThursdayPlan, FridayPlan, SaturdayPlan, switchFileTime FROM "
    "TLocalRecordStrategy ORDER BY ID";

} // namespace

QList<KXLocalRecordStrategy> KXLocalRecordStrategyTable::getAllStrategys()
{
    QList<KXLocalRecordStrategy> strategies;
    // The callback may capture the local list by reference because sendSqlexec returns only after
    // it has run. Without a wrapper the result is an empty list.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(
            [&strategies](QSqlQuery *, bool) { strategies = getAllStrategys(kxDataBase::registered()); });
    return strategies;
}

QList<KXLocalRecordStrategy> KXLocalRecordStrategyTable::getAllStrategys(kxDataBase *db)
{
    QList<KXLocalRecordStrategy> strategies;
    // A missing connection or a failed query also gives an empty list, so a caller can't tell
    // these from a table without rows.
    if (!db || !db->execSql(kSelect))
        return strategies;
    while (db->m_query.next())
        strategies.append(readRow(db->m_query));
    return strategies;
}

bool KXLocalRecordStrategyTable::addRecordStrategy(KXLocalRecordStrategy &strategy)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    // Stays 0 unless the INSERT succeeds, which makes 0 the mark of failure; strategy then keeps
    // the ID it came with.
    quint64 id = 0;
    wrap->sendSqlexec(
        {QStringLiteral("INSERT INTO TLocalRecordStrategy (Name, LocalRecordStreamType, RecordType, "
                        "TemplateType, SundayPlan, MondayPlan, TuesdayPlan, WednesdayPlan, "
                        "ThursdayPlan, FridayPlan, SaturdayPlan, switchFileTime) VALUES (?, ?, ?, ?, "
                        "?, ?, ?, ?, ?, ?, ?, ?)"),
         valuesOf(strategy)},
        [&id](QSqlQuery *query, bool ok) {
            if (query && ok)
                id = query->lastInsertId().toULongLong();
        });
    if (id != 0)
        strategy.ID = id;
    return id != 0;
}

void KXLocalRecordStrategyTable::delRecordStrategy(quint64 id)
{
    // Nothing waits for the deletion and no result comes back, so the row may still exist when
    // this returns.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TLocalRecordStrategy WHERE ID = ?"), {kxSqlInt(id)}});
}

bool KXLocalRecordStrategyTable::modifyRecordStrategy(const KXLocalRecordStrategy &strategy)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    QVariantList values = valuesOf(strategy);
    // The ID goes last because WHERE holds the 13th placeholder, after the 12 column values.
    values << kxSqlInt(strategy.ID);
    // Tells only that the statement ran. The number of changed rows is not read, so an ID without
    // a row is not reported.
    bool ran = false;
    wrap->sendSqlexec({QStringLiteral("UPDATE TLocalRecordStrategy SET Name = ?, LocalRecordStreamType = ?, "
                                      "RecordType = ?, TemplateType = ?, SundayPlan = ?, MondayPlan = ?, "
                                      "TuesdayPlan = ?, WednesdayPlan = ?, ThursdayPlan = ?, FridayPlan = ?, "
                                      "SaturdayPlan = ?, switchFileTime = ? WHERE ID = ?"),
                       values},
                      [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}
