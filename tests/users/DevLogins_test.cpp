// Remembered device logins over a real database (sqlite3 as the independent reader): what is stored with and
// without "remember", the lookups the login dialog relies on, refused statements and the column repair.
#include <QFile>

#include <memory>

#include "users/KXDevForCMSLogin.h"
#include "settings/KXStoredSecret.h"
#include "shell/Model_ServiceLocator.h"
#include "UsersFixture.h"

namespace kxtest {
namespace {

class DevLogins : public UsersTest
{
protected:
    // Builds a login entry that is not yet in any list; its ID and LastLogin keep their initial
    // values. The unique_ptr keeps ownership until a test passes the entry to addDev() and
    // releases it.
    static std::unique_ptr<KXDevForCMSLogin> entry(const QString &ip, int port, const QString &user,
                                                   const QString &password, bool remember)
    {
        auto dev = std::make_unique<KXDevForCMSLogin>();
        dev->IP = ip;
        dev->Port = port;
        dev->User = user;
        dev->Password = password;
        dev->RemeberPwd = remember;
        return dev;
    }

    // Drains pending database work first so that the file is up to date. Latin-1 maps each byte to
    // one character, so plain ASCII text can be searched for in the binary file.
    QString fileBytes() const
    {
        drainDatabase();
        QFile file(m_dbFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
};

TEST_F(DevLogins, TheServiceIsRegisteredAndStoresOnlyARememberedPasswordInItsStoredForm)
{
    KXDevForCMSLogins *logins = KXDevForCMSLogins::instance();
    ASSERT_NE(logins, nullptr);
    EXPECT_TRUE(logins->entries().isEmpty());

    auto plain =
        entry(QStringLiteral("10.0.0.7"), 6036, QStringLiteral("admin"), QStringLiteral("s3cr3t-A"), false);
    // The apostrophes in address and user would end a quoted SQL literal early, so this entry also
    // shows that such values are stored and read back whole.
    auto kept = entry(QStringLiteral("o'brien.example"), 80, QStringLiteral("op'x"),
                      QStringLiteral("s3cr3t-B"), true);
    kept->newP2PID = QStringLiteral("REALP2PID01234567890");
    KXDevForCMSLogin *plainPtr = plain.get();
    ASSERT_TRUE(logins->addDev(plain.release()));
    // Passed with get() and released after the assertion: if the call is refused, the test returns
    // and the unique_ptr still deletes the entry.
    ASSERT_TRUE(logins->addDev(kept.get()));
    KXDevForCMSLogin *keptPtr = kept.release();
    // addDev() fills in the ID on the caller's object. The raw pointers stay usable after the
    // release because the list now holds the entries.
    EXPECT_GT(plainPtr->ID, 0);
    EXPECT_GT(keptPtr->ID, plainPtr->ID);
    // Setting the flag changes the object in memory; modDev() is what carries it to the table.
    keptPtr->LastLogin = true;
    ASSERT_TRUE(logins->modDev(keptPtr));

    // The two empty fields in the expected text are the password, which was not remembered, and
    // the P2P ID, which was not set.
    EXPECT_EQ(sql(QStringLiteral("SELECT IP, Port, User, Password, RemeberPwd, LastLogin, newP2PID FROM "
                                 "TDevForCMSLogin WHERE ID = %1")
                      .arg(plainPtr->ID)),
              QStringLiteral("10.0.0.7|6036|admin||0|0|"));
    const QString stored =
        sql(QStringLiteral("SELECT Password FROM TDevForCMSLogin WHERE ID = %1").arg(keptPtr->ID));
    EXPECT_TRUE(KXStoredSecret::isSealed(stored));
    EXPECT_EQ(KXStoredSecret::open(stored), QStringLiteral("s3cr3t-B"));
    // Searches the whole file rather than the password column, so a plain copy left anywhere else
    // in it would be noticed too.
    const QString bytes = fileBytes();
    EXPECT_FALSE(bytes.contains(QStringLiteral("s3cr3t-A")));
    EXPECT_FALSE(bytes.contains(QStringLiteral("s3cr3t-B")));

    // A fresh list reads the rows back in ID order; the password only where it was remembered.
    KXDevForCMSLogins reloaded;
    ASSERT_EQ(reloaded.entries().size(), 2);
    const KXDevForCMSLogin *first = reloaded.entries().at(0);
    const KXDevForCMSLogin *second = reloaded.entries().at(1);
    EXPECT_EQ(first->IP, QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(first->Password.isEmpty());
    EXPECT_FALSE(first->LastLogin);
    EXPECT_EQ(second->IP, QStringLiteral("o'brien.example"));
    EXPECT_EQ(second->User, QStringLiteral("op'x"));
    EXPECT_EQ(second->Password, QStringLiteral("s3cr3t-B"));
    EXPECT_EQ(second->Port, 80);
    EXPECT_TRUE(second->RemeberPwd);
    EXPECT_TRUE(second->LastLogin);
    EXPECT_EQ(second->newP2PID, QStringLiteral("REALP2PID01234567890"));
}

// Two entries share one address and differ in port, so a lookup that ignored the port could pick
// the wrong one.
TEST_F(DevLogins, LookupsMatchAddressAndPortExactlyAndForgettingKeepsTheCurrentEntryAlive)
{
    KXDevForCMSLogins *logins = KXDevForCMSLogins::instance();
    ASSERT_NE(logins, nullptr);
    for (const auto &[ip, port] : {std::pair<const char *, int>{"cam.local", 80}, {"cam.local", 8080}}) {
        ASSERT_TRUE(logins->addDev(
            entry(QString::fromLatin1(ip), port, QStringLiteral("u"), QString(), false).release()));
    }
    const qint64 second = logins->entries().at(1)->ID;
    // Despite its name, isNewDev() returns true when the address and port are already in the list,
    // and it then makes that entry the current one. The misses vary one thing each: letter case,
    // port, or a trailing blank.
    struct Case
    {
        const char *ip;
        int port;
        bool known;
    } cases[] = {{"cam.local", 8080, true},
                 {"CAM.local", 8080, false},
                 {"cam.local", 81, false},
                 {"cam.local ", 80, false},
                 {"cam.local", 80, true}};
    for (const Case &c : cases) {
        // The first case is a hit on port 8080, so the misses that follow have a real entry to
        // preserve. The last case then moves the current entry to port 80.
        const KXDevForCMSLogin *before = logins->current();
        EXPECT_EQ(logins->isNewDev(QString::fromLatin1(c.ip), c.port), c.known) << c.ip << ":" << c.port;
        if (c.known) {
            ASSERT_NE(logins->current(), nullptr);
            EXPECT_EQ(logins->current()->Port, c.port);
        } else {
            EXPECT_EQ(logins->current(), before) << "a miss leaves the current entry";
        }
    }
    // The table above ends on port 80. Selecting 8080 again makes the entry about to be deleted
    // the current one.
    ASSERT_TRUE(logins->isNewDev(QStringLiteral("cam.local"), 8080));
    EXPECT_EQ(logins->getCurDev(second), logins->current());
    EXPECT_EQ(logins->getCurDev(987654), nullptr);

    // Forgetting removes the entry from the list and from the lookups, but the object must survive
    // while it is current, since callers may still be reading it.
    logins->delDev(second);
    EXPECT_EQ(logins->getCurDev(second), nullptr);
    EXPECT_EQ(logins->entries().size(), 1);
    ASSERT_NE(logins->current(), nullptr);
    EXPECT_EQ(logins->current()->ID, second) << "the forgotten entry stays readable";
    EXPECT_FALSE(logins->isNewDev(QStringLiteral("cam.local"), 8080));
    // The deletion may still be pending, so it is drained before sqlite3 reads the table.
    drainDatabase();
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Port) FROM TDevForCMSLogin")), QStringLiteral("80"));

    // Clearing LastLogin touches the table, not the flags held in memory.
    KXDevForCMSLogin *left = logins->entries().at(0);
    // Stored as set first, so that the table holds a 1 to be cleared. The later sum of "0" also
    // shows that the row is still there, because sum() over no rows gives NULL.
    left->LastLogin = true;
    ASSERT_TRUE(logins->modDev(left));
    ASSERT_TRUE(logins->clearLastLogin());
    EXPECT_TRUE(left->LastLogin);
    EXPECT_EQ(sql(QStringLiteral("SELECT sum(LastLogin) FROM TDevForCMSLogin")), QStringLiteral("0"));
}

TEST_F(DevLogins, RefusedStatementsReportFailureAndLeaveTheListAlone)
{
    KXDevForCMSLogins *logins = KXDevForCMSLogins::instance();
    ASSERT_NE(logins, nullptr);
    ASSERT_TRUE(logins->addDev(
        entry(QStringLiteral("1.2.3.4"), 80, QStringLiteral("u"), QString(), false).release()));
    // The triggers make SQLite abort each insert and update on this table. They are created after
    // the first entry is stored, and that entry is needed: a row trigger fires per affected row,
    // so an update on an empty table would succeed.
    sql(QStringLiteral(
        "CREATE TRIGGER noins BEFORE INSERT ON TDevForCMSLogin BEGIN SELECT RAISE(ABORT, 'no'); "
        "END; CREATE TRIGGER noupd BEFORE UPDATE ON TDevForCMSLogin BEGIN SELECT RAISE(ABORT, "
        "'no'); END;"));
    // Ownership stays with the test, because a refused entry must not be kept by the list. Its ID
    // stays 0 and lookups do not find it.
    auto refused = entry(QStringLiteral("5.6.7.8"), 80, QStringLiteral("u"), QString(), false);
    EXPECT_FALSE(logins->addDev(refused.get()));
    EXPECT_EQ(refused->ID, 0);
    EXPECT_EQ(logins->entries().size(), 1);
    EXPECT_FALSE(logins->isNewDev(QStringLiteral("5.6.7.8"), 80));
    EXPECT_FALSE(logins->clearLastLogin());
    EXPECT_FALSE(logins->modDev(logins->entries().at(0)));
}

TEST_F(DevLogins, TheRepairAddsTheP2PColumnToOlderTablesOnceAndKeepsTheirRows)
{
    // Each case brings the table into a starting state with its SQL and states how many rows must
    // be left after the repair. The older table lacks newP2PID and holds one row.
    struct Case
    {
        const char *name;
        const char *before;
        int rows;
    } cases[] = {
        {"older table",
         "DROP TABLE TDevForCMSLogin; CREATE TABLE TDevForCMSLogin (ID INTEGER PRIMARY KEY, IP TEXT, "
         "Port INTEGER, User TEXT, Password TEXT, RemeberPwd INTEGER, LastLogin INTEGER); "
         "INSERT INTO TDevForCMSLogin(IP, Port) VALUES('9.9.9.9', 81);",
         1},
        {"no table", "DROP TABLE TDevForCMSLogin;", 0},
        {"current table", "SELECT 1;", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sql(QString::fromLatin1(c.before));
        // The second run meets a table that already has the column and must leave both it and the
        // rows as they are.
        for (int run = 0; run < 2; ++run)
            registry()->repairDB();
        EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM pragma_table_info('TDevForCMSLogin') WHERE name = "
                                     "'newP2PID'")),
                  QStringLiteral("1"));
        EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevForCMSLogin")), QString::number(c.rows));
        KXDevForCMSLogins reloaded;
        EXPECT_EQ(reloaded.entries().size(), c.rows);
        // The cases share one database. Emptying the table lets the last case, which changes
        // nothing itself, start from zero rows.
        sql(QStringLiteral("DELETE FROM TDevForCMSLogin"));
    }
}

} // namespace
} // namespace kxtest
