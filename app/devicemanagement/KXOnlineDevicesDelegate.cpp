/*
 * Paints buttons that are not live widgets in the table cells and works out clicks on them by
 * geometry. The same static rectangle functions serve paint and editorEvent, so the place drawn is
 * the place that reacts. Mouse events leave the last position and a state per button in members,
 * and paint applies a state only where the button's rectangle contains that position. The check
 * column differs: the base class draws its box from the option filled in initStyleOption, and
 * checkEvent writes the new state through the model.
 */
#include "KXOnlineDevicesDelegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "KXOnlineDevicesModel.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"

namespace {

constexpr int kStripDirection = 3;
constexpr int kStripTile = 20;
constexpr int kStripKind = 6;

// The button is kept hidden and lives outside any layout; drawButton passes it to the style as the
// widget whose look is to be painted.
std::unique_ptr<SSPushButton> stripButton(const char *image)
{
    auto button = std::make_unique<SSPushButton>();
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(image), true), kStripDirection,
                           kStripTile, kStripKind, 0);
    button->hide();
    return button;
}

// Guards the casts to QMouseEvent in the column handlers, so an event type added here must be one
// that Qt delivers as a QMouseEvent.
bool isMouseEvent(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
           event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonDblClick;
}

// The state a button takes from the mouse event inside it; true for a click.
bool track(QEvent *event, QStyle::State &state)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        state |= QStyle::State_Sunken;
        return false;
    case QEvent::MouseButtonRelease:
        // The state is left as the caller reset it, so the button no longer looks pressed after a
        // release, whichever mouse button it was.
        return mouse->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        state |= QStyle::State_MouseOver;
        // This pushes onto the application's cursor stack; the pop is the first statement of
        // editorEvent, on the next event.
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        return false;
    default:
        return false;
    }
}

} // namespace

KXOnlineDevicesDelegate::KXOnlineDevicesDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_p2pButton(std::make_unique<QPushButton>()),
      m_addButton(stripButton("playback/Zoom+Timeline")),
      // Light rows: the pencil drawn for a light page, its Off tile the palest.
      m_editButton(stripButton("Equipmentmanagement/Edit_light"))
{
    // The name lets a style sheet select this button.
    m_p2pButton->setObjectName(QStringLiteral("TableP2Pbtn"));
    m_p2pButton->hide();
}

KXOnlineDevicesDelegate::~KXOnlineDevicesDelegate() = default;

QRect KXOnlineDevicesDelegate::qrRect(const QRect &cell)
{
    // The spare width is halved in whole pixels: in a cell at x = 100 and 80 wide, the button
    // starts at 100 + 55 / 2 = 127.
    return QRect(cell.x() + (cell.width() - kButtonSize) / 2, cell.y() + (cell.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

QRect KXOnlineDevicesDelegate::addRect(const QRect &cell, bool added)
{
    if (added)
        return QRect();
    // The add and edit buttons are centred as one group of 2 * 25 + 5 = 55 pixels. In a cell at x
    // = 0 and 100 wide, add starts at 45 / 2 = 22 and edit at 22 + 30 = 52.
    const int group = 2 * kButtonSize + kSpacing;
    return QRect(cell.x() + (cell.width() - group) / 2, cell.y() + (cell.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

QRect KXOnlineDevicesDelegate::editRect(const QRect &cell, bool added)
{
    // With no add button beside it, the edit button moves to the middle of the cell, so paint and
    // operationEvent must pass the same added value.
    if (added)
        return qrRect(cell);
    return addRect(cell, false).translated(kButtonSize + kSpacing, 0);
}

void KXOnlineDevicesDelegate::drawButton(QPainter *painter, const QRect &rect, QStyle::State state,
                                         QWidget *widget) const
{
    QStyleOptionButton button;
    button.rect = rect;
    button.state = state;
    // The button's own style is preferred over the application's, so that a style sheet applying
    // to the button can shape the drawing.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

void KXOnlineDevicesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    // Without the focus flag the base class draws no focus frame around the cell; the buttons then
    // go on top of what it painted.
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
    if (index.column() == KXOnlineDevicesModel::kColQr &&
        index.data(KXOnlineDevicesModel::kRoleHasP2P).toBool()) {
        const QRect rect = qrRect(option.rect);
        QStyle::State state = QStyle::State_Enabled;
        // One position serves all rows, so this test is what keeps the pressed or hover look to
        // the single cell under the mouse.
        if (rect.contains(m_mousePos))
            state |= m_p2pState;
        drawButton(painter, rect, state, m_p2pButton.get());
    } else if (index.column() == KXOnlineDevicesModel::kColOperation) {
        const bool added = index.data(KXOnlineDevicesModel::kRoleAdded).toBool();
        if (!added) {
            const QRect rect = addRect(option.rect, false);
            QStyle::State state = QStyle::State_Enabled;
            if (rect.contains(m_mousePos))
                state |= m_addState;
            drawButton(painter, rect, state, m_addButton.get());
        }
        const QRect rect = editRect(option.rect, added);
        // Vendor type 0 gives the enabled look. For other values Off takes the place of Enabled,
        // and a hover or press state is added to either.
        QStyle::State state = index.data(KXOnlineDevicesModel::kRoleVendor).toLongLong() == 0
                                  ? QStyle::State_Enabled
                                  : QStyle::State_Off;
        if (rect.contains(m_mousePos))
            state |= m_editState;
        drawButton(painter, rect, state, m_editButton.get());
    }
}

void KXOnlineDevicesDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows already added get no box. Painting and checkEvent both fill their option here, so the
    // box drawn and the box tested have the same geometry.
    if (index.column() == KXOnlineDevicesModel::kColCheck &&
        !index.data(KXOnlineDevicesModel::kRoleAdded).toBool()) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    }
}

bool KXOnlineDevicesDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                          const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Takes back the hand cursor that track() may have pushed on the previous event. Popping
    // before any new push keeps the stack from growing with every mouse move; on an empty stack
    // the call does nothing.
    QGuiApplication::restoreOverrideCursor();
    if (!model || !index.isValid() || !(model->flags(index) & Qt::ItemIsEnabled) || !isMouseEvent(event))
        return false;
    switch (index.column()) {
    case KXOnlineDevicesModel::kColQr:
        return qrEvent(event, option, index);
    case KXOnlineDevicesModel::kColOperation:
        return operationEvent(event, option, index);
    case KXOnlineDevicesModel::kColCheck:
        return checkEvent(event, model, option, index);
    default:
        return false;
    }
}

bool KXOnlineDevicesDelegate::qrEvent(QEvent *event, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (!index.data(KXOnlineDevicesModel::kRoleHasP2P).toBool())
        return false;
    // Position and state are renewed even when the mouse is outside the button, which ends an
    // earlier hover or pressed look at the next paint.
    m_mousePos = static_cast<QMouseEvent *>(event)->pos();
    m_p2pState = QStyle::State_None;
    if (qrRect(option.rect).contains(m_mousePos) && track(event, m_p2pState))
        emit GetP2PIDInfoRequest(index.row());
    return true;
}

bool KXOnlineDevicesDelegate::operationEvent(QEvent *event, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    m_mousePos = static_cast<QMouseEvent *>(event)->pos();
    // Both states are reset first, so moving from one button to the other does not leave the first
    // one highlighted.
    m_addState = QStyle::State_None;
    m_editState = QStyle::State_None;
    const bool added = index.data(KXOnlineDevicesModel::kRoleAdded).toBool();
    // For an added row the add button is skipped and the edit button is tested at its centred
    // place.
    if (!added && addRect(option.rect, false).contains(m_mousePos)) {
        if (track(event, m_addState))
            emit AddDeviceRequest(index.row());
    } else if (editRect(option.rect, added).contains(m_mousePos)) {
        if (track(event, m_editState))
            emit EidtedDevInfoRequest(index.row());
    }
    return true;
}

bool KXOnlineDevicesDelegate::checkEvent(QEvent *event, QAbstractItemModel *model,
                                         const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // A mouse move reports no button, so this test also keeps hovering over the box from toggling
    // it.
    if (event->type() == QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem filled(option);
    // The style needs the check indicator feature in the option to place the box; the option as
    // passed in need not have it yet.
    initStyleOption(&filled, index);
    const QWidget *view = option.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &filled, view);
    if (!indicator.contains(mouse->pos()))
        return false;
    // The new state is derived from the model's current one: anything but Checked becomes Checked.
    const int state = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, state, Qt::CheckStateRole);
}
