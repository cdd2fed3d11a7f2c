// Devices of a database written by an earlier version (credentials in the program-key form, no key file)
// after the start's move to the installation's key: they log in to devsim through the real dispatch, and
// no value of the earlier form is left. With another installation's key file the load says so in the log.
#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "settings/KXStoredPasswordCipher.h"
#include "settings/KXStoredSecret.h"
#include "support/DevsimProcess.h"
#include "support/LogFileCapture.h"

namespace kxtest {
namespace {

constexpr int kWaitMs = 30000;
constexpr const char *kPassword = "s3cret"; // what DeviceModelTest::addDevice stores

class StoredSecretLogins : public DeviceModelTest
{
protected:
    void TearDown() override
    {
        if (m_devices)
            m_devices->LogoutAllDevice();
        DeviceModelTest::TearDown();
    }

    // devsim with the user and password the stored devices carry.
    static std::unique_ptr<kxnet_test::DevsimProcess> devsim()
    {
        return std::make_unique<kxnet_test::DevsimProcess>(std::vector<std::string>{
            "--port", "0", "--user", "admin", "--password", kPassword, "--channels", "2"});
    }

    // Rewrites the stored devices as the earlier version wrote them: the program-key form, no key file.
    void givenEarlierForm()
    {
        sql(QStringLiteral("UPDATE TDevice SET User = '%1', Password = '%2';")
                .arg(MEncrypt(QStringLiteral("admin")), MEncrypt(QString::fromLatin1(kPassword))));
        ASSERT_TRUE(QFile::remove(KXStoredSecret::keyFileFor(m_dbFile)));
    }

    QStringList storedCredentials() const
    {
        return sql(QStringLiteral("SELECT User || char(10) || Password FROM TDevice"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(StoredSecretLogins, AnEarlierDatabasesDevicesLogInAfterTheMove)
{
    auto first = devsim();
    auto second = devsim();
    ASSERT_GT(first->port(), 0);
    ASSERT_GT(second->port(), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 2, first->port()), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Door"), 2, second->port()), 0);
    ASSERT_NO_FATAL_FAILURE(givenEarlierForm());
    for (const QString &value : storedCredentials())
        ASSERT_FALSE(KXStoredSecret::isSealed(value));

    ASSERT_TRUE(KXStoredSecret::moveToOwnKey()); // what the client's start runs before any service reads
    const QStringList moved = storedCredentials();
    ASSERT_EQ(moved.size(), 4);
    for (const QString &value : moved) {
        EXPECT_TRUE(KXStoredSecret::isSealed(value)) << value.toStdString() << " is of the earlier form";
        EXPECT_NE(MDecrypt(value), QString::fromLatin1(kPassword)) << "the program's key reads it";
    }

    ASSERT_NO_FATAL_FAILURE(load());
    DeviceIteminfo *hall = m_devices->getDevItemByID(deviceId(QStringLiteral("Hall")));
    DeviceIteminfo *door = m_devices->getDevItemByID(deviceId(QStringLiteral("Door")));
    ASSERT_TRUE(hall && door);
    m_devices->LoginAllDevice();
    EXPECT_TRUE(waitUntil([&] { return hall->m_bOnline && door->m_bOnline; }, kWaitMs));
}

TEST_F(StoredSecretLogins, AnotherInstallationsKeyIsSaidAtTheLoad)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 9000), 0);
    const QString keyFile = KXStoredSecret::keyFileFor(m_dbFile);
    QFile key(keyFile);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(QByteArray(64, 'b') + '\n');
    key.close();

    LogFileCapture log;
    ASSERT_NO_FATAL_FAILURE(load());
    DeviceIteminfo *hall = m_devices->getDevItemByID(deviceId(QStringLiteral("Hall")));
    ASSERT_NE(hall, nullptr) << "the device is listed";
    EXPECT_TRUE(hall->m_strPassword.isEmpty());
    const QStringList said =
        log.lines().filter(QRegularExpression(QStringLiteral("warning: a stored password cannot be read")));
    ASSERT_EQ(said.size(), 2) << "user name and password: " << log.lines().join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(keyFile));
    EXPECT_TRUE(said[0].contains(QLatin1String("another key")));
}

} // namespace kxtest
