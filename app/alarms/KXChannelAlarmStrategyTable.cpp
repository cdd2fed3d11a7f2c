/*
 * Reads and writes the channel-to-strategy assignments through two helpers, one collecting rows
 * and one reporting success. Both send a statement to the database thread and wait, so the public
 * methods return finished results. The repair function works apart from them, on a query its
 * caller supplies, and creates whichever strategy tables and indexes are absent.
 */
#include "KXChannelAlarmStrategyTable.h"

#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"

namespace {

QList<KXChannelAlarmStrategy> read(const KXSqlStatement &statement)
{
    // Captured by reference below, which depends on sendSqlexec not returning before the callback
    // has run.
    QList<KXChannelAlarmStrategy> rows;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap()) {
        wrap->sendSqlexec(statement, [&rows](QSqlQuery *query, bool ok) {
            // Column 0 fills channelId and column 1 strategyId, so a statement passed here must
            // select them in that order.
            while (query && ok && query->next())
                rows.append({query->value(0).toULongLong(), query->value(1).toULongLong()});
        });
    }
    // A missing wrapper, a failed statement and an empty table all give the same empty list.
    return rows;
}

bool run(const KXSqlStatement &statement)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    // Stays false when there is no wrapper to run the statement.
    bool done = false;
    if (wrap)
        wrap->sendSqlexec(statement, [&done](QSqlQuery *query, bool ok) { done = query && ok; });
    return done;
}

} // namespace

QList<KXChannelAlarmStrategy> KXChannelAlarmStrategyTable::getChannelAlarmStrategys(quint64 strategyId)
{
    return read(
        {QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy WHERE StrategyID = ?"),
         {kxSqlInt(strategyId)}});
}

QList<KXChannelAlarmStrategy> KXChannelAlarmStrategyTable::getAllChannelAlarmStrategys()
{
    return read(KXSqlStatement("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy"));
}

bool KXChannelAlarmStrategyTable::delAllChannelAlarmStrategys()
{
    return run(KXSqlStatement("DELETE FROM TChannelAlarmStrategy"));
}

// A plain INSERT into a table without a unique key: saving the same pair twice stores two rows.
bool KXChannelAlarmStrategyTable::saveChannelAlarmStrategy(quint64 channelId, quint64 strategyId)
{
    return run({QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)"),
                {kxSqlInt(channelId), kxSqlInt(strategyId)}});
}

void repairAlarmStrategyTables(QSqlQuery *query)
{
    if (!query)
        return;
    // The same definitions as the shipped schema's, for databases made before these tables existed.
    static const char *const kStatements[] = {
        "CREATE TABLE IF NOT EXISTS TAlarmConfigStrategy (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT "
        "NOT "
        "NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS TAlarmConfig (ID INTEGER PRIMARY KEY AUTOINCREMENT, StrategyID INTEGER "
        "NOT "
        "NULL, TriggerCapture INTEGER NOT NULL DEFAULT 0, TriggerRecord INTEGER NOT NULL DEFAULT 0, "
        "TriggerRecordTime INTEGER NOT NULL DEFAULT 1, TriggerPopup INTEGER NOT NULL DEFAULT 0, "
        "TriggerPopupTime "
        "INTEGER NOT NULL DEFAULT 1, TriggerSound INTEGER NOT NULL DEFAULT 0, SoundFilePath TEXT NOT NULL "
        "DEFAULT "
        "'', CapturePicCount INTEGER NOT NULL DEFAULT 0, AlarmType INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX IF NOT EXISTS TAlarmConfig_Strategy ON TAlarmConfig(StrategyID)",
        "CREATE TABLE IF NOT EXISTS TChannelAlarmStrategy (ChannelID INTEGER NOT NULL, StrategyID INTEGER "
        "NOT "
        "NULL)",
        "CREATE INDEX IF NOT EXISTS TChannelAlarmStrategy_Strategy ON TChannelAlarmStrategy(StrategyID)"};
    // Each table precedes its index in the list, because the index needs the table. A failure is
    // only logged and the next statement still runs; IF NOT EXISTS leaves existing tables and
    // their rows alone.
    for (const char *statement : kStatements) {
        if (!query->exec(QString::fromLatin1(statement)))
            KXDebugLine() << "alarm strategy table repair failed:" << statement;
    }
}
