// The firmware information query of a device entry goes out through its device object's handle and the
// qt_* dispatch to a devsim; the FTP kind's answer comes back to the entry as FtpUpgradeData.
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DeviceIteminfo.h"
#include "KXDevParamWrap.h"
#include "KXDeviceLink.h"
#include "KitWidgetsFixture.h"
#include "support/LoggedInDevice.h"

namespace {

// The device object as far as the entry uses it: the vendor and the handle of a device logged in to devsim.
class DeviceObject : public KXDeviceLink
{
public:
    explicit DeviceObject(kx_device_handle handle) : m_handle(handle) {}
    void resetP2PNet() override {}
    int vendorType() const override { return 0; }
    kx_device_handle deviceHandle() const override { return m_handle; }

private:
    kx_device_handle m_handle;
};

class UpgradeKinds : public KXDevParamWrap
{
public:
    UpgradeKinds(bool http, bool ftp) : m_http(http), m_ftp(ftp) {}
    bool isIPCDevice() const override { return false; }
    bool isWirelessDev() const override { return false; }
    bool isSupportHttpUpgrade() const override { return m_http; }
    bool isSupportFtpUpgrade() const override { return m_ftp; }
    bool isIPCSupportSDCard() const override { return true; }
    bool isSupportIOAlarm() const override { return true; }
    bool isSupportPir() const override { return true; }

private:
    bool m_http;
    bool m_ftp;
};

// devsim's store answers the FTP query (main type 626) with this status at byte 4 of its 264-byte record.
std::string storeWithFtpStatus(uint8_t status)
{
    kxwrap_test::Bytes record(264, 0);
    record[4] = status;
    return R"({"raw": {"626/0": ")" + kxwrap_test::hexOf(record) + R"("}})";
}

TEST(UpgradeQuery, FtpAnswerOfTheDeviceReachesTheEntry)
{
    struct Case
    {
        const char *why;
        uint8_t status;
        int judged; // kxUpgrade::analysisData of the answer
    };
    const Case cases[] = {{"newer firmware offered", 1, 1}, {"nothing new", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxwrap_test::LoggedInDevice device;
        device.writeStore(storeWithFtpStatus(c.status));
        ASSERT_TRUE(device.start());
        DeviceObject link(device.handle());
        UpgradeKinds kinds(false, true);
        DeviceIteminfo entry;
        entry.m_pLink = &link;
        entry.m_pDevParam = &kinds;
        entry.m_upgrade.m_bAutoCheck = 1;
        QSignalSpy answers(&entry, &DeviceIteminfo::FtpUpgradeData);

        entry.upgradeDev(true);
        EXPECT_EQ(entry.m_upgrade.m_bAutoCheck, 0) << "a manual check";
        EXPECT_EQ(entry.m_upgrade.m_nUpgradeKind, kxUpgrade::kFtpKind);
        ASSERT_TRUE(kxtest::waitUntil([&answers] { return answers.count() == 1; }, 15000));
        const QJsonObject info = answers.first().first().toJsonObject();
        EXPECT_EQ(kxUpgrade::analysisData(info), c.judged);
        EXPECT_EQ(device.requests(626).size(), 1u);
    }
}

TEST(UpgradeQuery, HttpKindSendsTheStatusCommand)
{
    kxwrap_test::LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    DeviceObject link(device.handle());
    UpgradeKinds kinds(true, false);
    DeviceIteminfo entry;
    entry.m_pLink = &link;
    entry.m_pDevParam = &kinds;

    entry.upgradeDev(true);
    EXPECT_EQ(entry.m_upgrade.m_nUpgradeKind, kxUpgrade::kHttpKind);
    auto sent = [&device] {
        for (const std::string &line : device.requests(890))
            if (line.rfind("890 615 ", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(kxtest::waitUntil(sent, 15000)) << "no 890/615 at the device";
    EXPECT_TRUE(device.requests(626).empty());
}

TEST(UpgradeQuery, NothingGoesOutWithoutAHandleOrAKind)
{
    UpgradeKinds ftp(false, true);
    UpgradeKinds none(false, false);
    DeviceObject noHandle(nullptr);
    DeviceIteminfo entry;
    kxUpgrade &upgrade = entry.m_upgrade;
    EXPECT_FALSE(upgrade.upgradeDev(nullptr, kxUpgrade::kFtpKind, &entry)) << "no device object";
    EXPECT_FALSE(upgrade.upgradeDev(&noHandle, kxUpgrade::kFtpKind, &entry)) << "no handle";
    EXPECT_EQ(kxUpgrade::kindOf(&none), -1);
    EXPECT_EQ(kxUpgrade::kindOf(nullptr), -1) << "no capabilities before the first login";
    EXPECT_EQ(kxUpgrade::kindOf(&ftp), kxUpgrade::kFtpKind);
}

} // namespace
