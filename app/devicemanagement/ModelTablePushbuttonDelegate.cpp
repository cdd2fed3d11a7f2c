/*
 * Paints the online and record icons and the edit button of a channel table, with an optional
 * check column whose number comes from the constructor. The base class paints the cell first and
 * the button is drawn over it. editorEvent records the mouse position and a button state, which
 * paint reads back for the cell under the mouse. The edit button depends on channelModifyMaker():
 * without a maker it is neither drawn nor does it take clicks.
 */
#include "ModelTablePushbuttonDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "KXChannelModifyDialog.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"
#include "kxDevTableModel.h"
#include "devices/kxItemData.h"

namespace {

constexpr int kStripDirection = 3;
constexpr int kStripKind = 6;
constexpr int kOnlineRole = Qt::UserRole + 1;
constexpr int kRecordRole = Qt::UserRole + 2;

QString png(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

// The strip's tile size is kButtonSize, the size at which the cells draw it. The button stays
// hidden and is used only as the widget handed to the style.
std::unique_ptr<SSPushButton> stripButton(const char *image)
{
    auto button = std::make_unique<SSPushButton>();
    button->setBorderImage(png(image), kStripDirection, ModelTablePushbuttonDelegate::kButtonSize, kStripKind,
                           0);
    button->hide();
    return button;
}

// Places one button in the middle of the cell; paint uses it for all three button columns and
// modifyButtonRect exposes it.
QRect centred(const QRect &cell)
{
    const int size = ModelTablePushbuttonDelegate::kButtonSize;
    return QRect(cell.left() + (cell.width() - size) / 2, cell.top() + (cell.height() - size) / 2, size,
                 size);
}

// Button i of the block of buttons centred in the cell.
QRect blockButton(const QRect &cell, int i)
{
    const int size = ModelTablePushbuttonDelegate::kButtonSize;
    const int count = ModelTablePushbuttonDelegate::kButtonCount;
    // The block is the buttons plus the gaps between them. For two buttons of 20 with a gap of 5
    // it would be 45, so in a cell 100 wide they would start at 27 and 52. With a single button
    // the block is as wide as the button, and i = 0 gives the same rectangle as centred().
    const int block = count * size + (count - 1) * ModelTablePushbuttonDelegate::kButtonSpacing;
    const int left =
        cell.left() + (cell.width() - block) / 2 + i * (size + ModelTablePushbuttonDelegate::kButtonSpacing);
    return QRect(left, cell.top() + (cell.height() - size) / 2, size, size);
}

} // namespace

ModelTablePushbuttonDelegate::ModelTablePushbuttonDelegate(int checkColumn, QObject *parent)
    : QStyledItemDelegate(parent), m_checkColumn(checkColumn),
      m_offlineIcon(png("Equipmentmanagement/Offline")), m_onlineIcon(png("Equipmentmanagement/Online")),
      m_recordEmptyIcon(png("Equipmentmanagement/RecordEmpty")),
      m_recordIcon(png("Equipmentmanagement/Record")), m_plainButton(std::make_unique<QPushButton>()),
      m_deleteButton(stripButton("Equipmentmanagement/delete")),
      // Light rows: the pencil drawn for a light page, its Off tile the palest.
      m_editButton(stripButton("Equipmentmanagement/Edit_light"))
{
    // The icon columns share this button, and a transparent background leaves just the icon over
    // the cell.
    m_plainButton->setStyleSheet(QStringLiteral("background: transparent;"));
    m_plainButton->hide();
}

ModelTablePushbuttonDelegate::~ModelTablePushbuttonDelegate() = default;

QRect ModelTablePushbuttonDelegate::modifyButtonRect(const QRect &cell)
{
    return centred(cell);
}

void ModelTablePushbuttonDelegate::drawButton(QPainter *painter, const QRect &rect, QStyle::State state,
                                              QWidget *widget, const QIcon &icon) const
{
    QStyleOptionButton button;
    button.rect = rect;
    button.state = state;
    button.icon = icon;
    button.iconSize = QSize(kButtonSize, kButtonSize);
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

void ModelTablePushbuttonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // Keeps the base class from drawing a focus frame around the cell.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    switch (index.column()) {
    case kOnlineColumn: {
        // A model that does not answer the role gives an invalid value, which reads as false and
        // shows the offline icon.
        const bool online = index.data(kOnlineRole).toBool();
        drawButton(painter, centred(option.rect), online ? QStyle::State_Enabled : QStyle::State_Off,
                   m_plainButton.get(), online ? m_onlineIcon : m_offlineIcon);
        break;
    }
    case kRecordColumn: {
        const bool recording = index.data(kRecordRole).toBool();
        drawButton(painter, centred(option.rect), recording ? QStyle::State_Enabled : QStyle::State_Off,
                   m_plainButton.get(), recording ? m_recordIcon : m_recordEmptyIcon);
        break;
    }
    case kModifyColumn: {
        // The same condition stands in editorEvent, and the two must change together so that a
        // button seen is a button that works.
        if (!channelModifyMaker())
            break;
        const QRect rect = centred(option.rect);
        QStyle::State state = QStyle::State_Enabled;
        // The position and state are shared by all rows, so only the cell whose button holds the
        // last position shows them. State 1 is pressed, 0 is hover and -1 adds nothing.
        if (rect.contains(m_mousePos)) {
            if (m_buttonState == 1)
                state |= QStyle::State_Sunken;
            else if (m_buttonState == 0)
                state |= QStyle::State_MouseOver;
        }
        drawButton(painter, rect, state, m_editButton.get());
        break;
    }
    default:
        break;
    }
}

void ModelTablePushbuttonDelegate::initStyleOption(QStyleOptionViewItem *option,
                                                   const QModelIndex &index) const
{
    // -1 stands for no check column. It needs its own test because an invalid index also has
    // column -1.
    if (m_checkColumn != -1 && index.column() == m_checkColumn) {
        // A row without a channel item gets no check box from here.
        if (kxItemData *item = kxDevTableModel::channelAt(index)) {
            option->features |= QStyleOptionViewItem::HasCheckIndicator;
            option->checkState = item->getTableCheckState();
        }
    }
    // The base runs last, so a check state that the model itself reports replaces the one set
    // above.
    QStyledItemDelegate::initStyleOption(option, index);
}

bool ModelTablePushbuttonDelegate::checkColumnEvent(QEvent *event, QAbstractItemModel *model,
                                                    const QStyleOptionViewItem &option,
                                                    const QModelIndex &index)
{
    // The box toggles on the press. Other events are returned as not handled, so the release that
    // follows does not toggle it back.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem prepared(option);
    // Fills in the check indicator feature, without which the style has no box to place in the
    // rectangle asked for below.
    initStyleOption(&prepared, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, widget);
    if (!indicator.contains(mouse->pos()))
        return false;
    kxItemData *item = kxDevTableModel::channelAt(index);
    // The current state comes from the channel item, as in initStyleOption, so the toggle starts
    // from what is drawn.
    const bool checked = item && item->getTableCheckState() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

bool ModelTablePushbuttonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model)
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    // Both the model's flag for the cell and the state of the view's option must be enabled.
    if (!(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
        return false;
    // Tested before the edit column, so a checkable check column takes its events even if both
    // have the same number.
    if (index.column() == m_checkColumn && (flags & Qt::ItemIsUserCheckable))
        return checkColumnEvent(event, model, option, index);
    if (index.column() != kModifyColumn || !channelModifyMaker())
        return false;

    const QEvent::Type type = event->type();
    // Other events in the edit column, such as a double click, end here as handled. The test also
    // makes the cast below valid, since the three remaining types are mouse events.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return true;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Each event starts from no state, so a release, or a move off the button, drops the pressed
    // or hover look at the next paint.
    m_buttonState = -1;
    m_passOn = false;
    m_mousePos = mouse->localPos().toPoint();
    // The loop only ever sets a state and never clears one, so a later button that misses the
    // mouse does not undo an earlier hit.
    for (int i = 0; i < kButtonCount; ++i) {
        const QRect button = blockButton(option.rect, i);
        const bool inside = button.contains(m_mousePos);
        if (type == QEvent::MouseButtonPress) {
            m_passOn = true;
            if (mouse->button() == Qt::LeftButton && inside)
                m_buttonState = 1;
        } else if (type == QEvent::MouseButtonRelease) {
            // The release alone decides a click: left button, inside the rectangle. The state
            // stays -1, so the button is drawn neither pressed nor hovered until the next event.
            if (mouse->button() == Qt::LeftButton && inside)
                emit ModifyChnRow(index.row());
        } else if (inside) {
            m_buttonState = 0;
        }
    }
    // A press also goes to the view, which selects the row.
    return type != QEvent::MouseButtonPress;
}
