/*
 * Exercises the account record and its table on a fresh database copy per test, looking at results
 * both through returned objects and through the rows themselves, read with the sqlite3 tool. Tests
 * create rows with addAccount, act on them through KXUser and KXUserTable, then compare columns
 * fetched by row(). Records handed back as pointers belong to the caller, hence the unique_ptr and
 * qDeleteAll. The hash iteration count is static state shared by the tests, so the fixture lowers
 * it and puts it back.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

#include "DbFixture.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXStoredPasswordCipher.h"
#include "settings/KXStoredSecret.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"

namespace {

class UserTableTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        KXPasswordHash::setIterationsForTests(1000); // many hashes here; the stored form keeps its count
    }

    // The iteration count is set by a static call and would outlive this test, so the normal value
    // returns here, before the base class shuts the database down.
    void TearDown() override
    {
        KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
        DbFixture::TearDown();
    }

    // Stores an account with a hashed password; returns its id.
    qint64 addAccount(const QString &name, const QString &password, quint8 type = 1)
    {
        KXUser user;
        user.m_strName = name;
        // Hashing has to happen before addUser, which refuses a readable password.
        user.m_strPassword = KXPasswordHash::make(password);
        user.m_nType = type;
        // The length comes from the readable text because the hash no longer shows it:
        // "Adm1n-pass" is stored with 10.
        user.m_nPwdLength = password.size();
        // EXPECT is used because a gtest ASSERT cannot return from a non-void function. A refused
        // record keeps id 0, so callers can test the result with ASSERT_GT(id, 0).
        EXPECT_TRUE(KXUserTable().addUser(&user)) << name.toStdString();
        return user.m_nID;
    }

    // The columns text goes into the SELECT as it is, so expressions such as "LastLoginPwd =
    // Password" work and print 1 or 0. The tool separates columns with '|' and prints nothing for
    // an empty one. The text must hold no %1-style marker, since the later arg(id) would fill it.
    QString row(qint64 id, const char *columns) const
    {
        return sql(QStringLiteral("SELECT %1 FROM TUser WHERE ID = %2").arg(QLatin1String(columns)).arg(id));
    }
};

} // namespace

TEST(KXUserRecord, StartsWithTheDefaultsAndCopiesAllButTheCheckState)
{
    KXUser fresh;
    EXPECT_EQ(fresh.m_nType, 1);
    EXPECT_EQ(fresh.m_nID, 0);
    EXPECT_EQ(fresh.m_nLoginTimes, 0u);
    EXPECT_TRUE(fresh.m_strName.isEmpty() && fresh.m_strPassword.isEmpty() &&
                fresh.m_strLastLoginTime.isEmpty());
    EXPECT_FALSE(fresh.m_bAutoLogin || fresh.m_bRememberPwd);
    EXPECT_TRUE(fresh.m_bDeviceOP && fresh.m_bGroupOP && fresh.m_bLogOP && fresh.m_bEmapOP &&
                fresh.m_bLocalRecScheOP && fresh.m_bAlarmConfig && fresh.m_bGetReportOP);

    KXUser original;
    original.m_nID = 9;
    original.m_strName = QStringLiteral("op");
    original.m_bLogOP = false;
    original.m_nCheckState = 2;
    KXUser copy(original);
    EXPECT_EQ(copy.m_nID, 9);
    EXPECT_EQ(copy.m_strName, QStringLiteral("op"));
    EXPECT_FALSE(copy.m_bLogOP);
    // The copy constructor does not take over the check state: the source has 2, the copy starts
    // at 0.
    EXPECT_EQ(copy.m_nCheckState, 0);
    KXUser assigned;
    assigned.m_nCheckState = 1;
    assigned = original;
    // Assignment leaves the target's own check state alone, so 1 stays 1 although the source has
    // 2, while the id 9 is copied.
    EXPECT_EQ(assigned.m_nCheckState, 1);
    EXPECT_EQ(assigned.m_nID, 9);

    // The lookup echoes the id it was asked for, which shows the choice made by
    // changeTypeToString: type 0 asks for 717, type 1 for 718 and type 5 for 719.
    KXUser::setTextLookup([](int id) { return QStringLiteral("text %1").arg(id); });
    for (const auto &c : {std::make_pair(0, 717), std::make_pair(1, 718), std::make_pair(5, 719)}) {
        KXUser user;
        user.m_nType = static_cast<quint8>(c.first);
        EXPECT_EQ(user.changeTypeToString(), QStringLiteral("text %1").arg(c.second));
    }
    // The lookup is static, so it is cleared to keep later tests from getting these made-up texts.
    KXUser::setTextLookup(nullptr);
}

TEST_F(UserTableTest, StoresAnAccountWithItsPasswordHashed)
{
    const qint64 id = addAccount(QStringLiteral("admin"), QStringLiteral("Adm1n-pass"), 0);
    ASSERT_GT(id, 0);
    const QString stored = row(id, "Password");
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("Adm1n-pass")));
    // Reads as type 0, not remembered, an empty remembered password, length 10, and two rights
    // that are on by default.
    EXPECT_EQ(row(id, "Type, RememberPwd, RememberedPwd, PwdLength, DeviceOP, GetReportOP"),
              QStringLiteral("0|0||10|1|1"));

    // The super user is found by its type 0, not by its name; the record must carry the same hash
    // as the row.
    std::unique_ptr<KXUser> super(KXUserTable().getSuperUser());
    ASSERT_TRUE(super);
    EXPECT_EQ(super->m_nID, id);
    EXPECT_EQ(super->m_nType, 0);
    EXPECT_EQ(super->m_strPassword, stored);
    EXPECT_EQ(super->m_nPwdLength, 10);

    KXUser plain;
    plain.m_strName = QStringLiteral("plain");
    plain.m_strPassword = QStringLiteral("not-a-hash");
    EXPECT_FALSE(KXUserTable().addUser(&plain)) << "a readable password is never stored";
    EXPECT_EQ(plain.m_nID, 0);
    // The MEncrypt form is refused just like the readable one. Both attempts leave the table with
    // the single admin row.
    plain.m_strPassword = MEncrypt(QStringLiteral("not-a-hash"));
    EXPECT_FALSE(KXUserTable().addUser(&plain));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TUser")), QStringLiteral("1"));
}

TEST_F(UserTableTest, NoSuperUserGivesNull)
{
    // addAccount defaults to type 1, so the table holds a row but none of type 0. This tells "no
    // super user" apart from an empty table.
    addAccount(QStringLiteral("operator"), QStringLiteral("pw"));
    EXPECT_EQ(KXUserTable().getSuperUser(), nullptr);
    EXPECT_EQ(KXUserTable().getUser(QStringLiteral("nobody")), nullptr);
}

TEST_F(UserTableTest, LoginChecksThePasswordInCodeAndRecordsTheLogin)
{
    const qint64 id = addAccount(QStringLiteral("admin"), QStringLiteral("right"), 0);
    // A snapshot of the whole row, so that a change to any column by a refused login shows up, be
    // it the counter, the time or a flag.
    const QString before = row(id, "*");

    struct Refused
    {
        const char *why;
        QString name;
        QString password;
    };
    // Three names carry SQL. Pasted into a query, admin' -- would close the string early and turn
    // the rest of the condition into a comment; as a plain value it matches no account. The last
    // entry pairs a valid password with an unknown name.
    const Refused refused[] = {
        {"wrong password", QStringLiteral("admin"), QStringLiteral("wrong")},
        {"empty password", QStringLiteral("admin"), QString()},
        {"comment out the password check", QStringLiteral("admin' --"), QStringLiteral("x")},
        {"always-true condition", QStringLiteral("x' or Type=0 --"), QStringLiteral("x")},
        {"union", QStringLiteral("' UNION SELECT * FROM TUser --"), QStringLiteral("x")},
        {"unknown name", QStringLiteral("root"), QStringLiteral("right")},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.why);
        // Both flags are true, unlike the stored zeros, so writing them despite the refusal would
        // alter the row.
        EXPECT_EQ(KXUser::login(r.name, r.password, true, true), nullptr);
    }
    EXPECT_EQ(row(id, "*"), before) << "refused logins write nothing";

    // The login time is stored in whole seconds and can lie before the actual moment. A login at
    // 10:00:05.7 is stored as 10:00:05, which is still later than a start of 10:00:04.7.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    std::unique_ptr<KXUser> user(
        KXUser::login(QStringLiteral("admin"), QStringLiteral("right"), true, false));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->m_nLoginTimes, 1u);
    const QDateTime when =
        QDateTime::fromString(user->m_strLastLoginTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_TRUE(when >= start && when <= QDateTime::currentDateTime())
        << user->m_strLastLoginTime.toStdString();
    EXPECT_TRUE(KXUserTable::checkPwd(user.get()));
    // Expected are one login, its time, auto login on, remember off, then 1 because the password
    // recorded at login equals the current one, and nothing for the remembered password.
    EXPECT_EQ(
        row(id, "LoginTimes, LastLoginTime, AutoLogin, RememberPwd, LastLoginPwd = Password, RememberedPwd"),
        QStringLiteral("1|%1|1|0|1|").arg(user->m_strLastLoginTime));

    std::unique_ptr<KXUser> again(
        KXUser::login(QStringLiteral("admin"), QStringLiteral("right"), false, false));
    ASSERT_TRUE(again);
    // The counter goes on from the stored 1 to 2, and the flag of the latest login replaces the
    // earlier one.
    EXPECT_EQ(row(id, "LoginTimes, AutoLogin"), QStringLiteral("2|0"));
}

TEST_F(UserTableTest, NamesWithQuotesAndSqlFragmentsAreStoredUnchanged)
{
    // The %1 and %2 in a name would be filled in if the name passed through QString::arg before
    // another value, and the quotes would end an SQL string.
    const QStringList names = {QStringLiteral("O'Brien"), QStringLiteral("100% %1 %2"),
                               QStringLiteral("x'); DROP TABLE TUser; --"), QStringLiteral("\"quoted\"")};
    for (const QString &name : names)
        ASSERT_GT(addAccount(name, QStringLiteral("pw ") + name), 0) << name.toStdString();
    // Reading starts only after all inserts, so a name that ran as a statement would have damaged
    // the table by now.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<KXUser> byName(KXUserTable().getUser(name));
        ASSERT_TRUE(byName);
        EXPECT_EQ(byName->m_strName, name);
        std::unique_ptr<KXUser> logged(KXUser::login(name, QStringLiteral("pw ") + name, false, false));
        ASSERT_TRUE(logged);
        EXPECT_EQ(logged->m_strName, name);
    }
    // Inside an SQL string two single quotes stand for one, so this looks for exactly the third
    // name.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TUser WHERE Name = 'x''); DROP TABLE TUser; --'")),
              QStringLiteral("1"));
}

TEST_F(UserTableTest, DeleteByNameDeletesOnlyThatName)
{
    addAccount(QStringLiteral("a"), QStringLiteral("pw"));
    addAccount(QStringLiteral("b"), QStringLiteral("pw"));
    addAccount(QStringLiteral("x' OR '1'='1"), QStringLiteral("pw"));
    // No account has this name and the call still returns true, so the result does not tell
    // whether a row was deleted.
    EXPECT_TRUE(KXUserTable().deleteUser(QStringLiteral("nobody' OR 1=1 --")));
    EXPECT_TRUE(KXUserTable().deleteUser(QStringLiteral("x' OR '1'='1")));
    // Posted deletions run before any later statement.
    QStringList names = KXUserTable().getRecentUserNames();
    // None of these accounts has logged in, so the order is not of interest here and sorting makes
    // the comparison independent of it.
    names.sort();
    EXPECT_EQ(names, QStringList({"a", "b"}));
    std::unique_ptr<KXUser> b(KXUserTable().getUser(QStringLiteral("b")));
    ASSERT_TRUE(b);
    // Deletion by id is followed by a count, which must already see it: two accounts become one.
    KXUserTable().deleteUser(b->m_nID);
    EXPECT_EQ(KXUserTable().allUserCount(), 1);
}

TEST_F(UserTableTest, ListsAndCountsAccounts)
{
    const qint64 admin = addAccount(QStringLiteral("admin"), QStringLiteral("pw"), 0);
    const qint64 first = addAccount(QStringLiteral("first"), QStringLiteral("pw"));
    addAccount(QStringLiteral("never"), QStringLiteral("pw"));
    // The times are written directly because a login would stamp the current time. Both updates
    // travel in one call, with admin filling %1 and first filling %2.
    sql(QStringLiteral("UPDATE TUser SET LastLoginTime = '2024-01-02 10:00:00' WHERE ID = %1;"
                       "UPDATE TUser SET LastLoginTime = '2024-03-01 09:00:00' WHERE ID = %2;")
            .arg(admin)
            .arg(first));
    // The latest login comes first: March, then January, then the account that has no login time.
    EXPECT_EQ(KXUserTable().getRecentUserNames(), QStringList({"first", "admin", "never"}));
    EXPECT_EQ(KXUserTable().allUserCount(), 3);
    // The sub-user list leaves out the type 0 admin and gives two records; getAllUsers below gives
    // all three.
    const QList<KXUser *> sub = KXUserTable().getSubUsers();
    EXPECT_EQ(sub.size(), 2);
    for (KXUser *user : sub)
        EXPECT_EQ(user->m_nType, 1);
    qDeleteAll(sub);
    const QList<KXUser *> all = KXUserTable().getAllUsers();
    EXPECT_EQ(all.size(), 3);
    qDeleteAll(all);
}

TEST_F(UserTableTest, AutoLoginChangesOnlyItsColumn)
{
    const qint64 id = addAccount(QStringLiteral("op"), QStringLiteral("pw"));
    const QString before = row(id, "Name, Password, LoginTimes, RememberPwd, LastLoginPwd, DeviceOP");
    // Only the id and the flag are meant to count. The record has another name and an empty
    // password, so an update of the full row would show in the comparison with before.
    KXUser user;
    user.m_nID = id;
    user.m_strName = QStringLiteral("changed");
    user.m_bAutoLogin = true;
    EXPECT_TRUE(KXUserTable().modifyUserAutoLogin(user));
    EXPECT_EQ(row(id, "AutoLogin"), QStringLiteral("1"));
    EXPECT_EQ(row(id, "Name, Password, LoginTimes, RememberPwd, LastLoginPwd, DeviceOP"), before);
}

TEST_F(UserTableTest, ARememberedPasswordIsKeptInTheCipherFormOnlyWhenItFits)
{
    const qint64 id = addAccount(QStringLiteral("op"), QStringLiteral("short pw"));
    std::unique_ptr<KXUser> user(
        KXUser::login(QStringLiteral("op"), QStringLiteral("short pw"), false, true));
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->m_bRememberPwd);
    // A hash cannot be turned back into the password, so the remembered one has its own column in
    // a form that open() can read.
    EXPECT_TRUE(KXStoredSecret::isSealed(row(id, "RememberedPwd")));
    EXPECT_EQ(KXStoredSecret::open(row(id, "RememberedPwd")), QStringLiteral("short pw"));
    EXPECT_EQ(row(id, "RememberPwd"), QStringLiteral("1"));

    // This text has 40 bytes. It is too long to be remembered, so the login works but the flag
    // falls back to false and the column stays empty.
    const QString longPassword = QStringLiteral("a password of more than thirty-two bytes");
    const qint64 other = addAccount(QStringLiteral("long"), longPassword);
    std::unique_ptr<KXUser> longUser(KXUser::login(QStringLiteral("long"), longPassword, false, true));
    ASSERT_TRUE(longUser) << "the login itself succeeds";
    EXPECT_FALSE(longUser->m_bRememberPwd);
    EXPECT_EQ(row(other, "RememberPwd, RememberedPwd"), QStringLiteral("0|"));

    // A login without the remember flag also clears what an earlier login had stored.
    std::unique_ptr<KXUser> forget(
        KXUser::login(QStringLiteral("op"), QStringLiteral("short pw"), false, false));
    EXPECT_EQ(row(id, "RememberPwd, RememberedPwd"), QStringLiteral("0|"));
}

TEST_F(UserTableTest, AChangedPasswordEndsTheRememberedLogin)
{
    addAccount(QStringLiteral("op"), QStringLiteral("old"));
    std::unique_ptr<KXUser> user(KXUser::login(QStringLiteral("op"), QStringLiteral("old"), true, true));
    ASSERT_TRUE(user);
    EXPECT_TRUE(KXUserTable::checkPwd(user.get()));
    // The copy keeps the values of the last login and changes only the password. Once saved, the
    // password recorded at login no longer matches the current one, so checkPwd must fail on the
    // reread record.
    KXUser changed(*user);
    changed.m_strPassword = KXPasswordHash::make(QStringLiteral("new"));
    ASSERT_TRUE(KXUserTable().modifyUser(changed));
    std::unique_ptr<KXUser> reread(KXUserTable().getUser(QStringLiteral("op")));
    ASSERT_TRUE(reread);
    EXPECT_FALSE(KXUserTable::checkPwd(reread.get()));
    EXPECT_FALSE(KXUserTable::checkPwd(nullptr));
    EXPECT_EQ(KXUser::login(QStringLiteral("op"), QStringLiteral("old"), false, false), nullptr);
}
