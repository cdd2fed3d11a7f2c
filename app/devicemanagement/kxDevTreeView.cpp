/*
 * A tree view of groups and channels that reports the channels under the current row, edits groups
 * through dialogs and takes drags of its own rows or of channels from a table. The group model is
 * reached through the proxy at each use, so setProxyModel has to come first, and that proxy must
 * also be the view's model. In a drag, mousePressed tells own rows from table channels;
 * dragMoveEvent settles dropMark and dropAllowed, and dropEvent reads them and emits dragInModReq
 * instead of moving the item itself. Row and drop marks are held by the model, so they are cleared
 * there when a drag, a hover or the view ends.
 */
#include "kxDevTreeView.h"

#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QSortFilterProxyModel>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "alarms/KXAlarms.h"
#include "widgets/KXDragData.h"
#include "widgets/Widget_ConfirmBox.h"
#include "Widget_Group_Add.h"
#include "devices/kxTreeModel.h"

namespace {
constexpr int kInformationTitle = 106;
constexpr int kSelectRowText = 196;
constexpr int kDeleteTitle = 57;
constexpr int kDeleteText = 59;
constexpr int kDeleteStreamingText = 253;
constexpr int kAddGroupTitle = 516;
constexpr int kNewGroupName = 515;
constexpr int kAddButton = 767;
constexpr int kRenameTitle = 143;
constexpr int kRenameButton = 140;

kxChannelData *asChannel(kxItemData *item)
{
    return qobject_cast<kxChannelData *>(item);
}
} // namespace

kxDevTreeView::kxDevTreeView(QWidget *parent) : QTreeView(parent)
{
    setAnimated(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    connect(this, &QTreeView::clicked, this, &kxDevTreeView::clickTreeitem);
}

kxDevTreeView::~kxDevTreeView()
{
    // The marks are state of the model, which may outlive this view, so they are taken back here.
    // The drop mark is cleared only if this view has one set.
    if (kxTreeModel *model = groupModel()) {
        if (dropMark.isValid())
            model->setDropMark(QModelIndex(), false);
        model->setRowMark(QModelIndex(), false);
    }
}

void kxDevTreeView::setProxyModel(QSortFilterProxyModel *proxyModel)
{
    proxy = proxyModel;
}

kxTreeModel *kxDevTreeView::groupModel() const
{
    return proxy ? kxTreeModel::liveModel(proxy->sourceModel()) : nullptr;
}

QModelIndex kxDevTreeView::mapped(const QModelIndex &viewIndex) const
{
    // mapToSource expects an index of its own proxy, so an index of another model, like an invalid
    // one, becomes an invalid source index, which the callers test for.
    return proxy && viewIndex.isValid() && viewIndex.model() == proxy ? proxy->mapToSource(viewIndex)
                                                                      : QModelIndex();
}

QModelIndex kxDevTreeView::sourceAt(const QPoint &pos) const
{
    return mapped(indexAt(pos));
}

bool kxDevTreeView::isOwnRowDrag(const QDropEvent *event) const
{
    return event->source() == this;
}

kxChannelData *kxDevTreeView::tableChannel(const QDropEvent *event) const
{
    kxTreeModel *model = groupModel();
    if (!model || !KXDragData::isOwnDrop(event) || !event->mimeData())
        return nullptr;
    // The drag data carries a kind and an id, not a pointer. The channel is looked up by id at
    // each call, so one that the model no longer finds gives null, as does data of another kind.
    qint32 kind = 0;
    quint64 id = 0;
    if (!KXDragData::decodeTableItem(event->mimeData()->data(QLatin1String(KXDragData::kTableFormat)), &kind,
                                     &id) ||
        kind != kxItemData::Channel)
        return nullptr;
    kxChannelData *channel = model->getChForID(id);
    return channel && channel->getTreeItemType() == kxItemData::Channel ? channel : nullptr;
}

void kxDevTreeView::clearDropMark()
{
    dropMark = QPersistentModelIndex();
    if (kxTreeModel *model = groupModel())
        model->setDropMark(QModelIndex(), false);
}

// ---- reporting the channels --------------------------------------------------------------------------

void kxDevTreeView::clickTreeitem(const QModelIndex &)
{
    // The argument is ignored in favour of currentIndex, so the drop and editing methods can call
    // this after a change. The signal goes out with an empty list too, which tells the listener
    // that there is nothing to show.
    channelList.clear();
    kxTreeModel *model = groupModel();
    if (kxItemData *item = model ? model->objectPointFromIndex(mapped(currentIndex())) : nullptr)
        getAllChannel(item);
    emit showAllchannel(channelList);
}

QList<kxChannelData *> kxDevTreeView::CurGroupChannel() const
{
    // Asks the model directly, so unlike clickTreeitem it leaves channelList alone and emits
    // nothing.
    kxTreeModel *model = groupModel();
    kxItemData *item = model ? model->objectPointFromIndex(mapped(currentIndex())) : nullptr;
    return item ? model->getAllChannel(item) : QList<kxChannelData *>();
}

void kxDevTreeView::getAllChannel(kxItemData *item)
{
    kxTreeModel *model = groupModel();
    if (!model || !item)
        return;
    kxChannelData *channel = asChannel(item);
    if (!channel) {
        channelList << model->getAllChannel(item);
        return;
    }
    // A single channel gets its group and device names filled in before it is reported, and is
    // left out when either of the two cannot be found. For other items the model supplies the
    // whole list.
    const kxGroupData *group = model->getGroupByGrpID(channel->m_nGroupID);
    const DeviceIteminfo *device = channel->getDevice();
    if (!group || !device)
        return;
    channel->m_strGroupName = group->itemName();
    channel->m_strDevName = device->m_strName;
    channelList << channel;
}

// ---- marks -------------------------------------------------------------------------------------------

void kxDevTreeView::drawLineForTreeView(QDragMoveEvent *event, const QModelIndex &index, bool lineAbove)
{
    event->accept();
    // dropMark is the row that carries the line, which may be a child of the row under the pointer
    // when sourceIsGroup chose it. This method is the one place that sets dropAllowed.
    dropMark = index;
    if (kxTreeModel *model = groupModel())
        model->setDropMark(index, lineAbove);
    dropAllowed = true;
}

void kxDevTreeView::drawPicForTreeView(QMouseEvent *event, const QModelIndex &index)
{
    event->accept();
    kxTreeModel *model = groupModel();
    if (!model)
        return;
    // The index is one of the source model, not of the view. The flag passed with the mark is true
    // just for the root group's row.
    const kxItemData *item = model->objectPointFromIndex(index);
    model->setRowMark(index, index.isValid() && item && item->getTreeItemType() == kxItemData::RootGroup);
}

// ---- drags -------------------------------------------------------------------------------------------

void kxDevTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Each drag is accepted on entry because Qt sends no move events after a refused one; the real
    // choice is made in dragMoveEvent.
    event->accept();
}

void kxDevTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropMark();
    viewport()->update();
    event->accept();
}

void kxDevTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    kxTreeModel *model = groupModel();
    if (!model) {
        event->ignore();
        return;
    }
    // The permission is withdrawn first and given back only by drawLineForTreeView, so each early
    // return below leaves the drop refused, even where an older mark is still set.
    dropAllowed = false;
    const QPoint pos = event->pos();
    const QModelIndex target = sourceAt(pos);
    if (!target.isValid()) {
        event->ignore();
        return;
    }
    clearDropMark();
    // A press in this view without a release means that its own current row is being dragged;
    // otherwise the drag data has to name a channel.
    if (mousePressed) {
        const QModelIndex source = mapped(currentIndex());
        if (!source.isValid() || !isOwnRowDrag(event)) {
            event->ignore();
            return;
        }
        if (viewport()->rect().contains(pos))
            sourceIsGroup(event, target, source);
        else
            event->ignore();
    } else if (kxChannelData *channel = tableChannel(event)) {
        // A channel is refused on itself and on the parent that already holds it, since neither
        // would move it.
        const QModelIndex channelIndex = model->getModelIndex(channel);
        if (!channelIndex.isValid() || target == channelIndex.parent() || target == channelIndex)
            event->ignore();
        else
            drawLineForTreeView(event, target, false);
    } else {
        event->ignore();
    }
    viewport()->update();
}

void kxDevTreeView::sourceIsGroup(QDragMoveEvent *event, const QModelIndex &target, const QModelIndex &source)
{
    const auto refuse = [this, event] {
        event->ignore();
        dropAllowed = false;
    };
    kxTreeModel *model = groupModel();
    if (!model || target == source.parent() || target == source)
        return refuse();
    // A group moved into its own subtree would be cut off from the root. If A holds B and B holds
    // C, dragging A onto C climbs from B to A and is refused.
    for (QModelIndex up = target.parent(); up.isValid(); up = up.parent()) {
        if (up == source)
            return refuse(); // into its own subtree
    }
    kxItemData *to = model->objectPointFromIndex(target);
    kxItemData *dragged = model->objectPointFromIndex(source);
    if (!to || !dragged)
        return refuse();
    // The line shows where the item would be sorted in. With four children, place 0 draws under
    // the target row itself and place 4 under the last child; place 2 draws above child 2 or under
    // child 1, as the kinds decide below. In an empty target 0 is also the count, and the test for
    // 0 comes first, so lastChild is not needed.
    const int pos = to->searchInsertPos(dragged);
    const int count = to->childCount();
    if (pos == 0)
        return drawLineForTreeView(event, target, false);
    if (pos == count)
        return drawLineForTreeView(event, model->getModelIndex(to->lastChild()), false);
    kxItemData *at = to->childAt(pos);
    if (!at)
        return refuse();
    // Among children of one kind the line goes above the place; where the kinds change, under the item
    // before it, so that it never reads as a drop into the next kind's block.
    if (to->lastChild()->getTreeItemType() == dragged->getTreeItemType())
        return drawLineForTreeView(event, model->getModelIndex(at), true);
    // The place is at least 1 here, as 0 has returned above, so pos - 1 names an existing child.
    drawLineForTreeView(event, model->getModelIndex(to->childAt(pos - 1)), false);
}

void kxDevTreeView::dropEvent(QDropEvent *event)
{
    kxTreeModel *model = groupModel();
    if (!model) {
        event->ignore();
        return;
    }
    const QPoint pos = event->pos();
    if (mousePressed) {
        // An own row goes to the row under the pointer, not to dropMark, which may lie on a child
        // of it. dropMark and dropAllowed only confirm that the last move was allowed.
        const QModelIndex target = sourceAt(pos);
        const QModelIndex source = mapped(currentIndex());
        if (!isOwnRowDrag(event) || !target.isValid() || !source.isValid()) {
            event->ignore();
        } else if (!viewport()->rect().contains(pos) || !dropMark.isValid() || !dropAllowed) {
            event->ignore();
        } else {
            emit dragInModReq(source, target);
            clickTreeitem();
            event->accept();
        }
        mousePressed = false;
    } else if (kxChannelData *channel = tableChannel(event)) {
        // The proposed action is accepted before the checks, so it stands even when no request
        // follows. The target is dropMark here: for table channels dragMoveEvent marks the target
        // row itself, never a child chosen for the line.
        event->acceptProposedAction();
        const QModelIndex target = dropMark;
        const QModelIndex source = model->getModelIndex(channel);
        if (dropAllowed && target.isValid() && source.isValid() && model->objectPointFromIndex(target)) {
            emit dragInModReq(source, target);
            clickTreeitem();
        }
    } else {
        event->ignore();
    }
    // This comes last because both branches above still read the permission and the mark; the next
    // drag then starts with neither.
    dropAllowed = false;
    clearDropMark();
    viewport()->update();
}

void kxDevTreeView::startDrag(Qt::DropActions supportedActions)
{
    // The base class runs the whole drag inside this call, so a drop on this view has been handled
    // by the time it returns.
    QTreeView::startDrag(supportedActions);
    // The drag ended (dropped anywhere or cancelled): the release it swallowed never reaches the view.
    mousePressed = false;
    clearDropMark();
    viewport()->update();
}

// ---- mouse -------------------------------------------------------------------------------------------

void kxDevTreeView::mousePressEvent(QMouseEvent *event)
{
    // Stays set from the press through a drag that grows out of it, which is how dragMoveEvent and
    // dropEvent know an own row. A release, a drop or the end of startDrag clears it.
    mousePressed = true;
    QTreeView::mousePressEvent(event);
}

void kxDevTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    mousePressed = false;
    QTreeView::mouseReleaseEvent(event);
}

void kxDevTreeView::mouseMoveEvent(QMouseEvent *event)
{
    kxTreeModel *model = groupModel();
    if (!model)
        return;
    // The old mark goes first, so the pointer leaves none behind when it moves off the rows. There
    // the method returns without the base class, whose move handling is what starts a drag.
    model->setRowMark(QModelIndex(), false);
    const QModelIndex row = sourceAt(event->pos());
    if (!row.isValid()) {
        viewport()->update();
        return;
    }
    if (viewport()->rect().contains(event->pos()))
        drawPicForTreeView(event, row);
    viewport()->update();
    QTreeView::mouseMoveEvent(event);
}

void kxDevTreeView::leaveEvent(QEvent *event)
{
    if (kxTreeModel *model = groupModel())
        model->setRowMark(QModelIndex(), false);
    viewport()->update();
    QTreeView::leaveEvent(event);
}

// ---- editing -----------------------------------------------------------------------------------------

int kxDevTreeView::execNameDialog(int titleText, const QString &name, int buttonText, QString &nameOut)
{
    auto *content = new Widget_Group_Add(groupModel());
    Dialog_Base dialog(content, LoadStringFromID(titleText), this);
    content->setGroupName(name, LoadStringFromID(buttonText));
    dialog.activateWindow();
    dialog.raise();
    content->setDefaultFouce();
    const int result = dialog.exec();
    // nameOut is written on acceptance only, and the name is read while the dialog still exists.
    // Callers must test the result before they use it.
    if (result == ResultAccepted)
        nameOut = content->getGroupName();
    return result;
}

kxItemData *kxDevTreeView::currentItemOrSay(int titleText)
{
    // A result other than null also proves that there is a group model, which addChildGroup relies
    // on when it uses its model pointer without a test.
    kxTreeModel *model = groupModel();
    kxItemData *item = model ? model->objectPointFromIndex(mapped(currentIndex())) : nullptr;
    if (!item)
        QMessageBox::information(this, LoadStringFromID(titleText), LoadStringFromID(kSelectRowText),
                                 QMessageBox::Ok);
    return item;
}

void kxDevTreeView::addChildGroup()
{
    kxTreeModel *model = groupModel();
    kxItemData *item = currentItemOrSay(kInformationTitle);
    if (!item)
        return;
    // A channel's id names no group (another table): a group added on a channel row joins its group.
    const kxChannelData *channel = asChannel(item);
    const quint64 parentId = channel ? channel->m_nGroupID : item->getID();
    QString name;
    if (execNameDialog(kAddGroupTitle, LoadStringFromID(kNewGroupName), kAddButton, name) != ResultAccepted)
        return;
    auto *group = new kxGroupData();
    group->setTreeItemType(kxItemData::Group);
    group->setTreeItemName(name);
    group->m_nParentID = parentId;
    // The new group belongs to this method until addGroup succeeds; when that returns false the
    // group is deleted here, otherwise it is left to the model.
    if (!model->addGroup(group, true))
        delete group;
}

void kxDevTreeView::ModifyCurGroup()
{
    kxTreeModel *model = groupModel();
    auto *group =
        model ? qobject_cast<kxGroupData *>(model->objectPointFromIndex(mapped(currentIndex()))) : nullptr;
    // Channels fail the cast and the root group fails the type test, so only ordinary groups can
    // be renamed.
    if (!group || group->getTreeItemType() != kxItemData::Group)
        return;
    QString name;
    if (execNameDialog(kRenameTitle, group->itemName(), kRenameButton, name) != ResultAccepted)
        return;
    // modGroup reads the new name from the group itself, so the name is set first and the old one
    // is kept to put back if the call fails. The row and the reported channels are refreshed in
    // both cases.
    const QString oldName = group->itemName();
    group->setTreeItemName(name);
    if (!model->modGroup(group))
        group->setTreeItemName(oldName);
    model->updateItemIcon(group);
    clickTreeitem();
}

void kxDevTreeView::delCurGroup()
{
    kxItemData *item = currentItemOrSay(kDeleteTitle);
    if (!item)
        return;
    // The root group is refused before any question is asked.
    if (item->getTreeItemType() == kxItemData::RootGroup)
        return;
    kxTreeModel *model = groupModel();
    // getHasStreamChannels is read only after hasSteramForCurGroup has returned true for this
    // item. The list chooses the question, text 253 when it has entries and 59 when it is empty,
    // and drives the loop after the answer.
    const QList<kxChannelData *> streaming =
        model && model->hasSteramForCurGroup(item) ? model->getHasStreamChannels() : QList<kxChannelData *>();
    auto *box =
        new Widget_ConfirmBox(LoadStringFromID(streaming.isEmpty() ? kDeleteText : kDeleteStreamingText));
    Dialog_Base dialog(box, LoadStringFromID(kDeleteTitle), this);
    if (dialog.exec() != ResultConfirmed)
        return;
    // The streams are ended and the alarms told before the tree items go, because both steps need
    // the channel and its device entry.
    for (kxChannelData *channel : streaming) {
        if (DeviceIteminfo *device = channel->getDevice()) {
            bool closeCells = true;
            device->delChannel(channel->m_nChannelNo, closeCells);
        }
        if (KXAlarms *alarms = KXAlarms::instance())
            alarms->processDelGroupChannel(channel);
    }
    ConfirmdelGroup(item);
    clickTreeitem();
}

void kxDevTreeView::ConfirmdelGroup(kxItemData *item)
{
    kxTreeModel *model = groupModel();
    if (!model || !item)
        return;
    // The deletions below change the child list, so the loop runs over a copy, and its QPointers
    // skip a child that has been destroyed meanwhile.
    const QList<QPointer<kxItemData>> children(item->childItems().cbegin(), item->childItems().cend());
    for (const QPointer<kxItemData> &child : children) {
        if (child)
            ConfirmdelGroup(child);
    }
    // An item goes after everything below it: a group holding channels 1 and 2 is deleted in the
    // order 1, 2, group. An item of another type, such as the root group, has its children deleted
    // but stays itself.
    if (item->getTreeItemType() == kxItemData::Group)
        model->delGroup(item->getID());
    else if (item->getTreeItemType() == kxItemData::Channel)
        model->delChannel(item->getID());
}
