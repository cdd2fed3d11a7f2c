/*
 * Moves the per-channel alarm linkage rows between TChannelAlarmConfig and the process-wide map in
 * kxChannelAlarm. The SQL runs on the database thread; results travel back as copied values
 * through queued calls and become map records only on the GUI thread. Loading first fills in
 * missing rows and then reads the whole table. Saving takes copies of the changed records, writes
 * them in one transaction and keeps the copies in a first-in, first-out list, so that each answer
 * is matched with its own save.
 */
#include "KXChannelAlarmConfigTable.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "kxChannelAlarm.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"

namespace {

// Hands records read or inserted on the database thread to the map on the GUI thread. Queued behind the
// statements' own answers of the same job, so a reader told of new channels finds their rows.
void handOver(QObject *context, const QVector<KXChannelAlarmValues> &rows)
{
    if (rows.isEmpty() || !context)
        return;
    // The lambda owns a copy of rows, since the caller's vector is gone by the time the queued
    // call runs.
    QMetaObject::invokeMethod(
        context,
        [rows] {
            // The records are QObjects and belong to the thread that creates them, so they are
            // made here and not in the database job.
            for (const KXChannelAlarmValues &row : rows)
                kxChannelAlarm::insertRecord(new KXChannelAlarmConfig(row));
        },
        Qt::QueuedConnection);
}

} // namespace

// Before C++17 a static constexpr array needs this definition, because the range-based for loops
// below bind a reference to it.
constexpr qint32 KXChannelAlarmConfigTable::kRowTypes[];

KXChannelAlarmConfigTable::KXChannelAlarmConfigTable(QObject *parent) : QObject(parent) {}

void KXChannelAlarmConfigTable::getAllChannelAlarmConfigs()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    // Without a database wrapper the signal fires inside this call, so a caller must connect to
    // dbNotifySub before calling.
    if (!wrap) {
        emit dbNotifySub(false);
        return;
    }
    QPointer<KXChannelAlarmConfigTable> self(this);
    wrap->postSqlexec([self](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        QVector<KXChannelAlarmValues> rows;
        // Devices stored by other programs, or by a client that failed to write them, lack their channels'
        // rows; without them the linkage page has nothing to edit.
        bool ok = db && addMissingRows(db);
        // The read runs even when addMissingRows failed: the rows that exist are still loaded,
        // while ok stays false. The value indexes below follow the column order of this SELECT.
        if (db && db->execSql(KXSqlStatement(
                      "SELECT ID, ChannelID, TriggerCapture, TriggerRecord, TriggerPopup, TriggerSound, "
                      "AlarmType, IntelligentBit FROM TChannelAlarmConfig"))) {
            QSqlQuery &query = db->m_query;
            while (query.next()) {
                KXChannelAlarmValues row;
                row.ID = query.value(0).toULongLong();
                row.ChannelID = query.value(1).toULongLong();
                row.TriggerCapture = query.value(2).toInt() != 0;
                row.TriggerRecord = query.value(3).toInt() != 0;
                row.TriggerPopup = query.value(4).toInt() != 0;
                row.TriggerSound = query.value(5).toInt() != 0;
                row.AlarmType = query.value(6).toInt();
                row.IntelligentBit = query.value(7).toInt();
                rows.append(row);
            }
            // Releases the result set, as m_query is shared by the statements run through this db
            // object.
            query.finish();
        } else {
            ok = false;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, rows, ok] {
                if (self)
                    self->loaded(rows, ok);
            },
            Qt::QueuedConnection);
    });
}

// Pairs every channel of a stored device with each row type and inserts the pairs that have no row
// yet. The type list becomes a derived table, "SELECT 0 AS Type UNION ALL SELECT 1 AS Type ..."
// for 0, 1, 2, 8 and 4. A channel that has rows for 0 and 1 therefore gets 2, 8 and 4, and a
// second run adds nothing. Columns not named take the table's defaults.
bool KXChannelAlarmConfigTable::addMissingRows(kxDataBase *db)
{
    QStringList types;
    for (qint32 type : kRowTypes)
        types << QStringLiteral("SELECT %1 AS Type").arg(type);
    return db && db->execSql(KXSqlStatement(
                     QStringLiteral(
                         "INSERT INTO TChannelAlarmConfig(ChannelID, AlarmType) SELECT c.ID, t.Type FROM "
                         "TGroupChannel c, (%1) t WHERE c.DeviceID IN (SELECT ID FROM TDevice) AND NOT "
                         "EXISTS (SELECT 1 FROM TChannelAlarmConfig a WHERE a.ChannelID = c.ID AND "
                         "a.AlarmType = t.Type) ORDER BY c.ID")
                         .arg(types.join(QStringLiteral(" UNION ALL ")))));
}

// Fills the map before emitting, so slots of dbNotifySub find the rows there. With ok false,
// whatever was read is still inserted.
void KXChannelAlarmConfigTable::loaded(const QVector<KXChannelAlarmValues> &rows, bool ok)
{
    for (const KXChannelAlarmValues &row : rows)
        kxChannelAlarm::insertRecord(new KXChannelAlarmConfig(row));
    emit dbNotifySub(ok);
}

// Leaves ID out so that the database assigns it. The bound values must stay in the order of the
// column list.
KXSqlStatement KXChannelAlarmConfigTable::getAddSql(const KXChannelAlarmValues &record)
{
    return {
        QStringLiteral("INSERT INTO TChannelAlarmConfig(ChannelID, TriggerCapture, TriggerRecord, "
                       "TriggerPopup, TriggerSound, AlarmType, IntelligentBit) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {kxSqlInt(record.ChannelID), int(record.TriggerCapture), int(record.TriggerRecord),
         int(record.TriggerPopup), int(record.TriggerSound), record.AlarmType, record.IntelligentBit}};
}

// Finds the row by channel and alarm type rather than by ID, so it also works for a record whose
// ID is still 0.
KXSqlStatement KXChannelAlarmConfigTable::getModifySql(const KXChannelAlarmValues &record)
{
    return {QStringLiteral("UPDATE TChannelAlarmConfig SET TriggerCapture = ?, TriggerRecord = ?, "
                           "TriggerPopup = ?, TriggerSound = ?, IntelligentBit = ? WHERE ChannelID = ? AND "
                           "AlarmType = ?"),
            {int(record.TriggerCapture), int(record.TriggerRecord), int(record.TriggerPopup),
             int(record.TriggerSound), record.IntelligentBit, kxSqlInt(record.ChannelID), record.AlarmType}};
}

void KXChannelAlarmConfigTable::addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels)
{
    if (!db)
        return;
    QVector<KXChannelAlarmValues> stored;
    for (kxChannelData *channel : channels) {
        if (!channel)
            continue;
        for (qint32 type : kRowTypes) {
            KXChannelAlarmValues row;
            row.ChannelID = channel->getID();
            row.AlarmType = type;
            // One failed INSERT drops only that row; the remaining types and channels are still
            // tried.
            if (!db->execSql(getAddSql(row)))
                continue;
            // Must be read before the next execSql, which replaces the result in m_query.
            row.ID = db->m_query.lastInsertId().toULongLong();
            stored.append(row);
        }
    }
    handOver(QCoreApplication::instance(), stored);
}

bool KXChannelAlarmConfigTable::delChannelAlarmConfig(kxDataBase *db, quint64 id)
{
    return db &&
           db->execSql({QStringLiteral("DELETE FROM TChannelAlarmConfig WHERE ID = ?"), {kxSqlInt(id)}});
}

void KXChannelAlarmConfigTable::modifyChannelAlarmConfig()
{
    QVector<KXChannelAlarmValues> changed;
    // The job gets copies because the map and its records belong to the GUI thread. The changed
    // flags are left as they are.
    for (const KXChannelAlarmConfig *record : qAsConst(kxChannelAlarm::m_alarmChs)) {
        if (record->changed)
            changed.append(record->values());
    }
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap) {
        // Cleared so that slots of this failed answer do not see the copies of an earlier save.
        m_lastSaved.clear();
        emit dbNotifyMain(false);
        return;
    }
    // Appended even when nothing changed: each posted job takes exactly one entry off in saved(),
    // and leaving one out would shift every later answer to the wrong copies.
    m_saving.append(changed);
    QPointer<KXChannelAlarmConfigTable> self(this);
    wrap->postSqlexec([self, changed]() {
        bool ok = true;
        kxDataBase *db = kxDataBase::registered();
        if (!db) {
            ok = false;
        } else if (!changed.isEmpty()) {
            // Saved means in the file: inside a transaction of the save's own that committed, every record's
            // row written. Without its own transaction (one left open around it) nothing would be committed.
            const bool began = db->beginTransaction();
            // Whether the transaction was begun is kept apart from ok, so that a failed begin does
            // not lead to rolling back a transaction opened elsewhere. When changed is empty, no
            // transaction is started and ok stays true.
            ok = began;
            for (const KXChannelAlarmValues &row : changed) {
                if (!ok)
                    break;
                ok = db->execSql(getModifySql(row));
                // A record whose row is missing is stored as shown rather than reported saved unwritten.
                if (ok && db->m_query.numRowsAffected() == 0)
                    ok = db->execSql(getAddSql(row));
            }
            if (ok)
                ok = db->endTransaction();
            else if (began)
                db->rollbackTransaction();
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, ok] {
                if (self)
                    self->saved(ok);
            },
            Qt::QueuedConnection);
    });
}

// Takes the oldest pending copies, relying on answers arriving in posting order: with saves A and
// B queued, the first answer takes A and leaves B. The copies are handed out after a failed save
// too, so slots must check ok before treating them as stored.
void KXChannelAlarmConfigTable::saved(bool ok)
{
    m_lastSaved = m_saving.isEmpty() ? QVector<KXChannelAlarmValues>() : m_saving.takeFirst();
    emit dbNotifyMain(ok);
}
