/*
 * Paints table items without the focus frame and turns a left press inside the check box of column
 * 0 into a setData call. Painting and hit testing both use initStyleOption, so the area that
 * reacts is computed from the same options as the box that is drawn.
 */
#include "LocalRecDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

LocalRecDelegate::LocalRecDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void LocalRecDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Column 0 gets its indicator even when the model gives no check state; the missing value
    // converts to 0, which is Unchecked.
    if (option && index.column() == 0) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

void LocalRecDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // The option is const, so the focus flag is cleared on a copy.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

bool LocalRecDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only the press toggles. Reacting to the release as well would flip the mark back within one
    // click.
    if (!model || !event || index.column() != 0 || event->type() != QEvent::MouseButtonPress)
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem prepared(option);
    // The style can place the indicator only after the option says that the item has one.
    initStyleOption(&prepared, index);
    QStyle *style = prepared.widget ? prepared.widget->style() : QApplication::style();
    const QRect box =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, prepared.widget);
    if (!box.contains(press->pos()))
        return false;
    // Checked becomes Unchecked and both other states become Checked: 2 gives 0, while 0 and 1
    // give 2.
    const int now = index.data(Qt::CheckStateRole).toInt();
    return model->setData(index, now == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
