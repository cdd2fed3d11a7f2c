/*
 * Holds the same items in two ways: maps by id for look-ups, and parent links below m_root for the
 * rows a view shows. At start, InitData empties the maps and queues the reads, copyLoadedRows
 * turns each answer into items, and initModel links them once both answers are copied. Edits that
 * store something write the table first, then change the tree through insertAt, delChild and
 * moveRow, which wrap the change in Qt's begin and end calls. fileItem ties a map entry to its
 * item's life, so deleting a group also clears the entries of what hung below it.
 */
#include "kxTreeModel.h"

#include <QPointer>
#include <QSet>

#include "settings/KXEventTypes.h"
#include "localrecord/KXLocalRecord.h"
#include "logs/KXLog.h"
#include "KxTreeView.h"
#include "kxgroupChTable.h"
#include "kxgroupTable.h"

namespace {

// Addresses of the models that exist now: the constructor adds one, the destructor takes it out.
// The function-local static is built on first use, so it does not depend on start-up order.
QSet<const QAbstractItemModel *> &liveModels()
{
    static QSet<const QAbstractItemModel *> models;
    return models;
}

// Does nothing without a log, so callers need no check. write runs at once, so the item pointers
// it captures need to live just until this returns; callers log a deletion before they delete.
template <typename Write> void writeLog(Write write)
{
    if (KXLog *log = KXLog::instance())
        write(*log);
}

kxChannelData *asChannel(kxItemData *item)
{
    return qobject_cast<kxChannelData *>(item);
}

// The QObject parent doubles as the tree parent. Null means the item is not placed under another
// item.
kxItemData *parentItem(const kxItemData *item)
{
    return item ? qobject_cast<kxItemData *>(item->parent()) : nullptr;
}

bool isGroupKind(const kxItemData *item)
{
    return item &&
           (item->getTreeItemType() == kxItemData::Group || item->getTreeItemType() == kxItemData::RootGroup);
}

// The tables answer by the id they gave the row; an id left from before must not read as success, and a
// failed insert gives the item its id back.
template <typename Item, typename Insert> bool writeNewRow(Item &item, Insert insert)
{
    const quint64 oldId = item.getID();
    item.setID(0);
    if (insert(item))
        return true;
    item.setID(oldId);
    return false;
}

// Files item under its id in map; the entry goes when the item goes (items die with their subtree).
template <typename Item> void fileItem(QObject *context, QMap<quint64, Item *> &map, Item *item)
{
    // The id is taken at filing time; an item whose id changes afterwards keeps its entry under
    // the old one.
    const quint64 id = item->getID();
    // Filing the same item twice stops here and makes no second connection.
    if (map.value(id) == item)
        return;
    map.insert(id, item);
    // map is captured by reference, so it must outlive the items; the destructor deletes them
    // while the maps still exist. item is compared as an address and not read, since its derived
    // parts are gone when destroyed is emitted. The comparison also spares a newer item filed
    // under the same id.
    QObject::connect(item, &QObject::destroyed, context, [&map, id, item] {
        if (map.value(id) == item)
            map.remove(id);
    });
}

// Starts with item itself, so an item counts as below itself. moveGroupUnder needs that to refuse
// a group dropped onto itself.
bool isBelow(const kxItemData *item, const kxItemData *ancestor)
{
    for (const kxItemData *at = item; at; at = parentItem(at)) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

kxTreeModel::kxTreeModel(QObject *parent) : kxItemTreeModel(parent)
{
    liveModels().insert(this);
}

kxTreeModel::~kxTreeModel()
{
    // Comes first, because a running import job works on this model from the database thread.
    discardImport();
    liveModels().remove(this);
    // Items that never got a row (channels of group 1, groups of unknown parents) have no owner but us.
    QList<QPointer<kxItemData>> unplaced;
    for (kxGroupData *group : qAsConst(m_groups)) {
        if (!group->parent())
            unplaced << group;
    }
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (!channel->parent())
            unplaced << channel;
    }
    deleteItems(); // while the maps their entries leave with them still live
    // Deleting an unplaced group takes its own children along. The QPointers turn null for
    // anything that has died by now.
    for (const QPointer<kxItemData> &item : qAsConst(unplaced))
        delete item.data();
    qDeleteAll(m_childrenByParent);
}

kxTreeModel *kxTreeModel::liveModel(const QAbstractItemModel *model)
{
    // The address is looked up before any cast, so a model of another class gives null without
    // being dereferenced. The static_cast holds because the set is filled from the kxTreeModel
    // constructor alone.
    return model && liveModels().contains(model)
               ? static_cast<kxTreeModel *>(const_cast<QAbstractItemModel *>(model))
               : nullptr;
}

// ---- model ------------------------------------------------------------------------------------------

Qt::ItemFlags kxTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_bItemsDisabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable |
           Qt::ItemIsEnabled;
}

QVariant kxTreeModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has column -1 and therefore ends here too.
    kxItemData *item = index.column() == 0 ? objectPointFromIndex(index) : nullptr;
    if (!item)
        return QVariant();
    const bool channel = asChannel(item) != nullptr;
    const bool rootGroup = item->getTreeItemType() == kxItemData::RootGroup;
    const QVariant noCheckBox(noCheckBoxText());
    switch (role) {
    // No data means that the row carries no mark, whereas false means a marked row whose line is
    // not above it. A view has to tell the two apart.
    case DropLineRole:
        return index == m_dropIndex ? QVariant(m_bDropLineAbove) : QVariant();
    case RowMarkRole:
        return index == m_rowMarkIndex ? QVariant(m_bRowMark) : QVariant();
    case PlaybackCheckRole:
        return channel ? QVariant(int(item->m_nPlaybackCheck)) : noCheckBox;
    case FaceDevCheckRole:
        return rootGroup ? noCheckBox : QVariant(item->m_nFaceDevCheck);
    case RightsCheckRole:
        return rootGroup ? noCheckBox : QVariant(item->m_nRightsCheck);
    case AlarmConfigCheckRole:
        // The root group answers its number here, unlike for the face and rights checks, because
        // this check is aggregated up to it.
        return item->m_nAlarmConfigCheck;
    case LocalRecordCheckRole:
        return item->m_nLocalRecordCheck;
    case LocalPlaybackCheckRole:
        return channel ? QVariant(int(item->m_nLocalPbCheck)) : noCheckBox;
    case PicturePlaybackCheckRole:
        return channel ? QVariant(int(item->m_nPicPbCheck)) : noCheckBox;
    case StatusIconRole:
    case LocalRecordIconRole:
    case EmapIconRole:
        return item->icon(role);
    case KxTreeView::kItemIdRole:
        // What a row drag carries; the receiver looks the item up by it.
        return QVariant(qint64(item->getID()));
    default:
        return itemData(item, role);
    }
}

// ---- look-ups ---------------------------------------------------------------------------------------

void kxTreeModel::InitRootChild(kxItemData *item)
{
    // With two or more top rows, such as face device nodes beside the root group, nothing is
    // replaced.
    if (!item || m_root->childCount() >= 2)
        return;
    beginResetModel();
    if (m_root->childCount() == 1) {
        kxItemData *old = m_root->childAt(0);
        m_root->removeAt(0);
        // The old child is detached, not deleted, so a pointer to it elsewhere stays valid.
        // Passing the current child again also works: it is taken out and appended anew.
        old->setParent(nullptr);
    }
    m_root->appendChild(item);
    endResetModel();
}

void kxTreeModel::getChsForDev(quint64 deviceId, QList<kxChannelData *> &out, int channelNo) const
{
    for (kxChannelData *channel : m_channels) {
        // -1 is tested before the cast, which would turn it into the largest quint64 instead of a
        // wildcard.
        if (channel->m_nDeviceID == deviceId &&
            (channelNo == -1 || channel->m_nChannelNo == quint64(channelNo)))
            out << channel;
    }
}

// Looks at the children of item, not at item itself, so a channel without children gives an empty
// list. Groups are entered by recursion, which yields the order of the rows.
QList<kxChannelData *> kxTreeModel::getAllChannel(kxItemData *item) const
{
    QList<kxChannelData *> channels;
    if (!item)
        return channels;
    for (kxItemData *child : item->childItems()) {
        if (kxChannelData *channel = asChannel(child)) {
            const kxGroupData *group = m_groups.value(channel->m_nGroupID);
            const DeviceIteminfo *device = channel->getDevice();
            if (!group || !device)
                continue;
            channel->m_strGroupName = group->itemName();
            channel->m_strDevName = device->m_strName;
            channels << channel;
        } else {
            channels << getAllChannel(child);
        }
    }
    return channels;
}

void kxTreeModel::updateItemIcon(kxItemData *item)
{
    // Items outside the tree have no row to announce. dataChanged without a role list tells the
    // views that all roles may have changed.
    if (!inTree(item))
        return;
    const QModelIndex index = getModelIndex(item);
    emit dataChanged(index, index);
}

void kxTreeModel::SetItemDisable(bool disable)
{
    // Emits nothing; flags() answers differently from the next query on, so the caller has to
    // refresh its view.
    m_bItemsDisabled = disable;
}

void kxTreeModel::setDropMark(const QModelIndex &index, bool lineAbove)
{
    m_dropIndex = index;
    m_bDropLineAbove = lineAbove;
}

void kxTreeModel::setRowMark(const QModelIndex &index, bool flag)
{
    m_rowMarkIndex = index;
    m_bRowMark = flag;
}

bool kxTreeModel::inTree(const kxItemData *item) const
{
    // m_root itself is not counted, since it has no index of its own; callers compare with m_root
    // separately and use an invalid index for it.
    return item && item != m_root && isBelow(item, m_root);
}

// ---- start-up load ----------------------------------------------------------------------------------

void kxTreeModel::InitData(QObject *receiver)
{
    m_groups.clear();
    // Frees the lists only, not the groups they point to.
    qDeleteAll(m_childrenByParent);
    m_childrenByParent.clear();
    m_channels.clear();
    kxgroupTable().getGroup(m_groups, receiver, 0);
    kxgroupChTable().getChannel(m_channels, receiver, 0);
}

void kxTreeModel::copyLoadedRows(int eventType)
{
    // Copies just the map whose answer has arrived, because the database thread may still be
    // filling the other one.
    if (eventType == KXEvDbGroup)
        copyGroupData(m_groups, true);
    else if (eventType == KXEvDbGroupChannel)
        copyChannelData();
}

// A QObject belongs to the thread that made it and cannot get a parent from another thread, so
// each loaded row is rebuilt here before it is linked. Id, parent id and name are carried over.
// With fillParents the groups are also listed by parent id for insertGroupAndChsData.
void kxTreeModel::copyGroupData(QMap<quint64, kxGroupData *> &groups, bool fillParents)
{
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        kxGroupData *row = it.value();
        auto *group = new kxGroupData();
        group->setID(row->getID());
        group->m_nParentID = row->m_nParentID;
        group->setTreeItemName(row->itemName());
        delete row;
        if (&groups == &m_groups)
            fileGroup(group); // replaces the row's entry and ties it to the item's life
        else
            it.value() = group;
        if (!fillParents)
            continue;
        // operator[] makes a null entry for a parent id met for the first time; the reference lets
        // the new list be stored in that entry.
        QList<kxGroupData *> *&siblings = m_childrenByParent[group->m_nParentID];
        if (!siblings)
            siblings = new QList<kxGroupData *>();
        // Finds the first sibling with a greater name. With "A" and "C" listed, "B" passes "A",
        // stops at "C" and goes in at 1. Equal names are passed as well, so they keep the order of
        // their ids.
        int pos = 0;
        while (pos < siblings->size() && !(group->itemName() < siblings->at(pos)->itemName()))
            ++pos;
        siblings->insert(pos, group);
    }
}

void kxTreeModel::copyChannelData()
{
    // Writing the new item under an existing key replaces the value in place, so the iterator
    // stays valid during the loop.
    for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
        kxChannelData *row = it.value();
        auto *channel = new kxChannelData();
        channel->setID(row->getID());
        channel->m_nGroupID = row->m_nGroupID;
        channel->m_nDeviceID = row->m_nDeviceID;
        channel->m_nChannelNo = row->m_nChannelNo;
        channel->setTreeItemName(row->itemName());
        channel->m_nStreamType = row->m_nStreamType;
        channel->m_nDome = row->m_nDome;
        delete row;
        fileChannel(channel); // replaces the row's entry and ties it to the item's life
    }
}

void kxTreeModel::initModel()
{
    kxGroupData *rootGroup = m_groups.value(1);
    if (!rootGroup)
        return;
    rootGroup->setTreeItemType(kxItemData::RootGroup);
    rootGroup->m_nGroupStatus = kxGroupData::Online;
    // The root group has to hang below m_root before the next call, which fetches it from there as
    // the parent of the first-level groups.
    InitRootChild(rootGroup);
    insertGroupAndChsData(m_groups, false);
}

// First-level groups go under the root group; deeper ones are placed when the loop reaches their
// parent, so the id order need not follow the depth. Take 3 under 5, 4 under 3 and 5 under 1: at
// 3, 4 is linked unannounced; at 5, 5 enters the tree and 3 follows, bringing 4 along. Groups with
// unknown parents stay unplaced.
void kxTreeModel::insertGroupAndChsData(QMap<quint64, kxGroupData *> &map, bool fromImport)
{
    QList<quint64> keys = map.keys();
    keys.removeAll(1);
    kxItemData *rootGroup = m_root->childAt(0);
    for (quint64 key : qAsConst(keys)) {
        kxGroupData *group = map.value(key);
        // Changes nothing when map is m_groups, whose items are filed already; groups of another
        // map get their entry here.
        fileGroup(group);
        if (group->m_nParentID == 1 && rootGroup) {
            addChild(rootGroup, group);
            insertChannelData(group, fromImport);
        }
        const QList<kxGroupData *> *children = m_childrenByParent.value(key);
        for (kxGroupData *child : children ? *children : QList<kxGroupData *>()) {
            addChild(group, child);
            insertChannelData(child, fromImport);
        }
    }
    // The lists are used up by one call; copyGroupData with fillParents has to fill them again
    // before another.
    qDeleteAll(m_childrenByParent);
    m_childrenByParent.clear();
}

void kxTreeModel::insertChannelData(kxGroupData *group, bool fromImport)
{
    // Holds its own copy of the map, which Qt shares until a write, so filing channels cannot
    // disturb the loop.
    const QMap<quint64, kxChannelData *> channels = fromImport ? m_importChannels : m_channels;
    for (kxChannelData *channel : channels) {
        if (channel->m_nGroupID != group->getID())
            continue;
        addChild(group, channel);
        if (fromImport)
            fileChannel(channel);
    }
}

void kxTreeModel::fileGroup(kxGroupData *group)
{
    fileItem(this, m_groups, group);
}

void kxTreeModel::fileChannel(kxChannelData *channel)
{
    fileItem(this, m_channels, channel);
}

// ---- tree primitives --------------------------------------------------------------------------------

void kxTreeModel::insertAt(kxItemData *parent, kxItemData *item, int pos)
{
    // A parent outside the tree has no index and no view shows it, so its rows change silently.
    // They appear when the topmost detached ancestor is inserted.
    const bool announce = parent == m_root || inTree(parent);
    if (announce)
        beginInsertRows(parent == m_root ? QModelIndex() : getModelIndex(parent), pos, pos);
    parent->insertChild(item, pos);
    if (announce)
        endInsertRows();
}

void kxTreeModel::addChild(kxItemData *parent, kxItemData *item)
{
    // Null stands for the root group here, whereas addDeviceChild takes it as the invisible root.
    // Without a root group the item is left unplaced.
    if (!parent)
        parent = m_root->childAt(0);
    if (!parent || !item)
        return;
    insertAt(parent, item, parent->searchInsertPos(item));
}

void kxTreeModel::addChild(const QModelIndex &parent, kxItemData *item)
{
    if (kxItemData *owner = objectPointFromIndex(parent))
        addChild(owner, item);
}

void kxTreeModel::addDeviceChild(kxItemData *item, kxItemData *parent)
{
    if (!parent)
        parent = m_root;
    if (item)
        insertAt(parent, item, parent->searchInsertPos(item));
}

void kxTreeModel::addDeviceChild(QList<kxItemData *> items, kxItemData *parent)
{
    if (!parent)
        parent = m_root;
    items.removeAll(nullptr);
    const bool announce = parent == m_root || inTree(parent);
    // Stays usable for both announcements, because only rows below parent change in between.
    const QModelIndex at = parent == m_root ? QModelIndex() : getModelIndex(parent);
    if (parent->childCount() > 0) {
        if (announce)
            beginRemoveRows(at, 0, parent->childCount() - 1);
        // Setting an empty list clears the parent. Removal and insertion are announced separately,
        // as the old and new row counts may differ: two rows replaced by three are reported as 0
        // to 1 removed, then 0 to 2 inserted.
        parent->insertChild(QList<kxItemData *>());
        if (announce)
            endRemoveRows();
    }
    if (items.isEmpty())
        return;
    if (announce)
        beginInsertRows(at, 0, items.size() - 1);
    parent->insertChild(items);
    if (announce)
        endInsertRows();
}

void kxTreeModel::delChild(kxItemData *item, bool destroy)
{
    kxItemData *owner = parentItem(item);
    // Also -1 for a null or parentless item, so such calls end without a change.
    const int row = owner ? owner->indexOf(item) : -1;
    if (row < 0)
        return;
    const bool announce = owner == m_root || inTree(owner);
    if (announce)
        beginRemoveRows(owner == m_root ? QModelIndex() : getModelIndex(owner), row, row);
    if (destroy) {
        owner->deleteAt(row);
    } else {
        owner->removeAt(row);
        // Without this the old owner would remain the QObject parent and delete the item along
        // with itself; parentItem would also still report it as placed.
        item->setParent(nullptr);
    }
    if (announce)
        endRemoveRows();
}

void kxTreeModel::delgroupdevice(kxItemData *item, bool destroy)
{
    delChild(item, destroy);
}

// row counts as beginMoveRows does, with the item still at its old place.
void kxTreeModel::moveRow(kxItemData *item, kxItemData *target, int row)
{
    kxItemData *owner = parentItem(item);
    const int oldRow = owner ? owner->indexOf(item) : -1;
    // Inserting before itself or right behind itself is no move, and Qt refuses both. This also
    // covers a sorted position that turns out to be the present one.
    if (oldRow < 0 || (owner == target && (row == oldRow || row == oldRow + 1)))
        return;
    const QModelIndex from = owner == m_root ? QModelIndex() : getModelIndex(owner);
    const QModelIndex to = target == m_root ? QModelIndex() : getModelIndex(target);
    if (!beginMoveRows(from, oldRow, oldRow, to, row))
        return;
    owner->removeAt(oldRow);
    // Taking the item out shifts the later rows of the same parent up by one. Moving row 1 to 4
    // therefore inserts at 3; moving row 4 to 1 needs no correction.
    target->insertChild(item, owner == target && row > oldRow ? row - 1 : row);
    endMoveRows();
}

// ---- groups -----------------------------------------------------------------------------------------

bool kxTreeModel::addGroup(kxGroupData *group, bool toDatabase)
{
    if (!group ||
        (toDatabase && !writeNewRow(*group, [](kxGroupData &row) { return kxgroupTable().addGroup(row); })))
        return false;
    // Filing waits for the write, because the id the table assigns is the map key. With an unknown
    // parent the group is filed but gets no row, and the result is still true.
    fileGroup(group);
    if (kxGroupData *parent = m_groups.value(group->m_nParentID))
        addChild(parent, group);
    writeLog([group](KXLog &log) { log.AddGroupOperation(group); });
    return true;
}

bool kxTreeModel::modGroup(kxGroupData *group)
{
    // Stores what the item holds now, so the caller sets the new name or parent id beforehand and
    // puts the old one back on false.
    if (!group || !kxgroupTable().modGroup(*group))
        return false;
    writeLog([group](KXLog &log) { log.ModifyGroupOperation(group); });
    return true;
}

void kxTreeModel::delGroup(quint64 id)
{
    kxgroupTable().delGroup(id);
    delGroup(id, true);
}

// The bool is not read; it merely selects this overload.
void kxTreeModel::delGroup(quint64 id, bool)
{
    kxGroupData *group = m_groups.value(id);
    writeLog([group](KXLog &log) { log.DelGroupOperation(group); });
    if (!group)
        return;
    // Detaching first ends the row removal before anything is deleted. It changes nothing for an
    // unplaced group, which is why the delete stands on its own. Items below the group die with it
    // and leave their maps through fileItem.
    delChild(group, false);
    delete group;
    m_groups.remove(id);
}

// Adds to what earlier calls collected, so clearAllGroupIDs goes first for a fresh answer. With 3
// and 4 under 2, id 2 gives 2, 3 and 4. The contains test ends the recursion if parent ids form a
// ring.
void kxTreeModel::getAllGroupID(quint64 id)
{
    m_groupIds.insert(id, id);
    for (const kxGroupData *group : qAsConst(m_groups)) {
        if (group->m_nParentID == id && !m_groupIds.contains(group->getID()))
            getAllGroupID(group->getID());
    }
}

// ---- channels ---------------------------------------------------------------------------------------

bool kxTreeModel::addChannel(kxChannelData *channel, bool toDatabase)
{
    if (!channel || (toDatabase && !writeNewRow(*channel, [](kxChannelData &row) {
                         return kxgroupChTable().addChannel(row);
                     })))
        return false;
    kxGroupData *group = m_groups.value(channel->m_nGroupID);
    // Returns before the channel is placed or filed; with toDatabase its row has been written by
    // this point.
    if (!group)
        return false;
    addChild(group, channel);
    fileChannel(channel);
    writeLog([channel](KXLog &log) { log.AddGroupChannelOperation(channel); });
    return true;
}

bool kxTreeModel::addChannel(QList<kxChannelData *> channels)
{
    bool placed = false;
    for (kxChannelData *channel : qAsConst(channels))
        placed = addChannel(channel, false);
    return placed;
}

bool kxTreeModel::modChannel(kxChannelData *channel)
{
    return channel && kxgroupChTable().modChannel(*channel);
}

// channel is deleted on return, so callers read its id and write the log before they call this.
void kxTreeModel::dropChannelItem(kxChannelData *channel)
{
    m_channels.remove(channel->getID());
    if (parentItem(channel))
        delChild(channel, true);
    else
        delete channel;
}

void kxTreeModel::delChannel(quint64 id)
{
    // Sent before the deletion, so a directly connected receiver can still look the channel up.
    // The signal and the row deletion happen even when no item has this id.
    emit deleteItemForhotSpotDeleted({id});
    kxgroupChTable().delChannel(id);
    kxChannelData *channel = m_channels.value(id);
    writeLog([channel](KXLog &log) { log.DelGroupChannelOperation(channel); });
    if (channel)
        dropChannelItem(channel);
}

void kxTreeModel::delChannels(QList<quint64> ids, QObject *receiver)
{
    emit deleteItemForhotSpotDeleted(ids);
    kxgroupChTable().delChannels(ids, receiver);
    for (quint64 id : qAsConst(ids)) {
        // Looked up afresh for each id, so an id listed twice finds no item the second time and
        // nothing is deleted twice.
        kxChannelData *channel = m_channels.value(id);
        writeLog([channel](KXLog &log) { log.DelGroupChannelOperation(channel); });
        if (channel)
            dropChannelItem(channel);
    }
}

QMap<quint64, bool> kxTreeModel::updateChannels(quint64 deviceId, int channelCount)
{
    QMap<quint64, bool> kept;
    QList<kxChannelData *> channels;
    getChsForDev(deviceId, channels, -1);
    for (kxChannelData *channel : qAsConst(channels)) {
        // Numbers count from 0: with channelCount 4, channels 0 and 3 are kept while 4 and 7 are
        // deleted. The loop runs over a separate list, as delChannel changes m_channels.
        if (qint64(channel->m_nChannelNo) >= channelCount)
            delChannel(channel->getID());
        else
            kept.insert(channel->m_nChannelNo, true);
    }
    return kept;
}

// Serves deletions whose rows are already gone, so it touches no table. removedIds is added to,
// not cleared.
void kxTreeModel::delChannelsWhere(const std::function<bool(kxChannelData *)> &match,
                                   QList<quint64> &removedIds)
{
    // Matches are collected first, because dropping an item changes the map being searched.
    QList<kxChannelData *> gone;
    QList<quint64> goneIds;
    for (kxChannelData *channel : qAsConst(m_channels)) {
        if (match(channel)) {
            gone << channel;
            goneIds << channel->getID();
        }
    }
    if (gone.isEmpty())
        return;
    // Each step announces the channels it removes itself: a channel of another device placed in a removed
    // sub-group would otherwise stay on its e-map.
    emit deleteItemForhotSpotDeleted(goneIds);
    for (kxChannelData *channel : qAsConst(gone)) {
        // Recording stops while the channel item still exists; dropChannelItem deletes it at the
        // end of this pass.
        if (KXLocalRecord *recorder = KXLocalRecord::instance())
            recorder->stopRecordForDelChannel(channel);
        removedIds << channel->getID();
        writeLog([channel](KXLog &log) { log.DelGroupChannelOperation(channel); });
        dropChannelItem(channel);
    }
    // The edited plan's checks and their group aggregates follow the channels that are left; with no plan
    // being edited there is nothing to re-apply (every channel without a plan would be checked).
    if (m_curLocalRecordPlanId != -1)
        updateTreeForLocalRecordStategyID(quint64(m_curLocalRecordPlanId));
}

void kxTreeModel::delChnByDevID(quint64 deviceId, QList<quint64> &removedIds)
{
    delChannelsWhere([deviceId](kxChannelData *channel) { return channel->m_nDeviceID == deviceId; },
                     removedIds);
}

void kxTreeModel::delChnByGroupID(QList<quint64> &removedIds, QList<quint64> &groupIds)
{
    delChannelsWhere([&groupIds](kxChannelData *channel) { return groupIds.contains(channel->m_nGroupID); },
                     removedIds);
}

// ---- streams of a group -----------------------------------------------------------------------------

bool kxTreeModel::hasSteramForCurGroup(kxItemData *item)
{
    // Each call starts a new list. It holds QPointers, since channels may be deleted before
    // getHasStreamChannels reads it.
    m_streamChannels.clear();
    const std::function<void(kxItemData *)> walk = [this, &walk](kxItemData *at) {
        kxChannelData *channel = asChannel(at);
        if (!channel) {
            for (kxItemData *child : at->childItems())
                walk(child);
            return;
        }
        // Entries of another type, such as face libraries, are channel items too but are not asked
        // for streams.
        DeviceIteminfo *device =
            channel->getTreeItemType() == kxItemData::Channel ? channel->getDevice() : nullptr;
        bool hadStream = false; // false: only asks, closes nothing
        if (device)
            device->delChannel(channel->getChNo(), hadStream);
        if (hadStream)
            m_streamChannels << channel;
    };
    if (item)
        walk(item);
    return !m_streamChannels.isEmpty();
}

QList<kxChannelData *> kxTreeModel::getHasStreamChannels() const
{
    QList<kxChannelData *> channels;
    for (const QPointer<kxChannelData> &channel : m_streamChannels) {
        if (channel)
            channels << channel;
    }
    return channels;
}

// ---- moves ------------------------------------------------------------------------------------------

bool kxTreeModel::moveGroupUnder(kxGroupData *group, kxItemData *target)
{
    // A group never goes below itself: the row would leave the tree.
    if (group->getTreeItemType() != kxItemData::Group || !isGroupKind(target) || isBelow(target, group) ||
        !parentItem(group))
        return false;
    const quint64 oldParent = group->m_nParentID;
    // modGroup writes the id from the item, so it is changed before the write and restored if that
    // fails. The row moves only afterwards, which keeps tree and table in step.
    group->m_nParentID = target->getID();
    if (!modGroup(group)) {
        group->m_nParentID = oldParent;
        return false;
    }
    moveRow(group, target, target->searchInsertPos(group));
    return true;
}

// Changes the stored group alone; moving the row is up to the caller, because the two kinds of
// drop put it in different places.
bool kxTreeModel::regroupChannel(kxChannelData *channel, quint64 groupId)
{
    const quint64 oldGroup = channel->m_nGroupID;
    channel->m_nGroupID = groupId;
    if (!modChannel(channel)) {
        channel->m_nGroupID = oldGroup;
        return false;
    }
    return true;
}

void kxTreeModel::dragInModRes(QModelIndex from, QModelIndex to)
{
    kxItemData *item = objectPointFromIndex(from);
    kxItemData *target = objectPointFromIndex(to);
    // A channel cannot take children, so a drop onto one is ignored.
    if (!item || !target || !parentItem(item) || asChannel(target))
        return;
    if (auto *group = qobject_cast<kxGroupData *>(item)) {
        moveGroupUnder(group, target);
        return;
    }
    kxChannelData *channel = asChannel(item);
    if (channel && channel->getTreeItemType() == kxItemData::Channel && isGroupKind(target) &&
        regroupChannel(channel, target->getID()))
        moveRow(channel, target, target->searchInsertPos(channel));
}

void kxTreeModel::dragItemRes(QModelIndex from, QModelIndex to)
{
    kxItemData *item = objectPointFromIndex(from);
    kxItemData *target = objectPointFromIndex(to);
    if (!item || !target || !parentItem(item) || item == target)
        return;
    kxChannelData *targetChannel = asChannel(target);
    if (auto *group = qobject_cast<kxGroupData *>(item)) {
        // Groups keep their sorted place, so a drop beside a group acts like a drop onto it, and
        // one beside a channel does nothing.
        if (!targetChannel)
            moveGroupUnder(group, target);
        return;
    }
    kxChannelData *channel = asChannel(item);
    if (!channel || channel->getTreeItemType() != kxItemData::Channel)
        return;
    if (targetChannel) {
        kxItemData *targetParent = parentItem(targetChannel);
        if (!targetParent || !regroupChannel(channel, targetChannel->m_nGroupID))
            return;
        // The channel goes directly below the target, not to its sorted place. With the channel at
        // 0 and the target at 2 of the same parent, row is 3; moveRow corrects that to 2, behind
        // the target now at 1.
        const int row = targetParent->indexOf(targetChannel) + 1;
        // The channel already follows the target; the regrouping above has been written all the
        // same.
        if (parentItem(channel) == targetParent && row == targetParent->indexOf(channel))
            return;
        moveRow(channel, targetParent, row);
    } else if (isGroupKind(target)) {
        // Beside a group means the first row inside it. The group id is written even if the
        // channel is already there, and then no row moves.
        if (!regroupChannel(channel, target->getID()) || target->indexOf(channel) == 0)
            return;
        moveRow(channel, target, 0);
    }
}
