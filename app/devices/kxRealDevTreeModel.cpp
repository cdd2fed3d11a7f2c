/*
 * Builds and maintains a tree with one node per listed device and, below it, one node per channel,
 * where the channels carry the check marks. initDeviceModel() adds the devices that have no node
 * yet; removal runs through delChild(), which Synctogroup() and delgroupdevice() call. Two
 * look-ups live beside the tree, m_deviceNodes by device id and m_channelItems for the channel
 * nodes, and forgetSubtree() keeps them from naming items that have left it. A channel node takes
 * its online state from the group tree when it is made.
 */
#include "kxRealDevTreeModel.h"

#include "widgets/CXmlLanguage.h"
#include "DeviceIteminfo.h"
#include "KXDeviceList.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "kxChannelData.h"
#include "kxGroupData.h"
#include "kxTreeModel.h"

namespace {

constexpr int kNotMovedText = 753;
// Channel nodes ask for the sub stream.
constexpr quint64 kChannelNodeStream = 1;

} // namespace

kxRealDevTreeModel::kxRealDevTreeModel(KXDeviceList *devices, kxTreeModel *groups, QObject *parent)
    : kxItemTreeModel(parent), m_devices(devices), m_groups(groups)
{}

kxRealDevTreeModel::~kxRealDevTreeModel() = default;

QVariant kxRealDevTreeModel::data(const QModelIndex &index, int role) const
{
    kxItemData *item = index.column() == 0 ? objectPointFromIndex(index) : nullptr;
    if (!item)
        return QVariant();
    if (role != RealDevCheckRole)
        return itemData(item, role);
    if (item->getTreeItemType() == kxItemData::RealDeviceChannel)
        return QVariant::fromValue<quint64>(item->getDevTreeCheck());
    return kxTreeModel::noCheckBoxText();
}

Qt::ItemFlags kxRealDevTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable |
           Qt::ItemIsEnabled;
}

bool kxRealDevTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    kxItemData *item = index.column() == 0 ? objectPointFromIndex(index) : nullptr;
    if (role != RealDevCheckRole || !item)
        return false;
    // Cut to 16 bits: 2 stays 2, but 65536 would be stored as 0.
    item->setDevTreeCheck(quint16(value.toUInt()));
    emit dataChanged(index, index, {});
    return true;
}

// Appends to out without clearing it; a channelNo of -1 takes every channel of the device.
void kxRealDevTreeModel::getChsForRealDev(quint64 deviceId, QList<kxChannelData *> &out, int channelNo) const
{
    for (kxChannelData *channel : m_channelItems) {
        if (channel->m_nDeviceID == deviceId &&
            (channelNo == -1 || channel->m_nChannelNo == quint64(channelNo)))
            out.append(channel);
    }
}

kxItemData *kxRealDevTreeModel::getGroupByDevID(quint64 deviceId) const
{
    return m_deviceNodes.value(deviceId, nullptr);
}

bool kxRealDevTreeModel::onlineInGroupTree(quint64 deviceId, quint64 number) const
{
    if (!m_groups)
        return false;
    QList<kxChannelData *> same;
    m_groups->getChsForDev(deviceId, same, int(number));
    // Where the group tree gives several matches, the first alone decides; with none the channel
    // counts as offline.
    return !same.isEmpty() && same.first()->isOnline();
}

kxChannelData *kxRealDevTreeModel::makeChannelNode(DeviceIteminfo *device, quint64 number) const
{
    auto *channel = new kxChannelData;
    channel->setTreeItemType(kxItemData::RealDeviceChannel);
    channel->m_nDeviceID = device->m_nDevID;
    channel->m_nChannelNo = number;
    channel->m_nStreamType = kChannelNodeStream;
    channel->setDevName(device->m_strName);
    const auto &name = KXKitServices::treeSources().channelName;
    // The name source is handed the node itself, so the device id, channel number and device name
    // are filled in before this call.
    channel->setTreeItemName(name ? name(channel) : QString());
    channel->setOnline(onlineInGroupTree(device->m_nDevID, number));
    return channel;
}

// Can be called again after the device list has grown: devices that already have a node are
// skipped, so their name and channel count are not refreshed.
void kxRealDevTreeModel::initDeviceModel()
{
    if (!m_devices)
        return;
    const QMap<quint64, DeviceIteminfo *> devices = m_devices->devicesById();
    for (DeviceIteminfo *device : devices) {
        if (!device || m_deviceNodes.contains(device->m_nDevID))
            continue;
        auto *node = new kxGroupData;
        node->setTreeItemType(kxItemData::RealDevice);
        node->setID(device->m_nDevID);
        node->setTreeItemName(device->m_strName);
        m_deviceNodes.insert(device->m_nDevID, node);
        // The node must be in the tree before its channels: getModelIndex() gives an invalid index
        // for an unattached node, and the channel rows would be announced at the top level.
        addDeviceChild(node, nullptr);

        QList<kxItemData *> channels;
        for (int number = 0; number < device->m_nChannelNum; ++number) {
            kxChannelData *channel = makeChannelNode(device, quint64(number));
            m_channelItems.append(channel);
            channels.append(channel);
        }
        if (!channels.isEmpty())
            addDeviceChild(channels, node);
    }
}

void kxRealDevTreeModel::addDeviceChild(kxItemData *item, kxItemData *parent)
{
    kxItemData *owner = parent ? parent : m_root;
    // The row is worked out before the announcement, and the insertion must use the same one. With
    // devices A and C present, B gets row 1.
    const int row = owner->searchInsertPos(item);
    beginInsertRows(getModelIndex(owner), row, row);
    owner->insertChild(item, row);
    endInsertRows();
}

// For an owner without children only: insertChild() replaces the whole list, and the rows are
// announced from 0, so three items give 0 to 2. The items must not be null, since insertChild()
// drops nulls after the count has been announced.
void kxRealDevTreeModel::addDeviceChild(const QList<kxItemData *> &items, kxItemData *parent)
{
    kxItemData *owner = parent ? parent : m_root;
    if (items.isEmpty())
        return;
    beginInsertRows(getModelIndex(owner), 0, items.size() - 1);
    owner->insertChild(items);
    endInsertRows();
}

void kxRealDevTreeModel::updateItemIcon(kxItemData *item)
{
    const QModelIndex index = indexFromObject(item);
    if (index.isValid())
        emit dataChanged(index, index, {});
}

// Emits no dataChanged, so rows already on screen have to be repainted by other means.
void kxRealDevTreeModel::ClearCheck()
{
    for (kxChannelData *channel : qAsConst(m_channelItems))
        channel->setDevTreeCheck(0);
}

void kxRealDevTreeModel::Synctogroup(quint64 deviceId)
{
    // Collected into a separate list first, because each delChild() below removes entries from
    // m_channelItems.
    QList<kxChannelData *> channels;
    getChsForRealDev(deviceId, channels, -1);
    for (kxChannelData *channel : qAsConst(channels))
        delChild(channel, true); // also drops it from the channel list
    kxGroupData *node = m_deviceNodes.take(deviceId);
    if (node && node->parent())
        delChild(node, true);
}

void kxRealDevTreeModel::forgetSubtree(kxItemData *item)
{
    if (auto *channel = qobject_cast<kxChannelData *>(item))
        m_channelItems.removeAll(channel);
    // The entry goes only if it names this very node; another node registered under the same id
    // keeps its place.
    if (item->getTreeItemType() == kxItemData::RealDevice && m_deviceNodes.value(item->getID()) == item)
        m_deviceNodes.remove(item->getID());
    for (int i = 0; i < item->childCount(); ++i)
        forgetSubtree(item->childAt(i));
}

// Takes item out of its parent's rows. With destroy the whole subtree is deleted; without it the
// item survives with no parent and the caller has to delete or attach it. An item that is null,
// has no parent or is not in its parent's list is left alone.
void kxRealDevTreeModel::delChild(kxItemData *item, bool destroy)
{
    kxItemData *owner = parentItem(item);
    const int row = owner ? owner->indexOf(item) : -1;
    if (row < 0)
        return;
    beginRemoveRows(getModelIndex(owner), row, row);
    if (destroy) {
        // Whatever goes with the item must not stay listed here.
        forgetSubtree(item);
        owner->deleteAt(row);
    } else if (owner->removeOne(item)) {
        forgetSubtree(item);
        // Otherwise the old owner would still delete the item along with its own QObject children.
        item->setParent(nullptr);
    } else {
        Msg() << LoadStringFromID(kNotMovedText);
    }
    endRemoveRows();
}

void kxRealDevTreeModel::delgroupdevice(kxItemData *item, bool destroy)
{
    delChild(item, destroy);
}
