// A page in a window of its own that the maximised main window covers comes to the front when its home tile
// is chosen. Runs under a window manager (kxshell_window_front), whose stacking order and active window are
// what the operator sees.
#include <QApplication>
#include <QProcess>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/KXWindBase.h"
#include "shell/MainWindow.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"

namespace {

// The client windows of the display, bottom to top, as the window manager stacks them.
QList<WId> stackingOrder()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000))
        return {};
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
    QList<WId> ids;
    for (const QString &id : out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << WId(id.trimmed().toULongLong(nullptr, 16));
    return ids;
}

bool onTop(const QWidget *window)
{
    const QList<WId> order = stackingOrder();
    return !order.isEmpty() && order.last() == window->winId() && QApplication::activeWindow() == window;
}

class PageWindowFront : public kxtest::ShellTest
{
protected:
    void TearDown() override
    {
        if (m_window) {
            for (KXWindBase *sub : QList<KXWindBase *>(m_window->subWindows()))
                sub->closeWindBase();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kxtest::ShellTest::TearDown();
    }
};

TEST_F(PageWindowFront, TileRaisesAndActivatesTheCoveredPageWindow)
{
    if (!qEnvironmentVariableIsSet("KX_WM_TEST"))
        GTEST_SKIP() << "runs as kxshell_window_front under a window manager";
    registerPages({1});
    MainWindow *main = window();
    main->showMaxReq();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->openSubWindow(1);
    const QString name = MainWindow::pageName(1);
    QWidget *page = main->isPageExist(name);
    ASSERT_NE(page, nullptr);

    // The page moves into a window of its own, as a tab dropped on the desktop does.
    TitleBar *bar = main->titleBar();
    int index = -1;
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->getData(i).value<void *>() == page)
            index = i;
    }
    ASSERT_GE(index, 0);
    KXWindBase::KXTabDragData record;
    record.page = page;
    record.text = bar->getText(index);
    main->removeDragTab(index, false);
    KXWindBase *sub = KXWindBase::openInNewWindow(record);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));

    // The operator goes back to the main window, which covers the page window.
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(kxtest::waitUntil([main] { return onTop(main); }, 10000)) << "the main window is not on top";
    ASSERT_TRUE(sub->geometry().intersects(main->geometry()));

    // Its tile brings it forward.
    main->openSubWindow(1);
    EXPECT_TRUE(kxtest::waitUntil([sub] { return onTop(sub); }, 10000))
        << "the page window stays behind the main window";
    EXPECT_EQ(sub->pageStack()->currentWidget(), page);
    EXPECT_EQ(main->isPageExist(name), page) << "no second copy of the page";
}

} // namespace
