/*
 * Decides which rows of a group tree or real-device tree a view shows, how they sort and what
 * group rows answer for their text and tool tip. The setters only store the filter; update() walks
 * the group tree from the leaves up, keeps one verdict per item in m_matches and then makes the
 * base class filter again. filterAcceptsRow reads that map first and asks the item itself only
 * when it finds no verdict there.
 */
#include "kxTreeModelProxy.h"

#include <QDateTime>

#include "widgets/KXKitServices.h"
#include "kxItemData.h"
#include "kxRealDevTreeModel.h"
#include "kxTreeModel.h"

kxTreeModelProxy::kxTreeModelProxy(bool showGroupToolTip, QObject *parent)
    : QSortFilterProxyModel(parent), m_expression(filterRegExp()), m_showGroupToolTip(showGroupToolTip)
{
    setDynamicSortFilter(true);
    const auto &groupTree = KXKitServices::treeSources().groupTree;
    // A group tree source that is unset, or that yields another model type, leaves this null;
    // update() then only clears the verdicts and refilters.
    m_groupTree = groupTree ? dynamic_cast<kxTreeModel *>(groupTree()) : nullptr;
}

kxTreeModelProxy::~kxTreeModelProxy() = default;

void kxTreeModelProxy::setRegExp(const QRegExp &expression)
{
    m_expression = expression;
}

void kxTreeModelProxy::setRexType(rexType kind)
{
    m_kind = kind;
}

void kxTreeModelProxy::update()
{
    m_matches.clear();
    if (m_groupTree)
        updateCompare(m_groupTree->getRoot());
    invalidateFilter();
}

bool kxTreeModelProxy::updateCompare(kxItemData *item)
{
    if (!item)
        return false;
    bool childShown = false;
    // The recursive call stands left of ||, so it runs for every child. The other way round, the
    // first shown child would stop the descent and its later siblings would get no verdict in
    // m_matches.
    for (int i = 0; i < item->childCount(); ++i)
        childShown = updateCompare(item->childAt(i)) || childShown;
    const bool verdict = childShown || item->compare(m_expression, int(m_kind));
    m_matches.insert(item, verdict);
    return verdict;
}

kxItemData *kxTreeModelProxy::sourceItem(const QModelIndex &sourceIndex) const
{
    if (auto *groups = qobject_cast<kxTreeModel *>(sourceModel()))
        return groups->objectPointFromIndex(sourceIndex);
    if (auto *devices = qobject_cast<kxRealDevTreeModel *>(sourceModel()))
        return devices->objectPointFromIndex(sourceIndex);
    return nullptr;
}

bool kxTreeModelProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel())
        return false;
    kxItemData *item = sourceItem(sourceModel()->index(sourceRow, 0, sourceParent));
    if (!item)
        return false;
    // An item that the last pass did not reach has no entry and is judged by its own rule alone,
    // without regard to its children.
    const auto known = m_matches.constFind(item);
    if (known != m_matches.constEnd())
        return known.value();
    return item->compare(m_expression, int(m_kind));
}

bool kxTreeModelProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant leftText = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant rightText = sourceModel()->data(right, Qt::DisplayRole);
    // The left value's type picks the comparison: date-times compare by time, everything else as
    // case-sensitive text.
    if (leftText.type() == QVariant::DateTime)
        return leftText.toDateTime() < rightText.toDateTime();
    // Greater answers "less": under the view's default descending indicator names list A to Z.
    return QString::compare(leftText.toString(), rightText.toString(), Qt::CaseSensitive) > 0;
}

QVariant kxTreeModelProxy::data(const QModelIndex &index, int role) const
{
    if (!m_showGroupToolTip && index.isValid() && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        kxItemData *item = sourceItem(mapToSource(index));
        if (item && item->getTreeItemType() == kxItemData::Group)
            return role == Qt::DisplayRole ? QVariant(item->itemName()) : QVariant(QString());
    }
    return QSortFilterProxyModel::data(index, role);
}
