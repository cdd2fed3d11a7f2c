/*
 * Reads, inserts and deletes strategy rows through DataBaseWrap. Each method passes a reader
 * lambda that fills local variables by reference, which works only because sendSqlexec waits until
 * the reader has run. Without a wrap the methods return an empty list or false.
 */
#include "KXAlarmConfigStrategyTable.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include "settings/DataBaseWrap.h"
#include "KXAlarmConfigStrategy.h"

QList<KXAlarmConfigStrategy *> KXAlarmConfigStrategyTable::getAllStrategy()
{
    QList<KXAlarmConfigStrategy *> strategies;
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return strategies;
    QVector<QPair<quint64, QString>> rows;
    // The reader copies plain values out, since the query can be used only while the reader runs.
    wrap->sendSqlexec(KXSqlStatement("SELECT ID, Name FROM TAlarmConfigStrategy"),
                      [&rows](QSqlQuery *query, bool ok) {
                          while (query && ok && query->next())
                              rows.append({query->value(0).toULongLong(), query->value(1).toString()});
                      });
    // Made here, not in the reader: objects belong to the caller's thread.
    for (const auto &row : qAsConst(rows)) {
        auto *strategy = new KXAlarmConfigStrategy;
        strategy->ID = row.first;
        strategy->Name = row.second;
        strategies.append(strategy);
    }
    return strategies;
}

bool KXAlarmConfigStrategyTable::addAlarmConfigStrateg(KXAlarmConfigStrategy *strategy)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!strategy || !wrap)
        return false;
    // Zero doubles as the failure mark: it stays when the insert fails, and the strategy's ID is
    // then left as it was.
    quint64 id = 0;
    wrap->sendSqlexec(
        {QStringLiteral("INSERT INTO TAlarmConfigStrategy (Name) VALUES(?)"), {kxSqlText(strategy->Name)}},
        [&id](QSqlQuery *query, bool ok) {
            if (query && ok)
                id = query->lastInsertId().toULongLong();
        });
    if (id != 0)
        strategy->ID = id;
    return id != 0;
}

bool KXAlarmConfigStrategyTable::delAlarmConfigStrateg(const KXAlarmConfigStrategy *strategy)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!strategy || !wrap)
        return false;
    bool done = false;
    // Only the statement's success counts, so deleting an ID that has no row also returns true.
    wrap->sendSqlexec(
        {QStringLiteral("DELETE FROM TAlarmConfigStrategy WHERE ID = ?"), {kxSqlInt(strategy->ID)}},
        [&done](QSqlQuery *query, bool ok) { done = query && ok; });
    return done;
}
