#pragma once

#include <functional>

#include "KXAlarms.h"

class KXExtensionTable;
class kxChannelAlarm;

/** The alarms subsystem behind the device model's KXAlarms seam: alarms go to the live alarm model,
 *  deletions stop the channels' linkage, new channels get their default linkage rows.
 *  Thread: GUI thread, except addAlarmConfig (database thread). */
class KXAlarmService : public KXAlarms
{
public:
    static KXAlarmService &instance();

    void addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &logText) override;
    void processDelGroupChannel(kxChannelData *channel) override;
    void processDelRealDev(DeviceIteminfo *device) override;
    /** Hands the alarm to the urgent alarm list when one registered (setUrgentAlarmList); else nothing. */
    void inSertAlarmList(const EagerAlarm &alarm) override;
    void addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels) override;
    /** Every row of TChannelAlarmStrategy; empty when the read fails. Blocks: on the database thread. */
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() override;

    /** The urgent alarm list that takes immediate alarms; an empty function removes it. */
    void setUrgentAlarmList(std::function<void(const EagerAlarm &)> list) { m_urgent = std::move(list); }
    /** The registry's linkage store: the map's loader (made on first use, GUI thread). */
    static kxChannelAlarm *linkage();

private:
    KXAlarmService() = default;
    std::function<void(const EagerAlarm &)> m_urgent;
};

/** Registers the live alarm service: the KXAlarms seam, the default linkage rows of new channels, the
 *  linkage load at start-up (register it before the device and group loads) and the snapshot worker for
 *  the close. */
void registerAlarmService(KXExtensionTable &table);
