#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

#include "EagerAlarm.h"

class DeviceIteminfo;

/** What a device entry asks of the group and real-device trees when its device logs in, goes offline or
 *  reports another channel count. The group tree model implements it and registers itself with
 *  setEntryTrees; without one the entry changes no tree. Thread: GUI thread. */
class KXEntryTrees
{
public:
    virtual ~KXEntryTrees() = default;
    /** Removes the device's channel items numbered count or higher; answers the channel numbers that
     *  still have an item. */
    virtual QSet<int> updateChannels(quint64 devId, int count) = 0;
    /** Stores and shows new channel items of the device: (channel number, name) each, in order. */
    virtual void addChannels(DeviceIteminfo *entry, const QList<QPair<int, QString>> &channels) = 0;
    /** Every channel item of the device in the group tree: (channel number, current name). */
    virtual QList<QPair<int, QString>> channelNames(quint64 devId) const = 0;
    /** Renames the device's channel item numbered ch (stored with the item). */
    virtual void renameChannel(quint64 devId, int ch, const QString &name) = 0;
    virtual void updateChStates(DeviceIteminfo *entry, int ch, bool byChannelState, int flagsOnly) = 0;
    virtual void updateChStatesForRealDev(DeviceIteminfo *entry, int ch, bool byChannelState) = 0;
    virtual void updateGrpIconStatusForDev(DeviceIteminfo *entry) = 0;
    virtual void updateGrpIconStatusForRealDev(DeviceIteminfo *entry) = 0;
    /** Reopens the cells that showed the device's channels. */
    virtual void openPreviewForChLogin(DeviceIteminfo *entry) = 0;
};

/** What a device entry asks of the devices model. The devices model implements it and registers itself
 *  with setEntryDevices; without one nothing is told and no P2P ID conflict can be seen.
 *  Thread: GUI thread. */
class KXEntryDevices
{
public:
    virtual ~KXEntryDevices() = default;
    /** Tells the device list that the connection state of the device changed. */
    virtual void sendDevConnectStatus(quint64 devId) = 0;
    /** The entries of every configured device, in ascending id order. */
    virtual QList<DeviceIteminfo *> entries() const = 0;
};

/** Where immediate alarms (a disk state, a P2P ID conflict) go: the alarm dialog's list. Without one
 *  registered they are not shown. Thread: GUI thread. */
using KXEagerAlarmSink = std::function<void(const EagerAlarm &alarm)>;

/** The registered trees, or null. */
KXEntryTrees *entryTrees();
/** Registers trees (null unregisters); the implementer unregisters before it goes. */
void setEntryTrees(KXEntryTrees *trees);
KXEntryDevices *entryDevices();
void setEntryDevices(KXEntryDevices *devices);
/** The registered sink, or an empty function. */
const KXEagerAlarmSink &eagerAlarmSink();
void setEagerAlarmSink(KXEagerAlarmSink sink);
