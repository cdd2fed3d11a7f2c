// The local playback page's fisheye view: the selected window's files played dewarped in place of the grid.
#include "Widget_LocalPlayback.h"

#include <QStackedWidget>

#include "Widget_LocalPlayback_Fisheye.h"
#include "Widget_LocalPlayback_TimeCtrl.h"
#include "Widget_LocalPlayback_Video.h"
#include "Widget_LocalPlayback_Videos.h"
#include "ui_Widget_LocalPlayback.h"
#include "widgets/KxCalendar.h"
#include "widgets/SSToolButton.h"

// Needs the form and the grid m_pVideos to exist already, since it connects to both. The tool
// button and the grid's own request lead to the same slot, so both ways in act on the current
// window.
void Widget_LocalPlayback::createFisheyeView()
{
    m_pFisheyeView = new Widget_LocalPlayback_Fisheye(m_pUi->m_pVideosStackedWidget);
    m_pFisheyeView->setObjectName(QStringLiteral("fisheyeView"));
    m_pUi->m_pVideosStackedWidget->addWidget(m_pFisheyeView);
    connect(m_pFisheyeView, &Widget_LocalPlayback_Fisheye::restoreRequest, this,
            &Widget_LocalPlayback::quitFisheyeMode);
    connect(m_pUi->m_pBtnFisheye, &QAbstractButton::clicked, this,
            &Widget_LocalPlayback::onBtnFisheyeClicked);
    connect(m_pVideos, &Widget_LocalPlayback_Videos::openFisheyeRequest, this,
            &Widget_LocalPlayback::onBtnFisheyeClicked);
}

Widget_LocalPlayback_Video *Widget_LocalPlayback::fisheyeWindow() const
{
    return m_pFisheyeWnd;
}

void Widget_LocalPlayback::onBtnFisheyeClicked()
{
    Widget_LocalPlayback_Video *window = m_pCurrentVideo;
    // Without a current window nothing is hidden and the grid stays in place.
    if (!window)
        return;
    // Held through a QPointer, so a window deleted while the view is open reads as null in
    // quitFisheyeMode() and the resume step is skipped.
    m_pFisheyeWnd = window;
    m_pFisheyeView->SetCurPlayVideoInfo(window);
    m_pTimeCtrl->hide();
    m_pUi->m_pControlBar->hide();
    m_pUi->m_pLayoutLeft->hide();
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pFisheyeView);
}

void Widget_LocalPlayback::quitFisheyeMode()
{
    m_pUi->m_pVideosStackedWidget->setCurrentWidget(m_pVideos);
    m_pTimeCtrl->show();
    m_pUi->m_pControlBar->show();
    m_pUi->m_pLayoutLeft->show();
    if (Widget_LocalPlayback_Video *window = m_pFisheyeWnd) {
        window->restorePlay();
        // Asked only after restorePlay(), since the test is on the resumed state; a stopped or
        // paused window does not switch the play button to normal play.
        if (window->isPlaying() && !window->isPaused())
            setPlayOrPauseState(true, NormalPlay);
    }
    m_pCalendar->setEnabled(false);
    setControlBtnEnable(true);
    m_pFisheyeWnd = nullptr;
}
