/*
 * Connects the buttons of a playback bar to the window the bar acts on. Every click asks
 * actingWindow() for that window and does nothing when there is none. The window does the work,
 * and for record, sound and play the bar then reads the window's state back to choose its picture.
 * The synchronous flag is only stored here and is offered to the base class through playLocked().
 */
#include "Widget_Playback_Controlbar.h"

#include "Widget_Playback_Video.h"
#include "widgets/SSToolButton.h"

Widget_Playback_Controlbar::Widget_Playback_Controlbar(QWidget *parent)
    : KXPlaybackBarOf<Widget_Playback_Video>(parent)
{
    CreateConnection();
}

Widget_Playback_Controlbar::~Widget_Playback_Controlbar() = default;

void Widget_Playback_Controlbar::CreateConnection()
{
    // The base constructor must already have created these buttons, as connect needs valid
    // pointers. A further button needs only a row here and a handler that takes the clicked flag.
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

void Widget_Playback_Controlbar::setSyncPlay(bool on)
{
    m_bSyncPlayback = on;
}

int Widget_Playback_Controlbar::locateControlBar(Widget_Playback_Video *)
{
    return 0;
}

KXBarWindowState Widget_Playback_Controlbar::windowState(const Widget_Playback_Video &video) const
{
    return barStateOf(video, video.isPause(), video.isZoom());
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
        // The picture follows what the window reports, not the click, so a recording that did not
        // start is not shown as running.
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
    // The picture shown decides first: a pause picture pauses. Otherwise an open, paused session
    // resumes, and any other case goes to play().
    if (m_bPauseShown)
        video->pause(QStringLiteral("pause"));
    else if (video->isPlaying() && video->isPause())
        video->pause(QStringLiteral("normal")); // play() leaves an open session alone: a paused one resumes
    else
        video->play();
    updatePlayButton(windowState(*video));
}

void Widget_Playback_Controlbar::onStopClicked(bool)
{
    Widget_Playback_Video *video = actingWindow();
    if (!video)
        return;
    video->stop();
    // The pictures go off only when the window reports that it no longer plays; if the stop did
    // not take effect they keep their state.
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
