// Stored secrets on a fresh copy of the shipped database: values sealed under the installation's key file
// (read back independently with python3-cryptography), the key file's making, the move of an earlier
// database's values in one transaction, and key files that are missing, another's or no key.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DbFixture.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXStoredPasswordCipher.h"
#include "settings/KXStoredSecret.h"
#include "KxTestEnv.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"
#include "support/LogFileCapture.h"

namespace {

// An AES-256-GCM reader written apart from the client's: nonce, cipher text and tag after the prefix.
constexpr char kGcmReader[] = R"(import base64, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = bytes.fromhex(open(sys.argv[1]).read().strip())
blob = base64.b64decode(sys.argv[2][len('kxs1:'):])
sys.stdout.write(AESGCM(key).decrypt(blob[:12], blob[12:], b'kxs1').decode('utf-8'))
)";

// Runs the reader with the key file and the stored text as its two arguments and returns what it
// prints. A value that fails the tag check raises an exception in Python, so a wrong key shows as
// an exit code other than 0 and not as garbled text.
QString gcmRead(const QString &keyFile, const QString &stored, int *exitCode)
{
    return kxtest::run(QStringLiteral("python3"),
                       {QStringLiteral("-c"), QLatin1String(kGcmReader), keyFile, stored}, exitCode);
}

// Gives the permission bits without the file type, or 0 when the file can't be read, which the
// checks for 0600 below don't accept.
mode_t modeOf(const QString &path)
{
    // Despite its shape this defines no type: it declares the variable info and sets it to zero
    // through the empty braces.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE can only leave such a function. The file ends up as the owner's
// only, so a key file written here can be faulted for its content but not for its mode.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Adds the key file's path and rows of both forms to the database fixture. The key file is not
// made here, so a test decides when the first key appears.
class StoredSecretTest : public DbFixture
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because the key file's path is worked out from m_file.
        DbFixture::SetUp();
        m_keyFile = KXStoredSecret::keyFileFor(m_file);
    }

    // Stores a device through the device table as the client's add does.
    quint64 addDevice(const QString &user, const QString &password)
    {
        DeviceIteminfo device;
        device.m_strName = QStringLiteral("Gate");
        device.m_strAddress = QStringLiteral("127.0.0.1");
        device.m_nPort = 9000;
        device.m_strUser = user;
        device.m_strPassword = password;
        kxGroupData group;
        group.setTreeItemName(QStringLiteral("Gate group"));
        group.m_nParentID = 1;
        EventSink sink;
        KXEquipmentTable().addDevice(device, group, &sink);
        // The result of the add comes back as an event, and one arrives for a refused add too.
        // Only then is the ID read: it is 0 when nothing was stored.
        EXPECT_TRUE(sink.waitForEvents(1));
        return device.m_nDevID;
    }

    // What the earlier version's device table and account logins wrote: the stored-password form.
    void givenEarlierRows()
    {
        // Of the six user and password values one, Door's password, is empty, which leaves five to
        // move. The five texts go in through a single arg call, which fills all markers at once,
        // so a percent sign in one of them can't be taken for a marker.
        sql(QStringLiteral(
                "INSERT INTO TDevice(ID, Name, User, Password, GroupID) VALUES"
                "(1, 'Hall', '%1', '%2', 0), (2, 'Door', '%3', '', 0);"
                "INSERT INTO TUser(ID, Name, RememberedPwd, RememberPwd) VALUES (7, 'op', '%4', 1);"
                "INSERT INTO TDevForCMSLogin(ID, IP, Port, User, Password, RemeberPwd) VALUES "
                "(3, '10.0.0.7', 6036, 'admin', '%5', 1);")
                .arg(MEncrypt(QStringLiteral("admin")), MEncrypt(QStringLiteral("hall-pw")),
                     MEncrypt(QStringLiteral("viewer")), MEncrypt(QStringLiteral("op-pw")),
                     MEncrypt(QStringLiteral("direct-pw"))));
    }

    // UNION ALL keeps equal values apart, so none goes missing from the count. Empty values are
    // dropped by the split, which is why callers expect five values and not six.
    QStringList storedValues() const
    {
        return sql(QStringLiteral(
                       "SELECT User FROM TDevice UNION ALL SELECT Password FROM TDevice UNION ALL "
                       "SELECT RememberedPwd FROM TUser UNION ALL SELECT Password FROM TDevForCMSLogin"))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString m_keyFile;
};

// Keeps the log lines that begin with a bracketed part followed by "warning:", so the word further
// along in another message doesn't count.
QStringList warnings(const kxtest::LogFileCapture &log)
{
    return log.lines().filter(QRegularExpression(QStringLiteral("^\\[[^]]*\\] warning: ")));
}

} // namespace

TEST_F(StoredSecretTest, DevicePasswordsAreSealedUnderTheInstallationKey)
{
    ASSERT_FALSE(QFile::exists(m_keyFile));
    // The quote would end an SQL string put together by hand, and %1 would be taken for a marker
    // by a later arg call. Both have to survive being stored.
    ASSERT_NE(addDevice(QStringLiteral("admin"), QStringLiteral("p@ss'word%1")), 0u);
    ASSERT_TRUE(QFile::exists(m_keyFile)) << "the first seal makes the key";
    EXPECT_EQ(modeOf(m_keyFile), 0600u);
    // 64 hex digits make the 32 bytes that AES-256 needs, and the newline after them is part of
    // the file.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\n$"))
                    .match(QString::fromLatin1(bytesOf(m_keyFile)))
                    .hasMatch());

    const QStringList stored =
        sql(QStringLiteral("SELECT User, Password FROM TDevice")).split(QLatin1Char('|'));
    // One row comes back as its columns joined by a bar. Neither Base64 nor the prefix contains a
    // bar, so the split gives exactly the two values.
    ASSERT_EQ(stored.size(), 2);
    const QString plain[] = {QStringLiteral("admin"), QStringLiteral("p@ss'word%1")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(plain[i].toStdString());
        EXPECT_TRUE(KXStoredSecret::isSealed(stored[i]));
        int code = -1;
        EXPECT_EQ(gcmRead(m_keyFile, stored[i], &code), plain[i]);
        EXPECT_EQ(code, 0);
        // The program's built-in key reads nothing of it, with or without the prefix.
        EXPECT_NE(MDecrypt(stored[i]), plain[i]);
        // sizeof counts the zero at the end of the prefix, so one is taken off to cut just the
        // visible characters before the Base64 text.
        EXPECT_NE(MDecrypt(stored[i].mid(int(sizeof KXStoredSecret::kSealedPrefix - 1))), plain[i]);
        // Searches the raw database file and not just the columns, so plain text left anywhere
        // else in it would be found.
        EXPECT_FALSE(bytesOf(m_file).contains(plain[i].toUtf8()));
    }
    EXPECT_NE(KXStoredSecret::seal(plain[1]), stored[1]) << "a fresh nonce per value";

    // Another installation has another key: its file does not open these values.
    const QString otherKey = m_dir->filePath(QStringLiteral("other.key"));
    {
        // The key file belongs to the database in use: with other.db set, sealing makes other.key
        // beside it. The seal is called only for that effect, and the first database is put back
        // at once so that what follows uses its key again.
        kxDataBase::setDatabaseFile(m_dir->filePath(QStringLiteral("other.db")));
        KXStoredSecret::seal(QStringLiteral("x"));
        kxDataBase::setDatabaseFile(m_file);
    }
    ASSERT_TRUE(QFile::exists(otherKey));
    EXPECT_NE(bytesOf(otherKey), bytesOf(m_keyFile));
    // Starts at -1, and gcmRead sets it. The text it returns is ignored, because only the failure
    // to open the value matters here.
    int code = -1;
    gcmRead(otherKey, stored[1], &code);
    EXPECT_NE(code, 0);
}

TEST_F(StoredSecretTest, TheKeyIsMadeAtFirstStartOwnerOnlyAndKept)
{
    // With umask 0 nothing is masked off a new file, so 0600 must be asked for by the code that
    // makes the key. The result is kept in a variable so that the umask is restored before an
    // ASSERT can leave the test.
    const mode_t before = ::umask(0);
    const bool moved = KXStoredSecret::moveToOwnKey();
    ::umask(before);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(QFile::exists(m_keyFile));
    EXPECT_EQ(modeOf(m_keyFile), 0600u) << "whatever the umask";
    const QByteArray key = bytesOf(m_keyFile);
    // The key has to outlive both another start and a seal. If either made it anew, the values
    // sealed before would no longer open.
    EXPECT_TRUE(KXStoredSecret::moveToOwnKey());
    EXPECT_FALSE(KXStoredSecret::seal(QStringLiteral("pw")).isEmpty());
    EXPECT_EQ(bytesOf(m_keyFile), key) << "never made anew";
    // The listing is sorted by name, which puts the database before its key. Any further file
    // would make the lists differ.
    EXPECT_EQ(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"kxclient.db", "kxclient.key"}))
        << "no temporary file left";

    // Opens the file to others as 0604. The next use must both read the key and set the mode back.
    QFile::setPermissions(m_keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    kxtest::LogFileCapture log;
    EXPECT_EQ(KXStoredSecret::open(KXStoredSecret::seal(QStringLiteral("pw"))), QStringLiteral("pw"));
    EXPECT_EQ(modeOf(m_keyFile), 0600u) << "a key file open to others is closed again";
}

TEST_F(StoredSecretTest, AnEarlierDatabaseMovesToTheKeyInOneTransaction)
{
    givenEarlierRows();
    // A refused write in the last table undoes the whole move: no database is left half moved.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TDevForCMSLogin BEGIN SELECT RAISE(ABORT, "
                       "'refused'); END;"));
    // Taken after the trigger is in place and before the move, for comparison with the rows after
    // the rollback. Sealing the same text twice gives different results, so equal lists mean the
    // rows of the other two tables were put back and not sealed again.
    const QStringList earlier = storedValues();
    {
        kxtest::LogFileCapture log;
        EXPECT_FALSE(KXStoredSecret::moveToOwnKey());
        EXPECT_EQ(warnings(log).filter(QStringLiteral("undone")).size(), 1)
            << log.lines().join('\n').toStdString();
    }
    EXPECT_EQ(storedValues(), earlier);

    sql(QStringLiteral("DROP TRIGGER refuse;"));
    ASSERT_TRUE(KXStoredSecret::moveToOwnKey());
    const QStringList values = storedValues();
    ASSERT_EQ(values.size(), 5) << "the empty password stays empty";
    for (const QString &value : values)
        EXPECT_TRUE(KXStoredSecret::isSealed(value))
            << value.toStdString() << " is still of the earlier form";
    // The user is put in front so that the query prints something even though the password is
    // empty. A sealed user contains no space, so the part after the first space is the password
    // alone.
    EXPECT_EQ(sql(QStringLiteral("SELECT User || ' ' || Password FROM TDevice WHERE ID = 2")).section(' ', 1),
              QString());
    struct Case
    {
        const char *query;
        const char *plain;
    };
    const Case cases[] = {
        {"SELECT User FROM TDevice WHERE ID = 1", "admin"},
        {"SELECT Password FROM TDevice WHERE ID = 1", "hall-pw"},
        {"SELECT User FROM TDevice WHERE ID = 2", "viewer"},
        {"SELECT RememberedPwd FROM TUser WHERE ID = 7", "op-pw"},
        {"SELECT Password FROM TDevForCMSLogin WHERE ID = 3", "direct-pw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        int code = -1;
        // Opened by the separate reader and not by KXStoredSecret::open, so a mistake shared by
        // sealing and opening can't hide here.
        EXPECT_EQ(gcmRead(m_keyFile, sql(QLatin1String(c.query)), &code), QLatin1String(c.plain));
    }
    const QStringList moved = storedValues();
    // Sealing again would change each text through its new nonce, so an unchanged list shows that
    // sealed values are passed over.
    EXPECT_TRUE(KXStoredSecret::moveToOwnKey());
    EXPECT_EQ(storedValues(), moved) << "a second start has nothing to move";
}

TEST_F(StoredSecretTest, KeyFileProblemsAreSaidNotTurnedIntoEmptyPasswords)
{
    // This seal makes the key file. Its bytes are kept, since the cases below remove or replace
    // the file and the end of the test puts the real key back.
    const QString sealed = KXStoredSecret::seal(QStringLiteral("device-pw"));
    ASSERT_TRUE(KXStoredSecret::isSealed(sealed));
    const QByteArray key = bytesOf(m_keyFile);
    struct Case
    {
        const char *why;
        QByteArray content; // empty: no key file
        const char *said;
    };
    // The row of 64 letters a is well-formed hex, so it is read as a key and fails only when the
    // value is opened, with a message of its own. The last row keeps 40 of the 64 digits, too few
    // for a key.
    const Case cases[] = {
        {"key file missing", QByteArray(), "is missing"},
        {"another installation's key", QByteArray(64, 'a') + '\n', "another key"},
        {"not a key", "not a key\n", "holds no key"},
        {"a damaged key", key.left(40) + '\n', "holds no key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Removing the file first means each row starts without one, and the row with no content
        // stays that way.
        QFile::remove(m_keyFile);
        if (!c.content.isEmpty())
            writeFile(m_keyFile, c.content);
        kxtest::LogFileCapture log;
        // Starts as true so that the false checked below must have been set by open. The flag is
        // what tells a failure from a password that is really empty.
        bool ok = true;
        EXPECT_EQ(KXStoredSecret::open(sealed, &ok), QString());
        EXPECT_FALSE(ok);
        const QStringList said = warnings(log);
        // One failed open gives exactly one warning. It must name the key file, so that the user
        // knows what to restore.
        ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(said[0].contains(m_keyFile)) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QLatin1String(c.said))) << said[0].toStdString();
        // In the damaged row these 16 digits do stand in the file that was read, so a message
        // quoting its content would be caught.
        EXPECT_FALSE(said[0].contains(QLatin1String(key.left(16)))) << "no key in the log";
        EXPECT_FALSE(said[0].contains(QLatin1String("device-pw")));
    }

    // A key file that is no key is never replaced: sealing and storing a device refuse instead.
    writeFile(m_keyFile, "not a key\n");
    {
        kxtest::LogFileCapture log;
        EXPECT_EQ(KXStoredSecret::seal(QStringLiteral("pw")), QString());
        // A seal that fails gives an empty text. The add has to stop there with ID 0, or the
        // device would be stored with an empty password; the row count below confirms it.
        EXPECT_EQ(addDevice(QStringLiteral("admin"), QStringLiteral("pw")), 0u);
        EXPECT_FALSE(warnings(log).filter(QStringLiteral("holds no key")).isEmpty());
    }
    EXPECT_EQ(bytesOf(m_keyFile), QByteArray("not a key\n"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevice")), QStringLiteral("0"));

    // Sealed values without their key: the start makes no new key and moves nothing, so a restored key
    // still opens them.
    QFile::remove(m_keyFile);
    // Row 1 is sealed under the key that is now gone and row 2 still has the earlier form. A new
    // key made for row 2 would take the file's place without being able to open row 1.
    sql(QStringLiteral(
            "INSERT INTO TDevice(ID, Name, User, Password, GroupID) VALUES (1, 'Hall', '', '%1', 0), "
            "(2, 'Door', '', '%2', 0);")
            .arg(sealed, MEncrypt(QStringLiteral("old-pw"))));
    {
        kxtest::LogFileCapture log;
        EXPECT_FALSE(KXStoredSecret::moveToOwnKey());
        EXPECT_FALSE(warnings(log).filter(QStringLiteral("restore the file")).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(m_keyFile));
    writeFile(m_keyFile, key);
    // With the old key back the move goes through: row 1 still opens under it, and row 2 gives its
    // earlier password.
    ASSERT_TRUE(KXStoredSecret::moveToOwnKey());
    EXPECT_EQ(KXStoredSecret::open(sql(QStringLiteral("SELECT Password FROM TDevice WHERE ID = 1"))),
              QStringLiteral("device-pw"));
    EXPECT_EQ(KXStoredSecret::open(sql(QStringLiteral("SELECT Password FROM TDevice WHERE ID = 2"))),
              QStringLiteral("old-pw"));
}
