#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "KXChannelAlarmConfig.h"

class KXAlarmConfig;
class KXAlarmConfigStrategy;
class QListWidget;
class kxChannelData;

/** The alarm strategies and their per-type configurations, read once from the database and mirrored there
 *  on every change. Strategies and configurations are listed in the order read or added; the manager owns
 *  them. Failures are shown to the operator as message pop-ups.
 *  Thread: GUI thread; every statement waits for the database thread. */
class KXAlarmConfigModelMng : public QObject
{
public:
    /** Reads every strategy, configuration and channel assignment; the assignments go to the group tree's
     *  channel items. One per process is reached through getAlarmConfigModelMng; tests make their own. */
    explicit KXAlarmConfigModelMng(QObject *parent = nullptr);
    ~KXAlarmConfigModelMng() override;

    /** The process's manager, made on the first call (any thread) and deleted at exit; null afterwards. */
    static KXAlarmConfigModelMng *getAlarmConfigModelMng();

    /** Appends an item per strategy to list (not cleared first); an empty store first gets one strategy. */
    void changeAlarmConfigStrategysToListWidget(QListWidget *list);
    /** Stores a strategy of that name with its four configurations. Returns it (owned by the manager), or
     *  null when it could not be stored. */
    KXAlarmConfigStrategy *addAlarmConfigStrategy(const QString &name);
    /** Stores the default configurations of types 0, 1, 2 and 8 for strategy. Returns whether all four were
     *  stored; otherwise none of its configurations stays in memory. */
    bool addAlarmConfig(KXAlarmConfigStrategy *strategy);
    /** Deletes the strategy at position with its configurations (rows and memory). Returns whether its row
     *  was deleted; the strategy then leaves the list. */
    bool delAlarmConfigStrategy(int position);
    /** Drops the strategy's configurations from memory. Returns whether more than two were dropped. */
    bool delAlarmConfig(const KXAlarmConfigStrategy *strategy);
    /** The configurations of the strategy at position, filled up to four with new default ones, which have
     *  ID 0 and are owned by the caller. Empty for a position outside the list. */
    QList<KXAlarmConfig *> getAlarmConfig(int position);
    /** Writes the configuration's settings to its row. Returns whether the statement ran. */
    bool SaveAlarmConfig(const KXAlarmConfig *config);
    /** The configuration of the channel's strategy for type, or null. */
    KXAlarmConfig *getAlarmCoconfig(const kxChannelData *channel, ALARM_TYPE type) const;
    /** Every configuration of the channel's strategy; empty for a null channel. */
    QList<KXAlarmConfig *> getAlarmCoconfigs(const kxChannelData *channel) const;
    /** The strategy with that ID, or null. */
    KXAlarmConfigStrategy *SearchAlarmStrategyById(quint64 id) const;

    const QList<KXAlarmConfigStrategy *> &strategies() const { return m_strategies; }
    const QList<KXAlarmConfig *> &configs() const { return m_configs; }

    /** The alarm types that get a configuration per strategy, in storing order. */
    static constexpr ALARM_TYPE kConfigTypes[] = {ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_PIR};

private:
    QList<KXAlarmConfigStrategy *> m_strategies;
    QList<KXAlarmConfig *> m_configs;
};
