#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

#include "KxLocalIndexObject.h"
#include "localrecord/KXLocalRecordFileInfo.h"
#include "widgets/WaitingDialog.h"

class KXVideoScreenLayoutMenu;
class KxCalendar;
class KxTreeView;
class QModelIndex;
class Widget_LocalPlayback_Controlbar;
class Widget_LocalPlayback_TimeCtrl;
class Widget_Playback_PlayControl;
class Widget_LocalPlayback_Video;
class Widget_LocalPlayback_Videos;
class kxChannelData;
class kxTreeModelProxy;

namespace Ui {
class Widget_LocalPlayback;
}

/** The local playback page (KXPage::LocalPlayback): the group tree with local-playback check boxes and a
 *  month calendar whose days with record files are marked, the grid of play windows, the play buttons and
 *  the timeline. The k-th checked channel is searched in the chosen day's index and loaded into window k;
 *  a channel dropped on a stopped window is searched and played there.
 *
 *  The index searches run on the database thread; each answers, with the rows by value, to a receiver of
 *  its own that the page owns: a search the page no longer waits for (a new search began, the page went)
 *  has lost its receiver, and its answer is dropped. A modal waiting dialog runs while a search runs.
 *  Thread: GUI thread only. */
class Widget_LocalPlayback : public QFrame, public KxLocalIndexObject
{
    Q_OBJECT
public:
    /** Play states of the play button. */
    enum PlayState : unsigned
    {
        Stopped = 0,
        PausedOrOtherSpeed = 1,
        NormalPlay = 2,
    };

    explicit Widget_LocalPlayback(QWidget *parent = nullptr);
    /** Stops every window and empties their lists before the page's objects go. */
    ~Widget_LocalPlayback() override;

    /** Every window stop(); with clearLists also resetRecordFileLs(). */
    void stopAllPlayBack(bool clearLists);
    /** Shows the windows in split-screen layout (the live view's numbering); a layout already shown is
     *  kept, except layout 0 (one window), which is always placed again around the current window. */
    void SetScreenLayout(int layout);

    // ---- searches --------------------------------------------------------------------------------
    /** Checked: starts the month search of the channel for the calendar's month. Unchecked: the channel's
     *  day marks go, the other channels' stay. */
    void localPbMonthSearchRespone(kxChannelData *channel, bool checked);
    /** The month search of every checked channel (the calendar showed a month). */
    void searchCalendarRecFilesByMonth();
    /** The Search button: refuses with 825 (no marked day this month, or a window playing) or 1142 (the
     *  chosen day unmarked), else empties every window and runs searchFileByDay(). */
    void onBtnSearchClicked();
    /** Searches the chosen day of the k-th checked channel for window k; channels the account may not
     *  play locally are reported (183), not searched. */
    void searchFileByDay();
    /** The end of a day search: 155 when no window found files, 156 when fewer windows than searched. */
    void stopSearchFileByDay();
    /** A channel dropped on window wndIndex: searched for that window, then played (playDragVideo). An
     *  account without the channel's local playback right is refused with 183. */
    void dragSearhRespone(kxChannelData *channel, int wndIndex);
    void playDragVideo(int wndIndex);

    void StartWaitForDialg();
    void StopWaitForDialg();
    /** Marks the days of a month mask (bit i: day i + 1) of the calendar's month. */
    void setRecordFlags(quint64 mask);
    /** Shows the refused channels' names followed by text 183, when there are any. */
    void displayNoPermissionChInfo();

    // ---- button states ---------------------------------------------------------------------------
    void setControlBtnEnable(bool enable);
    void setPlayOrPauseState(quint8 playing, uint state);
    void updateSpeedIcon(quint8 code);
    void setSoundButtonOff();
    /** Sound of a window that starts to play (null: the current window), as the volume control says. */
    void setSoundForPlay(Widget_LocalPlayback_Video *window);
    /** A window became the selected one: timeline row, grid menu, tree row and sound follow it. */
    void curIndexChangedRes(int index);
    /** Makes the window's channel the current row of the tree. */
    void syncPlayBackGroupTree(Widget_LocalPlayback_Video *window);

    // ---- the fisheye view (Widget_LocalPlaybackFisheye.cpp) ------------------------------------------
    /** The current window's files go to the fisheye view, shown in place of the grid. */
    void onBtnFisheyeClicked();
    /** Back from the fisheye view: the grid again, and the window it took the files from plays on. */
    void quitFisheyeMode();
    class Widget_LocalPlayback_Fisheye *fisheyeView() const { return m_pFisheyeView; }
    Widget_LocalPlayback_Video *fisheyeWindow() const;
    // ---- play controls: the current window's, or every window's -------------------------------------
    /** By the play state: play a stopped window, resume normal play, or pause. */
    void playOrPause();
    void playVideo();
    void stopVideo();
    void normalPlayVideo();
    void pauseVideo(QString operation);
    /** Every window not playing starts; every playing window stops. */
    void playAllVideo();
    void stopAllVideo();
    void fasterVideo();
    void slowerVideo();
    void onBtnPlaySingleClicked();
    /** Opens the speed pop-up below its (hidden) button. */
    void onBtnPlayControlClicked();
    void setVideoWndSpeed(quint8 code);
    /** A window's speed report: the buttons follow the window that sent it. */
    void updateSpeed(quint8 code);
    /** A click on the timeline: window wndIndex seeks to time (-1: none). */
    void changePlayPos(QTime time, int wndIndex);
    void onBtnSoundClicked();
    void setSoundResp(bool on);
    void setVolumeResp(int volume);
    /** A tree row was clicked: the first window playing its channel becomes the selected one. */
    void syncCurrentPlaybackVideo(const QModelIndex &index);

    // ---- layouts and full screen -----------------------------------------------------------------
    /** A double click: one window fills the grid, or the layout saved before comes back. */
    void mouseDoubleRes();
    void showLayoutMenu();
    void layoutMenuResponse(int layout);
    void FullScreen();

    // ---- look-ups --------------------------------------------------------------------------------
    /** The first window whose window index is wndIndex, or null. */
    Widget_LocalPlayback_Video *getPlaybackWndByIndex(int wndIndex) const;
    bool isVideoPlaying() const;

    // ---- state for tests -------------------------------------------------------------------------
    Ui::Widget_LocalPlayback *form() const { return m_pUi.get(); }
    KxCalendar *calendar() const { return m_pCalendar; }
    KxTreeView *treeView() const { return m_pTreeView; }
    kxTreeModelProxy *treeProxy() const { return m_pTreeProxy; }
    Widget_LocalPlayback_TimeCtrl *timeCtrl() const { return m_pTimeCtrl; }
    Widget_LocalPlayback_Videos *videosGrid() const { return m_pVideos; }
    const QVector<Widget_LocalPlayback_Video *> &videos() const { return m_videos; }
    WaitingDialog *waitingDialog() const { return m_pWaitDlg.data(); }
    const QMap<quint64, quint64> &monthMasks() const { return m_monthMasks; }
    int currentLayout() const { return m_nCurLayout; }
    unsigned playState() const { return m_playState; }
    KXVideoScreenLayoutMenu *layoutMenu() const { return m_pLayoutMenu; }
    Widget_LocalPlayback_Controlbar *controlBar() const { return m_pCtrlBar; }
    bool isGridFullScreen() const { return m_bFullScreen; }
    /** Whether a search runs: answers still awaited, or searched windows still refreshing. */
    bool isSearching() const { return !m_searches.isEmpty() || !m_searchedWindows.isEmpty(); }

signals:
    /** The day search's answers are complete; the searched windows refresh their timeline rows. */
    void resetTimeCtrlBarRequest();
    /** A day search (the Search button's or a drop's) has ended: every searched window refreshed. */
    void daySearchFinished();

private:
    class SearchAnswer;

    void createWidgets();
    void createWindows();
    void placeWidgets();
    void setTextsAndImages();
    void createConnections();
    void createFisheyeView();

    /** Searches one channel's day for window, answered to onDayAnswer. */
    void searchDay(Widget_LocalPlayback_Video *window, kxChannelData *channel);
    void onMonthAnswer(quint64 channelId, quint64 mask);
    void onDayAnswer(Widget_LocalPlayback_Video *window, const QList<KXLocalRecordFileInfo> &records);
    void onRepairFileFinish();
    void onVideoPlayStateChange(bool playing);
    /** Drops the receivers of the searches of one kind: their answers are no longer wanted. */
    void dropSearches(bool month);
    /** The chosen day, from 00:00:00 to 23:59:59. */
    void chosenDay(QDateTime &begin, QDateTime &end) const;

    std::unique_ptr<Ui::Widget_LocalPlayback> m_pUi;
    int m_nWndCount = 0;
    int m_nCurLayout = -1;
    int m_nSavedLayout = 0;
    bool m_bFullScreen = false;
    unsigned m_playState = Stopped;
    bool m_bVolumeShown = false; ///< the volume slider's remembered visibility
    QString m_refusedNames;
    QMap<quint64, quint64> m_monthMasks;
    QVector<Widget_LocalPlayback_Video *> m_videos;
    QList<QPointer<Widget_LocalPlayback_Video>> m_searchedWindows; ///< of the running day search
    QSet<Widget_LocalPlayback_Video *> m_refreshed;                ///< searched windows that reported
    QList<SearchAnswer *> m_searches;
    kxTreeModelProxy *m_pTreeProxy = nullptr;
    KxCalendar *m_pCalendar = nullptr;
    KxTreeView *m_pTreeView = nullptr;
    QPointer<WaitingDialog> m_pWaitDlg;
    Widget_LocalPlayback_Videos *m_pVideos = nullptr;
    Widget_LocalPlayback_TimeCtrl *m_pTimeCtrl = nullptr;
    class Widget_LocalPlayback_Fisheye *m_pFisheyeView = nullptr; ///< a page of the stacked widget
    QPointer<Widget_LocalPlayback_Video> m_pFisheyeWnd;           ///< the window the view took files from
    KXVideoScreenLayoutMenu *m_pLayoutMenu = nullptr;
    Widget_LocalPlayback_Controlbar *m_pCtrlBar = nullptr; ///< never bound: the record state in full screen
    Widget_Playback_PlayControl *m_pPlayControl = nullptr;
};
