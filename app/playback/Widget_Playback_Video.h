#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTime>

#include <mutex>

#include "KXPictureMouse.h"

#include "kxplay.h"
#include "kxwrapper.h"

class KxIndexObject;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class Widget_Playback_Controlbar;
class Widget_Playback_TimeCtrl;
class Widget_Video;
class devBase;
class kxChannelData;

/** One window of the remote playback page: plays the recordings of one channel on one day through a
 *  playback session of the channel's device object, drawn by the player into its render surface; shows the
 *  window number, play time and speed in its title bar, moves its pointer on the timeline and carries the
 *  play modes, sound, selection and drag and drop of the window. The tools (clip recording, snapshot, zoom,
 *  fisheye mouse control) are members too and live in Widget_Playback_VideoTools.cpp.
 *
 *  Every device call goes through the device object that opened the session. The destructor and stop()
 *  end the session first, after which neither its events nor draw callbacks reach the window.
 *  Thread: GUI thread, except playbackDrawCallback (the player's render thread), which reads only the
 *  draw state the GUI thread publishes under m_drawMutex. */
class Widget_Playback_Video : public QFrame
{
    Q_OBJECT
public:
    /** Drag format of a window dragged onto another of the same page; carries the window index. */
    static constexpr const char *kDragFormat = "plaback-video-drag";
    /** How long a playback through a relayed connection may run. */
    static constexpr int kRelayLimitMs = 300000;
    static constexpr int kTitleIntervalMs = 1000;
    static constexpr int kTitleHeight = 20;
    /** Speed code of single-frame mode; 5 is normal play. */
    static constexpr int kSpeedSingleFrame = 10;
    static constexpr int kSpeedNormal = 5;

    /** index: the page's selection holder; null for the fisheye dialog's window, which never counts as
     *  selected. */
    Widget_Playback_Video(QWidget *parent, KxIndexObject *index);
    /** Stops a running session first, then deletes the control bar. */
    ~Widget_Playback_Video() override;

    // ---- set-up ----------------------------------------------------------------------------------
    /** Stores the index; the "window" label shows string 314 with index + 1. */
    void setWndIndex(int index);
    int getWndIndex() const { return m_iWndIndex; }
    void setTimeControl(Widget_Playback_TimeCtrl *timeCtrl);
    /** Stores the channel; takes its device entry's device object and follows the entry's logout. */
    void setChannel(kxChannelData *channel);
    kxChannelData *getChannel() const;
    /** The begin and end time ("yyyy-MM-dd hh:mm:ss"), stream type and record-type bits of the next play. */
    void setStartRecoedInfo(QString beginTime, QString endTime, QString streamType, quint64 recordType);
    /** Sets the control-bar flag; false also forgets the channel. */
    void showVideoCtrlBar(bool on);
    void hideTitleBar();
    /** Stops the channel's record searches (both kinds). */
    void closeWnd();
    void changeBtnStatus(int, bool) {}
    /** Marks the window as the fisheye dialog's (no selection, speed reported to the dialog). */
    void setFisheyeWnd(bool on) { m_bFisheyeWnd = on; }
    void setSyncPlay(bool on) { m_bSyncPlay = on; }

    // ---- selection -------------------------------------------------------------------------------
    bool isSelectWnd() const;
    void setSelected(bool on);
    /** Orange border when on, black otherwise. */
    void selected(bool on);

    // ---- playback --------------------------------------------------------------------------------
    /** Opens the session for the stored times when the timeline holds segments for this window and the
     *  user may play the channel (else message 255); nothing while a session is open. */
    void play();
    /** Ends the session (sound, clip, zoom first), remembers the shown time for restorePlay. */
    void stop();
    void stopTimer();
    /** Plays again and seeks to the time shown at the last stop that ended a playback. */
    void restorePlay();
    /** Seeks to time of the begin day, when the timeline holds it for this window. */
    void changeVideoPlayTime(QTime time);

    // ---- play modes (results: the device object's, -1 when a needed object is missing) -------------
    int normalPlay();
    /** "pause" pauses, "normal" resumes. */
    void pause(QString operation);
    int slower();
    int faster();
    int setSpeedOrderEx(bool faster);
    int setSpeedOrder();
    int single();
    int reverse();
    /** Speed codes 1 to 10 (10 single frame, played as "normal"); other codes change nothing. */
    void setVideoSpeed(uchar code);

    // ---- sound -----------------------------------------------------------------------------------
    void openSound();
    void closeSound();
    void setVolume(int volume);
    int getRemoteVolume();

    /** Places the render surface for the bar's state; the bar calls it when it is shown or hidden. */
    void controlBarEnter(bool shown, int barHeight);

    // ---- tools (Widget_Playback_VideoTools.cpp) --------------------------------------------------
    /** Starts clip recording when off, ends it when on; emits updateVideoRecord. */
    void record();
    /** Saves one snapshot of the picture being played. */
    void capture();
    /** Switches zoom mode on or off (message 852 when not playing). */
    void videoZoom();
    /** Draws the zoom selection once over the picture. */
    void drawRectForZoom();
    /** Switches fisheye mouse mode on and zoom mode off. */
    void openFisheyeMode();
    /** The player's per-frame callback; user is the session record, whose user pointer is the window.
     *  Thread: the player's render thread; reads only the published draw state. */
    static void playbackDrawCallback(void *context, void *user);

    // ---- state for the bar, the page and tests ----------------------------------------------------
    bool isPlaying() const { return m_bPlaying; }
    bool isPause() const { return m_bPause; }
    bool isRecording() const { return m_bRecording; }
    bool isZoom() const { return m_bZoom; }
    bool isFisheye() const { return m_bFisheye; }
    bool isSoundOn() const { return m_bSound; }
    bool isSyncPlay() const { return m_bSyncPlay; }
    bool isCtrlBar() const { return m_bCtrlBar; }
    bool isFisheyeWnd() const { return m_bFisheyeWnd; }
    bool isRestorable() const { return m_bRestorable; }
    int getSpeed() const { return m_iSpeed; }
    int getPlayState() const { return m_iPlayState; }
    int getReverseStep() const { return m_iReverseStep; }
    kx_session_handle playSession() const { return m_hPlaySession; }
    devBase *device() const;
    Widget_Video *videoWidget() const { return m_pVideo; }
    Widget_Playback_Controlbar *controlBar() const { return m_pCtrlBar; }
    Widget_Playback_TimeCtrl *timeControl() const { return m_pTimeCtrl; }
    QTimer *relayTimer() const { return m_pRelayTimer; }
    QTimer *titleTimer() const { return m_pTitleTimer; }
    QString titleTime() const;
    QString speedText() const;
    QString recordFile() const { return m_strRecordFile; }
    QString pictureFile() const { return m_strPictureFile; }
    QRect zoomRect() const { return m_mouse.selection(); }
    QRect viewRect() const { return m_mouse.region(); }
    QString beginTime() const { return m_strBeginTime; }

signals:
    void otherClientPbNow();
    void updatePbPlayState();
    void updateVideoSound(bool on);
    void updateVideoRecord(bool on);
    void updateVideoSpeed(quint32 speed);
    void updateFisheyeWidgetSpeed(uchar speed);
    void mouseDoubleClickSignal();
    void searhRequest(kxChannelData *channel, QWidget *window);
    void changeFramPosition(Widget_Playback_Video *dragged, Widget_Playback_Video *target);
    void curIndexChanged(int index);
    void fisheyeModeFrameChanged();

public slots:
    /** Title-timer tick: reads the play time, shows it and moves the timeline pointer. */
    void SetTitelTime();
    /** Shows a synchronous playback's speed text while playing. */
    void setSyncPlaySpeed(QString text);
    /** Stops and clears the window when its device (devID) logs out, for chNo -1 or its channel. */
    void stopPlayBackStream(quint64 devID, qint32 chNo);
    /** The fisheye layout of a playing session (Widget_Playback_VideoTools.cpp). */
    void setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode);

protected:
    /** The surface's events: zoom handling in zoom mode, else fisheye handling in fisheye mode; never
     *  consumes them. */
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /** The widgets of the window's set-up. */
    struct Ui
    {
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *titlebar = nullptr;
        QHBoxLayout *horizontalLayout_2 = nullptr;
        QLabel *window = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *datetime = nullptr;
        QLabel *speed = nullptr;
    };
    /** What playbackDrawCallback may read: replaced whole on the GUI thread under m_drawMutex. */
    struct DrawState
    {
        kx_session_handle session = nullptr;
        devBase *device = nullptr; ///< the session's device object; valid while the session is open
        bool zoom = false;
        kx_rect zoomRect{}; ///< the selection as fractions of the surface (left, top, right, bottom)
    };

    void setupUi();
    void onRelayTimeout();
    /** Step E of the session statuses: stop and tell the page, unless the page runs a synchronous play. */
    void endByStatus();
    /** Sends {"operation type": text} to the session. */
    int sendPlayMode(const QString &text);
    /** Ends the session through the device object that opened it, then forgets it. */
    void endSession();
    /** The page's selected window, null when none or without a selection holder. */
    Widget_Playback_Video *selectedWindow() const;
    bool isSelectedGridWnd() const;
    /** Sound off through the session, telling the bar. */
    void soundOffForDeselect();
    /** Places the surface below the title bar, leaving the bar's height when it is shown. */
    void placeVideo();
    /** Starts a window drag when the press has moved far enough. */
    void startWindowDrag();

    // Tools' helpers (Widget_Playback_VideoTools.cpp).
    /** Zoom handling of one surface event. */
    void zoomEvent(QEvent *event);
    /** Fisheye handling of one surface event: one mouse request to the session. */
    void fisheyeEvent(QEvent *event);
    /** Publishes the draw state (session, device, zoom flag and normalised selection) for the callback. */
    void publishDrawState();

public:
    // Members in the order of the window's data; the tools use them directly.
    char m_szPlayTime[64];
    int m_iWndIndex = -1;
    quint64 m_uRecordType = 0;
    int m_iSpeed = kSpeedNormal;
    int m_iSlowStep = 5;
    int m_iFastStep = 5;
    int m_iReverseStep = 0;
    int m_iPlayState = 0; ///< 0 stopped, 1 a special mode, 2 normal play
    int m_iCtrlBarHeight = 30;
    bool m_bPressed = false;
    bool m_bSyncPlay = false;
    bool m_bPlaying = false;
    bool m_bPause = false;
    bool m_bRecording = false;
    bool m_bZoom = false;
    bool m_bSound = false;
    bool m_bCtrlBar = false;
    bool m_bFisheye = false;
    bool m_bFisheyeWnd = false;
    bool m_bSingleFrame = false;
    bool m_bRestorable = false;
    bool m_bCtrlBarShown = false;
    kx_session_handle m_hPlaySession = nullptr;
    KXPictureMouse m_mouse; ///< the zoom drag and the fisheye mouse's points
    QPoint m_pressPos;
    QString m_strEndTime;
    QString m_strBeginTime;
    QString m_strStreamType;
    QString m_strPictureFile;
    QString m_strRecordFile;
    QString m_strLastPlayTime;
    QString m_strFrameMode;
    QTimer *m_pTitleTimer = nullptr;
    Widget_Video *m_pVideo = nullptr;
    QPointer<devBase> m_pDevice;        ///< the channel's device object (not owned)
    QPointer<kxChannelData> m_pChannel; ///< not owned
    Widget_Playback_TimeCtrl *m_pTimeCtrl = nullptr;
    Ui m_ui;
    KxIndexObject *m_pIndexObject = nullptr;
    Widget_Playback_Controlbar *m_pCtrlBar = nullptr; ///< owned, no parent
    QTimer *m_pRelayTimer = nullptr;

private:
    QPointer<devBase> m_pSessionDevice; ///< the device object that opened m_hPlaySession
    QMetaObject::Connection m_logoutConnection;
    mutable std::mutex m_drawMutex;
    DrawState m_drawState; ///< guarded by m_drawMutex
};
