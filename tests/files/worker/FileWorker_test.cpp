// The file worker on its own thread over real files: copies checked with cmp, removal of records with their
// snapshot pictures, copies onto existing files, and the per-file failures the operator is told about.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "files/FileManagementWork.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "support/KitWidgetsFixture.h"
#include "support/MountNamespace.h"
#include "support/PopupWatch.h"

#include <sys/mount.h>

namespace {

// This name links the two halves of the read-only test: the outer test hands it to
// runInMountNamespace, and the inner one skips itself unless the variable is set.
constexpr char kInNamespace[] = "KX_FILES_IN_MOUNT_NAMESPACE";

// Each test works on real files below m_dir and reads what the operator was told from the shared
// popup watch, which runs from SetUp to TearDown.
class FileWorker : public kxtest::KitWidgetsTest
{
protected:
    void SetUp() override
    {
        KitWidgetsTest::SetUp();
        kxtest::popupWatch().start();
    }
    // The watch stops before the base fixture is torn down, the reverse of SetUp.
    void TearDown() override
    {
        kxtest::popupWatch().stop();
        KitWidgetsTest::TearDown();
    }
    // Creates missing parent folders and truncates an existing file, so calling it again resets a
    // target to known bytes. The QFile closes when the function returns, so the data is written
    // out before a caller uses the path.
    QString make(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // cmp exits with 0 for identical files alone; a difference, a missing file or a cmp that
    // cannot start all give false.
    static bool sameBytes(const QString &a, const QString &b)
    {
        return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
    }
    static QString lastMessage()
    {
        const QStringList &texts = kxtest::popupWatch().texts();
        return texts.isEmpty() ? QString() : texts.last();
    }
};

TEST_F(FileWorker, SearchesOnItsThread)
{
    const QString pictures = m_dir.filePath(QStringLiteral("P"));
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), pictures);
    // Channel 1400 is the last id of the request, so this file is found only if the whole list
    // reaches the search.
    const QString found =
        make(QStringLiteral("P/Manual Capture/20210305/1400_0_G_20210305120000.png"), "png");
    // Channel 1401 lies one past the requested ids, so this picture must stay out of the answer
    // although its folder and times match.
    make(QStringLiteral("P/Manual Capture/20210305/1401_0_G_20210305120000.png"), "png");
    KXFileSearch request;
    request.pageKind = 0;
    request.fileKind = 1;
    request.startTime = {2021, 3, 5, 0, 0, 0, 0};
    request.endTime = {2021, 3, 5, 23, 59, 59, 0};
    for (quint64 id = 1; id <= 1400; ++id)
        request.channelIds << id;
    FileManagementWork work;
    QSignalSpy answered(&work, &FileManagementWork::searchFinishedRequest);
    work.searchFileWorker(request);
    // The count is read straight after the call, without a wait: searchFileWorker has to return
    // only once the answer has been delivered.
    ASSERT_EQ(answered.size(), 1) << "the request crossed to the worker and back";
    EXPECT_EQ(answered.at(0).at(0).toStringList(), QStringList{found});
    // The waiting dialog must be gone by the time the call returns.
    EXPECT_EQ(work.waitingDialog(), nullptr);

    // Nothing found is an answer too.
    request.channelIds.clear();
    work.searchFileWorker(request);
    ASSERT_EQ(answered.size(), 2);
    EXPECT_TRUE(answered.at(1).at(0).toStringList().isEmpty());
}

TEST_F(FileWorker, CopiesIntoAFolderAndToAName)
{
    QStringList sources;
    // Each source has its own size and letter (70000 bytes of a, 70001 of b, 70002 of c), so
    // swapped or shortened copies fail the comparison.
    for (int i = 0; i < 3; ++i)
        sources << make(QStringLiteral("src/12_0_G_2021030514070%1.png").arg(i),
                        QByteArray(70000 + i, char('a' + i)));
    const QString folder = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(folder);
    FileManagementWork work;
    QSignalSpy finished(&work, &FileManagementWork::copyFinished);
    // The last entry of the list is the destination and the ones before it are the sources. Here
    // it is an existing folder, so the files keep their names inside it.
    work.copyFileWorker(QStringList(sources) << folder, false);
    ASSERT_EQ(finished.size(), 1) << "the dialog's loop ends with the answer";
    EXPECT_TRUE(finished.at(0).at(0).toStringList().isEmpty());
    for (const QString &source : sources)
        EXPECT_TRUE(sameBytes(source, folder + QLatin1Char('/') + QFileInfo(source).fileName()))
            << source.toStdString();
    // After a successful copy of several files, the message shown is the target path of the first
    // one.
    EXPECT_EQ(lastMessage(), folder + QLatin1Char('/') + QFileInfo(sources.first()).fileName());

    // Nothing exists at this path, so the last entry is taken as the name of the copy and not as a
    // folder.
    const QString named = m_dir.filePath(QStringLiteral("one.png"));
    work.copyFileWorker({sources.at(1), named}, false);
    ASSERT_EQ(finished.size(), 2) << "a second job starts the worker again";
    EXPECT_TRUE(sameBytes(sources.at(1), named));
}

TEST_F(FileWorker, ACopyOntoAnExistingFileAsksOrFails)
{
    const QString source = make(QStringLiteral("a/clip.png"), QByteArray(5000, 'n'));
    const QString old = QByteArray(300, 'o');
    struct Case
    {
        const char *why;
        int question; // -1 none, 0 says no, 1 says yes
        bool replaced;
    };
    const Case cases[] = {
        {"nobody to ask: the copy fails and the file stays", -1, false},
        {"the operator keeps the file", 0, false},
        {"the operator replaces it", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Written anew for every case, because the replacing case changes it and each case must
        // start from the 300 old bytes.
        const QString target = make(QStringLiteral("b/clip.png"), old.toLatin1());
        FileManagementWork work;
        QStringList asked;
        // With -1 no question is installed at all, which is different from a question that answers
        // no.
        if (c.question >= 0)
            work.setOverwriteQuestion([&](const QString &path) {
                asked << path;
                return c.question == 1;
            });
        QSignalSpy finished(&work, &FileManagementWork::copyFinished);
        // Once to a name, once into the folder.
        work.copyFileWorker({source, target}, false);
        // The same source is listed twice, so both entries meet the existing clip.png. With the
        // first job that makes three questions, 1 + 2, whatever the answer is.
        work.copyFileWorker({source, source, QFileInfo(target).absolutePath()}, false);
        ASSERT_EQ(finished.size(), 2);
        EXPECT_EQ(sameBytes(source, target), c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{source});
            // Failures are reported per entry and not per distinct file, so the duplicate source
            // appears twice here and its name twice in the message.
            EXPECT_EQ(finished.at(1).at(0).toStringList(), (QStringList{source, source}));
            EXPECT_EQ(lastMessage(), QStringLiteral("T481\nclip.png\nclip.png"));
        } else {
            EXPECT_TRUE(finished.at(1).at(0).toStringList().isEmpty());
        }
        EXPECT_EQ(asked.size(), c.question >= 0 ? 3 : 0) << "each existing target is asked about";
    }
    // A file copied onto itself with the operator's yes is still whole.
    FileManagementWork work;
    // Opening the target for writing would truncate the source before it was read, so the 5000
    // bytes read back show that a self-copy leaves the data alone.
    work.setOverwriteQuestion([](const QString &) { return true; });
    const QByteArray before = QByteArray(5000, 'n');
    work.copyFileWorker({source, source}, false);
    QFile self(source);
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    EXPECT_EQ(self.readAll(), before);
}

TEST_F(FileWorker, RemovesRecordsWithTheirSnapshotsAndNamesWhatStays)
{
    // A record and its snapshot share folder and base name and differ in the suffix. The second
    // record has no snapshot, and that must not count as a failure.
    const QString withSnap = make(QStringLiteral("r/12_1_G_20210305140709.mp4"), QByteArray(30000, 'm'));
    const QString snap = make(QStringLiteral("r/12_1_G_20210305140709.png"), "png");
    const QString bare = make(QStringLiteral("r/12_1_G_20210305140710.mp4"), QByteArray(30000, 'm'));
    const QString picture = make(QStringLiteral("p/12_0_G_20210305140709.jpg"), "jpg");
    const QString pictureSibling = make(QStringLiteral("p/12_0_G_20210305140709.png"), "png");
    FileManagementWork work;
    QSignalSpy removed(&work, &FileManagementWork::removeFileFinished);

    // True marks the list as records, so the snapshot goes too although it is not listed.
    work.removeFileWorker({withSnap, bare}, true);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_TRUE(removed.at(0).at(0).toStringList().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(withSnap));
    EXPECT_FALSE(QFileInfo::exists(snap));
    EXPECT_FALSE(QFileInfo::exists(bare));
    EXPECT_EQ(lastMessage(), QStringLiteral("T636"));

    // Pictures: only the listed files; a file that is gone is named, not reported as removed.
    const QString gone = m_dir.filePath(QStringLiteral("p/gone.jpg"));
    work.removeFileWorker({picture, gone}, false);
    ASSERT_EQ(removed.size(), 2);
    // One missing file does not stop the job: the existing picture is removed and the answer holds
    // just the one that failed.
    EXPECT_EQ(removed.at(1).at(0).toStringList(), QStringList{gone});
    EXPECT_FALSE(QFileInfo::exists(picture));
    // With false, a .png of the same base name is left in place, unlike a record's snapshot.
    EXPECT_TRUE(QFileInfo::exists(pictureSibling));
    EXPECT_EQ(lastMessage(), QStringLiteral("T171\ngone.jpg"));
}

TEST_F(FileWorker, ARecordConversionNeedsItsChannel)
{
    // Without a group (or with channels deleted from the tree) nothing is written and the operator is told.
    const QString record = make(QStringLiteral("r/12_1_G_20210305140709.mp4"), QByteArray(30000, 'm'));
    const QString target = m_dir.filePath(QStringLiteral("r/out.avi"));
    FileManagementWork work;
    QSignalSpy finished(&work, &FileManagementWork::copyFinished);
    // The same job runs before and after setSearchInType(true). Both runs fail, but with different
    // messages, T634 and then T635.
    work.copyFileWorker({record, target}, true);
    work.setSearchInType(true);
    work.copyFileWorker({record, target}, true);
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), QStringList{record});
    EXPECT_EQ(kxtest::popupWatch().texts(), (QStringList{QStringLiteral("T634"), QStringLiteral("T635")}));
    EXPECT_FALSE(QFileInfo::exists(target));
    // The channel id is the number before the first underscore of the file name.
    EXPECT_EQ(FileManagementWork::getChannelIDByName(record), 12u);
    // The suffixes differ in case alone and still call for a conversion.
    EXPECT_TRUE(FileManagementWork::needConver(QStringLiteral("a.MP4"), QStringLiteral("b.mp4")));
    // The dot in the folder name x.y must not be taken for the start of the suffix.
    EXPECT_FALSE(FileManagementWork::needConver(QStringLiteral("a.mp4"), QStringLiteral("/x.y/b.mp4")));
}

// Run by FileWorker.CopiesIntoAReadOnlyFolderNameEachFile in a mount namespace, where a read-only tmpfs
// refuses writes even to root.
TEST_F(FileWorker, ReadOnlyFolderInNamespace)
{
    if (!qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "mounts only inside a namespace of its own";
    QStringList sources;
    for (const char *name : {"a.png", "b.png", "c.jpg"})
        sources << make(QStringLiteral("src/") + QLatin1String(name), QByteArray(1000, 'x'));
    const QString folder = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mounted read-only from the start, so every write into the folder fails whatever rights the
    // user has.
    ASSERT_EQ(mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=1m"), 0);
    FileManagementWork work;
    QSignalSpy finished(&work, &FileManagementWork::copyFinished);
    work.copyFileWorker(QStringList(sources) << folder, false);
    // Unmounted before the checks, since a failing ASSERT returns at once and would leave the
    // mount inside the temporary folder. MNT_DETACH works even while something still holds the
    // folder open.
    umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toStringList(), sources);
    EXPECT_EQ(lastMessage(), QStringLiteral("T481\na.png\nb.png\nc.jpg"));
    EXPECT_FALSE(kxtest::popupWatch().texts().contains(folder + QStringLiteral("/a.png")))
        << "no success shown";
}

// Does not use the fixture itself; the inner test is started by its gtest name, so renaming that
// test means changing this string as well.
TEST(FileWorkerReadOnly, CopiesIntoAReadOnlyFolderNameEachFile)
{
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("FileWorker.ReadOnlyFolderInNamespace"), 1);
}

} // namespace
