/*
 * Shows a tree of groups, devices and channels, telling them apart by depth alone, and lets rows
 * be dragged out. A left press stores the start point, and a move far enough from it calls
 * startRowDrag(), which packs the row's kind and id into mime data. The group menu's two actions
 * open or close the current row together with its direct children.
 */
#include "KxTreeView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSortFilterProxyModel>

#include "CXmlLanguage.h"
#include "KXDragData.h"
#include "ResFun.h"

KxTreeView::KxTreeView(QWidget *parent)
    : QTreeView(parent), m_groupMenu(new QMenu(this)), m_deviceMenu(new QMenu(this)),
      m_channelMenu(new QMenu(this)), m_expandAction(new QAction(LoadStringFromID(80), this)),
      m_collapseAction(new QAction(LoadStringFromID(91), this)), m_actions(new QActionGroup(this))
{
    setAnimated(true);
    header()->hide();
    // With no stretched section and a width that follows the contents, a long name widens the
    // column and can be scrolled to instead of being cut off.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_expandAction->setCheckable(true);
    m_collapseAction->setCheckable(true);
    // An action group is exclusive by default, so checking one action unchecks the other.
    m_actions->addAction(m_expandAction);
    m_actions->addAction(m_collapseAction);
    connect(m_expandAction, &QAction::triggered, this, &KxTreeView::expandGroup);
    connect(m_collapseAction, &QAction::triggered, this, &KxTreeView::collapseGroup);
    m_groupMenu->addAction(m_expandAction);
    m_groupMenu->addAction(m_collapseAction);
}

// Looks at the ancestors: none gives GroupRow, one DeviceRow, two or more ChannelRow. An invalid
// index has no valid parent either and comes out as GroupRow, so startRowDrag() checks validity
// first.
int KxTreeView::rowKind(const QModelIndex &index)
{
    if (!index.parent().isValid())
        return GroupRow;
    if (!index.parent().parent().isValid())
        return DeviceRow;
    return ChannelRow;
}

bool KxTreeView::isGroup(const QModelIndex &index)
{
    return rowKind(index) == GroupRow;
}

bool KxTreeView::isDevice(const QModelIndex &index)
{
    return index.isValid() && rowKind(index) == DeviceRow;
}

// Stricter than rowKind(), which also calls a row on a fourth level ChannelRow.
bool KxTreeView::isChannel(const QModelIndex &index)
{
    // Exactly three levels deep.
    return index.isValid() && index.parent().parent().isValid() &&
           !index.parent().parent().parent().isValid();
}

void KxTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->pos();
    QTreeView::mousePressEvent(event);
}

void KxTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: 6 pixels across and 5 down make 11. It keeps a
    // slightly shaky click from becoming a drag.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
        startRowDrag();
    QTreeView::mouseMoveEvent(event);
}

void KxTreeView::startRowDrag()
{
    // Taken at the press point, because the pointer may already be over another row.
    const QModelIndex row = indexAt(m_dragStart);
    if (!row.isValid())
        return;
    const int kind = rowKind(row);
    const bool allowed = kind == GroupRow ? m_groupDrag : kind == DeviceRow ? m_deviceDrag : m_channelDrag;
    if (!allowed)
        return;
    // A channel drag names the source row, so that a receiver finds it whatever the filter shows.
    const QModelIndex item =
        kind == ChannelRow && m_proxy && row.model() == m_proxy ? m_proxy->mapToSource(row) : row;
    // A row without an id cannot be named to a receiver, so it starts no drag.
    const QVariant id = item.data(kItemIdRole);
    if (!id.isValid())
        return;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(KXDragData::kTreeFormat), KXDragData::encodeTreeItem(kind, id.toLongLong()));
    QPixmap picture(ResFun::GetPngResUrlByName(
        kind == GroupRow ? QStringLiteral("model/grp_online") : QStringLiteral("model/ch_online"), true));
    // Groups and devices get a picture 20 pixels wide with its proportions kept, channels exactly
    // 16 x 16. A missing picture skips the scaling and the drag goes on without one.
    if (!picture.isNull()) {
        picture = picture.scaledToWidth(20);
        if (kind == ChannelRow)
            picture = picture.scaled(16, 16, Qt::IgnoreAspectRatio);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    // Returns only after the drop or cancellation, so mouseMoveEvent() reaches the base class
    // after the drag has ended. The drag owns the mime data.
    drag->exec(Qt::MoveAction);
}

void KxTreeView::expandGroup()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    expand(current);
    // Ends at the first row for which the model gives no valid index, so a row without children
    // ends it at once.
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, current);
        if (!child.isValid())
            break;
        expand(child);
    }
}

void KxTreeView::collapseGroup()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    collapse(current);
    // The children are closed too, so opening the row again shows them collapsed.
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, current);
        if (!child.isValid())
            break;
        collapse(child);
    }
}
