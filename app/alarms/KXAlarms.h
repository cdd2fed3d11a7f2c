#pragma once

#include <QList>
#include <QString>

#include "settings/KXSqlStatement.h"

class DeviceIteminfo;
class kxChannelData;
class kxDataBase;
struct AlarmCache;
struct EagerAlarm;

/** One row of TChannelAlarmStrategy. */
struct KXChannelAlarmStrategy
{
    quint64 channelId = 0;
    quint64 strategyId = 0;
};

/** What the device model uses of the alarms subsystem: the alarm list, the alarm dialog's list and the
 *  channels' alarm-configuration rows. The alarms subsystem implements it and registers it with
 *  setInstance; until then instance() is null: nothing is added and nothing is read.
 *  Thread: GUI thread, except addAlarmConfig (database thread). */
class KXAlarms
{
public:
    virtual ~KXAlarms() = default;

    /** The registered implementation, or null. */
    static KXAlarms *instance() { return slot(); }
    /** Registers alarms (not owned); null unregisters. */
    static void setInstance(KXAlarms *alarms) { slot() = alarms; }

    /** Adds the alarm row and starts the channel's alarm linkage; logItem becomes the alarm-log statement
     *  for it (KXLog::chAlarm; empty when none is to be written). */
    virtual void addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &logItem) = 0;
    /** Stops and removes the alarm handling of a group channel that is being deleted. */
    virtual void processDelGroupChannel(kxChannelData *channel) = 0;
    /** Stops and removes the alarm handling of every channel of a device that is being deleted. */
    virtual void processDelRealDev(DeviceIteminfo *device) = 0;
    /** Adds an immediate alarm to the alarm dialog's list. */
    virtual void inSertAlarmList(const EagerAlarm &alarm) = 0;
    /** Writes the default alarm-linkage rows of new channels on db (database thread). */
    virtual void addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels) = 0;
    /** Every row of TChannelAlarmStrategy. */
    virtual QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() = 0;

private:
    static KXAlarms *&slot()
    {
        static KXAlarms *registered = nullptr;
        return registered;
    }
};
