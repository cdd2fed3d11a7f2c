#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>

#include <functional>

#include "KXDeviceTrees.h"
#include "kxChannelData.h"
#include "kxGroupData.h"
#include "kxItemTreeModel.h"

/** The application-wide model of the group tree: the root group (id 1), its groups and sub-groups and the
 *  channels placed in them, as stored in TGroup and TGroupChannel. It owns the items (through the
 *  invisible root) and answers every page's look-ups of channel and group items; the service registry
 *  makes it as "kx_treeModel". Additions, renames and moves write the row first and change the tree only
 *  when that succeeded. Column 0 only.
 *  Thread: GUI thread; the start-up reads fill the maps handed to them on the database thread, and the
 *  model touches them again only after their posted answers. */
class kxTreeModel : public kxItemTreeModel, public KXGroupTree
{
    Q_OBJECT
public:
    /** The roles of the group tree beside Qt's display, decoration, tool tip and text colour. */
    enum Role : int
    {
        DropLineRole = 357,             ///< at the drop mark: whether the line is drawn above the row
        RowMarkRole = 358,              ///< at the second mark: its flag
        PlaybackCheckRole = 359,        ///< channel: remote-playback check; others "UnShowCheckBox"
        StatusIconRole = 360,           ///< the channel icon of the preview status
        FaceDevCheckRole = 361,         ///< root group: "UnShowCheckBox"; others the face-device check
        RightsCheckRole = 362,          ///< root group: "UnShowCheckBox"; others the rights check
        AlarmConfigCheckRole = 363,     ///< the alarm-configuration check
        GroupOnlineIconRole = 364,      ///< no data; a group's icon under it is the online icon
        LocalRecordCheckRole = 365,     ///< the local-record check
        LocalPlaybackCheckRole = 366,   ///< channel: local-playback check; others "UnShowCheckBox"
        LocalRecordIconRole = 367,      ///< the local-record channel icon
        EmapIconRole = 368,             ///< the e-map channel icon
        PicturePlaybackCheckRole = 369, ///< channel: picture-playback check; others "UnShowCheckBox"
    };
    /** What a check role answers for a row without a check box. */
    static QString noCheckBoxText() { return QStringLiteral("UnShowCheckBox"); }

    explicit kxTreeModel(QObject *parent = nullptr);
    ~kxTreeModel() override;

    /** The live group tree model behind an index's model, or null (another model, or none). */
    static kxTreeModel *liveModel(const QAbstractItemModel *model);

    // ---- model (rows, parents and index look-ups: kxItemTreeModel) --------------------------------
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // ---- look-ups (answers from the maps, in id order) ------------------------------------------
    kxItemData *objectPointFromIndex(const QModelIndex &index) const override
    {
        return kxItemTreeModel::objectPointFromIndex(index);
    }
    /** Within a model reset, item becomes the only child of the invisible root. */
    void InitRootChild(kxItemData *item);
    kxGroupData *getGroupByGrpID(quint64 id) const { return m_groups.value(id); }
    kxChannelData *getChForID(quint64 id) const { return m_channels.value(id); }
    QMap<quint64, kxChannelData *> getmChannel() const { return m_channels; }
    QList<kxGroupData *> getAllGroup() const { return m_groups.values(); }
    /** Appends every channel of the device, or only those numbered channelNo unless it is -1. */
    void getChsForDev(quint64 deviceId, QList<kxChannelData *> &out, int channelNo) const;
    /** Every channel below item, depth-first, with its group and device names refreshed; channels whose
     *  group or device is unknown are left out. */
    QList<kxChannelData *> getAllChannel(kxItemData *item) const;
    /** Repaints item's row, all roles. */
    void updateItemIcon(kxItemData *item);
    /** Disabled items have no flags (the views show them greyed and inert). */
    void SetItemDisable(bool disable);
    /** The drop mark and the second row mark the group tree view sets while the operator drags. */
    void setDropMark(const QModelIndex &index, bool lineAbove);
    void setRowMark(const QModelIndex &index, bool flag);

    // ---- start-up load --------------------------------------------------------------------------
    /** Empties the maps and queues the reads of TGroup and TGroupChannel; each answers receiver with a
     *  posted database event (KXEvDbGroup, KXEvDbGroupChannel). */
    void InitData(QObject *receiver);
    /** Replaces the loaded group rows by items of the GUI thread, filed by parent id. */
    void copyGroupData(QMap<quint64, kxGroupData *> &groups, bool fillParents);
    /** Replaces the loaded channel rows by items of the GUI thread. */
    void copyChannelData();
    /** Hands the answer of a start-up read (KXEvDbGroup or KXEvDbGroupChannel) to its copy step. */
    void copyLoadedRows(int eventType);
    /** Builds the tree from the loaded maps: group 1 as root group and everything below it; without a
     *  group 1 the tree stays empty. */
    void initModel();
    /** Places the groups of map (except 1) and their channels (of the import map on import). */
    void insertGroupAndChsData(QMap<quint64, kxGroupData *> &map, bool fromImport);
    /** Places the channels of group under it, sorted. */
    void insertChannelData(kxGroupData *group, bool fromImport);

    // ---- tree primitives ------------------------------------------------------------------------
    /** Inserts item under parent (the root group for null) at its sorted position. */
    void addChild(kxItemData *parent, kxItemData *item);
    void addChild(const QModelIndex &parent, kxItemData *item);
    /** Inserts item under parent (the invisible root for null) at its sorted position. */
    void addDeviceChild(kxItemData *item, kxItemData *parent);
    /** items become parent's child list. */
    void addDeviceChild(QList<kxItemData *> items, kxItemData *parent);
    /** Takes item out of its parent; destroy deletes it, else it is kept without parent. */
    void delChild(kxItemData *item, bool destroy);
    void delgroupdevice(kxItemData *item, bool destroy);

    // ---- groups ---------------------------------------------------------------------------------
    /** Files group (writing its row first with toDatabase) and places it under its parent. False when
     *  the row could not be written; nothing changes then. */
    bool addGroup(kxGroupData *group, bool toDatabase);
    /** Writes the group's row (name and parent); the rows of the tree are not touched. */
    bool modGroup(kxGroupData *group);
    /** Deletes the row and the group's item. */
    void delGroup(quint64 id);
    /** Deletes the group's item only (its rows are gone already). */
    void delGroup(quint64 id, bool);
    /** Collects id and every group below it into getAllGroupIDs(). */
    void getAllGroupID(quint64 id);
    const QMap<quint64, quint64> &getAllGroupIDs() const { return m_groupIds; }
    void clearAllGroupIDs() { m_groupIds.clear(); }

    // ---- channels -------------------------------------------------------------------------------
    /** Writes the row (with toDatabase) and places the channel under its group. False when the row
     *  could not be written or the group is unknown. */
    bool addChannel(kxChannelData *channel, bool toDatabase);
    /** Places channels whose rows exist already; answers whether the last one was placed. */
    bool addChannel(QList<kxChannelData *> channels);
    /** Writes the channel's row. */
    bool modChannel(kxChannelData *channel);
    /** Deletes the row and the channel's item. */
    void delChannel(quint64 id);
    /** Deletes the rows in one database job answered to receiver, and the items at once. */
    void delChannels(QList<quint64> ids, QObject *receiver);
    /** Deletes the device's channels numbered channelCount and above; answers the others' numbers. */
    QMap<quint64, bool> updateChannels(quint64 deviceId, int channelCount);
    /** Drops the device's channel items (the devices model deleted their rows) and adds their ids. */
    void delChnByDevID(quint64 deviceId, QList<quint64> &removedIds);
    /** Drops the channel items of the groups (rows deleted by the devices model) and adds their ids. */
    void delChnByGroupID(QList<quint64> &removedIds, QList<quint64> &groupIds);
    void delDevGroup(kxItemData *) {}

signals:
    /** Channel ids that no longer exist (for the e-maps). */
    void deleteItemForhotSpotDeleted(QList<quint64> ids);
    /** Emitted through the model by the devices model after it deleted devices. */
    void UpdataConfig();

public slots:
    /** A drop onto the item at to. */
    void dragInModRes(QModelIndex from, QModelIndex to);
    /** A drop beside the item at to. */
    void dragItemRes(QModelIndex from, QModelIndex to);

private:
    /** The group's id as new parent id written first; moves the row. */
    bool moveGroupUnder(kxGroupData *group, kxItemData *target);
    /** The channel's group id changed to groupId and written; restored when the write fails. */
    bool regroupChannel(kxChannelData *channel, quint64 groupId);
    /** Moves item's row from its parent to row of target (begin/end move rows). */
    void moveRow(kxItemData *item, kxItemData *target, int row);
    /** Removes and deletes the channel's item and map entry. */
    void dropChannelItem(kxChannelData *channel);
    /** Files the item into its map; the entry goes when the item goes. */
    void fileGroup(kxGroupData *group);
    void fileChannel(kxChannelData *channel);
    /** Whether item hangs below the invisible root (rows of items outside the tree are not announced). */
    bool inTree(const kxItemData *item) const;
    /** Inserts item into parent at pos, announced when parent is in the tree. */
    void insertAt(kxItemData *parent, kxItemData *item, int pos);
    void delChannelsWhere(const std::function<bool(kxChannelData *)> &match, QList<quint64> &removedIds);

    bool m_bItemsDisabled = false;
    bool m_bDropLineAbove = false;
    QModelIndex m_dropIndex;
    bool m_bRowMark = true;
    QModelIndex m_rowMarkIndex;
    QMap<quint64, kxGroupData *> m_groups;
    QMap<quint64, kxChannelData *> m_channels;
    QMap<quint64, quint64> m_groupIds;
    QMap<quint64, kxChannelData *> m_importChannels;
    QHash<quint64, QList<kxGroupData *> *> m_childrenByParent;
};
