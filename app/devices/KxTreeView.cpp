/*
 * Classifies tree rows by their depth, drags them, opens or closes a row together with its direct
 * children, and copies ticked device-tree channels into the current group. A left press stores the
 * start point, and a later move far enough from it drags the row under that point. New channels
 * are collected in m_newChannels and handed to the channel table along with the object that
 * receives the answer.
 */
#include "KxTreeView.h"

#include <algorithm>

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

#include "widgets/CXmlLanguage.h"
#include "KXDeviceTrees.h"
#include "widgets/KXDragData.h"
#include "widgets/KXKitServices.h"
#include "widgets/ResFun.h"
#include "kxChannelData.h"
#include "kxgroupChTable.h"

KxTreeView::KxTreeView(QWidget *parent)
    : QTreeView(parent), m_groupMenu(new QMenu(this)), m_deviceMenu(new QMenu(this)),
      m_channelMenu(new QMenu(this)), m_expandAction(new QAction(LoadStringFromID(80), this)),
      m_collapseAction(new QAction(LoadStringFromID(91), this)), m_actions(new QActionGroup(this))
{
    setAnimated(true);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // An action group is exclusive by default, so the tick stays on whichever of the two was used
    // last.
    m_expandAction->setCheckable(true);
    m_collapseAction->setCheckable(true);
    m_actions->addAction(m_expandAction);
    m_actions->addAction(m_collapseAction);
    connect(m_expandAction, &QAction::triggered, this, &KxTreeView::expandGroup);
    connect(m_collapseAction, &QAction::triggered, this, &KxTreeView::collapseGroup);
    m_groupMenu->addAction(m_expandAction);
    m_groupMenu->addAction(m_collapseAction);
}

// Counts valid ancestors: none gives a group, one a device, two or more a channel. An invalid
// index has no parent either and comes out as GroupRow, so validity needs its own test, as in
// isDevice and startRowDrag.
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
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 5
    // down gives 11 and starts the drag.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStart).manhattanLength() >= QApplication::startDragDistance())
        startRowDrag();
    QTreeView::mouseMoveEvent(event);
}

void KxTreeView::startRowDrag()
{
    // Takes the row that was pressed, as the cursor may already be over a neighbour by now.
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
    const QVariant id = item.data(kItemIdRole);
    if (!id.isValid())
        return;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(KXDragData::kTreeFormat), KXDragData::encodeTreeItem(kind, id.toLongLong()));
    QPixmap picture(ResFun::GetPngResUrlByName(
        kind == GroupRow ? QStringLiteral("model/grp_online") : QStringLiteral("model/ch_online"), true));
    if (!picture.isNull()) {
        picture = picture.scaledToWidth(20);
        if (kind == ChannelRow)
            picture = picture.scaled(16, 16, Qt::IgnoreAspectRatio);
    }
    // The drag takes ownership of mime, and exec returns only once the drag has ended.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(picture);
    drag->exec(Qt::MoveAction);
}

void KxTreeView::expandGroup()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // Opens one level below the current row and no deeper. Past the last child the model returns
    // an invalid index, which ends the loop.
    expand(current);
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
    // The children are closed too, so opening this row again shows them collapsed.
    collapse(current);
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, current);
        if (!child.isValid())
            break;
        collapse(child);
    }
}

// Does nothing unless both trees are available and the current row maps to an item that is not a
// channel. Channels already in the group are skipped, so repeating the call with the same ticks
// adds only what the group still lacks.
void KxTreeView::addChildChannels(QObject *recvObj)
{
    const KXKitServices::TreeSources &sources = KXKitServices::treeSources();
    KXGroupTree *groups = sources.groupTree ? sources.groupTree() : nullptr;
    KXDeviceTree *devices = sources.deviceTree ? sources.deviceTree() : nullptr;
    if (!groups || !devices)
        return;
    // The group tree resolves indexes of the source model, so a proxy index has to be mapped
    // first.
    const QModelIndex mapped = m_proxy ? m_proxy->mapToSource(currentIndex()) : currentIndex();
    kxItemData *group = mapped.isValid() ? groups->objectPointFromIndex(mapped) : nullptr;
    if (!group || group->getTreeItemType() == kxItemData::Channel)
        return;

    // Only direct children are compared; channels held by nested items do not count as present.
    QList<const kxChannelData *> held;
    for (const kxItemData *child : group->childItems()) {
        if (child->getTreeItemType() == kxItemData::Channel)
            held << static_cast<const kxChannelData *>(child);
    }
    // Items already handed to the table stay alive (children of the view) until their answer.
    m_newChannels.clear();
    for (const kxChannelData *source : devices->allChannelItems()) {
        // 2 is the fully checked state; unchecked and partly checked channels are passed over.
        if (source->m_nDevTreeCheck != 2)
            continue;
        const bool inGroup = std::any_of(held.cbegin(), held.cend(), [source](const kxChannelData *channel) {
            return channel->m_nDeviceID == source->m_nDeviceID && channel->m_nChannelNo == source->m_nChannelNo;
        });
        if (inGroup)
            continue;
        // A separate item is made because the source stays in the device tree. Device and channel
        // number, compared above, identify the same channel in both trees.
        auto *channel = new kxChannelData(this);
        channel->m_nDeviceID = source->m_nDeviceID;
        channel->m_nChannelNo = source->m_nChannelNo;
        channel->m_strDevName = source->m_strDevName;
        channel->m_nDevTreeCheck = source->m_nDevTreeCheck;
        channel->setDevice(source->getDevice());
        channel->m_nGroupID = group->getID();
        channel->m_strGroupName = group->itemName();
        // The look-up receives the new item, so its fields are filled in beforehand. A name "Gate"
        // on device "NVR1" becomes "Gate_NVR1"; without a look-up the text starts with the
        // underscore.
        const QString name = sources.channelName ? sources.channelName(channel) : QString();
        channel->setTreeItemName(QStringLiteral("%1_%2").arg(name, channel->m_strDevName));
        m_newChannels << channel;
    }
    if (m_newChannels.isEmpty())
        return;
    // The signal follows only when channels were handed over; every earlier return leaves it
    // unsent, so no wait begins without a request.
    kxgroupChTable().addChannels(m_newChannels, recvObj);
    emit StartWaitForDialg();
}
