#include "KXChannelAlarmConfigTable.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include "DataBaseWrap.h"
#include "kxChannelAlarm.h"
#include "kxChannelData.h"
#include "kxDataBase.h"

namespace {

// Hands records read or inserted on the database thread to the map on the GUI thread. Queued behind the
// statements' own answers of the same job, so a reader told of new channels finds their rows.
void handOver(QObject *context, const QVector<KXChannelAlarmValues> &rows)
{
    if (rows.isEmpty() || !context)
        return;
    QMetaObject::invokeMethod(
        context,
        [rows] {
            for (const KXChannelAlarmValues &row : rows)
                kxChannelAlarm::insertRecord(new KXChannelAlarmConfig(row));
        },
        Qt::QueuedConnection);
}

} // namespace

constexpr qint32 KXChannelAlarmConfigTable::kRowTypes[];

KXChannelAlarmConfigTable::KXChannelAlarmConfigTable(QObject *parent) : QObject(parent) {}

void KXChannelAlarmConfigTable::getAllChannelAlarmConfigs()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap) {
        emit dbNotifySub(false);
        return;
    }
    QPointer<KXChannelAlarmConfigTable> self(this);
    wrap->postSqlexec(
        KXSqlStatement("SELECT ID, ChannelID, TriggerCapture, TriggerRecord, TriggerPopup, TriggerSound, "
                       "AlarmType, IntelligentBit FROM TChannelAlarmConfig"),
        [self](QSqlQuery *query, bool ok) {
            QVector<KXChannelAlarmValues> rows;
            if (query && ok) {
                while (query->next()) {
                    KXChannelAlarmValues row;
                    row.ID = query->value(0).toULongLong();
                    row.ChannelID = query->value(1).toULongLong();
                    row.TriggerCapture = query->value(2).toInt() != 0;
                    row.TriggerRecord = query->value(3).toInt() != 0;
                    row.TriggerPopup = query->value(4).toInt() != 0;
                    row.TriggerSound = query->value(5).toInt() != 0;
                    row.AlarmType = query->value(6).toInt();
                    row.IntelligentBit = query->value(7).toInt();
                    rows.append(row);
                }
            }
            const bool success = query && ok;
            QMetaObject::invokeMethod(
                self.data(),
                [self, rows, success] {
                    if (self)
                        self->loaded(rows, success);
                },
                Qt::QueuedConnection);
        });
}

void KXChannelAlarmConfigTable::loaded(const QVector<KXChannelAlarmValues> &rows, bool ok)
{
    for (const KXChannelAlarmValues &row : rows)
        kxChannelAlarm::insertRecord(new KXChannelAlarmConfig(row));
    emit dbNotifySub(ok);
}

KXSqlStatement KXChannelAlarmConfigTable::getAddSql(const KXChannelAlarmValues &record)
{
    return {
        QStringLiteral("INSERT INTO TChannelAlarmConfig(ChannelID, TriggerCapture, TriggerRecord, "
                       "TriggerPopup, TriggerSound, AlarmType, IntelligentBit) VALUES(?, ?, ?, ?, ?, ?, ?)"),
        {kxSqlInt(record.ChannelID), int(record.TriggerCapture), int(record.TriggerRecord),
         int(record.TriggerPopup), int(record.TriggerSound), record.AlarmType, record.IntelligentBit}};
}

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
            if (!db->execSql(getAddSql(row)))
                continue;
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
    for (const KXChannelAlarmConfig *record : qAsConst(kxChannelAlarm::m_alarmChs)) {
        if (record->changed)
            changed.append(record->values());
    }
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap) {
        m_lastSaved.clear();
        emit dbNotifyMain(false);
        return;
    }
    m_saving.append(changed);
    QPointer<KXChannelAlarmConfigTable> self(this);
    wrap->postSqlexec([self, changed]() {
        bool ok = true;
        kxDataBase *db = kxDataBase::registered();
        if (!db) {
            ok = false;
        } else if (!changed.isEmpty()) {
            const bool inTransaction = db->beginTransaction();
            for (const KXChannelAlarmValues &row : changed)
                ok = db->execSql(getModifySql(row)) && ok;
            // The answer waits for the commit: a commit the database refuses (busy) keeps nothing.
            if (inTransaction && !db->endTransaction())
                ok = false;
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

void KXChannelAlarmConfigTable::saved(bool ok)
{
    m_lastSaved = m_saving.isEmpty() ? QVector<KXChannelAlarmValues>() : m_saving.takeFirst();
    emit dbNotifyMain(ok);
}
