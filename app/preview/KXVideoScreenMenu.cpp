// The grid's right-click menu and the commands it, the page's buttons and the control bar send to the
// selected cell or to every cell.
#include "KXVideoScreen.h"

#include <QMenu>
#include <QMouseEvent>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "KXPreview.h"
#include "widgets/KXWidgetAction.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "widgets/ResFun.h"
#include "VideoControlBarManager.h"
#include "devices/kxChannelData.h"

namespace {

// Factory type compared with getChFactoryType in updateContextMenu; a channel with another value
// has its fisheye, talk and colour entries greyed.
constexpr int kOwnVendor = 0;

// The table holds text ids, not strings, so each text is looked up when the menu is built rather
// than during static initialisation.
struct MenuRow
{
    const char *icon;
    int textId;
    bool separatorBefore;
};
// Indexed by KXVideoScreen::MenuEntry: the entries' first looks.
constexpr MenuRow kMenuRows[KXVideoScreen::MenuEntryCount] = {
    {"preview/action_stop", 271, false},        {"preview/action_snap", 30, false},
    {"preview/action_record", 207, false},      {"preview/action_talk", 280, false},
    {"preview/action_fisheye", 88, false},      {"preview/action_color", 311, false},
    {"preview/action_previouspage", 118, true}, {"preview/action_nextpage", 150, false},
    {"preview/action_fullscreen", 99, true},
};

constexpr int kRecordStartText = 263;
constexpr int kRecordStopText = 272;
constexpr int kTalkStartText = 266;
constexpr int kTalkStopText = 273;
constexpr int kFullScreenText = 99;
constexpr int kLeaveFullScreenText = 205;

// Sets icon and text together, so an entry that toggles, such as record or talk, cannot show the
// picture of one state with the words of the other.
void setLook(KXWidgetAction *action, const char *icon, int textId)
{
    action->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(icon), true)));
    action->setText(LoadStringFromID(textId));
}

} // namespace

// Builds the menu and keeps each action in m_menuActions under its MenuEntry number, which is how
// updateContextMenu finds it again. The looks given here are only first values; state and rights
// are applied before each popup.
void KXVideoScreen::createContextMenu()
{
    m_pContextMenu = new QMenu(this);
    using Slot = void (KXVideoScreen::*)();
    // Indexed by the same enum as kMenuRows. A new entry needs its handler at the same position
    // here, because a short list would leave a null member pointer at the end and a shifted one
    // would run the wrong command.
    const Slot handlers[MenuEntryCount] = {
        &KXVideoScreen::stopCurPreview,        &KXVideoScreen::startCapture,
        &KXVideoScreen::startOrStopRecord,     &KXVideoScreen::OpenOrCloseTalk,
        &KXVideoScreen::OpenFisheyeMode,       &KXVideoScreen::lightAndRGBSetting,
        &KXVideoScreen::lastScreenPage,        &KXVideoScreen::nextScreenPage,
        &KXVideoScreen::dofullOrRestoreScreen,
    };
    for (int e = 0; e < MenuEntryCount; ++e) {
        const MenuRow &row = kMenuRows[e];
        auto *action = new KXWidgetAction(m_pContextMenu);
        setLook(action, row.icon, row.textId);
        action->setActionSize(QSize(240, 40));
        // QMenu appends in call order, so the separator has to go in before its action. With the
        // flag set on entries 6 and 8, the menu falls into groups of six, two and one.
        if (row.separatorBefore)
            m_pContextMenu->addSeparator();
        m_pContextMenu->addAction(action);
        // The stop runs once the menu has closed: the cell it stops may hold the pointer's grab.
        connect(action, &QAction::triggered, this, handlers[e],
                e == MenuStop ? Qt::QueuedConnection : Qt::AutoConnection);
        m_menuActions[size_t(e)] = action;
    }
}

// Brings the entries in line with the selected cell just before the menu opens. It returns false
// when the cell has a channel but PreviewMap knows no video for it; some entries have been changed
// by then, so the caller must not show the menu.
bool KXVideoScreen::updateContextMenu()
{
    KXWidgetAction *stop = menuAction(MenuStop);
    KXWidgetAction *snapshot = menuAction(MenuSnapshot);
    KXWidgetAction *record = menuAction(MenuRecord);
    KXWidgetAction *talk = menuAction(MenuTalk);
    KXWidgetAction *fisheye = menuAction(MenuFisheye);
    KXWidgetAction *colour = menuAction(MenuColour);
    kxChannelData *channel = channelOf(m_selected);
    if (channel) {
        stop->setEnabled(true);
        colour->setEnabled(KXChannelRights::allows(KXChannelRight::Liveview, channel));
        PreviewVideo *video = PreviewMap::getPreviewVideo(channel);
        if (!video)
            return false;
        if (video->isRecording())
            setLook(record, "preview/action_record_rec", kRecordStopText);
        else
            setLook(record, "preview/action_record", kRecordStartText);
        // Capture and record need a picture on screen as well as their own right, so a channel
        // that is still connecting or has been lost leaves both greyed.
        const bool shown = channel->getPreviewStatus() == kxChannelData::OnlineShown;
        snapshot->setEnabled(shown && KXChannelRights::allows(KXChannelRight::Capture, channel));
        record->setEnabled(shown && KXChannelRights::allows(KXChannelRight::Record, channel));

        const DeviceIteminfo *entry = channel->getDevice();
        const KXDevParamWrap *caps = entry ? entry->m_pParamWrap : nullptr;
        const int chNo = int(channel->getChNo());
        // Talk is hidden, not greyed, when the device reports no channel talk. A channel without a
        // device or parameter set has null caps and is hidden too.
        talk->setVisible(caps && caps->isSupportChannelTalk(chNo));
        talk->setEnabled(true);
        if (video->isTalking())
            setLook(talk, "preview/action_talk_on", kTalkStopText);
        else
            setLook(talk, "preview/action_talk", kTalkStartText);
        // While any talk is open, the entry is greyed for the other channels. The channel that is
        // talking keeps it enabled, since the same entry ends the talk.
        if (!video->isTalking() && (PreviewVideo::m_nOpenTalk > 0 || KXPreview::s_bOpenDevTalk))
            talk->setEnabled(false);
        const bool fisheyeChannel = PreviewVideo::isFisheyeChannel(channel);
        fisheye->setVisible(fisheyeChannel);
        fisheye->setEnabled(fisheyeChannel);
        // Has to come after the enabling above, which it overrides. Only the enabled state
        // changes, so a visible entry stays in the menu greyed.
        if (Model_ServiceLocator::getChFactoryType(channel) != kOwnVendor) {
            fisheye->setEnabled(false);
            talk->setEnabled(false);
            colour->setEnabled(false);
        }
    } else {
        // With no channel the entries are only greyed; stop, record, snapshot, fisheye and talk
        // keep the visibility and look of the last update.
        for (KXWidgetAction *action : {stop, record, snapshot, fisheye, talk, colour})
            action->setEnabled(false);
    }
    // The image settings dialog belongs to a subsystem that registers it; without it there is no entry.
    colour->setVisible(PreviewVideo::hasLightAndRGBSetting());
    setLook(menuAction(MenuFullScreen), "preview/action_fullscreen",
            m_fullScreen ? kLeaveFullScreenText : kFullScreenText);
    // Paging and full screen act on the whole grid, so they stay usable when the selected cell is
    // empty.
    menuAction(MenuPreviousPage)->setEnabled(true);
    menuAction(MenuNextPage)->setEnabled(true);
    menuAction(MenuFullScreen)->setEnabled(true);
    return true;
}

void KXVideoScreen::mousePressEvent(QMouseEvent *event)
{
    // The update runs first and can veto the popup. popup() returns at once, unlike exec(), so the
    // base class still handles the press while the menu is open.
    if (event->button() == Qt::RightButton && updateContextMenu())
        m_pContextMenu->popup(event->globalPos() + QPoint(2, 2));
    QWidget::mousePressEvent(event);
}

void KXVideoScreen::stopCurPreview()
{
    if (!m_selected)
        return;
    m_selected->stopPreview();
    m_pControlBarManager->hideControlBar();
    // Sent after the stop, so listeners that look at the cell find its new state.
    emit curVideoStatusChanged(m_selected);
}

void KXVideoScreen::startCapture()
{
    if (m_selected)
        m_selected->startCapture();
}

void KXVideoScreen::startOrStopRecord()
{
    if (!m_selected)
        return;
    m_selected->startOrStopRecord();
    // The bar is refreshed after the toggle, because it would otherwise be updated against the old
    // recording state.
    m_pControlBarManager->updateButtonStatus();
    emit curVideoStatusChanged(m_selected);
}

void KXVideoScreen::OpenOrCloseTalk()
{
    if (m_selected)
        m_selected->getVideo()->openTalk();
}

void KXVideoScreen::OpenFisheyeMode()
{
    if (m_selected)
        m_selected->getVideo()->openFisheye();
}

void KXVideoScreen::lightAndRGBSetting()
{
    if (m_selected)
        m_selected->getVideo()->openLightAndRGBSetting();
}

// A cell counts as stopped only when it has no channel. One whose channel is offline but still
// assigned therefore makes the answer false.
bool KXVideoScreen::isAllPreviewStop() const
{
    for (const PreviewVideoFrame *cell : m_cells) {
        if (channelOf(cell))
            return false;
    }
    return true;
}

void KXVideoScreen::stopAllPreview()
{
    // Login type 0 is handled as account login; every other value takes the device-login path
    // below.
    const bool accountLogin = Model_ServiceLocator::kx_nLoginType == 0;
    for (PreviewVideoFrame *cell : qAsConst(m_cells)) {
        if (!channelOf(cell))
            continue;
        // Under account login the cell itself is stopped. Otherwise the loss is reported to the
        // cell's video, and a cell without a video is passed over.
        if (accountLogin)
            cell->stopPreview();
        else if (PreviewVideo *video = cell->getVideo())
            video->videoLostForVideoScreen(true);
    }
    m_pControlBarManager->hideControlBar();
    // Once after the loop, so the page information is worked out from the final state of the cells
    // and not after each one.
    updatePageInfo();
}

// Goes through every cell of the grid, including those on pages not shown now, unlike
// switchStreamType.
void KXVideoScreen::OnSwitchVideoScale(int index)
{
    for (PreviewVideoFrame *cell : qAsConst(m_cells)) {
        if (channelOf(cell))
            cell->switchDispalyScale(index);
    }
}

// Touches the shown page only: with m_pageStart 4 and four cells shown, it visits indexes 4 to 7.
// value() gives a null cell past the end of the list, so a last page that is not full needs no
// extra bound.
void KXVideoScreen::switchStreamType(int type)
{
    for (int view = 0; view < shownCount(); ++view) {
        PreviewVideoFrame *cell = m_cells.value(m_pageStart + view);
        if (channelOf(cell))
            cell->getVideo()->setStreamType(type);
    }
}
