// A real pointer (xdotool) drags a page tab out of the main window into a window of its own and back.
#include <QProcess>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/KXTab.h"
#include "shell/KXWindBase.h"
#include "shell/MainWindow.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"

namespace {

class TabDrag : public kxtest::ShellTest
{
protected:
    void TearDown() override
    {
        if (m_pointer.state() != QProcess::NotRunning) {
            m_pointer.kill();
            m_pointer.waitForFinished(2000);
        }
        if (m_window) {
            for (KXWindBase *sub : QList<KXWindBase *>(m_window->subWindows()))
                sub->closeWindBase();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kxtest::ShellTest::TearDown();
    }

    // Presses on from, leaves the strip downwards in small steps, travels to to, and releases there.
    void dragWithPointer(QPoint from, QPoint to)
    {
        QStringList script{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"),
                           QStringLiteral("1")};
        auto step = [&script](QPoint at, const char *pause) {
            script << QStringLiteral("sleep") << QString::fromLatin1(pause) << QStringLiteral("mousemove")
                   << QString::number(at.x()) << QString::number(at.y());
        };
        for (int dy = 8; dy <= 96; dy += 8)
            step(from + QPoint(0, dy), "0.05");
        const QPoint out = from + QPoint(0, 96);
        for (int i = 1; i <= 10; ++i)
            step(out + (to - out) * i / 10, "0.1");
        step(to + QPoint(2, 0), "0.3");
        step(to, "0.3");
        script << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
               << QStringLiteral("1");
        m_pointer.start(QStringLiteral("xdotool"), script);
        ASSERT_TRUE(m_pointer.waitForStarted(5000)) << "xdotool is installed by scripts/install-deps.sh";
    }

    bool pointerDone(int deadlineMs)
    {
        return kxtest::waitUntil([this] { return m_pointer.state() == QProcess::NotRunning; }, deadlineMs);
    }

    static QPoint centreOfTab(TitleBar *bar, int index)
    {
        return bar->mapToGlobal(bar->tabRect(index).center());
    }

    QProcess m_pointer;
};

TEST_F(TabDrag, OutIntoANewWindowAndBackAtTheMarker)
{
    // The pointer is the display's own: this runs on a display of its own (kxshell_pointer_drag), where no
    // other test's window can lie under the drop.
    if (!qEnvironmentVariableIsSet("KX_POINTER_TEST"))
        GTEST_SKIP() << "runs as kxshell_pointer_drag on a display of its own";
    registerPages({1, 2});
    MainWindow *main = window();
    main->setGeometry(0, 0, 1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->openSubWindow(1);
    main->openSubWindow(2);
    TitleBar *bar = main->titleBar();
    ASSERT_TRUE(kxtest::tabsSettled(bar));
    ASSERT_EQ(bar->count(), 3);
    QWidget *page = main->isPageExist(QStringLiteral("Local_PlayBack"));
    ASSERT_EQ(bar->getText(1), QStringLiteral("T1148"));

    // Out: dropped on the empty desktop, the page gets a window of its own at the pointer.
    const QPoint desktop(1500, 900);
    dragWithPointer(centreOfTab(bar, 1), desktop);
    ASSERT_TRUE(pointerDone(20000));
    ASSERT_TRUE(kxtest::waitUntil([main] { return main->subWindows().size() == 1; }, 5000));
    KXWindBase *sub = main->subWindows().first();
    ASSERT_TRUE(kxtest::waitUntil([sub] { return sub->isVisible(); }, 5000));
    EXPECT_EQ(sub->size(), QSize(KXWindBase::kSubWindowWidth, KXWindBase::kSubWindowHeight));
    EXPECT_EQ(sub->pos(), desktop);
    EXPECT_TRUE(sub->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(sub->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_EQ(sub->pageStack()->indexOf(page), 0);
    EXPECT_EQ(page->window(), sub);
    EXPECT_EQ(bar->count(), 2);
    ASSERT_TRUE(kxtest::tabsSettled(bar));

    // Back: dropped on the main strip's left half of its second tab, it lands at position 1.
    TitleBar *subBar = sub->titleBar();
    ASSERT_EQ(subBar->count(), 1);
    const QRect target = bar->tabRect(1);
    const QPoint marker = bar->mapToGlobal(QPoint(target.left() + 6, target.center().y()));
    QPointer<KXWindBase> guard(sub);
    dragWithPointer(centreOfTab(subBar, 0), marker);
    ASSERT_TRUE(pointerDone(20000));
    ASSERT_TRUE(kxtest::waitUntil([bar] { return bar->count() == 3; }, 5000));
    EXPECT_EQ(bar->getText(1), QStringLiteral("T1148"));
    EXPECT_EQ(bar->getText(2), QStringLiteral("T216"));
    EXPECT_EQ(page->window(), main);
    EXPECT_EQ(main->getCurrentWidget(), page);
    EXPECT_FALSE(bar->dropMarker()->isVisible());
    EXPECT_TRUE(main->subWindows().isEmpty()) << "the emptied window closed";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(KXWindBase::m_pPages.size(), 2);
}

} // namespace
