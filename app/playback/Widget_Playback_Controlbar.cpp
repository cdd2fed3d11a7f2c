#include "Widget_Playback_Controlbar.h"

#include "Widget_Playback_Video.h"
#include "widgets/SSToolButton.h"

namespace {

KXBarWindowState stateOf(const Widget_Playback_Video *video)
{
    return barStateOf(*video, video->isPause(), video->isZoom());
}

} // namespace

Widget_Playback_Controlbar::Widget_Playback_Controlbar(QWidget *parent) : KXPlaybackBarBase(parent)
{
    CreateConnection();
}

Widget_Playback_Controlbar::~Widget_Playback_Controlbar() = default;

void Widget_Playback_Controlbar::CreateConnection()
{
    const struct
    {
        SSToolButton *button;
        void (Widget_Playback_Controlbar::*handler)(bool);
    } handlers[] = {
        {m_pBtnBarSnap, &Widget_Playback_Controlbar::onSnapClicked},
        {m_pBtnBarRecord, &Widget_Playback_Controlbar::onRecordClicked},
        {m_pBtnBarZoom, &Widget_Playback_Controlbar::onZoomClicked},
        {m_pBtnBarSound, &Widget_Playback_Controlbar::onSoundClicked},
        {m_pBtnBarPlay, &Widget_Playback_Controlbar::onPlayClicked},
        {m_pBtnBarStop, &Widget_Playback_Controlbar::onStopClicked},
        {m_pBtnBarFaster, &Widget_Playback_Controlbar::onFasterClicked},
        {m_pBtnBarSlower, &Widget_Playback_Controlbar::onSlowerClicked},
        {m_pBtnBarSingle, &Widget_Playback_Controlbar::onSingleClicked},
    };
    for (const auto &h : handlers)
        connect(h.button, &QAbstractButton::clicked, this, h.handler);
}

Widget_Playback_Video *Widget_Playback_Controlbar::curVideoWidget() const
{
    return m_pCurVideo;
}

void Widget_Playback_Controlbar::setCurVideoWidget(Widget_Playback_Video *video)
{
    m_pCurVideo = video;
}

void Widget_Playback_Controlbar::setSyncPlay(bool on)
{
    m_bSyncPlayback = on;
}

int Widget_Playback_Controlbar::locateControlBar(Widget_Playback_Video *)
{
    return 0;
}

bool Widget_Playback_Controlbar::boundWindow(KXBarWindowState &state) const
{
    if (!m_pCurVideo)
        return false;
    state = stateOf(m_pCurVideo);
    return true;
}

void Widget_Playback_Controlbar::windowBarEntered(bool entered, int height)
{
    if (m_pCurVideo)
        m_pCurVideo->controlBarEnter(entered, height);
}

void Widget_Playback_Controlbar::updateControlBar(Widget_Playback_Video *video)
{
    if (video)
        showWindowState(stateOf(video), m_bSyncPlayback);
}

Widget_Playback_Video *Widget_Playback_Controlbar::actingWindow()
{
    if (!m_pCurVideo)
        return nullptr;
    m_pCurVideo->setSelected(true);
    return m_pCurVideo;
}

void Widget_Playback_Controlbar::onSnapClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->capture();
}

void Widget_Playback_Controlbar::onRecordClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow()) {
        video->record();
        setRecordPicture(video->isRecording());
    }
}

void Widget_Playback_Controlbar::onZoomClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->videoZoom();
}

void Widget_Playback_Controlbar::onSoundClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow()) {
        if (video->isSoundOn())
            video->closeSound();
        else
            video->openSound();
        setSoundPicture(video->isSoundOn());
    }
}

void Widget_Playback_Controlbar::onPlayClicked(bool)
{
    Widget_Playback_Video *video = actingWindow();
    if (!video)
        return;
    if (m_bPauseShown)
        video->pause(QStringLiteral("pause"));
    else if (video->isPlaying() && video->isPause())
        video->pause(QStringLiteral("normal")); // play() leaves an open session alone: a paused one resumes
    else
        video->play();
    updatePlayButton(stateOf(video));
}

void Widget_Playback_Controlbar::onStopClicked(bool)
{
    Widget_Playback_Video *video = actingWindow();
    if (!video)
        return;
    video->stop();
    if (!video->isPlaying()) {
        setSoundPicture(false);
        setRecordPicture(false);
    }
}

void Widget_Playback_Controlbar::onFasterClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->faster();
}

void Widget_Playback_Controlbar::onSlowerClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->slower();
}

void Widget_Playback_Controlbar::onSingleClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->single();
}
