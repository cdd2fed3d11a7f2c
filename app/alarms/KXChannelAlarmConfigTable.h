#pragma once

#include <QList>
#include <QObject>
#include <QVector>

#include "KXChannelAlarmConfig.h"
#include "settings/KXSqlStatement.h"

class kxChannelData;
class kxDataBase;

/** The SQL of TChannelAlarmConfig. The object lives on the GUI thread; its queued operations run on the
 *  database thread and answer on the GUI thread, in the order they were queued. */
class KXChannelAlarmConfigTable : public QObject
{
    Q_OBJECT
public:
    explicit KXChannelAlarmConfigTable(QObject *parent = nullptr);

    /** Queues the read of every row, after the missing rows of the stored devices' channels are made
     *  (all switched off); the rows are put into the linkage map on the GUI thread, then dbNotifySub(ok)
     *  follows. Blocks: no. */
    void getAllChannelAlarmConfigs();
    /** Queues the save of copies of the map's changed records in one transaction; dbNotifyMain(ok) follows
     *  on the GUI thread, ok only when every UPDATE and the commit succeeded (a failed commit is rolled
     *  back). lastSaved() then holds the copies it wrote. Blocks: no. */
    void modifyChannelAlarmConfig();
    /** The copies the last answered save wrote (GUI thread, valid in the slots of dbNotifyMain). */
    const QVector<KXChannelAlarmValues> &lastSaved() const { return m_lastSaved; }

    static KXSqlStatement getAddSql(const KXChannelAlarmValues &record);
    static KXSqlStatement getModifySql(const KXChannelAlarmValues &record);
    /** Inserts the five default rows (types 0, 1, 2, 8, 4) of each channel on db; the rows that were
     *  stored go into the linkage map on the GUI thread. A failed INSERT leaves that row out.
     *  Thread: the thread of db (the database thread). */
    static void addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels);
    /** Inserts the default rows that the stored devices' channels lack, on db. Returns whether the
     *  statement ran. Thread: the thread of db. */
    static bool addMissingRows(kxDataBase *db);
    /** Deletes the row with this key on db; the map is not touched. Thread: the thread of db. */
    static bool delChannelAlarmConfig(kxDataBase *db, quint64 id);

    /** The linkage kinds that have rows, in insertion order. */
    static constexpr qint32 kRowTypes[] = {ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_PIR,
                                           ALARM_INTELLIGENT};

signals:
    void dbNotifyMain(bool ok);
    void dbNotifySub(bool ok);

private:
    void loaded(const QVector<KXChannelAlarmValues> &rows, bool ok);
    void saved(bool ok);

    QList<QVector<KXChannelAlarmValues>> m_saving; // oldest first
    QVector<KXChannelAlarmValues> m_lastSaved;
};
