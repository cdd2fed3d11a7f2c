/*
 * Paints the save-path table's cells and turns mouse events on them into signals or model changes.
 * editorEvent() sends an event to the handler of its column; the edit button's handler records the
 * look and mouse position that paint() later reads. One state and one position serve the whole
 * table, so the button containing that position is the one drawn differently. Drawing and hit
 * testing both take their rectangle from buttonRect().
 */
#include "kxlocaldiskdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"

namespace {

constexpr int kStripDirection = 3;
constexpr int kStripKind = 6;

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    // An option without a widget falls back to the application's style.
    return option.widget ? option.widget->style() : QApplication::style();
}

// The view repaints a cell on its own only when the hovered row changes; the button's look changes within it.
void repaint(const QStyleOptionViewItem &option)
{
    // Cells are painted on the viewport, so that is what has to be updated, not the view itself.
    if (auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        view->viewport()->update(option.rect);
}

} // namespace

kxlocaldiskdelegate::kxlocaldiskdelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_button(std::make_unique<SSPushButton>())
{
    m_button->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/Edit"), true),
                             kStripDirection, kButtonWidth, kStripKind, 0);
    m_button->hide();
}

// Defined here, where SSPushButton is complete, because the header just declares it and unique_ptr
// has to delete it.
kxlocaldiskdelegate::~kxlocaldiskdelegate() = default;

QRect kxlocaldiskdelegate::buttonRect(const QRect &cell)
{
    // A cell at (200, 60) of 100 x 30 puts the button at (240, 65).
    return QRect(cell.left() + (cell.width() - kButtonWidth) / 2,
                 cell.top() + (cell.height() - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
}

void kxlocaldiskdelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (index.column() == kCheckColumn) {
        // Set before the base call, which fills these from the model only when it supplies a check
        // state. A model without one thus still shows an unchecked box.
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

void kxlocaldiskdelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // Drops the focus frame the style would draw around the current cell; the copy is needed
    // because option is const.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (index.column() != kEditColumn)
        return;
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.state = QStyle::State_Enabled;
    if (button.rect.contains(m_mousePos)) {
        if (m_buttonState == 1)
            button.state |= QStyle::State_Sunken;
        else if (m_buttonState == 0)
            button.state |= QStyle::State_MouseOver;
    }
    // The hidden button is passed as the widget so that the style draws with its look.
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, m_button.get());
}

bool kxlocaldiskdelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model || !index.isValid() || !(model->flags(index) & Qt::ItemIsEnabled))
        return false;
    switch (index.column()) {
    case kEditColumn:
        return editButtonEvent(event, option, index);
    case kPathColumn:
        if (event->type() == QEvent::MouseButtonDblClick)
            emit ChangePath(index.row());
        // Even a reported double click returns false, which leaves the view to go on with its own
        // handling.
        return false;
    case kCheckColumn:
        return checkEvent(event, model, option, index);
    default:
        return false;
    }
}

bool kxlocaldiskdelegate::editButtonEvent(QEvent *event, const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    const int before = m_buttonState;
    // The look is derived afresh from each event: a press inside gives 1, a release falls back to
    // -1 and a move inside gives 0. The old value is kept to repaint only on a change.
    m_buttonState = -1;
    const QEvent::Type type = event->type();
    // Other event types must leave here, before the cast to QMouseEvent.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return true;
    auto *mouse = static_cast<QMouseEvent *>(event);
    m_mousePos = mouse->localPos().toPoint();
    const bool inside = buttonRect(option.rect).contains(m_mousePos);
    const bool left = mouse->button() == Qt::LeftButton;
    if (type == QEvent::MouseButtonPress) {
        // A press beside the button or with another mouse button forgets the earlier one. The
        // persistent index keeps following its row if rows are inserted or removed meanwhile.
        m_pressed = left && inside ? QPersistentModelIndex(index) : QPersistentModelIndex();
        if (left && inside)
            m_buttonState = 1;
        if (m_buttonState != before)
            repaint(option);
        return false; // the view selects the row as well
    }
    if (type == QEvent::MouseButtonRelease) {
        // A release only completes a press on the same button: a drag onto it from elsewhere is no click.
        const bool completes = left && inside && m_pressed == index;
        // Cleared before the signal, so that a slot which runs its own event loop or changes the
        // model finds no pending press.
        m_pressed = QPersistentModelIndex();
        if (completes)
            emit ModifyPath(index.row());
    } else if (type == QEvent::MouseMove && inside) {
        m_buttonState = 0;
    }
    if (m_buttonState != before)
        repaint(option);
    return true;
}

bool kxlocaldiskdelegate::checkEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Toggling happens on the press alone; editorEvent() does not call the base class, whose own
    // toggling on release would undo it.
    if (!(model->flags(index) & Qt::ItemIsUserCheckable) || event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem prepared(option);
    // The style places the indicator from the option's check feature, so the option is prepared
    // just as for painting and the clickable area matches the drawn box.
    initStyleOption(&prepared, index);
    const QRect indicator =
        styleOf(option)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, option.widget);
    if (!indicator.contains(mouse->localPos().toPoint()))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}
