/*
 * Draws a check box on item view rows from the model role that the mode selects, and turns left
 * presses on that box into setData calls on the same role. Painting and hit testing both take
 * their geometry from initStyleOption, so the box reacts where it is drawn. No check state is kept
 * here: it is read from the index each time.
 */
#include "KXPlayBackModelDelege.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

namespace {

constexpr int kPlaybackCheckRole = 359;
constexpr int kDeviceTreeCheckRole = 357;
constexpr int kPictureCheckRole = 369;

bool isCheckValue(const QVariant &value)
{
    // An unchecked row still counts, since 0 turns into the text "0"; a missing value, a null one
    // or the marker text means no box.
    return value.isValid() && !value.isNull() && value.toString() != QLatin1String("UnShowCheckBox");
}

} // namespace

KXPlayBackModelDelege::KXPlayBackModelDelege(int mode, QObject *parent)
    : QStyledItemDelegate(parent), m_mode(mode)
{}

int KXPlayBackModelDelege::checkRole(int mode)
{
    switch (mode) {
    case 1:
        return kPlaybackCheckRole;
    case 2:
        return kDeviceTreeCheckRole;
    default:
        return kPictureCheckRole;
    }
}

void KXPlayBackModelDelege::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    option->index = index;
    const QVariant value = index.data(checkRole(m_mode));
    // Set before the base call, which keeps the flag; a model that also answers Qt::CheckStateRole
    // replaces the state given here.
    if (isCheckValue(value)) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(value.toInt());
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

void KXPlayBackModelDelege::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // The base paint calls initStyleOption on its own copy, which is how the check box gets into
    // the drawing.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

QRect KXPlayBackModelDelege::checkIndicatorRect(const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    QStyleOptionViewItem prepared(option);
    initStyleOption(&prepared, index);
    if (!(prepared.features & QStyleOptionViewItem::HasCheckIndicator))
        return QRect();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, widget);
}

bool KXPlayBackModelDelege::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!index.isValid() || !model)
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const int role = checkRole(m_mode);
    const QVariant value = index.data(role);
    if (!value.isValid())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return true;

    const QRect indicator = checkIndicatorRect(option, index);
    // Only the three mouse types reach this cast. The box changes on the press, not the release: 0
    // becomes 2, while 1 and 2 become 0. A double-click arrives as press, release, double-click,
    // release, so it toggles twice.
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A row of "UnShowCheckBox" has no indicator, so its rectangle is empty and nothing toggles.
    if (mouse->button() == Qt::LeftButton && type != QEvent::MouseButtonRelease &&
        indicator.contains(mouse->localPos().toPoint()))
        model->setData(index, value.toInt() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked, role);
    return true;
}
