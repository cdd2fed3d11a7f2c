/*
 * Follows the pointer and keeps the hovered row twice, in m_hoverRow and in the model's hoverRow,
 * which change together. Moves and the wheel go through updateRow(); leaving the view and entering
 * the header go through leaveEvent(). With a model that is no KxTableModel, hovering changes
 * nothing.
 */
#include "KxTableView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

KxTableView::KxTableView(QWidget *parent) : QTableView(parent)
{
    setMouseTracking(true);
    horizontalHeader()->setMouseTracking(true);
    // The header is a child widget, so moving from a row onto it sends the view no Leave event;
    // the filter supplies one.
    horizontalHeader()->installEventFilter(this);
}

KxTableModel *KxTableView::hoverModel() const
{
    return qobject_cast<KxTableModel *>(model());
}

void KxTableView::repaintRow(int row)
{
    if (row < 0 || !model())
        return;
    for (int column = model()->columnCount() - 1; column >= 0; --column) {
        const QModelIndex cell = model()->index(row, column);
        if (cell.isValid())
            update(cell);
    }
}

void KxTableView::updateRow(int row)
{
    KxTableModel *hover = hoverModel();
    if (row == m_hoverRow || !hover)
        return;
    hover->hoverRow = row;
    // m_hoverRow still holds the old row here: going from 2 to 5 repaints both.
    repaintRow(m_hoverRow);
    repaintRow(row);
    m_hoverRow = row;
}

void KxTableView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    updateRow(index.row());
    QTableView::mouseMoveEvent(event);
}

void KxTableView::wheelEvent(QWheelEvent *event)
{
    QTableView::wheelEvent(event);
    // Looked up after the base class has scrolled, as another row may now lie under the resting
    // pointer.
    const QModelIndex index = indexAt(event->position().toPoint());
    updateRow(index.isValid() ? index.row() : -1);
}

void KxTableView::leaveEvent(QEvent *event)
{
    if (KxTableModel *hover = hoverModel()) {
        hover->hoverRow = -1;
        repaintRow(m_hoverRow);
        m_hoverRow = -1;
    }
    QTableView::leaveEvent(event);
}

bool KxTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader() && event->type() == QEvent::Enter) {
        QEvent leave(QEvent::Leave);
        leaveEvent(&leave);
    }
    return QTableView::eventFilter(watched, event);
}
