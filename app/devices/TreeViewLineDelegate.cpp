/*
 * Draws each row through the standard delegate, then adds the drop line on top if the model's role
 * asks for one.
 */
#include "TreeViewLineDelegate.h"

#include <QPainter>

#include "kxTreeModel.h"

namespace {

constexpr int kLineWidth = 2;

} // namespace

TreeViewLineDelegate::TreeViewLineDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void TreeViewLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (!index.isValid())
        return;
    // An invalid value means no line; true picks the top edge and false the bottom. A row at y 40
    // with height 20 gives 40 or 59.
    const QVariant above = index.data(kxTreeModel::DropLineRole);
    if (!above.isValid())
        return;
    // The view uses the same painter for other rows, so the pen is put back afterwards.
    const QPen previous = painter->pen();
    painter->setPen(QPen(QColor(0, 0, 0, 255), kLineWidth));
    const QRect &row = option.rect;
    const int y = above.toBool() ? row.top() : row.bottom();
    painter->drawLine(row.left(), y, row.right(), y);
    painter->setPen(previous);
}
