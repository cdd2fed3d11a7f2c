#pragma once

#include <QList>
#include <QObject>

class KXAlarmConfig;

/** The SQL of TAlarmConfig. Stateless; every call waits for its statement on the database thread.
 *  Thread: not the database thread's callbacks. */
class KXAlarmConfigTable : public QObject
{
public:
    explicit KXAlarmConfigTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Every configuration; empty when the read fails. Ownership: the caller deletes them. */
    QList<KXAlarmConfig *> getAllStrategys();
    /** Stores the configuration; on success its ID becomes the new row's. Returns whether it was stored. */
    bool addAlarmStrategy(KXAlarmConfig *config);
    /** Deletes every configuration row of the strategy. Returns whether the statement ran. */
    bool delAlarmStrategy(quint64 strategyId);
    /** Writes the triggers, times, sound path and picture count of the row of the configuration's strategy
     *  and alarm type. Returns whether the statement ran. */
    bool modifyAlarmStrategy(const KXAlarmConfig *config);
};
