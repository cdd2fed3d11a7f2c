#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include "KXLocalRecord.h"

class kxChannelData;
class kxDataBase;

/** The channels' schedule rows (table TLocalRecordSchedule): each channel's strategy, check mark and
 *  started flag, at most one row per channel. Every value is bound. The queued jobs copy the channels'
 *  values when they are queued, so the channel items need not outlive them.
 *  Thread: the object's thread (it emits there), any but the database thread. */
class KXLocalRecordScheduleTable : public QObject
{
    Q_OBJECT
public:
    explicit KXLocalRecordScheduleTable(QObject *parent = nullptr);
    ~KXLocalRecordScheduleTable() override;

    /** The rows of one strategy. Blocks. */
    QList<KXLocalRecordPlan> getLocalRecordSchedules(quint64 strategyId);
    /** Every row. Blocks. */
    QList<KXLocalRecordPlan> getAllLocalRecordPlans();
    /** The same on the database thread with its connection; ok tells whether the statement ran. */
    static QList<KXLocalRecordPlan> getAllLocalRecordPlans(kxDataBase *db, bool *ok = nullptr);
    /** Deletes every row. Returns whether the statement ran. Blocks. */
    bool delAllLocalRecordSchedules();
    /** Queues the deletion of the listed channels' rows, in one transaction. */
    bool delPartLocalRecodSchedules(const QList<quint64> &channelIds);
    /** Queues the insertion of a row per channel in ascending id order; dbSaveNotify(0, all inserted)
     *  follows on this object's thread. */
    void saveLocalRecordSchedule(const QMap<quint64, kxChannelData *> &channels);
    /** Writes the check mark and started flag of each channel's row in one transaction. Blocks. */
    void modifyLocalRecordSchedule(const QMap<quint64, kxChannelData *> &channels);

signals:
    void dbSaveNotify(int kind, bool ok);
};
