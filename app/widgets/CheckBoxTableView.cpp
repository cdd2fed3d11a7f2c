/*
 * Channel tables with typed sorting, row hover, row dragging and a check box in the header. Mouse
 * events find a view cell, which is mapped through the proxy to a source row before the channel
 * model is asked or told anything, so hover and drags survive sorting and filtering. A header
 * press travels through the table to the model, and the model's summary state comes back to the
 * header by another signal. The model has to be set before the delegate, because the channel model
 * creates the delegate.
 */
#include "CheckBoxTableView.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QDateTime>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include <cmath>

#include "KXDragData.h"
#include "kxChannelData.h"
#include "kxDevTableModelBase.h"

namespace {

// Painting and hit testing share these values, so a press lands on the box that is drawn.
constexpr int kBoxTop = 9;
constexpr int kBoxSize = 13;

} // namespace

bool TableViewSortProxy::compareVariant(const QVariant &left, const QVariant &right)
{
    // The left value's type picks the comparison and the right value is converted to it. For
    // bools, false sorts before true; two equal values give false in both directions.
    switch (left.userType()) {
    case QMetaType::Bool:
        return !left.toBool() && right.toBool();
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    default:
        return false;
    }
}

bool TableViewSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    // A cell without a value goes after every other, so that the order stays strict.
    if (!l.isValid())
        return false;
    // Reached with a valid left cell, so a value goes before an empty cell. Two empty cells
    // already returned false above and count as equal.
    if (!r.isValid())
        return true;
    switch (l.userType()) {
    case QMetaType::QDateTime:
        return l.toDateTime() < r.toDateTime();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return compareVariant(l, r);
    default:
        return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
    }
}

TableView::TableView(QWidget *parent) : QTableView(parent)
{
    setMouseTracking(true);
    initStyle();
}

void TableView::initStyle()
{
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setSortingEnabled(true);
    horizontalHeader()->setStretchLastSection(true);
    setFocusPolicy(Qt::NoFocus);
    setShowGrid(false);
}

kxDevTableModelBase *TableView::sourceTableModel() const
{
    // A model set directly is tried first, then one proxy level is unwrapped. A proxy over another
    // proxy gives null.
    if (auto *direct = qobject_cast<kxDevTableModelBase *>(model()))
        return direct;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
    return proxy ? qobject_cast<kxDevTableModelBase *>(proxy->sourceModel()) : nullptr;
}

int TableView::sourceRowAt(const QPoint &pos) const
{
    // The -1 for a position below the last row is what updateRow takes as "no row hovered".
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return -1;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
    return proxy ? proxy->mapToSource(index).row() : index.row();
}

void TableView::repaintSourceRow(int sourceRow)
{
    kxDevTableModelBase *source = sourceTableModel();
    if (sourceRow < 0 || !source)
        return;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
    for (int column = source->columnCount() - 1; column >= 0; --column) {
        const QModelIndex sourceCell = source->index(sourceRow, column);
        // A row the proxy filters out maps to an invalid index and is skipped.
        const QModelIndex cell = proxy ? proxy->mapFromSource(sourceCell) : sourceCell;
        if (cell.isValid())
            update(cell);
    }
}

void TableView::updateRow(int sourceRow)
{
    if (sourceRow == m_hoverRow)
        return;
    kxDevTableModelBase *source = sourceTableModel();
    if (!source)
        return;
    // The model learns the new row before the repaints are requested, since painting reads the
    // model later. Both rows need one: going from row 2 to row 5 repaints 2 to drop the mark and 5
    // to show it.
    source->hoverRow = sourceRow;
    repaintSourceRow(m_hoverRow);
    repaintSourceRow(sourceRow);
    m_hoverRow = sourceRow;
}

void TableView::changeCursor(Qt::CursorShape shape)
{
    // Moves within the same kind of cell do not set the cursor again. The initial 0 equals
    // Qt::ArrowCursor, so a first call with the arrow changes nothing.
    if (shape != m_cursorShape) {
        setCursor(shape);
        m_cursorShape = shape;
    }
    m_pointingHand = shape == Qt::PointingHandCursor;
}

void TableView::installRowDelegate(int checkColumn, bool hideDelete, int keptColumn)
{
    m_hideDelete = hideDelete;
    m_keptColumn = keptColumn;
    if (kxDevTableModelBase *source = sourceTableModel()) {
        if (QAbstractItemDelegate *delegate = source->createRowDelegate(checkColumn, hideDelete, this)) {
            // setItemDelegate does not take ownership, so a delegate without a parent is given to
            // the view, which then deletes it. One that has a parent stays with that owner.
            if (!delegate->parent())
                delegate->setParent(this);
            setItemDelegate(delegate);
        }
    }
}

void TableView::setModelAndDelegate(QAbstractItemModel *model, bool hideDelete, int keptColumn)
{
    setModel(model);
    // The -1 tells the delegate that this table has no check column.
    installRowDelegate(-1, hideDelete, keptColumn);
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    // Moving from the rows onto the header ends the hover as leaving the table does. This works
    // for a header on which the view is installed as event filter; the event itself still goes on
    // to the base class.
    if (watched == horizontalHeader() && event->type() == QEvent::Enter) {
        QEvent leave(QEvent::Leave);
        TableView::leaveEvent(&leave);
    }
    return QTableView::eventFilter(watched, event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first so that the pressed row is already the current index when a
    // following move starts a drag from it.
    QTableView::mousePressEvent(event);
    m_pressIndex = indexAt(event->pos());
    if (m_pressIndex.isValid())
        m_pressed = true;
    else
        clearSelection();
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    m_pressIndex = QPersistentModelIndex();
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && index == m_handIndex)
        emit pressHandCursorItem(m_handIndex);
    m_handIndex = QPersistentModelIndex();
    QTableView::mouseReleaseEvent(event);
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    updateRow(sourceRowAt(event->pos()));
    // A drag needs a press that began on a row and a view with dragging enabled; other moves just
    // update the hover.
    if (m_pressed && dragEnabled()) {
        kxDevTableModelBase *source = sourceTableModel();
        if (!source)
            return;
        const QModelIndex current = currentIndex();
        auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
        // The current index belongs to the view's model, while the channel lookup wants an index
        // of the source model.
        const QModelIndex sourceIndex = proxy && current.isValid() ? proxy->mapToSource(current) : current;
        if (kxChannelData *channel = sourceIndex.isValid() ? source->objectPointFromIndex(sourceIndex) : nullptr) {
            // m_drag is a QPointer and turns null when the old drag is destroyed elsewhere, so
            // this never deletes it twice.
            delete m_drag;
            m_drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(KXDragData::kTableFormat), KXDragData::encodeTableItem(channel->getID()));
            m_drag->setMimeData(mime);
            const int top = visualRect(current).top();
            m_drag->setPixmap(grab(QRect(0, top + 27, width(), 28)));
            m_drag->setHotSpot(QPoint(20, 13));
            // Blocks in the drag's own event loop until the drop or cancel; the view's state is
            // reset after that.
            m_drag->exec(Qt::MoveAction);
            setState(QAbstractItemView::NoState);
        }
    }
    QTableView::mouseMoveEvent(event);
}

void TableView::wheelEvent(QWheelEvent *event)
{
    QTableView::wheelEvent(event);
    // The row that scrolled under the pointer, as a source row like every other path.
    updateRow(sourceRowAt(event->position().toPoint()));
}

void TableView::leaveEvent(QEvent *event)
{
    updateRow(-1);
    // Coming back with the button still held does not start a drag; that takes a new press on a
    // row.
    m_pressed = false;
    QTableView::leaveEvent(event);
}

CheckBoxHeaderView::CheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent), m_checkColumn(checkColumn), m_checkBox(new QCheckBox())
{
    m_checkBox->setObjectName(QStringLiteral("HeadercheckBox"));
    setSortIndicatorShown(true);
    setSectionsClickable(true);
}

CheckBoxHeaderView::~CheckBoxHeaderView()
{
    delete m_checkBox;
}

QRect CheckBoxHeaderView::boxRect() const
{
    // The visual position counts, not the logical one. If the check column is moved to the front,
    // the loop adds nothing and left stays 3.
    const int visual = visualIndex(m_checkColumn);
    int left = 3;
    for (int v = 0; v < visual; ++v)
        left += sectionSize(logicalIndex(v));
    return QRect(left, kBoxTop, kBoxSize, kBoxSize);
}

void CheckBoxHeaderView::setCheckState(Qt::CheckState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that reads checkStateValue sees the new state.
    // checkStateChange is not emitted, as no operator pressed the box.
    m_state = state;
    updateSection(m_checkColumn);
    emit checkState(state);
}

void CheckBoxHeaderView::mousePressEvent(QMouseEvent *event)
{
    const int logical = logicalIndexAt(event->pos().x());
    // The column test comes with the box test, so a press beside the box in the same section still
    // sorts.
    if (logical != m_checkColumn || !boxRect().contains(event->pos())) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    m_state = m_state == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    updateSection(m_checkColumn);
    emit checkStateChange(m_state);
    emit checkState(m_state);
}

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base class may leave pen, brush or clipping changed; save and restore keep that away
    // from the box drawn next.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_checkColumn)
        return;
    QStyleOptionButton option;
    option.initFrom(m_checkBox);
    option.rect = QRect(rect.left() + 3, kBoxTop, kBoxSize, kBoxSize);
    option.state |= QStyle::State_Enabled;
    option.state |= m_state == Qt::Checked     ? QStyle::State_On
                    : m_state == Qt::Unchecked ? QStyle::State_Off
                                               : QStyle::State_NoChange;
    painter->save();
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, m_checkBox);
    painter->restore();
}

CheckBoxTableView::CheckBoxTableView(QWidget *parent)
    : TableView(parent), m_header(new CheckBoxHeaderView(kCheckColumn, Qt::Horizontal, this))
{
    // The base constructor styled the default header, which this one replaces, so the stretch and
    // sort indicator settings are made again below.
    setHorizontalHeader(m_header);
    connect(m_header, &CheckBoxHeaderView::checkStateChange, this, &CheckBoxTableView::checkStateChange);
    connect(m_header, &QHeaderView::sectionClicked, this, &CheckBoxTableView::sortByColumnRes);
    m_header->setMouseTracking(true);
    // Lets TableView::eventFilter see the pointer enter the header and clear the hovered row.
    m_header->installEventFilter(this);
    m_header->setStretchLastSection(true);
    m_header->setSortIndicatorShown(true);
    setMouseTracking(true);
}

void CheckBoxTableView::setModelAndDelegate(QAbstractItemModel *model, int checkColumn, bool hideDelete,
                                            int keptColumn)
{
    setModel(model);
    // The connection needs the model set above. UniqueConnection keeps a second call with the same
    // model from delivering each change twice. checkColumn goes to the row delegate; the header's
    // box stays at kCheckColumn.
    if (kxDevTableModelBase *source = sourceTableModel())
        connect(source, &kxDevTableModelBase::dataChangeToheader, this, &CheckBoxTableView::headerCheckBoxChange,
                Qt::UniqueConnection);
    installRowDelegate(checkColumn, hideDelete, keptColumn);
}

void CheckBoxTableView::checkStateChange(Qt::CheckState state)
{
    if (kxDevTableModelBase *source = sourceTableModel())
        source->checkStateChange(state);
}

void CheckBoxTableView::headerCheckBoxChange(Qt::CheckState state)
{
    // setCheckState does not emit checkStateChange, so a state coming from the rows is not sent
    // back to them as an operator's choice.
    m_header->setCheckState(state);
}

void CheckBoxTableView::sortByColumnRes(int column)
{
    // The direction is the one the header's arrow shows at the time of the call, so arrow and row
    // order agree.
    sortByColumn(column, m_header->sortIndicatorOrder());
}
