#pragma once

#include <QStyledItemDelegate>

/** Row delegate of the group trees that the operator rearranges by drag and drop: paints rows without a
 *  focus frame and, on the row the model marks as the drop target (kxTreeModel's drop-line role), a
 *  2-pixel black line along its top edge (drop above) or bottom edge (drop below). Thread: GUI thread. */
class TreeViewLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TreeViewLineDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
