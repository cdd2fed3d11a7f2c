/*
 * Lets the operator queue ticked device channels for the current group and rearrange the group
 * tree by dragging its rows. View indexes pass through the proxy to the group tree model, and
 * without that model no drop is marked or requested. addChildChannels copies the ticked channels
 * into m_pending and hands them to the group-channel table; keepStoredChannels must run after the
 * answer to sort out those without an id. In a drag, dragMoveEvent judges and marks each position,
 * and dropEvent relies on the m_dropMark and m_dropAllowed that the last move left.
 */
#include "kxaddChannelTreeView.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>

#include <algorithm>

#include "settings/KXDebugLine.h"
#include "devices/KXDeviceTrees.h"
#include "widgets/KXKitServices.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxgroupChTable.h"

kxaddChannelTreeView::kxaddChannelTreeView(QWidget *parent) : QTreeView(parent)
{
    setAnimated(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// The marks live in the model, not in the view, so they are taken back here; otherwise a model
// that outlives the view would keep showing a line or a hovered row.
kxaddChannelTreeView::~kxaddChannelTreeView()
{
    if (kxTreeModel *model = groupModel()) {
        model->setDropMark(QModelIndex(), false);
        model->setRowMark(QModelIndex(), false);
    }
}

void kxaddChannelTreeView::setProxyModel(QSortFilterProxyModel *proxy)
{
    m_proxy = proxy;
}

kxTreeModel *kxaddChannelTreeView::groupModel() const
{
    return m_proxy ? kxTreeModel::liveModel(m_proxy->sourceModel()) : nullptr;
}

// Only a valid index of m_proxy itself is mapped, because mapToSource() must not get an index of
// another model. Anything else gives an invalid index, which the callers treat as no row.
QModelIndex kxaddChannelTreeView::mapped(const QModelIndex &viewIndex) const
{
    return m_proxy && viewIndex.isValid() && viewIndex.model() == m_proxy ? m_proxy->mapToSource(viewIndex)
                                                                          : QModelIndex();
}

void kxaddChannelTreeView::clearDropMark()
{
    m_dropMark = QPersistentModelIndex();
    if (kxTreeModel *model = groupModel())
        model->setDropMark(QModelIndex(), false);
}

// ---- adding channels ---------------------------------------------------------------------------------

void kxaddChannelTreeView::addChildChannels(QObject *receiver)
{
    kxTreeModel *groups = groupModel();
    kxItemData *target = groups ? groups->objectPointFromIndex(mapped(currentIndex())) : nullptr;
    if (!target || target->getTreeItemType() == kxItemData::Channel)
        return;
    // Only direct children count as held: a channel that sits in a sub-group of the target can
    // still be added to the target itself.
    QList<const kxChannelData *> held;
    for (const kxItemData *child : target->childItems()) {
        if (child->getTreeItemType() == kxItemData::Channel)
            held << static_cast<const kxChannelData *>(child);
    }
    // This empties the list without deleting the channels, since those of an earlier round may
    // belong to the tree by now.
    m_pending.clear();
    const KXKitServices::TreeSources &sources = KXKitServices::treeSources();
    KXDeviceTree *devices = sources.deviceTree ? sources.deviceTree() : nullptr;
    const QList<kxChannelData *> listed = devices ? devices->allChannelItems() : QList<kxChannelData *>();
    KXDebugLine() << "chNums = " << listed.size();
    for (const kxChannelData *source : listed) {
        if (source->m_nDevTreeCheck != Qt::Checked)
            continue;
        // Device id and channel number together identify a channel. If the group holds channel 1
        // of device 3, that one is skipped, while channel 2 of device 3 is queued.
        const bool inGroup = std::any_of(held.cbegin(), held.cend(), [source](const kxChannelData *channel) {
            return channel->m_nDeviceID == source->m_nDeviceID &&
                   channel->m_nChannelNo == source->m_nChannelNo;
        });
        if (inGroup)
            continue;
        // The device tree keeps its own item; the group gets a copy, which is a child of this view
        // for now.
        auto *channel = new kxChannelData(this);
        channel->m_nDevTreeCheck = source->m_nDevTreeCheck;
        channel->m_nDeviceID = source->m_nDeviceID;
        channel->m_nChannelNo = source->m_nChannelNo;
        channel->m_strDevName = source->m_strDevName;
        channel->m_bOnline = source->m_bOnline;
        channel->m_nStreamType = source->m_nStreamType;
        channel->setDevice(source->getDevice());
        channel->m_nGroupID = target->getID();
        channel->m_strGroupName = target->itemName();
        // The name is asked for after the copy is filled, since the source function gets the copy.
        // Both parts go into one arg() call, so a "%2" inside the first is not replaced: "CH1" and
        // "Gate" give "CH1_Gate".
        const QString name = sources.channelName ? sources.channelName(channel) : QString();
        channel->setTreeItemName(QStringLiteral("%1_%2").arg(name, channel->m_strDevName));
        m_pending << channel;
    }
    if (m_pending.isEmpty())
        return;
    viewport()->update();
    kxgroupChTable().addChannels(m_pending, receiver);
    emit StartWaitForDialg();
}

// An id of 0 means that the insert gave the channel no row. Deleted channels also leave m_pending,
// so pendingChannels() does not hand out dangling pointers.
QList<kxChannelData *> kxaddChannelTreeView::keepStoredChannels()
{
    QList<kxChannelData *> stored;
    for (kxChannelData *channel : qAsConst(m_pending)) {
        if (channel->getID() != 0)
            stored << channel;
        else
            delete channel;
    }
    m_pending = stored;
    return stored;
}

// ---- drags -------------------------------------------------------------------------------------------

void kxaddChannelTreeView::drawLineForTreeView(QDragMoveEvent *event, const QModelIndex &index, bool above)
{
    event->accept();
    m_dropMark = index;
    if (kxTreeModel *model = groupModel())
        model->setDropMark(index, above);
    m_dropAllowed = true;
}

void kxaddChannelTreeView::drawPicForTreeView(QMouseEvent *event, const QModelIndex &index)
{
    event->accept();
    if (kxTreeModel *model = groupModel())
        model->setRowMark(index, index.isValid());
}

void kxaddChannelTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    event->accept();
}

void kxaddChannelTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    kxTreeModel *model = groupModel();
    if (!model)
        return;
    // The permission is withdrawn before anything is judged, so a move over an empty area leaves
    // the drop forbidden even when the previous position was good.
    m_dropAllowed = false;
    const QModelIndex target = mapped(indexAt(event->pos()));
    if (!target.isValid())
        return;
    clearDropMark();
    const QModelIndex dragged = mapped(currentIndex());
    if (dragged.isValid() && event->source() == this) {
        if (viewport()->rect().contains(event->pos()))
            sourceIsGroup(event, target, dragged);
        viewport()->update();
        return;
    }
    event->ignore();
}

void kxaddChannelTreeView::sourceIsGroup(QDragMoveEvent *event, const QModelIndex &target,
                                         const QModelIndex &dragged)
{
    const auto refuse = [this, event] {
        event->ignore();
        m_dropAllowed = false;
    };
    kxTreeModel *model = groupModel();
    kxItemData *to = model ? model->objectPointFromIndex(target) : nullptr;
    kxItemData *item = model ? model->objectPointFromIndex(dragged) : nullptr;
    if (!to || !item || target == dragged)
        return refuse();
    const bool draggedIsChannel = item->getTreeItemType() == kxItemData::Channel;
    // A channel may be dropped on its own group; a group not on its parent.
    if (!draggedIsChannel && target == dragged.parent())
        return refuse();
    // Walks up from the target to the root; meeting the dragged row on the way means the group
    // would land inside its own subtree.
    for (QModelIndex up = target.parent(); up.isValid(); up = up.parent()) {
        if (up == dragged)
            return refuse();
    }
    const bool targetIsChannel = to->getTreeItemType() == kxItemData::Channel;
    const int pos = to->searchInsertPos(item);
    // A channel dragged onto a group is marked under the group's own row, whatever its place among
    // the children will be. Position 0 is marked there too, as no child stands before it.
    if ((!targetIsChannel && draggedIsChannel) || pos == 0)
        return drawLineForTreeView(event, target, false);
    // Position 0 has been dealt with above, so a position equal to the child count means there is
    // at least one child and lastChild() can be used.
    if (pos == to->childCount())
        return drawLineForTreeView(event, model->getModelIndex(to->lastChild()), false);
    kxItemData *at = to->childAt(pos);
    if (!at)
        return refuse();
    // When the last child is of the dragged kind, the line goes above the child now at pos.
    // Otherwise it goes below the child before it: a group with pos 2, in a parent whose last
    // child is a channel, is marked under child 1.
    if (to->lastChild()->getTreeItemType() == item->getTreeItemType())
        return drawLineForTreeView(event, model->getModelIndex(at), true);
    drawLineForTreeView(event, model->getModelIndex(to->childAt(pos - 1)), false);
}

void kxaddChannelTreeView::dropEvent(QDropEvent *event)
{
    kxTreeModel *model = groupModel();
    const QModelIndex target = mapped(indexAt(event->pos()));
    const QModelIndex dragged = mapped(currentIndex());
    if (!model || event->source() != this || !target.isValid() || !dragged.isValid()) {
        clearDropMark();
        viewport()->update();
        event->ignore();
        return;
    }
    if (!viewport()->rect().contains(event->pos()) || !m_dropMark.isValid() || !m_dropAllowed) {
        event->ignore();
    } else {
        kxItemData *from = model->objectPointFromIndex(dragged);
        kxItemData *to = model->objectPointFromIndex(target);
        KXDebugLine() << "source name:" << (from ? from->itemName() : QString())
                      << "target name:" << (to ? to->itemName() : QString());
        // The request names the row under the cursor, not m_dropMark, which may be a child of that
        // row used only to place the line.
        emit dragInModReq(dragged, target);
        event->accept();
    }
    m_dropAllowed = false;
    clearDropMark();
    viewport()->update();
}

// m_dropAllowed keeps its value here; the invalid m_dropMark is what makes dropEvent refuse until
// another move marks a place.
void kxaddChannelTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropMark();
    viewport()->update();
    event->accept();
}

// ---- hover -------------------------------------------------------------------------------------------

void kxaddChannelTreeView::mouseMoveEvent(QMouseEvent *event)
{
    kxTreeModel *model = groupModel();
    if (!model)
        return;
    // The old mark goes first, so moving onto an empty area leaves no row marked.
    model->setRowMark(QModelIndex(), false);
    const QModelIndex row = mapped(indexAt(event->pos()));
    if (!row.isValid())
        return;
    if (viewport()->rect().contains(event->pos()))
        drawPicForTreeView(event, row);
    viewport()->update();
    QTreeView::mouseMoveEvent(event);
}

void kxaddChannelTreeView::leaveEvent(QEvent *event)
{
    if (kxTreeModel *model = groupModel())
        model->setRowMark(QModelIndex(), false);
    viewport()->update();
    QTreeView::leaveEvent(event);
}
