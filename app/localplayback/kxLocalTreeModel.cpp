/*
 * Serves a two-level tree of groups and channels in which channels are checked to search their
 * local recordings. setupModelData fills it with copies taken from the shared group model, so
 * check marks and model indexes are kept on the copies. index() stores each index it makes in its
 * item, and parent() hands that stored index back. setData keeps the list of checked items within
 * the number of playback windows and emits a month search request for each accepted change.
 */
#include "kxLocalTreeModel.h"

#include <QColor>

#include <algorithm>

#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "settings/GlobalArg.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kTextTooManyChecked = 285;
constexpr quint16 kChecked = Qt::Checked;

int playbackWindows()
{
    // A missing setting counts as 0 windows, and with that limit setData refuses every new check.
    const int *count = GlobalArg::supportPlayBackWnd();
    return count ? *count : 0;
}

} // namespace

kxLocalTreeModel::kxLocalTreeModel(QObject *parent) : QAbstractItemModel(parent), m_root(new kxGroupData)
{
    m_root->setTreeItemType(kxItemData::InvisibleRoot);
    m_root->setModelIndex(QModelIndex());
}

kxLocalTreeModel::~kxLocalTreeModel()
{
    // Groups are created with the root as parent and channels with their group, so deleting the
    // root takes the whole tree along.
    delete m_root;
}

void kxLocalTreeModel::setupModelData()
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    // Filled only while the root is empty: a repeated call adds no duplicates, but a call that
    // found no group to show can be tried again.
    if (!groups || m_root->childCount() > 0)
        return;
    // In id order, as the group model keeps them.
    for (kxGroupData *group : groups->getAllGroup()) {
        if (!group || group->getTreeItemType() == kxItemData::RootGroup)
            continue;
        const QList<kxItemData *> &children = group->childItems();
        // A plan ID of -1 means no record plan. One planned channel is enough to list its group.
        const bool planned = std::any_of(children.begin(), children.end(), [](const kxItemData *child) {
            return child->getTreeItemType() == kxItemData::Channel && child->getLocalRecordPlanID() != -1;
        });
        if (planned)
            addChildItem(group);
    }
}

// Copies a group with all its channels, planned or not; children of other types are left out. A
// group with channels of plan IDs 2, -1 and -1 therefore shows three channels.
void kxLocalTreeModel::addChildItem(kxGroupData *group)
{
    if (!group)
        return;
    auto *copy = new kxGroupData(m_root);
    copy->setLocalPbGropData(group);
    for (kxItemData *child : group->childItems()) {
        if (child->getTreeItemType() != kxItemData::Channel)
            continue;
        auto *channel = new kxChannelData(copy);
        channel->setLocalPbChannelData(child);
        // The decoration shows the local-record mark of the channel's plan.
        channel->setLocalRecordPlanID(child->getLocalRecordPlanID());
        copy->appendChild(channel);
    }
    m_root->appendChild(copy);
}

kxItemData *kxLocalTreeModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<kxItemData *>(index.internalPointer()) : nullptr;
}

QModelIndex kxLocalTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const kxItemData *owner = parent.isValid() ? itemOf(parent) : m_root;
    kxItemData *child = owner ? owner->childAt(row) : nullptr;
    if (!child)
        return QModelIndex();
    const QModelIndex made = createIndex(row, column, child);
    // parent() depends on this stored index. A view reaches a channel through its group's index,
    // so the group's is stored before it is needed.
    child->setModelIndex(made);
    return made;
}

QModelIndex kxLocalTreeModel::parent(const QModelIndex &child) const
{
    const kxItemData *item = itemOf(child);
    auto *owner = item ? qobject_cast<kxItemData *>(item->parent()) : nullptr;
    // Groups hang directly under the hidden root, so they report an invalid parent, which marks
    // them as top level.
    if (!owner || owner == m_root)
        return QModelIndex();
    return owner->getModelIndex();
}

int kxLocalTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const kxItemData *owner = parent.isValid() ? itemOf(parent) : m_root;
    return owner ? owner->childCount() : 0;
}

int kxLocalTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

Qt::ItemFlags kxLocalTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Groups get the checkable flag too; they show no box because data() returns no check state
    // for them.
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

QVariant kxLocalTreeModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

QVariant kxLocalTreeModel::data(const QModelIndex &index, int role) const
{
    kxItemData *item = itemOf(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->itemName();
    case Qt::DecorationRole:
        return item->icon(kxTreeModel::LocalRecordIconRole);
    case Qt::ForegroundRole:
        return QColor(item->color());
    case Qt::CheckStateRole:
        // Groups show no check box.
        if (item->getTreeItemType() == kxItemData::Channel)
            return int(item->getLocalPbCheck());
        return QVariant();
    default:
        return QVariant();
    }
}

bool kxLocalTreeModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    kxItemData *item = itemOf(index);
    if (!item)
        return false;
    const int check = value.toInt();
    if (check == kChecked) {
        // An item already listed keeps its one entry, so only a new one can meet the limit.
        if (!m_checked.contains(item)) {
            // With a limit of 4 and four items listed, a fifth is refused here with a message,
            // before any signal or state change. Checking a listed item again passes and repeats
            // its search request.
            if (m_checked.size() >= playbackWindows()) {
                Msg() << LoadStringFromID(kTextTooManyChecked);
                return false;
            }
            m_checked.append(item);
        }
        emit localPbMonthSearchReq(item, true);
    } else {
        // Any value other than Qt::Checked lands here, partially checked included. Removing an
        // item that is not listed does nothing.
        m_checked.removeAll(item);
        emit localPbMonthSearchReq(item, false);
    }
    // Stored after the request signal, so a directly connected slot still reads the old check
    // state from the item, while m_checked is already up to date.
    item->setLocalPbCheck(quint16(check));
    emit dataChanged(index, index);
    return true;
}
