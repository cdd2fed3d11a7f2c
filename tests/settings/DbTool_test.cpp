/*
 * Runs the database tool as a separate process on the fixture's database file and checks its exit
 * code, its output and what the file holds afterwards. The tests fill the file through the
 * client's own classes or plain SQL, then release the database wrapper before the tool opens it.
 * The exit codes seen here are 0 for success, 1 for a database or key file that cannot be used, 2
 * for wrong arguments and 3 for an administrator that already exists. A refused call must also
 * leave the stored data as it was, so the tests read the tables again after it.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

#include "settings/DataBaseWrap.h"
#include "DbFixture.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXPasswordHash.h"
#include "settings/KXStoredSecret.h"
#include "settings/KXUser.h"
#include "settings/KXUserTable.h"
#include "KxTestEnv.h"
#include "devices/kxGroupData.h"

namespace {

class DbToolTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        // Speeds up the hashes made in this process. The tool is a process of its own and is not
        // affected; verify() takes the count from the stored form.
        KXPasswordHash::setIterationsForTests(1000);
    }

    void TearDown() override
    {
        KXPasswordHash::setIterationsForTests(KXPasswordHash::kIterations);
        DbFixture::TearDown();
    }

    // Stores the account "admin" with a hashed password.
    static bool addAdmin(KXUser &admin)
    {
        admin.m_strName = QStringLiteral("admin");
        admin.m_nType = 0;
        admin.m_strPassword = KXPasswordHash::make(QStringLiteral("admin-secret"));
        // The account is passed by pointer, and callers read its m_nID after this call.
        return KXUserTable().addUser(&admin);
    }

    // Returns the tool's standard output. Its error output is printed whenever the exit code is
    // not 0, so messages also appear in a passing run where a test expects the refusal.
    QString tool(const QStringList &arguments, int *exitCode, QString *errorOutput = nullptr) const
    {
        QString errors;
        const QString out =
            kxtest::run(QStringLiteral(KX_DB_TOOL), arguments, exitCode, QByteArray(), &errors);
        if (exitCode && *exitCode != 0)
            std::fprintf(stderr, "kxdb-tool said:\n%s\n", errors.toLocal8Bit().constData());
        if (errorOutput)
            *errorOutput = errors;
        return out;
    }
};

} // namespace

TEST_F(DbToolTest, ListsWhatTheTablesStored)
{
    DeviceIteminfo device;
    // The quotes would break a statement put together from text, and the %1 would be replaced if
    // the name went through QString::arg.
    device.m_strName = QStringLiteral("Gate 'east' %1");
    device.m_strAddress = QStringLiteral("192.168.1.20");
    device.m_nPort = 8000;
    device.m_nChannelNum = 8;
    device.m_strPassword = QStringLiteral("device-secret");
    kxGroupData group;
    group.setTreeItemName(QStringLiteral("Gate group"));
    group.m_nParentID = 1;
    EventSink sink;
    KXEquipmentTable().addDevice(device, group, &sink);
    // The device and its group are stored on the database thread; their IDs go into the expected
    // lines below, so the test waits for the event first.
    ASSERT_TRUE(sink.waitForEvents(1));
    KXUser admin;
    ASSERT_TRUE(addAdmin(admin));
    DataBaseWrap::releaseDbWrap();

    int exitCode = -1;
    const QString listing = tool({dbFile()}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // Fields are separated by tabs, and the name must come out unchanged, with its quotes and its
    // %1.
    const QString deviceLine = QString::number(device.m_nDevID) +
                               QStringLiteral("\tGate 'east' %1\t192.168.1.20\t8000\t8\t0\t\t") +
                               QString::number(group.getID()) + QStringLiteral("\t0");
    EXPECT_TRUE(listing.contains(deviceLine)) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("%1\tadmin\t0\t0\t\n").arg(admin.m_nID)))
        << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("1\troot\t0\n%1\tGate group\t1").arg(group.getID())))
        << listing.toStdString();
    // Both passwords, "device-secret" and "admin-secret", contain this word, so one search covers
    // them. The two checks after it do the same for the hash, by its scheme name and as a whole.
    EXPECT_FALSE(listing.contains(QStringLiteral("secret")));
    EXPECT_FALSE(listing.contains(QStringLiteral("pbkdf2")));
    EXPECT_FALSE(listing.contains(admin.m_strPassword));

    const QString usersOnly = tool({dbFile(), QStringLiteral("users")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // A section name as second argument limits the listing to that section.
    EXPECT_TRUE(usersOnly.startsWith(QStringLiteral("# users")));
    EXPECT_FALSE(usersOnly.contains(QStringLiteral("# devices")));
}

TEST_F(DbToolTest, RefusesWhatIsNoClientDatabase)
{
    int exitCode = -1;
    // SQLite by default creates a file that is missing, so the tool has to prevent that when it is
    // given a wrong path.
    tool({m_dir->filePath(QStringLiteral("absent.db"))}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(QFile::exists(m_dir->filePath(QStringLiteral("absent.db")))) << "no empty file is created";
    // The database is fine here and the section name is unknown, which counts as a wrong argument:
    // 2 and not 1.
    tool({dbFile(), QStringLiteral("passwords")}, &exitCode);
    EXPECT_EQ(exitCode, 2);
    QFile junk(m_dir->filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite does not look at the header until the first statement, so opening such a file
    // succeeds and the failure must come from reading it.
    junk.write("this is not a database, just some text long enough to be a page header");
    junk.close();
    tool({junk.fileName()}, &exitCode);
    EXPECT_EQ(exitCode, 1);
}

// The tool only looks: the file keeps its bytes even when it is read-only, and a listed table that is
// missing is a failure, not an empty listing.
TEST_F(DbToolTest, OpensTheDatabaseReadOnlyAndFailsOnAMissingTable)
{
    KXUser admin;
    ASSERT_TRUE(addAdmin(admin));
    DataBaseWrap::releaseDbWrap();

    // Gives an empty array when the file cannot be read. The ASSERT on "before" matters for that
    // reason: two failed reads would otherwise compare as equal.
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes(dbFile());
    ASSERT_FALSE(before.isEmpty());
    // Without write permission the tool cannot succeed if it asks for a writable connection and
    // insists on it.
    QFile::setPermissions(dbFile(), QFileDevice::ReadOwner);
    int exitCode = -1;
    const QString listing = tool({dbFile(), QStringLiteral("users")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(listing.contains(QStringLiteral("\tadmin\t"))) << listing.toStdString();
    // Given back before the copy below: QFile::copy takes over the permissions, and DROP TABLE
    // needs a writable copy.
    QFile::setPermissions(dbFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(bytes(dbFile()), before) << "the tool changed the database";
    // A journal or write-ahead log beside the file would be the trace of a write, even if the
    // database itself had the same bytes.
    EXPECT_FALSE(QFile::exists(dbFile() + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(dbFile() + QStringLiteral("-wal")));

    // A database without the user table: listing it fails; the other sections still list.
    const QString partial = m_dir->filePath(QStringLiteral("partial.db"));
    ASSERT_TRUE(QFile::copy(dbFile(), partial));
    ASSERT_EQ(
        kxtest::run(QStringLiteral("sqlite3"), {partial, QStringLiteral("DROP TABLE TUser;")}, &exitCode),
        QString());
    ASSERT_EQ(exitCode, 0);
    // Read after the DROP, so that the final comparison covers the tool's three runs and not the
    // change made here.
    const QByteArray partialBefore = bytes(partial);
    tool({partial, QStringLiteral("users")}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    tool({partial}, &exitCode);
    EXPECT_EQ(exitCode, 1) << "every section is listed by default, the user table among them";
    tool({partial, QStringLiteral("devices")}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(bytes(partial), partialBefore);
}

TEST_F(DbToolTest, AddDeviceReplacesTheDeviceOfThatNameAndKeepsOthers)
{
    // A device of another name, there to show that replacing "devsim" leaves it alone.
    sql(QStringLiteral("INSERT INTO TDevice(ID, Name, GroupID) VALUES(50, 'other', 0);"));
    const QString secretFile = m_dir->filePath(QStringLiteral("secret"));
    QFile secret(secretFile);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    // The line end is part of the file but not of the password.
    secret.write("s3cret-pass\n");
    secret.close();
    DataBaseWrap::releaseDbWrap(); // the tool writes the file from its own process
    QString errors;
    // Port and channel count are passed as text, so the refused cases further down can also hand
    // in something that is no number. errors keeps the output of the latest run.
    const auto add = [&](const char *port, const char *channels) {
        int code = -1;
        tool({"add-device", m_file, "--name", "devsim", "--address", "127.0.0.1", "--port", port, "--user",
              "admin", "--password-file", secretFile, "--channels", channels},
             &code, &errors);
        return code;
    };
    ASSERT_EQ(add("9000", "4"), 0);
    ASSERT_EQ(add("9100", "2"), 0) << "a second run replaces the first";
    EXPECT_EQ(errors, QString()) << "no debug lines of the database layer on the terminal";
    // Ordering by ID puts "other", with ID 50, first. The replaced device shows the port and
    // channel count of the second run.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, Address, Port, ChannelNum FROM TDevice ORDER BY ID")),
              QStringLiteral("other||0|0\ndevsim|127.0.0.1|9100|2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup WHERE Name = 'devsim'")), QStringLiteral("1"));
    // The numbers in the names start at 01 while NO starts at 0, so two channels give devsim-01:0
    // and devsim-02:1.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(Name || ':' || NO, ',') FROM TGroupChannel WHERE DeviceID = "
                           "(SELECT ID FROM TDevice WHERE Name = 'devsim')")),
        QStringLiteral("devsim-01:0,devsim-02:1"));
    // The first run made four channels; just the two of the second run may be left, with none
    // belonging to a device that is gone.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel")), QStringLiteral("2"));
    // instr gives 0 when the text does not occur.
    EXPECT_EQ(sql(QStringLiteral("SELECT instr(Password, 's3cret') FROM TDevice WHERE Name = 'devsim'")),
              QStringLiteral("0"))
        << "the password is stored enciphered";

    struct Case
    {
        const char *why;
        const char *port;
        const char *channels;
        int code;
    };
    const Case refused[] = {
        {"port 0", "0", "4", 2}, {"no channel", "9000", "0", 2}, {"not a number", "x", "4", 2}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(add(c.port, c.channels), c.code);
    }
    // The case without channels passed port 9000, so a 9100 here shows that the refused run did
    // not get as far as storing.
    EXPECT_EQ(sql(QStringLiteral("SELECT Port FROM TDevice WHERE Name = 'devsim'")), QStringLiteral("9100"));
}

TEST_F(DbToolTest, AddDeviceStoresAnOnvifCameraOfOneChannelAndPrintsTheChannelIds)
{
    const QString secretFile = m_dir->filePath(QStringLiteral("secret"));
    QFile secret(secretFile);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("cam-pass\n");
    secret.close();
    DataBaseWrap::releaseDbWrap(); // the tool writes the file from its own process
    // The extra arguments go at the end of the command line, which lets a refused case below
    // finish with an option that lacks its value.
    const auto add = [&](const QString &name, const QStringList &extra, QString *out) {
        int code = -1;
        *out = tool(QStringList{"add-device", m_file, "--name", name, "--address", "127.0.0.1", "--port",
                                "8080", "--user", "admin", "--password-file", secretFile} +
                        extra,
                    &code);
        return code;
    };
    QString out;
    ASSERT_EQ(add("cam", {"--channels", "1", "--vendor", "onvif"}, &out), 0);
    // The vendor is stored as a number: "onvif" gives 3 here, and "own" gives 0 further down.
    EXPECT_EQ(sql(QStringLiteral("SELECT FactoryType, ChannelNum FROM TDevice WHERE Name = 'cam'")),
              QStringLiteral("3|1"));
    const QString camIds =
        sql(QStringLiteral("SELECT group_concat(ID, ' ') FROM TGroupChannel WHERE DeviceID = "
                           "(SELECT ID FROM TDevice WHERE Name = 'cam')"))
            .trimmed();
    // With MultilineOption ^ and $ match at each line, so the ID line is found wherever it stands
    // in the output. Without such a line the result is empty.
    const auto printedIds = [](const QString &text) {
        const QRegularExpressionMatch line =
            QRegularExpression(QStringLiteral("^channel ids: (.*)$"), QRegularExpression::MultilineOption)
                .match(text);
        return line.hasMatch() ? line.captured(1).trimmed() : QString();
    };
    EXPECT_EQ(printedIds(out), camIds);

    ASSERT_EQ(add("nvr", {"--channels", "3", "--vendor", "own"}, &out), 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT FactoryType FROM TDevice WHERE Name = 'nvr'")), QStringLiteral("0"));
    // The inner query puts the rows in channel order before they are joined, since the tool is
    // expected to print the IDs in that order.
    const QString nvrIds =
        sql(QStringLiteral("SELECT group_concat(ID, ' ') FROM (SELECT ID FROM TGroupChannel "
                           "WHERE DeviceID = (SELECT ID FROM TDevice WHERE Name = 'nvr') "
                           "ORDER BY NO)"))
            .trimmed();
    EXPECT_EQ(printedIds(out), nvrIds);

    struct Case
    {
        const char *why;
        QStringList extra;
    };
    const Case refused[] = {{"an ONVIF camera of two channels", {"--channels", "2", "--vendor", "onvif"}},
                            {"an unknown vendor", {"--channels", "1", "--vendor", "other"}},
                            {"a vendor without value", {"--channels", "1", "--vendor"}}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(add("bad", c.extra, &out), 2);
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevice WHERE Name = 'bad'")), QStringLiteral("0"));
}

// add-admin: the administrator as registration stores it, once; the settings file, made by the tool, turns
// on the account mode and is the owner's only. remove-device: the devices of one name go, others stay.
TEST_F(DbToolTest, AddAdminStoresTheAdministratorOnceAndRemoveDeviceRemovesByName)
{
    // Two devices, so that removing "devsim" can be seen to spare "other".
    sql(QStringLiteral("INSERT INTO TDevice(ID, Name, GroupID) VALUES(50, 'other', 0), (51, 'devsim', 0);"));
    const QString secretFile = m_dir->filePath(QStringLiteral("secret"));
    const QString settingsFile = m_dir->filePath(QStringLiteral("client.ini"));
    // Truncates, so that nothing of an earlier password stays behind, and reports whether the
    // whole text was written.
    const auto writeSecret = [&](const QByteArray &text) {
        QFile secret(secretFile);
        return secret.open(QIODevice::WriteOnly | QIODevice::Truncate) && secret.write(text) == text.size();
    };
    ASSERT_TRUE(writeSecret("Kx-first-pw7\n"));
    DataBaseWrap::releaseDbWrap(); // the tool writes the file from its own process
    // Takes the place of the fixture's addAdmin in this test. The settings file is named before
    // the command and does not exist at the first call.
    const auto addAdmin = [&](const QStringList &extra = {}) {
        int code = -1;
        tool(QStringList{"--settings", settingsFile, "add-admin", m_file, "--name", "admin", "--password-file",
                         secretFile} + extra,
             &code);
        return code;
    };
    ASSERT_EQ(addAdmin(), 0);
    // A different password for the second run makes it possible to tell below which of the two was
    // kept.
    ASSERT_TRUE(writeSecret("Kx-second-pw8\n"));
    EXPECT_EQ(addAdmin(), 3) << "a database with an administrator is left alone";

    // The row reads: type 0, automatic login on, one login counted, last login password equal to
    // the password, and length 12. "Kx-first-pw7" has 12 characters, so the line end of the secret
    // file is not counted.
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || ' ' || Type || ' ' || AutoLogin || ' ' || LoginTimes || ' ' || "
                                 "(LastLoginPwd = Password) || ' ' || PwdLength FROM TUser")),
              QStringLiteral("admin 0 1 1 1 12"));
    const QString stored = sql(QStringLiteral("SELECT Password FROM TUser"));
    EXPECT_TRUE(KXPasswordHash::verify(QStringLiteral("Kx-first-pw7"), stored)) << stored.toStdString();
    EXPECT_FALSE(KXPasswordHash::verify(QStringLiteral("Kx-second-pw8"), stored));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TUserForCMSLogin")), QStringLiteral("admin"));
    EXPECT_TRUE(QSettings(settingsFile, QSettings::IniFormat)
                    .value(QStringLiteral("function-customize/complete_version"))
                    .toBool());
    // Masks out the owner's bits; what is left for group and others must be empty.
    EXPECT_EQ(QFile::permissions(settingsFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                  QFile::WriteOther),
              QFile::Permissions());

    struct Case
    {
        const char *why;
        QStringList arguments;
        int code;
    };
    // A missing argument gives 2. The path with an "x" added has complete arguments but no
    // database behind it, and gives 1.
    const Case refused[] = {
        {"no settings file", {"add-admin", m_file, "--name", "admin", "--password-file", secretFile}, 2},
        {"no name", {"--settings", settingsFile, "add-admin", m_file, "--password-file", secretFile}, 2},
        {"a missing database",
         {"--settings", settingsFile, "add-admin", m_file + "x", "--name", "b", "--password-file", secretFile}, 1},
        {"remove-device without a name", {"remove-device", m_file}, 2},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        int code = -1;
        tool(c.arguments, &code);
        EXPECT_EQ(code, c.code);
    }

    int code = -1;
    tool({"remove-device", m_file, "--name", "devsim"}, &code);
    EXPECT_EQ(code, 0);
    // The row with ID 51 is gone and the one with ID 50 remains.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TDevice")), QStringLiteral("other"));
}

// What the tool stores, the client opens: the values are sealed under the key file beside the database,
// made by the tool when there is none and used as it is when there is one.
TEST_F(DbToolTest, AddDeviceSealsWithTheKeyFileBesideTheDatabase)
{
    const QString secretFile = m_dir->filePath(QStringLiteral("secret"));
    QFile secret(secretFile);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("s3cret-pass\n");
    secret.close();
    DataBaseWrap::releaseDbWrap();
    const QString keyFile = KXStoredSecret::keyFileFor(m_file);
    // Makes sure that the key file found after the first run was made by the tool and not by the
    // fixture.
    ASSERT_FALSE(QFile::exists(keyFile));
    const auto add = [&](const char *port, QString *errors) {
        int code = -1;
        tool({"add-device", m_file, "--name", "devsim", "--address", "127.0.0.1", "--port", port, "--user",
              "admin", "--password-file", secretFile, "--channels", "1"},
             &code, errors);
        return code;
    };
    // Also gives an empty array if the file cannot be read, which would not match the key taken
    // after the first run.
    const auto keyBytes = [&] {
        QFile file(keyFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QString errors;
    ASSERT_EQ(add("9000", &errors), 0);
    ASSERT_TRUE(QFile::exists(keyFile));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    // 0777 keeps the permission bits and drops the file type; what remains allows the owner to
    // read and write and nobody else anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray key = keyBytes();
    const QString query = QStringLiteral("SELECT User || '|' || Password FROM TDevice WHERE Name = 'devsim'");
    // The first round looks at what the run above stored. The second adds the device again on
    // another port and must find the same key bytes and readable values.
    for (const char *port : {"9000", "9100"}) {
        SCOPED_TRACE(port);
        if (QLatin1String(port) != QLatin1String("9000")) {
            ASSERT_EQ(add(port, &errors), 0);
        }
        const QStringList stored = sql(query).split(QLatin1Char('|'));
        // Both parts are indexed below, so a missing row or a further '|' has to end the test
        // here.
        ASSERT_EQ(stored.size(), 2);
        EXPECT_TRUE(KXStoredSecret::isSealed(stored[0]) && KXStoredSecret::isSealed(stored[1]));
        // Opened in this process although the tool's process sealed them, which works because both
        // use the key file beside the database.
        EXPECT_EQ(KXStoredSecret::open(stored[0]), QStringLiteral("admin"));
        EXPECT_EQ(KXStoredSecret::open(stored[1]), QStringLiteral("s3cret-pass"));
        EXPECT_EQ(keyBytes(), key) << "the existing key is used";
    }

    // A key file that is no key: nothing is stored or replaced, and the tool says which file.
    const QString before = sql(query);
    QFile damaged(keyFile);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("damaged\n");
    damaged.close();
    EXPECT_EQ(add("9200", &errors), 1);
    EXPECT_TRUE(errors.contains(keyFile)) << errors.toStdString();
    // The damaged file must stay as it is: a fresh key in its place would not open the values
    // sealed under the old one.
    EXPECT_EQ(keyBytes(), QByteArray("damaged\n"));
    EXPECT_EQ(sql(query), before);
}
