/*
 * Builds a window from a header stack and a page stack and keeps the two in step: the title bar's
 * signals carry a tab index, the index yields a page address, and that address selects, removes or
 * moves the page. Closing a tab goes through removeTab and widgetRemoved to tabClosed, which
 * deletes the page. Dragging a tab out runs through dragWidget, which publishes a numbered record;
 * a drop on a strip fetches it in dragInWindow, and an unclaimed drop opens a new sub-window. The
 * main window's list of sub-windows is the shared state behind duplicate checks, locking and mass
 * closing.
 */
#include "KXWindBase.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDataStream>
#include <QDesktopWidget>
#include <QDrag>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "KXExtensionTable.h"
#include "preview/KXLiveViewPage.h"
#include "playback/KXPlaybackPage.h"
#include "KXTab.h"
#include "widgets/Model_MsgHelper.h"
#include "Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "TitleBar.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

// A page's kind is read from its object name, so the name must be set before the page is inserted.
// The page must not be null.
bool isPage(const QWidget *page, KXPage kind)
{
    return page->objectName() == kxPageName(kind);
}

/** A scroll area that leaves wheel and key events to its parent. */
class KxScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
};

QVariant pageData(QWidget *page)
{
    return QVariant::fromValue(static_cast<void *>(page));
}

// Undoes pageData; both sides go through QWidget * so that the address survives the void pointer.
// A variant without such a pointer gives null, which callers must check.
QWidget *pageOf(const QVariant &data)
{
    return static_cast<QWidget *>(data.value<void *>());
}

bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

} // namespace

KXWindBase *KXWindBase::s_mainwindow = nullptr;
QList<QWidget *> KXWindBase::m_pPages;
QWidget *KXWindBase::Alarmdialog = nullptr;
// Incremented before use, so the first drag gets 1 and 0 stays free to mean no drag.
quint64 KXWindBase::s_nextSerial = 0;

// Maps a serial to the address of a window's own m_dragData member. The entry has to go before
// that window does, or a lookup would return a dangling pointer.
QHash<quint64, KXWindBase::KXTabDragData *> &KXWindBase::dragRecords()
{
    static QHash<quint64, KXTabDragData *> records;
    return records;
}

KXWindBase::KXTabDragData *KXWindBase::liveDragRecord(quint64 serial)
{
    return serial ? dragRecords().value(serial) : nullptr;
}

quint64 KXWindBase::dragSerial(const QMimeData *data)
{
    const QByteArray bytes = data ? data->data(QString::fromLatin1(kTabDragFormat)) : QByteArray();
    // Only a payload of exactly eight bytes is read; anything else, including absent data, counts
    // as serial 0. Reader and writer both use QDataStream's default byte order.
    if (bytes.size() != int(sizeof(quint64)))
        return 0;
    QDataStream stream(bytes);
    quint64 serial = 0;
    stream >> serial;
    return serial;
}

KXWindBase::KXWindBase(QWidget *parent, bool subWindow) : QFrame(parent), m_subWindow(subWindow)
{
    buildBase();
}

KXWindBase::~KXWindBase()
{
    // The shared table points into this object, so a record still listed must be withdrawn here.
    if (m_dragData.serial)
        dragRecords().remove(m_dragData.serial);
    if (s_mainwindow && s_mainwindow != this)
        s_mainwindow->m_subWindows.removeAll(this);
    if (s_mainwindow == this)
        s_mainwindow = nullptr;
}

// The qualified calls run this class's own steps whatever a subclass overrides. The order matters:
// the layout needs the stacks from CreateWidget, and the connections and styling need the title
// bar.
void KXWindBase::buildBase()
{
    KXWindBase::CreateWidget();
    KXWindBase::CreateLayout();
    KXWindBase::CreateConnection();
    KXWindBase::SetStyle();
}

void KXWindBase::CreateWidget()
{
    m_headerStack = new QStackedWidget(this);
    m_titleBar = new TitleBar(m_headerStack);
    m_headerStack->addWidget(m_titleBar);
    const KXLockBarMaker &lock = KXExtensionTable::instance().usersHooks().lockBar;
    // The lock bar is optional twice over: the hook may be unset, and the maker may return null.
    // Later code therefore tests m_lockBar before using it.
    if (lock.make) {
        m_lockBar = lock.make(m_headerStack, [this] { UnlockResponseBase(); },
                              [this](QPoint delta) { MoveWindow(delta); });
        if (m_lockBar)
            m_headerStack->addWidget(m_lockBar);
    }
    m_headerStack->setCurrentWidget(m_titleBar);
    m_pageStack = new QStackedWidget(this);
}

void KXWindBase::CreateLayout()
{
    m_contentFrame = new QFrame;
    auto *content = new QVBoxLayout(m_contentFrame);
    content->setSpacing(0);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_headerStack);
    content->addSpacing(2);
    content->addWidget(m_pageStack);

    m_scrollArea = new KxScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("KxScrollArea"));
    m_scrollArea->setVerticalScrollBarPolicy(m_subWindow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidget(m_contentFrame);

    m_windowLayout = new QVBoxLayout(this);
    m_windowLayout->setContentsMargins(1, 1, 1, 1);
    m_windowLayout->setSpacing(0);
    m_windowLayout->addWidget(m_scrollArea, 1);
}

// Must run once per window; a second run would connect the signals again and handle each request
// twice.
void KXWindBase::CreateConnection()
{
    connect(m_titleBar, &TitleBar::minRequest, this, &KXWindBase::minWindBase);
    connect(m_titleBar, &TitleBar::closeRequest, this, &KXWindBase::closeWindBase);
    connect(m_titleBar, &TitleBar::showMinRequest, this, &KXWindBase::showMinResponse);
    connect(m_titleBar, &TitleBar::showMaxRequest, this, &KXWindBase::showMaxResponse);
    connect(m_titleBar, &TitleBar::show1024768, this, &KXWindBase::show1024768Response);
    connect(m_titleBar, &TitleBar::show1280800, this, &KXWindBase::show1280800Response);
    connect(m_titleBar, &TitleBar::show19201080, this, &KXWindBase::show19201280Response);
    connect(m_titleBar, &TitleBar::moveWindowRequest, this, &KXWindBase::MoveWindow);
    connect(m_titleBar, &TitleBar::currentChanged, this, &KXWindBase::setWidget);
    connect(m_titleBar, &TitleBar::tabCloseRequested, this, qOverload<int>(&KXWindBase::removeTab));
    // Queued because dragWidget removes the tab and then runs the drag's nested event loop; the
    // title bar's own handler has to return before that starts.
    connect(m_titleBar, &TitleBar::tabLeave, this, &KXWindBase::dragWidget, Qt::QueuedConnection);
    connect(m_titleBar, &TitleBar::dragIn, this, &KXWindBase::dragInWindow);
    connect(m_titleBar, &TitleBar::lockApp, this, &KXWindBase::LockResponseBase);
    connect(this, &KXWindBase::widgetRemoved, this, &KXWindBase::tabClosed);
    connect(this, &KXWindBase::maxWindowRequest, this, &KXWindBase::maxWindowRespone);
}

void KXWindBase::SetStyle()
{
    m_subWindows.clear();
    setWindowFlags(Qt::Window);
    setObjectName(QStringLiteral("BaseWindow"));
    setWindowIcon(ResFun::GetWindowIcon(QStringLiteral("app.png")));
    setMinimumSize(kMinWidth, kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_titleBar->loadBkPixmap(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/TitleBar_bk"), true),
                             QString(), QString());
    // The lock bar and the header take the title bar's height, so swapping the bars on locking
    // does not shift the pages below.
    if (m_lockBar)
        m_lockBar->setFixedHeight(m_titleBar->height());
    m_headerStack->setFixedHeight(m_titleBar->height());
    m_titleBar->SetTitlePixmap(ResFun::GetImageFromFile(QStringLiteral("app_name.png")));
}

void KXWindBase::selPage(QWidget *, int) {}

bool KXWindBase::isCtrBarShow(int, int)
{
    return false;
}

// New tabs go in at index 0, ahead of the existing ones, and are subject to the live-view limit.
void KXWindBase::addTab(QWidget *page, const QString &text)
{
    insertTab(0, page, QIcon(), QIcon(), text, true);
}

void KXWindBase::addTab(QWidget *page, const QIcon &icon, const QIcon &hoverIcon, const QString &text)
{
    insertTab(0, page, icon, hoverIcon, text, true);
}

// Adds a page unless one of the same object name is already open in a searched window; that one is
// brought up instead and the new page stays with the caller. In account-login mode live views are
// exempt and counted: with four found, a fifth is refused with a message if limitCheck is set, and
// accepted if it is not. Without a main window neither check is made.
void KXWindBase::insertTab(int index, QWidget *page, const QIcon &icon, const QIcon &hoverIcon,
                           const QString &text, bool limitCheck)
{
    if (!page)
        return;
    if (s_mainwindow) {
        int liveViews = 0;
        auto look = [&](KXWindBase *window, bool raiseWindow) {
            for (int i = 0; i < window->m_pageStack->count(); ++i) {
                QWidget *open = window->m_pageStack->widget(i);
                // The page itself is skipped, so it cannot be taken for its own duplicate.
                if (open == page || open->objectName() != page->objectName())
                    continue;
                if (!isPage(open, KXPage::LiveView) || !accountLogin()) {
                    if (raiseWindow)
                        window->bringToFront();
                    window->m_titleBar->setCurrentByData(pageData(open));
                    window->m_pageStack->setCurrentWidget(open);
                    return true;
                }
                ++liveViews;
            }
            return false;
        };
        for (KXWindBase *window : qAsConst(s_mainwindow->m_subWindows)) {
            if (window != this && look(window, true))
                return;
        }
        if (look(this, false))
            return;
        if (liveViews >= kMaxLiveViews && limitCheck) {
            Msg() << LoadStringFromID(295);
            return;
        }
    }
    // The page enters the stack before its tab exists, because setWidget ignores a page that the
    // stack does not hold; a change of current tab reported during the insertion can then be
    // followed.
    m_pageStack->addWidget(page);
    QVariant data = pageData(page);
    m_titleBar->insertTab(index, icon, hoverIcon, text, data);
    m_pageStack->setCurrentWidget(page);
}

// Follows a change of tab. The page being left has its sound and then its preview dealt with
// before the switch; the page being entered gets its preview first and its sound after. Selecting
// the current page again still calls selPage but skips those four steps.
void KXWindBase::setWidget(int index)
{
    if (index < 0)
        return;
    QWidget *next = pageOf(m_titleBar->getData(index));
    QWidget *current = m_pageStack->currentWidget();
    // Pages hear of hiding and showing only when the current page really changes.
    const bool changes = next && next != current && m_pageStack->indexOf(next) >= 0;
    if (changes && current) {
        openOrCloseSound(current, true);
        openOrClosePreview(current, true);
    }
    if (next && m_pageStack->indexOf(next) >= 0) {
        m_pageStack->setCurrentWidget(next);
        selPage(next, index);
    }
    if (changes) {
        openOrClosePreview(next, false);
        openOrCloseSound(next, false);
    }
}

void KXWindBase::openOrCloseSound(QWidget *page, bool hidden)
{
    if (!page)
        return;
    if (isPage(page, KXPage::LiveView)) {
        if (auto *live = dynamic_cast<KXLiveViewPage *>(page))
            live->openOrCloseSoundForPageChange(hidden);
    } else if (isPage(page, KXPage::RemotePlayback)) {
        if (auto *playback = dynamic_cast<KXPlaybackPage *>(page))
            playback->openOrCloseSoundForPageChange(true);
    }
}

void KXWindBase::openOrClosePreview(QWidget *page, bool hidden)
{
    if (page && isPage(page, KXPage::LiveView)) {
        // The name alone does not prove the type, so a page that merely carries the name is left
        // alone.
        if (auto *live = dynamic_cast<KXLiveViewPage *>(page))
            live->openOrClosePreviewForPageChange(hidden);
    }
}

void KXWindBase::removeTab(int index)
{
    removeTab(index, true);
}

// Takes a page off the stack and its tab off the strip; an index without a stacked page is
// ignored. With release set, widgetRemoved leads to tabClosed, which normally deletes the page
// before this returns, so callers must not keep its pointer. Without release the page lives on,
// still a child of the stack until someone gives it a new parent.
void KXWindBase::removeTab(int index, bool release)
{
    QWidget *page = pageOf(m_titleBar->getData(index));
    if (!page || m_pageStack->indexOf(page) < 0)
        return;
    m_pageStack->removeWidget(page);
    m_titleBar->removeTab(index, false);
    if (release)
        emit widgetRemoved(page);
}

// Works as removeTab does, except that the title bar is told that the tab leaves by a drag.
void KXWindBase::removeDragTab(int index, bool release)
{
    QWidget *page = pageOf(m_titleBar->getData(index));
    if (!page || m_pageStack->indexOf(page) < 0)
        return;
    m_pageStack->removeWidget(page);
    m_titleBar->removeTab(index, true);
    if (release)
        emit widgetRemoved(page);
}

void KXWindBase::tabClosed(QWidget *widget)
{
    if (!widget)
        return;
    // The alarm page outlives its tab: it becomes a direct child of this window and is shown
    // again, with moveAlarmBar emitted in between for its placing.
    if (widget->objectName() == QLatin1String("alarm")) {
        widget->setParent(this);
        emit moveAlarmBar();
        widget->show();
        return;
    }
    if (isPage(widget, KXPage::RemotePlayback)) {
        if (auto *playback = dynamic_cast<KXPlaybackPage *>(widget))
            playback->stopAllPlayBack(true);
    } else if (isPage(widget, KXPage::LiveView)) {
        if (auto *live = dynamic_cast<KXLiveViewPage *>(widget))
            live->doStopAllClicked();
    }
    // The shared page list must drop the address before the page is deleted, or its readers would
    // meet a dangling pointer.
    m_pPages.removeAll(widget);
    widget->setParent(nullptr);
    delete widget;
    if (m_subWindow && m_titleBar->count() == 0) {
        // Leaving the list before closing keeps loops over the sub-windows from meeting a window
        // about to be deleted; removeAllTab also takes the absence as its sign to stop.
        if (s_mainwindow)
            s_mainwindow->m_subWindows.removeAll(this);
        close();
    }
}

// Runs a whole tab drag, from publishing the record to dealing with an unclaimed drop. It returns
// when the drag has ended, since exec blocks in its own event loop.
void KXWindBase::dragWidget(int index)
{
    m_dragData.page = pageOf(m_titleBar->getData(index));
    m_dragData.icon = m_titleBar->getIcon(index);
    m_dragData.text = m_titleBar->getText(index);
    m_dragData.hoverIcon = m_titleBar->getIcon_hover(index);
    if (!m_dragData.page)
        return;
    QWidget *page = m_dragData.page;
    // A window publishes one record at a time, so an older serial is withdrawn before the member
    // gets a new one.
    if (m_dragData.serial)
        dragRecords().remove(m_dragData.serial);
    m_dragData.serial = ++s_nextSerial;
    dragRecords().insert(m_dragData.serial, &m_dragData);
    const quint64 serial = m_dragData.serial;
    // Later steps use this copy, because the member can be refilled while the drag's event loop
    // runs. Its page pointer is guarded and turns null if the page is destroyed meanwhile.
    const KXTabDragData record = m_dragData;
    m_titleBar->setMimeType(QString::fromLatin1(kTabDragFormat));

    auto *drag = new QDrag(this);
    // The picture is taken while the page is still in the stack; removal from the stack hides it.
    drag->setPixmap(page->grab().scaledToHeight(400, Qt::FastTransformation));
    auto *mime = new MimeData<KXTabDragData *>;
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << serial;
    mime->setData(QString::fromLatin1(kTabDragFormat), bytes);
    drag->setMimeData(mime);

    // The tab leaves its strip before the drag starts, so dropping it back on the same window is
    // an ordinary insertion. Release is false because the page must survive the move.
    removeDragTab(index, false);
    if (m_subWindow && m_titleBar->count() == 0) {
        if (s_mainwindow)
            s_mainwindow->m_subWindows.removeAll(this);
        close(); // deletion waits for the end of the drag's own event loop
    }
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    dragRecords().remove(serial);
    // Reset only if the member still belongs to this drag; a newer serial must stay.
    if (m_dragData.serial == serial)
        m_dragData.serial = 0;
    // A strip that accepted the drop already has the page. An ignored drop is what opens a new
    // window, provided the page still exists.
    if (result != Qt::IgnoreAction || !record.page)
        return;

    openInNewWindow(record);
}

KXWindBase *KXWindBase::openInNewWindow(const KXTabDragData &record)
{
    auto *window = new KXWindBase(nullptr, true);
    window->setSubWindowFlag();
    if (s_mainwindow)
        s_mainwindow->m_subWindows.append(window);
    // The new parent takes the page out of the source window's stack, so deleting an emptied
    // source window cannot delete the page with it.
    record.page->setParent(window);
    window->insertTab(0, record.page, record.icon, record.hoverIcon, record.text, true);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (!area.isNull() && !area.contains(window->pos())) {
        // Pulls the top-left corner back inside the right and bottom edges. With an available area
        // of 1920 by 1040 at the origin, bottom() is 1039, so a drop at y 1060 lands at 1036,
        // while an x of 500 stays.
        window->move(qMin(window->x(), area.right() - 3), qMin(window->y(), area.bottom() - 3));
    }
    if (s_mainwindow && s_mainwindow->isVisible())
        window->show();
    return window;
}

void KXWindBase::bringToFront()
{
    // Clearing just the minimised bit lets a maximised window come back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    // Raising alone leaves a window behind the active one under most window managers.
    activateWindow();
}

void KXWindBase::dragInWindow(int index, const QMimeData *dragDate)
{
    // The drop carries a serial, not a pointer, so data from a drag that has ended or from
    // elsewhere finds no record and is ignored.
    KXTabDragData *record = liveDragRecord(dragSerial(dragDate));
    if (!record || !record->page)
        return;
    QWidget *page = record->page;
    page->setParent(this);
    // The limit is not applied, since the tab is moved rather than newly opened.
    insertTab(index, page, record->icon, record->hoverIcon, record->text, false);
}

void KXWindBase::MoveWindow(QPoint point)
{
    if (!m_titleBar->isMaximisedMark())
        move(pos() + point);
}

// A sub-window deletes its pages and closes itself. The main window instead emits
// closeWindowRequest: after the lock bar's confirmation while locked, directly outside
// account-login mode, and otherwise after a question.
void KXWindBase::closeWindBase()
{
    if (m_subWindow) {
        while (m_pageStack->count() > 0) {
            QWidget *page = m_pageStack->widget(0);
            m_pageStack->removeWidget(page);
            m_pPages.removeAll(page);
            page->setParent(nullptr);
            delete page;
        }
        if (s_mainwindow)
            s_mainwindow->m_subWindows.removeAll(this);
        // close() leads back here through closeEvent; by then the stack is empty, and Qt returns
        // at once from a close() on a window already closing, so the recursion ends.
        close();
        return;
    }
    if (isLocked()) {
        // Only the title bar is hidden while locked: the window manager still closes the window.
        const KXLockBarMaker &lock = KXExtensionTable::instance().usersHooks().lockBar;
        // The password stands for the exit question; the windows stay locked while the close runs.
        if (lock.confirmClose && lock.confirmClose(this))
            emit closeWindowRequest();
        return;
    }
    if (!accountLogin()) {
        emit closeWindowRequest();
        return;
    }
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(206)), LoadStringFromID(108), nullptr, true, 0);
    dialog.activateWindow();
    // A result of 0 is the one that lets the exit go ahead; any other leaves the request unsent.
    if (dialog.exec() == 0)
        emit closeWindowRequest();
}

void KXWindBase::minWindBase()
{
    showMinimized();
}

void KXWindBase::showMinResponse()
{
    if (!m_maximised)
        return;
    m_maximised = false;
    // Before any preset there is no normal rectangle to go back to: the window manager's own normal size.
    if (m_normalGeometry.isEmpty()) {
        showNormal();
        return;
    }
    showNormal();
    setGeometry(m_normalGeometry);
}

void KXWindBase::showMaxResponse()
{
    if (m_maximised)
        return;
    m_maximised = true;
    showMaximized();
}

// Unlike showMaxResponse, this maximises even if the flag is already set.
void KXWindBase::maxWindowRespone()
{
    m_maximised = true;
    showMaximized();
}

// Locking swaps the header and disables the current page. The signal goes out first, even without
// a lock bar here, because sub-windows listen to the main window's and lock along with it.
void KXWindBase::LockResponseBase()
{
    emit mApplock();
    const KXLockBarMaker &lock = KXExtensionTable::instance().usersHooks().lockBar;
    if (!m_lockBar)
        return;
    if (lock.clearPwd)
        lock.clearPwd(m_lockBar);
    m_headerStack->setCurrentWidget(m_lockBar);
    if (QWidget *page = m_pageStack->currentWidget())
        page->setEnabled(false);
}

void KXWindBase::UnlockResponseBase()
{
    emit mAppUnlock();
    m_headerStack->setCurrentWidget(m_titleBar);
    if (QWidget *page = m_pageStack->currentWidget())
        page->setEnabled(true);
}

// The visible header is the lock state itself; no separate flag has to be kept in step.
bool KXWindBase::isLocked() const
{
    return m_lockBar && m_headerStack->currentWidget() == m_lockBar;
}

// Sizes the window to a preset and remembers the rectangle for showMinResponse. It is centred only
// if the available area exceeds areaLimit, else placed at the area's top left. For 1024 by 768 on
// 1920 by 1040, 1996800 exceeds 786432, so the offset is 448 and 136.
void KXWindBase::applyPreset(int width, int height, int areaLimit, int actionIndex)
{
    QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
    QPoint at = area.topLeft();
    // The product is formed in 64 bits so that a very large desktop cannot overflow an int.
    if (qint64(area.width()) * area.height() > areaLimit)
        at += QPoint(qAbs(area.width() - width) / 2, qAbs(area.height() - height) / 2);
    m_normalGeometry = QRect(at, QSize(width, height));
    m_maximised = false;
    if (isMaximized())
        showNormal();
    setGeometry(m_normalGeometry);
    m_titleBar->showMaxBtn();
    const QList<QAction *> actions = m_titleBar->sizeActions();
    for (int i = 0; i < actions.size(); ++i) {
        // The check marks are updated with signals blocked, so that setting them does not set off
        // the actions' own handlers.
        const QSignalBlocker blocker(actions[i]);
        actions[i]->setChecked(i == actionIndex);
    }
}

void KXWindBase::show1024768Response()
{
    applyPreset(1024, 768, 786432, 0);
}

void KXWindBase::show1280800Response()
{
    applyPreset(1280, 800, 1024000, 1);
}

void KXWindBase::show19201280Response()
{
    applyPreset(1920, 1080, 2457600, 2);
}

void KXWindBase::closeEvent(QCloseEvent *event)
{
    closeWindBase();
    event->accept();
}

// Closes the tabs after the first by closing index 1 repeatedly, as the rest move up: four tabs
// take three passes. Sub-windows are then emptied one by one.
void KXWindBase::removeAllTab()
{
    while (m_titleBar->count() > 1)
        emit m_titleBar->tabCloseRequested(1);
    while (!m_subWindows.isEmpty()) {
        KXWindBase *window = m_subWindows.first();
        // Closing the last tab takes the window off the list and closes it. Its deletion is
        // deferred by Qt, so the pointer can still be read in this test.
        while (window->m_titleBar->count() > 0 && m_subWindows.contains(window))
            emit window->m_titleBar->tabCloseRequested(0);
        // Also covers a window that had no tabs, which would otherwise stay first in the list and
        // keep the outer loop running.
        m_subWindows.removeAll(window);
    }
}

void KXWindBase::removeAllSubTab()
{
    while (m_titleBar->count() > 0)
        emit m_titleBar->tabCloseRequested(0);
}

QWidget *KXWindBase::getCurrentWidget() const
{
    return m_pageStack->currentWidget();
}

// Appends to the caller's list without clearing it; the result is this window's page count, which
// can be less than the list's length.
int KXWindBase::getAllWidgets(QList<QWidget *> &pages) const
{
    for (int i = 0; i < m_pageStack->count(); ++i)
        pages.append(m_pageStack->widget(i));
    return m_pageStack->count();
}

QString KXWindBase::getWidgetText(QWidget *page) const
{
    QVariant data = pageData(page);
    return m_titleBar ? m_titleBar->getText(data) : QString();
}

void KXWindBase::SetWindowTitle(const QString &title, const QString &subtitle)
{
    m_titleBar->setTitle(title, subtitle);
}

void KXWindBase::SetTitlePixmap(const QString &path)
{
    m_titleBar->SetTitlePixmap(path);
}

// Turns a built window into a sub-window. Call it once per window, as each call adds another pair
// of lock connections to the main window.
void KXWindBase::setSubWindowFlag()
{
    m_subWindow = true;
    setAttribute(Qt::WA_DeleteOnClose);
    // Frameless but managed: an override-redirect window would get no keyboard and float over everything.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The smaller minimum has to come before the geometry: the 1062 by 720 set in SetStyle would
    // otherwise stretch the 800 by 600 rectangle.
    setMinimumSize(kSubWindowWidth, kSubWindowHeight);
    setGeometry(QRect(QCursor::pos(), QSize(kSubWindowWidth, kSubWindowHeight)));
    m_titleBar->fixFirstTab(false);
    m_titleBar->hideUserToolMenu();
    const KXLockBarMaker &lock = KXExtensionTable::instance().usersHooks().lockBar;
    if (m_lockBar && lock.showPicOnly)
        lock.showPicOnly(m_lockBar);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (s_mainwindow) {
        connect(s_mainwindow, &KXWindBase::mApplock, this, &KXWindBase::LockResponseBase);
        connect(s_mainwindow, &KXWindBase::mAppUnlock, this, &KXWindBase::UnlockResponseBase);
    }
}

bool KXWindBase::isBeyondPreViewNum() const
{
    if (!s_mainwindow || !accountLogin())
        return false;
    int count = 0;
    auto countIn = [&count](const KXWindBase *window) {
        for (int i = 0; i < window->m_pageStack->count(); ++i) {
            if (isPage(window->m_pageStack->widget(i), KXPage::LiveView))
                ++count;
        }
    };
    for (const KXWindBase *window : qAsConst(s_mainwindow->m_subWindows))
        countIn(window);
    countIn(this);
    // More than three means that the limit of four is reached: two live views in sub-windows and
    // two in the main window already give true when the main window is asked.
    return count > 3;
}

// Calls come in pairs: after true, the size actions stay silent until false is passed.
void KXWindBase::ShieldSig(bool block)
{
    for (QAction *action : m_titleBar->sizeActions())
        action->blockSignals(block);
}

// Returned by value, so a caller can walk the list while windows close and leave the original.
QList<KXWindBase *> KXWindBase::allSubWindows()
{
    return s_mainwindow ? s_mainwindow->m_subWindows : QList<KXWindBase *>();
}

// Finds the tab by the page's address, which stays valid when tabs are reordered, unlike an index.
void KXWindBase::closePage(QWidget *page)
{
    QVariant data = pageData(page);
    m_titleBar->removeTab(data, false);
}
