#pragma once

#include <QPointer>
#include <QWidget>

class KXWidgetAction;
class QMenu;
class QStackedWidget;
class Widget_Playback_Video;

/** The container of the remote playback page's windows. The page places the windows into its layout; the
 *  grid offers the selected window's right-click menu (play, stop, snapshot, record, fisheye, full screen),
 *  leaves its stacked parent to fill the primary screen and comes back on Escape or the menu, and asks for
 *  confirmation when it is closed as a window of its own.
 *  Thread: GUI thread. */
class Widget_Playback_Videos : public QWidget
{
    Q_OBJECT
public:
    /** The menu's entries, in creation order. */
    enum MenuEntry
    {
        MenuPlay,
        MenuStop,
        MenuSnapshot,
        MenuRecord,
        MenuFisheye,
        MenuFullScreen,
        MenuEntryCount
    };

    explicit Widget_Playback_Videos(QWidget *parent = nullptr);
    ~Widget_Playback_Videos() override;

    /** playing: whether the selected window plays. Play is enabled exactly when it does not; stop, record
     *  and snapshot exactly when it does; fisheye when it does and the grid is not full screen. */
    void updateAllBtnState(bool playing);
    /** Fisheye is disabled while full screen, else enabled exactly when on. */
    void updateFisheyeState(bool on);
    /** Synchronous playback chosen: the menu's play and stop stay disabled. */
    void setCurPlayMode(bool sync);
    void setCurSelWnd(Widget_Playback_Video *window);
    /** Toggles between the page and the primary screen; nothing without a stacked parent. */
    void doFullscreen();

    bool isFullscreen() const { return m_bFullscreen; }
    bool curPlayMode() const { return m_bSyncPlayMode; }
    Widget_Playback_Video *curSelWnd() const;
    QMenu *contextMenu() const { return m_pMenu; }
    KXWidgetAction *menuAction(MenuEntry entry) const { return m_actions[entry]; }
    /** Sets the menu's entries for the selected window as a right click does, without showing it. */
    void updateContextMenu();

signals:
    void exitFullscreen();
    void openFisheyeRequest();
    void openFullscreenRequest(bool fullscreen);
    void onVideoPlayStateChange(bool playing);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Init();
    void CreateConnection();
    void onPlayTriggered();
    void onStopTriggered();
    void onSnapshotTriggered();
    void onRecordTriggered();
    void onFisheyeTriggered();
    void onFullscreenTriggered();
    /** The record entry's look for the selected window's recording state. */
    void showRecordState(bool recording);

    bool m_bFullscreen = false;
    bool m_bSyncPlayMode = false;
    QStackedWidget *m_pStackedParent = nullptr;
    QPointer<Widget_Playback_Video> m_pCurSelWnd;
    QMenu *m_pMenu = nullptr;
    KXWidgetAction *m_actions[MenuEntryCount] = {};
};
