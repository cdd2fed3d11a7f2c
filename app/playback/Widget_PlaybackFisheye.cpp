// The page's fisheye command: the selected window's playback moves into the fisheye playback window, and
// comes back when that window gives way.
#include <QStackedWidget>

#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_Playback.h"
#include "Widget_Playback_Fisheye.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "Widget_Playback_Videos.h"
#include "ui_Widget_Playback.h"

// Moves the selected window's playback into a fisheye window that shares the stacked widget with
// the grid. That window is made when the settings allow it; otherwise the button is hidden and
// m_pFisheyeWnd stays null, which turns the command into a no-op. Opening stops the windows,
// passes on the channel, records and play parameters, and hides the timeline, left panel and
// control bar. Restoring reverses this. The grid must exist first, since its request signal is
// connected here.
void Widget_Playback::CreateFisheyeWindow()
{
    KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings || !settings->flag(KXAppSettings::fisheyeFunction)) {
        m_pUi->m_pBtnFisheye->hide();
        return;
    }
    m_pFisheyeWnd = new Widget_Playback_Fisheye(nullptr, 0);
    m_pUi->m_pVideosStackedWidget->addWidget(m_pFisheyeWnd);
    connect(m_pUi->m_pBtnFisheye, &QAbstractButton::clicked, this, &Widget_Playback::onBtnFisheyeClicked);
    connect(m_pFisheyeWnd, &Widget_Playback_Fisheye::restoreRequest, this,
            &Widget_Playback::restoreFromFisheye);
    connect(m_pVideos, &Widget_Playback_Videos::openFisheyeRequest, this,
            &Widget_Playback::onBtnFisheyeClicked);
}

void Widget_Playback::onBtnFisheyeClicked()
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    if (!m_pFisheyeWnd || !current)
        return;
    kxChannelData *channel = current->getChannel();
    // The timeline looks records up by window index; a drag swaps places in m_vecVideos, so the
    // list position would not do.
    const int index = current->getWndIndex();
    if (!channel || m_pTimeCtrl->getAllRecFilesCount(index) < 1 || !current->isPlaying())
        return;
    // Refused before any window is stopped, so the current playback goes on.
    if (Model_ServiceLocator::getChFactoryType(channel) != 0) {
        message(1147);
        return;
    }
    // What the window played is read before the stops; the window keeps it for its return.
    const QString begin = current->m_strBeginTime;
    const QString end = current->m_strEndTime;
    const QString stream = current->m_strStreamType;
    const auto recordType = static_cast<unsigned int>(current->m_uRecordType);
    for (Widget_Playback_Video *video : m_vecVideos)
        video->stop();

    m_pFisheyeWnd->SetPBChannel(channel, index);
    m_pFisheyeWnd->SetRecordFile(m_pTimeCtrl->getWndRecTime(index));
    m_pFisheyeWnd->setStartRecoedInfo(begin, end, stream, recordType);
    m_pFisheyeChannel = channel;
    m_pTimeCtrl->hide();
    m_pUi->m_pLayoutLeft->hide();
    m_pUi->m_pControlBar->hide();
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pFisheyeWnd);
}

void Widget_Playback::restoreFromFisheye()
{
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    m_pTimeCtrl->show();
    m_pUi->m_pControlBar->show();
    m_pUi->m_pLayoutLeft->show();
    // The call also reaches windows that were idle before; what there is to resume is left to
    // restorePlay.
    for (Widget_Playback_Video *video : m_vecVideos)
        video->restorePlay();
}
