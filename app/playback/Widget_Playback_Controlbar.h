#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/Widget_Video_Controlbar.h"

class SSToolButton;
class Widget_Playback_Video;

/** The hover bar of one playback window: snapshot, local record and, where the channel's device supports
 *  it, zoom, laid out by the live view's Widget_Video_Controlbar. Each button acts on the window the bar is
 *  bound to (setCurVideoWidget). Play, stop, single frame, faster, slower and sound buttons stay hidden and
 *  without parent; only their looks and enabled states follow the window.
 *  The page keeps one more bar, never shown, for the synchronous-playback flag and the record state.
 *  The application override cursor is changed, never pushed, so the cursor stack cannot grow.
 *  GUI thread only. */
class Widget_Playback_Controlbar : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Playback_Controlbar(QWidget *parent = nullptr);
    ~Widget_Playback_Controlbar() override;

    void setCurVideoWidget(Widget_Playback_Video *video);
    Widget_Playback_Video *curVideoWidget() const;
    /** The visible bar, for the window's layout. */
    Widget_Video_Controlbar *getVideoControlbar() const;
    /** true hides the bar (and its overflow menu); false shows it, refreshed, for the current window. Either
     *  way the window is told through controlBarEnter. Nothing to show without a current window. */
    void hideControlbar(bool hide);
    /** Brings looks, enabled states and the cursor in line with video; nothing for null. */
    void updateControlBar(Widget_Playback_Video *video);
    void updateRecordState(bool recording);
    void setSyncPlay(bool on);
    /** Shows the zoom button when the current window's device supports zoom, else hides it. */
    void updateBtnZoomState();
    void setParent1(QWidget *widget);
    /** Does nothing; returns 0. */
    int locateControlBar(Widget_Playback_Video *video);

    bool isSyncPlay() const { return m_bSyncPlayback; }
    bool isPauseShown() const { return m_bPauseShown; }
    SSToolButton *snapButton() const { return m_pBtnBarSnap; }
    SSToolButton *recordButton() const { return m_pBtnBarRecord; }
    SSToolButton *zoomButton() const { return m_pBtnBarZoom; }
    SSToolButton *soundButton() const { return m_pBtnBarSound; }
    SSToolButton *playButton() const { return m_pBtnBarPlay; }
    SSToolButton *stopButton() const { return m_pBtnBarStop; }
    SSToolButton *singleButton() const { return m_pBtnBarSingle; }
    SSToolButton *fasterButton() const { return m_pBtnBarFaster; }
    SSToolButton *slowerButton() const { return m_pBtnBarSlower; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateWidget();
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
    /** Play or pause look by the window's state. */
    void updatePlayButton(Widget_Playback_Video *video);
    void setSoundPicture(bool on);
    void setRecordPicture(bool recording);
    void applyZoomVisibility();

    bool m_bSyncPlayback = false;
    bool m_bPauseShown = false;
    SSToolButton *m_pBtnBarPlay = nullptr;
    SSToolButton *m_pBtnBarStop = nullptr;
    SSToolButton *m_pBtnBarSingle = nullptr;
    SSToolButton *m_pBtnBarFaster = nullptr;
    SSToolButton *m_pBtnBarSlower = nullptr;
    SSToolButton *m_pBtnBarZoom = nullptr;
    SSToolButton *m_pBtnBarSnap = nullptr;
    SSToolButton *m_pBtnBarSound = nullptr;
    SSToolButton *m_pBtnBarRecord = nullptr;
    QWidget *m_pParent1 = nullptr;
    QPointer<Widget_Playback_Video> m_pCurVideo;
    QPointer<Widget_Video_Controlbar> m_pVideoControlbar; ///< goes with the window that lays it out
};
