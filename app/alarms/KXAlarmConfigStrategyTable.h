#pragma once

#include <QList>
#include <QObject>

class KXAlarmConfigStrategy;

/** The SQL of TAlarmConfigStrategy. Stateless; every call waits for its statement on the database thread.
 *  Thread: not the database thread's callbacks. */
class KXAlarmConfigStrategyTable : public QObject
{
public:
    explicit KXAlarmConfigStrategyTable(QObject *parent = nullptr) : QObject(parent) {}

    /** Every strategy; empty when the read fails. Ownership: the caller deletes the strategies. */
    QList<KXAlarmConfigStrategy *> getAllStrategy();
    /** Stores the strategy's name; on success its ID becomes the new row's. Returns whether it was stored. */
    bool addAlarmConfigStrateg(KXAlarmConfigStrategy *strategy);
    /** Deletes the strategy's row. Returns whether the statement ran. */
    bool delAlarmConfigStrateg(const KXAlarmConfigStrategy *strategy);
};
