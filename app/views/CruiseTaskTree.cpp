/*
 * Turns a left drag on a tree row into a drag object that the view screen can read. A press
 * records where it began; later moves measure the distance from there, map that row through the
 * proxy to the group model, and pack its kind and id.
 */
#include "CruiseTaskTree.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSortFilterProxyModel>

#include "KXViewScreen.h"
#include "devices/kxTreeModel.h"
#include "widgets/KXDragData.h"
#include "widgets/ResFun.h"

namespace {

constexpr qint32 kDragGroup = 1;
constexpr qint32 kDragDevice = 2;
constexpr qint32 kDragChannel = 3;

} // namespace

CruiseTaskTree::CruiseTaskTree(QWidget *parent) : QTreeView(parent)
{
    header()->setStretchLastSection(false);
    // Columns grow with their content, so long names scroll instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->hide();
}

CruiseTaskTree::~CruiseTaskTree() = default;

void CruiseTaskTree::setProxyModel(QSortFilterProxyModel *proxy)
{
    m_pProxy = proxy;
}

QModelIndex CruiseTaskTree::sourceIndexAt(const QPoint &pos) const
{
    const QModelIndex shown = indexAt(pos);
    if (!shown.isValid())
        return QModelIndex();
    // Without a proxy, or with another model set on the view, the index is passed on unmapped.
    return m_pProxy && shown.model() == m_pProxy ? m_pProxy->mapToSource(shown) : shown;
}

void CruiseTaskTree::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->pos();
}

void CruiseTaskTree::mouseMoveEvent(QMouseEvent *event)
{
    QTreeView::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Distance is the sum of both axes: with a start distance of 10, moving by 6 and 4 pixels
    // starts a drag.
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Uses the pressed position, since the pointer may already be over a neighbouring row.
    const QModelIndex source = sourceIndexAt(m_pressPos);
    auto *model = kxTreeModel::liveModel(source.model());
    if (!source.isValid() || !model)
        return;
    kxItemData *item = model->objectPointFromIndex(source);
    if (!item)
        return;
    const int kind = model->objectTypeFromIndex(source);
    // Whatever is neither channel nor group goes out as a device, without a picture.
    qint32 dragKind = kDragDevice;
    QString picture;
    if (kind == kxItemData::Channel) {
        dragKind = kDragChannel;
        picture = QStringLiteral("model/ch_online");
    } else if (kind == kxItemData::Group || kind == kxItemData::RootGroup) {
        dragKind = kDragGroup;
        picture = QStringLiteral("model/grp_online");
    }
    auto *data = new QMimeData;
    data->setData(QLatin1String(KXViewScreen::treeFormat()),
                  KXDragData::encodeTreeItem(dragKind, qint64(item->getID())));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    if (!picture.isEmpty())
        drag->setPixmap(QPixmap(ResFun::GetPngResUrlByName(picture, true)).scaledToWidth(30));
    drag->exec(Qt::MoveAction);
    // The drag took the button release, so the view would otherwise stay in its dragging or
    // selecting state.
    setState(QAbstractItemView::NoState);
}
