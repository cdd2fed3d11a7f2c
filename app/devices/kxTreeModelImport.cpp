// The device-list import of the group tree: staged items of a file, stored in one transaction on the
// database thread, then placed into the tree on the GUI thread. A file may hold tens of thousands of
// groups, so every step is linear in the staged items (maps by id, children by parent built once) and
// the job gives way to a cancel between rows: the close of the client waits for the database thread.
#include "settings/KXDebugLog.h"
#include "kxTreeModel.h"

#include <QHash>
#include <QMetaMethod>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <algorithm>

#include "settings/DataBaseWrap.h"
#include "DeviceIteminfo.h"
#include "KXEquipmentTable.h"
#include "settings/kxDataBase.h"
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

// One INSERT prepared once for many rows: the statement text is the table accessor's, its values are
// bound per row.
class PreparedInsert
{
public:
    explicit PreparedInsert(kxDataBase *db) : m_query(*db) {}

    /** Runs the statement; the new row's id, or 0 when it failed. */
    quint64 insert(const KXSqlStatement &statement)
    {
        if (!m_prepared) {
            m_prepared = m_query.prepare(statement.sql);
            if (!m_prepared) {
                KXDebugLog::write("import: cannot prepare %s: %s", qPrintable(statement.sql),
                                  qPrintable(m_query.lastError().text()));
                return 0;
            }
        }
        for (int i = 0; i < statement.values.size(); ++i)
            m_query.bindValue(i, statement.values.at(i));
        if (!m_query.exec()) {
            KXDebugLog::write("import: row refused: %s", qPrintable(m_query.lastError().text()));
            return 0;
        }
        return m_query.lastInsertId().toULongLong();
    }

private:
    QSqlQuery m_query;
    bool m_prepared = false;
};

bool isGroupItem(const kxItemData *item)
{
    return item->getTreeItemType() != kxItemData::Channel;
}

// Sorts items into the order searchInsertPos keeps among siblings, stable: groups by name before channels
// by sort key. Each name is read once.
void sortSiblings(QList<kxItemData *> &items)
{
    struct Keyed
    {
        bool channel;
        QString name;
        quint64 key;
        kxItemData *item;
    };
    QVector<Keyed> keyed;
    keyed.reserve(items.size());
    for (kxItemData *item : qAsConst(items)) {
        const bool channel = !isGroupItem(item);
        keyed.append({channel, channel ? QString() : item->itemName(), item->getChSortKey(), item});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.channel != b.channel)
            return !a.channel;
        return a.channel ? a.key < b.key : a.name < b.name;
    });
    for (int i = 0; i < keyed.size(); ++i)
        items[i] = keyed.at(i).item;
}

// Where item goes among parent's children, as searchInsertPos answers it, scanning from `from` on: the
// new items come sorted, so each one's place is at or after the previous one's.
int insertPosFrom(const kxItemData *parent, const kxItemData *item, int from)
{
    const QList<kxItemData *> &children = parent->childItems();
    int pos = from;
    for (; pos < children.size(); ++pos) {
        const kxItemData *child = children.at(pos);
        if (isGroupItem(item) ? (!isGroupItem(child) || item->itemName() < child->itemName())
                              : (!isGroupItem(child) && child->getChSortKey() > item->getChSortKey()))
            break;
    }
    return pos;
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
    m_importCancel = false;
    m_importStoredGroups.clear();
    m_importGroupParents.clear();
    m_importStoredChannels.clear();
    m_importStoredDevices.clear();
    connect(this, &kxTreeModel::importDBEnd, this, &kxTreeModel::impModelData,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // The job reaches the model: its destruction cancels and waits for the job (discardImport).
    wrap->postSqlexec([this] { runImportJob(); });
    return true;
}

void kxTreeModel::cancelImport()
{
    m_importCancel = true;
}

void kxTreeModel::runImportJob()
{
    kxDataBase *db = kxDataBase::registered();
    kxDataBase transaction;
    // Without a transaction of its own a failed row could not be undone: then nothing is written.
    bool stored = db && !m_importCancel && transaction.beginTransaction();
    if (stored) {
        stored = writeImport(db, planImport());
        if (stored)
            stored = transaction.endTransaction();
        else
            transaction.rollbackTransaction();
    }
    if (!stored) {
        KXDebugLog::write("device list import %s",
                          m_importCancel ? "cancelled and rolled back" : "rolled back");
    }
    emit importDBEnd(stored);
}

int kxTreeModel::planImport()
{
    QHash<quint64, QVector<kxGroupData *>> childrenOf;
    childrenOf.reserve(m_importGroups.size());
    for (auto it = m_importGroups.cbegin(); it != m_importGroups.cend(); ++it)
        childrenOf[it.value()->m_nParentID].append(it.value());

    // Depth-first from the root group with a stack of its own: a file decides how deep the groups go.
    // A group reaches the plan only through its one parent, so groups in a parent loop never do.
    struct Pending
    {
        quint64 fileId;
        int index; ///< in m_importStoredGroups, -1 for the root group
        int level; ///< below the root group
    };
    QHash<quint64, int> indexOfFileGroup; // file group id -> index in m_importStoredGroups
    QVector<Pending> pending{{kRootGroupId, -1, 0}};
    while (!pending.isEmpty()) {
        const Pending parent = pending.takeLast();
        const auto children = childrenOf.constFind(parent.fileId);
        if (children == childrenOf.cend())
            continue;
        // Below the bound a group joins its parent's siblings: it lies at the bound and its own children
        // follow it there.
        const bool atBound = parent.level >= kMaxImportDepth;
        const int placedUnder = atBound ? m_importGroupParents.value(parent.index, -1) : parent.index;
        const int level = atBound ? parent.level : parent.level + 1;
        for (kxGroupData *group : *children) {
            const quint64 fileId = group->getID();
            if (fileId == kRootGroupId || indexOfFileGroup.contains(fileId))
                continue;
            indexOfFileGroup.insert(fileId, m_importStoredGroups.size());
            pending.append({fileId, m_importStoredGroups.size(), level});
            m_importStoredGroups << group;
            m_importGroupParents << placedUnder;
        }
    }

    // Planned items leave the staging (which keeps what is not stored, to be deleted at the end). Their
    // ids stay the file's until the rows are written: the later steps look them up here.
    for (kxGroupData *group : qAsConst(m_importStoredGroups))
        m_importGroups.remove(group->getID());
    QHash<quint64, DeviceIteminfo *> plannedDevices;
    for (auto it = m_importDevices.begin(); it != m_importDevices.end();) {
        if (!indexOfFileGroup.contains(it.value()->m_nGroupID)) {
            ++it;
            continue;
        }
        plannedDevices.insert(it.key(), it.value());
        m_importStoredDevices << it.value();
        it = m_importDevices.erase(it);
    }
    // A channel names its device by the file's device id: a channel moved into a group of its own shares
    // no group with its device.
    for (auto it = m_importChannels.begin(); it != m_importChannels.end();) {
        kxChannelData *channel = it.value();
        if (!indexOfFileGroup.contains(channel->m_nGroupID) ||
            !plannedDevices.contains(channel->m_nDeviceID)) {
            ++it;
            continue;
        }
        m_importStoredChannels << channel;
        it = m_importChannels.erase(it);
    }
    return m_importStoredGroups.size() + m_importStoredDevices.size() + m_importStoredChannels.size();
}

bool kxTreeModel::writeImport(kxDataBase *db, int total)
{
    int done = 0;
    // Between rows: a cancel ends the job here (the caller rolls back), and the progress goes out.
    const auto nextRow = [this, &done, total] {
        if (m_importCancel)
            return false;
        if (done % kImportProgressRows == 0)
            emit importProgress(done, total);
        ++done;
        return true;
    };

    // The new ids by file id, for the rows that name a group or a device of the file.
    QHash<quint64, quint64> newGroupId;
    QHash<quint64, quint64> newDeviceId;
    newGroupId.reserve(m_importStoredGroups.size());
    PreparedInsert groups(db);
    for (int i = 0; i < m_importStoredGroups.size(); ++i) {
        if (!nextRow())
            return false;
        kxGroupData *group = m_importStoredGroups.at(i);
        const int parent = m_importGroupParents.at(i);
        const quint64 fileId = group->getID();
        group->m_nParentID = parent < 0 ? kRootGroupId : m_importStoredGroups.at(parent)->getID();
        const quint64 id = groups.insert(kxgroupTable::getAddStr(*group));
        if (id == 0)
            return false;
        group->setID(id);
        newGroupId.insert(fileId, id);
    }
    for (DeviceIteminfo *device : qAsConst(m_importStoredDevices)) {
        if (!nextRow())
            return false;
        const quint64 fileId = device->m_nDevID;
        device->m_nGroupID = newGroupId.value(device->m_nGroupID);
        if (!KXEquipmentTable().addDevice(*device, db))
            return false;
        newDeviceId.insert(fileId, device->m_nDevID);
    }
    PreparedInsert channels(db);
    for (kxChannelData *channel : qAsConst(m_importStoredChannels)) {
        if (!nextRow())
            return false;
        channel->m_nGroupID = newGroupId.value(channel->m_nGroupID);
        channel->m_nDeviceID = newDeviceId.value(channel->m_nDeviceID);
        const quint64 id = channels.insert(kxgroupChTable::getAddStr(*channel));
        if (id == 0)
            return false;
        channel->setID(id);
    }
    if (m_importCancel)
        return false;
    if (!m_importStoredChannels.isEmpty())
        KXEquipmentTable::runNewChannelsHooks(db, m_importStoredChannels);
    emit importProgress(total, total);
    return !m_importCancel;
}

// What the placement of a stored import keeps between its batches.
struct kxTreeModel::ImportPlacement
{
    enum Step
    {
        FileGroups,
        FileChannels,
        CollectGroups,
        CollectChannels,
        Sort,
        AttachOffline,
        AttachInTree,
        Done
    };
    Step step = FileGroups;
    int next = 0; ///< the item of the step's list to take next
    QHash<quint64, kxGroupData *> importedById;
    QList<kxItemData *> parents; ///< in first-seen order, so the result does not hang on hash order
    QHash<kxItemData *, QList<kxItemData *>> children;
    QList<kxItemData *> offline; ///< new groups outside the tree: they get their child lists unannounced
    QList<kxItemData *> inTree;  ///< groups already in the tree: their new rows are announced
    int parentAt = 0;            ///< of offline or inTree
    int pos = 0;                 ///< AttachInTree: the next place in the parent's children
};

void kxTreeModel::impModelData(bool stored)
{
    if (!stored) {
        qDeleteAll(m_importStoredGroups);
        qDeleteAll(m_importStoredChannels);
        qDeleteAll(m_importStoredDevices);
        endImport();
        emit importFinished(false);
        return;
    }
    m_importPlacement = std::make_shared<ImportPlacement>();
    continuePlacement();
}

void kxTreeModel::continuePlacement()
{
    if (!m_importPlacement)
        return;
    if (!placeImportBatch(kImportPlaceBatch)) {
        // The rest after what waits in the event loop: a large file would hold the GUI for too long.
        QMetaObject::invokeMethod(this, &kxTreeModel::continuePlacement, Qt::QueuedConnection);
        return;
    }
    const bool handedOn = isSignalConnected(QMetaMethod::fromSignal(&kxTreeModel::deviceImported));
    for (DeviceIteminfo *device : qAsConst(m_importStoredDevices)) {
        if (handedOn)
            emit deviceImported(device);
        else
            delete device;
    }
    endImport();
    emit importFinished(true);
}

void kxTreeModel::endImport()
{
    m_importPlacement.reset();
    m_importStoredGroups.clear();
    m_importGroupParents.clear();
    m_importStoredChannels.clear();
    m_importStoredDevices.clear();
    m_bImporting = false;
    clearImportData(); // what the job did not store
}

bool kxTreeModel::placeImportBatch(int budget)
{
    ImportPlacement &at = *m_importPlacement;
    const auto collect = [&at](kxItemData *parent, kxItemData *item) {
        QList<kxItemData *> &list = at.children[parent];
        if (list.isEmpty())
            at.parents << parent;
        list << item;
    };
    // The group an imported item names by its new id: an imported one, else one of the tree.
    const auto groupOf = [this, &at](quint64 id) -> kxItemData * {
        if (kxGroupData *group = at.importedById.value(id))
            return group;
        return m_groups.value(id);
    };
    while (budget > 0 && at.step != ImportPlacement::Done) {
        switch (at.step) {
        case ImportPlacement::FileGroups:
        case ImportPlacement::CollectGroups:
            for (; at.next < m_importStoredGroups.size() && budget > 0; ++at.next, --budget) {
                kxGroupData *group = m_importStoredGroups.at(at.next);
                if (at.step == ImportPlacement::FileGroups) {
                    at.importedById.insert(group->getID(), group);
                    fileGroup(group);
                } else if (kxItemData *parent = groupOf(group->m_nParentID)) {
                    collect(parent, group);
                } else if (kxItemData *rootGroup = m_root->childAt(0)) {
                    collect(rootGroup, group);
                }
            }
            break;
        case ImportPlacement::FileChannels:
        case ImportPlacement::CollectChannels:
            for (; at.next < m_importStoredChannels.size() && budget > 0; ++at.next, --budget) {
                kxChannelData *channel = m_importStoredChannels.at(at.next);
                if (at.step == ImportPlacement::FileChannels)
                    fileChannel(channel);
                else if (kxItemData *group = groupOf(channel->m_nGroupID))
                    collect(group, channel);
            }
            break;
        case ImportPlacement::Sort:
            for (kxItemData *parent : qAsConst(at.parents)) {
                sortSiblings(at.children[parent]);
                (parent->childCount() == 0 && !inTree(parent) ? at.offline : at.inTree) << parent;
            }
            budget -= at.parents.size();
            break;
        case ImportPlacement::AttachOffline:
            // Sorted children appended to a group without any keep their order.
            for (; at.parentAt < at.offline.size() && budget > 0; ++at.parentAt, at.next = 0) {
                kxItemData *parent = at.offline.at(at.parentAt);
                const QList<kxItemData *> &items = at.children[parent];
                for (; at.next < items.size() && budget > 0; ++at.next, --budget)
                    parent->appendChild(items.at(at.next));
                if (at.next < items.size())
                    break;
            }
            break;
        case ImportPlacement::AttachInTree:
            for (; at.parentAt < at.inTree.size() && budget > 0; ++at.parentAt, at.next = 0, at.pos = 0) {
                kxItemData *parent = at.inTree.at(at.parentAt);
                const QList<kxItemData *> &items = at.children[parent];
                const QModelIndex index = getModelIndex(parent);
                const bool announce = inTree(parent);
                // From the start in every batch: the operator may have changed the children in between.
                at.pos = 0;
                while (at.next < items.size() && budget > 0) {
                    // The items up to the next one with another place form one run of rows.
                    at.pos = insertPosFrom(parent, items.at(at.next), at.pos);
                    int last = at.next;
                    while (last + 1 < items.size() && last + 1 - at.next < budget &&
                           insertPosFrom(parent, items.at(last + 1), at.pos) == at.pos)
                        ++last;
                    const int count = last - at.next + 1;
                    if (announce)
                        beginInsertRows(index, at.pos, at.pos + count - 1);
                    for (int i = 0; i < count; ++i)
                        parent->insertChild(items.at(at.next + i), at.pos + i);
                    if (announce)
                        endInsertRows();
                    at.pos += count;
                    at.next += count;
                    budget -= count;
                }
                if (at.next < items.size())
                    break;
            }
            break;
        case ImportPlacement::Done:
            break;
        }
        const bool stepDone = [&at, this] {
            switch (at.step) {
            case ImportPlacement::FileGroups:
            case ImportPlacement::CollectGroups:
                return at.next >= m_importStoredGroups.size();
            case ImportPlacement::FileChannels:
            case ImportPlacement::CollectChannels:
                return at.next >= m_importStoredChannels.size();
            case ImportPlacement::AttachOffline:
                return at.parentAt >= at.offline.size();
            case ImportPlacement::AttachInTree:
                return at.parentAt >= at.inTree.size();
            default:
                return true;
            }
        }();
        if (stepDone) {
            at.step = ImportPlacement::Step(at.step + 1);
            at.next = 0;
            at.parentAt = 0;
            at.pos = 0;
        }
    }
    return at.step == ImportPlacement::Done;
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
    if (m_importPlacement) {
        // Stored rows: their items go into the tree (which deletes them with itself), nobody takes the
        // devices any more.
        while (!placeImportBatch(kImportPlaceBatch)) {
        }
        qDeleteAll(m_importStoredDevices);
        endImport();
    } else if (m_bImporting) {
        cancelImport();
        if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
            wrap->sendSqlexec([](QSqlQuery *, bool) {}); // runs behind the import job
        m_bImporting = false;
        // The job's answer (importDBEnd) no longer reaches a model being destroyed: its items go here.
        qDeleteAll(m_importStoredGroups);
        qDeleteAll(m_importStoredChannels);
        qDeleteAll(m_importStoredDevices);
        m_importStoredGroups.clear();
        m_importStoredChannels.clear();
        m_importStoredDevices.clear();
    }
    clearImportData();
}
