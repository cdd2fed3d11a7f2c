// Account logins through the account model over a real database: what a login records, what a refused one
// leaves alone, names that are SQL text, an emptied password, the switch of a running client.
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <memory>

#include "devices/KXChannelRightTable.h"
#include "shell/KXExtensionTable.h"
#include "logs/KXLogWriter.h"
#include "settings/KXStoredSecret.h"
#include "settings/KXUser.h"
#include "users/KXUserForCMSLoginTable.h"
#include "settings/KXUserTable.h"
#include "shell/Model_ServiceLocator.h"
#include "UsersFixture.h"
#include "widgets/Widget_ConfirmBox.h"
#include "users/kxAccountTableModel.h"
#include "devices/kxChannelData.h"
#include "support/EventSink.h"

namespace kxtest {
namespace {

// Each test starts from three accounts, and while admin is logged in the model lists admin in row
// 0 and the two others in rows 1 and 2, which the row-based checks rely on. The tests act through
// accounts() and then read the tables back with sql() and userRow(), so what they compare is what
// was stored and not what the model remembers.
class AccountLogin : public UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // Only admin is added with an explicit 0 at the end; the tests treat it as the super user,
        // while op and guest take the default.
        m_admin = addAccount(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), 0);
        m_op = addAccount(QStringLiteral("op"), QStringLiteral("op-pw"));
        m_guest = addAccount(QStringLiteral("guest"), QStringLiteral("guest-pw"));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test goes on with
        // an account that was not stored.
        ASSERT_TRUE(m_admin > 0 && m_op > 0 && m_guest > 0);
    }

    // Latin-1 turns each byte into exactly one character, so contains() on the result is a byte
    // search, even across the binary parts of the file.
    QString fileBytes() const
    {
        // Drained first, so that the bytes read include the writes issued so far.
        drainDatabase();
        QFile file(m_dbFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    qint64 m_admin = 0, m_op = 0, m_guest = 0;
};

TEST_F(AccountLogin, ALoginIsRecordedAndListsWhatTheAccountMaySee)
{
    kxAccountTableModel *model = accounts();
    // The third argument is stored as AutoLogin and the fourth as RememberPwd. The fifth is false
    // here; the tests that expect a question before a switch pass true.
    ASSERT_TRUE(model->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), true, false, false));
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("admin"));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("admin"));
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("T924"));
    // The delete marker: not for the super user, not for the current account.
    EXPECT_FALSE(model->data(model->index(0, 3), Qt::UserRole + 1).toBool());
    EXPECT_TRUE(model->data(model->index(1, 3), Qt::UserRole + 1).toBool());
    // Read as LoginTimes 1, AutoLogin 1, RememberPwd 0, then 1 because SQL evaluates LastLoginPwd
    // = Password to true, then an empty RememberedPwd, which leaves the trailing separator.
    // Comparing the two columns inside SQL spares the test from knowing the hash.
    EXPECT_EQ(userRow(QStringLiteral("admin"), QStringLiteral("LoginTimes, AutoLogin, RememberPwd, "
                                                              "LastLoginPwd = Password, RememberedPwd")),
              QStringLiteral("1|1|0|1|"));

    // The same model logs in again without a log-off between, so the fall from three rows to one
    // shows that a login rebuilds the list.
    ASSERT_TRUE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, true, false));
    EXPECT_EQ(model->rowCount(), 1) << "an ordinary account sees only itself";
    QStringList names;
    model->getAllUserName(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("op")});
    // "Remember" keeps the stored-password form only; the typed password is in no byte of the file.
    const QString remembered = userRow(QStringLiteral("op"), QStringLiteral("RememberedPwd"));
    EXPECT_TRUE(KXStoredSecret::isSealed(remembered));
    // The remembered form has to open to the typed text again, unlike the Password column, which
    // holds a one-way hash.
    EXPECT_EQ(KXStoredSecret::open(remembered), QStringLiteral("op-pw"));
    EXPECT_TRUE(userRow(QStringLiteral("op"), QStringLiteral("Password"))
                    .startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_FALSE(fileBytes().contains(QStringLiteral("op-pw")));
}

// The accounts are captured once before all cases and once after them, so a change made by any
// single case shows in the last comparison. Emptying guest's password comes before the first
// capture and is therefore part of both.
TEST_F(AccountLogin, RefusedLoginsChangeNothing)
{
    sql(QStringLiteral("UPDATE TUser SET Password = '' WHERE Name = 'guest'"));
    const QString before = sql(QStringLiteral("SELECT group_concat(ID || Name || Password || LoginTimes || "
                                              "LastLoginTime || LastLoginPwd, ';') FROM TUser"));
    struct Case
    {
        const char *why;
        QString name;
        QString password;
    };
    // Pasted into Name = '...', the text admin' -- would end the literal after admin and turn the
    // rest of the line into a comment, and x' OR '1'='1 would make the condition true for each
    // row. Handled as plain values, both are merely names that no account has.
    const Case cases[] = {
        {"a wrong password", QStringLiteral("admin"), QStringLiteral("wrong")},
        {"the right password in other letter case", QStringLiteral("op"), QStringLiteral("OP-PW")},
        {"an unknown name", QStringLiteral("nobody"), QStringLiteral("op-pw")},
        {"a comment after the name", QStringLiteral("admin' --"), QString()},
        {"a comment after the name with a password", QStringLiteral("admin' --"), QStringLiteral("x")},
        {"an always-true condition", QStringLiteral("x' OR '1'='1"), QStringLiteral("x' OR '1'='1")},
        {"an emptied stored password, typed empty", QStringLiteral("guest"), QString()},
        {"an emptied stored password, typed anything", QStringLiteral("guest"), QStringLiteral("guest-pw")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(accounts()->userlogin(c.name, c.password, true, true, false));
        // Nothing in this test has logged in before, so the current account must still be null
        // after each refusal.
        EXPECT_EQ(Model_ServiceLocator::getCurUser(), nullptr);
    }
    // The names as deletions and remembered names: they name no row, and delete none.
    for (const QString &name : {QStringLiteral("admin' --"), QStringLiteral("x' OR '1'='1")}) {
        KXUserTable().deleteUser(name);
        KXUserForCMSLoginTable().delUser(name);
    }
    // Without this the second capture could be taken before a deletion has reached the table, and
    // the comparison would prove nothing.
    drainDatabase();
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(ID || Name || Password || LoginTimes || LastLoginTime || "
                           "LastLoginPwd, ';') FROM TUser")),
        before);
}

// The name holds the quote that ends an SQL string and the one that encloses an identifier, and
// the password holds a quote too. They pass through adding, login, lookup, remembering and
// deletion, and have to match exactly at each step.
TEST_F(AccountLogin, NamesWithQuotesRoundTrip)
{
    const QString name = QStringLiteral("o'brien \"x\"");
    ASSERT_GT(addAccount(name, QStringLiteral("pw'1")), 0);
    ASSERT_TRUE(accounts()->userlogin(name, QStringLiteral("pw'1"), false, false, false));
    EXPECT_EQ(userRow(name, QStringLiteral("Name, LoginTimes")), name + QStringLiteral("|1"));
    KXUserForCMSLoginTable remembered;
    ASSERT_TRUE(remembered.addUser(name));
    ASSERT_TRUE(remembered.addUser(QStringLiteral("admin")));
    // The names come back in the order they were added, and deleting the quoted one must leave
    // admin in place.
    EXPECT_EQ(remembered.getUsers(), (QStringList{name, QStringLiteral("admin")}));
    remembered.delUser(name);
    EXPECT_EQ(remembered.getUsers(), QStringList{QStringLiteral("admin")});
}

TEST_F(AccountLogin, StartUpMakesTheMostRecentAccountCurrent)
{
    // op gets a time one day after admin's, although admin was added first, so picking the first
    // row would fail the test. The times must be stored before InitData(), which chooses the
    // current account from them without a login.
    sql(QStringLiteral("UPDATE TUser SET LastLoginTime = '2026-01-02 10:00:00' WHERE Name = 'op';"
                       "UPDATE TUser SET LastLoginTime = '2026-01-01 10:00:00' WHERE Name = 'admin'"));
    accounts()->InitData();
    ASSERT_TRUE(Model_ServiceLocator::getCurUser());
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("op"));
    EXPECT_EQ(accounts()->rowCount(), 3) << "before a login every account is listed";
    // The channel rights must follow the same account, or they would be looked up for another one.
    EXPECT_EQ(KXChannelRightTable::currentAccountId(), m_op);
}

TEST_F(AccountLogin, DeletingCheckedAccountsSparesTheSuperUser)
{
    kxAccountTableModel *model = accounts();
    ASSERT_TRUE(model->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), false, false, false));
    // op gets one rights row and guest two, so the final count of 0 shows that all rows of a
    // deleted account go, not just one. The chained arg() calls fill %1, %2 and %3 in that order.
    sql(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID) VALUES(%1, 5), (%2, 5), (%3, 99)")
            .arg(m_op)
            .arg(m_guest)
            .arg(m_guest));
    // QSignalSpy can only record an argument whose type is known to the meta-type system, so this
    // comes before the spy is created.
    qRegisterMetaType<Qt::CheckState>();
    QSignalSpy header(model, &kxAccountTableModel::dataChangeToheader);
    ASSERT_TRUE(model->setData(model->index(0, 4), Qt::Checked, Qt::CheckStateRole));
    // One row of three is checked, hence partially checked; last() takes the newest emission.
    EXPECT_EQ(header.last().at(0).toInt(), int(Qt::PartiallyChecked));
    EXPECT_FALSE(model->deleteUsersInfo()) << "the super user is checked";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TUser")), QStringLiteral("3"));

    // The refused deletion leaves the mark on admin, so it is taken off before the two others are
    // checked.
    ASSERT_TRUE(model->setData(model->index(0, 4), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(1, 4), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(2, 4), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model->deleteUsersInfo());
    drainDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TUser")), QStringLiteral("admin"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TChannelRight")), QStringLiteral("0"));
    EXPECT_EQ(model->rowCount(), 1);
    // The checked rows are gone and admin is unchecked, so the header must have been told to clear
    // its box.
    EXPECT_EQ(header.last().at(0).toInt(), int(Qt::Unchecked));
}

// While a channel is previewing, a switch asks first; a cancelled switch records nothing for the new account.
TEST_F(AccountLogin, ASwitchIsConfirmedBeforeTheLoginIsRecorded)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 2, 1), 0);
    // A fatal failure inside load() only leaves load() itself; the wrapper makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(load());
    kxAccountTableModel *model = accounts();
    ASSERT_TRUE(model->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), false, false, false));
    // Created after the first login, so the count covers only what the switch to op emits.
    QSignalSpy changed(model, &kxAccountTableModel::curUserChangeSingal);
    // What the shell's pages connect to: the registered connector reaches the same signal.
    int told = 0;
    // Declared after told and so destroyed before it: a connection bound to this object cannot
    // outlive the counter it writes to.
    QObject context;
    KXExtensionTable::instance().usersHooks().userChange(&context, [&told] { ++told; });
    QList<kxChannelData *> channels;
    m_groups->getChsForDev(deviceId(QStringLiteral("Hall")), channels, 1);
    ASSERT_EQ(channels.size(), 1);
    channels.first()->setPreviewStatus(2, false); // as a live cell marks an open preview
    const QString before =
        userRow(QStringLiteral("op"), QStringLiteral("LoginTimes, LastLoginTime, LastLoginPwd"));

    // The answer is prepared before userlogin(), because the box is answered while that call is
    // still running. The returned flag tells afterwards whether a dialog really came.
    auto asked =
        onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->cancelRequest(); });
    // Name and password are right, so false can only come from the cancelled question.
    EXPECT_FALSE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), true, true, true));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(userRow(QStringLiteral("op"), QStringLiteral("LoginTimes, LastLoginTime, LastLoginPwd")),
              before);
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("admin"));
    EXPECT_EQ(changed.count(), 0);

    // The first answer served one dialog; the second question needs its own answer and its own
    // flag.
    asked = onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->yesRequest(); });
    EXPECT_TRUE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, true));
    EXPECT_TRUE(*asked);
    EXPECT_EQ(Model_ServiceLocator::getCurUser()->m_strName, QStringLiteral("op"));
    // A count of 2 would mean that the cancelled attempt was recorded as well.
    EXPECT_EQ(userRow(QStringLiteral("op"), QStringLiteral("LoginTimes")), QStringLiteral("1"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(told, 1);

    // Logging in again as the same account is no switch: no question, no signal.
    EXPECT_TRUE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, true));
    EXPECT_EQ(changed.count(), 1);
}

// With the process's log writer: a login leaves a login entry; a switch first the log-off of the account that
// leaves, then the login of the new one; refused and cancelled logins leave nothing; each deleted account an
// operation entry under the account that deletes, while the single-row delete of the account page writes
// none.
TEST_F(AccountLogin, LoginsSwitchesAndDeletionsLeaveTheirLogEntries)
{
    KXLogWriter writer;
    KXLog::setInstance(&writer);
    // Clears the registered writer on each way out, early returns of ASSERT macros included. It is
    // declared after writer, so the pointer is reset before writer is destroyed.
    struct Unregister
    {
        ~Unregister() { KXLog::setInstance(nullptr); }
    } unregister;
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 2, 1), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    kxAccountTableModel *model = accounts();
    // Gives the log as UserID:LogType:Content, joined by spaces. The inner query sorts by ID,
    // because the sequence of entries is part of what is checked.
    const auto systemRows = [this] {
        drainDatabase();
        return sql(QStringLiteral("SELECT group_concat(UserID || ':' || LogType || ':' || Content, ' ') FROM "
                                  "(SELECT * FROM TSystemLog ORDER BY ID)"));
    };
    const QString admin = QString::number(m_admin), op = QString::number(m_op);
    // The log queue writes once a second: the entries come when they come.
    const auto comes = [](const std::function<QString()> &read, const QString &expected) {
        QString last;
        if (kxdev_test::waitFor([&] { return (last = read()) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "rows " << last.toStdString();
    };

    // The refused login goes first: an entry left by it would stand before admin's and break the
    // exact comparison.
    EXPECT_FALSE(model->userlogin(QStringLiteral("admin"), QStringLiteral("wrong"), false, false, false));
    ASSERT_TRUE(model->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), false, false, false));
    EXPECT_TRUE(comes(systemRows, admin + QStringLiteral(":1:1")));

    // A cancelled switch while a channel previews: nothing for either account.
    QList<kxChannelData *> channels;
    m_groups->getChsForDev(deviceId(QStringLiteral("Hall")), channels, 1);
    ASSERT_EQ(channels.size(), 1);
    channels.first()->setPreviewStatus(2, false);
    auto asked =
        onNextDialog([](QWidget *content) { qobject_cast<Widget_ConfirmBox *>(content)->cancelRequest(); });
    EXPECT_FALSE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, true));
    EXPECT_TRUE(*asked);
    // With the preview closed, the next switch runs without a question although it passes true, so
    // no answer is prepared for it.
    channels.first()->setPreviewStatus(0, false);

    ASSERT_TRUE(model->userlogin(QStringLiteral("op"), QStringLiteral("op-pw"), false, false, true));
    // With admin as ID 1 and op as ID 2 this is "1:1:1 1:2:2 2:1:1": admin's login, admin's
    // log-off, op's login. An entry from the cancelled switch would show up among them.
    const QString switched =
        admin + QStringLiteral(":1:1 ") + admin + QStringLiteral(":2:2 ") + op + QStringLiteral(":1:1");
    EXPECT_TRUE(comes(systemRows, switched));

    // Back to the super user, who deletes both ordinary accounts at once.
    ASSERT_TRUE(model->userlogin(QStringLiteral("admin"), QStringLiteral("Adm1n!pw"), false, false, true));
    ASSERT_TRUE(model->setData(model->index(1, 4), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model->setData(model->index(2, 4), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model->deleteUsersInfo());
    const auto deletions = [this] {
        drainDatabase();
        return sql(QStringLiteral("SELECT group_concat(UserID || ':' || UserName || ':' || LogType || ':' || "
                                  "Content, ' ') FROM (SELECT * FROM TOperationLog ORDER BY ID)"));
    };
    const QString deleted = admin + QStringLiteral(":admin:12:1");
    // Two equal entries, one for each deleted account, both under the account that deleted them.
    EXPECT_TRUE(comes(deletions, deleted + QLatin1Char(' ') + deleted));

    ASSERT_GT(addAccount(QStringLiteral("temp"), QStringLiteral("temp-pw")), 0);
    // addAccount() stores the account without telling the model, so the list is read again; temp
    // then takes row 1.
    model->InitData();
    ASSERT_EQ(model->rowCount(), 2);
    model->deleteUserInfo(1);
    // The log queue keeps its order: once a later entry is written, the delete has had its chance.
    writer.LogBackupOperation();
    // The third entry is the one from LogBackupOperation(). An entry for the single-row deletion
    // would have been queued earlier and would stand before it.
    EXPECT_TRUE(comes(deletions, deleted + QLatin1Char(' ') + deleted + QLatin1Char(' ') + admin +
                                     QStringLiteral(":admin:11:5")));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TUser WHERE Name = 'temp'")), QStringLiteral("0"));
    // The whole system log of the test: after the first switch only op's log-off and admin's
    // return, so deletions add nothing here. With IDs 1 and 2 the added part is "2:2:2 1:1:1".
    EXPECT_EQ(systemRows(),
              switched + QLatin1Char(' ') + op + QStringLiteral(":2:2 ") + admin + QStringLiteral(":1:1"));
}

} // namespace
} // namespace kxtest
