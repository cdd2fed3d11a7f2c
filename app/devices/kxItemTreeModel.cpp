/*
 * Maps a tree of kxItemData objects to Qt's model indexes, each index carrying the address of its
 * item. index() and getModelIndex() lead from items to indexes, objectPointFromIndex() leads back.
 * Rows come from an item's child list and parents from its QObject parent, so both links must
 * change together. The invisible root stands for Qt's invalid index and is never handed out as a
 * row.
 */
#include "kxItemTreeModel.h"

#include <QColor>

#include "kxGroupData.h"

kxItemTreeModel::kxItemTreeModel(QObject *parent) : QAbstractItemModel(parent), m_root(new kxGroupData())
{
    m_root->setTreeItemType(kxItemData::InvisibleRoot);
}

kxItemTreeModel::~kxItemTreeModel()
{
    delete m_root;
}

QModelIndex kxItemTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    kxItemData *owner = parent.isValid() ? objectPointFromIndex(parent) : m_root;
    kxItemData *child = owner ? owner->childAt(row) : nullptr;
    if (!child)
        return QModelIndex();
    const QModelIndex index = createIndex(row, column, child);
    child->setModelIndex(index);
    return index;
}

QModelIndex kxItemTreeModel::parent(const QModelIndex &index) const
{
    kxItemData *owner = parentItem(objectPointFromIndex(index));
    if (!owner || owner == m_root)
        return QModelIndex();
    // Recomputed rather than the stored index: an insertion above the parent may have moved it.
    return getModelIndex(owner);
}

int kxItemTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    // An index of another model resolves to null here and so has no rows.
    const kxItemData *owner = parent.isValid() ? objectPointFromIndex(parent) : m_root;
    return owner ? owner->childCount() : 0;
}

int kxItemTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant kxItemTreeModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

int kxItemTreeModel::objectTypeFromIndex(const QModelIndex &index) const
{
    const kxItemData *item = objectPointFromIndex(index);
    return item ? item->getTreeItemType() : int(kxItemData::InvisibleRoot);
}

kxItemData *kxItemTreeModel::objectPointFromIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<kxItemData *>(index.internalPointer());
}

QModelIndex kxItemTreeModel::indexFromObject(kxItemData *item) const
{
    // May be out of date: a sibling inserted above shifts the row, but the stored index stays
    // until index() or getModelIndex() runs for this item again.
    return item ? item->getModelIndex() : QModelIndex();
}

// The root has no parent item, so it yields the invalid index, which is what Qt's insert and
// remove announcements expect for top-level rows. The third child of a parent gets row 2. The row
// is searched in the sibling list, so the cost grows with its length.
QModelIndex kxItemTreeModel::getModelIndex(kxItemData *item) const
{
    kxItemData *owner = parentItem(item);
    const int row = owner ? owner->indexOf(item) : -1;
    if (row < 0)
        return QModelIndex();
    const QModelIndex index = createIndex(row, 0, item);
    item->setModelIndex(index);
    return index;
}

void kxItemTreeModel::deleteItems()
{
    // The count is read again each round because deleteAt shortens the list.
    while (m_root->childCount() > 0)
        m_root->deleteAt(m_root->childCount() - 1);
}

kxItemData *kxItemTreeModel::parentItem(const kxItemData *item)
{
    return item ? qobject_cast<kxItemData *>(item->parent()) : nullptr;
}

// The item is used unchecked, so callers must rule out null first.
QVariant kxItemTreeModel::itemData(kxItemData *item, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->itemName();
    case Qt::DecorationRole:
        return item->icon(Qt::DecorationRole);
    case Qt::ForegroundRole:
        return QColor(item->color());
    default:
        return QVariant();
    }
}
