/*
 * Draws the icon and button cells of the device table and turns mouse events over them into
 * signals, without placing a widget in a cell. paint and the event handlers compute their
 * rectangles with the same helpers from the cell and the button count, so what is drawn is also
 * what reacts. An event stores the mouse point and a hover or pressed state, and buttonState reads
 * both at the next paint. One set of hidden buttons lends its look to all rows, so a picture
 * changed for one row is still set when the next row is drawn.
 */
#include "KXEquipmentDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <iterator>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "KXEquipmentModel.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"

namespace {

constexpr int kStripDirection = 3;
constexpr int kStripTile = 20;
constexpr int kStripKind = 6;
// The number of ids matters as well as their texts: buttonCount returns the length of the list
// loaded from them. Three ids make three regular buttons, and a fourth would give every row the
// slot that kUpgrade uses.
constexpr int kOperationTextIds[] = {140, 215, 54};
constexpr int kOwnVendor = 0;

QString png(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

// The button has no parent and stays hidden. It belongs to the delegate and serves drawButton only
// as the widget whose look the style draws.
std::unique_ptr<SSPushButton> stripButton(const char *image)
{
    auto button = std::make_unique<SSPushButton>();
    button->setBorderImage(png(image), kStripDirection, kStripTile, kStripKind, 0);
    button->hide();
    return button;
}

// One button centred in the cell.
QRect centredRect(const QRect &cell)
{
    // A 60 x 30 cell leaves 35 and 5 pixels, so the button starts 17 from the left and 2 from the
    // top.
    const int size = KXEquipmentDelegate::kButtonSize;
    return QRect(cell.left() + (cell.width() - size) / 2, cell.top() + (cell.height() - size) / 2, size,
                 size);
}

// Button i of n operation buttons, the row of them centred in the cell.
QRect operationRect(const QRect &cell, int n, int i)
{
    // The row of buttons takes n sizes and n - 1 gaps. In a 200 wide cell three buttons take 85,
    // start at (200 - 85) / 2 = 57 and follow at 87 and 117; four start at 42. The positions
    // depend on n, so drawing and hit testing must pass the same count.
    const int size = KXEquipmentDelegate::kButtonSize;
    const int step = size + KXEquipmentDelegate::kButtonSpacing;
    const int x0 = (cell.width() - size * n - KXEquipmentDelegate::kButtonSpacing * (n - 1)) / 2;
    const int y0 = (cell.height() - size) / 2;
    return QRect(cell.left() + x0 + i * step, cell.top() + y0, size, size);
}

// Guards the casts to QMouseEvent in p2pEvent, operationEvent and trackButton. Key events and
// double clicks are not among the accepted types, so those cells leave them to the view.
bool isMouseEvent(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
           event->type() == QEvent::MouseMove;
}

} // namespace

KXEquipmentDelegate::KXEquipmentDelegate(QWidget *parent)
    : QStyledItemDelegate(parent), m_p2pButton(std::make_unique<QPushButton>()),
      // The table's rows are light: the strips drawn for a light page, whose Off tile is the palest.
      m_editButton(stripButton("Equipmentmanagement/Edit_light")),
      m_settingButton(stripButton("Equipmentmanagement/Setting_light")),
      m_deleteButton(stripButton("Equipmentmanagement/delete")),
      m_statusButton(std::make_unique<QPushButton>()), m_upgradeButton(std::make_unique<SSPushButton>()),
      m_offlineIcon(png("Equipmentmanagement/Offline")), m_onlineIcon(png("Equipmentmanagement/Online"))
{
    m_p2pButton->setObjectName(QStringLiteral("TableP2Pbtn"));
    m_p2pButton->hide();
    m_statusButton->setStyleSheet(QStringLiteral("background: transparent;"));
    m_statusButton->hide();
    // Must name the picture set on the button in the next line, because paint compares against it
    // to decide whether to load another one.
    m_upgradeImage = png("Equipmentmanagement/Upgrade");
    m_upgradeButton->setImage(m_upgradeImage, QString(), QString(), QString(), 0);
    m_upgradeButton->hide();
    for (int id : kOperationTextIds)
        m_operationNames << LoadStringFromID(id);
}

// Defined here because the header only declares SSPushButton, and unique_ptr needs the complete
// type to delete it.
KXEquipmentDelegate::~KXEquipmentDelegate() = default;

int KXEquipmentDelegate::statusTipTextId(int code)
{
    // The code is the index into the table, so 3 gives text 63 and 14 gives 174. Zero, negative
    // codes and codes from 15 on all give the first text, 66.
    static constexpr int kTexts[] = {66, 68, 600, 63, 301, 305, 316, 64, 290, 304, 95, 126, 92, 172, 174};
    return code >= 1 && code < int(std::size(kTexts)) ? kTexts[code] : kTexts[0];
}

bool KXEquipmentDelegate::noEdit() const
{
    // Without a settings object the Edit button stays.
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(kNoEditFlag);
}

int KXEquipmentDelegate::buttonCount(const QModelIndex &index) const
{
    // Any non-zero upgrade value adds the fourth button; paint then picks its picture by the
    // value.
    return index.data(KXEquipmentModel::kRoleUpgrade).toInt() != 0 ? 4 : m_operationNames.size();
}

bool KXEquipmentDelegate::buttonEnabled(int button, const QModelIndex &index) const
{
    if (button == kSetting && !m_settingAvailable)
        return false;
    // Edit and Delete work for offline devices and other vendors too. The customer flag that
    // removes Edit is not covered here, so callers test noEdit as well.
    if (button != kSetting && button != kUpgrade)
        return true;
    return index.data(KXEquipmentModel::kRoleOnline).toBool() &&
           index.data(KXEquipmentModel::kRoleVendor).toInt() == kOwnVendor;
}

QStyle::State KXEquipmentDelegate::buttonState(const QRect &rect) const
{
    QStyle::State state = QStyle::State_Enabled;
    // There is one mouse point for the whole table, so at most the button under it gets a special
    // look. Hover and pressed exclude each other, and kMouseNone leaves the plain enabled look.
    if (rect.contains(m_mousePoint)) {
        if (m_mouseState == kMouseOver)
            state |= QStyle::State_MouseOver;
        else if (m_mouseState == kMousePressed)
            state |= QStyle::State_Sunken;
    }
    return state;
}

void KXEquipmentDelegate::drawButton(QPainter *painter, const QRect &rect, QStyle::State state,
                                     QWidget *widget, const QIcon &icon) const
{
    QStyleOptionButton button;
    button.rect = rect;
    button.state = state;
    button.icon = icon;
    button.iconSize = QSize(kButtonSize, kButtonSize);
    // The position comes from button.rect and the state from the option; the hidden widget
    // supplies only its styling.
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

void KXEquipmentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    // The base class draws the background, selection and check box first, and the buttons go on
    // top. Clearing the focus flag in a copy keeps the focus frame off the current cell.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    switch (index.column()) {
    case KXEquipmentModel::kColStatus: {
        const bool online = index.data(KXEquipmentModel::kRoleOnline).toBool();
        drawButton(painter, centredRect(option.rect), online ? QStyle::State_Enabled : QStyle::State_Off,
                   m_statusButton.get(), online ? m_onlineIcon : m_offlineIcon);
        break;
    }
    case KXEquipmentModel::kColP2PId:
        if (index.data(KXEquipmentModel::kRoleHasP2PId).toBool()) {
            const QRect rect = centredRect(option.rect);
            drawButton(painter, rect, buttonState(rect), m_p2pButton.get());
        }
        break;
    case KXEquipmentModel::kColActions: {
        const int n = buttonCount(index);
        const int upgrade = index.data(KXEquipmentModel::kRoleUpgrade).toInt();
        for (int i = 0; i < n; ++i) {
            // The slot stays empty rather than closing up, so the other buttons keep the places
            // where operationEvent looks for them.
            if (i == kEdit && noEdit())
                continue;
            const QRect rect = operationRect(option.rect, n, i);
            // An Off button lacks State_Enabled and skips buttonState, so it shows no hover or
            // pressed look even under the mouse.
            const QStyle::State state = buttonEnabled(i, index) ? buttonState(rect) : QStyle::State_Off;
            SSPushButton *widget = m_editButton.get();
            if (i == kSetting)
                widget = m_settingButton.get();
            else if (i == kDelete)
                widget = m_deleteButton.get();
            else if (i == kUpgrade) {
                widget = m_upgradeButton.get();
                const QString image =
                    png(upgrade == 1 ? "Equipmentmanagement/Upgrade_on" : "Equipmentmanagement/Upgrade");
                // Each setImage parses a new sheet: only when the picture changes.
                if (image != m_upgradeImage) {
                    m_upgradeImage = image;
                    widget->setImage(image, QString(), QString(), QString(), 0);
                }
            }
            drawButton(painter, rect, state, widget);
        }
        break;
    }
    default:
        break;
    }
}

void KXEquipmentDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class adds a check box only when the model returns a check state. Set here, the
    // column has one in any case, and a missing value counts as 0, unchecked.
    if (index.column() == KXEquipmentModel::kColCheck) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

bool KXEquipmentDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model || !index.isValid() || !(model->flags(index) & Qt::ItemIsEnabled))
        return false;
    // Takes back the pointing hand that an earlier event may have pushed. Override cursors form a
    // stack, so without this each move over a button would add another one; with none pushed the
    // call does nothing.
    QGuiApplication::restoreOverrideCursor();
    switch (index.column()) {
    case KXEquipmentModel::kColCheck:
        return (model->flags(index) & Qt::ItemIsUserCheckable) && checkEvent(event, model, option, index);
    case KXEquipmentModel::kColStatus:
        return statusEvent(event, option, index);
    case KXEquipmentModel::kColP2PId:
        return p2pEvent(event, option, index);
    case KXEquipmentModel::kColActions:
        return operationEvent(event, option, index);
    default:
        return false;
    }
}

bool KXEquipmentDelegate::checkEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    // The style reserves room for the indicator only if the option says there is one, so the
    // option is filled in as for painting before the rectangle is asked for.
    QStyleOptionViewItem filled(option);
    initStyleOption(&filled, index);
    const QWidget *view = option.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    const QRect indicator = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &filled, view);
    if (!indicator.contains(static_cast<QMouseEvent *>(event)->pos()))
        return false;
    // Every state other than Checked turns into Checked.
    const int state = index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, state, Qt::CheckStateRole);
}

bool KXEquipmentDelegate::statusEvent(QEvent *event, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QRect icon = centredRect(option.rect);
    if (!icon.contains(mouse->pos()))
        return false;
    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    const int code = index.data(KXEquipmentModel::kRoleLoginStatus).toInt();
    // Bound to the icon, so the tip stays while the pointer rests on it.
    const auto *itemView = qobject_cast<const QAbstractItemView *>(option.widget);
    QWidget *view = itemView ? itemView->viewport() : nullptr;
    QToolTip::showText(mouse->globalPos(), LoadStringFromID(statusTipTextId(code)), view,
                       view ? icon : QRect(), kTooltipMs);
    return true;
}

bool KXEquipmentDelegate::trackButton(QEvent *event, const QRect &rect)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Callers have already limited the event to press, release and move, which makes the cast
    // above valid. The position and rect are both in the view's coordinates.
    const bool inside = rect.contains(mouse->pos());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The view still selects the row.
        m_handled = false;
        if (inside && mouse->button() == Qt::LeftButton)
            m_mouseState = kMousePressed;
        return false;
    case QEvent::MouseButtonRelease:
        return inside && mouse->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        // A move with the button held also gives the hover look, so the pressed look lasts only
        // until the mouse moves.
        if (inside) {
            QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
            m_mouseState = kMouseOver;
        }
        return false;
    default:
        return false;
    }
}

bool KXEquipmentDelegate::p2pEvent(QEvent *event, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (!index.data(KXEquipmentModel::kRoleHasP2PId).toBool() || !isMouseEvent(event))
        return false;
    m_mousePoint = static_cast<QMouseEvent *>(event)->pos();
    // The state and the result start afresh with each event. trackButton then sets a look only on
    // a hit and clears m_handled on a press, so a press is reported as unhandled, while moves and
    // releases in this cell count as handled.
    m_mouseState = kMouseNone;
    m_handled = true;
    if (trackButton(event, centredRect(option.rect)))
        emit getP2PID(index.row());
    return m_handled;
}

bool KXEquipmentDelegate::operationEvent(QEvent *event, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (!isMouseEvent(event))
        return false;
    m_mousePoint = static_cast<QMouseEvent *>(event)->pos();
    const int n = buttonCount(index);
    m_mouseState = kMouseNone;
    m_handled = true;
    // The gaps keep the rectangles apart, so at most one button matches the point. Delete is
    // enabled in every row, so a press reaches trackButton at least once and ends with m_handled
    // false, even between the buttons.
    for (int i = 0; i < n; ++i) {
        if (!buttonEnabled(i, index) || (i == kEdit && noEdit()))
            continue;
        if (!trackButton(event, operationRect(option.rect, n, i)))
            continue;
        const int row = index.row();
        switch (i) {
        case kEdit:
            emit ModifyInfo(row);
            break;
        case kSetting:
            emit RemoteInfo(row);
            break;
        case kDelete:
            emit deleteInfo(row);
            break;
        // Only kUpgrade is left, since buttonCount returns at most 4.
        default:
            emit upgradeDev(row);
            break;
        }
    }
    return m_handled;
}
