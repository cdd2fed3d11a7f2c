#pragma once

#include "KXPlaybackBarBase.h"

class Widget_Playback_Video;

/** The hover bar of one remote playback window (KXPlaybackBarBase). Each button acts on the window the bar
 *  is bound to (setCurVideoWidget); the hidden play buttons act on it too when clicked.
 *  The page keeps one more bar, never shown, for the synchronous-playback flag and the record state.
 *  GUI thread only. */
class Widget_Playback_Controlbar : public KXPlaybackBarOf<Widget_Playback_Video>
{
    Q_OBJECT
public:
    explicit Widget_Playback_Controlbar(QWidget *parent = nullptr);
    ~Widget_Playback_Controlbar() override;

    void setSyncPlay(bool on);
    /** Does nothing; returns 0. */
    int locateControlBar(Widget_Playback_Video *video);

    bool isSyncPlay() const { return m_bSyncPlayback; }

protected:
    KXBarWindowState windowState(const Widget_Playback_Video &video) const override;
    bool playLocked() const override { return m_bSyncPlayback; }

private:
    void CreateConnection();
    void onSnapClicked(bool);
    void onRecordClicked(bool);
    void onZoomClicked(bool);
    void onSoundClicked(bool);
    void onPlayClicked(bool);
    void onStopClicked(bool);
    void onFasterClicked(bool);
    void onSlowerClicked(bool);
    void onSingleClicked(bool);

    bool m_bSyncPlayback = false;
};
