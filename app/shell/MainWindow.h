#pragma once

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

#include "KXExtensionTable.h"
#include "KXWindBase.h"

class Dialog_Base;
class QEventLoop;
class KXHomepage;

/** The client's main window: the home page tab (account-login mode), the alarm dock and the local file
 *  player when their subsystems registered them, and the page factory that turns a page kind into a
 *  named page tab or brings the open page to the front. Pages come from the extension table's makers;
 *  a kind without a maker opens nothing. GUI thread only. */
class MainWindow : public KXWindBase
{
    Q_OBJECT
public:
    static constexpr int kDockCollapsedHeight = 30;
    static constexpr int kDockExpandedHeight = 230;
    static constexpr int kSplashMinimumMs = 4000;
    static constexpr int kStartupLimitMs = 600000;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    /** The object name of a page kind that the page factory opens (those of the home tiles, KXPages.h),
     *  empty for any other number. */
    static QString pageName(int kind);

    /** Runs the event loop until start-up work is finished and more than 4000 ms have passed, or
     *  600000 ms have passed (test time scale applies). Blocks: sleeps between events, no polling. */
    void WaitForSplashsreen();
    /** Ends the splash wait as soon as start-up work is finished, minimum or not (a stop is waiting). */
    void cutSplashWait();
    bool getServiceState() const { return m_startupFinished; }
    void setServiceState(bool finished) { m_startupFinished = finished; }
    void onShowctrl() {}
    void showMaxReq();

    QWidget *isPageExist(const QString &name) const;
    void openPage(QWidget *page, const QString &name, const QString &icon, const QString &iconOn,
                  const QString &title);
    void selPage(QWidget *page, int index) override;
    bool isCtrBarShow(int y, int height) override;
    void InitWindows() override;
    void CreateWidget() override;
    void CreateConnection() override;
    void CreateLayout() override;
    void SetStyle() override {}

    KXHomepage *homePage() const { return m_homePage; }
    /** The fixed pages of device-login mode that selPage compares with; null in account-login mode or when
     *  their subsystem registered no maker. */
    QWidget *deviceLoginLiveView() const { return m_livePage; }
    QWidget *deviceLoginPlayback() const { return m_playbackPage; }
    QWidget *deviceLoginWebPage() const { return m_webPage; }
    QWidget *alarmDock() const { return m_dock; }
    /** Whether a close event asks the operator first (true until a road that really closes clears it). */
    bool closeConfirm() const { return m_closeConfirm; }
    void setCloseConfirm(bool confirm) { m_closeConfirm = confirm; }

    /** Shows the local file player with path while it is hidden; ignored while it is shown.
     *  Returns false when no local player is registered, so the caller can open the file otherwise. */
    static bool openVideo(const QString &path);
    void OpenLocalPlayer();
    static Dialog_Base *m_LocalVideoPlay;

    /** The pop-up text for a full record disk: the path's first character (its drive), a blank, text 1240. */
    static QString diskFullText(const QString &path);

    /** The bytes of "Loading.bmp" beside the executable read at construction; null and 0 without. */
    const char *getImage(int &length) const;

    void openSubWindow(KXPage page) { openSubWindow(int(page)); }

public slots:
    /** Opens the page of a kind number (a home tile's), or brings its open page to the front. */
    void openSubWindow(int kind);
    void btnHideClicked(bool collapsed);
    void btnMaxClicked();
    void setAlarmPos();
    void LockResponse();
    void UnlockResponse();

signals:
    void HideIoAlarm();
    void HidePirAlarm();
    void stopWait();

protected:
    void customEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void placeDock();
    /** The alarm bar's tab was closed: the bar goes back to the bottom, collapsed or open as its status
     *  bar says. */
    void dockAlarmBarBack();
    /** A P2P status of the device layer: a later status containing "success" resets the P2P connections. */
    void onP2PNetStatus(const QString &status);
    /** The record folder rule of the local record schedule page: true when the page may open. */
    bool ensureRecordFolder();
    /** Start-up work is over: the splash wait may end. */
    void finishStartup();
    void endSplashWaitWhenDone();

    KXHomepage *m_homePage = nullptr;
    QPointer<QWidget> m_livePage;
    QPointer<QWidget> m_playbackPage;
    QPointer<QWidget> m_webPage;
    KXAlarmDockParts m_dockParts;
    QWidget *m_dock = nullptr;
    QWidget *m_statusBar = nullptr;
    QWidget *m_alarmList = nullptr;
    QWidget *m_localPlayer = nullptr;
    bool m_collapsedAtStart = true;
    bool m_autoHideAtStart = false;
    bool m_startupFinished = false;
    bool m_splashCut = false;
    bool m_splashMinimumPassed = false;
    QEventLoop *m_splashWait = nullptr; // the running splash wait
    bool m_widgetsCreated = false;
    bool m_closeConfirm = true;
    QByteArray m_loadingPicture;
    QString m_lastP2PStatus;
};
