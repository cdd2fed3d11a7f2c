// The live-view page's stream choices (page-wide and per channel) and opening or closing whole groups, the
// device or everything.
#include "KXPreview.h"

#include <QTimer>
#include <QWindow>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "KXVideoScreen.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "VideoControlBarManager.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "devices/kxgroupChTable.h"
#include "ui_KXPreview.h"

namespace {

// Type 0 is the account login; the code below treats every other value as a device login.
bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

// Without a message helper the text is dropped silently.
void popup(int textId)
{
    if (Model_MsgHelper *helper = Model_ServiceLocator::getMsgHelper())
        *helper << LoadStringFromID(textId);
}

// Pop-up texts of a failed write, by stream type.
int writeFailedText(int type)
{
    // Type 0 gives 237 and type 1 gives 242; the mobile stream, type 2, takes the default 239.
    switch (type) {
    case 0:
        return 237;
    case 1:
        return 242;
    default:
        return 239;
    }
}

} // namespace

// ---- page-wide stream type --------------------------------------------------------------------------------

void KXPreview::OnStreamBtnClick()
{
    // One slot serves the three buttons and tells them apart by sender. A direct call has no
    // sender, so type stays -1 and nothing is switched.
    QObject *from = sender();
    int type = -1;
    if (from == ui->m_pBtnMainStream)
        type = 0;
    else if (from == ui->m_pBtnSubStream)
        type = 1;
    else if (from == ui->m_pBtnMobileStream)
        type = 2;
    if (type < 0)
        return;
    // The cast holds because the sender has just been matched to one of the three buttons.
    // Checking it again keeps it pressed if the click toggled it.
    static_cast<QToolButton *>(from)->setChecked(true);
    m_pVideoScreen->switchStreamType(type);
    s_streamType = type;
}

void KXPreview::UpdateStreamBtnStatusRsp(bool bLayoutOne)
{
    // A single view goes to the main stream, any other layout to the sub stream. Only the button
    // states change here, not the streams of the cells.
    if (bLayoutOne) {
        ui->m_pBtnMainStream->setEnabled(true);
        ui->m_pBtnMainStream->setChecked(true);
        return;
    }
    DeviceIteminfo *dev = accountLogin() ? nullptr : Model_ServiceLocator::getDevForDevLogin();
    // The main stream is offered only if every view of the layout could have it: with a limit of
    // 4, a layout of 4 views keeps the button enabled and one of 9 disables it.
    if (dev && dev->m_bLimitMainStream)
        ui->m_pBtnMainStream->setEnabled(dev->m_nMainStreamLimit >= viewCountOf(m_nCurLayoutIndex));
    ui->m_pBtnSubStream->setChecked(true);
}

// ---- one channel ------------------------------------------------------------------------------------------

kxChannelData *KXPreview::deviceChannel(int row) const
{
    // Rows must stay in the order of m_lstChannels. A row of -1, as when no row is current, gives
    // null, as does a missing device.
    DeviceIteminfo *dev = Model_ServiceLocator::getDevForDevLogin();
    if (!dev || row < 0 || row >= dev->m_lstChannels.size())
        return nullptr;
    return dev->m_lstChannels.at(row);
}

kxChannelData *KXPreview::currentTreeChannel() const
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model || !m_pTreeProxy)
        return nullptr;
    const QModelIndex index = m_pTreeProxy->mapToSource(ui->m_pGroupTree->currentIndex());
    // The type test must come before the cast, since the model hands out channels and groups
    // through the same untyped pointer.
    if (!index.isValid() || model->objectTypeFromIndex(index) != kxItemData::Channel)
        return nullptr;
    return static_cast<kxChannelData *>(model->objectPointFromIndex(index));
}

kxGroupData *KXPreview::currentTreeGroup() const
{
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model || !m_pTreeProxy)
        return nullptr;
    const QModelIndex index = m_pTreeProxy->mapToSource(ui->m_pGroupTree->currentIndex());
    if (!index.isValid() || model->objectTypeFromIndex(index) != kxItemData::Group)
        return nullptr;
    return static_cast<kxGroupData *>(model->objectPointFromIndex(index));
}

// A channel passed in wins; with null the current selection counts, taken from the tree in account
// login and from the device's list otherwise.
kxChannelData *KXPreview::streamTargetChannel(kxChannelData *ch) const
{
    if (ch)
        return ch;
    if (accountLogin())
        return currentTreeChannel();
    return deviceChannel(ui->m_pListCh->currentRow());
}

bool KXPreview::setChannelStream(kxChannelData *ch, int type)
{
    // True means the stream was changed. No channel, an unchanged type and a failed write all
    // return false, and in none of them is the cell touched.
    if (!ch || ch->getStreamType() == quint64(type))
        return false;
    // The item is changed first because the table write takes its values from it. If a change from
    // 1 to 0 cannot be written, text 237 appears and the item goes back to 1. A device login skips
    // the write.
    const quint64 old = ch->getStreamType();
    ch->setStreamType(quint64(type));
    if (accountLogin() && !kxgroupChTable().modChannel(*ch)) {
        popup(writeFailedText(type));
        ch->setStreamType(old);
        return false;
    }
    if (PreviewVideo *cell = PreviewMap::getPreviewVideo(ch))
        cell->setStreamType(type);
    return true;
}

void KXPreview::mainStream(kxChannelData *ch)
{
    // The limit is checked only for the current row of a device login. Calls that name a channel,
    // such as those from mainStreamAll, go straight to the change.
    if (!ch && !accountLogin()) {
        DeviceIteminfo *dev = Model_ServiceLocator::getDevForDevLogin();
        if (!dev || !deviceChannel(ui->m_pListCh->currentRow()))
            return;
        // The limit's own flag is not asked: the count is always set.
        if (PreviewVideo::s_mainStreamNum == dev->m_nMainStreamLimit) {
            popup(284);
            return;
        }
    }
    setChannelStream(streamTargetChannel(ch), 0);
}

void KXPreview::subStream(kxChannelData *ch)
{
    setChannelStream(streamTargetChannel(ch), 1);
}

void KXPreview::mobileStream(kxChannelData *ch)
{
    setChannelStream(streamTargetChannel(ch), 2);
}

// ---- a whole group ----------------------------------------------------------------------------------------

void KXPreview::mainStreamAll()
{
    kxGroupData *group = currentTreeGroup();
    if (!group)
        return;
    // A group is returned only when the model exists, so the model needs no test here. Each
    // channel is written by itself: a failure shows its own text and the loop goes on.
    for (kxChannelData *ch : Model_ServiceLocator::getGroupModel()->getAllChannel(group))
        mainStream(ch);
}

void KXPreview::subStreamAll()
{
    kxGroupData *group = currentTreeGroup();
    if (!group)
        return;
    for (kxChannelData *ch : Model_ServiceLocator::getGroupModel()->getAllChannel(group))
        subStream(ch);
}

void KXPreview::openAllChannel()
{
    if (kxGroupData *group = currentTreeGroup())
        m_pVideoScreen->openGroupRequest(group);
}

void KXPreview::closeAllChannel()
{
    kxGroupData *group = currentTreeGroup();
    if (!group)
        return;
    // Cells are found through the map rather than through this page's grid, so channels of the
    // group shown in another grid are stopped as well.
    for (kxChannelData *ch : Model_ServiceLocator::getGroupModel()->getAllChannel(group)) {
        if (PreviewVideo *cell = PreviewMap::getPreviewVideo(ch)) {
            if (PreviewVideoFrame *frame = cell->getFrame())
                frame->stopPreview();
        }
    }
    m_pVideoScreen->controlBarManager()->hideControlBar();
    // Channels of other groups may still be playing, so the sound controls are reset only when
    // nothing in this grid plays.
    if (m_pVideoScreen->isAllPreviewStop())
        setSoundButtonOff();
}

// ---- opening and stopping everything ----------------------------------------------------------------------

void KXPreview::doOpenAllClicked()
{
    if (accountLogin())
        m_pVideoScreen->openAllPreview();
    else
        m_pVideoScreen->openDevAllPreview(false);
}

// Undoes what OnSwitchBtnClick sets up and can be called with no tour running. m_tourViews is
// kept; the next start replaces it.
void KXPreview::stopTour()
{
    m_bTouring = false;
    ui->m_pComSwitch->setEnabled(true);
    m_pTourTimer->stop();
    setButtonImage(ui->m_pBtnAutoSwitchScreen, QStringLiteral("preview/auto-switch-screen"));
}

void KXPreview::OnStopAllBtnClick()
{
    // The tour must end first, or its timer would later open the next view in the cells stopped
    // here.
    stopTour();
    m_pVideoScreen->stopAllPreview();
    setSoundButtonOff();
}

void KXPreview::doStopAllClicked()
{
    m_pVideoScreen->stopAllPreview();
    setSoundButtonOff();
}

void KXPreview::OnOpenPreviewForDevLogin(int ch)
{
    if (!window()->isVisible()) {
        // Off the screen nothing opens; the login's channels are opened when the page shows.
        if (ch == -1)
            m_bDevOpenPending = true;
        return;
    }
    m_bDevOpenPending = false;
    // A channel of -1 stands for the whole login. The first such report opens everything; a later
    // one fails the test below on ch < 0.
    if (ch == -1 && !m_bDevChsOpened) {
        m_pVideoScreen->openDevAllPreview(true);
        m_bDevChsOpened = true;
        return;
    }
    DeviceIteminfo *dev = Model_ServiceLocator::getDevForDevLogin();
    if (!dev || !dev->m_pParamWrap || ch < 0)
        return;
    // One digital channel reaching state 2 opens through the same call as the whole login, not by
    // its own number.
    if (dev->m_pParamWrap->isDigtalChannel(ch) && dev->getChState(ch) == 2)
        m_pVideoScreen->openDevAllPreview(true);
}

void KXPreview::openPendingDevChannels()
{
    // The call comes from a queued timer, so the window may be hidden again by now; the request
    // then stays pending for the next show.
    if (!m_bDevOpenPending || !window()->isVisible())
        return;
    m_bDevOpenPending = false;
    // This catches up with a login the page did not see on the screen; it is not the page's one open after a
    // login report: each login rebuilds the channel items (emptying their cells), and the next report
    // opens them once more.
    DeviceIteminfo *dev = Model_ServiceLocator::getDevForDevLogin();
    // The device may have logged out while the request waited, so its present state decides.
    if (dev && dev->m_bOnline && dev->m_nLinkState == 0)
        m_pVideoScreen->openDevAllPreview(true);
}

void KXPreview::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Once the show has reached the window, which the open needs visible.
    if (m_bDevOpenPending)
        QTimer::singleShot(0, this, &KXPreview::openPendingDevChannels);
}
