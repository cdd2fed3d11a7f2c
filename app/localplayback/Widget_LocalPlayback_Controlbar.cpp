#include "Widget_LocalPlayback_Controlbar.h"

#include "Widget_LocalPlayback_Video.h"
#include "widgets/SSToolButton.h"

namespace {

KXBarWindowState stateOf(const Widget_LocalPlayback_Video *window)
{
    return barStateOf(*window, window->isPaused(), window->isZoomMode());
}

} // namespace

Widget_LocalPlayback_Controlbar::Widget_LocalPlayback_Controlbar(QWidget *parent) : KXPlaybackBarBase(parent)
{
    connect(m_pBtnBarRecord, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onRecordClicked);
    connect(m_pBtnBarZoom, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onZoomClicked);
    connect(m_pBtnBarSnap, &QAbstractButton::clicked, this, &Widget_LocalPlayback_Controlbar::onSnapClicked);
}

Widget_LocalPlayback_Controlbar::~Widget_LocalPlayback_Controlbar() = default;

void Widget_LocalPlayback_Controlbar::setCurVideoWidget(Widget_LocalPlayback_Video *window)
{
    m_pCurVideo = window;
}

Widget_LocalPlayback_Video *Widget_LocalPlayback_Controlbar::curVideoWidget() const
{
    return m_pCurVideo;
}

void Widget_LocalPlayback_Controlbar::locateControlBar(Widget_LocalPlayback_Video *) {}

bool Widget_LocalPlayback_Controlbar::boundWindow(KXBarWindowState &state) const
{
    if (!m_pCurVideo)
        return false;
    state = stateOf(m_pCurVideo);
    return true;
}

void Widget_LocalPlayback_Controlbar::windowBarEntered(bool entered, int height)
{
    if (m_pCurVideo)
        m_pCurVideo->controlBarEnter(entered, height);
}

void Widget_LocalPlayback_Controlbar::updateControlBar(Widget_LocalPlayback_Video *window)
{
    if (window)
        showWindowState(stateOf(window), false);
}

Widget_LocalPlayback_Video *Widget_LocalPlayback_Controlbar::actingWindow()
{
    if (!m_pCurVideo)
        return nullptr;
    m_pCurVideo->setSelected(true);
    return m_pCurVideo;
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
        setRecordPicture(window->isRecording());
    }
}

void Widget_LocalPlayback_Controlbar::onZoomClicked()
{
    if (Widget_LocalPlayback_Video *window = actingWindow()) {
        window->zoom();
        if (!window->isZoomMode())
            m_pBtnBarZoom->setChecked(false);
    }
}
