/*
 * Turns the open live-view pages into one record per window and builds pages and windows back from
 * such records. Saving walks the shared list KXWindBase::m_pPages twice, first to collect the
 * distinct windows and then to put each live-view page under its window's record. Restoring goes
 * record by record, takes the main window or makes a sub-window, and sends the pages through
 * MainWindow::openPage(), which fills the shared list again.
 */
#include "KXWindowsStatus.h"

#include <QWidget>

#include "widgets/CXmlLanguage.h"
#include "KXExtensionTable.h"
#include "preview/KXLiveViewPage.h"
#include "MainWindow.h"
#include "Model_ServiceLocator.h"
#include "TitleBar.h"
#include "Widget_Status.h"

namespace {

constexpr int kLiveViewType = 1;

KXWindBase *windowOf(QWidget *page)
{
    return qobject_cast<KXWindBase *>(page->window());
}

} // namespace

void KXWindowsStatus::saveWindowsStatus(MainWindow *)
{
    if (Model_ServiceLocator::kx_nLoginType != 0)
        return;
    // The two lists run in parallel: records[i] describes windows[i]. The second pass finds a
    // page's record through the index of its window, so they must grow together.
    QList<KXWindBase *> windows;
    QList<WindowStatus> records;
    for (QWidget *page : qAsConst(KXWindBase::m_pPages)) {
        KXWindBase *window = page->objectName() == kxPageName(KXPage::LiveView) ? windowOf(page) : nullptr;
        if (!window || windows.contains(window))
            continue;
        WindowStatus record;
        // The geometry without maximising is kept, and the maximised state goes into a flag of its
        // own, so a restored window still has a normal size to return to.
        record.windowGeometry = window->normalGeometry();
        record.isFullScreen = window->isMaximisedFlag();
        record.isCurWindow = window->isActiveWindow();
        record.isMainWindow = !window->isSubWindow();
        record.maxTabIndex = window->titleBar() ? window->titleBar()->count() - 1 : -1;
        windows.append(window);
        records.append(record);
    }
    if (records.isEmpty())
        return;
    for (int i = 0; i < KXWindBase::m_pPages.size(); ++i) {
        QWidget *page = KXWindBase::m_pPages.at(i);
        KXWindBase *window = page->objectName() == kxPageName(KXPage::LiveView) ? windowOf(page) : nullptr;
        if (!window)
            continue;
        ViewStatus view;
        view.viewType = kLiveViewType;
        TitleBar *strip = window->titleBar();
        // A tab carries the address of its page as its data, so the page is current when the
        // selected tab holds this very pointer.
        view.isCurView = strip && strip->getData(strip->currentIndex()).value<void *>() == page;
        // The order is the position in the shared list, which also holds other pages: live views
        // at positions 0 and 2 get 0 and 2, not 0 and 1.
        view.order = i;
        MainViewStatus grid;
        if (auto *live = dynamic_cast<KXLiveViewPage *>(page))
            live->getLastStatus(grid);
        view.mainViews.append(grid);
        records[windows.indexOf(window)].views.append(view);
    }
    Widget_Status::saveWidgetsStatus(records);
}

void KXWindowsStatus::restoreWindowsStatus(MainWindow *window)
{
    if (Model_ServiceLocator::kx_nLoginType != 0 || !window)
        return;
    const KXPageMaker maker = KXExtensionTable::instance().pageMaker(KXPage::LiveView);
    if (!maker)
        return;
    const KXPageRow &liveRow = *kxPageRow(KXPage::LiveView);
    const QList<WindowStatus> records = Widget_Status::readWidgetsStatus();
    for (const WindowStatus &record : records) {
        KXWindBase *target = window;
        if (!record.isMainWindow) {
            target = new KXWindBase(nullptr, true);
            target->setSubWindowFlag();
            window->subWindows().append(target);
            target->setGeometry(record.windowGeometry);
            if (record.isFullScreen)
                target->maxWindowRespone();
            target->hide();
        }
        int current = 0;
        // Counts only the pages that were really opened. With three saved views, the first refused
        // and the third current, current ends as 1.
        int restored = 0;
        for (const ViewStatus &view : record.views) {
            if (view.viewType != kLiveViewType)
                continue;
            QWidget *page = maker(target);
            if (!page)
                continue;
            // The call goes to the main window, but openPage() adds the tab to the window that is
            // the page's parent, here target.
            window->openPage(page, QString::fromLatin1(liveRow.objectName), kxPageTabIcon(liveRow),
                             kxPageTabIconOn(liveRow), LoadStringFromID(liveRow.titleId));
            // The pointer may already be dead here, so it is only compared with the list entries
            // and not dereferenced.
            if (!KXWindBase::m_pPages.contains(page))
                continue; // refused: it was deleted
            if (auto *live = dynamic_cast<KXLiveViewPage *>(page)) {
                for (MainViewStatus grid : view.mainViews)
                    live->restoreLastStatus(grid);
            }
            if (view.isCurView)
                current = restored;
            ++restored;
        }
        if (target->titleBar())
            target->titleBar()->setCurrentIndex(current);
    }
}
