#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

class KXTab;
class KxPushButton;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
class QVBoxLayout;
class SSToolButton;
class WaitingDialog;

/** The band across the top of every window: title picture, page tabs that it places itself, an overflow
 *  button with a menu of the tabs that do not fit, and the window buttons. It turns drags on its free area
 *  into window moves, reorders tabs by dragging, hands a tab dragged off the band to its window, and
 *  accepts pages dropped on it ("tab-drag-data" drops from a widget of this process only).
 *  The strip only requests; the window acts. GUI thread only. */
class TitleBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 56;
    static constexpr int kTabWidth = 56;
    static constexpr int kWideTabWidth = 120;
    static constexpr int kTabSpacing = 3;
    static constexpr int kLogoLeftMargin = 190;
    static constexpr int kWaitLimitMs = 30000;

    explicit TitleBar(QWidget *parent = nullptr);
    ~TitleBar() override;

    void addTab(const QIcon &icon, const QIcon &hoverIcon, const QString &text, QVariant &data);
    void insertTab(int index, const QIcon &icon, const QIcon &hoverIcon, const QString &text, QVariant &data);
    void removeTab(int index, bool animate);
    /** Emits tabCloseRequested with the index of the first tab holding data. */
    void removeTab(QVariant &data, bool animate);
    void setCurrentIndex(int index);
    void setCurrentByData(QVariant data);
    bool moveTab(int from, int to);
    void setData(int index, QVariant &data);
    QVariant getData(int index) const;
    QIcon getIcon(int index) const;
    QIcon getIcon_hover(int index) const;
    QString getText(int index) const;
    QString getText(QVariant &data) const;
    int count() const { return int(m_tabs.size()); }
    int currentIndex() const { return m_currentIndex; }
    QRect tabRect(int index) const;
    int tabIndexAtPoint(QPoint point) const;
    KXTab *tabAt(int index) const;
    /** The waiting dialog that is up, or null. */
    WaitingDialog *waitingDialog() const;
    bool isWaitTimerActive() const { return m_waitTimer.isActive(); }
    void setCloseEnable(bool closable);
    void setMoveEnable(bool movable);
    void fixFirstTab(bool fixed);
    bool firstTabFixed() const { return m_firstFixed; }
    int updateVisibleTabNum();
    int visibleTabNum() const { return m_visible; }
    bool checkCurIndexIsInMenu();
    void resizeTabsPositon(bool animate);
    /** The drop index for a pointer at x in strip coordinates (visible tabs only). */
    int dropIndexAt(int x) const;
    int tabWidth() const { return m_tabWidth; }

    void setTitle(const QString &title, const QString &subtitle);
    void SetTitlePixmap(const QString &path);
    void loadBkPixmap(const QString &left, const QString &middle, const QString &right);
    void setMimeType(const QString &format) { m_mimeType = format; }
    QString mimeType() const { return m_mimeType; }
    void showMaxBtn() { m_maximised = false; }
    void showMinBtn() { m_maximised = true; }
    bool isMaximisedMark() const { return m_maximised; }
    void setCloseBtnEnabled(bool visible);
    void showCloseBtn(bool visible) { setCloseBtnEnabled(visible); }
    void showHelpBtn(bool) {}
    void hideUserToolMenu();

    QMenu *overflowMenu() const { return m_overflowMenu; }
    QMenu *userMenu() const { return m_userMenu; }
    SSToolButton *upgradeButton() const { return m_upgradeBtn; }
    SSToolButton *userButton() const { return m_userBtn; }
    QMenu *viewMenuWidget() const { return m_viewMenu; }
    KxPushButton *overflowButton() const { return m_overflowBtn; }
    QWidget *dropMarker() const { return m_dropMarker; }
    QList<QAction *> sizeActions() const { return {m_act1024, m_act1280, m_act1920}; }
    QAction *lockAction() const { return m_lockAction; }
    QAction *switchUserAction() const { return m_switchUserAction; }
    QWidget *cpuGauge() const { return m_cpuGauge; }
    /** Left edge of the tab area (the logo block's right edge) and right edge (the button block's left). */
    int tabAreaLeft() const;
    int tabAreaRight() const;

public slots:
    void popupMenu();
    void menuClicked();
    void moveTabRespose(KXTab *tab, QMouseEvent *event);
    void presseTabRespose(KXTab *tab, QMouseEvent *event);
    void removeTabRespose(KXTab *tab);
    void switchUserMenu();
    void openlock();
    void openHelp() {}
    void openAbout();
    void switchUser();
    void RestoreAlarm();
    void logout();
    void viewMenu();
    void OpenPlayer();
    /** Shows a modal waiting dialog (child of parent) and runs it until stopWaitForDialg or the waiting
     *  timer (kWaitLimitMs) ends it; does nothing while a waiting dialog is up.
     *  Blocks: until the dialog ends. */
    void startWaitForDialg(QWidget *parent);
    /** Ends the waiting dialog that is up: stops the timer, stops and deletes the dialog. */
    void stopWaitForDialg();

signals:
    void minRequest();
    void closeRequest();
    void showMinRequest();
    void showMaxRequest();
    void moveWindowRequest(QPoint point);
    void currentChanged(int index);
    void tabCloseRequested(int index);
    void tabMoved(int from, int to);
    void tabLeave(int index);
    void dragIn(int index, const QMimeData *data);
    void pressWindowRequest();
    void lockApp();
    void show1024768();
    void show1280800();
    void show19201080();
    /** The strip asks to log out (device-login mode). */
    void logoutRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateWidget();
    void CreateConnection();
    void CreateLayout();
    void SetStyle();
    bool acceptsDrag(const QDropEvent *event) const;
    void placeDropMarker(int index);
    void execMenuBelow(QMenu *menu, QWidget *button);

    bool m_maximised = false;
    bool m_bkLoaded = false;
    QMenu *m_userMenu = nullptr;
    QMenu *m_overflowMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_lockAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_switchUserAction = nullptr;
    QAction *m_act1024 = nullptr;
    QAction *m_act1280 = nullptr;
    QAction *m_act1920 = nullptr;
    QAction *m_playerAction = nullptr;
    QAction *m_logoutAction = nullptr;
    SSToolButton *m_minBtn = nullptr;
    SSToolButton *m_maxBtn = nullptr;
    SSToolButton *m_restoreBtn = nullptr;
    SSToolButton *m_closeBtn = nullptr;
    SSToolButton *m_userBtn = nullptr;
    SSToolButton *m_upgradeBtn = nullptr;
    SSToolButton *m_viewBtn = nullptr;
    KxPushButton *m_overflowBtn = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QPixmap m_bkLeft;
    QPixmap m_bkMiddle;
    QPixmap m_bkRight;
    QPixmap m_titlePixmap;
    int m_tabWidth = kTabWidth;
    int m_tabSpacing = kTabSpacing;
    int m_visible = 0;
    int m_currentIndex = -1;
    int m_dropIndex = 0;
    bool m_windowDrag = false;
    bool m_firstFixed = true;
    bool m_newMovable = true;
    bool m_newClosable = true;
    QString m_mimeType;
    QWidget *m_dropMarker = nullptr;
    QWidget *m_cpuGauge = nullptr;
    QHBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_logoLayout = nullptr;
    QVBoxLayout *m_buttonLayout = nullptr;
    QPoint m_lastGlobal;
    QPoint m_lastTabDrag;
    QList<KXTab *> m_tabs;
    QPointer<WaitingDialog> m_waiting;
    QTimer m_waitTimer;
};
