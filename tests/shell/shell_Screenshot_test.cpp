// The main window with its home page as the operator first sees it: a screenshot with the real string
// table and pictures, and an empty checking report.
#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "shell/HomeToolButton.h"
#include "widgets/KXCheckingMode.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "settings/KXUser.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"

namespace {

class Screenshot : public kxtest::ShellTest
{
protected:
    void TearDown() override
    {
        // The current user is a local of the test's body and no longer exists here, so the pointer
        // is cleared before the base class tears down the rest.
        Model_ServiceLocator::setCurUser(nullptr);
        // Repeated here because a failed ASSERT leaves the body early, and the mode would stay on
        // for later tests.
        KXCheckingMode::disable();
        KXCheckingMode::clear();
        kxtest::ShellTest::TearDown();
    }
};

TEST_F(Screenshot, MainWindowWithTheHomePage)
{
    // The strings are loaded before the window is built, so its texts come from the real table.
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    registerPages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    KXExtensionTable::instance().usersHooks().rightsMaker = [](KXUser *) { return new kxtest::AllRights; };
    KXUser super;
    super.m_nType = 0;
    Model_ServiceLocator::setCurUser(&super);
    KXCheckingMode::clear();
    // On before the services and the window are made, so that the strings and pictures they ask
    // for are checked.
    KXCheckingMode::enable();
    registry()->createServices();
    MainWindow *main = window();
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Keeps the event loop running so that pending layout and painting are done before the grab.
    QTest::qWait(300);
    const QImage shot = main->grab().toImage();
    KXCheckingMode::disable();
    EXPECT_TRUE(KXCheckingMode::report().isEmpty()) << KXCheckingMode::report().join(QLatin1Char('\n')).toStdString();

    EXPECT_GE(shot.width(), MainWindow::kMinWidth);
    EXPECT_GE(shot.height(), MainWindow::kMinHeight);
    EXPECT_EQ(main->titleBar()->height(), 56);
    KXHomepage *home = main->homePage();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(main->getCurrentWidget(), home);
    for (int kind = 0; kind < 14; ++kind) {
        SCOPED_TRACE(kind);
        // Kind 12 stays hidden even though its page is registered and the user holds all rights.
        EXPECT_EQ(home->tile(kind)->isVisible(), kind != 12);
        EXPECT_EQ(home->tile(kind)->size(), QSize(114, 136)) << "tiles take their picture's size";
    }
    const QString dir = QStringLiteral(KX_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/shell-main-window.png")));
}

} // namespace
