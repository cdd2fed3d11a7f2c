/*
 * Assembles the main window from the makers and hooks in KXExtensionTable and carries it from
 * start-up to close. The constructor creates the tabs, then the alarm dock, then the connections
 * between them, and an absent hook simply leaves its feature out. Pages go through openPage(),
 * which adds them to their parent window and to the shared list m_pPages; openSubWindow() selects
 * an open page or has one made. During start-up WaitForSplashsreen() sleeps in a local event loop
 * until customEvent() has brought the loading, and a repair if there is one, to its end.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "web/KXDeviceWebPage.h"
#include "devices/KXEquipmentNet.h"
#include "settings/KXEventTypes.h"
#include "KXExtensionTable.h"
#include "KXHomepage.h"
#include "KXPages.h"
#include "playback/KXPlaybackPage.h"
#include "KxSplashScreen.h"
#include "widgets/Model_MsgHelper.h"
#include "Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "widgets/ResFun.h"
#include "TitleBar.h"
#include "devices/devBase.h"

namespace {

bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

// Tabs are matched to pages by address. The cast to void * matters, because a value stored under
// another pointer type would not be read back as void *.
QVariant pageData(QWidget *page)
{
    return QVariant::fromValue(static_cast<void *>(page));
}

// Keeps the callbacks of the player in m_LocalVideoPlay, which is static as well. The destructor
// resets both together, so no callback outlives its player.
KXLocalPlayerMaker &localPlayerMaker()
{
    static KXLocalPlayerMaker maker;
    return maker;
}

} // namespace

Dialog_Base *MainWindow::m_LocalVideoPlay = nullptr;

QString MainWindow::pageName(int kind)
{
    // The page factory opens the kinds of the home tiles.
    const KXPageRow *row = kxPageRow(kind);
    // An unknown kind and a row without a group both give an empty name, which openSubWindow()
    // takes as nothing to open.
    return row && row->group != KXPageGroup::None ? QString::fromLatin1(row->objectName) : QString();
}

MainWindow::MainWindow(QWidget *parent) : KXWindBase(parent, false)
{
    // The first main window keeps this place; a later one does not replace it.
    if (!s_mainwindow)
        s_mainwindow = this;
    Model_ServiceLocator::setMainWnd(this);
    InitWindows();
    CreateWidget();
    CreateLayout();
    CreateConnection();
    SetStyle();

    QFile loading(QFileInfo(QCoreApplication::applicationFilePath()).absoluteDir().filePath(
        QStringLiteral("Loading.bmp")));
    // Without the file the array stays empty, and getImage() then gives nullptr and a length of 0.
    if (loading.open(QIODevice::ReadOnly))
        m_loadingPicture = loading.readAll();
    devBase::registP2PNetStatus(this);
}

MainWindow::~MainWindow()
{
    // Deregisters only itself: if another receiver has been registered since, that one stays.
    if (devBase::p2pNetStatusReceiver() == this)
        devBase::registP2PNetStatus(nullptr);
    // Pages and the player go before the window's own members, while everything they use still exists.
    delete m_LocalVideoPlay;
    m_LocalVideoPlay = nullptr;
    localPlayerMaker() = KXLocalPlayerMaker();
    while (m_pageStack->count() > 0) {
        QWidget *page = m_pageStack->widget(0);
        // removeWidget() does not delete the page, but it lowers the count that ends this loop.
        // The page also leaves m_pPages before it dies, so a search by name cannot meet a dead
        // pointer.
        m_pageStack->removeWidget(page);
        m_pPages.removeAll(page);
        delete page;
    }
    // Runs over a copy, so a change to m_subWindows while a window is being deleted cannot upset
    // the loop.
    for (KXWindBase *window : QList<KXWindBase *>(m_subWindows))
        delete window;
    m_subWindows.clear();
    // As a child the dialog is deleted along with this window, so the pointer is cleared. A dialog
    // with another parent is left alone.
    if (Alarmdialog && Alarmdialog->parent() == this)
        Alarmdialog = nullptr;
    if (Model_ServiceLocator::m_hMainWnd == this)
        Model_ServiceLocator::m_hMainWnd = nullptr;
}

void MainWindow::InitWindows()
{
    m_collapsedAtStart = true;
    m_autoHideAtStart = false;
    m_startupFinished = false;
    const KXLocalRecordWorkers &records = KXExtensionTable::instance().localRecordHooks().workers;
    if (!accountLogin() || !records.start)
        return;
    records.start(this, [](const QString &path) { Msg() << diskFullText(path); });
}

QString MainWindow::diskFullText(const QString &path)
{
    // The first character of the path is the drive letter: for "D:/Record" the message begins with
    // "D ".
    return path.left(1) + QLatin1Char(' ') + LoadStringFromID(1240);
}

void MainWindow::CreateWidget()
{
    const KXExtensionTable &table = KXExtensionTable::instance();
    if (accountLogin()) {
        m_homePage = new KXHomepage(this);
        addTab(m_homePage, QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/HomeTab"), true)),
               QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/HomeTab_on"), true)),
               LoadStringFromID(1151));
    } else {
        // Device-login mode has its tabs fixed from the start, in the order of their deviceLoginTab.
        QList<const KXPageRow *> rows;
        for (const KXPageRow &row : kxPageRows()) {
            if (row.deviceLoginTab >= 0)
                rows << &row;
        }
        std::sort(rows.begin(), rows.end(), [](const KXPageRow *a, const KXPageRow *b) {
            return a->deviceLoginTab < b->deviceLoginTab;
        });
        // Remote playback needs an SD card; a device that has not logged in yet has no capabilities.
        const DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
        const bool sdCard = device && device->m_pParamWrap && device->m_pParamWrap->isIPCSupportSDCard();
        for (const KXPageRow *row : qAsConst(rows)) {
            const KXPageMaker make = table.pageMaker(row->page);
            if (!make || (row->page == KXPage::RemotePlayback && !sdCard))
                continue;
            QWidget *page = make(this);
            // A maker may return null; openPage() then does nothing and no tab appears.
            openPage(page, QString::fromLatin1(row->objectName), kxPageTabIcon(*row), kxPageTabIconOn(*row),
                     LoadStringFromID(row->titleId));
            // selPage() recognises the selected tab by comparing it with these pointers.
            if (row->page == KXPage::LiveView)
                m_livePage = page;
            else if (row->page == KXPage::RemotePlayback)
                m_playbackPage = page;
            else if (row->page == KXPage::RemoteSetting)
                m_webPage = page;
        }
        m_titleBar->setCurrentIndex(0);
    }
    const KXLocalPlayerMaker &player = table.localRecordHooks().localPlayer;
    // The player is shared through a static pointer, so it is made only when none exists yet. Its
    // dialog gets no parent, which is why the destructor deletes it by hand.
    if (player.make && !m_LocalVideoPlay) {
        localPlayerMaker() = player;
        m_localPlayer = player.make();
        m_LocalVideoPlay = new Dialog_Base(m_localPlayer, QString(), nullptr, false, 0);
        QWidget *content = m_localPlayer;
        // The callback is looked up when the request comes, not copied into the lambda, so after
        // the reset in the destructor a late request does nothing.
        connect(m_LocalVideoPlay, &Dialog_Base::sendCloseReq, this, [content] {
            if (localPlayerMaker().closeRsp)
                localPlayerMaker().closeRsp(content);
        });
    }
    // Up to here selPage() returns at once, so tabs added or selected while the window is being
    // built neither start the web page nor stop playback.
    m_widgetsCreated = true;
}

void MainWindow::CreateLayout()
{
    const KXAlarmDockMaker &dock = KXExtensionTable::instance().alarmsHooks().alarmDock;
    // Without a dock maker the dock pointers keep their initial values and no dock is placed.
    if (!dock)
        return;
    m_dockParts = dock(this);
    m_dock = m_dockParts.dock;
    m_statusBar = m_dockParts.statusBar;
    m_alarmList = m_dockParts.alarmList;
    if (m_dock)
        m_dock->setObjectName(QStringLiteral("alarm"));
    if (m_alarmList)
        m_alarmList->hide();
    if (accountLogin() && m_dockParts.urgentDialog) {
        Alarmdialog = m_dockParts.urgentDialog;
        Alarmdialog->hide();
    }
    placeDock();
}

void MainWindow::CreateConnection()
{
    // The home page exists only in account-login mode. openSubWindow() is overloaded, hence the
    // choice of the int version.
    if (m_homePage)
        connect(m_homePage, &KXHomepage::openPageRequest, this, qOverload<int>(&MainWindow::openSubWindow));
    connect(this, &KXWindBase::moveAlarmBar, this, &MainWindow::dockAlarmBarBack);
    connect(m_titleBar, &TitleBar::lockApp, this, &MainWindow::LockResponse);
    connect(this, &KXWindBase::mAppUnlock, this, &MainWindow::UnlockResponse);
}

void MainWindow::dockAlarmBarBack()
{
    // The dock belongs to the bottom edge only while this window is its parent. With another
    // parent this method and placeDock() leave it where it is.
    if (!m_dock || m_dock->parent() != this)
        return;
    if (m_dockParts.setButtonVisiable)
        m_dockParts.setButtonVisiable(true);
    if (m_dockParts.setInTab)
        m_dockParts.setInTab(false);
    const bool collapsed = m_dockParts.isHide && m_dockParts.isHide();
    // Goes through btnHideClicked() with the dock's own state, so the size and the list's
    // visibility come back as they were.
    btnHideClicked(collapsed);
    m_dock->show();
    m_dock->raise();
}

void MainWindow::placeDock()
{
    if (!m_dock || m_dock->parent() != this)
        return;
    const int h = m_dock->height();
    // Keeps the dock's present height and moves it to the bottom edge: in a window 800 high, a
    // dock of 200 starts at y = 600.
    m_dock->setGeometry(0, height() - h, width(), h);
    m_dock->raise();
    // The content gives up only the collapsed height, so an expanded dock covers part of it
    // instead of squeezing it. qMax() prevents a negative height in a very low window.
    m_contentFrame->setFixedHeight(qMax(0, height() - kDockCollapsedHeight));
    setAlarmPos();
}

void MainWindow::setAlarmPos()
{
    if (!accountLogin() || !Alarmdialog)
        return;
    const int dockHeight = m_dock ? m_dock->height() : 0;
    // Bottom right corner, just above the dock: a 300 by 150 dialog in a 1000 by 800 window with a
    // dock of 200 goes to (700, 450).
    Alarmdialog->move(width() - Alarmdialog->width(), height() - dockHeight - Alarmdialog->height());
}

void MainWindow::btnHideClicked(bool collapsed)
{
    if (!m_dock)
        return;
    if (collapsed) {
        m_dock->setGeometry(0, height() - 31, width(), kDockCollapsedHeight);
        if (m_alarmList)
            m_alarmList->hide();
    } else {
        m_dock->setGeometry(0, height() - kDockExpandedHeight, width(), kDockExpandedHeight);
        if (m_alarmList)
            m_alarmList->show();
    }
    // Has to follow the new geometry, because the dialog's position is worked out from the dock's
    // height.
    setAlarmPos();
}

// Moves the alarm dock into a tab right after the current one. The two callbacks get the opposite
// values from those in dockAlarmBarBack(), which is the way back, so a change to one method
// usually needs its counterpart in the other.
void MainWindow::btnMaxClicked()
{
    if (!m_dock)
        return;
    if (m_dockParts.setButtonVisiable)
        m_dockParts.setButtonVisiable(false);
    if (m_dockParts.setInTab)
        m_dockParts.setInTab(true);
    if (m_alarmList)
        m_alarmList->show();
    insertTab(m_titleBar->currentIndex() + 1, m_dock,
              QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/AlarmTab"), true)),
              QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/AlarmTab_on"), true)),
              LoadStringFromID(4), true);
    setAlarmPos();
}

// UnlockResponse() reverses exactly these steps; whatever else is disabled here must be enabled
// again there.
void MainWindow::LockResponse()
{
    if (m_dock)
        m_dock->setEnabled(false);
    if (m_homePage)
        m_homePage->SetBtnDisable(true);
}

void MainWindow::UnlockResponse()
{
    if (m_dock)
        m_dock->setEnabled(true);
    if (m_homePage)
        m_homePage->SetBtnDisable(false);
}

// Tells whether a bar of the given height at y fits above the expanded alarm list; with the list
// absent or hidden it does. For a limit of 600, y = 550 with height 40 ends at 590 and fits, while
// height 50 ends at 600 and does not.
bool MainWindow::isCtrBarShow(int y, int height)
{
    if (!m_alarmList || m_alarmList->isHidden())
        return true;
    const int statusHeight = m_statusBar ? m_statusBar->height() : 0;
    const int limit = this->height() - statusHeight - kDockExpandedHeight;
    return y < limit && y + height < limit;
}

// Looks in this window's own stack first and then in the shared list, which also covers
// sub-windows. With several pages of one name, the one in this window therefore wins.
QWidget *MainWindow::isPageExist(const QString &name) const
{
    for (int i = 0; i < m_pageStack->count(); ++i) {
        if (m_pageStack->widget(i)->objectName() == name)
            return m_pageStack->widget(i);
    }
    for (QWidget *page : qAsConst(m_pPages)) {
        if (page->objectName() == name)
            return page;
    }
    return nullptr;
}

// Takes over the page, whose parent must be a KXWindBase, since that parent decides which window
// gets the tab. After a refusal the page is deleted, so a caller that wants to go on using it must
// first check that it is in m_pPages.
void MainWindow::openPage(QWidget *page, const QString &name, const QString &icon, const QString &iconOn,
                          const QString &title)
{
    if (!page)
        return;
    page->setObjectName(name);
    auto *target = qobject_cast<KXWindBase *>(page->parentWidget());
    if (!target)
        return;
    // addTab() is judged by its effect: a stack that has not grown means the page was refused.
    const int before = target->pageStack()->count();
    target->addTab(page, QIcon(ResFun::GetPngResUrlByName(icon, true)),
                   QIcon(ResFun::GetPngResUrlByName(iconOn, true)), title);
    if (target->pageStack()->count() > before)
        m_pPages.append(page);
    else
        delete page; // refused (an open page of that name was selected instead)
}

void MainWindow::openSubWindow(int kind)
{
    const QString name = pageName(kind);
    if (name.isEmpty())
        return;
    if (QWidget *open = isPageExist(name)) {
        // Other kinds are simply selected again when open. A live view found only in another
        // window is selected just when the limit is reached; below the limit the code goes on and
        // opens a further one here.
        const bool bringFront =
            name != kxPageName(KXPage::LiveView) || m_pageStack->indexOf(open) >= 0 || isBeyondPreViewNum();
        if (bringFront) {
            auto *window = qobject_cast<KXWindBase *>(open->window());
            if (window == this && !isHidden()) {
                raise();
                show();
            } else if (window && window != this) {
                // A page window lies behind the maximised main window: a tile that changed nothing in sight
                // would look broken.
                window->bringToFront();
            }
            if (window) {
                // The tab strip and the page stack are set one after the other so that both show
                // the same page.
                window->titleBar()->setCurrentByData(pageData(open));
                window->pageStack()->setCurrentWidget(open);
            }
            return;
        }
    }
    const KXPage page = KXPage(kind);
    // Reached at the limit only when no live-view page was found above, because an open one would
    // have been selected instead.
    if (page == KXPage::LiveView && isBeyondPreViewNum()) {
        Msg() << LoadStringFromID(295);
        return;
    }
    const KXPageMaker make = KXExtensionTable::instance().pageMaker(page);
    if (!make)
        return;
    if (page == KXPage::LocalRecord && !ensureRecordFolder())
        return;
    const KXPageRow &row = *kxPageRow(page);
    openPage(make(this), name, kxPageTabIcon(row), kxPageTabIconOn(row), LoadStringFromID(row.titleId));
}

// True when no folder source is registered or the folder is already set. With an empty folder the
// answer depends on the dialog: true only if it is accepted, and false at once when no dialog can
// be made.
bool MainWindow::ensureRecordFolder()
{
    const KXRecordFolderSource &folder = KXExtensionTable::instance().localRecordHooks().recordFolder;
    if (!folder.recordDir || !folder.recordDir().isEmpty())
        return true;
    if (!folder.makePathDialog)
        return false;
    Dialog_Base dialog(folder.makePathDialog(), LoadStringFromID(1181), nullptr, true, 0);
    dialog.activateWindow();
    dialog.raise();
    return dialog.exec() == ResultAccepted;
}

void MainWindow::selPage(QWidget *page, int)
{
    if (!m_widgetsCreated || !page)
        return;
    if (page == m_webPage && !accountLogin()) {
        DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
        auto *web = dynamic_cast<KXDeviceWebPage *>(page);
        if (device && web) {
            const KXAppSettings *settings = KXAppSettings::instance();
            // The device is handed over before the page starts, and this happens again on each
            // selection of the tab.
            web->setDev(device);
            web->startPage(0, settings->m_strCompanyName, settings->m_strLanguageCode);
        }
    }
    // Going to the live view or the web page ends running playback; selecting another tab leaves
    // it alone.
    if ((page == m_webPage || page == m_livePage) && m_playbackPage) {
        if (auto *playback = dynamic_cast<KXPlaybackPage *>(m_playbackPage.data()))
            playback->stopAllPlayBack(false);
    }
}

void MainWindow::WaitForSplashsreen()
{
    // An end reported before this call is forgotten here, so the event for the finished loading
    // has to be handled inside the loop below; otherwise the wait runs to its limit. m_splashCut
    // is not reset, so an earlier cut still counts.
    m_startupFinished = false;
    m_splashMinimumPassed = false;
    // The wait sleeps in an event loop of its own: the end of the repair, the minimum, a stop and the limit
    // each arrive as an event that ends it, and nothing runs in between.
    QEventLoop loop;
    QTimer minimum;
    minimum.setSingleShot(true);
    // Coarse timers may fire a little early; the minimum and the limit are lower bounds.
    minimum.setTimerType(Qt::PreciseTimer);
    connect(&minimum, &QTimer::timeout, this, [this] {
        m_splashMinimumPassed = true;
        endSplashWaitWhenDone();
    });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    // The limit quits the loop directly, without asking endSplashWaitWhenDone(), so it works even
    // when the end is never reported.
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    minimum.start(int(kxcommon::scaledMs(kSplashMinimumMs)) + 1); // more than the minimum
    limit.start(int(kxcommon::scaledMs(kStartupLimitMs)));
    // Points to a local object and is therefore set only while the loop runs; at other times
    // endSplashWaitWhenDone() finds null and does nothing.
    m_splashWait = &loop;
    loop.exec();
    m_splashWait = nullptr;
}

// Drops only the minimum time, not the wait for start-up itself: a cut after 500 ms with loading
// done after 2 s ends the wait at 2 s.
void MainWindow::cutSplashWait()
{
    m_splashCut = true;
    endSplashWaitWhenDone();
}

void MainWindow::finishStartup()
{
    m_startupFinished = true;
    endSplashWaitWhenDone();
}

void MainWindow::endSplashWaitWhenDone()
{
    if (m_splashWait && m_startupFinished && (m_splashMinimumPassed || m_splashCut))
        m_splashWait->quit();
}

void MainWindow::showMaxReq()
{
    maxWindowRespone();
    show();
    // Sub-windows restored from the last run were left hidden and come up here, after the main
    // window.
    for (KXWindBase *window : qAsConst(m_subWindows))
        window->show();
}

// The result says whether a player exists, not whether the file was opened: with an empty path, or
// while the player is already visible, the path is ignored and the answer is still true.
bool MainWindow::openVideo(const QString &path)
{
    if (!m_LocalVideoPlay)
        return false;
    if (path.isEmpty() || m_LocalVideoPlay->isVisible())
        return true;
    m_LocalVideoPlay->show();
    if (localPlayerMaker().setFileName)
        localPlayerMaker().setFileName(m_LocalVideoPlay->getMainWidget(), path);
    return true;
}

void MainWindow::OpenLocalPlayer()
{
    if (!m_LocalVideoPlay)
        return;
    m_LocalVideoPlay->activateWindow();
    m_LocalVideoPlay->raise();
    m_LocalVideoPlay->show();
}

// The pointer leads into m_loadingPicture, so the caller must not free it or use it after this
// window is gone.
const char *MainWindow::getImage(int &length) const
{
    length = m_loadingPicture.size();
    return m_loadingPicture.isEmpty() ? nullptr : m_loadingPicture.constData();
}

void MainWindow::onP2PNetStatus(const QString &status)
{
    // The helper reports "success" once it is up at start; only a later success means the network changed.
    if (!m_lastP2PStatus.isEmpty() && status.contains(QLatin1String("success"), Qt::CaseSensitive)) {
        if (accountLogin()) {
            if (auto *devices = Model_ServiceLocator::service<KXEquipmentNet>())
                devices->resetP2PNet();
        } else if (DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin()) {
            device->resetP2PNet();
        }
    }
    m_lastP2PStatus = status;
}

void MainWindow::customEvent(QEvent *event)
{
    if (event->type() == kxEventType(KXEvP2PStatus)) {
        // The cast is unchecked, so events of this type must be sent as QDevDataEvent.
        onP2PNetStatus(static_cast<QDevDataEvent *>(event)->m_strKey);
        return;
    }
    if (event->type() != kxEventType(KXEvStartupLoadsDone)) {
        KXWindBase::customEvent(event);
        return;
    }
    const KXRecordRepair &repair = KXExtensionTable::instance().localRecordHooks().recordRepair;
    // With no repair to run, the end of loading is also the end of start-up.
    if (!accountLogin() || !repair.start) {
        finishStartup();
        return;
    }
    KxSplashScreen *splash = Model_ServiceLocator::getStartSplashScreen();
    // The splash can be deleted while the repair still runs; the guarded pointer then turns null
    // and the progress calls do nothing.
    QPointer<KxSplashScreen> guardedSplash(splash);
    // The callbacks take the total, the current number and the end. The last one releases
    // WaitForSplashsreen(); if it never comes, only the limit ends that wait.
    repair.start(
        this,
        [guardedSplash](int count) {
            if (guardedSplash)
                guardedSplash->updateRepairLocalRecFiles(count);
        },
        [this, guardedSplash](int number) {
            // The repair's worker reports from its own thread; the splash is told on this one.
            QMetaObject::invokeMethod(
                this,
                [guardedSplash, number] {
                    if (guardedSplash)
                        guardedSplash->updateCurRepairLocalRecFile(number);
                },
                Qt::QueuedConnection);
        },
        [this] { finishStartup(); });
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    KXWindBase::resizeEvent(event);
    // The dock is placed by hand and not by a layout, so it has to follow each change of size.
    // placeDock() copes with a resize that comes before the dock exists.
    placeDock();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_closeConfirm) {
        event->accept();
        return;
    }
    // With confirmation on, the event is refused first and closeWindBase() takes over, so this
    // event by itself does not close the window.
    event->ignore();
    closeWindBase();
}
