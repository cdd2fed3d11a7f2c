#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QVector>

#include <bitset>
#include <memory>
#include <utility>
#include <vector>

#include "KXPlaybackPage.h"
#include "KxIndexObject.h"
#include "widgets/WaitingDialog.h"
#include "kxwrapper.h"

class KXPicOperateObj;
class KXPicPlayBackWidget;
class KXVideoScreenLayoutMenu;
class KxCalendar;
class KxTreeView;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QDevDataEvent;
class QModelIndex;
class QPushButton;
class QTimer;
class Widget_Playback_Controlbar;
class Widget_Playback_PlayControl;
class Widget_Playback_SearchConfig;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;
struct _recfile_info_t;
struct KXDownload_Cut;
class Widget_Playback_Videos;
class Widget_SearchBox;
class devBase;
class kxChannelData;
class kxTreeModelProxy;
struct RecordDetailRsp;

namespace Ui {
class Widget_Playback;
}

/** One record search in flight: the day search of a channel for a window, or the month search of a
 *  channel. The device gets the search's tag as its user pointer, never this record's address, so an
 *  answer that arrives after the record is gone finds no record and is dropped. */
struct KXRecordSearch
{
    quint64 tag = 0;
    bool month = false;
    qint64 wndIndexOrKey = 0; ///< window index of a day search, channel key of a month search
    quint64 channelNo = 0;    ///< channel number of a day search
    QPointer<devBase> device; ///< the device object that runs the search
    QPointer<kxChannelData> channel;
    kx_session_handle handle = nullptr;
    bool ended = false; ///< the device sent the end of its answers
};

/** The remote playback page (KXPage::RemotePlayback): channels ticked in a tree (or, in device-login
 *  mode, one check box per channel), a calendar marking the days with records, the search options, up to
 *  16 playback windows above a 24-hour timeline and the toolbar of playback commands.
 *
 *  Searches are sessions of the channels' device objects whose answers arrive as posted events; a search
 *  pending when its context is released (end of a wait, a new search, the page's destruction) is stopped
 *  first. Thread: GUI thread only. */
class Widget_Playback : public QFrame, public KxIndexObject, public KXPlaybackPage
{
    Q_OBJECT
public:
    /** How long a search is waited for. */
    static constexpr int kSearchTimeoutMs = 90000;
    static constexpr int kSyncProgressMs = 1000;

    explicit Widget_Playback(QWidget *parent = nullptr);
    /** Stops every pending search before the page's objects go. */
    ~Widget_Playback() override;

    // ---- the shell's interface -------------------------------------------------------------------
    void openOrCloseSoundForPageChange(bool stop) override;
    void stopAllPlayBack(bool clearBars) override;

    // ---- look-ups --------------------------------------------------------------------------------
    kxChannelData *getVideoChannel(int index) const;
    kxChannelData *getDevLoginChannel(int n) const;
    QList<kxChannelData *> getDevLoginCkChannel() const;
    int getCurVideoWndRecordFiles() const;
    /** The window at a position of the window list, null past the end. */
    Widget_Playback_Video *videoAt(int position) const;
    /** The first window whose window index is index, null when none. */
    Widget_Playback_Video *videoByIndex(int index) const;
    bool isAnyVideoPlaying() const;

    // ---- searches --------------------------------------------------------------------------------
    void StartWaitForDialg();
    void StopWaitForDialg();
    /** Starts the day search of a channel for the window with window index wndIndex; true when the
     *  device object accepted it. */
    bool search(kxChannelData *channel, int wndIndex);
    /** Keeps or drops a record and clips it to the searched day and times of day. */
    bool compareTheRecFileTime(RecordDetailRsp *record) const;
    /** Timeline colour of a record type. */
    static QColor getRecordFileFillColor(quint64 recordType, bool pemra);
    QColor getRecordFileFillColor(quint64 recordType) const;
    /** The no-authority pop-up text: "CHn," for each refused channel, then string 183. */
    QString noAuthorityText() const;
    void notifyForNoAuthority();
    void devChStateChange(QCheckBox *box);

    // ---- commands --------------------------------------------------------------------------------
    void setControlBtnEnable(bool enable);
    void setPlayOrPauseState(int state, int speed);
    void setVideoWndSpeed(unsigned char code);
    void updateSpeedIcon(unsigned char code);
    /** The image name of the speed button for a speed code. */
    static const char *speedImage(int code);

    // ---- state for tests -------------------------------------------------------------------------
    Ui::Widget_Playback *form() const { return m_pUi.get(); }
    KxCalendar *calendar() const { return m_pCalendar; }
    KxTreeView *channelTree() const { return m_pTreeView; }
    Widget_Playback_TimeCtrl *timeCtrl() const { return m_pTimeCtrl; }
    Widget_Playback_SearchConfig *searchConfig() const { return m_pSearchConfig; }
    Widget_Playback_PlayControl *playControl() const { return m_pPlayControl; }
    const std::vector<Widget_Playback_Video *> &videos() const { return m_vecVideos; }
    const std::vector<QCheckBox *> &devLoginCheckBoxes() const { return m_vecDevChBoxes; }
    const std::vector<std::pair<quint64, int>> &monthDays() const { return m_vecMonthDays; }
    size_t pendingSearchCount() const { return m_vecSearch.size(); }
    bool isWaiting() const { return !m_pWaitDlg.isNull(); }
    WaitingDialog *waitingDialog() const { return m_pWaitDlg.data(); }
    QTimer *searchTimer() const { return m_pSearchTimer; }
    bool isDevLoginLayout() const { return m_bDevLoginLayout; }
    bool isSyncMode() const { return m_bSyncMode; }
    int pageMode() const { return m_nPageMode; }
    int searchKind() const { return m_nSearchKind; }

signals:
    void fisheyeMode(char *mode);
    void updateSyncSpeed(QString text);
    void clickButtonTest(QPushButton *button);
    /** A search has ended: refused at once, answered, or timed out; found tells whether records came. */
    void searchFinished(bool found);

public:
    void openSearchConfig();
    void searchRecFilesByDay();
    void searchResponseByDrag(kxChannelData *channel, QWidget *target);
    void searchTimeOut();
    void onTreeViewDoubleClicked(const QModelIndex &index);
    void syncPlayBackGroupTree(Widget_Playback_Video *window);
    void syncCurrentPlaybackVideo(const QModelIndex &index);
    void searchCalendarRecFilesByMonth();
    void searchRecFilesByMonth(kxChannelData *channel);

    void playVideo();
    void stopVideo();
    void pauseVideo(QString type);
    void playOrPause();
    void playAll();
    void stopAll();
    /** The download dialog of the current window's record files, run modally; 824 without any. */
    void onBtnDownloadClicked();
    void downloadRecordByFile(Widget_Playback_Video *window, QList<_recfile_info_t> *records);
    void normalPlayVideo();
    void fasterVideo();
    void slowerVideo();
    void reverseVideo();
    void onBtnPlaySingleClicked();
    void onBtnPlayControlClicked();
    void updateSpeed(quint32 speed);
    void setVolumeResp(int value);
    void setSoundResp(bool bOpen);
    void setSoundButtonOff();
    void onBtnSoundClicked();
    void curIndexChangedRes(int index);
    void changePlayPos(QTime time, int wndIndex);

    // ---- layouts and the window grid (Widget_PlaybackLayouts.cpp) -------------------------------
    /** Shows a layout of the live layout table; layout 0 is applied again even when shown. */
    void SetScreenLayout(int layout);
    void layoutMenuResponse(int nIndex);
    void showLayoutMenu();
    /** Double-click enlargement of the current window, and back. */
    void mouseDoubleRes();
    /** The dragged window takes the target's place in the window list and its cell, and is selected. */
    void changeFramPositionRsp(Widget_Playback_Video *dragged, Widget_Playback_Video *target);
    /** Re-fills the current layout from the first window and selects the window at list position index. */
    void setDragVideoLayout(int index);
    /** Toggles the grid between the page and the primary screen. */
    void FullScreen();
    Widget_Playback_Videos *videosGrid() const { return m_pVideos; }
    KXVideoScreenLayoutMenu *layoutMenu() const { return m_pLayoutMenu; }
    int currentLayout() const { return m_nCurLayout; }

    // ---- synchronous playback (Widget_PlaybackSync.cpp) ------------------------------------------
    /** The search options' mode switch; refused with message 823 while a window plays. */
    void changeRemotePlayBackWay(bool sync);
    /** Sends the faster (true) or slower step; the device's result, -1 when nothing was sent. */
    int setSyncSpeedOrder(bool faster);
    kx_session_handle syncSession() const { return m_hSyncSession; }
    const QList<kx_session_handle> &syncSessions() const { return m_lstSyncSessions; }
    QTimer *syncTimer() const { return m_pSyncTimer; }

    // ---- picture playback (Widget_PlaybackPictures.cpp) -----------------------------------------
    enum class PicPage
    {
        First,
        Prev,
        Next,
        Last
    };
    /** The picture search of the ticked picture channels of one device, for the selected day and the search
     *  options' times and record type; its first page fills the picture grid. */
    void searchPictures();
    /** A paging button: asks for the page it leads to and waits for it; text 1224 without pages. */
    void OnPicPageBtnClick(PicPage which);
    /** Jumps to the page typed into the page field (Return in it). */
    void jumpToTypedPicPage();
    void updatePicPageCountRsp(int total);
    void updatePlayBackPicForPageRsp();
    KXPicPlayBackWidget *pictureGrid() const { return m_pSearchPlayBackPic; }
    KxTreeView *pictureTree() const { return m_pPicTreeView; }
    KxCalendar *pictureCalendar() const { return m_pPicCalendar; }
    KXPicOperateObj *pictureService() const { return m_pPicOperate; }
    int picPageCount() const { return m_nPicPageCount; }
    int currentPicPage() const { return m_nCurPicPage; }
    QLabel *picPageLabel() const { return m_pLabPage; }
    QLineEdit *picPageField() const { return m_pEditPage; }
    QAbstractButton *picPageButton(PicPage which) const;

    // ---- the fisheye playback window (Widget_PlaybackFisheye.cpp) ----------------------------------
    /** The selected window's playback moves into the fisheye window (1147 for another maker's device). */
    void onBtnFisheyeClicked();
    /** The fisheye window gave way: the grid and its panes again, and every window resumes. */
    void restoreFromFisheye();
    /** Null without the customer's fisheye playback. */
    class Widget_Playback_Fisheye *fisheyeWindow() const { return m_pFisheyeWnd; }

private:
    void CreateFisheyeWindow();
    class Widget_Playback_Fisheye *m_pFisheyeWnd = nullptr; ///< a child of the stacked widget

protected:
    void customEvent(QEvent *event) override;

private:
    void CreateWidget();
    void CreateLayout();
    void InitWindows();
    void CreateConnection();
    void connectVideo(Widget_Playback_Video *video);
    /** Day answer (1004) of a search. */
    void dayAnswer(const QDevDataEvent *event);
    /** Month answer (1005) of a search. */
    void monthAnswer(const QDevDataEvent *event);
    /** The pending search with that tag, null when it has been released. */
    KXRecordSearch *findSearch(quint64 tag) const;
    /** Starts one month search of a channel; true when the device object accepted it. */
    bool startMonthSearch(kxChannelData *channel);
    /** Stops every pending search still running, then releases all pending contexts. */
    /** Stops and forgets the pending searches; with keepEndedDay the day searches that ended are kept open
     *  instead, since a download by file names its record by the index its search gave it. */
    void releaseSearches(bool keepEndedDay = false);
    /** Stops the day searches kept for downloads (a new day search, the page's end). */
    void releaseEndedDaySearches();
    void stopSearch(KXRecordSearch &search);
    /** The channel key of the month searches: the tree item id, or the channel number in device-login
     *  mode. */
    quint64 channelKey(kxChannelData *channel) const;
    /** Whether the devices of the channels allow a synchronous playback together. */
    bool syncTestPasses(const QList<kxChannelData *> &channels) const;
    void markMonthDays();
    void onVideoPlayStateChanged();
    /** Ends a wait of kind 1 or 2: control bars of the windows that got records and the messages. */
    bool evaluateDaySearch();
    /** Whether every pending search of a kind (month or day) has ended. */
    bool allEnded(bool month) const;
    static void message(int textId);

    // Layouts (Widget_PlaybackLayouts.cpp).
    /** Makes the grid, puts it into the stacked widget, makes the layout menu and wires both. */
    void CreateVideosGrid();
    /** Places the windows from list position first into the cells of a layout; returns how many. */
    int fillLayout(int layout, int first);
    int videoPosition(const Widget_Playback_Video *video) const;

    // Synchronous playback (Widget_PlaybackSync.cpp); each is the command's branch in that mode.
    void CreateSyncConnection();
    void syncPlay();
    void syncPause(const QString &type);
    void syncResume();
    void syncStop();
    void syncFaster();
    void syncSlower();
    void syncSpeed(unsigned char code);
    void syncSeek(QTime time);
    void syncProgress();
    /** A session status (1006) of the group: its end stops the session. */
    void syncStatus(const QDevDataEvent *event);
    /** Ends the running session; stopWindows also stops every playing window and the sound. */
    void endSyncSession(bool stopWindows);
    /** A change of account: the session ends and the timeline forgets the previous account's records. */
    void endForUserChange();
    int sendSyncPlayMode(const QString &operation);

    // Clip marks and the download of the marked span (Widget_PlaybackClip.cpp).
    void CreateClipConnection();
    void setClipButton(bool clipMode);

public:
    /** First click: clip mode, the span is marked on the timeline; second click: the span's download. */
    void onBtnClipVideoClicked();
    /** The timeline holds no span any more. */
    void resetVideoClipRespone();
    /** The time-span dialog of the cuts, run modally; nothing without cuts. */
    void downloadRecordByTime(QVector<KXDownload_Cut> &cuts);

private:
    std::unique_ptr<Ui::Widget_Playback> m_pUi;

public:
    // Page data; the layouts and synchronous playback work on these too.
    int m_nWndCount = 16;
    int m_nWndCounter = 0;
    int m_nSearchKind = -1; ///< 0 month search, 1 day search of the checked channels, 2 a dropped channel
    int m_nCurLayout = -1;
    int m_nPrevLayout = 0;
    int m_nLayoutWndPos = -1;
    int m_nMonthSearchCount = 0;
    int m_nFinishedSearchCount = 0;
    int m_nSyncSpeedState = 6;
    int m_nSyncSpeedStep = 4;
    int m_nPlayState = 0;
    bool m_bSyncMode = false;
    bool m_bSyncPause = false;
    bool m_bClipMode = false;
    bool m_bOptionShown = false;
    bool m_bDevLoginLayout = false;
    bool m_bGridFullScreen = false;
    bool m_bCompactOption = false;
    QString m_strDayEndTime;
    QString m_strDayStartTime;
    QTimer *m_pSearchTimer = nullptr;
    kxChannelData *m_pFisheyeChannel = nullptr;
    kxTreeModelProxy *m_pTreeProxy = nullptr;
    std::vector<std::pair<quint64, int>> m_vecMonthDays;
    std::vector<QCheckBox *> m_vecDevChBoxes;
    std::vector<std::unique_ptr<KXRecordSearch>> m_vecSearch;           ///< pending searches, in start order
    std::vector<std::unique_ptr<KXRecordSearch>> m_vecEndedDaySearches; ///< open for downloads by file
    std::vector<Widget_Playback_Video *> m_vecVideos; ///< position = window index at creation
    KxTreeView *m_pTreeView = nullptr;
    KxCalendar *m_pCalendar = nullptr;
    Widget_SearchBox *m_pSearchBox = nullptr;
    Widget_Playback_Videos *m_pVideos = nullptr;
    Widget_Playback_TimeCtrl *m_pTimeCtrl = nullptr;
    Widget_Playback_Controlbar *m_pCtrlBar = nullptr;
    KXVideoScreenLayoutMenu *m_pLayoutMenu = nullptr;
    QPointer<WaitingDialog> m_pWaitDlg;
    QFrame *m_pChBoxFrame = nullptr;
    QList<kx_session_handle> m_lstSyncSessions;
    kx_session_handle m_hSyncSession = nullptr;
    QPointer<devBase> m_pSyncDevice;
    QTimer *m_pSyncTimer = nullptr;
    Widget_Playback_SearchConfig *m_pSearchConfig = nullptr;
    Widget_Playback_PlayControl *m_pPlayControl = nullptr;
    std::bitset<256> m_noAuthority;
    bool m_bNoAuthority = false;
    int m_nPageMode = 0;

private:
    void CreateIamgeWidget();
    void CreateImageLayout();
    void InitImageWindows();
    /** Shows the picture (true) or the video side of the page. */
    void showPictureMode(bool pictures);

    // Picture playback.
    KxTreeView *m_pPicTreeView = nullptr;
    KxCalendar *m_pPicCalendar = nullptr;
    kxTreeModelProxy *m_pPicTreeProxy = nullptr;
    KXPicOperateObj *m_pPicOperate = nullptr;
    KXPicPlayBackWidget *m_pSearchPlayBackPic = nullptr;
    QLabel *m_pLabPage = nullptr;
    QLineEdit *m_pEditPage = nullptr;
    QAbstractButton *m_pPicPageButtons[4] = {};
    QAbstractButton *m_pBtnBackup = nullptr;
    int m_nPicPageCount = 0;
    int m_nCurPicPage = 0;
    bool m_bPicCountAwaited = false;
    bool m_bPicSearch = false;

    quint64 m_nextSearchTag = 1;
    bool m_bVolumeShown = false; ///< the volume pop-up was opened from the sound button
};
