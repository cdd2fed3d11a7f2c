// The device-list import of the group tree: staged items of a file, stored in one transaction on the
// database thread, then placed into the tree on the GUI thread.
#include "kxTreeModel.h"
#include "KXDebugLog.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSet>

#include "DataBaseWrap.h"
#include "DeviceIteminfo.h"
#include "KXEquipmentTable.h"
#include "kxDataBase.h"
#include "kxgroupChTable.h"
#include "kxgroupTable.h"

namespace {

constexpr quint64 kRootGroupId = 1;

// Stages item under its file id, replacing an item staged before (nobody else holds it). While an import
// runs the staging belongs to its job: the item is dropped.
template <typename Item> void stage(QMap<quint64, Item *> &map, quint64 fileId, Item *item, bool importing)
{
    if (!item)
        return;
    if (importing) {
        delete item;
        return;
    }
    Item *old = map.value(fileId);
    map.insert(fileId, item);
    if (old != item)
        delete old;
}

} // namespace

void kxTreeModel::stageImportGroup(kxGroupData *group)
{
    stage(m_importGroups, group ? group->getID() : 0, group, m_bImporting);
}

void kxTreeModel::stageImportChannel(kxChannelData *channel)
{
    stage(m_importChannels, channel ? channel->getID() : 0, channel, m_bImporting);
}

void kxTreeModel::stageImportDevice(DeviceIteminfo *device)
{
    stage(m_importDevices, device ? device->m_nDevID : 0, device, m_bImporting);
}

bool kxTreeModel::importDev()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (m_bImporting || !wrap || !wrap->isDataThreadWork())
        return false;
    m_bImporting = true;
    m_importIdMap.clear();
    m_importStoredGroups.clear();
    m_importStoredChannels.clear();
    m_importStoredDevices.clear();
    connect(this, &kxTreeModel::importDBEnd, this, &kxTreeModel::impModelData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // The job reaches the model: its destruction waits for the job (discardImport).
    wrap->postSqlexec([this] { runImportJob(); });
    return true;
}

void kxTreeModel::runImportJob()
{
    kxDataBase *db = kxDataBase::registered();
    kxDataBase transaction;
    // Without a transaction of its own a failed row could not be undone: then nothing is written.
    bool stored = db && transaction.beginTransaction();
    if (stored) {
        stored = importRecursiveGroup(db, kRootGroupId, kRootGroupId) && importRecursiveDevice(db) &&
                 importGroupChannel(db);
        if (stored && !m_importStoredChannels.isEmpty())
            KXEquipmentTable::runNewChannelsHooks(db, m_importStoredChannels);
        if (stored)
            stored = transaction.endTransaction();
        else
            transaction.rollbackTransaction();
    }
    if (!stored)
        KXDebugLog::write("device list import rolled back");
    emit importDBEnd(stored);
}

bool kxTreeModel::importRecursiveGroup(kxDataBase *db, quint64 fileParentId, quint64 newParentId)
{
    if (!db)
        return false;
    // Depth-first with a stack of its own: a file decides how deep the groups go. Each file id is written
    // once, so parent loops in a file end.
    QList<QPair<quint64, quint64>> pending{{fileParentId, newParentId}};
    QSet<quint64> visited{kRootGroupId, fileParentId};
    while (!pending.isEmpty()) {
        const QPair<quint64, quint64> parent = pending.takeLast();
        for (auto it = m_importGroups.cbegin(); it != m_importGroups.cend(); ++it) {
            kxGroupData *group = it.value();
            if (group->m_nParentID != parent.first || visited.contains(it.key()))
                continue;
            visited.insert(it.key());
            group->m_nParentID = parent.second;
            if (!kxgroupTable().addGroup(*group, db))
                return false;
            m_importIdMap.insert(it.key(), qMakePair(group->getID(), quint64(0)));
            m_importStoredGroups << group;
            pending << qMakePair(it.key(), group->getID());
        }
    }
    return true;
}

bool kxTreeModel::importRecursiveDevice(kxDataBase *db)
{
    if (!db)
        return false;
    for (DeviceIteminfo *device : qAsConst(m_importDevices)) {
        const quint64 fileGroupId = device->m_nGroupID;
        if (!m_importIdMap.contains(fileGroupId))
            continue;
        device->m_nGroupID = m_importIdMap.value(fileGroupId).first;
        if (!KXEquipmentTable().addDevice(*device, db))
            return false;
        m_importIdMap[fileGroupId].second = device->m_nDevID;
        m_importStoredDevices << device;
    }
    return true;
}

bool kxTreeModel::importGroupChannel(kxDataBase *db)
{
    if (!db)
        return false;
    for (kxChannelData *channel : qAsConst(m_importChannels)) {
        // A channel names its device by the file's device id: a channel moved into a group of its own
        // shares no group with its device.
        DeviceIteminfo *device = m_importDevices.value(channel->m_nDeviceID);
        if (!m_importIdMap.contains(channel->m_nGroupID) || !device ||
            !m_importStoredDevices.contains(device))
            continue;
        channel->m_nGroupID = m_importIdMap.value(channel->m_nGroupID).first;
        channel->m_nDeviceID = device->m_nDevID;
        if (!kxgroupChTable().addChannel(*channel, db))
            return false;
        m_importStoredChannels << channel;
    }
    return true;
}

void kxTreeModel::impModelData(bool stored)
{
    m_bImporting = false;
    if (stored) {
        for (kxGroupData *group : qAsConst(m_importStoredGroups)) {
            m_importGroups.remove(m_importGroups.key(group));
            fileGroup(group);
            addChild(m_groups.value(group->m_nParentID), group);
        }
        for (kxChannelData *channel : qAsConst(m_importStoredChannels)) {
            m_importChannels.remove(m_importChannels.key(channel));
            fileChannel(channel);
            if (kxGroupData *group = m_groups.value(channel->m_nGroupID))
                addChild(group, channel);
        }
        const bool handedOn = isSignalConnected(QMetaMethod::fromSignal(&kxTreeModel::deviceImported));
        for (DeviceIteminfo *device : qAsConst(m_importStoredDevices)) {
            m_importDevices.remove(m_importDevices.key(device));
            if (handedOn)
                emit deviceImported(device);
            else
                delete device;
        }
    }
    m_importStoredGroups.clear();
    m_importStoredChannels.clear();
    m_importStoredDevices.clear();
    m_importIdMap.clear();
    clearImportData(); // what the job did not store
    emit importFinished(stored);
}

void kxTreeModel::clearImportData()
{
    if (m_bImporting)
        return;
    qDeleteAll(m_importGroups);
    qDeleteAll(m_importChannels);
    qDeleteAll(m_importDevices);
    m_importGroups.clear();
    m_importChannels.clear();
    m_importDevices.clear();
}

void kxTreeModel::discardImport()
{
    if (m_bImporting) {
        if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
            wrap->sendSqlexec([](QSqlQuery *, bool) {}); // runs behind the import job
        m_bImporting = false;
    }
    clearImportData();
}
