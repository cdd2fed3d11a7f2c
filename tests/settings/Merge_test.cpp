/*
 * Merges the database and settings file of an older installation into the current ones and checks
 * the result, once through the merge at startup, once through MergerConfig alone and once through
 * the command line tool. Each test builds the old and current files in the fixture's folder, runs
 * the merge and compares rows, dumps or raw bytes with what it noted before. Rows are read by the
 * separate sqlite3 program, so the checks do not depend on the merging code. A startup merge that
 * succeeds removes the old files; one that fails has to leave old and current files alike
 * untouched.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include "settings/CMergerCfgAndDatabase.h"
#include "DbFixture.h"
#include "KxTestEnv.h"

namespace {

// An earlier installation's database, written the way an older client left it: TViewChannel listed before
// TView, TDevice with fewer columns in another order, a child group stored before its parent, names that
// look like SQL or like QString::arg placeholders, a stale table the merge must leave alone.
const char kOldDatabase[] = R"(
CREATE TABLE TViewChannel (ID INTEGER PRIMARY KEY AUTOINCREMENT, ChID INTEGER NOT NULL DEFAULT 0,
  VideoIndex INTEGER NOT NULL DEFAULT 0, ViewChStream INTEGER NOT NULL DEFAULT 0, ViewID INTEGER NOT NULL);
CREATE TABLE TGroup (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL DEFAULT '',
  parentID INTEGER NOT NULL DEFAULT 0, Path TEXT NOT NULL DEFAULT '');
CREATE TABLE TDevice (Password TEXT, Name TEXT, ID INTEGER PRIMARY KEY AUTOINCREMENT, Port INTEGER,
  Address TEXT, GroupID INTEGER);
CREATE TABLE TUser (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL UNIQUE,
  Password TEXT NOT NULL DEFAULT '', Type INTEGER NOT NULL DEFAULT 1);
CREATE TABLE TView (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL DEFAULT '',
  ScreenIndex INTEGER NOT NULL DEFAULT 0, Time INTEGER NOT NULL DEFAULT 0, CruisePlanID INTEGER NOT NULL DEFAULT -1);
CREATE TABLE TOldDevice (ID INTEGER PRIMARY KEY, Name TEXT);
CREATE TABLE TExtra (ID INTEGER PRIMARY KEY, Note TEXT);
INSERT INTO TViewChannel VALUES (7, 11, 0, 1, 6);
INSERT INTO TGroup VALUES (1, 'root', 0, '/1/'), (3, 'Lobby ''east''', 8, '/1/8/3/'),
  (8, 'x''); DROP TABLE TUser; --', 1, '/1/8/');
INSERT INTO TDevice(ID, Name, Address, Port, Password, GroupID) VALUES
  (4, 'Gate %1 %2', '10.0.0.4', 8000, 'AAAA', 3), (5, '"quoted" name', '10.0.0.5', 8001, '', 8);
INSERT INTO TUser VALUES (2, '%1', 'hash-a', 1), (3, 'O''Brien', 'hash-b', 1);
INSERT INTO TView VALUES (6, 'Night %1', 1, 30, -1);
INSERT INTO TOldDevice VALUES (1, 'stale');
INSERT INTO TExtra VALUES (1, 'only in the old file');
)";

// What the fresh installation already holds besides the shipped root group.
const char kCurrentRows[] = R"(
CREATE TABLE TOldDevice (ID INTEGER PRIMARY KEY, Name TEXT);
INSERT INTO TGroup(ID, Name, parentID) VALUES (2, 'Current group', 1);
INSERT INTO TDevice(ID, Name, Address, Port, GroupID) VALUES (1, 'Current device', '10.0.0.1', 8000, 2);
INSERT INTO TUser(ID, Name, Password, Type) VALUES (1, 'admin', 'hash-admin', 0);
INSERT INTO TView(ID, Name) VALUES (1, 'Day');
INSERT INTO TViewChannel(ID, ChID, ViewID) VALUES (1, 5, 1);
)";

// The merged tables and the columns the old file gives them.
struct MergedTable
{
    const char *table;
    // Both files are read with this one list, so rows compare as text although the old TDevice
    // stores its columns in another order and the current tables may have more of them.
    const char *oldColumns;
};
const MergedTable kMergedTables[] = {
    {"TGroup", "ID, Name, parentID, Path"},
    {"TDevice", "ID, Name, Address, Port, Password, GroupID"},
    {"TUser", "ID, Name, Password, Type"},
    {"TView", "ID, Name, ScreenIndex, Time, CruisePlanID"},
    {"TViewChannel", "ID, ChID, VideoIndex, ViewChStream, ViewID"},
};

// A file that cannot be opened gives an empty array. Compared with bytes noted while the file had
// content, that also exposes a file that has vanished.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs it; a failure leaves this helper, not the calling test.
// The file is closed on return, so its bytes are written out before the merge reads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Rows of a table as sqlite3 quotes them, in id order.
QStringList rowsOf(const QString &file, const QString &table, const QString &columns)
{
    // With -quote, text appears in single quotes, numbers bare and a missing value as NULL, so an
    // empty text differs from NULL and 0 from '0'.
    const QString out = kxtest::run(QStringLiteral("sqlite3"),
                                    {QStringLiteral("-batch"), QStringLiteral("-quote"), file,
                                     QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(columns, table)});
    // Splitting an empty string would give a list with one empty entry, which would count as a
    // row.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

class MergeTest : public DbFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, since the paths below are built from the folder the base class sets
        // up.
        DbFixture::SetUp();
        m_settingsFile = m_dir->filePath(QStringLiteral("kxclient.ini"));
        m_dataFolder = m_dir->filePath(QStringLiteral("data"));
        // The startup merge is told only the data folder and finds the old files in this subfolder
        // by itself.
        m_backup = m_dataFolder + QStringLiteral("/backup");
        ASSERT_TRUE(QDir().mkpath(m_backup));
    }

    QString oldDb() const { return m_backup + QStringLiteral("/kxclient.db"); }
    QString oldIni() const { return m_backup + QStringLiteral("/kxclient.ini"); }

    // Runs the script on the old database. With fromShipped it first copies the shipped file
    // there; QFile::copy does not overwrite, so an old database from an earlier round must be
    // removed beforehand. Without it, sqlite3 creates the file or, if it is already there, changes
    // it in place.
    void givenOldDatabase(const QString &script, bool fromShipped = false)
    {
        if (fromShipped) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), oldDb()));
        }
        runScript(oldDb(), script);
    }

    void givenCurrentRows(const QString &script) { runScript(dbFile(), script); }

    static void runScript(const QString &file, const QString &script)
    {
        // Starts at -1, so a run that never reports an exit code fails the check too. With -bail,
        // sqlite3 stops at the first failing statement instead of carrying on with half a script.
        int exitCode = -1;
        QString errors;
        kxtest::run(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, script}, &exitCode,
                    QByteArray(), &errors);
        ASSERT_EQ(exitCode, 0) << errors.toStdString();
    }

    // True also means that there was nothing to merge, as the second start in the first test
    // shows.
    bool whenStartUpMerges() const
    {
        return CMergerCfgAndDatabase::mergeBackupAtStartup(m_dataFolder, m_settingsFile);
    }

    // The schema and rows as SQL text, so two dumps differ only when the content does, not when
    // pages are merely laid out differently in the file.
    QString dump(const QString &file) const { return kxtest::sqlite(file, QStringLiteral(".dump")); }

    QString m_settingsFile;
    QString m_dataFolder;
    QString m_backup;
};

} // namespace

TEST_F(MergeTest, EveryOldAndCurrentRowEndsUpOnceWithItsValues)
{
    givenCurrentRows(QLatin1String(kCurrentRows));
    givenOldDatabase(QLatin1String(kOldDatabase));
    writeFile(m_settingsFile, "[file]\nvideo=/current/video\n[function-customize]\nLanguageMask=9\n"
                              "LanguageCurrent=1\n");
    // The picture entry exists only here, the video entry in both files and the language in both
    // with different values, so each rule for settings gets its case.
    writeFile(oldIni(), "[file]\nvideo=/old/video\npicture=/old/picture\n[function-customize]\n"
                        "LanguageCurrent=8\n[alarmSubscribedDevice]\nvalues=4, 5\n");
    // Noted before the merge, because afterwards the old database is gone and the current one has
    // changed.
    QMap<QString, QStringList> currentFull;
    QMap<QString, QStringList> expected;
    for (const MergedTable &t : kMergedTables) {
        const QString table = QLatin1String(t.table);
        currentFull[table] = rowsOf(dbFile(), table, QStringLiteral("*"));
        // The expected rows are the union of both files. For TGroup the current file has ids 1 and
        // 2 and the old one 1, 3 and 8; the root row is the same in both, so four rows remain.
        // Sorting comes first because std::unique drops only neighbouring duplicates.
        QStringList both = rowsOf(dbFile(), table, QLatin1String(t.oldColumns)) +
                           rowsOf(oldDb(), table, QLatin1String(t.oldColumns));
        std::sort(both.begin(), both.end());
        both.erase(std::unique(both.begin(), both.end()), both.end());
        expected[table] = both;
    }

    ASSERT_TRUE(whenStartUpMerges());

    for (const MergedTable &t : kMergedTables) {
        SCOPED_TRACE(t.table);
        const QString table = QLatin1String(t.table);
        QStringList merged = rowsOf(dbFile(), table, QLatin1String(t.oldColumns));
        std::sort(merged.begin(), merged.end());
        EXPECT_EQ(merged, expected[table]);
        const QStringList full = rowsOf(dbFile(), table, QStringLiteral("*"));
        // Compares all columns, so a current row must also keep the values of columns the old file
        // does not have.
        for (const QString &row : currentFull[table])
            EXPECT_TRUE(full.contains(row)) << row.toStdString();
        // Ids handed out later must lie above the merged ones: the highest TGroup id is now 8, so
        // its counter has to be at least 8.
        EXPECT_EQ(sql(QStringLiteral("SELECT (SELECT seq FROM sqlite_sequence WHERE name = '%1') >= "
                                     "(SELECT max(ID) FROM %1)")
                          .arg(table)),
                  QStringLiteral("1"));
    }
    // The old file has a row in this table and the current one has none, so a count of 0 shows
    // that the row was not carried over.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TOldDevice")), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TExtra'")),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TUser WHERE ID = 1")), QStringLiteral("admin"));
    // Every Path is the chain of ids from the top.
    EXPECT_EQ(
        sql(QStringLiteral(
            "WITH RECURSIVE chain(ID, Path) AS (SELECT ID, '/' || ID || '/' FROM TGroup WHERE parentID = 0"
            " UNION ALL SELECT g.ID, chain.Path || g.ID || '/' FROM TGroup g JOIN chain ON g.parentID = "
            "chain.ID)"
            " SELECT count(*) FROM TGroup g LEFT JOIN chain USING (ID) WHERE chain.Path IS NOT g.Path")),
        QStringLiteral("0"));
    // Group 3 is inserted before its parent 8 in the old file, yet its path has to run through 8.
    EXPECT_EQ(sql(QStringLiteral("SELECT Path FROM TGroup WHERE ID = 3")), QStringLiteral("/1/8/3/"));
    EXPECT_EQ(sql(QStringLiteral("PRAGMA foreign_key_check")), QString());

    QSettings settings(m_settingsFile, QSettings::IniFormat);
    // A value the current file has wins and a missing one is filled from the old file. The
    // language is the exception: the old 8 replaces the current 1, because the mask 9 is 8 + 1 and
    // so offers it.
    EXPECT_EQ(settings.value(QStringLiteral("file/video")).toString(), QStringLiteral("/current/video"));
    EXPECT_EQ(settings.value(QStringLiteral("file/picture")).toString(), QStringLiteral("/old/picture"));
    EXPECT_EQ(settings.value(QStringLiteral("function-customize/LanguageCurrent")).toUInt(), 8u);
    // QSettings reads an unquoted comma list as separate strings, and the merged file has to give
    // the same two entries rather than one joined text.
    EXPECT_EQ(settings.value(QStringLiteral("alarmSubscribedDevice/values")).toStringList(),
              (QStringList{QStringLiteral("4"), QStringLiteral("5")}));
    EXPECT_FALSE(QFileInfo::exists(oldDb()));
    EXPECT_FALSE(QFileInfo::exists(oldIni()));

    // A second start finds nothing more to merge.
    const QString afterFirst = dump(dbFile());
    const QByteArray settingsAfterFirst = bytesOf(m_settingsFile);
    // With the old files removed, the merge reports success and must not touch either current
    // file.
    EXPECT_TRUE(whenStartUpMerges());
    EXPECT_EQ(dump(dbFile()), afterFirst);
    EXPECT_EQ(bytesOf(m_settingsFile), settingsAfterFirst);
}

TEST_F(MergeTest, NullsBecomeZeroOrEmptyByDeclaredType)
{
    // The old table has only three columns and there is no old settings file; neither keeps the
    // merge from succeeding.
    givenOldDatabase(QStringLiteral("CREATE TABLE TDevice (ID INTEGER PRIMARY KEY, Name TEXT, Port INTEGER);"
                                    "INSERT INTO TDevice VALUES (6, NULL, NULL);"));
    ASSERT_TRUE(whenStartUpMerges());
    // The text column gets '' and the integer column a bare 0, a difference that shows only in
    // sqlite3's quoted output.
    EXPECT_EQ(rowsOf(dbFile(), QStringLiteral("TDevice"), QStringLiteral("ID, Name, Port")),
              QStringList{QStringLiteral("6,'',0")});
}

TEST_F(MergeTest, AFailedMergeLeavesEveryFileAsItWas)
{
    struct Case
    {
        const char *why;
        const char *oldRows; // on top of a copy of the shipped database
    };
    // In the first case id 1 belongs to admin in the current file. In the second, id 7 is free but
    // the name is taken. In the third, a column has no counterpart to go into. In the fourth, view
    // 42 is found in neither file, so the cell would point nowhere.
    const Case cases[] = {
        {"an old row whose key holds another row", "INSERT INTO TUser(ID, Name) VALUES (1, 'someone else');"},
        {"an old row whose unique name another id holds", "INSERT INTO TUser(ID, Name) VALUES (7, 'admin');"},
        {"an old column the current table lacks", "ALTER TABLE TUser ADD COLUMN Colour TEXT;"},
        {"a view cell whose view neither file has",
         "INSERT INTO TViewChannel(ID, ChID, ViewID) VALUES (9, 1, 42);"},
    };
    // Marks the current database: the first case can insert its own user 1 into a shipped copy, so
    // a shipped file put in place of this one would not have admin under that id.
    givenCurrentRows(QStringLiteral("INSERT INTO TUser(ID, Name) VALUES (1, 'admin');"));
    writeFile(m_settingsFile, "[file]\nvideo=/current/video\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each round starts from a fresh copy, and the copy fails while the previous file is still
        // there.
        QFile::remove(oldDb());
        // Rows of the tables before the failing one are merged first and must be undone with it.
        givenOldDatabase(QStringLiteral("INSERT INTO TGroup(ID, Name, parentID) VALUES (5, 'new', 1);"
                                        "INSERT INTO TDevice(ID, Name) VALUES (5, 'new device');") +
                             QLatin1String(c.oldRows),
                         true);
        // The current file has no picture entry, so a settings merge that went ahead despite the
        // failed database merge would show up in its bytes.
        writeFile(oldIni(), "[file]\nvideo=/old/video\npicture=/old/picture\n");
        // Taken after both old files are complete and right before the merge, so any later
        // difference comes from the merge.
        const QByteArray oldDbBytes = bytesOf(oldDb());
        const QByteArray oldIniBytes = bytesOf(oldIni());
        const QByteArray settingsBytes = bytesOf(m_settingsFile);
        const QString currentDump = dump(dbFile());

        EXPECT_FALSE(whenStartUpMerges());

        EXPECT_EQ(bytesOf(oldDb()), oldDbBytes);
        EXPECT_EQ(bytesOf(oldIni()), oldIniBytes);
        EXPECT_EQ(bytesOf(m_settingsFile), settingsBytes);
        // Compares content, not bytes, since a transaction that is rolled back may still alter the
        // file without changing a row.
        EXPECT_EQ(dump(dbFile()), currentDump);
        EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TUser")), QStringLiteral("admin"))
            << "the current database is kept, not replaced by the shipped one";
    }
}

TEST_F(MergeTest, LanguageFollowsTheCurrentMask)
{
    struct Case
    {
        const char *why;
        const char *current;
        const char *old;
        const char *language; // LanguageCurrent afterwards
    };
    // Mask 9 is 8 + 1 and offers 8, mask 1 does not. Without a mask, 1 applies, so 8 is refused
    // and the current 2 stays, although that mask would not offer 2 either. With no current
    // language the old 8 is taken whatever the mask says. In the last case LanguageDefault does
    // not stand in for LanguageCurrent, so 1 stays.
    const Case cases[] = {
        {"the mask offers the old language", "LanguageMask=9\nLanguageCurrent=1\n", "LanguageCurrent=8\n",
         "8"},
        {"the mask does not offer it", "LanguageMask=1\nLanguageCurrent=1\n", "LanguageCurrent=8\n", "1"},
        {"the mask defaults to 1", "LanguageCurrent=2\n", "LanguageCurrent=8\n", "2"},
        {"only the old file has a language", "LanguageMask=1\n", "LanguageCurrent=8\n", "8"},
        {"the old file has none", "LanguageMask=9\nLanguageCurrent=1\n", "LanguageDefault=8\n", "1"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Files of their own per case: QSettings keeps what it read of a path and trusts it while size and
        // modification time stay the same, which two cases written within one tick can share.
        const QString current = m_dir->filePath(QStringLiteral("current%1.ini").arg(n));
        // The counter moves on only here, after both names are made, so a case uses current0 with
        // old0, then current1 with old1.
        const QString old = m_dir->filePath(QStringLiteral("old%1.ini").arg(n++));
        writeFile(current, QByteArray("[function-customize]\n") + c.current);
        writeFile(old, QByteArray("[function-customize]\n") + c.old);
        // The last argument says whether the old file is removed after a successful merge.
        EXPECT_TRUE(CMergerCfgAndDatabase::MergerConfig(current, old, false));
        QSettings settings(current, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("function-customize/LanguageCurrent")).toString(),
                  QLatin1String(c.language));
        EXPECT_TRUE(QFileInfo::exists(old)) << "kept when not asked to remove it";
    }
}

TEST_F(MergeTest, AnUnwritableSettingsFileKeepsTheOldOne)
{
    // A folder where the settings file should be cannot be written, not even by root.
    const QString current = m_dir->filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(current));
    writeFile(oldIni(), "[file]\npicture=/old/picture\n");
    // Removal is requested here, but the failed write takes precedence: otherwise the picture
    // entry would be lost with the old file.
    EXPECT_FALSE(CMergerCfgAndDatabase::MergerConfig(current, oldIni(), true));
    EXPECT_TRUE(QFileInfo::exists(oldIni()));
}

TEST_F(MergeTest, TheToolPrintsTheRowsMergedPerTable)
{
    givenCurrentRows(QLatin1String(kCurrentRows));
    givenOldDatabase(QLatin1String(kOldDatabase));
    writeFile(m_settingsFile, "[file]\nvideo=/current/video\n");
    writeFile(oldIni(), "[file]\npicture=/old/picture\n");
    // The order is current settings, old settings, current database, old database; each target
    // comes before its source.
    const QStringList arguments = {QStringLiteral("merge"), m_settingsFile, oldIni(), dbFile(), oldDb()};
    int exitCode = -1;
    QString errors;
    const QString out = kxtest::run(QStringLiteral(KX_DB_TOOL), arguments, &exitCode, QByteArray(), &errors);
    ASSERT_EQ(exitCode, 0) << errors.toStdString();
    // Tables appear in the order the old file created them, so TViewChannel comes before TView.
    // TGroup has 2 new rows and 1 already present, the root. TOldDevice and TExtra are not merged
    // and so not listed.
    EXPECT_EQ(out,
              QStringLiteral("# merged\ntable\tinserted\talready present\n"
                             "TViewChannel\t1\t0\nTGroup\t2\t1\nTDevice\t2\t0\nTUser\t2\t0\nTView\t1\t0"));
    // Unlike the merge at startup, the tool leaves the old files in place, which is what makes the
    // second run below possible.
    EXPECT_TRUE(QFileInfo::exists(oldDb()));
    EXPECT_TRUE(QFileInfo::exists(oldIni()));
    EXPECT_EQ(
        QSettings(m_settingsFile, QSettings::IniFormat).value(QStringLiteral("file/picture")).toString(),
        QStringLiteral("/old/picture"));

    // The same old rows again: every one is already there.
    const QString again = kxtest::run(QStringLiteral(KX_DB_TOOL), arguments, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // The old file has three groups and two devices, and all of them now count as present.
    EXPECT_TRUE(again.contains(QStringLiteral("TGroup\t0\t3\nTDevice\t0\t2"))) << again.toStdString();

    // Changes the existing old database in place, so user 2 now has the same id in both files but
    // another password, which is a conflict and not a row already present.
    givenOldDatabase(QStringLiteral("UPDATE TUser SET Password = 'hunter2-secret' WHERE ID = 2;"));
    const QString before = dump(dbFile());
    kxtest::run(QStringLiteral(KX_DB_TOOL), arguments, &exitCode, QByteArray(), &errors);
    EXPECT_EQ(exitCode, 1);
    // The message names the table and the key, enough to find the row without showing its
    // contents.
    EXPECT_TRUE(errors.contains(QStringLiteral("\"TUser\" holds another row under \"key ID = 2\"")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("hunter2"))) << "values never reach the log";
    EXPECT_EQ(dump(dbFile()), before);
}
