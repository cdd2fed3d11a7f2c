/*
 * Shows and toggles a check box whose state lives in the model under a role of its own.
 * initStyleOption turns the role's value into the check indicator of the style option. editorEvent
 * prepares an option the same way to find where that indicator lies, and writes the new state back
 * through setData.
 */
#include "KXLocalPlayBackModelDelege.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

namespace {

// The text "UnShowCheckBox" is valid data too, so validity alone does not tell a row with a check
// box.
bool isCheckValue(const QVariant &value)
{
    return value.isValid() && !value.isNull() && value.toString() != QLatin1String("UnShowCheckBox");
}

} // namespace

KXLocalPlayBackModelDelege::KXLocalPlayBackModelDelege(QObject *parent)
    : KxItemDelegate(kDecorationRole, parent)
{}

void KXLocalPlayBackModelDelege::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    KxItemDelegate::initStyleOption(option, index);
    const QVariant check = index.data(kCheckRole);
    if (isCheckValue(check)) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(check.toInt());
    }
}

bool KXLocalPlayBackModelDelege::editorEvent(QEvent *event, QAbstractItemModel *model,
                                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model || !index.isValid())
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const QVariant check = index.data(kCheckRole);
    if (!check.isValid())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A row without a check box has no indicator to hit, whatever rectangle a style would give it.
        if (type == QEvent::MouseButtonPress && isCheckValue(check)) {
            // The indicator's rectangle depends on the features and contents of this row, so they
            // are filled into a copy before the style is asked.
            QStyleOptionViewItem prepared(option);
            initStyleOption(&prepared, index);
            const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
            const QRect indicator =
                style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, option.widget);
            if (indicator.contains(mouse->localPos().toPoint()))
                model->setData(index, check.toInt() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked,
                               kCheckRole);
        }
    }
    // The event goes on to the base even after a toggle, so the return value does not tell whether
    // a check was written.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
