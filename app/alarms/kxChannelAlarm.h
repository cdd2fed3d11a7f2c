#pragma once

#include <QMap>
#include <QObject>
#include <QPair>

#include "KXChannelAlarmConfig.h"

class KXChannelAlarmConfigTable;

/** The process-wide linkage map (channel item id, alarm type) -> record, and one saver of it.
 *  The map and its records are touched only on the GUI thread: the load and the default rows of new
 *  channels hand their records over in a queued call, and a save carries copies to the database thread.
 *  Records live until clearAlarmConfig or the end of the process.
 *  Thread: GUI thread. */
class kxChannelAlarm : public QObject
{
    Q_OBJECT
public:
    using Key = QPair<quint64, qint32>;
    using Map = QMap<Key, KXChannelAlarmConfig *>;

    explicit kxChannelAlarm(QObject *parent = nullptr);
    ~kxChannelAlarm() override;

    /** The map (GUI thread). */
    static Map m_alarmChs;
    /** The record of (channel item id, type), or null. */
    static KXChannelAlarmConfig *find(quint64 channelId, qint32 alarmType);
    /** Puts record into the map (owned), replacing and deleting the record stored under its key. */
    static void insertRecord(KXChannelAlarmConfig *record);

    /** Queues the load of every row into the map. */
    void readAlarmConfig();
    /** Queues the save of the changed records; the end shows UI text 720 or 721. */
    void saveAlarmConfig();
    void addAlarmConfigs(KXChannelAlarmConfig *record) { emit addChnConfig(record); }
    /** Deletes every record and empties the map. */
    static void clearAlarmConfig();

signals:
    /** The save has ended (the waiting dialog closes). */
    void StopWaitreq();
    void addChnConfig(KXChannelAlarmConfig *record);

public slots:
    void getDBnotify(bool ok);
    void getSubDBnotify(bool ok);
    void addChnConfigRes(KXChannelAlarmConfig *record);

private:
    KXChannelAlarmConfigTable *m_table;
};
