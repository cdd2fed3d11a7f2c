#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

#include "alarms/KXAlarms.h"
#include "KXDeviceList.h"
#include "KXDeviceTrees.h"
#include "localrecord/KXLocalRecord.h"
#include "kxChannelData.h"
#include "kxGroupData.h"
#include "kxItemTreeModel.h"

class DeviceIteminfo;
class kxDataBase;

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

    // ---- channel states (what the device entries report) --------------------------------------
    /** Brings the group-tree channels of device up to date (channelNo -1: all of them): by each
     *  channel's state with byChannelState, else by the device's link state. flagsOnly changes only the
     *  online flag and the record state, leaving the preview status and the rows as they are. */
    void updateChStates(DeviceIteminfo *device, int channelNo, bool byChannelState, int flagsOnly);
    /** The same for the device's channel nodes of the real-device tree: online and record state. */
    void updateChStatesForRealDev(DeviceIteminfo *device, int channelNo, bool byChannelState);
    /** The device's group shows online while the device is logged in, else offline. */
    void updateGrpIconStatusForDev(DeviceIteminfo *device);
    /** The same for the device's node of the real-device tree. */
    void updateGrpIconStatusForRealDev(DeviceIteminfo *device);
    /** Reopens the live cells bound to the device's channels; channels without a cell stay closed. */
    void openPreviewForChLogin(DeviceIteminfo *device);
    /** Marks the listed channels as placed on an e-map; unknown ids are skipped. */
    void updateChannelInMap(const QList<quint64> &channelIds);
    /** Repaints the channel's row (its e-map hot spot changed). */
    void updateChannelhotSpot(kxChannelData *channel);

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

    // ---- streams of a group ---------------------------------------------------------------------
    /** Lists the channels at or below item whose devices still hold a live preview or a remote playback
     *  (getHasStreamChannels); answers whether there is one. Asked before a group is deleted. */
    bool hasSteramForCurGroup(kxItemData *item);
    /** The channels the last hasSteramForCurGroup listed, in tree order (deleted ones left out). */
    QList<kxChannelData *> getHasStreamChannels() const;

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
    QList<QPointer<kxChannelData>> m_streamChannels;

    // ---- check marks: the check roles, their propagation, the check lists and the plan marks ----------
public:
    /** Writes a check role (PlaybackCheckRole, LocalPlaybackCheckRole, PicturePlaybackCheckRole,
     *  FaceDevCheckRole, RightsCheckRole, AlarmConfigCheckRole, LocalRecordCheckRole) of the item at index
     *  and spreads it to children and ancestors. A refused check (playback limit, another face group
     *  chosen, a group with sub-groups, a channel of another device or group) shows its pop-up and changes
     *  nothing. Returns false for a refusal, an invalid index, another column or another role. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /** Face devices: the item's channels of its first channel's device take its check. */
    void updateItemChildChkStateForFD(kxItemData *item);
    /** Face devices: item's check from its direct children (no further ancestors). */
    void updateItemParentChkStateForFD(kxItemData *item);
    /** Rights: every channel and group below item takes its check. */
    void updateChildChkStateForRights(kxItemData *item);
    /** Rights: item and its ancestors up to the root group (never aggregated) from their children. */
    void updateParentChkStateForRights(kxItemData *item);
    /** Alarm configuration: every channel and group below item takes its check; with setStrategy a
     *  channel also takes the current alarm strategy (checked) or none (unchecked). */
    void updateChildChkStateForAlarmConfigs(kxItemData *item, bool setStrategy);
    /** Alarm configuration: item and every ancestor from their children. */
    void updateParentChkStateForAlarmConfigs(kxItemData *item);
    /** Local record: every channel and group below item takes its check. */
    void updateChildChkStateForLocalRecord(kxItemData *item, bool setPlan);
    /** Local record: item and every ancestor from their children, counting only the groups and the
     *  channels the user may schedule. */
    void updateParentChkStateForLocalRecord(kxItemData *item);

    /** The remote / local playback check lists, in the order the channels were checked. */
    QList<kxChannelData *> getPlaybackCheckLs() const { return m_playbackChecks; }
    QList<kxChannelData *> getLocalPlaybackCheckLs() const { return m_localPlaybackChecks; }
    /** Unchecks every channel of the list and empties it. */
    void resetPlaybackCheckLs();
    void resetLocalPlaybackCheckLs();
    /** A remote playback window stopped the stream of (deviceId, channelNo): its entry leaves the remote
     *  playback check list; channelNo -1 takes out every entry of the device. */
    void removePbCkChannel(int deviceId, int channelNo);
    /** Unchecks the picture playback check of every channel. */
    void resetImagePlaybackCheckLs();
    /** The device entry of the first channel (in id order) checked for picture playback, or null. */
    DeviceIteminfo *getSelPicDev() const;
    /** Appends the number of every channel checked for picture playback, in id order. */
    void getPicChNoList(QList<int> &out) const;
    /** Gives every channel of the tree the rights check. */
    void AllChannelCheck();

    /** The alarm strategy that the channels checked for alarm configuration join; none at start (set by
     *  the alarm configuration page before it lets the operator check channels). */
    quint64 getCurAlarmStrategyID() const { return m_curAlarmStrategyId; }
    void setCurAlarmStrategyID(quint64 strategyId) { m_curAlarmStrategyId = strategyId; }
    /** Marks every channel with its stored alarm strategy. */
    void initAlarmStrategy();
    /** Marks each channel of the rows with the row's strategy; rows of unknown channels are skipped. */
    void initTreeForAlarmCOnfigStategyIDs(const QList<KXChannelAlarmStrategy> &rows);
    /** The strategy was deleted: its channels get none and strategy mark -1; then ClearInitTree. */
    void delTreeForAlarmStategyID(quint64 strategyId);
    /** Clears every alarm-configuration check, keeping the strategies. */
    void ClearInitTree();

    /** The local record plan being edited. */
    int getCurLocalRecordPlanID() const { return m_curLocalRecordPlanId; }
    /** Marks each channel of the plan rows with its plan, plan check and started flag (both only where the
     *  user may schedule the channel), then reloads the local record models. */
    void initTreeForRecordStategyIDs(const QList<KXLocalRecordPlan> &plans);
    /** Makes planId the edited plan: exactly its channels are checked for local record. */
    void updateTreeForLocalRecordStategyID(quint64 planId);
    /** Saves the checks into the edited plan: checked channels join it (those the user may schedule get a
     *  recorder row), unchecked members leave it and stop recording. changedIds gets the channels that
     *  had a plan before or left this one; checked gets the checked channels. */
    void SaveCurRecordStategy(QList<quint64> &changedIds, QMap<quint64, kxChannelData *> &checked);
    /** The plan was deleted: its channels stop recording and leave it; every local-record check clears. */
    void delTreeForLocalRecordStategyID(quint64 planId);
    /** After the user's rights changed: re-applies the local-record checks, gives the planned channels the
     *  user may schedule a recorder row and stops the others. */
    void AddOrDelChnForPermission();

signals:
    /** A channel's remote playback check changed (for the remote playback page). */
    void SendCkBoxChangeToPB(kxChannelData *channel);
    /** The picture playback checks changed. */
    void UpdataImagePlayView();
    /** A channel was checked (true) or unchecked for local playback. */
    void localPbMonthSearchReq(kxChannelData *channel, bool checked);

private:
    bool setPlaybackRoleCheck(const QModelIndex &index, kxChannelData *channel, int check, int role);
    bool setPictureRoleCheck(const QModelIndex &index, kxChannelData *channel, int check);
    bool setFaceRoleCheck(const QModelIndex &index, kxItemData *item, int check);
    /** The rights, alarm-configuration and local-record roles: store, spread down, aggregate up. */
    bool setTreeRoleCheck(const QModelIndex &index, kxItemData *item, int check, int role);
    /** Every channel and group below item takes its check of role; onChannel runs for each channel. */
    void spreadDown(kxItemData *item, int role, const std::function<void(kxChannelData *)> &onChannel);
    /** item and its ancestors take the check of role that their children give them. */
    void aggregateUp(kxItemData *item, int role);
    /** The alarm strategy that a channel checked (2) or unchecked (0) for alarm configuration takes; a
     *  partial check keeps the channel's. */
    void applyAlarmStrategy(kxChannelData *channel, int check) const;
    /** dataChanged of role for item's row, when it has one. */
    void notifyCheck(kxItemData *item, int role);
    /** Appends channel to a check list unless it is there; a deleted channel leaves every list. */
    void listChannel(QList<kxChannelData *> &list, kxChannelData *channel);
    void forgetListedChannel(QObject *channel);
    /** Every local-record check from the root group down becomes 0. */
    void clearLocalRecordChecks();

    QList<kxChannelData *> m_playbackChecks;
    QList<kxChannelData *> m_localPlaybackChecks;
    QList<kxChannelData *> m_faceDevChecks;
    quint64 m_curAlarmStrategyId = kxItemData::kNoStrategy;
    int m_curLocalRecordPlanId = -1;

    // ---- device-list import: the staged items of a device list file, stored in one database job ------
public:
    /** How many levels below the root group an imported group may lie. A file may chain its groups
     *  deeper (each level lengthens every stored Path below it and every walk of the tree); the import
     *  places such a group under its ancestor at the level above the bound instead, so it lies at the
     *  bound beside that ancestor's deeper child. No group, device or channel is dropped for depth. */
    static constexpr int kMaxImportDepth = 32;
    /** importProgress is emitted at most once per this many rows written. */
    static constexpr int kImportProgressRows = 256;
    /** The stored items are placed into the tree in turns of the event loop of at most this many steps. */
    static constexpr int kImportPlaceBatch = 2000;

    /** Stages a group of the file: the item carries the file's id, name and parent id. The model owns it;
     *  a group staged before under the same id is deleted. Nothing is staged while an import runs (the
     *  item is deleted). */
    void stageImportGroup(kxGroupData *group);
    /** Stages a channel: the item carries the file's id, name, group id, device id, number and stream. */
    void stageImportChannel(kxChannelData *channel);
    /** Stages a device entry: it carries the file's device id (m_nDevID) and group id. */
    void stageImportDevice(DeviceIteminfo *device);
    bool isImporting() const { return m_bImporting; }
    /** Stores the staged groups reachable from the root group (parents first, depth bounded by
     *  kMaxImportDepth), their devices and the channels of stored groups and devices, with the new
     *  channels' rows of the other tables, in one transaction on the database thread; every id is replaced
     *  by the new row's. Any failed row, or a cancelImport, undoes the whole import. importProgress
     *  follows while it runs, importFinished on the GUI thread at its end.
     *  Returns false (nothing queued, staging kept) while an import runs or without a database thread.
     *  Blocks: no. */
    bool importDev();
    /** Asks a running import to stop: its job rolls back at the next row and importFinished(false)
     *  follows. Nothing happens when no import runs.
     *  Thread: any. Blocks: no. */
    void cancelImport();
    /** Deletes every staged item and empties the staging. */
    void clearImportData();

signals:
    /** The import job ended (database thread); stored false: it was rolled back. */
    void importDBEnd(bool stored);
    /** Rows written so far of the rows the import will write; emitted on the database thread (queued to
     *  receivers on other threads), at most once per kImportProgressRows rows, and once with done ==
     *  total when every row is written. */
    void importProgress(int done, int total);
    /** The import ended: on success its groups and channels are in the tree and its devices were handed
     *  on with deviceImported; on failure or cancel the database and the tree are as before. */
    void importFinished(bool stored);
    /** An imported device is stored; the receiver takes the entry over (the devices model lists it and
     *  logs it in). Without a receiver the entry is deleted; its row stays. */
    void deviceImported(DeviceIteminfo *device);

private:
    /** Database thread: the whole job inside its transaction. */
    void runImportJob();
    /** Database thread: decides which staged items are written, in which order and under which parent
     *  (into the m_importStored lists); no database access. Returns the number of rows. */
    int planImport();
    /** Database thread: writes the planned rows; false when a row failed or the import was cancelled. */
    bool writeImport(kxDataBase *db, int total);
    /** GUI thread: the job's answer; starts the placement of what it stored, or drops the staging. */
    void impModelData(bool stored);
    /** GUI thread: one batch of the placement, then the next queued, or the end of the import. */
    void continuePlacement();
    /** The stored groups and channels become items of the tree, at most budget steps of it per call.
     *  Returns whether the placement is complete. */
    bool placeImportBatch(int budget);
    /** Empties the import's lists and the staging (deleting what is staged) and ends the import. */
    void endImport();
    /** Cancels and waits for a running import job, then deletes the staging (destruction). */
    void discardImport();

    QMap<quint64, kxGroupData *> m_importGroups;      ///< by file group id
    QMap<quint64, DeviceIteminfo *> m_importDevices;  ///< by file device id
    QList<kxGroupData *> m_importStoredGroups;        ///< planned and written by the job, parents first
    QList<int> m_importGroupParents;                  ///< per stored group: its parent's index there, -1 root
    QList<kxChannelData *> m_importStoredChannels;    ///< planned and written by the job
    QList<DeviceIteminfo *> m_importStoredDevices;    ///< planned and written by the job
    bool m_bImporting = false;
    std::atomic<bool> m_importCancel{false};
    struct ImportPlacement;
    std::shared_ptr<ImportPlacement> m_importPlacement; ///< while the stored items are being placed

    // ---- face devices: a node per face-capable device under the invisible root, its face libraries below
public:
    /** Where initFaceDevModel finds the devices (the devices model); not owned. Null: no face devices. */
    void setDeviceList(KXDeviceList *devices) { m_deviceList = devices; }
    /** Adds a node for every device whose capabilities offer face operations and that has none yet:
     *  "Snapped faces" and one entry per face group of the device below it. */
    void initFaceDevModel();
    /** Removes and deletes every face library entry and face device node. */
    void delFaceDevModel();
    /** The face device node of a device, or null. */
    kxGroupData *getFaceDevNode(quint64 deviceId) const { return m_faceDevices.value(deviceId); }

private:
    KXDeviceList *m_deviceList = nullptr;
    QMap<quint64, QPointer<kxGroupData>> m_faceDevices;
    QList<QPointer<kxChannelData>> m_faceLibraries;
};
