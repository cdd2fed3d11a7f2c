// The main window's rules that reach later subsystems through their seams: P2P status events, the page
// calls of device-login mode, and the record folder that the local record schedule page needs.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXEquipmentNet.h"
#include "settings/KXEventTypes.h"
#include "shell/KXExtensionTable.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "support/ShellFixture.h"
#include "shell/TitleBar.h"
#include "devices/devBase.h"
#include "devices/kxDev.h"

namespace {

using kxtest::ShellTest;
using kxtest::TestPage;

/** The devices model as the P2P rule sees it. */
class TestEquipment : public QObject, public KXEquipmentNet
{
public:
    using QObject::QObject;
    // Counts the calls and resets nothing, so a test can compare the number with the statuses it
    // posted.
    void resetP2PNet() override { ++resets; }
    int resets = 0;
};

/** A device object that counts the connection resets it is asked for. */
class TestLink : public kxDev
{
public:
    TestLink() : kxDev(kVendorOwn) {}
    int resetConnect() override
    {
        ++resets;
        return 0;
    }
    int resets = 0;
};

/** A logged-in device's capabilities; only the SD card varies. */
class TestCapabilities : public KXDevParamWrap
{
public:
    // The capability is fixed for the life of the object. A test that needs both answers makes a
    // new object and points the login device at it.
    explicit TestCapabilities(bool sdCard) : m_sdCard(sdCard) {}
    bool isIPCDevice() const override { return true; }
    bool isWirelessDev() const override { return false; }
    bool isSupportHttpUpgrade() const override { return false; }
    bool isSupportFtpUpgrade() const override { return false; }
    bool isIPCSupportSDCard() const override { return m_sdCard; }
    bool isSupportIOAlarm() const override { return true; }
    bool isSupportPir() const override { return true; }

private:
    bool m_sdCard;
};

// Adds two helpers to the shell fixture: one delivers P2P statuses at once, the other answers a
// modal dialog from inside its own event loop.
class MainWindowRules : public ShellTest
{
protected:
    // Posts statuses the way the device layer does and lets the window handle them.
    static void postStatuses(const QStringList &statuses)
    {
        for (const QString &status : statuses) {
            // The new event is handed over and must not be touched afterwards; without a receiver
            // it is deleted inside this call.
            devBase::postP2PNetStatus(
                new QDevDataEvent(KXEvP2PStatus, status.toLatin1().constData(), nullptr, nullptr));
        }
        // Delivers all waiting events of this one type in the order they were posted. The window
        // has handled them when the helper returns, so a test can check the counts without
        // waiting, and other events stay in the queue.
        QCoreApplication::sendPostedEvents(nullptr, kxEventType(KXEvP2PStatus));
    }

    // Answers the next modal dialog frame with result once it is up, noting its title texts.
    void answerNextDialog(ResultType result)
    {
        m_dialogTitles.clear();
        // Polls because the code that opens the dialog does not return until the dialog is
        // finished. The timer has to be started beforehand and then fires inside the dialog's
        // event loop.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, result] {
            // Any other active modal window fails the cast and an unfinished frame is not visible
            // yet; in both cases the next tick looks again.
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            if (!frame || !frame->isVisible())
                return;
            // The titles and the modal state are read before the answer goes out, since the frame
            // may be gone after it.
            for (QLabel *label : frame->getDialogTitle()->findChildren<QLabel *>())
                m_dialogTitles << label->text();
            m_dialogModal = frame->isModal();
            // Deleting the timer directly would destroy it while its own signal is still being
            // handled.
            poll->deleteLater();
            emit static_cast<Widget_DialogBase *>(frame->getMainWidget())->doneRequest(result, nullptr);
        });
        poll->start(10);
    }
    QStringList m_dialogTitles;
    bool m_dialogModal = false;
};

// Account mode resets through the devices model and device-login mode through the login device's
// own connection. The rows are run in both modes with the same expected counts, and the other
// mode's target must stay untouched.
TEST_F(MainWindowRules, LaterP2PSuccessResetsTheDevicesOfEitherMode)
{
    struct Case
    {
        const char *why;
        QStringList statuses;
        int resets;
    };
    // A status resets when it contains "success" in lower case and a status that is not empty came
    // before it. With start, success, lost, success the second and the fourth count, which gives
    // 2. With success, success the first is merely remembered, which gives 1. An empty first
    // status counts as none, so the success after it gives 0.
    const Case cases[] = {
        {"the first status never resets", {"p2p success"}, 0},
        {"a success after another status resets", {"connecting", "p2p success"}, 1},
        {"a second success resets", {"success", "success"}, 1},
        {"each later success resets", {"start", "success", "lost", "success"}, 2},
        {"the match is case-sensitive", {"start", "SUCCESS", "Success"}, 0},
        {"other statuses never reset", {"start", "failed", "timeout"}, 0},
        {"an empty status leaves nothing to compare with", {"", "success"}, 0},
    };
    for (int mode : {0, 1}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(
                QStringLiteral("login type %1: %2").arg(mode).arg(QString::fromLatin1(c.why)).toStdString());
            // Set before the services and the window are created, because both depend on the mode:
            // in mode 1 the equipment factory is not even run.
            Model_ServiceLocator::kx_nLoginType = mode;
            KXExtensionTable::instance().clear();
            // Null again for each row, so in device-login mode it proves that no model was
            // created.
            TestEquipment *equipment = nullptr;
            KXExtensionTable::instance().registerService(
                {QStringLiteral("kx_equipmentModel"),
                 [&equipment](QObject *parent) { return equipment = new TestEquipment(parent); }});
            TestLink link;
            // Creates the services before the window, so the devices model of account mode is
            // there when the first status arrives.
            registry()->createServices();
            MainWindow *main = window();
            // The window makes itself the receiver while it is built; without that the posted
            // statuses would be dropped and the rows that expect 0 would pass for the wrong
            // reason.
            ASSERT_EQ(devBase::p2pNetStatusReceiver(), main);
            DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
            ASSERT_NE(device, nullptr);
            device->m_pDev = &link;

            postStatuses(c.statuses);

            if (mode == 0) {
                ASSERT_NE(equipment, nullptr);
                EXPECT_EQ(equipment->resets, c.resets);
                EXPECT_EQ(link.resets, 0) << "account mode leaves the login device alone";
            } else {
                EXPECT_EQ(equipment, nullptr) << "the devices model is an account-mode service";
                EXPECT_EQ(link.resets, c.resets);
            }
            // The link is local to this row, so the device must let go of it before it is
            // destroyed.
            device->m_pDev = nullptr;
            // The window is destroyed before the registry, whose services it uses. Both are built
            // anew for the next row.
            m_window.reset();
            m_registry.reset();
            EXPECT_EQ(devBase::p2pNetStatusReceiver(), nullptr) << "the window unregisters when it goes";
        }
    }
}

// Has no count to compare; it passes if a status with nothing to reset neither crashes nor leaks.
TEST_F(MainWindowRules, P2PStatusWithoutDevicesOrReceiverIsDropped)
{
    // Account mode with no devices model, device-login mode with no device object: nothing to reset.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Model_ServiceLocator::kx_nLoginType = mode;
        registry()->createServices();
        window();
        // The first status is there so that the second one qualifies for a reset and the code
        // really reaches the missing model or device.
        postStatuses({QStringLiteral("start"), QStringLiteral("success")});
        m_window.reset();
        m_registry.reset();
    }
    // With no receiver the event is deleted at once (the sanitizer sees a leak or a stale post).
    ASSERT_EQ(devBase::p2pNetStatusReceiver(), nullptr);
    postStatuses({QStringLiteral("success")});
}

// Walks through the tabs of device-login mode and counts the calls that the web page and the
// playback page receive on the way.
TEST_F(MainWindowRules, DeviceLoginPageChangesBindTheWebPageAndStopPlayback)
{
    Model_ServiceLocator::kx_nLoginType = 1;
    KXAppSettings *settings = KXAppSettings::instance();
    // The two settings are shared by the whole process, so their values are saved here and put
    // back at the end.
    const QString company = settings->m_strCompanyName;
    const QString language = settings->m_strLanguageCode;
    settings->m_strCompanyName = QStringLiteral("Acme");
    settings->m_strLanguageCode = QStringLiteral("ENU");
    registerPages({0, 1, 11, int(KXPage::RemoteSetting)});
    TestCapabilities sdCard(true);
    // Called for its effect: the registry has to exist before the login device is asked for.
    registry();
    // Must happen before the window is built, since the window decides then whether there is a
    // playback page. Without an SD card the playback pointer below would be null.
    Model_ServiceLocator::getDevForDevLogin()->m_pParamWrap = &sdCard;
    MainWindow *main = window();
    main->resize(1280, 800);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    auto *live = dynamic_cast<TestPage *>(main->deviceLoginLiveView());
    auto *web = dynamic_cast<TestPage *>(main->deviceLoginWebPage());
    auto *playback = dynamic_cast<TestPage *>(main->deviceLoginPlayback());
    auto *config = dynamic_cast<TestPage *>(main->isPageExist(QStringLiteral("System_Config")));
    ASSERT_TRUE(live && web && playback && config);
    TitleBar *bar = main->titleBar();
    // Switches through the title bar, whose entries are looked up by the page pointer they carry.
    // The assertion returns from this lambda only, so after a failed switch the counts of the step
    // are still checked.
    auto select = [&](QWidget *page) {
        bar->setCurrentByData(QVariant::fromValue(static_cast<void *>(page)));
        ASSERT_EQ(main->getCurrentWidget(), page);
    };

    struct Step
    {
        const char *why;
        QWidget *page;
        int webStarts;
        int playbackStops;
    };
    // The numbers are running totals, not the calls of one step. Leaving out the configuration and
    // playback pages, three visits stop playback and two of them, to the web page, also start it
    // again.
    const Step steps[] = {
        {"the web page binds the device and starts", web, 1, 1},
        {"the configuration page stops nothing", config, 1, 1},
        {"the live view stops playback", live, 1, 2},
        {"the playback page itself stops nothing", playback, 1, 2},
        {"the web page is told again on each visit", web, 2, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        select(step.page);
        EXPECT_EQ(web->webStarts.size(), step.webStarts);
        EXPECT_EQ(playback->playbackStops.size(), step.playbackStops);
    }
    // Two visits give two entries, both naming the login device, so it is bound again on each
    // visit and not just on the first.
    EXPECT_EQ(web->webDevices, (QList<DeviceIteminfo *>{device, device}));
    // The recorded start puts its values between bars; the last two are the company name and the
    // language code set above.
    EXPECT_EQ(web->webStarts.first(), QStringLiteral("0|Acme|ENU"));
    EXPECT_EQ(playback->playbackStops, (QList<bool>{false, false, false})) << "record bars stay";
    for (TestPage *page : {live, config})
        EXPECT_TRUE(page->webStarts.isEmpty());
    settings->m_strCompanyName = company;
    settings->m_strLanguageCode = language;
    // The capabilities are a local object, so the pointer to them is cleared before the test ends.
    device->m_pParamWrap = nullptr;
}

// The choice is made while the window is built, so each row needs a new registry and a new window.
TEST_F(MainWindowRules, DeviceLoginOffersRemotePlaybackOnlyWithAnSDCard)
{
    struct Case
    {
        const char *why;
        // False leaves the device without a capability object, which has to give the same tabs as
        // a device that says it has no card.
        bool known;
        bool sdCard;
        QStringList tabs;
    };
    const QStringList fixed = {QStringLiteral("T132"), QStringLiteral("T279"), QStringLiteral("T219")};
    const Case cases[] = {
        {"not logged in yet: no capabilities", false, false, fixed},
        {"a camera without an SD card", true, false, fixed},
        {"a device with an SD card", true, true, fixed + QStringList{QStringLiteral("T216")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Model_ServiceLocator::kx_nLoginType = 1;
        KXExtensionTable::instance().clear();
        registerPages({0, 1, 11, int(KXPage::RemoteSetting)});
        TestCapabilities capabilities(c.sdCard);
        registry();
        DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
        // Set after the registry exists and before the window reads it.
        device->m_pParamWrap = c.known ? &capabilities : nullptr;
        MainWindow *main = window();
        QStringList tabs;
        for (int i = 0; i < main->titleBar()->count(); ++i)
            tabs << main->titleBar()->getText(i);
        // Both lists are sorted, so the test is about which tabs there are and not about their
        // order.
        tabs.sort();
        QStringList expected = c.tabs;
        expected.sort();
        EXPECT_EQ(tabs, expected);
        EXPECT_EQ(main->isPageExist(QStringLiteral("Remote_PlayBack")) != nullptr, c.sdCard);
        EXPECT_EQ(main->deviceLoginPlayback() != nullptr, c.sdCard);
        // The first tab is current after the start, whether or not the playback tab was added.
        EXPECT_EQ(main->titleBar()->currentIndex(), 0);
        device->m_pParamWrap = nullptr;
        m_window.reset();
        m_registry.reset();
        // The page list is static and survives the window, so a row would otherwise find the pages
        // of the row before it.
        KXWindBase::m_pPages.clear();
    }
}

// Opens remote playback and then goes to the live view, by the title bar and by page number. In
// device-login mode leaving for the live view would stop playback; here the recorded list must
// stay empty.
TEST_F(MainWindowRules, AccountModeSelPageTouchesNoPage)
{
    registerPages({0, 1, int(KXPage::RemoteSetting)});
    MainWindow *main = window();
    main->openSubWindow(1);
    main->openSubWindow(0);
    auto *playback = dynamic_cast<TestPage *>(main->isPageExist(QStringLiteral("Remote_PlayBack")));
    ASSERT_NE(playback, nullptr);
    main->titleBar()->setCurrentIndex(0);
    main->openSubWindow(0);
    EXPECT_TRUE(playback->playbackStops.isEmpty()) << "the rule belongs to device-login mode";
    EXPECT_EQ(main->deviceLoginWebPage(), nullptr);
}

// The page opens when a folder is set, when the path dialog is accepted, or when no source is
// registered that could be asked. A source without a folder and without a dialog keeps it closed.
TEST_F(MainWindowRules, RecordSchedulePageNeedsARecordFolder)
{
    struct Case
    {
        const char *why;
        bool source;
        QString folder;
        bool dialogMaker;
        ResultType answer;
        bool dialogShown;
        bool opens;
    };
    // The accepted row opens the page although its source goes on returning an empty folder, so
    // the dialog's result decides and not a second look at the folder. ResultConfirmed is a
    // different result and does not open it.
    const Case cases[] = {
        {"a folder is set: the page opens at once", true, QStringLiteral("/data/rec"), true, ResultAccepted,
         false, true},
        {"no folder, the path dialog accepted", true, QString(), true, ResultAccepted, true, true},
        {"no folder, the path dialog closed", true, QString(), true, ResultClosed, true, false},
        {"no folder, the path dialog confirmed without accepting", true, QString(), true, ResultConfirmed,
         true, false},
        {"no folder and no path dialog registered", true, QString(), false, ResultAccepted, false, false},
        {"no local record subsystem to ask", false, QString(), false, ResultAccepted, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXExtensionTable::instance().clear();
        registerPages({10});
        int dialogsMade = 0;
        if (c.source) {
            KXRecordFolderSource source;
            source.recordDir = [folder = c.folder] { return folder; };
            // Left empty otherwise, which stands for a source that can tell the folder but has no
            // dialog to offer.
            if (c.dialogMaker) {
                source.makePathDialog = [&dialogsMade] {
                    ++dialogsMade;
                    // A bare dialog widget is enough, as the helper ends it by emitting its
                    // doneRequest signal.
                    return new Widget_DialogBase;
                };
            }
            KXExtensionTable::instance().localRecordHooks().recordFolder = source;
        }
        MainWindow *main = window();
        // Must come before the page is opened, because that call returns only after the dialog is
        // answered. It is skipped when no dialog is expected, so that no timer stays behind to
        // answer one in a later row.
        if (c.dialogShown)
            answerNextDialog(c.answer);
        main->openSubWindow(10);
        // Also proves that the dialog is not even made when a folder is set.
        EXPECT_EQ(dialogsMade, c.dialogShown ? 1 : 0);
        if (c.dialogShown) {
            EXPECT_TRUE(m_dialogTitles.contains(QStringLiteral("T1181")))
                << m_dialogTitles.join('|').toStdString();
            EXPECT_TRUE(m_dialogModal);
        }
        QWidget *page = main->isPageExist(QStringLiteral("Local_Record"));
        // Looked up by name right after the call, so the page must already exist when
        // openSubWindow() returns.
        EXPECT_EQ(page != nullptr, c.opens);
        if (page) {
            EXPECT_EQ(main->getCurrentWidget(), page);
        }
        // The window is destroyed and the static page list emptied, so a page opened in one row
        // cannot be found in the next.
        m_window.reset();
        KXWindBase::m_pPages.clear();
    }
}

} // namespace
