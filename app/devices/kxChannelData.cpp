/*
 * Keeps the state of a channel node and turns it into the icon, colour and filter match the trees
 * show. Device reports enter through syncStatusWithDevice, which moves m_nPreviewStatus; icon and
 * color then read it. A playing channel that is lost or falls asleep starts a timer whose end
 * emits videoState(true), unless a return to online stops it first. The login type decides how a
 * status change is announced: by updateListItemIcon in device-login mode, else through the tree
 * model. Lookups outside the item use the KXItemSources hooks, which may be unset.
 */
#include "kxChannelData.h"

#include <QDebug>

#include <kxcommon/TimeScale.h>

#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "devBase.h"
#include "kxTreeModel.h"

kxChannelData::kxChannelData(QObject *parent) : kxItemData(parent)
{
    m_nTreeItemType = Channel;
    m_timer.setSingleShot(true);
    m_timer.setInterval(int(kxcommon::scaledMs(kVideoLossDelayMs)));
    connect(&m_timer, &QTimer::timeout, this, &kxChannelData::onVideoLossTimeout);
}

kxChannelData::~kxChannelData() = default;

QIcon kxChannelData::icon(int role)
{
    if (m_nTreeItemType == FaceLibrary)
        return QIcon();
    const KXItemSources &sources = KXItemSources::get();
    // The preview status is the fallback, and a role replaces it when its own condition holds.
    // With status 2, the map role gives 9 for an online channel on the map, 10 for an offline one,
    // and keeps 2 for a channel not on the map.
    int status = m_nPreviewStatus;
    switch (role) {
    case kxTreeModel::EmapIconRole:
        if (m_bOnMap)
            status = m_bOnline ? MapOnline : MapOffline;
        break;
    case kxTreeModel::LocalRecordIconRole:
        if (m_nLocalRecordPlanID != -1)
            status = m_bOnline ? LocalRecordOnline : LocalRecordOffline;
        break;
    case kxTreeModel::StatusIconRole:
        break;
    default:
        m_icon = sources.channelIcon ? sources.channelIcon(m_bOnline, m_nDome) : QIcon();
        return m_icon;
    }
    m_icon = sources.channelIconForStatus ? sources.channelIconForStatus(status, m_nDome) : QIcon();
    return m_icon;
}

QString kxChannelData::color()
{
    // Red is kept for alarms: a channel that merely plays must not read as one in trouble. Each colour
    // reads at 4.5:1 or more on the trees' white rows.
    switch (m_nPreviewStatus) {
    case OnlineShown:
        return styledColor(QStringLiteral("#00703c"));
    case Alarm:
    case AlarmWhileShown:
        return styledColor(QStringLiteral("#c00000"));
    case Offline:
    case LostWhileShown:
        return styledColor(QStringLiteral("#6b6b6b"));
    case Asleep:
        return styledColor(QStringLiteral("#4f5f8a"));
    // Online lands here, as does a number outside the enum.
    default:
        return styledColor(QStringLiteral("#2d3e50"));
    }
}

QString kxChannelData::itemName() const
{
    return m_strName;
}

bool kxChannelData::compare(const QRegExp &regExp, int rexType)
{
    switch (rexType) {
    case FilterNames:
    case FilterChannelNames:
        return nameMatches(regExp);
    case FilterGroupNames:
        return false;
    case FilterLocalRecord: {
        const std::function<bool(kxChannelData *)> &right = KXItemSources::get().localRecordScheduleRight;
        // Without a hook the right counts as granted; with one, a refusal rejects the channel
        // before its name is tested.
        return (!right || right(this)) && nameMatches(regExp);
    }
    default:
        return true;
    }
}

DeviceIteminfo *kxChannelData::getDevice() const
{
    const KXItemSources &sources = KXItemSources::get();
    if (KXAppSettings::loginType() != 0)
        return sources.devForDevLogin ? sources.devForDevLogin() : nullptr;
    // Once this hook is set its answer is final: a null from it does not fall back to m_device.
    if (sources.deviceById)
        return sources.deviceById(m_nDeviceID);
    return m_device;
}

QString kxChannelData::getDeviceName() const
{
    const DeviceIteminfo *device = getDevice();
    return device ? device->m_strName : QString();
}

void kxChannelData::setPreviewStatus(int status, bool update)
{
    KXDebugLog::write("setPreviewStatus channel name: %s ChNO: %llu m_nPreviewStatus: %d update: %s",
                      qPrintable(m_strName), static_cast<unsigned long long>(m_nChannelNo), int(status),
                      update ? "true" : "false");
    m_nPreviewStatus = status;
    // In this mode update is ignored and the list row is told on each call.
    if (KXAppSettings::loginType() != 0) {
        emit updateListItemIcon(int(m_nChannelNo));
        return;
    }
    if (!update)
        return;
    if (kxTreeModel *model = kxTreeModel::liveModel(m_modelIndex.model()))
        model->updateItemIcon(this);
}

void kxChannelData::setLocalRecording(bool recording)
{
    if (m_bLocalRecording == recording)
        return;
    m_bLocalRecording = recording;
    if (kxTreeModel *model = kxTreeModel::liveModel(m_modelIndex.model()))
        model->updateItemIcon(this);
    emit localRecordingChanged(recording);
}

void kxChannelData::syncStatusWithDevice(int state)
{
    switch (state) {
    case DeviceOnline:
        // An online report must not lower a playing channel from OnlineShown (2) to Online (1).
        if (m_nPreviewStatus == OnlineShown)
            break;
        // Example: a playing channel (2) is lost, becomes 3 and starts the timer. An online report
        // before the timer ends stops it and sets 1, so videoState(false) can arrive without a
        // videoState(true) before it.
        if (m_nPreviewStatus == LostWhileShown || m_nPreviewStatus == Asleep) {
            // Back within the delay: the loss it would report is over.
            m_timer.stop();
            m_nPreviewStatus = Online;
            if (KXAppSettings::loginType() == 0)
                emit videoState(false);
        }
        m_nPreviewStatus = Online;
        break;
    case DeviceOffline:
        m_nPreviewStatus = Offline;
        m_alarmList.clear();
        break;
    case DeviceLost:
        if (m_nPreviewStatus == OnlineShown || m_nPreviewStatus == AlarmWhileShown) {
            m_nPreviewStatus = LostWhileShown;
            // Calling start() on a running timer would restart it; the check keeps the first
            // deadline.
            if (!m_timer.isActive())
                m_timer.start();
        } else {
            m_nPreviewStatus = Offline;
        }
        m_alarmList.clear();
        break;
    case DeviceAsleep:
        // Sleep uses the same delay as a loss, but leaves the alarm list as it is, unlike the
        // offline and lost cases.
        if (m_nPreviewStatus == OnlineShown && !m_timer.isActive())
            m_timer.start();
        m_nPreviewStatus = Asleep;
        break;
    default:
        return;
    }
    if (KXAppSettings::loginType() != 0)
        emit updateListItemIcon(int(m_nChannelNo));
}

void kxChannelData::onVideoLossTimeout()
{
    if (m_nPreviewStatus == Asleep || m_nPreviewStatus == LostWhileShown)
        KXDebugLog::write("timeout stop: ch: %s", qPrintable(m_strName));
    m_timer.stop();
    emit videoState(true);
}

void kxChannelData::synChnAndRecordStatus(int state, int recordState)
{
    m_bOnline = state == DeviceOnline;
    // The record state counts while online: state 2 with recordState 1 stores false and 0.
    m_nRecordState = m_bOnline ? recordState : 0;
}

void kxChannelData::updateAlarmList(int alarmType, bool add)
{
    if (add)
        m_alarmList.append(alarmType);
    else
        m_alarmList.removeOne(alarmType);
}

void kxChannelData::stopRemoteRecordSearch(devBase *device, quint64 which)
{
    if (!device)
        return;
    // Takes the member by reference so that clearing reaches it, and stops first because the call
    // needs the handle. kxDev ignores a null one, so a search that was not started does no harm
    // here.
    auto stop = [device](void *&session) {
        device->stopRecordSearch(static_cast<kx_session_handle>(session));
        session = nullptr;
    };
    switch (which) {
    case 0:
        stop(m_recordDayID);
        break;
    case 1:
        stop(m_recordMonID);
        break;
    case 2:
        stop(m_recordDayID);
        stop(m_recordMonID);
        break;
    default:
        break;
    }
}

void kxChannelData::setLocalPbChannelData(kxItemData *from)
{
    if (!from)
        return;
    m_nID = from->getID();
    m_strName = from->m_strName;
    m_strGroupName = from->m_strGroupName;
    m_strDevName = from->m_strDevName;
    // A node that is no channel has no group or device id to give, so the old ones stay.
    if (auto *channel = qobject_cast<kxChannelData *>(from)) {
        m_nGroupID = channel->m_nGroupID;
        m_nDeviceID = channel->m_nDeviceID;
    }
}
