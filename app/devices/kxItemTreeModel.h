#pragma once

#include <QAbstractItemModel>

class kxGroupData;
class kxItemData;

/** A one-column tree model over tree items: an invisible root (kind 8) owns the items as its QObject
 *  subtree, a row is a child of its parent item, and every index handed out is stored into its item.
 *  Answers the rows, the look-ups between items and indexes and the roles every item tree shares;
 *  subclasses add their own roles, flags and building. Thread: GUI thread. */
class kxItemTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit kxItemTreeModel(QObject *parent = nullptr);
    /** Deletes the invisible root and with it every item below it. */
    ~kxItemTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /** The item kind; InvisibleRoot for an invalid index. */
    int objectTypeFromIndex(const QModelIndex &index) const;
    /** The item behind an index of this model; null for an invalid index or one of another model. */
    kxItemData *objectPointFromIndex(const QModelIndex &index) const;
    /** The item's stored index; invalid for null. */
    QModelIndex indexFromObject(kxItemData *item) const;
    /** Recomputes item's row in its parent, stores the index into it and answers it; invalid for null or
     *  an item without parent. */
    QModelIndex getModelIndex(kxItemData *item) const;
    kxGroupData *getRoot() const { return m_root; }

protected:
    /** Deletes every item below the invisible root (no rows announced). A subclass whose items reach its
     *  own members on destruction calls it in its destructor, while those members still live. */
    void deleteItems();
    /** The item's parent item, or null. */
    static kxItemData *parentItem(const kxItemData *item);
    /** What every item row answers: its name as display and tool tip, its icon, its text colour; an
     *  invalid value for any other role. */
    static QVariant itemData(kxItemData *item, int role);

    kxGroupData *const m_root;
};
