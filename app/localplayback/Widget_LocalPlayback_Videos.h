#pragma once

#include <QPointer>
#include <QWidget>

class KXWidgetAction;
class QMenu;
class QStackedWidget;
class Widget_LocalPlayback_Video;

/** The container of the local playback page's windows: the page fills its grid layout; the grid offers the
 *  selected window's right-click menu (play, stop, snapshot, record, fisheye, full screen) and switches
 *  between its place in the page and the primary screen (Escape returns).
 *  Thread: GUI thread. */
class Widget_LocalPlayback_Videos : public QWidget
{
    Q_OBJECT
public:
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

    explicit Widget_LocalPlayback_Videos(QWidget *parent = nullptr);
    ~Widget_LocalPlayback_Videos() override;

    void setCurSelWnd(Widget_LocalPlayback_Video *window);
    Widget_LocalPlayback_Video *curSelWnd() const;
    /** Entry states for a selected window that plays or not. */
    void updateAllBtnState(bool playing);
    /** Toggles between the page and the primary screen; nothing without a stacked parent. */
    void doFullscreen();
    bool isFullscreen() const { return m_bFullscreen; }
    QMenu *contextMenu() const { return m_pMenu; }
    KXWidgetAction *menuAction(MenuEntry entry) const { return m_actions[entry]; }
    /** Sets the entries for the selected window as a right click does, without showing the menu. */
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

    bool m_bFullscreen = false;
    QStackedWidget *m_pStackedParent = nullptr;
    QPointer<Widget_LocalPlayback_Video> m_pCurSelWnd;
    QMenu *m_pMenu = nullptr;
    KXWidgetAction *m_actions[MenuEntryCount] = {};
};
