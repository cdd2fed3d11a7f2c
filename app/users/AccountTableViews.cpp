/*
 * Shows the account table as a view that tracks the hovered row, a header that paints its own
 * check box, and a delegate that paints row check boxes and two buttons without making widgets per
 * cell. A press on the header box travels from the header through the table to the account model.
 * The model's reply comes back through headerCheckBoxChange, which sets the header without writing
 * to the rows again. Mouse events in a row reach the delegate's editorEvent, which either writes a
 * check state to the model or emits the row for the table to pass on. Painting and hit testing
 * share the same rectangle calculations, so they must change together.
 */
#include "AccountTableViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include "settings/KXUser.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"
#include "kxAccountTableModel.h"

namespace {

// The header box: 13 pixels square from y 9, 3 pixels into its section.
constexpr int kBoxLeft = 3;
constexpr int kBoxTop = 9;
constexpr int kBoxSize = 13;
// The model's marker of rows whose delete button works.
constexpr int kDeletableRole = Qt::UserRole + 1;

// Looks through at most one sort proxy and gives null for a null model or one of another type, so
// callers test the result. The const_cast is needed because an index hands out its model as const,
// while the callers work with a non-const account model.
kxAccountTableModel *accountModelOf(const QAbstractItemModel *model)
{
    if (auto *proxy = qobject_cast<const QSortFilterProxyModel *>(model))
        return qobject_cast<kxAccountTableModel *>(proxy->sourceModel());
    return qobject_cast<kxAccountTableModel *>(const_cast<QAbstractItemModel *>(model));
}

// The button has no parent and stays hidden: the delegate uses it only as the source of style and
// image when it draws into cells.
std::unique_ptr<SSPushButton> stripButton(const char *image)
{
    auto button = std::make_unique<SSPushButton>();
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(image), true), 3,
                           kxAccountTableBtnDelegate::kButtonSize, 6, 0);
    button->hide();
    return button;
}

} // namespace

// ---- KXAccountTableView ---------------------------------------------------------------------------------

KXAccountTableView::KXAccountTableView(QWidget *parent) : QTableView(parent)
{
    initStyle();
}

void KXAccountTableView::initStyle()
{
    // Without tracking, Qt sends move events only while a button is held, and the hovered row
    // would not follow a free mouse.
    setMouseTracking(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setSortingEnabled(true);
    horizontalHeader()->setStretchLastSection(true);
}

void KXAccountTableView::changeCursor(Qt::CursorShape shape)
{
    if (m_cursorShape == shape)
        return;
    m_cursorShape = shape;
    setCursor(shape);
    m_handCursor = shape == Qt::PointingHandCursor;
}

// A negative row stands for no row, so updateRow can pass the old and new values without checking
// them.
void KXAccountTableView::repaintRow(int row)
{
    if (row < 0 || !model())
        return;
    for (int column = 0; column < model()->columnCount(); ++column)
        update(model()->index(row, column));
}

// The early return keeps moves inside one row from repainting it. Going from row 2 to row 5 stores
// 5 first, then schedules both rows: 2 to lose the hover look and 5 to gain it.
void KXAccountTableView::updateRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    repaintRow(old);
    repaintRow(row);
}

bool KXAccountTableView::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the header counts as leaving the rows.
    if (watched == horizontalHeader() && event->type() == QEvent::Enter)
        updateRow(-1);
    // The event is still passed on, so watching the header takes nothing away from it.
    return QTableView::eventFilter(watched, event);
}

void KXAccountTableView::wheelEvent(QWheelEvent *event)
{
    updateRow(rowAt(event->position().toPoint().y()));
    QTableView::wheelEvent(event);
}

void KXAccountTableView::leaveEvent(QEvent *event)
{
    updateRow(-1);
    QTableView::leaveEvent(event);
}

// rowAt gives -1 below the last row, so moving into the empty area clears the hover.
void KXAccountTableView::mouseMoveEvent(QMouseEvent *event)
{
    updateRow(rowAt(event->pos().y()));
    QTableView::mouseMoveEvent(event);
}

// ---- AccountCheckBoxHeaderView --------------------------------------------------------------------------

AccountCheckBoxHeaderView::AccountCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation,
                                                     QWidget *parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_checkBox(std::make_unique<QCheckBox>())
{
    m_checkBox->setObjectName(QStringLiteral("HeadercheckBox"));
    // The box is never shown as a widget. It exists so that paintSection can borrow its palette
    // and style.
    m_checkBox->hide();
    // A header created by hand is not clickable by default, and sectionClicked, which drives the
    // sorting, would not be emitted.
    setSectionsClickable(true);
    setSortIndicatorShown(true);
}

// Defined here, where QCheckBox is a complete type, because the unique_ptr member needs that to
// delete it.
AccountCheckBoxHeaderView::~AccountCheckBoxHeaderView() = default;

// Adds up the widths of the sections in visual order, so the box is still found after columns were
// moved. With widths 100, 80, 120 and 60 before it, the left edge is 3 + 360 = 363, and scrolling
// the header by 50 makes it 313.
QRect AccountCheckBoxHeaderView::boxRect() const
{
    int left = kBoxLeft;
    const int visual = visualIndex(m_checkColumn);
    for (int v = 0; v < visual; ++v)
        left += sectionSize(logicalIndex(v));
    return QRect(left - offset(), kBoxTop, kBoxSize, kBoxSize);
}

// Emits checkState but not checkStateChange. The table forwards only the latter to the model, so a
// state that came from the model does not go round in a loop.
void AccountCheckBoxHeaderView::setCheckState(Qt::CheckState state)
{
    if (state == m_state)
        return;
    m_state = state;
    updateSection(m_checkColumn);
    emit checkState(state);
}

void AccountCheckBoxHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (logicalIndexAt(event->pos()) != m_checkColumn) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    // A press on the box is kept from the base class, which would otherwise start a section click
    // and sort the table. A partly checked box becomes checked, and the next press clears it.
    if (boxRect().contains(event->pos())) {
        m_state = m_state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        updateSection(m_checkColumn);
    } else {
        QHeaderView::mousePressEvent(event);
    }
    emit checkStateChange(Qt::CheckState(m_state));
    emit checkState(Qt::CheckState(m_state));
}

// The check column gets only the box, without title or sort arrow. The rect passed in already
// accounts for scrolling, so offset() is not subtracted here as it is in boxRect.
void AccountCheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex != m_checkColumn) {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        return;
    }
    QStyleOptionButton option;
    option.initFrom(m_checkBox.get());
    option.rect = QRect(rect.left() + kBoxLeft, kBoxTop, kBoxSize, kBoxSize);
    option.state |= QStyle::State_Enabled;
    // Qt::PartiallyChecked is neither on nor off, and the style draws it from State_NoChange.
    option.state |= m_state == Qt::Checked     ? QStyle::State_On
                    : m_state == Qt::Unchecked ? QStyle::State_Off
                                               : QStyle::State_NoChange;
    painter->save();
    m_checkBox->style()->drawControl(QStyle::CE_CheckBox, &option, painter, m_checkBox.get());
    painter->restore();
}

// ---- AccountCheckBoxTableView ---------------------------------------------------------------------------

AccountCheckBoxTableView::AccountCheckBoxTableView(QWidget *parent)
    : KXAccountTableView(parent), m_header(new AccountCheckBoxHeaderView(4, Qt::Horizontal, this))
{
    // The base constructor styled the default header, which is replaced here, so stretching and
    // the sort indicator are set again on the new one. The header's check column is 4, and the
    // checkColumn given to setModelAndDelegate has to agree with it.
    setHorizontalHeader(m_header);
    connect(m_header, &AccountCheckBoxHeaderView::checkStateChange, this,
            &AccountCheckBoxTableView::checkStateChange);
    connect(m_header, &QHeaderView::sectionClicked, this, &AccountCheckBoxTableView::sortByColumnRes);
    m_header->setMouseTracking(true);
    // The header is a widget of its own, so the view learns that the mouse entered it only through
    // this filter.
    m_header->installEventFilter(this);
    m_header->setStretchLastSection(true);
    m_header->setSortIndicatorShown(true);
    setMouseTracking(true);
}

kxAccountTableModel *AccountCheckBoxTableView::accountModel() const
{
    return accountModelOf(model());
}

// The model is set first because accountModel() reads it from the view. The header connection
// comes before updataUserInfo, so a state the model reports during that call already reaches the
// header. Call this once per view: each call adds a delegate and connections without dropping
// earlier ones.
void AccountCheckBoxTableView::setModelAndDelegate(QAbstractItemModel *proxy, int checkColumn,
                                                   bool hideDelete, int column)
{
    m_hideDelete = hideDelete;
    m_column = column;
    setModel(proxy);
    kxAccountTableModel *accounts = accountModel();
    if (accounts)
        connect(accounts, &kxAccountTableModel::dataChangeToheader, this,
                &AccountCheckBoxTableView::headerCheckBoxChange);
    auto *delegate = new kxAccountTableBtnDelegate(checkColumn, this);
    // The view does not take ownership of a delegate; the parent given above frees it.
    setItemDelegate(delegate);
    if (accounts)
        accounts->updataUserInfo();
    connect(delegate, &kxAccountTableBtnDelegate::delChnRow, this, &AccountCheckBoxTableView::delChnRow);
    connect(delegate, &kxAccountTableBtnDelegate::modifyRow, this, &AccountCheckBoxTableView::modifyRow);
}

void AccountCheckBoxTableView::checkStateChange(Qt::CheckState state)
{
    if (kxAccountTableModel *accounts = accountModel())
        accounts->checkStateChange(state);
}

void AccountCheckBoxTableView::headerCheckBoxChange(Qt::CheckState state)
{
    m_header->setCheckState(state);
}

void AccountCheckBoxTableView::sortByColumnRes(int column)
{
    // The header flips its indicator before it emits sectionClicked, so the order read here is
    // already the new one.
    sortByColumn(column, m_header->sortIndicatorOrder());
}

void AccountCheckBoxTableView::ShowCurrentChannel()
{
    if (kxAccountTableModel *accounts = accountModel())
        accounts->updataUserInfo();
}

// ---- kxAccountTableBtnDelegate --------------------------------------------------------------------------

kxAccountTableBtnDelegate::kxAccountTableBtnDelegate(int checkColumn, QObject *parent)
    : QStyledItemDelegate(parent), m_checkColumn(checkColumn),
      // Light rows: the pencil drawn for a light page, its Off tile the palest.
      m_editButton(stripButton("Equipmentmanagement/Edit_light")),
      m_deleteButton(stripButton("Equipmentmanagement/delete"))
{}

kxAccountTableBtnDelegate::~kxAccountTableBtnDelegate() = default;

// Centres both buttons as one block of 2 * 20 + 3 = 43 pixels. In a cell at left 100, 103 wide and
// 30 high, the buttons start at 130 and 153, 5 pixels below the cell's top.
QRect kxAccountTableBtnDelegate::buttonRect(const QRect &cell, int i)
{
    const int block = kButtonCount * kButtonSize + (kButtonCount - 1) * kButtonSpacing;
    return QRect(cell.left() + (cell.width() - block) / 2 + i * (kButtonSize + kButtonSpacing),
                 cell.top() + (cell.height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

void kxAccountTableBtnDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // Dropping the focus state keeps the base class from drawing a focus frame around a single
    // cell of a selected row.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (index.column() != kButtonColumn)
        return;
    const bool deletable = index.data(kDeletableRole).toBool();
    for (int i = 0; i < kButtonCount; ++i) {
        SSPushButton *button = i == 0 ? m_editButton.get() : m_deleteButton.get();
        QStyleOptionButton drawn;
        drawn.rect = buttonRect(option.rect, i);
        // Without State_Enabled the delete button is drawn as disabled, and it skips the hover and
        // pressed looks.
        if (i == 1 && !deletable) {
            drawn.state = QStyle::State_Off;
        } else {
            drawn.state = QStyle::State_Enabled;
            // One mouse position and one state serve the whole table, so only the button whose
            // rectangle holds that position looks hovered or pressed.
            if (drawn.rect.contains(m_mousePos)) {
                if (m_mouseState == 1)
                    drawn.state |= QStyle::State_Sunken;
                else if (m_mouseState == 0)
                    drawn.state |= QStyle::State_MouseOver;
            }
        }
        button->style()->drawControl(QStyle::CE_PushButton, &drawn, painter, button);
    }
}

// Takes the row's check state from the account record. A row without a record gets no box from
// here. The base call runs last and replaces the state only if the model itself answers
// Qt::CheckStateRole.
void kxAccountTableBtnDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (index.column() == m_checkColumn) {
        if (kxAccountTableModel *accounts = accountModelOf(index.model())) {
            if (const KXUser *user = accounts->objectPointFromIndex(index)) {
                option->features |= QStyleOptionViewItem::HasCheckIndicator;
                option->checkState = Qt::CheckState(user->m_nCheckState);
                option->index = index;
            }
        }
    }
    QStyledItemDelegate::initStyleOption(option, index);
}

bool kxAccountTableBtnDelegate::checkColumnEvent(QEvent *event, QAbstractItemModel *model,
                                                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The view's option does not yet say that the cell has a check box, so it is filled in as for
    // painting before the style is asked where the indicator lies.
    QStyleOptionViewItem prepared(option);
    initStyleOption(&prepared, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (!style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &prepared, widget)
             .contains(mouse->pos()))
        return false;
    // A partly checked row becomes checked. The index belongs to the view's model, so with a sort
    // proxy the write goes through the proxy to its source.
    model->setData(index, prepared.checkState == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                   Qt::CheckStateRole);
    return true;
}

bool kxAccountTableBtnDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                            const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!model || !(model->flags(index) & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
        return false;
    if (index.column() == m_checkColumn)
        return checkColumnEvent(event, model, option, index);
    if (index.column() != kButtonColumn)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QEvent::Type type = event->type();
    // Other events in the button column, such as a double click, are reported as handled, so they
    // do not open an editor.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return true;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // -1 means no button, 0 hovered, 1 pressed. Resetting first lets the gap between the buttons,
    // or a release, return them to their plain look.
    m_mouseState = -1;
    m_mousePos = mouse->pos();
    const bool deletable = index.data(kDeletableRole).toBool();
    for (int i = 0; i < kButtonCount; ++i) {
        if (!buttonRect(option.rect, i).contains(m_mousePos))
            continue;
        const bool inert = i == 1 && !deletable;
        if (type == QEvent::MouseButtonPress) {
            if (!inert && mouse->button() == Qt::LeftButton)
                m_mouseState = 1;
        } else if (type == QEvent::MouseButtonRelease) {
            // The emitted row counts in the model the view shows, so behind a sort proxy a
            // receiver must map it before using it on the source.
            if (!inert && mouse->button() == Qt::LeftButton) {
                if (i == 1)
                    emit delChnRow(index.row());
                else
                    emit modifyRow(index.row());
            }
        } else {
            m_mouseState = 0;
        }
    }
    // Answering true makes the view repaint the cell, which brings the new button state to the
    // screen.
    return true;
}
