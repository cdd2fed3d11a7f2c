#pragma once

#include <QPointer>

#include "KXPlaybackBarBase.h"

class Widget_Playback_Video;

/** The hover bar of one remote playback window (KXPlaybackBarBase). Each button acts on the window the bar
 *  is bound to (setCurVideoWidget); the hidden play buttons act on it too when clicked.
 *  The page keeps one more bar, never shown, for the synchronous-playback flag and the record state.
 *  GUI thread only. */
class Widget_Playback_Controlbar : public KXPlaybackBarBase
{
    Q_OBJECT
public:
    explicit Widget_Playback_Controlbar(QWidget *parent = nullptr);
    ~Widget_Playback_Controlbar() override;

    void setCurVideoWidget(Widget_Playback_Video *video);
    Widget_Playback_Video *curVideoWidget() const;
    /** Brings looks, enabled states and the cursor in line with video; nothing for null. */
    void updateControlBar(Widget_Playback_Video *video);
    void setSyncPlay(bool on);
    /** Does nothing; returns 0. */
    int locateControlBar(Widget_Playback_Video *video);

    bool isSyncPlay() const { return m_bSyncPlayback; }

protected:
    bool boundWindow(KXBarWindowState &state) const override;
    void windowBarEntered(bool entered, int height) override;
    bool playLocked() const override { return m_bSyncPlayback; }

private:
    void CreateConnection();
    /** The current window after selecting it, or null when there is none. */
    Widget_Playback_Video *actingWindow();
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
    QPointer<Widget_Playback_Video> m_pCurVideo;
};
