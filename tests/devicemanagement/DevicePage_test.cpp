// The device management page in the main window on an X server of its own, over the devices model and the
// group tree of a temporary database: the home tile opens it (clicked with xdotool), each tab passes its
// page shot, the first tab is the device table, and one waiting dialog serves every request. The LAN search
// tab's first search runs in a network namespace of the test's own (ctest kxdevicemanagement_lan),
// against devsim.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include "support/ClientStyleSheet.h"
#include "support/DeviceModelFixture.h"
#include "shell/HomeToolButton.h"
#include "devicemanagement/KXEquipmentmanagement.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXHomepage.h"
#include "devicemanagement/KXOnlineDevicesModel.h"
#include "settings/KXUser.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "support/PageShot.h"
#include "widgets/ResFun.h"
#include "widgets/WaitingDialog.h"
#include "devicemanagement/Widget_Device_Online.h"
#include "support/DevsimProcess.h"
#include "devicemanagement/widget_device_group.h"
#include "devicemanagement/widget_device_table.h"
#include "support/Xdotool.h"

namespace {

using kxtest::DeviceModelTest;
using kxtest::waitUntil;

constexpr int kWaitMs = 20000;

class DevicePage : public DeviceModelTest
{
protected:
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Cam"), 2), 0);
        ASSERT_NO_FATAL_FAILURE(load());
    }
    void TearDown() override
    {
        m_window.reset();
        Model_ServiceLocator::setCurUser(nullptr);
        DeviceModelTest::TearDown();
    }

    /** The main window with the home page, the page registered as the program registers it. */
    MainWindow *openMainWindow()
    {
        KXExtensionTable::instance().usersHooks().rightsMaker = [](KXUser *) {
            return new kxtest::AllRights;
        };
        KXExtensionTable::instance().registerPageMaker(KXPage::DeviceManagement, [this](QWidget *parent) {
            return new KXEquipmentmanagement(m_devices.get(), m_groups.get(), KXRemoteSettingMaker(), parent);
        });
        m_super.m_nType = 0;
        Model_ServiceLocator::setCurUser(&m_super);
        MainWindow *main = window();
        main->setGeometry(0, 0, 1280, 800);
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        return main;
    }

    KXUser m_super;
};

using DevicePageNs = DevicePage;

// Under the client's style sheet, with the device row chosen: the tabs' every title reads whole (the header
// sections fit their titles beside the sort arrow) and the chosen row's text reads on its colour.
TEST_F(DevicePage, TheHomeTileOpensThePageWhoseTabsPassTheirShots)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    MainWindow *main = openMainWindow();
    HomeToolButton *tile = main->homePage()->tile(int(KXPage::DeviceManagement));
    ASSERT_TRUE(tile->isVisible());
    ASSERT_TRUE(kxtest::clickOn(tile));
    KXEquipmentmanagement *page = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            page =
                qobject_cast<KXEquipmentmanagement *>(main->isPageExist(QStringLiteral("Device_Management")));
            return page && page->isVisible();
        },
        kWaitMs));
    EXPECT_EQ(page->tabWidget()->currentWidget(), page->deviceTable()) << "the first tab is the device table";

    struct Tab
    {
        QWidget *widget;
        const char *name;
        QStringList expected;
    };
    const Tab tabs[] = {
        {page->deviceTable(), "device-table", {QStringLiteral("tabWidget"), QStringLiteral("tableView")}},
        {page->groupEditor(),
         "group-editor",
         {QStringLiteral("tabWidget"), QStringLiteral("m_pTreeView"), QStringLiteral("m_chTableView")}},
    };
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const Tab &tab : tabs) {
        SCOPED_TRACE(tab.name);
        page->tabWidget()->setCurrentWidget(tab.widget);
        ASSERT_TRUE(waitUntil([&] { return tab.widget->isVisible(); }, kWaitMs));
        if (tab.widget == page->deviceTable())
            page->deviceTable()->tableView()->selectRow(0);
        const kxtest::PageShot shot = kxtest::PageShot::take(main);
        const QStringList faults = shot.check(dir, QStringLiteral("device-page-%1").arg(tab.name),
                                              tab.expected, kxtest::PageShot::Checks::ShownAndLegible);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        if (tab.widget == page->groupEditor()) {
            EXPECT_TRUE(shot.named(QStringLiteral("tablebtn")).isEmpty()) << "a hidden control shows";
        }
    }
}

TEST_F(DevicePage, OneWaitingDialogAtATimeAndAStopWithoutOneDoesNothing)
{
    KXEquipmentmanagement page(m_devices.get(), m_groups.get(), KXRemoteSettingMaker());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.stopWaitForDialg(); // nothing shown: nothing happens
    EXPECT_EQ(page.waitingDialog(), nullptr);

    // The table asks first; while its dialog is up the group editor asks too and continues at once; the
    // next stop closes the shown dialog, and only then does the table's request return.
    bool secondReturned = false;
    WaitingDialog *shown = nullptr;
    QPoint centre;
    QTimer::singleShot(0, &page, [&] {
        shown = page.waitingDialog();
        if (shown)
            centre = shown->geometry().center();
        emit page.groupEditor()->StartWaitForDialgRequest(10, 10);
        secondReturned = true;
        EXPECT_EQ(page.waitingDialog(), shown) << "a second dialog";
        emit page.groupEditor()->StopWaitForDialgRequest();
    });
    emit page.deviceTable()->StartWaitForDialgRequest(400, 300);
    EXPECT_TRUE(secondReturned);
    ASSERT_NE(shown, nullptr);
    EXPECT_LE((centre - QPoint(400, 300)).manhattanLength(), 2);
    EXPECT_EQ(page.waitingDialog(), nullptr);
}

TEST_F(DevicePageNs, TheFirstSwitchToTheLanTabSearchesOnceAndItsShotPasses)
{
    ASSERT_NE(std::getenv("KX_IN_NETNS"), nullptr)
        << "runs inside a network namespace (ctest kxdevicemanagement_lan)";
    kxnet_test::DevsimProcess devsim({"--port", "0", "--user", "admin", "--password", "s3cret",
                                      "--udp-address", "0.0.0.0", "--udp-port", "9333", "--mac",
                                      "AA:00:00:00:00:31"});
    ASSERT_GT(devsim.port(), 0);
    KXOnlineDevicesModel results;
    KXEquipmentmanagement page(m_devices.get(), m_groups.get(), KXRemoteSettingMaker());
    page.setGeometry(0, 0, 1180, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSignalSpy searches(page.lanSearch(), &Widget_Device_Online::StartWaitForDialgRequest);
    ASSERT_EQ(page.lanSearch()->m_bNeedRefresh, 1);

    // The switch runs the search under the waiting dialog, which its end closes.
    page.tabWidget()->setCurrentWidget(page.lanSearch());
    EXPECT_EQ(searches.size(), 1);
    ASSERT_TRUE(
        waitUntil([&] { return !page.lanSearch()->isSearching() && !page.waitingDialog(); }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return results.rowCount() >= 1; }, kWaitMs)) << "devsim not found";

    page.tabWidget()->setCurrentWidget(page.groupEditor());
    page.tabWidget()->setCurrentWidget(page.lanSearch());
    EXPECT_EQ(searches.size(), 1) << "a later switch searched again";

    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const kxtest::PageShot shot = kxtest::PageShot::take(&page);
    const QStringList faults =
        shot.check(dir, QStringLiteral("device-page-lan-search"), {QStringLiteral("tabWidget")});
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

} // namespace
