// The firmware upgrade notice of device-login mode: the FTP answer's judge, the button's picture and
// visibility, and what the upgrade dialog is asked to show.
#include <QJsonDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXDeviceUpdateDialog.h"
#include "shell/KXUpgradeNotice.h"
#include "support/KitWidgetsFixture.h"
#include "widgets/SSToolButton.h"
#include "devices/kxUpgrade.h"

namespace {

// Checks how answers about firmware upgrades are judged, and what a notice built over a tool
// button does with them. The fixture swaps the dialog maker for one that writes each request down
// as a line of text. A test emits an answer on one of the device's signals and then compares the
// button's picture, the offer kept on the device and the recorded lines. Button, capabilities and
// device belong to the fixture and outlive the notices that a test builds one after another, so a
// row sets the state it varies again before its notice is made.
QJsonObject json(const char *text)
{
    // Text that does not parse gives a null document, whose object is empty. A typing error in one
    // of the literals below therefore shows up as a missing field, not as a parse failure.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The flags are plain public members, so a test can change them between two notices while the
// device keeps pointing at the same object.
struct Capabilities : KXDevParamWrap
{
    bool ipc = false, http = false, ftp = false;
    bool isIPCDevice() const override { return ipc; }
    bool isWirelessDev() const override { return false; }
    bool isSupportHttpUpgrade() const override { return http; }
    bool isSupportFtpUpgrade() const override { return ftp; }
    bool isIPCSupportSDCard() const override { return true; }
    bool isSupportIOAlarm() const override { return false; }
    bool isSupportPir() const override { return false; }
};

class UpgradeNotice : public kxtest::KitWidgetsTest
{
protected:
    void SetUp() override
    {
        kxtest::KitWidgetsTest::SetUp();
        // The maker captures the fixture, so TearDown has to unregister it before the fixture
        // goes.
        registerDeviceUpdateDialogMaker([this](const KXDeviceUpdateRequest &request) {
            // Four labels of which the last three are empty are joined to "T574|||"; with the
            // choice and the progress passed, an FTP offer becomes "ftp T574||| +device". An info
            // request becomes a line such as "http info T569".
            m_dialogs << (request.ftp ? QStringLiteral("ftp ") : QStringLiteral("http ")) +
                             (request.info ? QStringLiteral("info ") + request.infoText
                                           : request.labels.join(QLatin1Char('|'))) +
                             // an offer passes the choice and the progress of the device
                             (request.answer && request.progress == &m_device ? QStringLiteral(" +device")
                                                                             : QString());
        });
        m_caps.http = true;
        m_device.m_pParamWrap = &m_caps;
        m_button = new SSToolButton(&m_bar, false);
    }
    void TearDown() override
    {
        registerDeviceUpdateDialogMaker(nullptr);
        // The settings object is shared by the whole process, so a flag set by a case row must not
        // reach the next test.
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, false);
        kxtest::KitWidgetsTest::TearDown();
    }

    QWidget m_bar;
    SSToolButton *m_button = nullptr;
    // Declared before the device that points at it, so it is destroyed after the device.
    Capabilities m_caps;
    DeviceIteminfo m_device;
    QStringList m_dialogs;
};

// Carries no msgType, which is why the FTP judge answers -1 for it. Its two versions differ, while
// those in kEqual match.
const char kNewer[] = R"({"OldVersion":"1.0","NewVersion":"1.2","model":"NVR8","message":"fixes"})";
const char kEqual[] = R"({"OldVersion":"1.2","NewVersion":"1.2","model":"NVR8","message":""})";
const char kFtpOffer[] = R"({"msgType":"getFtpUpgradeInfo","data":{"NewFtpUpgradeFile":1}})";
const char kFtpNothing[] = R"({"msgType":"getFtpUpgradeInfo","data":{"NewFtpUpgradeFile":0}})";

} // namespace

// Follows both halves of the FTP path: createData turns the raw status answer into an object of
// the same shape as kFtpOffer, and analysisData reduces such an object to a number.
TEST(UpgradeRecord, FtpAnswersAreReadAndJudged)
{
    struct Case
    {
        const char *why;
        const char *answer;
        int file; // NewFtpUpgradeFile made from the answer
    };
    // Cut to 32 bits, 5000000000 would become 705032704. Expecting 0 proves that a number out of
    // range is dropped and not wrapped into a false offer.
    const Case made[] = {
        {"status 1", R"({"status":1})", 1},
        {"no status", R"({"other":1})", 0},
        {"status as text", R"({"status":"1"})", 0},
        {"status beyond 32 bits", R"({"status":5000000000})", 0},
        {"not JSON", "status=1", 0},
    };
    for (const Case &c : made) {
        SCOPED_TRACE(c.why);
        kxUpgrade upgrade;
        const QJsonObject info = upgrade.createData(QString::fromLatin1(c.answer));
        // The type is set even for an answer that could not be read, so the judge reports 0
        // (nothing new) for it and not -1.
        EXPECT_EQ(info.value(QStringLiteral("msgType")).toString(), QStringLiteral("getFtpUpgradeInfo"));
        EXPECT_EQ(kxUpgrade::analysisData(info), c.file);
        EXPECT_EQ(upgrade.m_ftpInfo, info);
    }
    struct Judged
    {
        const char *why;
        const char *info;
        // 1 is an offer, 0 an FTP answer without one, and -1 an object that is not an FTP upgrade
        // answer at all.
        int result;
    };
    const Judged judged[] = {
        {"offer", kFtpOffer, 1},
        {"nothing new", kFtpNothing, 0},
        {"no file number", R"({"msgType":"getFtpUpgradeInfo","data":{}})", 0},
        {"type in other letter case", R"({"msgType":"GetFtpUpgradeInfo","data":{"NewFtpUpgradeFile":1}})", -1},
        {"no type", R"({"data":{"NewFtpUpgradeFile":1}})", -1},
        {"HTTP answer", kNewer, -1},
    };
    for (const Judged &c : judged) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kxUpgrade::analysisData(json(c.info)), c.result);
    }
}

// An offer that arrives from an automatic check is kept and changes the picture; one that was
// requested goes straight to a dialog and leaves neither trace. Without an offer, the automatic
// check stays silent and the requested one shows an info text.
TEST_F(UpgradeNotice, AnswersSetThePictureKeepOffersAndAskForDialogs)
{
    struct Case
    {
        const char *why;
        bool automatic;
        bool ftp;
        const char *answer;
        // With this flag an automatic offer is kept as usual and its dialog opens at once as well.
        bool pemra;
        const char *picture;
        bool kept;
        QString dialog; // empty: no dialog
    };
    // NVR8 comes from the answer's model and the last label from its message. The FTP answer has
    // neither field.
    const QString httpOffer = QStringLiteral("http The current device type is NVR8|T571|T572|fixes +device");
    const Case cases[] = {
        {"automatic HTTP, newer", true, false, kNewer, false, KXUpgradeNotice::kOfferPicture, true, {}},
        {"automatic HTTP, newer, variant opens at once", true, false, kNewer, true, KXUpgradeNotice::kOfferPicture,
         true, httpOffer},
        {"automatic HTTP, equal", true, false, kEqual, false, KXUpgradeNotice::kNormalPicture, false, {}},
        {"requested HTTP, newer", false, false, kNewer, false, KXUpgradeNotice::kNormalPicture, false, httpOffer},
        {"requested HTTP, equal", false, false, kEqual, false, KXUpgradeNotice::kNormalPicture, false,
         QStringLiteral("http info T569")},
        {"automatic FTP, offer", true, true, kFtpOffer, false, KXUpgradeNotice::kOfferPicture, true, {}},
        {"requested FTP, offer", false, true, kFtpOffer, false, KXUpgradeNotice::kNormalPicture, false,
         QStringLiteral("ftp T574||| +device")},
        {"automatic FTP, nothing", true, true, kFtpNothing, false, KXUpgradeNotice::kNormalPicture, false, {}},
        {"requested FTP, nothing", false, true, kFtpNothing, false, KXUpgradeNotice::kNormalPicture, false,
         QStringLiteral("http info T549")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXAppSettings::instance()->setFlag(KXAppSettings::customerPemra, c.pemra);
        m_dialogs.clear();
        // The device outlives the notice of a row. Without this, an offer kept by one row would
        // fail the comparison in a later row that expects an empty object.
        m_device.m_upgrade.m_pendingInfo = QJsonObject();
        // The answer does not tell who asked for it; the same kNewer is kept or shown depending on
        // this flag.
        m_device.m_upgrade.m_bAutoCheck = c.automatic;
        KXUpgradeNotice notice(m_button, &m_device, nullptr);
        if (c.ftp)
            emit m_device.FtpUpgradeData(json(c.answer));
        else
            emit m_device.upgradeByDevLogin(json(c.answer));
        EXPECT_EQ(notice.picture(), QLatin1String(c.picture));
        EXPECT_EQ(m_device.m_upgrade.m_pendingInfo, c.kept ? json(c.answer) : QJsonObject());
        EXPECT_EQ(m_dialogs, c.dialog.isEmpty() ? QStringList() : QStringList{c.dialog});
    }
}

// The first click uses up the kept offer: its dialog opens without a new answer, the picture
// returns to normal and the automatic flag drops to 0. Because of that 0, the answer after the
// second click counts as requested and opens the T549 info, where an automatic check would have
// stayed silent.
TEST_F(UpgradeNotice, FirstClickShowsTheKeptOfferALaterOneAsksTheDevice)
{
    KXUpgradeNotice notice(m_button, &m_device, nullptr);
    m_device.m_upgrade.m_bAutoCheck = 1;
    m_device.m_upgrade.m_nUpgradeKind = 1;
    emit m_device.FtpUpgradeData(json(kFtpOffer));
    ASSERT_EQ(notice.picture(), QLatin1String(KXUpgradeNotice::kOfferPicture));
    ASSERT_TRUE(m_dialogs.isEmpty());

    m_button->click();
    EXPECT_EQ(m_dialogs, QStringList{QStringLiteral("ftp T574||| +device")});
    EXPECT_EQ(notice.picture(), QLatin1String(KXUpgradeNotice::kNormalPicture));
    EXPECT_EQ(m_device.m_upgrade.m_bAutoCheck, 0);

    m_button->click();
    EXPECT_EQ(m_dialogs.size(), 1) << "the second click asks the device; its answer opens the next dialog";
    emit m_device.FtpUpgradeData(json(kFtpNothing));
    EXPECT_EQ(m_dialogs.last(), QStringLiteral("http info T549"));
}

TEST_F(UpgradeNotice, IpCamerasAndDevicesWithoutCapabilitiesGetNoButton)
{
    struct Case
    {
        const char *why;
        bool capabilities;
        bool ipc;
        bool http;
        bool ftp;
        bool shown;
    };
    const Case cases[] = {
        {"HTTP upgrade", true, false, true, false, true},
        {"FTP upgrade", true, false, false, true, true},
        {"no upgrade offered", true, false, false, false, false},
        {"an IP camera", true, true, true, true, false},
        {"no capability object yet", false, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_caps.ipc = c.ipc;
        m_caps.http = c.http;
        m_caps.ftp = c.ftp;
        // In the row without an object the HTTP and FTP flags are true, so the missing pointer
        // alone has to hide the button.
        m_device.m_pParamWrap = c.capabilities ? &m_caps : nullptr;
        KXUpgradeNotice notice(m_button, &m_device, nullptr);
        // The bar is not shown in this test, so isVisible() would be false for a button that is
        // not hidden as well; isHidden() reads the button's own state.
        EXPECT_EQ(!m_button->isHidden(), c.shown);
    }
    m_device.m_nDevType = DeviceIteminfo::kIpCameraType;
    // With 0 both answers count as requested and would open a dialog, so an empty list shows that
    // they were really ignored.
    m_device.m_upgrade.m_bAutoCheck = 0;
    KXUpgradeNotice notice(m_button, &m_device, nullptr);
    emit m_device.upgradeByDevLogin(json(kNewer));
    emit m_device.FtpUpgradeData(json(kFtpOffer));
    EXPECT_TRUE(m_dialogs.isEmpty()) << "answers about an IP camera are ignored";
}
