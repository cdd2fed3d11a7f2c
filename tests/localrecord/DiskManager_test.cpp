// The disk manager over declared volumes (a fake provider) and a real record index: moving recording to
// a stand-by folder, the overwrite policies, the warnings of watched folders; then its own worker
// thread, and a real 64 MiB tmpfs filled by a writer in a mount namespace of the test's own.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "localrecord/KXDiskSpaceProvider.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/kxLocalDiskMng.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "support/FakeDiskSpace.h"
#include "support/MountNamespace.h"
#include "support/SavePathArray.h"
#include "support/StoreFixture.h"

using namespace kxlocalrecord_test;

namespace {

// Presence of this environment variable tells a process that it already runs inside the mount
// namespace. TmpfsDisk skips itself when it is unset and DiskManager.OnATmpfsVolume skips itself
// when it is set, so one process never runs both.
const char kInNamespace[] = "KX_LOCALRECORD_IN_MOUNT_NAMESPACE";

// One row of a case's folder list. givenFolders declares the free size and the volume to the fake
// provider with a fixed total of 100000, and the status decides which setting the path is written
// to.
struct Folder
{
    const char *name;
    int status;
    quint64 freeMB;
    quint64 volume;
};

// One indexed record file of a case. daysAgo picks both the day folder and the date of SaveTime,
// so the path and the stored time agree on the day; hour orders the files within that day.
struct File
{
    const char *folder;
    int daysAgo;
    int hour;
    const char *name;
    // False leaves StartTime and EndTime null, which is how the index holds a file that was not
    // closed.
    bool complete;
};

// State shared by the tests that use declared volumes. A case runs in a fixed order: startCase,
// the settings and folders, the records, then makeManager, because the model already holds the
// folders' free sizes once it is built.
class DiskFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_NE(KXAppSettings::instance(), nullptr);
        // The root is declared with plenty of room on volume 1, a number no test folder uses, so
        // that the cases' own folders are the only ones short of space.
        m_space.set(QStringLiteral("/"), 100000, 50000, 1);
    }
    void TearDown() override
    {
        // The manager, the model and the case's settings go first, while everything that
        // StoreFixture set up is still in place.
        endCase();
        StoreFixture::TearDown();
    }
    /** A fresh database, folders and manager for the next case of a table. */
    void startCase()
    {
        endCase();
        // The open connection has to be released before the file is replaced; otherwise it would
        // go on using the removed database instead of the fresh copy.
        DataBaseWrap::releaseDbWrap();
        ASSERT_TRUE(QFile::remove(m_dbFile));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
        // QFile::copy carries over the permissions of its source, so a read-only default database
        // would otherwise give a copy that the case cannot write to.
        QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
        // Assigning the new directory destroys the previous QTemporaryDir, which deletes the last
        // case's files. The XXXXXX part is replaced by a unique suffix, so leftovers of one case
        // cannot show up in filesLeft of the next.
        m_caseDir = std::make_unique<QTemporaryDir>(m_dir.filePath(QStringLiteral("case-XXXXXX")));
        ASSERT_TRUE(m_caseDir->isValid());
        m_pathChanges.clear();
        m_fullRequests.clear();
    }
    void endCase()
    {
        // The manager was built on *m_model, so it must be destroyed before the model.
        m_manager.reset();
        m_model.reset();
        KXSharedSettings *settings = KXAppSettingItemBase::settings();
        // These settings outlive the manager. Without the removal, a watched folder or an
        // overwrite policy of one case would still apply in the next, even though the database is
        // new.
        for (const char *key : {"LocalRecordSaveMng", "localRecord/overwriteIndex", "file/picture"})
            settings->remove(QLatin1String(key));
        // Assigning a default-built state also drops the recordingChannels function that a table
        // case installed.
        KXLocalRecorderState::instance() = KXLocalRecorderState();
    }
    QString folderPath(const QString &name) const { return m_caseDir->filePath(name); }
    static QString dayOf(int daysAgo)
    {
        // For example, 3 days before 2026-03-15 gives "20260312", the form in which day folders
        // are named.
        return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyyMMdd"));
    }

    /** Writes a record file with its picture twin and indexes it. */
    void givenRecord(const File &file)
    {
        const QString day = folderPath(QLatin1String(file.folder)) + QLatin1Char('/') + dayOf(file.daysAgo);
        ASSERT_TRUE(QDir().mkpath(day));
        KXLocalRecordFileInfo record;
        record.ChannelId = 1;
        record.filePath = day + QLatin1Char('/') + QLatin1String(file.name) + QStringLiteral(".mp4");
        record.SaveTime = QDateTime(QDate::currentDate().addDays(-file.daysAgo), QTime(file.hour, 0));
        if (file.complete) {
            record.StartTime = record.SaveTime;
            record.EndTime = record.SaveTime.addSecs(600);
        }
        // The picture has the same stem as the video. filesLeft lists both, so a deletion that
        // forgot the twin would leave a .png behind and fail the comparison.
        for (const QString &path :
             {record.filePath,
              QString(record.filePath).replace(QStringLiteral(".mp4"), QStringLiteral(".png"))}) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("rec");
        }
        ASSERT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(record));
    }
    // Creates each folder on disk and declares its space before any model exists. The order of the
    // list is kept in the saved array, and statuses() is later compared in that order.
    void givenFolders(const QList<Folder> &folders)
    {
        QList<QPair<QString, int>> array;
        for (const Folder &folder : folders) {
            const QString path = folderPath(QLatin1String(folder.name));
            ASSERT_TRUE(QDir().mkpath(path));
            m_space.set(path, 100000, folder.freeMB, folder.volume);
            // A watched folder is not a save path: it is reached through the picture folder
            // setting and stays out of the array. There is one such setting, so a second watched
            // folder in a case would replace the first.
            if (folder.status != SavePathInfo::Watched)
                array << qMakePair(path, folder.status);
            else
                KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), path);
        }
        givenSavePaths(array);
    }
    // The interval matters only to tests that start the worker thread. The others call scanDisk
    // themselves and decide exactly how many scans take place.
    void makeManager(int intervalMs = kxLocalDiskMng::kScanIntervalMs)
    {
        m_model = std::make_unique<kxLocalRecDiskModel>(m_space);
        m_manager = std::make_unique<kxLocalDiskMng>(*m_model, intervalMs);
        // The direct connection runs the lambda inside the emission, so the list is complete as
        // soon as scanDisk returns, without an event loop. An empty path has an empty file name
        // and is still recorded as an entry; the cases read it as the request to stop recording.
        QObject::connect(
            m_manager.get(), &kxLocalDiskMng::diskPathChange, m_manager.get(),
            [this](const QString &path) { m_pathChanges << QFileInfo(path).fileName(); },
            Qt::DirectConnection);
        QObject::connect(
            m_manager.get(), &kxLocalDiskMng::diskFullReq, m_manager.get(),
            [this](const QString &path) { m_fullRequests << QFileInfo(path).fileName(); },
            Qt::DirectConnection);
    }
    /** The record files (".mp4" and ".png") left below the test's folders, as "folder/day/name". */
    QStringList filesLeft() const
    {
        QStringList left;
        QDir top(m_caseDir->path());
        for (const QString &folder : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir save(top.filePath(folder));
            for (const QString &day : save.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QStringList names = QDir(save.filePath(day)).entryList(QDir::Files);
                // A day folder without files gets its own marker, so a folder that was emptied but
                // not removed can be told from one that is gone. Subfolders do not count: a day
                // holding only a directory is also shown as empty.
                if (names.isEmpty())
                    left << folder + QLatin1Char('/') + day + QStringLiteral("/(empty)");
                for (const QString &name : names)
                    left << folder + QLatin1Char('/') + day + QLatin1Char('/') + name;
            }
        }
        // expectedFiles sorts with the same QStringList::sort, so both sides must be ordered by it
        // and not by the collation of entryList.
        left.sort();
        return left;
    }
    QString tablesLeft() const
    {
        // The inner SELECT sorts the names before group_concat joins them with spaces, which is
        // the form expectedTables builds.
        return sql(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                                  "name GLOB 'TLocalRecordFileInfo_*' ORDER BY name)"));
    }
    QList<int> statuses() const
    {
        QList<int> all;
        // entriesLocked() is read with the mutex held for the whole loop, because the worker
        // thread may be using the same entries.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        // Watched folders are left out, so the result lines up with the save path array alone.
        for (const SavePathInfo &entry : m_model->entriesLocked())
            if (entry.status != SavePathInfo::Watched)
                all << entry.status;
        return all;
    }

    // Members are destroyed in reverse order, so the provider declared here outlives the model
    // built on it, and the model outlives the manager.
    FakeDiskSpace m_space;
    std::unique_ptr<QTemporaryDir> m_caseDir;
    std::unique_ptr<kxLocalRecDiskModel> m_model;
    std::unique_ptr<kxLocalDiskMng> m_manager;
    QStringList m_pathChanges;
    QStringList m_fullRequests;
};

// Turns the files a case expects to survive into the listing of filesLeft. A file f1 in folder a
// gives two names, "a/<day>/f1.mp4" and "a/<day>/f1.png".
QStringList expectedFiles(const QList<File> &left)
{
    QStringList names;
    for (const File &file : left) {
        const QString stem =
            QStringLiteral("%1/%2/%3")
                .arg(QLatin1String(file.folder),
                     QDate::currentDate().addDays(-file.daysAgo).toString(QStringLiteral("yyyyMMdd")),
                     QLatin1String(file.name));
        names << stem + QStringLiteral(".mp4") << stem + QStringLiteral(".png");
    }
    names.sort();
    return names;
}

// The days may be given in any order, such as {3, 0}. The names end in yyyyMMdd, so sorting them
// as text also puts them in date order.
QString expectedTables(const QList<int> &daysAgo)
{
    QStringList names;
    for (int days : daysAgo)
        names << KXLocalRecordFileInfoTable::tableNameOfDay(QDate::currentDate().addDays(-days));
    names.sort();
    return names.join(QLatin1Char(' '));
}

// Each case gets its own database, folders and manager, runs a number of scans on the test's
// thread, and then compares everything a scan can change: files, day tables, signals, folder
// statuses and the rows shown.
TEST_F(DiskFixture, ScansByPolicyAndFreeSpace)
{
    // Saved at 1, 2 and 3 o'clock on the same day, so the order in which they should be deleted is
    // f1, f2, f3.
    const File f1{"a", 3, 1, "f1", true}, f2{"a", 3, 2, "f2", true}, f3{"a", 3, 3, "f3", true};
    const File unfinished{"a", 0, 0, "t1", false};
    // The two files lie on either side of the limit of policy 7.
    const File o8{"a", 8, 1, "o8", true}, o7{"a", 7, 1, "o7", true};
    // At 5 days this is older than f1 at 3 days, so a scan that went by age alone would take it
    // first.
    const File roomy{"c", 5, 1, "old-elsewhere", true};
    // The cases count 1000 MB free as full and 9000 MB as having room.
    const Folder fullA{"a", SavePathInfo::Current, 1000, 5};
    struct Case
    {
        const char *why;
        // Written to localRecord/overwriteIndex. In the cases -1 deletes nothing, 0 deletes the
        // oldest files once all save folders are full, and 7 deletes by age even when there is
        // room.
        int policy;
        int recordingChannels;
        QList<Folder> folders;
        QList<File> files;
        int scans;
        QList<File> left;
        QList<int> tables; ///< days ago of the day tables left
        // Folder names in the order of the signals. Each empty string is one request to stop
        // recording, so two scans without a way to make room give two of them.
        QStringList pathChanges;
        QList<int> statuses;
        QStringList fullRequests;
    };
    // With two channels recording, one scan takes f1 and f2 and leaves f3, so the tables of 3 days
    // ago and of today remain. With none recording, a scan still takes one file: three scans take
    // f1, f2 and f3, after which the day's table and folder must be gone too, or filesLeft would
    // show the folder as empty. In both cases today's unfinished file survives.
    const QList<Case> cases = {
        {"the stand-by takes over from the full current folder",
         0,
         0,
         {fullA, {"b", SavePathInfo::StandBy, 9000, 6}},
         {},
         1,
         {},
         {},
         {QStringLiteral("b")},
         {SavePathInfo::StandBy, SavePathInfo::Current},
         {}},
        {"policy 0, all full: as many oldest files per scan as channels record",
         0,
         2,
         {fullA},
         {f1, f2, f3, unfinished},
         1,
         {f3, unfinished},
         {3, 0},
         {},
         {SavePathInfo::Current},
         {}},
        {"policy 0, all full: one per scan without recording; the used-up day goes with its folder",
         0,
         0,
         {fullA},
         {f1, f2, f3, unfinished},
         3,
         {unfinished},
         {0},
         {},
         {SavePathInfo::Current},
         {}},
        {"policy 0: today's unfinished file is kept and recording stops",
         0,
         0,
         {fullA},
         {unfinished},
         2,
         {unfinished},
         {0},
         {QString(), QString()},
         {SavePathInfo::Current},
         {}},
        {"policy 0: files on a volume with room are not touched",
         0,
         0,
         {fullA, {"c", SavePathInfo::Off, 9000, 7}},
         {roomy, f1},
         1,
         {roomy},
         {5},
         {},
         {SavePathInfo::Current, SavePathInfo::Off},
         {}},
        {"policy -1, all full: nothing deleted, recording stops",
         -1,
         1,
         {fullA},
         {f1},
         2,
         {f1},
         {3},
         {QString(), QString()},
         {SavePathInfo::Current},
         {}},
        {"policy 7 with room: 8 days old goes, 7 days old stays",
         7,
         0,
         {{"a", SavePathInfo::Current, 9000, 5}},
         {o8, o7},
         2,
         {o7},
         {7},
         {},
         {SavePathInfo::Current},
         {}},
        {"a watched folder's low volume warns on every scan",
         0,
         0,
         {{"a", SavePathInfo::Current, 9000, 5}, {"w", SavePathInfo::Watched, 500, 9}},
         {},
         2,
         {},
         {},
         {},
         {SavePathInfo::Current},
         {QStringLiteral("w"), QStringLiteral("w")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        startCase();
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("localRecord/overwriteIndex"), c.policy);
        // Copied into a local so that the stored function captures a plain number and does not
        // refer to the loop's case.
        const int channels = c.recordingChannels;
        KXLocalRecorderState::instance().recordingChannels = [channels] { return channels; };
        givenFolders(c.folders);
        for (const File &file : c.files)
            givenRecord(file);
        makeManager();
        for (int i = 0; i < c.scans; ++i)
            m_manager->scanDisk();
        EXPECT_EQ(filesLeft(), expectedFiles(c.left));
        EXPECT_EQ(tablesLeft(), expectedTables(c.tables));
        EXPECT_EQ(m_pathChanges, c.pathChanges);
        EXPECT_EQ(statuses(), c.statuses);
        {
            // The recorder's move of the folder refreshes the table's current marks.
            QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
            m_model->SwitchPath();
        }
        QList<int> marks;
        // Statuses {StandBy, Current} give the marks {0, 1}. Comparing the whole list also proves
        // that a watched folder has no row: the last case has two folders but expects one mark.
        for (int status : c.statuses)
            marks << (status == SavePathInfo::Current ? 1 : 0);
        QList<int> shown;
        for (const SavePathRow &row : m_model->rows())
            shown << row.isCurrent;
        EXPECT_EQ(shown, marks);
        EXPECT_EQ(m_fullRequests, c.fullRequests);
    }
}

TEST_F(DiskFixture, FreeSizesShownChangeOnEveryThirdScan)
{
    startCase();
    givenFolders({{"a", SavePathInfo::Current, 9000, 5}});
    makeManager();
    // The model was built while 9000 was declared, so 8000 can reach the rows only through a later
    // scan.
    m_space.setFree(folderPath(QStringLiteral("a")), 8000);
    QList<quint64> shown;
    for (int i = 0; i < 4; ++i) {
        m_manager->scanDisk();
        // Delivers what the scan posted to objects of this thread, so that the rows are read after
        // any queued update has run.
        QCoreApplication::sendPostedEvents();
        shown << m_model->rows().at(0).freeMB;
    }
    // Scans one and two still show 9000, the third takes over 8000, and the fourth changes
    // nothing.
    EXPECT_EQ(shown, (QList<quint64>{9000, 9000, 8000, 8000}));
}

TEST_F(DiskFixture, TheSweepRemovesOnlyEmptyDayFolders)
{
    startCase();
    givenFolders({{"a", SavePathInfo::Current, 9000, 5}, {"b", SavePathInfo::StandBy, 9000, 5}});
    // Only a/20260101 and b/20251231 are both named as a day and empty. 20260102 holds a subfolder
    // and notaday is no date, so both must stay. The second save folder shows that the sweep goes
    // beyond the current one.
    for (const char *folder : {"a/20260101", "a/20260102/keep", "a/notaday", "b/20251231"})
        ASSERT_TRUE(QDir().mkpath(folderPath(QLatin1String(folder))));
    QFile file(folderPath(QStringLiteral("b/20251230/x.mp4")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly));
    file.close();
    makeManager();
    {
        // The test holds the mutex around delEmptyDir, as it does for the other calls that work on
        // the shared folder entries.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        m_manager->delEmptyDir();
    }
    EXPECT_EQ(filesLeft(),
              (QStringList{QStringLiteral("a/20260102/(empty)"), QStringLiteral("a/notaday/(empty)"),
                           QStringLiteral("b/20251230/x.mp4")}));
}

TEST_F(DiskFixture, TheWorkerScansUntilStoppedAndWarnsEachTime)
{
    startCase();
    givenFolders({{"a", SavePathInfo::Current, 9000, 5}, {"w", SavePathInfo::Watched, 500, 9}});
    // An interval of 50 ms lets several scans fit into the wait below.
    makeManager(50);
    QStringList warned;
    // As the main window connects it: queued to an object of the GUI thread.
    QObject window;
    // The receiver lives on the test's thread and the signal comes from the worker, so Qt queues
    // the call. The list is therefore changed and read on one thread only and needs no lock.
    QObject::connect(m_manager.get(), &kxLocalDiskMng::diskFullReq, &window,
                     [&warned](const QString &path) { warned << path; });
    m_manager->initDiskMng();
    // One warning could come from a first scan alone; three show that the worker keeps scanning
    // and does not warn just once per folder.
    ASSERT_TRUE(waitFor([&] { return warned.size() >= 3; }));
    EXPECT_TRUE(m_manager->isRunning());
    EXPECT_EQ(warned.first(), folderPath(QStringLiteral("w")));
    m_manager->stopWork();
    // The test waits for the thread to end instead of relying on stopWork to have done so. The
    // receiver and the list are locals that go before endCase destroys the manager.
    ASSERT_TRUE(waitFor([&] { return !m_manager->isRunning(); }));
}

// Runs inside the mount namespace that DiskManager.OnATmpfsVolume makes.
class TmpfsDisk : public StoreFixture
{
protected:
    void SetUp() override
    {
        // Outside the namespace the test must not reach its mount call, which would need
        // privileges and would touch the machine's own mounts.
        if (!qEnvironmentVariableIsSet(kInNamespace))
            GTEST_SKIP() << "runs inside the mount namespace that DiskManager.OnATmpfsVolume makes";
        StoreFixture::SetUp();
        ASSERT_NE(KXAppSettings::instance(), nullptr);
    }
    void TearDown() override
    {
        // m_mount stays empty until the test names its mount point, so a skipped run has nothing
        // to detach. MNT_DETACH takes the mount out of the tree even if a file on it is still
        // open.
        if (!m_mount.isEmpty())
            umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
        KXAppSettingItemBase::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        KXAppSettingItemBase::settings()->remove(QStringLiteral("localRecord/overwriteIndex"));
        StoreFixture::TearDown();
    }
    QString m_mount;
};

TEST_F(TmpfsDisk, AScanFreesSpaceOnTheFullTmpfsAndNowhereElse)
{
    // The save folder on a 64 MiB tmpfs, a second folder of old files on the test's own volume.
    m_mount = m_dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(m_mount));
    ASSERT_EQ(
        mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m"), 0);
    const QString save = m_mount + QStringLiteral("/rec");
    const QString other = m_dir.filePath(QStringLiteral("other"));
    KXVolumeSpace tmpfs, own;
    ASSERT_TRUE(QDir().mkpath(save));
    ASSERT_TRUE(KXDiskSpaceProvider::system().space(save, &tmpfs));
    ASSERT_TRUE(KXDiskSpaceProvider::system().space(m_dir.path(), &own));
    // The test depends on two separate volumes; on a single one, the old file elsewhere would be a
    // proper candidate for deletion.
    ASSERT_NE(tmpfs.volume, own.volume);
    EXPECT_EQ(tmpfs.totalMB, 64u);

    auto write = [](const QString &path, int megabytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Blocks of 1 MiB make the loop count equal to the file size in MiB. A short write ends
        // the loop without failing, so a full volume just gives a shorter file.
        const QByteArray block(1 << 20, 'k');
        for (int i = 0; i < megabytes; ++i)
            if (file.write(block) != block.size())
                break;
    };
    auto index = [](const QString &path, int daysAgo) {
        KXLocalRecordFileInfo record;
        record.filePath = path;
        record.SaveTime = QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(1, 0));
        record.StartTime = record.SaveTime;
        record.EndTime = record.SaveTime.addSecs(60);
        ASSERT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(record));
    };
    // At 9 days this is the oldest file in the index, while the files on the tmpfs are 2 days old.
    const QString elsewhere =
        QStringLiteral("%1/%2/old.mp4")
            .arg(other, QDate::currentDate().addDays(-9).toString(QStringLiteral("yyyyMMdd")));
    write(elsewhere, 1);
    index(elsewhere, 9);
    const QString day =
        save + QLatin1Char('/') + QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyyMMdd"));
    // Three files of 20 MiB take 60 of the 64 MiB and leave at most 4. All three get the same
    // SaveTime, and the test expects the one indexed first, 0.mp4, to go.
    for (int i = 0; i < 3; ++i) {
        write(QStringLiteral("%1/%2.mp4").arg(day).arg(i), 20);
        index(QStringLiteral("%1/%2.mp4").arg(day).arg(i), 2);
    }

    // The reserve of the tmpfs folder is above what is left after the writer: it is full.
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("localRecord/overwriteIndex"), 0);
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    // Any earlier array is cleared first. The keys below then spell out an array with one entry:
    // entries count from 1, and size says how many there are.
    settings->remove(QStringLiteral("LocalRecordSaveMng"));
    settings->setValue(QStringLiteral("LocalRecordSaveMng/1/Filepath"), save);
    settings->setValue(QStringLiteral("LocalRecordSaveMng/1/status"), 2);
    settings->setValue(QStringLiteral("LocalRecordSaveMng/1/reservedSize"), 10);
    settings->setValue(QStringLiteral("LocalRecordSaveMng/size"), 1);
    ASSERT_TRUE(KXDiskSpaceProvider::system().space(save, &tmpfs));
    // Checks the premise with a fresh reading: unless the free size is within the reserve of 10,
    // the scan has no reason to delete anything.
    ASSERT_LE(tmpfs.freeMB, 10u);

    kxLocalRecDiskModel model(KXDiskSpaceProvider::system());
    kxLocalDiskMng manager(model);
    QStringList changes;
    QObject::connect(
        &manager, &kxLocalDiskMng::diskPathChange, &manager,
        [&changes](const QString &path) { changes << path; }, Qt::DirectConnection);
    manager.scanDisk();
    ASSERT_TRUE(KXDiskSpaceProvider::system().space(save, &tmpfs));
    // Removing one file of 20 MiB must give at least that much back, which the kernel reports only
    // if the file is really gone from the tmpfs and not just from the index.
    EXPECT_GE(tmpfs.freeMB, 20u) << "the oldest file on the tmpfs went";
    EXPECT_FALSE(QFileInfo::exists(day + QStringLiteral("/0.mp4")));
    EXPECT_TRUE(QFileInfo::exists(day + QStringLiteral("/1.mp4")));
    EXPECT_TRUE(QFileInfo::exists(elsewhere)) << "an older file on a volume with room stays";
    // Deleting a file made the room, so the manager neither moved recording to another folder nor
    // asked it to stop.
    EXPECT_TRUE(changes.isEmpty());
}

TEST(DiskManager, OnATmpfsVolume)
{
    if (qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "already inside the mount namespace";
    // Starts the other half of the pair: the filter selects the TmpfsDisk tests, and the variable
    // lets them run instead of skipping.
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("TmpfsDisk.*"), 1);
}

} // namespace
