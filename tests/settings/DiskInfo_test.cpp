/*
 * Checks the volume sizes, the low-space signals and the periodic check of KXLocalDiskInfo on real
 * file systems. Volumes of a chosen size give exact numbers to expect, and stat and df serve as
 * independent witnesses for them. The signal tests connect counters to a service object, run a
 * check and compare what was sent. The last test uses an ordinary volume, where the figures can
 * move while it reads them.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "KxTestEnv.h"
#include "settings/KXAppSettings.h"
#include "settings/KXLocalDiskInfo.h"
#include "settings/KXSharedSettings.h"
#include "support/MountNamespace.h"

// The tmpfs tests mount file systems, which needs a mount namespace of their own: DiskInfo.OnTmpfsVolumes
// runs them again in a child process started by `unshare -rm`, with kInNamespace set.

namespace {

// Read in two opposite ways: the tmpfs tests skip when it is unset, and DiskInfo.OnTmpfsVolumes
// skips when it is set, which keeps the child process from starting a child of its own.
const char kInNamespace[] = "KX_TEST_IN_MOUNT_NAMESPACE";

struct StatF
{
    quint64 totalMB = 0;
    quint64 availableMB = 0;
};

// What `stat -f` says of a path's volume, in MB.
StatF statF(const QString &path)
{
    int exitCode = -1;
    const QStringList fields =
        kxtest::run(QStringLiteral("stat"),
                    {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%b %a %S"), path}, &exitCode)
            .split(QLatin1Char(' '));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(fields.size(), 3);
    // An expectation does not stop the function, so it returns zeros here before the fields are
    // indexed.
    if (fields.size() != 3)
        return {};
    // stat counts %b and %a in units of %S bytes. The shift by 20 turns bytes into whole MB,
    // rounding down: 16384 blocks of 4096 bytes are 67108864 bytes, or 64 MB.
    const quint64 fragment = fields.at(2).toULongLong();
    return {(fields.at(0).toULongLong() * fragment) >> 20, (fields.at(1).toULongLong() * fragment) >> 20};
}

// What `df -B1M` says of a path's volume: size and available MB.
StatF df(const QString &path)
{
    int exitCode = -1;
    const QStringList lines =
        kxtest::run(QStringLiteral("df"),
                    {QStringLiteral("-B1M"), QStringLiteral("--output=size,avail"), path}, &exitCode)
            .split(QLatin1Char('\n'));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(lines.size(), 2);
    if (lines.size() != 2)
        return {};
    // The output is a heading and one line of padded numbers; simplified() reduces the padding to
    // single spaces so that the split gives just the two values. df rounds up where statF rounds
    // down, so the two agree on whole megabytes only.
    const QStringList fields = lines.at(1).simplified().split(QLatin1Char(' '));
    return {fields.value(0).toULongLong(), fields.value(1).toULongLong()};
}

// Fills a file with megabytes of data until that many are written or the volume is full.
void writeMegabytes(const QString &path, int megabytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'k');
    for (int i = 0; i < megabytes; ++i) {
        // A short write is how a full volume shows itself; it ends the loop and is no test
        // failure.
        if (file.write(block) != block.size())
            break;
    }
    file.close();
}

struct Signals
{
    int shown = 0;
    int stopped = 0;
    int updates = 0;
    QString shownPath;
    QString stoppedPath;
};

// The connections keep the pointer, so got must stay valid for as long as the service can send
// signals.
void record(KXLocalDiskInfo &service, Signals *got)
{
    QObject::connect(&service, &KXLocalDiskInfo::showMessageRequest, [got](const QString &path) {
        ++got->shown;
        got->shownPath = path;
    });
    QObject::connect(&service, &KXLocalDiskInfo::stopRecordRequest, [got](const QString &path) {
        ++got->stopped;
        got->stoppedPath = path;
    });
    QObject::connect(&service, &KXLocalDiskInfo::updateDiskSizeReq, [got] { ++got->updates; });
}

class TmpfsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kInNamespace))
            GTEST_SKIP() << "runs inside the mount namespace that DiskInfo.OnTmpfsVolumes makes";
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<KXAppSettings>(m_dir.filePath(QStringLiteral("data")), m_dir.path());
    }

    void TearDown() override
    {
        // The mounts have to go before m_dir is destroyed, since a folder that is still a mount
        // point cannot be removed. MNT_DETACH takes a volume out of the tree even if something
        // still uses it.
        for (const QString &where : m_mounts)
            umount2(QFile::encodeName(where).constData(), MNT_DETACH);
        // TearDown also runs after a skip in SetUp, when this fixture has made no settings, hence
        // the check for null. The keys are removed so that one test's values do not reach the
        // next.
        if (KXSharedSettings *shared = KXAppSettingItemBase::settings()) {
            for (const char *key : {"file/DiskFree", "file/IsSetDiskFree", "file/video"})
                shared->remove(QLatin1String(key));
        }
    }

    QString mountTmpfs(const QString &name, int sizeMB)
    {
        const QString where = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(where));
        const QByteArray options = "size=" + QByteArray::number(sizeMB) + "m";
        EXPECT_EQ(mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()),
                  0)
            << where.toStdString();
        // Prepending puts "outer/inner" ahead of "outer", so the nested volume is unmounted first.
        m_mounts.prepend(where);
        return where;
    }

    static void setSetting(const char *key, const QVariant &value)
    {
        KXAppSettingItemBase::settings()->setValue(QLatin1String(key), value);
    }

    QTemporaryDir m_dir;
    QStringList m_mounts; // innermost first
    std::unique_ptr<KXAppSettings> m_settings;
};

} // namespace

TEST_F(TmpfsTest, SizesComeFromTheVolumeThatHoldsThePath)
{
    const QString outer = mountTmpfs(QStringLiteral("outer"), 64);
    const QString inner = mountTmpfs(QStringLiteral("outer/inner"), 32);
    struct Case
    {
        const char *why;
        QString path;
        QString volume; // an existing folder on the same volume, for stat and df
        quint64 sizeMB;
    };
    // A path that does not exist yet is answered by the volume it would be made on. The inner
    // paths also lie below the outer mount, so an answer of 64 for them would mean the wrong
    // volume was asked.
    const Case cases[] = {
        {"the mount point", outer, outer, 64},
        {"a folder yet to be made", outer + QStringLiteral("/not/made/yet"), outer, 64},
        {"a tmpfs mounted below another", inner, inner, 32},
        {"a folder yet to be made on it", inner + QStringLiteral("/later"), inner, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        quint64 total = 0;
        quint64 available = 0;
        ASSERT_TRUE(KXLocalDiskInfo::getDiskSizeInfo(c.path, total, available));
        EXPECT_EQ(total, c.sizeMB);
        EXPECT_EQ(available, c.sizeMB);
        EXPECT_EQ(KXLocalDiskInfo::getDiskFreeSpace(c.path), c.sizeMB);
        EXPECT_EQ(KXLocalDiskInfo::getDiskInfo(c.path), qMakePair(c.sizeMB, c.sizeMB));
        const StatF stat = statF(c.volume);
        EXPECT_EQ(stat.totalMB, total);
        EXPECT_EQ(stat.availableMB, available);
        const StatF free = df(c.volume);
        EXPECT_EQ(free.totalMB, total);
        EXPECT_EQ(free.availableMB, available);
    }

    // 77 is an arbitrary marker: a failed call must leave both outputs as they were, while
    // getDiskInfo, which has no other way to say so, returns two zeros.
    quint64 total = 77;
    quint64 available = 77;
    EXPECT_FALSE(KXLocalDiskInfo::getDiskSizeInfo(QString(), total, available));
    EXPECT_EQ(total, 77u);
    EXPECT_EQ(available, 77u);
    EXPECT_EQ(KXLocalDiskInfo::getDiskInfo(QString()), qMakePair(quint64(0), quint64(0)));
}

TEST_F(TmpfsTest, WritingLowersTheAvailableSpaceByWhatWasWritten)
{
    const QString volume = mountTmpfs(QStringLiteral("volume"), 64);
    writeMegabytes(volume + QStringLiteral("/clip.rf"), 5);
    quint64 total = 0;
    quint64 available = 0;
    ASSERT_TRUE(KXLocalDiskInfo::getDiskSizeInfo(volume, total, available));
    EXPECT_EQ(total, 64u);
    // 64 MB less the 5 MB written leaves 59.
    EXPECT_EQ(available, 59u);
    EXPECT_EQ(KXLocalDiskInfo::getDiskFreeSpace(volume + QStringLiteral("/video")), 59u);
    EXPECT_EQ(statF(volume).availableMB, 59u);
}

TEST_F(TmpfsTest, TheCheckWarnsAndStopsRecordingByFreeSpace)
{
    struct Case
    {
        const char *why;
        int sizeMB;
        QVariant diskFree; // invalid: the default
        bool fill;
        bool warned;
        bool stopped;
    };
    // The rows pin the default limits from both sides: 400 MB free warns and 700 does not, 256
    // stops recording and 400 does not. The fourth row differs from the third only in the setting,
    // so the setting alone causes its warning. A tmpfs takes memory only for what is written to
    // it, so the large sizes cost next to nothing.
    const Case cases[] = {
        {"400 MB free: the warning only", 400, QVariant(), false, true, false},
        {"256 MB free: both", 256, QVariant(), false, true, true},
        {"700 MB free at the default threshold: nothing", 700, QVariant(), false, false, false},
        {"DiskFree -1 counts as huge", 700, QVariant(-1), false, true, false},
        {"a full volume reports 0 MB: nothing", 1, QVariant(), true, false, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString volume = mountTmpfs(QStringLiteral("volume%1").arg(index++), c.sizeMB);
        // One megabyte more than fits, so that the write runs into the end of the volume.
        if (c.fill)
            writeMegabytes(volume + QStringLiteral("/fill"), c.sizeMB + 1);
        // Without the removal, the -1 of the fourth case would still hold for the fifth, which
        // expects the default.
        if (c.diskFree.isValid())
            setSetting("file/DiskFree", c.diskFree);
        else
            KXAppSettingItemBase::settings()->remove(QStringLiteral("file/DiskFree"));
        KXLocalDiskInfo service(*m_settings);
        Signals got;
        record(service, &got);
        // This folder is never made. The check has to find its volume all the same and pass the
        // path on unchanged in the signals.
        const QString folder = volume + QStringLiteral("/video/Manual Record");
        EXPECT_EQ(service.checkLoaclDiskFreespace(folder), c.warned);
        EXPECT_EQ(got.shown, c.warned ? 1 : 0);
        EXPECT_EQ(got.stopped, c.stopped ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(got.shownPath, folder);
        }
        if (c.stopped) {
            EXPECT_EQ(got.stoppedPath, folder);
        }
    }
    KXLocalDiskInfo service(*m_settings);
    Signals got;
    record(service, &got);
    EXPECT_FALSE(service.checkLoaclDiskFreespace(QString())) << "a volume that cannot be asked";
    EXPECT_EQ(got.shown + got.stopped, 0);
}

TEST_F(TmpfsTest, ThePeriodicCheckLooksAtTheRecordFolder)
{
    const QString volume = mountTmpfs(QStringLiteral("records"), 256);
    // 256 MB is the size that brought both signals in the test above, so the periodic check should
    // send both for this folder.
    setSetting("file/video", volume + QStringLiteral("/video"));
    KXLocalDiskInfo service(*m_settings, 20);
    Signals got;
    record(service, &got);
    service.doWork();
    // The check repeats, so the counts are lower bounds and not exact numbers.
    EXPECT_TRUE(kxtest::waitFor([&got] { return got.updates >= 1 && got.shown >= 1 && got.stopped >= 1; }));
    EXPECT_EQ(got.shownPath, volume + QStringLiteral("/video"));
    service.wmQuit();

    // With the check switched off only the size update request remains.
    setSetting("file/IsSetDiskFree", false);
    // The service was stopped before this reset, so that the first run does not add to the new
    // counts. Assigning to the same object keeps the pointer held by the connections good.
    got = Signals();
    service.doWork();
    // Waiting for two updates gives the switched-off check time to send a warning if it still did.
    EXPECT_TRUE(kxtest::waitFor([&got] { return got.updates >= 2; }));
    service.wmQuit();
    EXPECT_EQ(got.shown + got.stopped, 0);
}

TEST(DiskInfo, OnTmpfsVolumes)
{
    if (qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "already inside the mount namespace";
    // The child runs with kInNamespace set, so the tmpfs tests do their work there instead of
    // skipping. The pattern matches the four TmpfsTest tests above.
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("TmpfsTest.*"), 4);
}

TEST(DiskInfo, AvailableSpaceOnTheTestsOwnVolumeIsWhatStatFReports)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Other processes write to and delete from this volume too: stat's figure must lie between two of ours
    // around it, in a moment when the free space did not go down and up again between the three reads.
    quint64 before = 0, after = 0, total = 0;
    StatF stat{};
    // Readings of 500, 498 and 497 MB are accepted, because stat's figure lies between the two
    // around it; 500, 490 and 500 are not, and the three reads are repeated. If no attempt fits,
    // the last readings go on to the expectations below and fail there.
    for (int attempt = 0; attempt < 20; ++attempt) {
        before = KXLocalDiskInfo::getDiskFreeSpace(dir.filePath(QStringLiteral("not/made/yet")));
        stat = statF(dir.path());
        ASSERT_TRUE(KXLocalDiskInfo::getDiskSizeInfo(dir.path(), total, after));
        if (stat.availableMB >= std::min(before, after) && stat.availableMB <= std::max(before, after))
            break;
    }
    EXPECT_EQ(total, stat.totalMB);
    EXPECT_GE(stat.availableMB, std::min(before, after));
    EXPECT_LE(stat.availableMB, std::max(before, after));
}
