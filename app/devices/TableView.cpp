/*
 * Tracks the row under the pointer and starts channel drags from a table that may sit behind a
 * sorting or filtering proxy. Mouse, wheel and leave events all end in updateRow, which works in
 * source rows, so positions are mapped to the source on the way in and back to view cells for
 * repainting. A press on a row arms the drag, and the next move carries it out if dragging is
 * enabled.
 */
#include "TableView.h"

#include <QAbstractItemDelegate>
#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include "widgets/KXDragData.h"
#include "kxChannelData.h"
#include "kxDevTableModelBase.h"

TableView::TableView(QWidget *parent) : QTableView(parent)
{
    // Without tracking, move events arrive just while a button is held and the hovered row would
    // not follow the pointer.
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
    if (auto *direct = qobject_cast<kxDevTableModelBase *>(model()))
        return direct;
    // Looks through a single proxy level; a proxy stacked on another proxy gives null.
    auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
    return proxy ? qobject_cast<kxDevTableModelBase *>(proxy->sourceModel()) : nullptr;
}

int TableView::sourceRowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // -1 is the value updateRow takes as no hovered row, so empty space below the rows clears the
    // mark.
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
        const QModelIndex cell = proxy ? proxy->mapFromSource(sourceCell) : sourceCell;
        // A row that the proxy filters out maps to an invalid index and needs no repaint.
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
    // The model gets the new row before the repaints are requested, so both rows are drawn with
    // the new state. Moving from 2 to 5 sets 5, then repaints 2 to clear it and 5 to mark it.
    source->hoverRow = sourceRow;
    repaintSourceRow(m_hoverRow);
    repaintSourceRow(sourceRow);
    m_hoverRow = sourceRow;
}

void TableView::changeCursor(Qt::CursorShape shape)
{
    // Skips setCursor when the shape is unchanged; the initial 0 equals Qt::ArrowCursor.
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
            // the view, which deletes it with itself.
            if (!delegate->parent())
                delegate->setParent(this);
            setItemDelegate(delegate);
        }
    }
}

void TableView::setModelAndDelegate(QAbstractItemModel *model, bool hideDelete, int keptColumn)
{
    // The model must be set first, because installRowDelegate asks the model behind the view for
    // its delegate.
    setModel(model);
    installRowDelegate(-1, hideDelete, keptColumn);
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader() && event->type() == QEvent::Enter) {
        QEvent leave(QEvent::Leave);
        // Moving onto the header counts as leaving the rows: the hovered mark and the pressed
        // state are cleared, while the Enter event still goes on to the base class.
        TableView::leaveEvent(&leave);
    }
    return QTableView::eventFilter(watched, event);
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first and sets the current index, which mouseMoveEvent later drags; a
    // press on empty space then clears the selection.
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
    if (m_pressed && dragEnabled()) {
        kxDevTableModelBase *source = sourceTableModel();
        if (!source)
            return;
        const QModelIndex current = currentIndex();
        auto *proxy = qobject_cast<QAbstractProxyModel *>(model());
        // Without a valid current index there is nothing to map, and the invalid index leads to no
        // channel and no drag.
        const QModelIndex sourceIndex = proxy && current.isValid() ? proxy->mapToSource(current) : current;
        if (kxChannelData *channel =
                sourceIndex.isValid() ? source->objectPointFromIndex(sourceIndex) : nullptr) {
            // The QPointer turns null once Qt has deleted the previous drag, so this delete then
            // does nothing.
            delete m_drag;
            m_drag = new QDrag(this);
            auto *mime = new QMimeData;
            mime->setData(QLatin1String(KXDragData::kTableFormat),
                          KXDragData::encodeTableItem(channel->getTreeItemType(), channel->getID()));
            m_drag->setMimeData(mime);
            const int top = visualRect(current).top();
            // For a row whose top is 56, the picture covers y 83 to 110 over the full width.
            m_drag->setPixmap(grab(QRect(0, top + 27, width(), 28)));
            m_drag->setHotSpot(QPoint(20, 13));
            m_drag->exec(Qt::MoveAction);
            // exec returns once the drag has ended; the state is reset so that the base class does
            // not carry on an earlier selection or drag state with this move.
            setState(QAbstractItemView::NoState);
        }
    }
    QTableView::mouseMoveEvent(event);
}

void TableView::wheelEvent(QWheelEvent *event)
{
    // Scrolls first, so that the lookup below finds the row now under the pointer.
    QTableView::wheelEvent(event);
    // The row that scrolled under the pointer, as a source row like every other path.
    updateRow(sourceRowAt(event->position().toPoint()));
}

void TableView::leaveEvent(QEvent *event)
{
    updateRow(-1);
    m_pressed = false;
    QTableView::leaveEvent(event);
}
