/*
 * Reads and writes the schedule rows by handing jobs to DataBaseWrap. Jobs given to sendSqlexec
 * are waited for and may refer to the caller's locals; jobs given to postSqlexec run later and
 * carry copies. Results are turned into plans by readRow, and channels into plans by rowsOf before
 * a job is handed over, so that no job touches a channel item.
 */
#include "KXLocalRecordScheduleTable.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QVariant>

#include "devices/kxChannelData.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"

namespace {

// readRow takes these columns by position, so the two change together. The text has no WHERE,
// because getLocalRecordSchedules appends its own.
const char kSelect[] = "SELECT ChannelID, StrategyID, IsChecked, IsStart FROM TLocalRecordSchedule";

// The query must stand on a row, that is, next() has just returned true.
KXLocalRecordPlan readRow(const QSqlQuery &query)
{
    KXLocalRecordPlan plan;
    plan.channelId = query.value(0).toULongLong();
    plan.StrategyID = query.value(1).toInt();
    plan.IsChecked = query.value(2).toBool();
    plan.IsStart = query.value(3).toBool();
    return plan;
}

// What a channel's row holds, read on the caller's thread.
QList<KXLocalRecordPlan> rowsOf(const QMap<quint64, kxChannelData *> &channels)
{
    // QMap runs in ascending key order, and so do the rows: keys 7, 3 and 5 with a null channel at
    // 5 give the rows 3 and 7.
    QList<KXLocalRecordPlan> rows;
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        if (!it.value())
            continue;
        KXLocalRecordPlan row;
        row.channelId = it.key();
        row.StrategyID = it.value()->getLocalRecordPlanID();
        // Only a full check counts; a partly checked channel is stored as unchecked.
        row.IsChecked = it.value()->getLocalRecordCheck() == Qt::Checked;
        row.IsStart = it.value()->isRecordStarted();
        rows << row;
    }
    return rows;
}

} // namespace

KXLocalRecordScheduleTable::KXLocalRecordScheduleTable(QObject *parent) : QObject(parent) {}

KXLocalRecordScheduleTable::~KXLocalRecordScheduleTable() = default;

QList<KXLocalRecordPlan> KXLocalRecordScheduleTable::getLocalRecordSchedules(quint64 strategyId)
{
    QList<KXLocalRecordPlan> plans;
    // The lambda fills plans by reference, which holds only because sendSqlexec blocks. The id is
    // bound as a signed number with the same bits: 18446744073709551615 becomes -1.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec({QStringLiteral("%1 WHERE StrategyID = ?").arg(QLatin1String(kSelect)),
                           {QVariant(qlonglong(qint64(strategyId)))}},
                          [&plans](QSqlQuery *query, bool ok) {
                              while (query && ok && query->next())
                                  plans << readRow(*query);
                          });
    return plans;
}

QList<KXLocalRecordPlan> KXLocalRecordScheduleTable::getAllLocalRecordPlans()
{
    // Stays empty without a wrapper and also when the read fails; the overload below can tell
    // these apart from an empty table through ok.
    QList<KXLocalRecordPlan> plans;
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->sendSqlexec(
            [&plans](QSqlQuery *, bool) { plans = getAllLocalRecordPlans(kxDataBase::registered()); });
    return plans;
}

QList<KXLocalRecordPlan> KXLocalRecordScheduleTable::getAllLocalRecordPlans(kxDataBase *db, bool *ok)
{
    QList<KXLocalRecordPlan> plans;
    const bool ran = db && db->execSql(kSelect);
    if (ok)
        *ok = ran;
    // Reads the connection's own query, so nothing else may be executed on db until the loop ends.
    while (ran && db->m_query.next())
        plans << readRow(db->m_query);
    return plans;
}

bool KXLocalRecordScheduleTable::delAllLocalRecordSchedules()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    // Stays false without a wrapper or when the statement fails; deleting from an empty table
    // still gives true.
    bool ran = false;
    if (wrap)
        wrap->sendSqlexec("DELETE FROM TLocalRecordSchedule",
                          [&ran](QSqlQuery *query, bool ok) { ran = query && ok; });
    return ran;
}

bool KXLocalRecordScheduleTable::delPartLocalRecodSchedules(const QList<quint64> &channelIds)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    wrap->postSqlexec([channelIds]() {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        // Without a transaction the deletes still run, each on its own, and endTransaction is left
        // out. A failed delete does not stop the ones after it.
        const bool began = db->beginTransaction();
        for (quint64 id : channelIds)
            db->execSql(
                {QStringLiteral("DELETE FROM TLocalRecordSchedule WHERE ChannelID = ?"), {kxSqlInt(id)}});
        if (began)
            db->endTransaction();
    });
    // Means only that the job was queued; how the deletes went is not reported.
    return true;
}

void KXLocalRecordScheduleTable::saveLocalRecordSchedule(const QMap<quint64, kxChannelData *> &channels)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    QCoreApplication *app = QCoreApplication::instance();
    // No dbSaveNotify follows on this path.
    if (!wrap || !app)
        return;
    const QList<KXLocalRecordPlan> rows = rowsOf(channels);
    const QPointer<KXLocalRecordScheduleTable> self(this);
    wrap->postSqlexec([rows, self, app]() {
        // Stays true for an empty map. If the second of three rows fails, the first and third are
        // still inserted and the signal carries false.
        bool ok = true;
        kxDataBase *db = kxDataBase::registered();
        for (const KXLocalRecordPlan &row : rows) {
            // A plain INSERT: a channel whose old row is still there would get a second one, so
            // old rows have to be deleted first.
            if (!db ||
                !db->execSql({QStringLiteral("INSERT INTO TLocalRecordSchedule (ChannelID, StrategyID, "
                                             "IsChecked, IsStart) VALUES (?, ?, ?, ?)"),
                              {kxSqlInt(row.channelId), QVariant(row.StrategyID),
                               QVariant(int(row.IsChecked)), QVariant(int(row.IsStart))}}))
                ok = false;
        }
        // Emitted on the object's own thread, where it may also be deleted: the guard is read there.
        QMetaObject::invokeMethod(
            app,
            [self, ok] {
                if (self)
                    emit self->dbSaveNotify(0, ok);
            },
            Qt::QueuedConnection);
    });
}

void KXLocalRecordScheduleTable::modifyLocalRecordSchedule(const QMap<quint64, kxChannelData *> &channels)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    const QList<KXLocalRecordPlan> rows = rowsOf(channels);
    wrap->sendSqlexec([&rows](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        const bool began = db->beginTransaction();
        // Leaves StrategyID untouched. A channel without a row is not added, as UPDATE then
        // matches nothing.
        for (const KXLocalRecordPlan &row : rows)
            db->execSql(
                {QStringLiteral("UPDATE TLocalRecordSchedule SET IsChecked = ?, IsStart = ? WHERE "
                                "ChannelID = ?"),
                 {QVariant(int(row.IsChecked)), QVariant(int(row.IsStart)), kxSqlInt(row.channelId)}});
        if (began)
            db->endTransaction();
    });
}
