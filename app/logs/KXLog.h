#pragma once

#include <QString>
#include <QVector>

class DeviceIteminfo;
class QDateTime;
class kxChannelData;
class kxGroupData;

/** The operation and alarm log writers that the device model and the live view use. The logs subsystem
 *  implements it and registers its writer with setInstance; until then instance() is null and nothing is
 *  written. Each writer adds one entry for the current user.
 *  Thread: GUI thread. */
class KXLog
{
public:
    virtual ~KXLog() = default;

    /** The registered writer, or null. */
    static KXLog *instance() { return slot(); }
    /** Registers writer (not owned); null unregisters. */
    static void setInstance(KXLog *writer) { slot() = writer; }

    virtual void AddGroupOperation(kxGroupData *group) = 0;
    virtual void ModifyGroupOperation(kxGroupData *group) = 0;
    /** group is null when the deleted id named no group. */
    virtual void DelGroupOperation(kxGroupData *group) = 0;
    virtual void AddGroupChannelOperation(kxChannelData *channel) = 0;
    /** channel is null when the deleted id named no channel. */
    virtual void DelGroupChannelOperation(kxChannelData *channel) = 0;
    /** A configured device was deleted. */
    virtual void DelDeviceOperation(DeviceIteminfo *device) = 0;
    /** A device was added or its stored settings changed; writers that keep no such entries ignore it. */
    virtual void AddDeviceOperation(DeviceIteminfo *device) { (void)device; }
    virtual void ModifyDeviceOperation(DeviceIteminfo *device) { (void)device; }
    virtual void PtzCtr(kxChannelData *channel) = 0;
    virtual void StartNetworkPreviewOperation(kxChannelData *channel) = 0;
    virtual void StopNetworkPreviewOperation(kxChannelData *channel) = 0;
    /** Writes every line as an alarm log entry through the database thread. */
    virtual void addAlarmLog(const QVector<QString> &lines) = 0;
    /** The alarm-log line of a channel alarm of type at time, for the caller to hand to addAlarmLog; empty
     *  for kinds that are not logged. Writers that keep no alarm log answer empty. */
    virtual QString chAlarm(int type, kxChannelData *channel, const QDateTime &time)
    {
        (void)type;
        (void)channel;
        (void)time;
        return QString();
    }
    /** The operator opened a device's own configuration pages; writers that keep no such entries ignore it.
     */
    virtual void SetDeviceParameter(DeviceIteminfo *device) { (void)device; }

private:
    static KXLog *&slot()
    {
        static KXLog *registered = nullptr;
        return registered;
    }
};
