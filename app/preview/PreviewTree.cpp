/*
 * Shows the group tree of the live view, starts drags of its groups and channels and opens their
 * menus. Both uses turn a view point into an item through itemAt, which goes from the view's index
 * through the proxy to the tree model. Neither therefore works before setProxyModel has been
 * called. The menu entries are created once in the constructor, and the prepare methods bring
 * their state up to date just before each popup.
 */
#include "PreviewTree.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "KXPreview.h"
#include "KXVideoScreen.h"
#include "widgets/KXWidgetAction.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewVideo.h"
#include "widgets/ResFun.h"
#include "devices/kxTreeModel.h"

namespace {

constexpr int kTextMainStreamAll = 234;
constexpr int kTextSubStreamAll = 235;
constexpr int kTextOpenAll = 163;
constexpr int kTextCloseAll = 43;
constexpr int kTextMainStream = 238;
constexpr int kTextSubStream = 243;
constexpr int kTextMobileStream = 240;
constexpr int kTextStopTalk = 273;
constexpr int kTextStartTalk = 266;
const QSize kEntrySize(240, 40);

// Entries are appended, so the order of the calls is the order in the menu.
KXWidgetAction *entry(QMenu *menu, int textId)
{
    auto *action = new KXWidgetAction(menu);
    action->setText(LoadStringFromID(textId));
    action->setActionSize(kEntrySize);
    menu->addAction(action);
    return action;
}

} // namespace

PreviewTree::PreviewTree(QWidget *parent) : QTreeView(parent)
{
    // With stretching off and the width taken from the contents, a long name widens the column and
    // the view scrolls.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setIconSize(QSize(21, 21));

    m_groupMenu = new QMenu(this);
    m_groupActions = new QActionGroup(this);
    m_groupEntries[int(GroupEntry::MainStreamAll)] = entry(m_groupMenu, kTextMainStreamAll);
    m_groupEntries[int(GroupEntry::SubStreamAll)] = entry(m_groupMenu, kTextSubStreamAll);
    m_groupMenu->addSeparator();
    m_groupEntries[int(GroupEntry::OpenAll)] = entry(m_groupMenu, kTextOpenAll);
    m_groupEntries[int(GroupEntry::CloseAll)] = entry(m_groupMenu, kTextCloseAll);
    m_groupMenu->addSeparator();
    // Its text follows the device's talk each time the menu opens.
    m_groupEntries[int(GroupEntry::Talk)] = entry(m_groupMenu, kTextCloseAll);
    // Talk stays outside the group, so a handler of the group's triggered signal doesn't receive
    // it.
    for (GroupEntry e :
         {GroupEntry::MainStreamAll, GroupEntry::SubStreamAll, GroupEntry::OpenAll, GroupEntry::CloseAll})
        m_groupActions->addAction(groupEntry(e));

    m_channelMenu = new QMenu(this);
    m_channelActions = new QActionGroup(this);
    m_channelEntries[int(ChannelEntry::MainStream)] = entry(m_channelMenu, kTextMainStream);
    m_channelEntries[int(ChannelEntry::SubStream)] = entry(m_channelMenu, kTextSubStream);
    m_channelEntries[int(ChannelEntry::MobileStream)] = entry(m_channelMenu, kTextMobileStream);
    for (KXWidgetAction *action : m_channelEntries)
        m_channelActions->addAction(action);
    channelEntry(ChannelEntry::MobileStream)->setVisible(false);
}

PreviewTree::~PreviewTree() = default;

// This must be the same object that the view has as its model; with another one itemAt finds
// nothing.
void PreviewTree::setProxyModel(QSortFilterProxyModel *proxy)
{
    m_proxy = proxy;
}

KXWidgetAction *PreviewTree::groupEntry(GroupEntry entry) const
{
    return m_groupEntries[int(entry)];
}

KXWidgetAction *PreviewTree::channelEntry(ChannelEntry entry) const
{
    return m_channelEntries[int(entry)];
}

// The press point is kept in viewport coordinates. mouseMoveEvent measures the drag distance from
// it and also picks the dragged item there.
void PreviewTree::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->pos();
}

kxItemData *PreviewTree::itemAt(const QPoint &pos) const
{
    const QModelIndex viewIndex = indexAt(pos);
    // mapToSource accepts only indexes of its own proxy, so an index of another model is turned
    // away first.
    if (!m_proxy || !viewIndex.isValid() || viewIndex.model() != m_proxy)
        return nullptr;
    const QModelIndex source = m_proxy->mapToSource(viewIndex);
    // The model is looked up through liveModel, and a null answer counts as no item.
    kxTreeModel *model = kxTreeModel::liveModel(source.model());
    return model && source.isValid() ? model->objectPointFromIndex(source) : nullptr;
}

QMimeData *PreviewTree::dragDataAt(const QPoint &pos) const
{
    const kxItemData *item = itemAt(pos);
    if (!item ||
        (item->getTreeItemType() != kxItemData::Channel && item->getTreeItemType() != kxItemData::Group))
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QLatin1String(KXVideoScreen::kGroupTreeDragFormat),
                  KXVideoScreen::encodeGroupTreeDrag(item->getTreeItemType(), item->getID()));
    return data;
}

void PreviewTree::mouseMoveEvent(QMouseEvent *event)
{
    QTreeView::mouseMoveEvent(event);
    // A drag needs the left button held and the start distance covered. With a distance of 10, a
    // move by (6, 3) has length 9 and does nothing, while (6, 4) starts the drag.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->pos() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // The press point counts, not the present one, so the item that was grabbed is dragged even
    // when the pointer has already reached another row.
    QMimeData *data = dragDataAt(m_pressPoint);
    if (!data)
        return;
    // itemAt isn't null here, because dragDataAt has just found a group or channel at the same
    // point.
    const bool channel = itemAt(m_pressPoint)->getTreeItemType() == kxItemData::Channel;
    const QPixmap picture(
        ResFun::GetPngResUrlByName(QLatin1String(channel ? "model/ch_online" : "model/grp_online"), true));
    auto *drag = new QDrag(this);
    // The drag takes over the data, which ends this method's duty to delete it.
    drag->setMimeData(data);
    drag->setPixmap(picture.scaledToWidth(channel ? 20 : 30));
    drag->exec(Qt::MoveAction);
    // exec returns when the drag is over, and the button release went to the drag instead of the
    // tree. Without this reset the view could stay in the state that the base class entered on the
    // move.
    setState(QAbstractItemView::NoState);
}

void PreviewTree::contextMenuEvent(QContextMenuEvent *event)
{
    kxItemData *item = itemAt(event->pos());
    if (!item)
        return;
    // The event's position is relative to the viewport; mapping it from the tree itself would be
    // off by the header's height.
    const QPoint at = viewport()->mapToGlobal(event->pos());
    if (auto *channel = qobject_cast<kxChannelData *>(item);
        channel && item->getTreeItemType() == kxItemData::Channel) {
        prepareChannelMenu(channel);
        m_channelMenu->popup(at);
    } else if (auto *group = qobject_cast<kxGroupData *>(item);
               group && item->getTreeItemType() == kxItemData::Group) {
        prepareGroupMenu(group);
        m_groupMenu->popup(at);
    }
}

void PreviewTree::prepareChannelMenu(kxChannelData *channel)
{
    const DeviceIteminfo *device = channel->getDevice();
    const quint64 number = channel->getChNo();
    // The order of the tests protects the pointers: device is checked before its fields are read,
    // and the wrapper before it is asked.
    const bool mobile = device &&
                        IsDigtalChannel(device->m_nDevType, unsigned(device->m_nChannelNum),
                                        unsigned(device->m_nAnalogChNum), number) &&
                        device->m_nFactoryType == 0 && device->m_pParamWrap &&
                        device->m_pParamWrap->isSupportMobileStream(number);
    channelEntry(ChannelEntry::MobileStream)->setVisible(mobile);
    // The entry of the running stream is disabled. Stream 0 disables main, 1 disables sub, and any
    // other value disables mobile and leaves the other two enabled.
    const quint64 stream = channel->getStreamType();
    channelEntry(ChannelEntry::MainStream)->setEnabled(stream != 0);
    channelEntry(ChannelEntry::SubStream)->setEnabled(stream != 1);
    channelEntry(ChannelEntry::MobileStream)->setEnabled(stream == 0 || stream == 1);
}

void PreviewTree::prepareGroupMenu(kxGroupData *group)
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    const QList<kxChannelData *> channels = model ? model->getAllChannel(group) : QList<kxChannelData *>();
    int mains = 0, subs = 0;
    for (const kxChannelData *channel : channels) {
        mains += channel->getStreamType() == 0;
        subs += channel->getStreamType() == 1;
    }
    // With two channels on stream 0 and one on 1, both entries are enabled; with all three on 1,
    // only main is. An empty group has 0 mains of 0, so allMain is true: main is disabled and sub
    // enabled, which is the one case where allMain decides the next line but one.
    const bool allMain = mains == channels.size();
    groupEntry(GroupEntry::MainStreamAll)->setEnabled(!allMain);
    groupEntry(GroupEntry::SubStreamAll)->setEnabled(allMain || subs != channels.size());
    groupEntry(GroupEntry::OpenAll)->setEnabled(true);
    groupEntry(GroupEntry::CloseAll)->setEnabled(true);

    KXWidgetAction *talk = groupEntry(GroupEntry::Talk);
    // Hidden first, so that a group without a device entry, which returns below, doesn't show the
    // talk entry left from the last menu.
    talk->setVisible(false);
    KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
    const DeviceIteminfo *device = devices ? devices->getDevItemByGrpID(group->getID()) : nullptr;
    if (!device)
        return;
    talk->setVisible(device->m_pParamWrap && device->m_pParamWrap->isSupportDevTalk() &&
                     group->getGroupStatus() == kxGroupData::Online);
    // An earlier opening may have disabled the entry, so it is enabled again before the test
    // below.
    talk->setEnabled(true);
    const bool talking = device->m_pTalkSession != nullptr;
    talk->setText(LoadStringFromID(talking ? kTextStopTalk : kTextStartTalk));
    // One talk at a time: another one open anywhere leaves only this device's own stop.
    if (!talking && (PreviewVideo::m_nOpenTalk > 0 || KXPreview::s_bOpenDevTalk))
        talk->setEnabled(false);
}
