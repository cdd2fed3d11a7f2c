// Another account logging in while the page plays in step: the account model's switch reaches the page
// through the connector the users subsystem registers, and the group session ends in devsim.
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/DataBaseWrap.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXUser.h"
#include "users/KXUsersRegistration.h"
#include "shell/Model_ServiceLocator.h"
#include "PlaybackPageFixture.h"
#include "playback/Widget_Playback.h"
#include "users/kxAccountTableModel.h"
#include "settings/kxDataBase.h"
#include "support/Accounts.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

// Adds a real account store to the playback page. A login goes through the account model and the
// registered connector to the page, which ends its group session, and devsim's stream count shows
// that the device side ended as well.
class PlaybackAccountSwitch : public kxtest::PlaybackPageTest
{
protected:
    void SetUp() override
    {
        kxtest::PlaybackPageTest::SetUp();
        ASSERT_TRUE(m_store.isValid());
        const QString file = m_store.filePath(QStringLiteral("kxclient.db"));
        // The tests add accounts, so they work on a copy and leave the default database as it is.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), file));
        // QFile::copy takes over the permissions of its source. A read-only default database would
        // give a copy that accepts no accounts.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(file);
        // Lowered before the accounts are added, so that hashing their passwords takes little
        // time. TearDown restores the normal number, as the setting outlives the test.
        KXPasswordHash::setIterationsForTests(1000);
        registerAccounts(KXExtensionTable::instance());
        Model_ServiceLocator::m_pthis->createUserServices();
        m_accounts =
            qobject_cast<kxAccountTableModel *>(Model_ServiceLocator::getService(QStringLiteral("kx_users")));
        ASSERT_NE(m_accounts, nullptr);
        for (const auto &[name, type] : {std::pair<const char *, int>{"admin", 0}, {"op", 1}}) {
            const QString account = QString::fromLatin1(name);
            // addAccount returns 0 when it fails.
            ASSERT_NE(kxtest::addAccount(account, account + QStringLiteral("-pw"), type), 0) << name;
        }
        ASSERT_TRUE(
            m_accounts->userlogin(QStringLiteral("admin"), QStringLiteral("admin-pw"), false, false, false));
    }
    void TearDown() override
    {
        // The page fixture is taken down first, while the accounts are still there. The database
        // is released before its path is cleared.
        kxtest::PlaybackPageTest::TearDown();
        KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
    }

    QTemporaryDir m_store;
    kxAccountTableModel *m_accounts = nullptr;
};

TEST_F(PlaybackAccountSwitch, ASwitchEndsTheGroupSessionInTheDevice)
{
    ASSERT_TRUE(givenDevsim());
    givenPage();
    givenRecordsFound(4);
    page->changeRemotePlayBackWay(true);
    ASSERT_TRUE(page->isSyncMode());
    page->findChild<QAbstractButton *>(QStringLiteral("m_pBtnPlay"))->click();
    ASSERT_NE(page->syncSession(), nullptr);
    // Four records were found, so four streams have to run before the switch can show anything.
    ASSERT_TRUE(waitFor([&] { return streams().streaming == 4; }));

    // The same account again is no switch: the group plays on.
    ASSERT_TRUE(
        m_accounts->userlogin(QStringLiteral("admin"), QStringLiteral("admin-pw"), false, false, true));
    EXPECT_NE(page->syncSession(), nullptr);
    EXPECT_EQ(streams().streaming, 4u);

    ASSERT_TRUE(m_accounts->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, true));
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("op"));
    // Checked without waiting: the page drops its session before userlogin returns. devsim hears
    // of it over the connection, so its count is polled below.
    EXPECT_EQ(page->syncSession(), nullptr);
    // Declared outside the lambda so that the failure message can print the last count. A reading
    // counts only when devsim answered, because a missing reply must not pass for zero streams.
    kxtest::PlaybackStreams s;
    EXPECT_TRUE(waitFor([&] {
        s = streams();
        return s.answered && s.streaming == 0;
    })) << s.streaming
        << " streaming";
}

} // namespace
