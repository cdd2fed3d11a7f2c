// The current account's rights over real device logins: devsim's login answers carry the device account's
// channel masks (patched with --devinfo), an ONVIF entry carries none, and the account's own rows come from
// TChannelRight.
#include <memory>

#include "devices/DeviceIteminfo.h"
#include "users/KXCurUserRight.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "shell/Model_ServiceLocator.h"
#include "UsersFixture.h"
#include "users/kxAccountTableModel.h"
#include "devices/kxChannelData.h"
#include "support/DevsimProcess.h"

namespace kxtest {
namespace {

constexpr int kWaitMs = 30000;
// Value written to TDevice.FactoryType to turn an ordinary entry into an ONVIF one.
constexpr int kOnvifFactory = 3;

using Predicate = bool (KXCurUserRight::*)(kxChannelData *) const;

class CurUserRight : public UsersTest
{
protected:
    // Devices are logged out before the base fixture is torn down. The pointer is tested because a
    // test need not have a device list. The login type is static and would outlive the test, for
    // instance when an assertion ends a case while it is still 1.
    void TearDown() override
    {
        if (m_devices)
            m_devices->LogoutAllDevice();
        Model_ServiceLocator::kx_nLoginType = 0;
        UsersTest::TearDown();
    }

    // Gives nullptr when the device has no channel of that number, so callers assert the result
    // before using it.
    kxChannelData *channel(const QString &device, int number) const
    {
        QList<kxChannelData *> found;
        m_groups->getChsForDev(deviceId(device), found, number);
        return found.value(0, nullptr);
    }

    // Gives the account a row on the device's channel with the flags (LiveView first, LocalPlayBack last).
    void grant(qint64 user, const QString &device, int number, const char *flags)
    {
        // Turns the flag text into SQL values that follow the channel ID, so "10100000" becomes ",
        // 1, 0, 1, 0, 0, 0, 0, 0". The text needs exactly eight characters, one for each flag
        // column in the statement.
        QString values;
        for (const char *f = flags; *f; ++f)
            values += QStringLiteral(", ") + QLatin1Char(*f);
        // The channel's database ID is looked up from device and number by the SELECT. If no
        // channel matches, no row is inserted, so the device has to be added before rights are
        // granted on it.
        sql(QStringLiteral(
                "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
                "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) SELECT %1, ID%2 FROM TGroupChannel "
                "WHERE DeviceID = %3 AND NO = %4")
                .arg(user)
                .arg(values)
                .arg(deviceId(device))
                .arg(number));
    }
};

// 42 channels; the device account may preview channels 0-2 of the base mask and channel 40 (bit 8 of the
// first extension word), play back everything, download nothing, and has PTZ switched off.
const std::vector<std::string> kDevsimRights = {
    "--channels",   "42",        "--devinfo",    "124=07000000", "--devinfo",
    "288=00010000", "--devinfo", "132=00000000", "--devinfo",    "143=00",
};

// Sets up one real login and one ONVIF entry, then asks the rights object about chosen channels as
// the super user and as an ordinary account. Devices, accounts and rows are all written before
// load(), and the questions start after the recorder is online.
TEST_F(CurUserRight, ChannelRightsCombineTheAccountRowWithTheDeviceAccountsMasks)
{
    // Port 0 lets the simulator pick a free port, which is read back through port() when the
    // device entry is added.
    auto recorder = std::make_unique<kxnet_test::DevsimProcess>([] {
        std::vector<std::string> args{"--port", "0", "--user", "admin", "--password", "s3cret"};
        args.insert(args.end(), kDevsimRights.begin(), kDevsimRights.end());
        return args;
    }());
    ASSERT_GT(recorder->port(), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 42, recorder->port()), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Door"), 2, 1), 0);
    // Changed directly in the table and ahead of load(), so that the device list is built with the
    // ONVIF type already in place.
    sql(QStringLiteral("UPDATE TDevice SET FactoryType = %1 WHERE Name = 'Door'").arg(kOnvifFactory));
    const qint64 admin = addAccount(QStringLiteral("admin"), QStringLiteral("a"), 0);
    const qint64 op = addAccount(QStringLiteral("op"), QStringLiteral("o"));
    // The rows are chosen to separate the two sides. Channel 0 has everything, channel 3 has live
    // view that the device mask refuses, and channel 40 tests the extension word. Door 0 has live
    // view and capture but no PTZ. Hall 1 and Door 1 get no row on purpose.
    grant(op, QStringLiteral("Hall"), 0, "11111111");
    grant(op, QStringLiteral("Hall"), 3, "10000000");
    grant(op, QStringLiteral("Hall"), 40, "10000000");
    grant(op, QStringLiteral("Door"), 0, "10100000");
    // A fatal failure inside a helper ends just that helper. The wrapper makes it end the test as
    // well, before the device list is used.
    ASSERT_NO_FATAL_FAILURE(load());
    DeviceIteminfo *hall = m_devices->getDevItemByID(deviceId(QStringLiteral("Hall")));
    ASSERT_TRUE(hall);
    // Only the recorder logs in: the ONVIF entry answers from its factory type alone.
    hall->login(false, QString());
    // The channel masks arrive with the login answer, so no right may be asked for until the
    // device is online.
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline; }, kWaitMs));

    const auto H = [&](int n) { return channel(QStringLiteral("Hall"), n); };
    const auto D = [&](int n) { return channel(QStringLiteral("Door"), n); };
    // A channel that was not found would enter the table as a null pointer and be mistaken for one
    // of the null-channel cases at its end.
    for (int n : {0, 1, 3, 40, 41})
        ASSERT_TRUE(H(n)) << n;
    ASSERT_TRUE(D(0) && D(1));
    struct Case
    {
        const char *why;
        int loginType;
        qint64 account;
        Predicate ask;
        kxChannelData *ch;
        bool allowed;
    };
    // Live view needs both sides: the account's row, which the super user does without, and the
    // device mask. For channel 40 the device side is bit 40 - 32 = 8 of the first extension word;
    // channel 41 would need bit 9, which is clear. For op on channel 3 the row says 1 and the mask
    // 0, so the answer is no. Local playback rests on the account side alone, which is why a null
    // channel still passes for the super user but fails in live view.
    const Case cases[] = {
        {"the super user watches what the device account may watch", 0, admin,
         &KXCurUserRight::isPermissionChannelLiveview, H(0), true},
        {"bit 3 of the preview mask is clear", 0, admin, &KXCurUserRight::isPermissionChannelLiveview, H(3),
         false},
        {"channel 40 uses bit 8 of the first extension word", 0, admin,
         &KXCurUserRight::isPermissionChannelLiveview, H(40), true},
        {"channel 41's bit is clear", 0, admin, &KXCurUserRight::isPermissionChannelLiveview, H(41), false},
        {"an ONVIF channel carries no device rights", 0, admin, &KXCurUserRight::isPermissionChannelLiveview,
         D(1), true},
        {"PTZ is switched off for the device account", 0, admin, &KXCurUserRight::isPermissionChannelPTZCtrl,
         H(0), false},
        {"the backup mask is empty", 0, admin, &KXCurUserRight::isPermissionChannelDownRecord, H(0), false},
        {"playback is allowed on every channel", 0, admin, &KXCurUserRight::isPermissionChannelPlayback,
         H(41), true},
        {"the super user captures without a row", 0, admin, &KXCurUserRight::isPermissionChannelCapture, H(1),
         true},
        {"an ordinary account with its row and the device's right", 0, op,
         &KXCurUserRight::isPermissionChannelLiveview, H(0), true},
        {"an ordinary account's row cannot lift the device's refusal", 0, op,
         &KXCurUserRight::isPermissionChannelLiveview, H(3), false},
        {"channel 40 for an ordinary account with its row", 0, op,
         &KXCurUserRight::isPermissionChannelLiveview, H(40), true},
        {"no row: no live view although the device allows it", 0, op,
         &KXCurUserRight::isPermissionChannelLiveview, H(1), false},
        {"no row: not even capture", 0, op, &KXCurUserRight::isPermissionChannelCapture, H(1), false},
        {"a cleared flag of the row", 0, op, &KXCurUserRight::isPermissionChannelRecord, H(3), false},
        {"an ONVIF channel with the account's live-view flag", 0, op,
         &KXCurUserRight::isPermissionChannelLiveview, D(0), true},
        {"an ONVIF channel without the account's PTZ flag", 0, op,
         &KXCurUserRight::isPermissionChannelPTZCtrl, D(0), false},
        {"an ONVIF channel without a row", 0, op, &KXCurUserRight::isPermissionChannelLiveview, D(1), false},
        {"device-login mode: capture needs no row", 1, op, &KXCurUserRight::isPermissionChannelCapture, H(1),
         true},
        {"device-login mode: local playback needs no row", 1, op,
         &KXCurUserRight::isPermissionChannelLocalplayBack, H(3), true},
        {"a null channel for an ordinary account", 0, op, &KXCurUserRight::isPermissionChannelLocalplayBack,
         nullptr, false},
        {"a null channel's flag-only right for the super user", 0, admin,
         &KXCurUserRight::isPermissionChannelLocalplayBack, nullptr, true},
        {"a null channel's combined right has no device", 0, admin,
         &KXCurUserRight::isPermissionChannelLiveview, nullptr, false},
    };
    // The outer loop sets each account as the current user once, and the inner loop picks out that
    // account's cases.
    for (qint64 account : {admin, op}) {
        // The pointer returned by getUser() is owned here and freed at the end of the round, so
        // the account must stay alive while it is the current user.
        std::unique_ptr<KXUser> user(
            KXUserTable().getUser(account == admin ? QStringLiteral("admin") : QStringLiteral("op")));
        ASSERT_TRUE(user);
        Model_ServiceLocator::setCurUser(user.get());
        for (const Case &c : cases) {
            if (c.account != account)
                continue;
            SCOPED_TRACE(c.why);
            // Set before the rights object is fetched and asked, since the answer depends on it:
            // op has no row on Hall 1 and is refused capture in mode 0 but allowed it in mode 1.
            Model_ServiceLocator::kx_nLoginType = c.loginType;
            // The accessor's type does not offer these predicates directly, so the cast is needed;
            // it gives null if another implementation is in place, which the assertion catches.
            auto *rights = dynamic_cast<KXCurUserRight *>(Model_ServiceLocator::getCurUserRight());
            ASSERT_TRUE(rights);
            EXPECT_EQ((rights->*c.ask)(c.ch), c.allowed);
        }
        Model_ServiceLocator::kx_nLoginType = 0;
        // Cleared before the unique_ptr deletes the account, so the locator is not left pointing
        // at freed memory.
        Model_ServiceLocator::setCurUser(nullptr);
    }
}

// These rights depend on the account object alone, so the accounts are built on the stack and
// neither devices nor stored accounts are involved.
TEST_F(CurUserRight, AccountRightsFollowTheTypeAndTheFunctionFlags)
{
    KXUser admin, op;
    admin.m_nType = 0;
    admin.m_bDeviceOP = admin.m_bLogOP = false; // the super user's flags are not read
    // Type 1 makes this an ordinary account, whose flags do count. The log flag is the one set to
    // true, so a log check that read the device or e-map flag instead would give the wrong answer.
    op.m_nType = 1;
    op.m_bDeviceOP = false;
    op.m_bLogOP = true;
    op.m_bEmapOP = false;
    struct Case
    {
        const char *why;
        KXUser *account;
        bool (KXCurUserRight::*ask)() const;
        bool allowed;
    };
    // Adding and deleting accounts follows the type, with no flag set for it here. The face right
    // has no flag of its own: op is refused it because m_bDeviceOP is false, while the super user
    // has the same flag cleared and is still allowed.
    const Case cases[] = {
        {"the super user may add accounts", &admin, &KXCurUserRight::isPermissionAddUser, true},
        {"an ordinary account may not add accounts", &op, &KXCurUserRight::isPermissionAddUser, false},
        {"an ordinary account may not delete accounts", &op, &KXCurUserRight::isPermissionDeleteUser, false},
        {"the super user's face right ignores its flag", &admin, &KXCurUserRight::isPermissionFaceOP, true},
        {"the face right is kept in DeviceOP", &op, &KXCurUserRight::isPermissionFaceOP, false},
        {"the log right", &op, &KXCurUserRight::isPermissionLogOP, true},
        {"the e-map right", &op, &KXCurUserRight::isPermissionEmapOP, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Model_ServiceLocator::setCurUser(c.account);
        auto *rights = dynamic_cast<KXCurUserRight *>(Model_ServiceLocator::getCurUserRight());
        ASSERT_TRUE(rights);
        EXPECT_EQ((rights->*c.ask)(), c.allowed);
    }
    // Both accounts are locals, so the current user is reset before they go out of scope.
    Model_ServiceLocator::setCurUser(nullptr);
}

} // namespace
} // namespace kxtest
