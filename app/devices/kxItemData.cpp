#include "kxItemData.h"

#include "settings/KXAppSettings.h"
#include "kxTreeModel.h"

namespace {

KXItemSources &sources()
{
    static KXItemSources s;
    return s;
}

} // namespace

const KXItemSources &KXItemSources::get()
{
    return sources();
}

void KXItemSources::set(KXItemSources value)
{
    sources() = std::move(value);
}

kxItemData::kxItemData(QObject *parent) : QObject(parent) {}

kxItemData::~kxItemData() = default;

QString kxItemData::itemName() const
{
    return m_strName;
}

void kxItemData::adopt(kxItemData *child)
{
    child->setParent(this);
    // The child keeps its own link: Qt::UniqueConnection would walk every connection of this item, once
    // per child, which is quadratic for a group with thousands of children. A link to an earlier parent
    // goes, so that parent's refresh no longer reaches the child.
    if (child->m_parentLink && child->m_linkedParent == this)
        return;
    disconnect(child->m_parentLink);
    child->m_parentLink = connect(this, &kxItemData::infoUpdated, child, &kxItemData::updateInfo);
    child->m_linkedParent = this;
}

void kxItemData::appendChild(kxItemData *child)
{
    if (!child)
        return;
    m_children.append(child);
    adopt(child);
}

void kxItemData::insertChild(kxItemData *child, int pos)
{
    if (!child)
        return;
    m_children.insert(qBound(0, pos, m_children.size()), child);
    adopt(child);
}

void kxItemData::insertChild(QList<kxItemData *> children)
{
    children.removeAll(nullptr);
    m_children = children;
    for (kxItemData *child : qAsConst(m_children))
        adopt(child);
}

bool kxItemData::removeOne(kxItemData *child)
{
    return m_children.removeOne(child);
}

void kxItemData::removeAt(int pos)
{
    if (pos >= 0 && pos < m_children.size())
        m_children.removeAt(pos);
}

void kxItemData::deleteAt(int pos)
{
    if (pos >= 0 && pos < m_children.size())
        delete m_children.takeAt(pos);
}

QIcon kxItemData::icon(int)
{
    return QIcon();
}

QString kxItemData::color()
{
    return styledColor(QStringLiteral("#2d3e50"));
}

QString kxItemData::styledColor(const QString &normal)
{
    // The dark style draws every row in white.
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(KXAppSettings::customerDarkStyle) ? QStringLiteral("#FFFFFF") : normal;
}

bool kxItemData::compare(const QRegExp &, int)
{
    return true;
}

void kxItemData::setChildModelIndex(int pos, const QModelIndex &index)
{
    if (kxItemData *child = childAt(pos))
        child->setModelIndex(index);
}

kxItemData *kxItemData::childAt(int pos) const
{
    return pos >= 0 && pos < m_children.size() ? m_children.at(pos) : nullptr;
}

void kxItemData::removeLastChild()
{
    if (m_children.isEmpty())
        return;
    kxItemData *child = m_children.takeLast();
    if (child->parent() == this)
        child->setParent(nullptr);
}

kxItemData *kxItemData::getChilByID(quint64 id) const
{
    for (kxItemData *child : m_children) {
        if (child->getID() == id)
            return child;
    }
    return nullptr;
}

int kxItemData::searchInsertPos(kxItemData *item) const
{
    const int count = m_children.size();
    if (count == 0 || !item)
        return 0;
    const int kind = item->getTreeItemType();
    int other = 0;
    for (int pos = 0; pos < count; ++pos) {
        const kxItemData *child = m_children.at(pos);
        if (child->getTreeItemType() != kind) {
            ++other;
            continue;
        }
        const bool after = kind == Channel ? child->getChSortKey() > item->getChSortKey()
                                           : item->itemName() < child->itemName();
        if (after)
            return pos;
    }
    // Channels come after the groups of a parent, so one that sorts last ends the list even where the
    // parent holds no channel yet.
    if (m_children.last()->getTreeItemType() == kind || kind == Channel)
        return count;
    return count - other;
}

void kxItemData::updateInfo()
{
    emit infoUpdated();
    updateMode();
}

void kxItemData::updateMode(QVector<int>)
{
    // Only the group tree model repaints through the items; other models keep their own indexes.
    if (kxTreeModel *model = kxTreeModel::liveModel(m_modelIndex.model()))
        model->updateItemIcon(this);
}

bool kxItemData::nameMatches(const QRegExp &regExp) const
{
    return itemName().indexOf(regExp) != -1;
}
