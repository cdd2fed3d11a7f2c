#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <mutex>

#include "devicesdk/DeviceSdk.h"
#include "localrecord/KXLocalRecordFileInfo.h"
#include "playback/KXPictureMouse.h"

class kxChannelData;
class QLabel;
class repairRecFile;
class Widget_LocalPlayback_Controlbar;
class Widget_LocalPlayback_TimeCtrl;
class Widget_Video;
struct KxLocalIndexObject;

/** One play window of the local playback page: plays the record files the page's day search found for one
 *  channel as one continuous run, shows the play time in its title bar, moves its pointer on the timeline,
 *  and pauses, steps speeds, single-steps, seeks, takes snapshots, records clips and plays sound. Every
 *  player call goes through devBase's local-play operations; the player's answers come back as events of
 *  type 1036. A channel dropped from the channel tree onto a stopped window asks the page to search and
 *  play it here.
 *  Thread: GUI thread; the player's status and draw callbacks touch the window only after finding the
 *  session in devBase's registry (the draw callback then reads m_drawState under m_drawMutex). */
class Widget_LocalPlayback_Video : public QFrame
{
    Q_OBJECT
public:
    /** Speed codes: 1 = 1/16 ... 4 = 1/2, 5 normal, 6 = 2x ... 9 = 16x. */
    static constexpr int kNormalSpeed = 5;

    explicit Widget_LocalPlayback_Video(QWidget *parent, KxLocalIndexObject *index = nullptr);
    /** Empties the record list (records deleted, timeline row cleared). Does not close a session: the owner
     *  stops a playing window first. */
    ~Widget_LocalPlayback_Video() override;

    /** Stores the index; the window label shows "Window NN" (UI text 314). */
    void setWndIndex(int index);
    int getWndIndex() const { return m_wndIndex; }
    void setTimeControl(Widget_LocalPlayback_TimeCtrl *timeline);
    /** Stores the channel and copies its device's vendor type. */
    void setCurChannel(kxChannelData *channel);
    kxChannelData *getChannel() const { return m_pChannel; }
    void setSearchTimeInterval(const QDateTime &begin, const QDateTime &end);
    int getRecFileCount() const { return m_fileCount; }
    /** Deletes the records, clears the timeline row and forgets the channel. */
    void resetRecordFileLs();
    /** The list the page's day search fills; owned by the window. */
    QList<KXLocalRecordFileInfo *> &recordList() { return m_recordList; }

    /** Opens a play session over the complete files of the list; nothing while one is open. */
    void play();
    /** Closes the session (ends sound, clip recording first); the list stays. */
    void stop();
    /** Sends a play-mode operation (the page sends "pause"). */
    void pause(const QString &operation);
    /** Returns 0 on success, else failure. */
    int normalPlay();
    /** An absolute speed code 1 to 9, only while playing; other codes change nothing. */
    void setVideoSpeed(quint8 code);
    /** The next slow or fast step: 0 on success, negative on failure. */
    int slower();
    int faster();
    void single();
    /** Seeks to time t of the day being played. */
    void changeVideoPlayTime(QTime t);
    /** False when t is within 1 ms of the last seek target. */
    bool isVaildSeekTime(QTime t) const;
    /** A snapshot of the shown picture into "Manual Capture". */
    void capture();
    /** Starts or stops a clip into "Manual Record". */
    void record();
    void openSound();
    void closeSound();
    int setVolume(int volume);
    /** Makes the window the selected one (or clears the selection); ignored when already selected. */
    void setSelected(bool select);
    /** Draws the selection border. */
    void selected(bool on);
    /** Places the render surface for a shown or hidden control bar of barHeight. */
    void controlBarEnter(bool entered, int barHeight);
    /** Digital zoom on or off. Off forgets the selection and the zoomed region and shows the whole picture
     *  again. */
    void zoom();

    /** The fisheye view takes this window's files: remembers the shown time and stops. */
    void openFisheyeMode();
    /** Makes this the fisheye view's window: copies the list (the records stay the source window's), puts
     *  its segments on the timeline and plays. */
    void setFisheyeModeRecInfo(const QList<KXLocalRecordFileInfo *> &list);
    /** A dewarp mode for the session; the player's result, -1 without a session. */
    int setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode);
    /** After the fisheye view closed: plays again from the time shown when it took the files. Nothing
     *  unless openFisheyeMode() came first. */
    void restorePlay();

    bool isPlaying() const { return m_bPlaying; }
    bool isPaused() const { return m_bPaused; }
    bool isRecording() const { return m_bRecording; }
    bool isSoundOn() const { return m_bSoundOn; }
    bool isZoomMode() const { return m_bZoom; }
    bool isFisheyeMode() const { return m_bFisheye; }
    bool isFisheyeRestorePending() const { return m_bFisheyeRestore; }
    QString fisheyeReturnTime() const { return m_fisheyeReturnTime; }
    /** The zoom drag's rectangle and the shown part of the whole picture, in render-surface pixels. */
    QRect zoomSelection() const { return m_mouse.selection(); }
    QRect zoomRegion() const { return m_mouse.region(); }
    bool hasFiles() const { return m_bHasFiles; }
    bool isDragSearchPending() const { return m_bDragSearchPending; }
    void setDragSearchPending(bool pending) { m_bDragSearchPending = pending; }
    quint8 speedCode() const { return static_cast<quint8>(m_speedCode); }
    int playState() const { return m_playState; }
    /** The last slow (1 to 4) and fast (6 to 9) steps taken; 5 after creation and every stop. */
    int slowLevel() const { return m_slowStep; }
    int fastLevel() const { return m_fastStep; }
    /** The title's play time text, "yyyy-MM-dd hh:mm:ss"; empty while stopped. */
    QString titleTime() const { return m_titleTime; }
    QString speedText() const;
    kx_session_handle session() const { return m_session; }
    Widget_Video *renderSurface() const { return m_pVideo; }
    /** The window's own hover bar; shown while the pointer is over a playing window with files. */
    Widget_LocalPlayback_Controlbar *controlBar() const { return m_pCtrlBar; }

signals:
    void curIndexChanged(int index);
    void updateVideoSound(bool on);
    void updateVideoSpeed(quint8 code);
    void mouseDoubleClickSignal();
    void updateVideoRecord(bool recording);
    void curWndPlayFileEnd();
    void doDragSearchPlay(int index);
    void dragSearhRequest(kxChannelData *channel, int index);
    void repairFileFinish();
    /** The stream's pictures turned from normal to fisheye pictures (fisheye view only). */
    void fisheyeModeFrameChanged();

public slots:
    /** The page's day search answers are complete: refresh the timeline row, through the repairer when
     *  files need their times read. */
    void resetTimeCtrlBarRespone();
    /** Puts the complete files on the timeline. */
    void repairToUISlot();

protected:
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refreshTitleTime();
    int setSpeedOrder();
    int setSpeedOrderEx(bool faster);
    /** The next fast (6, 7, 8, 9, 6, ...) or slow (4, 3, 2, 1, 4, ...) step, sent; the step before stays on
     *  failure. */
    int stepSpeed(bool faster);
    int sendOperation(const QString &operation);
    /** Stops the player's session and drops its answers still queued; nothing else changes. */
    void endSession();
    /** Opens or closes the session's sound (needs a channel and a session); emits updateVideoSound(on) when
     *  the player took it. */
    void switchSound(bool on);
    bool isSelectedWindow() const;
    /** The time label's time, refreshed from the player first; invalid before the first picture. */
    QDateTime shownTime();

    // Tools on the picture (Widget_LocalPlayback_VideoTools.cpp).
    /** What the draw callback reads: replaced whole under m_drawMutex on the GUI thread. */
    struct DrawState
    {
        kx_session_handle session = nullptr;
        int vendor = 0;
        bool zoom = false;
        kx_rect selection{}; ///< fractions of the surface
    };
    /** Called on a render thread for every frame with the session's serial. */
    static void drawCallback(void *context, void *user);
    void publishDrawState();
    void zoomEvent(QEvent *event);
    void fisheyeEvent(QEvent *event);
    /** Shows a part of the whole picture; a null rectangle is the whole picture. */
    void showRegion(const QRect &region);
    /** Follows the stream's frame kind in the fisheye view. */
    void frameKindStatus(const QString &status);

    int m_fileCount = 0;
    unsigned m_vendor = 0;
    int m_barHeight = 30;
    int m_speedCode = kNormalSpeed;
    int m_slowStep = kNormalSpeed;
    int m_fastStep = kNormalSpeed;
    int m_playState = 0;
    bool m_bPlaying = false;
    bool m_bPaused = false;
    bool m_bRecording = false;
    bool m_bSoundOn = false;
    bool m_bHasFiles = false;
    bool m_bSingleStep = false;
    bool m_bBarEntered = false;
    bool m_bDragSearchPending = false;
    bool m_bZoom = false;
    bool m_bFisheye = false;        ///< the fisheye view's window: the mouse goes to the dewarper
    bool m_bFisheyeRestore = false; ///< the fisheye view took the files; restorePlay resumes
    bool m_bSharedRecords = false;  ///< the list's records belong to the window that handed them over
    QString m_fisheyeReturnTime;
    QString m_lastFrameKind;
    KXPictureMouse m_mouse; ///< the zoom drag and the fisheye mouse's points
    std::mutex m_drawMutex;
    DrawState m_drawState; ///< guarded by m_drawMutex
    kx_session_handle m_session = nullptr;
    QString m_titleTime;
    QString m_clipPictureName;
    QString m_clipFileName;
    QString m_lastSeekTarget;
    QDateTime m_searchEnd;
    QDateTime m_searchBegin;
    QList<KXLocalRecordFileInfo *> m_recordList;
    int m_wndIndex = -1;
    kxChannelData *m_pChannel = nullptr;
    QTimer m_titleTimer;
    QLabel *m_pWindowLabel = nullptr;
    QLabel *m_pTimeLabel = nullptr;
    QLabel *m_pSpeedLabel = nullptr;
    QWidget *m_pTitleBar = nullptr;
    Widget_Video *m_pVideo = nullptr;
    KxLocalIndexObject *m_pIndex = nullptr;
    QPointer<Widget_LocalPlayback_TimeCtrl> m_pTimeCtrl; ///< the page deletes it before its windows
    repairRecFile *m_pRepair = nullptr;
    Widget_LocalPlayback_Controlbar *m_pCtrlBar = nullptr; ///< owned, no parent
};
