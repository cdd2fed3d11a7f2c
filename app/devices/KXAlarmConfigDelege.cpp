/*
 * Shows a tick kept in a custom model role as the item's check box and switches it by mouse.
 * Painting, hit testing and writing share the role that checkRole picks from the mode. editorEvent
 * finds the box with the same style option, writes the new state, then emits the signal of that
 * mode.
 */
#include "KXAlarmConfigDelege.h"

#include <QApplication>
#include <QMouseEvent>

#include "kxTreeModel.h"

KXAlarmConfigDelege::KXAlarmConfigDelege(int mode, QObject *parent)
    : QStyledItemDelegate(parent), m_mode(mode)
{}

int KXAlarmConfigDelege::checkRole() const
{
    return m_mode != 0 ? kxTreeModel::AlarmConfigCheckRole : kxTreeModel::LocalRecordCheckRole;
}

void KXAlarmConfigDelege::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    if (option->type == QStyleOption::SO_ViewItem && option->version >= 4) {
        option->index = index;
        const QVariant tick = index.data(checkRole());
        // The text UnShowCheckBox suppresses the box, as does a missing value; 0, 1 and 2 become
        // unchecked, partially checked and checked.
        if (tick.isValid() && !tick.isNull() && tick.toString() != QLatin1String("UnShowCheckBox")) {
            option->features |= QStyleOptionViewItem::HasCheckIndicator;
            option->checkState = Qt::CheckState(tick.toInt());
        }
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

void KXAlarmConfigDelege::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // Without the focus state the style draws no focus frame around the current cell.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

bool KXAlarmConfigDelege::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) ||
        !(option.state & QStyle::State_Enabled))
        return false;
    const QVariant tick = model->data(index, checkRole());
    if (!tick.isValid())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return true;

    QStyleOptionViewItem styled(option);
    // The style reserves room for the box only when the option has HasCheckIndicator, so it must
    // be filled before the rectangle is asked for.
    initStyleOption(&styled, index);
    const QStyle *style = styled.widget ? styled.widget->style() : QApplication::style();
    const QRect indicator =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &styled, styled.widget);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !indicator.contains(mouse->localPos().toPoint()))
        return false;
    // The press has already switched the tick; the release is just consumed, or one click would
    // switch it twice.
    if (type == QEvent::MouseButtonRelease)
        return true;

    bool isNumber = false;
    const int state = tick.toInt(&isNumber);
    if (!isNumber || state < 0 || state > 2)
        return true;
    model->setData(index, state == 2 ? 0 : 2, checkRole());
    if (m_mode != 0)
        emit UpDateConfigView();
    else
        emit UpDatascheduleView();
    return true;
}
