#pragma once

#include <QList>
#include <QMap>
#include <QPointer>

#include "KXDeviceTrees.h"
#include "kxItemTreeModel.h"

class DeviceIteminfo;
class KXDeviceList;
class kxChannelData;
class kxGroupData;
class kxItemData;
class kxTreeModel;

/** The devices themselves as a tree: an invisible root, a node per configured device ordered by name,
 *  and under each a node per channel of the device in number order. Built from the devices model, not from
 *  the database; owns its items. Rows grow only through initDeviceModel and shrink through Synctogroup and
 *  delChild/delgroupdevice. Thread: GUI thread. */
class kxRealDevTreeModel : public kxItemTreeModel, public KXDeviceTree
{
    Q_OBJECT
public:
    /** The check state of a channel node (Qt::CheckState as an unsigned number); other nodes answer
     *  the text "UnShowCheckBox". This tree's own role, not the group tree's drop-line role. */
    static constexpr int RealDevCheckRole = 357;

    /** devices: where the configured devices come from; groups: whose channels give the channel nodes'
     *  online flags. Either may be null (no devices; every channel offline). Neither is owned. */
    kxRealDevTreeModel(KXDeviceList *devices, kxTreeModel *groups, QObject *parent = nullptr);
    ~kxRealDevTreeModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** Only RealDevCheckRole on a valid index: stores the value's low 16 bits, emits dataChanged. */
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    /** Appends the device's channel nodes in creation order; only channel number channelNo unless -1. */
    void getChsForRealDev(quint64 deviceId, QList<kxChannelData *> &out, int channelNo) const;
    /** The device node, or null. */
    kxItemData *getGroupByDevID(quint64 deviceId) const;
    QList<kxChannelData *> allChannelItems() const override { return m_channelItems; }

    /** Adds a node for every configured device not shown yet, with its channel nodes. Devices already
     *  shown stay as they were built. */
    void initDeviceModel();
    /** Inserts item at its sorted position under parent (null: the root). */
    void addDeviceChild(kxItemData *item, kxItemData *parent);
    /** Makes items the child list of parent (null: the root), which must have no children yet. */
    void addDeviceChild(const QList<kxItemData *> &items, kxItemData *parent);
    /** dataChanged for the item's row, every role. */
    void updateItemIcon(kxItemData *item);
    /** Unchecks every channel node; emits nothing (the caller refreshes its view). */
    void ClearCheck();
    /** Removes the device's node and channel nodes; a later initDeviceModel shows it again if the devices
     *  model still lists it. */
    void Synctogroup(quint64 deviceId);
    /** Takes an item out of its parent: destroy deletes it, else it lives on without parent (pop-up 753
     *  when the parent does not give it up). Null, parentless or unlisted items change nothing. */
    void delChild(kxItemData *item, bool destroy);
    void delgroupdevice(kxItemData *item, bool destroy);

private:
    kxChannelData *makeChannelNode(DeviceIteminfo *device, quint64 number) const;
    bool onlineInGroupTree(quint64 deviceId, quint64 number) const;
    /** Drops the item and everything below it from the channel list and the device map. */
    void forgetSubtree(kxItemData *item);

    QList<kxChannelData *> m_channelItems;
    QMap<quint64, kxGroupData *> m_deviceNodes;
    KXDeviceList *m_devices = nullptr;
    QPointer<kxTreeModel> m_groups;
};
