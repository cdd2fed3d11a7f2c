// The face disk worker on files of the test's own: whole private files written and their result on the GUI
// thread, files read back on the worker thread (missing, empty, read-only, not JSON), jobs in order, and the
// delete job, which empties only its own folder and ends the worker.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/stat.h>

#include "face/DiskThreadWrap.h"
#include "support/EventSink.h"

namespace {

using kxdev_test::waitFor;

// The callback runs on the worker while the test thread polls, so lock guards both lists. Entry i
// of calls and entry i of onWorker belong to the same callback run.
struct Reads
{
    std::mutex lock;
    QList<QList<QJsonObject>> calls;
    QList<bool> onWorker;
    // Counts callback runs, not records, so a run that brings three records adds 1.
    int count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.size();
    }
    // The lambda keeps a pointer to this object, which therefore has to outlive the job. Call it
    // on the GUI thread, because the thread calling it is the one each run is compared with.
    facePicCallback callback()
    {
        QThread *gui = QThread::currentThread();
        return [this, gui](QList<QJsonObject> records) {
            std::lock_guard<std::mutex> guard(lock);
            calls << records;
            onWorker << (QThread::currentThread() != gui);
        };
    }
};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so this only proves something when
// compared with expected content.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three of the tests end the worker, so SetUp insists on a running one; a failed ASSERT there
// keeps the test body from running.
class FaceDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        disk = DiskThreadWrap::getDkWrap();
        ASSERT_NE(disk, nullptr);
        ASSERT_TRUE(disk->isThreadWork());
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    DiskThreadWrap *disk = nullptr;
};

TEST_F(FaceDisk, SavesWholePrivateFilesAndTellsTheGuiThread)
{
    QSignalSpy written(disk, &DiskThreadWrap::WriteFinishSig);
    QThread *gui = QThread::currentThread();
    std::atomic<bool> offThread{false};
    // With disk as the context object the lambda runs in the thread disk lives in, and the ||
    // keeps an earlier true from being overwritten by a later run.
    QObject::connect(disk, &DiskThreadWrap::WriteFinishSig, disk,
                     [&](QString, bool) { offThread = offThread || QThread::currentThread() != gui; });
    const QString over = path("over.face");
    ASSERT_TRUE(write(over, QByteArray(4096, 'x'))); // longer than the record: must not leave a tail
    const QJsonObject record{{"Name", "Ann"}, {"Chn", 2}};
    disk->saveData(new QJsonObject(record), path("new.face"), diskCallback());
    disk->saveData(new QJsonObject(record), over, diskCallback());
    disk->saveData(new QJsonObject(record), path("missing/folder.face"), diskCallback());
    // The save into the missing folder counts too: a failed job must also report, or this wait
    // runs out.
    ASSERT_TRUE(waitFor([&] { return written.size() == 3; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(written[0], (QList<QVariant>{path("new.face"), true}));
    EXPECT_EQ(written[1], (QList<QVariant>{over, true}));
    EXPECT_EQ(written[2], (QList<QVariant>{path("missing/folder.face"), false}));
    for (const QString &file : {path("new.face"), over}) {
        SCOPED_TRACE(file.toStdString());
        // Comparing every byte shows up any of the 4096 x's left behind the shorter record.
        EXPECT_EQ(read(file), QJsonDocument(record).toJson(QJsonDocument::Indented));
        // The struct keyword is needed because stat is also the name of the function called below.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // The mask drops the file type bits: 0100600 & 0777 leaves 0600, read and write for the
        // owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(FaceDisk, ReadsExistingFilesBackOnTheWorkerThreadInOrder)
{
    const QJsonObject a{{"UniquelyId", "a"}}, b{{"UniquelyId", "b"}};
    ASSERT_TRUE(write(path("a.face"), QJsonDocument(a).toJson()));
    ASSERT_TRUE(write(path("b.face"), QJsonDocument(b).toJson()));
    ASSERT_TRUE(QFile::setPermissions(path("b.face"), QFileDevice::ReadOwner)); // read-only: still read
    ASSERT_TRUE(write(path("empty.face"), QByteArray()));
    ASSERT_TRUE(write(path("text.face"), "not json"));
    Reads nothing, reads;
    disk->getData({path("gone.face"), path("empty.face")}, nothing.callback());
    disk->getData({path("b.face"), path("gone.face"), path("empty.face"), path("text.face"), path("a.face")},
                  reads.callback());
    // Jobs run in order: once the second has answered, the first has run.
    ASSERT_TRUE(waitFor([&] { return reads.count() == 1; }));
    EXPECT_EQ(nothing.count(), 0) << "nothing read: no call";
    // Five paths give three records in the order asked for: the missing and the empty file add
    // nothing, while the text that is not JSON holds its place as an empty object.
    EXPECT_EQ(reads.calls[0], (QList<QJsonObject>{b, QJsonObject(), a}));
    // Both lists grow under one hold of the lock, so this entry exists once count() has returned
    // 1.
    EXPECT_TRUE(reads.onWorker[0]);
}

TEST_F(FaceDisk, DeleteEmptiesOnlyItsFolderAndEndsTheWorker)
{
    const QString folder = path("parent/facePicChche");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    ASSERT_TRUE(write(folder + "/one.face", "{}"));
    ASSERT_TRUE(write(folder + "/two.face", "{}"));
    ASSERT_TRUE(write(path("outside.face"), "{}"));
    ASSERT_TRUE(QFile::link(path("outside.face"), folder + "/link.face"));

    disk->delDisk(folder);
    ASSERT_TRUE(waitFor([&] { return !disk->isThreadWork(); }));
    // The link's target still exists, so a link left behind would be listed here; only the
    // subfolder may remain.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"sub"});
    EXPECT_TRUE(QFile::exists(path("outside.face"))) << "a link's target stays";

    // The worker has ended: later jobs get no answer, a second stop returns at once.
    QSignalSpy written(disk, &DiskThreadWrap::WriteFinishSig);
    disk->saveData(new QJsonObject(), path("late.face"), diskCallback());
    disk->stopDiskWork();
    // A signal that must not come gives nothing to wait for, so pending events are run before
    // looking.
    kxdev_test::drainEvents(100);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(QFile::exists(path("late.face")));
}

// Here nothing is left once one.face is gone, so the folder itself goes as well, unlike the one
// above that still held a subfolder.
TEST_F(FaceDisk, DeleteOfAnEmptyFolderKeepsItsEmptyParent)
{
    const QString folder = path("data/facePicChche");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(write(folder + "/one.face", "{}"));
    disk->delDisk(folder);
    ASSERT_TRUE(waitFor([&] { return !disk->isThreadWork(); }));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(path("data")).isDir()) << "the empty parent stays";
}

TEST_F(FaceDisk, DeleteWithAnEmptyPathStillEndsTheWorker)
{
    disk->delDisk(QString());
    ASSERT_TRUE(waitFor([&] { return !disk->isThreadWork(); }));
}

} // namespace
