// The save-path list over declared volumes: the first-start default folder and its reserve, the reserve
// cell's rules, the operator's save into the INI array (read back by python3's configparser) and the
// refusal to move the current folder while recording.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "support/FakeDiskSpace.h"
#include "support/SavePathArray.h"

using namespace kxlocalrecord_test;

namespace {

// Checks the save-path list by building a model over declared disk figures, driving it through the
// item-model calls a view would make, and comparing its cells, entries and stored settings. The
// figures in m_space are set before a model is constructed, since the expected defaults depend on
// them. The stored array lives in static settings that outlast a fixture, so it is cleared before
// and after each test. Entries are read with the model's static mutex held.
class SavePaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(KXAppSettings::instance(), nullptr); // makes the program's data folder, as at start
        settings()->remove(QLatin1String(kxLocalRecDiskModel::kArray));
        // Volume 1 is the root's volume; a folder declared with the same number counts as lying on
        // the system disk.
        m_space.set(QStringLiteral("/"), 100000, 50000, 1);
    }
    void TearDown() override
    {
        settings()->remove(QLatin1String(kxLocalRecDiskModel::kArray));
        // The recorder state is a singleton, so an isRecord callback set by one test would still
        // report a recording in the next.
        KXLocalRecorderState::instance() = KXLocalRecorderState();
    }
    static KXSharedSettings *settings() { return KXAppSettingItemBase::settings(); }
    /** A folder of the test's own on a declared volume. */
    QString folder(const QString &name, quint64 freeMB, quint64 volume)
    {
        // The check below is EXPECT rather than ASSERT because a fatal assertion can't be used in
        // a function that returns a value.
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        m_space.set(path, 100000, freeMB, volume);
        return path;
    }
    // Each pair is a path and its stored status: 0 off, 1 stand-by, 2 current.
    static void givenArray(const QList<QPair<QString, int>> &paths) { givenSavePaths(paths); }
    /** The array as python3's configparser reads the settings file: "path status reserve text" lines. */
    QString arrayByConfigParser()
    {
        // QSettings numbers array elements from 1 and writes keys such as 1\filePath. configparser
        // lower-cases them, hence the lower-case names here. The backslash is escaped once for C++
        // and once for Python.
        return readByConfigParser("s=c['LocalRecordSaveMng']\n"
                                  "for i in range(1,int(s['size'])+1):\n"
                                  "  p=lambda k: s['%d\\\\%s'%(i,k)]\n"
                                  "  print(p('filepath'),p('status'),p('reservedsize'),p('retainsize'))\n"
                                  "print('current',s['cursavepathinfoindex'])\n");
    }

    QTemporaryDir m_dir;
    FakeDiskSpace m_space;
};

TEST_F(SavePaths, WithoutAnArrayTheDefaultFolderGetsItsReserveFromTheFreeSpace)
{
    const QString folder = QDir::homePath() + QStringLiteral("/" KX_PROGRAM_NAME "/localRecordFile");
    struct Case
    {
        const char *why;
        quint64 freeMB;
        quint64 reserveMB;
        const char *reserveText;
        const char *freeColumn;
        int room;
    };
    // Sizes are in MB and the columns in GB of 1024 MB. With 20000 free, 9216 is reserved and
    // (20000 - 9216) / 1024 shows as 10.531; with 5000 free, the reserve is 5000 - 1024 = 3976,
    // leaving 1.000.
    const Case cases[] = {
        {"plenty", 20000, 9216, "9.0", "10.531", 1},
        {"under 12 GB", 5000, 3976, "3.904", "1.000", 1},
        {"under 1 GB counts as full", 700, 1024, "1.0", "0.000", 2},
        {"nothing free", 0, 1024, "1.0", "0.000", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass expects a reserve worked out from its own free space, so it relies on the
        // previous model having stored no array. Volume 2 keeps the home folder off the root's
        // volume.
        m_space.set(QDir::homePath(), 100000, c.freeMB, 2);
        kxLocalRecDiskModel model(m_space);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther | QFile::WriteGroup | QFile::WriteOther),
                  0)
            << "recordings are the user's alone";
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.data(model.index(0, kxLocalRecDiskModel::ColPath)).toString(), folder);
        EXPECT_EQ(model.data(model.index(0, kxLocalRecDiskModel::ColReserve)).toString(),
                  QLatin1String(c.reserveText));
        EXPECT_EQ(model.data(model.index(0, kxLocalRecDiskModel::ColFree)).toString(),
                  QLatin1String(c.freeColumn));
        EXPECT_EQ(model.data(model.index(0, kxLocalRecDiskModel::ColCheck), Qt::CheckStateRole).toInt(),
                  int(Qt::Unchecked));
        // Declared after the model, the lock is released first at the end of the pass, so the next
        // model is constructed without it held.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        const QList<SavePathInfo> &entries = model.entriesLocked();
        // One visible row but five entries: the save folder comes first, then the four picture and
        // video folders, which are watched for space without being listed.
        ASSERT_EQ(entries.size(), 5);
        EXPECT_EQ(entries.at(0).status, int(SavePathInfo::Off));
        EXPECT_EQ(entries.at(0).reserveMB, c.reserveMB);
        EXPECT_EQ(entries.at(0).room, c.room);
        // With 700 free and 1024 reserved, an unsigned subtraction would wrap to a huge number and
        // fail this bound.
        EXPECT_LE(entries.at(0).freeMB, c.freeMB) << "no negative reserve wraps around";
        KXAppSettings *app = KXAppSettings::instance();
        // The order matters: entry i is compared with element i - 1 of this list.
        const QStringList watched{app->m_filePicture.toString(), app->m_fileVideo.toString(),
                                  app->m_fileDevicePicture.toString(), app->m_fileDeviceVideo.toString()};
        for (int i = 1; i < 5; ++i) {
            EXPECT_EQ(entries.at(i).status, int(SavePathInfo::Watched));
            EXPECT_EQ(entries.at(i).path, watched.at(i - 1));
        }
    }
}

TEST_F(SavePaths, TheReserveCellTakesGigabytesWithinTheFreeSpace)
{
    const QString plain = folder(QStringLiteral("plain"), 10240, 5);
    const QString system = folder(QStringLiteral("system"), 10240, 1); // on the root's volume
    givenArray({{plain, 1}, {system, 2}});
    kxLocalRecDiskModel model(m_space);
    ASSERT_EQ(model.rowCount(), 2);
    struct Case
    {
        const char *why;
        int row;
        const char *typed;
        bool accepted;
        const char *reserveText;
        quint64 reserveMB;
    };
    // The cases share one model and run in order. The refused inputs come before an accepted one
    // in their row, so they must still show the initial 2048 MB. 12 GB is 12288 MB, above the
    // 10240 free, while 3.5 GB is stored as 3584.
    const Case cases[] = {
        {"more than free", 0, "12", false, "2.000", 2048},
        {"letters", 0, "abc", false, "2.000", 2048},
        {"within free", 0, "3.5", true, "3.500", 3584},
        {"zero off the system disk", 0, "0", true, "0.000", 0},
        {"under 3 GB on the system disk", 1, "2", false, "2.000", 2048},
        {"3 GB on the system disk", 1, "3", true, "3.000", 3072},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QModelIndex cell = model.index(c.row, kxLocalRecDiskModel::ColReserve);
        EXPECT_EQ(model.setData(cell, QString::fromLatin1(c.typed), Qt::EditRole), c.accepted);
        EXPECT_EQ(model.data(cell, Qt::EditRole).toString(), QLatin1String(c.reserveText));
        EXPECT_EQ(model.rows().at(c.row).reserveMB, c.reserveMB);
    }
    EXPECT_TRUE(model.flags(model.index(0, kxLocalRecDiskModel::ColReserve)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, kxLocalRecDiskModel::ColPath)) & Qt::ItemIsEditable);
}

TEST_F(SavePaths, SavingMakesTheFirstCheckedRowCurrentAndStoresTheArray)
{
    const QString a = folder(QStringLiteral("a"), 9000, 5);
    const QString b = folder(QStringLiteral("b 'two'"), 9000, 6);
    const QString c = folder(QStringLiteral("c"), 9000, 7);
    // Row 0 starts as current, and the edits below must move that role to row 1.
    givenArray({{a, 2}, {b, 0}, {c, 1}, {m_dir.filePath(QStringLiteral("gone")), 1}});
    QDir(m_dir.filePath(QStringLiteral("gone"))).removeRecursively();
    kxLocalRecDiskModel model(m_space);
    ASSERT_EQ(model.rowCount(), 4) << "a missing folder on a mounted volume is kept";

    QList<int> header;
    QObject::connect(&model, &kxLocalRecDiskModel::checkStateToHeaderView,
                     [&](int state) { header << state; });
    model.setData(model.index(0, 0), int(Qt::Unchecked), Qt::CheckStateRole);
    model.setData(model.index(1, 0), int(Qt::Checked), Qt::CheckStateRole);
    model.setData(model.index(3, 0), int(Qt::Unchecked), Qt::CheckStateRole);
    // After each of the three clicks some rows are checked and some are not, so the header gets
    // Qt::PartiallyChecked, which is 1, every time.
    EXPECT_EQ(header, (QList<int>{1, 1, 1}));
    {
        // The block ends the lock before rows() is called and the second model is built.
        QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);
        ASSERT_TRUE(model.SaveDiskChangeState());
        const QList<SavePathInfo> &entries = model.entriesLocked();
        EXPECT_EQ(entries.at(0).status, int(SavePathInfo::Off));
        EXPECT_EQ(entries.at(1).status, int(SavePathInfo::Current));
        EXPECT_EQ(entries.at(2).status, int(SavePathInfo::StandBy));
    }
    EXPECT_EQ(model.rows().at(1).isCurrent, 1);
    // The last line holds the current row counted from 0, unlike the array keys, so 1 means the
    // second folder. The multi-argument arg() replaces all markers in one pass, so a percent sign
    // in a path can't be taken for a marker. The quotes and space in b's name test the escaping in
    // the file.
    EXPECT_EQ(arrayByConfigParser(), QStringLiteral("%1 0 2048 2.000\n%2 2 2048 2.000\n%3 1 2048 2.000\n"
                                                    "%4 0 2048 2.000\ncurrent 1")
                                         .arg(a, b, c, m_dir.filePath(QStringLiteral("gone"))));

    // A fresh model reads the same back.
    kxLocalRecDiskModel again(m_space);
    EXPECT_EQ(again.currentPath(), b);
    EXPECT_EQ(again.rowCount(), 4);
}

TEST_F(SavePaths, TheCurrentFolderStaysWhileRecording)
{
    const QString a = folder(QStringLiteral("a"), 9000, 5);
    const QString b = folder(QStringLiteral("b"), 9000, 6);
    givenArray({{a, 2}, {b, 0}});
    kxLocalRecDiskModel model(m_space);
    // Makes the recorder report a running recording, the condition under which a save may be
    // refused.
    KXLocalRecorderState::instance().isRecord = [] { return true; };
    QMutexLocker lock(&kxLocalRecDiskModel::s_localSaveMutex);

    // A further folder below the current one is harmless.
    model.setData(model.index(1, 0), int(Qt::Checked), Qt::CheckStateRole);
    // Row 0 is still the first checked row, so it stays current and row 1 becomes stand-by.
    ASSERT_TRUE(model.SaveDiskChangeState());
    EXPECT_EQ(model.entriesLocked().at(1).status, int(SavePathInfo::StandBy));

    // A new reserve of the current one is not.
    ASSERT_TRUE(
        model.setData(model.index(0, kxLocalRecDiskModel::ColReserve), QStringLiteral("4"), Qt::EditRole));
    // The cell accepts 4 GB because 4096 MB fits in the 9000 free; it is the save that refuses, as
    // the row is being recorded to.
    EXPECT_FALSE(model.SaveDiskChangeState());
    // A refused save must leave both the entry in use and the stored array at the old 2048 MB.
    EXPECT_EQ(model.entriesLocked().at(0).reserveMB, 2048u);
    EXPECT_EQ(settings()->value(QStringLiteral("LocalRecordSaveMng/1/reservedSize")).toInt(), 2048);
}

} // namespace
