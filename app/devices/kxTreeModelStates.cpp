// The group tree's side of the device entries' reports: channel states, group icons, the live cells to
// reopen after a login and the e-map marks.
#include "DeviceIteminfo.h"
#include "KXLiveCell.h"
#include "kxRealDevTreeModel.h"
#include "kxTreeModel.h"

namespace {

constexpr int kLoggedIn = 1; // the entry's connection status after a successful login

kxRealDevTreeModel *realDevModel()
{
    const auto &source = KXItemSources::get().realDevModel;
    return source ? source() : nullptr;
}

void showDeviceStatus(kxGroupData *group, const DeviceIteminfo *device)
{
    // A logout keeps the last connection status; only the online mark tells that the device is gone.
    const bool online = device->m_nConnectStatus == kLoggedIn && device->m_bOnline;
    group->setGroupStatus(online ? kxGroupData::Online : kxGroupData::Offline);
}

} // namespace

// The device entry works out and pushes the state of each matching channel itself. With flagsOnly
// set, the icons are left as they are.
void kxTreeModel::updateChStates(DeviceIteminfo *device, int channelNo, bool byChannelState, int flagsOnly)
{
    if (!device)
        return;
    QList<kxChannelData *> channels;
    getChsForDev(device->m_nDevID, channels, channelNo);
    for (kxChannelData *channel : qAsConst(channels)) {
        device->pushChannelState(channel, byChannelState, flagsOnly);
        if (!flagsOnly)
            updateItemIcon(channel);
    }
}

// Does for the real-device tree what updateChStates does for the group tree, but works out the
// state here and hands it to the channel together with the record state.
void kxTreeModel::updateChStatesForRealDev(DeviceIteminfo *device, int channelNo, bool byChannelState)
{
    kxRealDevTreeModel *tree = realDevModel();
    if (!device || !tree)
        return;
    QList<kxChannelData *> channels;
    tree->getChsForRealDev(device->m_nDevID, channels, channelNo);
    for (kxChannelData *channel : qAsConst(channels)) {
        const int ch = int(channel->m_nChannelNo);
        // The link state serves every channel unless byChannelState asks for each channel's own.
        // Then a channel state of 2 becomes 0 and any other becomes 2, so 1 gives 2.
        int state = device->m_nLinkState;
        if (byChannelState)
            state = device->getChState(ch) == 2 ? 0 : 2;
        channel->synChnAndRecordStatus(state, device->recordState(ch));
        tree->updateItemIcon(channel);
    }
}

void kxTreeModel::updateGrpIconStatusForDev(DeviceIteminfo *device)
{
    kxGroupData *group = device ? getGroupByGrpID(device->m_nGroupID) : nullptr;
    if (!group)
        return;
    // The status is stored before the icon update, so that the update can already see the new
    // value.
    showDeviceStatus(group, device);
    updateItemIcon(group);
}

void kxTreeModel::updateGrpIconStatusForRealDev(DeviceIteminfo *device)
{
    kxRealDevTreeModel *tree = realDevModel();
    // A missing device, a missing tree and a node that is no kxGroupData all end as null here,
    // since qobject_cast passes null through.
    auto *node = device && tree ? qobject_cast<kxGroupData *>(tree->getGroupByDevID(device->m_nDevID)) : nullptr;
    if (!node)
        return;
    showDeviceStatus(node, device);
    tree->updateItemIcon(node);
}

void kxTreeModel::openPreviewForChLogin(DeviceIteminfo *device)
{
    if (!device)
        return;
    QList<kxChannelData *> channels;
    getChsForDev(device->m_nDevID, channels, -1);
    for (kxChannelData *channel : qAsConst(channels)) {
        // Channels without a live cell are passed over, so a login starts the preview only in
        // cells that already belong to one of the device's channels.
        if (KXLiveCell *cell = KXLiveCell::cellFor(channel))
            cell->startPreview();
    }
}

void kxTreeModel::updateChannelInMap(const QList<quint64> &channelIds)
{
    // Marks are only set here, never cleared: a channel missing from the list keeps the mark it
    // has, and an id without a channel in the tree is skipped.
    for (quint64 id : channelIds) {
        if (kxChannelData *channel = getChForID(id))
            channel->setOnMap(true);
    }
}

// Changes no state of the channel; it only has the icon worked out again.
void kxTreeModel::updateChannelhotSpot(kxChannelData *channel)
{
    if (channel)
        updateItemIcon(channel);
}
