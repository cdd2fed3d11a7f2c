/*
 * Maps KXAlarmConfig objects to rows of TAlarmConfig and back. Reading and inserting use their own
 * reader lambdas to fetch rows or the new ID, while deleting and updating share a helper that
 * reports only success. The results land in local variables captured by reference, so every method
 * relies on sendSqlexec waiting for the database thread.
 */
#include "KXAlarmConfigTable.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include "settings/DataBaseWrap.h"
#include "KXAlarmConfig.h"

namespace {

// For statements whose outcome is all that matters. Without a database wrap nothing is sent and
// the result stays false.
bool run(const KXSqlStatement &statement)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    bool done = false;
    if (wrap)
        wrap->sendSqlexec(statement, [&done](QSqlQuery *query, bool ok) { done = query && ok; });
    return done;
}

} // namespace

QList<KXAlarmConfig *> KXAlarmConfigTable::getAllStrategys()
{
    QList<KXAlarmConfig *> configs;
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return configs;
    QVector<QVariantList> rows;
    wrap->sendSqlexec(
        KXSqlStatement(
            "SELECT ID, StrategyID, TriggerCapture, TriggerRecord, TriggerRecordTime, TriggerPopup, "
            "TriggerPopupTime, TriggerSound, SoundFilePath, CapturePicCount, AlarmType FROM TAlarmConfig"),
        [&rows](QSqlQuery *query, bool ok) {
            while (query && ok && query->next()) {
                QVariantList row;
                // The count must match the columns in the SELECT, and the indexes 0 to 10 below
                // follow their order. A new column has to be added in all three places.
                for (int column = 0; column < 11; ++column)
                    row.append(query->value(column));
                rows.append(row);
            }
        });
    // Made here, not in the reader: objects belong to the caller's thread.
    for (const QVariantList &row : qAsConst(rows)) {
        auto *config = new KXAlarmConfig;
        config->ID = row.at(0).toULongLong();
        config->StrategyID = row.at(1).toULongLong();
        // Flags are stored as integers: any value other than 0 reads as true, and a NULL column
        // converts to 0 and so to false.
        config->TriggerCapture = row.at(2).toInt() != 0;
        config->TriggerRecord = row.at(3).toInt() != 0;
        config->TriggerRecordTime = row.at(4).toInt();
        config->TriggerPopup = row.at(5).toInt() != 0;
        config->TriggerPopupTime = row.at(6).toInt();
        config->TriggerSound = row.at(7).toInt() != 0;
        config->SoundFilePath = row.at(8).toString();
        config->CapturePicCount = row.at(9).toInt();
        config->AlarmType = ALARM_TYPE(row.at(10).toInt());
        configs.append(config);
    }
    return configs;
}

bool KXAlarmConfigTable::addAlarmStrategy(KXAlarmConfig *config)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!config || !wrap)
        return false;
    quint64 id = 0;
    // The values bind to the question marks by position, so the ten entries must keep the order of
    // the column list. The flags are cast to int to match how getAllStrategys reads them.
    wrap->sendSqlexec(
        {QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerCapture, TriggerRecord, "
                        "TriggerRecordTime, TriggerPopup, TriggerPopupTime, TriggerSound, "
                        "SoundFilePath, CapturePicCount, AlarmType) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {kxSqlInt(config->StrategyID), int(config->TriggerCapture), int(config->TriggerRecord),
          config->TriggerRecordTime, int(config->TriggerPopup), config->TriggerPopupTime,
          int(config->TriggerSound), kxSqlText(config->SoundFilePath), config->CapturePicCount,
          qint32(config->AlarmType)}},
        [&id](QSqlQuery *query, bool ok) {
            if (query && ok)
                id = query->lastInsertId().toULongLong();
        });
    // The object takes its row's ID only on success; after a failure it keeps the ID it came with.
    if (id != 0)
        config->ID = id;
    return id != 0;
}

bool KXAlarmConfigTable::delAlarmStrategy(quint64 strategyId)
{
    // Keyed by the strategy, not by a configuration's own ID, so one statement removes the rows of
    // all its alarm types.
    return run({QStringLiteral("DELETE FROM TAlarmConfig WHERE StrategyID = ?"), {kxSqlInt(strategyId)}});
}

bool KXAlarmConfigTable::modifyAlarmStrategy(const KXAlarmConfig *config)
{
    if (!config)
        return false;
    // The row is found by strategy and alarm type; the configuration's ID plays no part. Changing
    // either field on the object before saving would therefore address another row. An update that
    // matches no row still returns true, because only the statement's success is reported.
    return run({QStringLiteral(
                    "UPDATE TAlarmConfig SET TriggerCapture = ?, TriggerRecord = ?, TriggerRecordTime = ?, "
                    "TriggerPopup = ?, TriggerPopupTime = ?, TriggerSound = ?, SoundFilePath = ?, "
                    "CapturePicCount = ? WHERE StrategyID = ? AND AlarmType = ?"),
                {int(config->TriggerCapture), int(config->TriggerRecord), config->TriggerRecordTime,
                 int(config->TriggerPopup), config->TriggerPopupTime, int(config->TriggerSound),
                 kxSqlText(config->SoundFilePath), config->CapturePicCount, kxSqlInt(config->StrategyID),
                 qint32(config->AlarmType)}});
}
