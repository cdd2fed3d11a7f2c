// The start-up check on real SQLite files: a table that lacks columns of the shipped schema gets them with
// their defaults and keeps its rows, or the database is refused unchanged with the dialog's text; without
// database and pristine copy nothing is made; the window status file is the owner's only.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "widgets/Dialog_Base.h"
#include "settings/GlobalArg.h"
#include "shell/KXStartupStore.h"
#include "support/ShellFixture.h"
#include "shell/Widget_StartProblem.h"
#include "shell/Widget_Status.h"

namespace {

// Permission bits only, without the file type, so that a result can be compared with 0600
// directly. A file that cannot be examined gives 0 and fails such a comparison.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Hidden entries count as well, and the order by name is fixed, so two listings are equal only
// when the folder holds the same names. Subfolders are not entered.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The umask belongs to the whole process. The destructor puts the old one back even when a failed
// assertion leaves the test early.
struct RestoredUmask
{
    explicit RestoredUmask(mode_t mask) : old(::umask(mask)) {}
    ~RestoredUmask() { ::umask(old); }
    const mode_t old;
};

} // namespace

// Runs the check against the fixture's database file, which sql() changes beforehand and reads
// afterwards. A row comes back from sql() with its columns joined by "|".
class StartupStoreTest : public kxtest::ShellTest
{
protected:
    // The shipped string table: the operator's words are part of what is checked.
    void SetUp() override
    {
        kxtest::ShellTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    }

    QString pristine() const { return m_dbDir.filePath(QStringLiteral("kxclientEx.db")); }
    // The result converts to true when the database is refused, so a false one means that start-up
    // may go on.
    KXStoreProblem check() { return KXStartupStore::checkDatabase(m_dbFile, pristine()); }
    // The text the operator reads in the problem dialog.
    static QString dialogText(const KXStoreProblem &problem)
    {
        // The dialog is only built and searched, never run, so no one has to close it. Without the
        // expected content the text is empty and the callers' contains() checks fail.
        const std::unique_ptr<Dialog_Base> dialog = KXStartupStore::problemDialog(problem.text());
        const auto *content = dialog->findChild<Widget_StartProblem *>();
        return content ? content->textLabel()->text() : QString();
    }
};

// The rows first hold values other than the defaults, so a restored column can be told from one
// that was never dropped: SupportFaceOP goes from 1 to 0, StreamType from 0 to 1, CruisePlanID
// from 4 to -1. The count of 5 columns left in TGroupChannel proves that the damage took place.
// SQLite refuses to drop an indexed column, hence the index of CruisePlanID goes first.
TEST_F(StartupStoreTest, AddsTheColumnsATableLacksWithTheSchemasDefaultsAndKeepsTheRows)
{
    // Tables as an older or hand-mended database has them, each with a row that must survive.
    ASSERT_EQ(
        sql(QStringLiteral(
            "INSERT INTO TDevice(Name, Address, Port, SupportFaceOP) VALUES ('gate', '127.0.0.2', 6000, 1);"
            "ALTER TABLE TDevice DROP COLUMN SupportFaceOP;"
            "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO, StreamType) VALUES ('door', 1, 1, 0, 0);"
            "ALTER TABLE TGroupChannel DROP COLUMN StreamType;"
            "ALTER TABLE TGroupChannel DROP COLUMN Reserve2;"
            "INSERT INTO TView(Name, CruisePlanID) VALUES ('front', 4);"
            "DROP INDEX TView_CruisePlanID; ALTER TABLE TView DROP COLUMN CruisePlanID;"
            "SELECT count(*) FROM pragma_table_info('TGroupChannel');")),
        QStringLiteral("5"));

    // This one call both finds the missing columns and adds them; the queries below look at what
    // it left in the file.
    const KXStoreProblem problem = check();
    EXPECT_FALSE(problem) << problem.text().toStdString();

    struct Case
    {
        const char *why;
        const char *query;
        const char *expected;
    };
    // The cases share one database and run in this order; the last one also writes, adding the row
    // 'back'. "INTEGER|1|0" reads as type, NOT NULL and default 0.
    const Case cases[] = {
        {"a NOT NULL column gets its default", "SELECT Name, Port, SupportFaceOP FROM TDevice",
         "gate|6000|0"},
        {"two columns of one table", "SELECT Name, StreamType, Reserve2 FROM TGroupChannel", "door|1|0"},
        {"a negative default", "SELECT Name, CruisePlanID FROM TView WHERE Name = 'front'", "front|-1"},
        {"the added column is as the schema declares it",
         "SELECT type, \"notnull\", dflt_value FROM pragma_table_info('TDevice') WHERE name = "
         "'SupportFaceOP'",
         "INTEGER|1|0"},
        {"new rows get the default",
         "INSERT INTO TView(Name) VALUES ('back'); "
         "SELECT CruisePlanID FROM TView WHERE Name = 'back'",
         "-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sql(QString::fromLatin1(c.query)), QString::fromLatin1(c.expected));
    }
    // SQLite answers a single "ok" only when it finds no fault, here after the tables were
    // altered.
    EXPECT_EQ(sql(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(StartupStoreTest, RefusesWhatCannotBeAddedWithTheDialogsTextAndChangesNothing)
{
    struct Case
    {
        const char *why;
        // Run on a fresh copy of the default database. SQLite cannot drop a key or unique column,
        // so those cases rename the table and create another under its name.
        const char *damage;
        const char *table;
        // The column the dialog must name, which for a key of the wrong kind is a column that is
        // there.
        const char *column;
        const char *reason; // the end of the dialog's explanation
    };
    // Each database also lacks an addable column, which must not be added either.
    const Case cases[] = {
        {"NOT NULL without a default",
         "DROP INDEX TChannelRight_User; ALTER TABLE TChannelRight DROP COLUMN UserID", "TChannelRight",
         "UserID", "it has no value to give the rows already there"},
        {"a unique column",
         "ALTER TABLE TUser RENAME TO TUserOld;"
         "CREATE TABLE TUser (ID INTEGER PRIMARY KEY AUTOINCREMENT, Password TEXT NOT NULL DEFAULT '')",
         "TUser", "Name", "its values must be unique"},
        {"the key column itself",
         "ALTER TABLE TDevice RENAME TO TDeviceOld; CREATE TABLE TDevice (Name TEXT NOT NULL DEFAULT '')",
         "TDevice", "ID", "it is part of the table's key"},
        {"a key of another type",
         "ALTER TABLE TView RENAME TO TViewOld;"
         "CREATE TABLE TView (ID TEXT PRIMARY KEY, Name TEXT NOT NULL DEFAULT '', ScreenIndex INTEGER NOT "
         "NULL "
         "DEFAULT 0, Time INTEGER NOT NULL DEFAULT 0, CruisePlanID INTEGER NOT NULL DEFAULT -1)",
         "TView", "ID", "is not the one the client needs"},
        {"a key where the schema has none",
         "ALTER TABLE TUserForCMSLogin RENAME TO TOld; CREATE TABLE TUserForCMSLogin (Name TEXT PRIMARY KEY)",
         "TUserForCMSLogin", "Name", "is not the one the client needs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The wrapper must let go of the old file before it is replaced, or it could go on working
        // with the removed one.
        DataBaseWrap::releaseDbWrap();
        // Needed before the copy, as QFile::copy does not overwrite an existing file.
        ASSERT_TRUE(QFile::remove(m_dbFile));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        // SupportFaceOP has a default and could be added, so a check that repairs before it has
        // looked at everything would be caught by the schema comparison. The closing SELECT gives
        // "damaged" as proof that the statements were run.
        ASSERT_EQ(sql(QStringLiteral("ALTER TABLE TDevice DROP COLUMN SupportFaceOP; %1; SELECT 'damaged'")
                          .arg(QLatin1String(c.damage))),
                  QStringLiteral("damaged"));
        // Taken after the damage: the damaged state is what a refusal has to leave as it was.
        const QString schemaBefore = sql(QStringLiteral(".schema"));

        const KXStoreProblem problem = check();
        ASSERT_TRUE(problem);
        const QString text = dialogText(problem);
        EXPECT_TRUE(text.contains(
            QStringLiteral("The database %1 cannot be used").arg(QDir::toNativeSeparators(m_dbFile))))
            << text.toStdString();
        // The three parts are looked for one by one, so the wording between them is free to
        // change.
        for (const char *part : {c.table, c.column, c.reason})
            EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " not in: " << text.toStdString();
        EXPECT_FALSE(DataBaseWrap::getDbWrap()->isDataThreadWork()) << "the refused database is let go";
        EXPECT_EQ(sql(QStringLiteral(".schema")), schemaBefore);
    }
}

TEST_F(StartupStoreTest, WithoutDatabaseAndPristineCopyNothingIsMadeAndBothAreNamed)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // A default.db in the program folder is not the pristine copy the store asks for, so prepare()
    // has to refuse although this file is there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), program.filePath(QStringLiteral("default.db"))));
    // Read before the store is constructed, so that a file made by the constructor would show up
    // too.
    const QStringList before = listing(program.path());
    const KXStartupStore store(program.path(), QStringLiteral("kxclient"));

    const KXStoreProblem prepared = store.prepare();
    ASSERT_TRUE(prepared);
    // Called in spite of the refusal above: each of the two steps must find the lack by itself and
    // name both files.
    const KXStoreProblem checked =
        KXStartupStore::checkDatabase(store.databaseFile(), store.pristineDatabase());
    ASSERT_TRUE(checked);
    for (const KXStoreProblem &problem : {prepared, checked}) {
        const QString text = dialogText(problem);
        EXPECT_TRUE(text.contains(QStringLiteral("Neither the database %1 nor its pristine copy %2 is there")
                                      .arg(QDir::toNativeSeparators(store.databaseFile()),
                                           QDir::toNativeSeparators(store.pristineDatabase()))))
            << text.toStdString();
    }
    // Compared after both steps, so neither may leave even an empty database behind.
    EXPECT_EQ(listing(program.path()), before);
}

TEST_F(StartupStoreTest, TheWindowStatusFileIsTheOwnersOnly)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // Points at the path the program itself uses; writing through it sends the saves and reads
    // below to the temporary folder.
    QString *statusPath = GlobalArg::statusConfigPath();
    const QString oldPath = *statusPath;
    *statusPath = program.filePath(QStringLiteral("statusConfig.ini"));
    // With this mask a plainly created file gets 0666 & ~022 = 0644. A mode of 0600 must then come
    // from the saving code and not from the umask of whoever runs the test.
    const RestoredUmask mask(022);
    WindowStatus window;
    window.isMainWindow = true;
    QList<WindowStatus> windows{window};

    Widget_Status::saveWidgetsStatus(windows);
    EXPECT_EQ(modeOf(*statusPath), 0600u) << "a new file";
    // The narrowed file must still be readable by its owner, with the one window that was saved.
    EXPECT_EQ(Widget_Status::readWidgetsStatus().size(), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(*statusPath).constData(), 0644), 0);
    Widget_Status::saveWidgetsStatus(windows);
    EXPECT_EQ(modeOf(*statusPath), 0600u) << "a file an earlier run left readable";

    // An earlier run's file is narrowed at start-up, before any save.
    ASSERT_EQ(::chmod(QFile::encodeName(*statusPath).constData(), 0644), 0);
    // The store named "kxclient" looks for kxclient.db. Without it prepare() would report a
    // missing database, as in the test above.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), program.filePath(QStringLiteral("kxclient.db"))));
    // No save happens between the chmod and the check below, so the narrowing can only be the work
    // of prepare().
    const KXStoreProblem problem = KXStartupStore(program.path(), QStringLiteral("kxclient")).prepare();
    EXPECT_FALSE(problem) << problem.text().toStdString();
    EXPECT_EQ(modeOf(*statusPath), 0600u) << "narrowed at start-up";
    *statusPath = oldPath;
}
