#include "KXEquipmentModel.h"

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/KXAlarms.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXEquipmentTable.h"
#include "logs/KXLog.h"
#include "devices/KXLoginQueue.h"
#include "devices/kxItemData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

namespace {

// The root group; a device's own group always lies below it.
constexpr quint64 kRootGroupId = 1;
// Column titles by column; column 0 has a blank.
constexpr int kHeaderTextIds[KXEquipmentModel::kColumnCount] = {0,   157, 746, 726, 727, 728,
                                                                268, 747, 748, 580, 817};

} // namespace

KXEquipmentModel::KXEquipmentModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_logins(new KXLoginQueue(KXLoginQueue::kMaxInFlight, KXLoginQueue::kOutcomeLimitMs, this))
{
    m_headerTexts << QStringLiteral(" ");
    for (int column = kColNumber; column < kColumnCount; ++column)
        m_headerTexts << LoadStringFromID(kHeaderTextIds[column]);
    KXItemSources sources = KXItemSources::get();
    sources.deviceById = [this](quint64 id) { return getDevItemByID(id); };
    KXItemSources::set(sources);
}

KXEquipmentModel::~KXEquipmentModel()
{
    KXItemSources sources = KXItemSources::get();
    sources.deviceById = nullptr;
    KXItemSources::set(sources);
    // Loaded records that never reached the list have no parent.
    qDeleteAll(m_loaded);
}

void KXEquipmentModel::setTrees(kxTreeModel *groups, kxRealDevTreeModel *realDevices)
{
    if (m_groups)
        disconnect(m_groups, &kxTreeModel::deviceImported, this, &KXEquipmentModel::addDeviceInfo);
    m_groups = groups;
    m_realDevices = realDevices;
    // Devices of an imported list are listed (and log in) like added ones, without a reload.
    if (m_groups)
        connect(m_groups, &kxTreeModel::deviceImported, this, &KXEquipmentModel::addDeviceInfo);
}

void KXEquipmentModel::InitData(QObject *receiver)
{
    KXEquipmentTable().getDevices(m_loaded, receiver);
}

void KXEquipmentModel::InitListParam()
{
    // The load builds each record for this thread already, so the records are taken over as they are.
    for (DeviceIteminfo *record : qAsConst(m_loaded)) {
        record->setParent(this);
        // Shown at once; the row takes the text with the next write of the login.
        fillTypeTexts(*record);
        m_deviceList.append(record);
    }
    m_loaded.clear();
    m_inOrder = false;
    m_idMap.clear();
    m_nameMap.clear();
    for (DeviceIteminfo *record : qAsConst(m_deviceList)) {
        m_idMap.insert(record->m_nDevID, record);
        m_nameMap.insert(record->m_strName, record->m_nDevID);
    }
}

DeviceIteminfo *KXEquipmentModel::getDeviceByRow(int row) const
{
    return m_deviceList.value(row, nullptr);
}

DeviceIteminfo *KXEquipmentModel::getDevItemByID(quint64 id) const
{
    return m_idMap.value(id, nullptr);
}

DeviceIteminfo *KXEquipmentModel::getDevItemByGrpID(quint64 groupId) const
{
    for (auto it = m_deviceList.crbegin(); it != m_deviceList.crend(); ++it) {
        if ((*it)->m_nGroupID == groupId)
            return *it;
    }
    return nullptr;
}

bool KXEquipmentModel::getDeviceAddStatus(const QString &p2pId, const QString &address, int port) const
{
    for (const DeviceIteminfo *device : m_deviceList) {
        if ((!p2pId.isEmpty() && device->m_strP2PID == p2pId) ||
            (device->m_strAddress == address && device->m_nPort == port))
            return true;
    }
    return false;
}

QList<DeviceIteminfo *> KXEquipmentModel::getSupportFaceOPDev() const
{
    QList<DeviceIteminfo *> out;
    for (DeviceIteminfo *device : m_deviceList) {
        if (device->m_bSupportFaceOP)
            out.append(device);
    }
    return out;
}

QList<DeviceIteminfo *> KXEquipmentModel::getSupportRemoteLogOPDev() const
{
    QList<DeviceIteminfo *> out;
    for (DeviceIteminfo *device : m_deviceList) {
        if (device->m_pParamWrap && device->m_pParamWrap->isSupportRemoteLogOP())
            out.append(device);
    }
    return out;
}

bool KXEquipmentModel::hasDevPlaying()
{
    m_playingDevices.clear();
    for (DeviceIteminfo *device : qAsConst(m_deviceList)) {
        if (device->m_nCheckState != Qt::Checked)
            continue;
        bool playing = false; // false: only asks, closes nothing
        device->delChannel(quint64(-1), playing);
        if (playing)
            m_playingDevices.append(device);
    }
    return !m_playingDevices.isEmpty();
}

bool KXEquipmentModel::hasDevOpenFaceIDOP() const
{
    return std::any_of(m_deviceList.cbegin(), m_deviceList.cend(), [](const DeviceIteminfo *device) {
        return device->m_nCheckState == Qt::Checked && device->m_bOpenFaceIDOP;
    });
}

void KXEquipmentModel::resetP2PNet()
{
    for (DeviceIteminfo *device : qAsConst(m_idMap)) {
        if (device->isP2pLogin())
            device->resetP2PNet();
    }
}

void KXEquipmentModel::sendDevConnectStatus(quint64 id)
{
    emitRowChanged(getDevItemByID(id));
    emit devConnectStatusChange(id);
}

void KXEquipmentModel::clearDeletionScratch()
{
    if (m_groups)
        m_groups->clearAllGroupIDs();
    m_removedDeviceIds.clear();
    m_removedChannelIds.clear();
    m_removedGroupIds.clear();
}

void KXEquipmentModel::takeOutDevice(DeviceIteminfo *record)
{
    const quint64 id = record->m_nDevID;
    emit delDevForVMSOpReq(id);
    // A device row without a group of its own (0, the column's default) or naming the root group would
    // collect the root group and everything below it: the deletion would take the whole tree with it.
    if (m_groups && record->m_nGroupID > kRootGroupId)
        m_groups->getAllGroupID(record->m_nGroupID);
    if (KXAlarms *alarms = KXAlarms::instance())
        alarms->processDelRealDev(record);
    // The entry's destructor does not log out: the device's sessions and talk end here, before the row goes.
    m_logins->remove(record);
    record->logout();
    if (m_groups)
        m_groups->delChnByDevID(id, m_removedChannelIds);
    if (m_realDevices)
        m_realDevices->Synctogroup(id);
    m_idMap.remove(id);
    m_nameMap.remove(record->m_strName);
    if (KXLog *log = KXLog::instance())
        log->DelDeviceOperation(record);
    m_deviceList.removeOne(record);
    // Holders of the pointer (channel items, pages) keep a QPointer or drop it with this deletion.
    record->deleteLater();
}

QList<quint64> KXEquipmentModel::dropCollectedGroups()
{
    QList<quint64> ids = m_groups ? m_groups->getAllGroupIDs().keys() : QList<quint64>(); // ascending
    if (m_groups) {
        m_groups->delChnByGroupID(m_removedChannelIds, ids);
        for (quint64 groupId : qAsConst(ids))
            m_groups->delGroup(groupId, false);
    }
    return ids;
}

void KXEquipmentModel::deleteDeviceInfo(int row)
{
    DeviceIteminfo *record = getDeviceByRow(row);
    if (!record)
        return;
    clearDeletionScratch();
    const quint64 id = record->m_nDevID;
    takeOutDevice(record);
    m_removedGroupIds = dropCollectedGroups();
    KXEquipmentTable().deleteDevice(id, m_removedGroupIds, m_removedChannelIds, this);
    if (m_groups)
        emit m_groups->UpdataConfig();
    // The table never shows a record that has left the list.
    SetDeviceInfo(0);
}

void KXEquipmentModel::deletepartInfo(QObject *receiver)
{
    clearDeletionScratch();
    const QList<DeviceIteminfo *> devices = m_deviceList;
    for (DeviceIteminfo *record : devices) {
        if (record->m_nCheckState != Qt::Checked)
            continue;
        m_removedDeviceIds.append(record->m_nDevID);
        takeOutDevice(record);
    }
    if (m_removedDeviceIds.isEmpty())
        return;
    m_removedGroupIds = dropCollectedGroups();
    KXEquipmentTable().deleteDevices(m_removedGroupIds, m_removedDeviceIds, m_removedChannelIds, receiver);
    if (m_groups)
        emit m_groups->UpdataConfig();
    SetDeviceInfo(0);
}
