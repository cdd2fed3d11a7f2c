/*
 * Passes clicks on the hover bar's record, zoom and snapshot buttons to the play window the bar
 * acts for, and reports that window's paused and zoom state to the base class. Each click handler
 * asks actingWindow() first and does nothing when it gives null.
 */
#include "Widget_LocalPlayback_Controlbar.h"

#include "Widget_LocalPlayback_Video.h"
#include "widgets/SSToolButton.h"

Widget_LocalPlayback_Controlbar::Widget_LocalPlayback_Controlbar(QWidget *parent)
    : KXPlaybackBarOf<Widget_LocalPlayback_Video>(parent)
{
    connect(m_pBtnBarRecord, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onRecordClicked);
    connect(m_pBtnBarZoom, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onZoomClicked);
    connect(m_pBtnBarSnap, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onSnapClicked);
}

Widget_LocalPlayback_Controlbar::~Widget_LocalPlayback_Controlbar() = default;

KXBarWindowState Widget_LocalPlayback_Controlbar::windowState(const Widget_LocalPlayback_Video &window) const
{
    return barStateOf(window, window.isPaused(), window.isZoomMode());
}

void Widget_LocalPlayback_Controlbar::onSnapClicked()
{
    if (Widget_LocalPlayback_Video *window = actingWindow())
        window->capture();
}

void Widget_LocalPlayback_Controlbar::onRecordClicked()
{
    if (Widget_LocalPlayback_Video *window = actingWindow()) {
        window->record();
        // Shows what the window reports after the call, so a recording that did not start is not
        // shown as running.
        setRecordPicture(window->isRecording());
    }
}

void Widget_LocalPlayback_Controlbar::onZoomClicked()
{
    if (Widget_LocalPlayback_Video *window = actingWindow()) {
        window->zoom();
        // Clears the button's check when the window ended up outside zoom mode.
        if (!window->isZoomMode())
            m_pBtnBarZoom->setChecked(false);
    }
}
