#pragma once

#include <QList>
#include <QObject>

#include "KXAlarms.h"

/** The SQL of TChannelAlarmStrategy, the channels' strategy assignments. Stateless; every call waits for
 *  its statement on the database thread. Thread: not the database thread's callbacks. */
class KXChannelAlarmStrategyTable : public QObject
{
public:
    explicit KXChannelAlarmStrategyTable(QObject *parent = nullptr) : QObject(parent) {}

    /** The assignments to one strategy; empty when the read fails. */
    QList<KXChannelAlarmStrategy> getChannelAlarmStrategys(quint64 strategyId);
    /** Every assignment; empty when the read fails. */
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys();
    /** Deletes every assignment. Returns whether the statement ran. */
    bool delAllChannelAlarmStrategys();
    /** Assigns the channel to the strategy. Returns whether the row was stored. */
    bool saveChannelAlarmStrategy(quint64 channelId, quint64 strategyId);
};

class QSqlQuery;

/** Adds the strategy tables to a database made before they existed (a schema repair). */
void repairAlarmStrategyTables(QSqlQuery *query);
