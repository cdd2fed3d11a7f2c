/*
 * Gives tree items a check box whose state lives in a model role of its own instead of
 * Qt::CheckStateRole. initStyleOption decides whether an item has a box and serves both painting
 * and hit testing, so the clickable area matches the drawn one. A click writes the new state to
 * the model first and then emits UpdataRightTree, so listeners find the changed data.
 */
#include "KXChannelRightDelega.h"

#include <QApplication>
#include <QMouseEvent>

#include "devices/kxTreeModel.h"

namespace {

QVariant rightsCheck(const QModelIndex &index)
{
    return index.data(kxTreeModel::RightsCheckRole);
}

// The role holds either a state number or a marker text, so the comparison is made on text. Both a
// null value and the marker mean no box.
bool showsBox(const QVariant &check)
{
    return !check.isNull() && check.toString() != kxTreeModel::noCheckBoxText();
}

} // namespace

KXChannelRightDelega::KXChannelRightDelega(QObject *parent) : QStyledItemDelegate(parent) {}

void KXChannelRightDelega::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills the option from the standard roles first; the rights state is then laid
    // over it.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant check = index.isValid() ? rightsCheck(index) : QVariant();
    if (!showsBox(check))
        return;
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = Qt::CheckState(check.toInt());
}

void KXChannelRightDelega::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

bool KXChannelRightDelega::editorEvent(QEvent *event, QAbstractItemModel *model,
                                       const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) ||
        !(option.state & QStyle::State_Enabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QVariant check = rightsCheck(index);
    if (!showsBox(check))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    QStyleOptionViewItem styled(option);
    initStyleOption(&styled, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &styled, widget);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!box.contains(mouse->pos()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The second press of a quick pair arrives as a double click, so it toggles too; otherwise
    // every other fast click would be lost.
    if (type != QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // Partly checked groups become checked: a click grants the whole group.
        const int next = check.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        model->setData(index, next, kxTreeModel::RightsCheckRole);
        emit UpdataRightTree();
    }
    // A release inside the box is swallowed as well, because the base class would answer it by
    // toggling Qt::CheckStateRole.
    return true;
}
