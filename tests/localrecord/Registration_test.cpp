// What the store registers in the shell's table: its two services, the schema repair of its tables, and
// the disk manager as a worker that the main window starts (its warnings reaching the window's pop-up
// hook on the GUI thread) and the close stops.
#include <QDir>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QThread>

#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecord.h"
#include "localrecord/KXLocalRecordFileInfosMng.h"
#include "localrecord/KXLocalRecordRegistration.h"
#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/LocalRecShowModel.h"
#include "localrecord/kxLocalDiskMng.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/SavePathArray.h"
#include "support/StoreFixture.h"

using namespace kxlocalrecord_test;

namespace {

class Registration : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        KXExtensionTable::instance().clear();
        registerLocalRecord(KXExtensionTable::instance());
    }
    void TearDown() override
    {
        // The recorder's seam and answers are the process's: the next tests run without them.
        KXLocalRecord::setInstance(nullptr);
        KXLocalRecorderState::instance() = KXLocalRecorderState();
        KXExtensionTable::instance().clear();
        KXAppSettingItemBase::settings()->remove(QStringLiteral("file/DiskFree"));
        KXAppSettingItemBase::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        StoreFixture::TearDown();
    }
};

TEST_F(Registration, ServicesAndTheSchemaRepair)
{
    const KXExtensionTable &table = KXExtensionTable::instance();
    QObject registry;
    const KXServiceEntry *files = table.service(QStringLiteral("kx_LocalRecFiles"));
    const KXServiceEntry *strategies = table.service(QStringLiteral("kx_LocalrecSchMng"));
    ASSERT_TRUE(files && strategies);
    EXPECT_NE(qobject_cast<KXLocalRecordFileInfosMng *>(files->make(&registry)), nullptr);
    EXPECT_NE(qobject_cast<localrecordscheduleModelMng *>(strategies->make(&registry)), nullptr);

    // A database made before the tables existed gets them.
    sql(QStringLiteral("DROP TABLE TLocalRecordStrategy; DROP TABLE TLocalRecordSchedule;"));
    ASSERT_EQ(table.schemaRepairs().size(), 1);
    DataBaseWrap::getDbWrap()->sendSqlexec(
        [&](QSqlQuery *query, bool) { table.schemaRepairs().first().repair(query); });
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE name "
                           "GLOB 'TLocalRecordS*' AND type = 'table' ORDER BY name)")),
        QStringLiteral("TLocalRecordSchedule TLocalRecordStrategy"));
    localrecordscheduleModelMng store;
    EXPECT_TRUE(store.addRecordStratrgy(QStringLiteral("after repair")));
}

TEST_F(Registration, TheDiskManagerStartsWithTheWindowAndStopsAtTheClose)
{
    const KXExtensionTable &table = KXExtensionTable::instance();
    const KXWorkerEntry *disks = nullptr, *recorder = nullptr;
    for (const KXWorkerEntry &entry : table.workers())
        (entry.name == QLatin1String("disk manager") ? disks : recorder) = &entry;
    ASSERT_EQ(table.workers().size(), 2);
    ASSERT_TRUE(disks && recorder);
    const KXWorkerEntry &worker = *disks;
    EXPECT_FALSE(worker.isRunning());
    EXPECT_FALSE(recorder->isRunning());
    ASSERT_TRUE(bool(table.localRecordHooks().workers.start));

    // The record folder the local record page asks for is the current save folder.
    const QString current = m_dir.filePath(QStringLiteral("current"));
    ASSERT_TRUE(QDir().mkpath(current));
    givenSavePaths({{m_records, SavePathInfo::StandBy}, {current, SavePathInfo::Current}});
    ASSERT_TRUE(bool(table.localRecordHooks().recordFolder.recordDir));
    EXPECT_EQ(table.localRecordHooks().recordFolder.recordDir(), current);

    // Every watched folder's volume is "low" against this threshold.
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/DiskFree"), 1 << 30);
    QObject window;
    QStringList warned;
    QThread *warnedOn = nullptr;
    table.localRecordHooks().workers.start(&window, [&](const QString &path) {
        warned << path;
        warnedOn = QThread::currentThread();
    });
    ASSERT_TRUE(waitFor([&] { return warned.size() >= 4; }));
    EXPECT_EQ(warnedOn, window.thread());
    EXPECT_TRUE(warned.contains(KXAppSettings::instance()->m_filePicture.toString()));
    EXPECT_TRUE(worker.isRunning());
    worker.stop();
    ASSERT_TRUE(waitFor([&] { return !worker.isRunning(); }));
    // The record schedule started with it over the current folder, and ends at the close too.
    EXPECT_TRUE(recorder->isRunning());
    recorder->stop();
    ASSERT_TRUE(waitFor([&] { return !recorder->isRunning(); }));
}

// The save-path model, made once the settings hold a current folder, hands that folder to the recording
// model before any Start or worker start: the page's first Start records there.
TEST_F(Registration, TheSavePathModelGivesTheRecordingModelTheCurrentFolder)
{
    const QString current = m_dir.filePath(QStringLiteral("current"));
    ASSERT_TRUE(QDir().mkpath(current));
    givenSavePaths({{m_records, SavePathInfo::StandBy}, {current, SavePathInfo::Current}});
    LocalRecOperatModel *recording = LocalRecOperatModel::getLocalReModel();
    ASSERT_NE(recording, nullptr);
    EXPECT_TRUE(recording->recordDir().isEmpty());
    ASSERT_NE(kxLocalRecDiskModel::getInstance(), nullptr);
    QMutexLocker lock(recording->mutex());
    EXPECT_EQ(recording->recordDir(), current);
}

// The device tree's calls reach the recorder's rows, and the strategy editor's list of recording channels,
// through the registered seam, and the disk manager's questions are answered from them.
TEST_F(Registration, TheTreeAndTheDiskManagerReachTheRecorder)
{
    KXLocalRecord *seam = KXLocalRecord::instance();
    ASSERT_NE(seam, nullptr);
    LocalRecOperatModel *model = LocalRecOperatModel::getLocalReModel();
    ASSERT_NE(model, nullptr);
    LocalRecShowModel *list = LocalRecShowModel::getRecShowModel();
    ASSERT_NE(list, nullptr);
    const auto listed = [list](const QString &name) {
        int found = 0;
        for (int row = 0; row < list->rowCount(); ++row)
            found += list->index(row, LocalRecShowModel::ColChannel).data().toString() == name;
        return found;
    };
    kxChannelData channel;
    channel.setID(41);
    channel.setTreeItemName(QStringLiteral("joins and leaves"));
    channel.setLocalRecordPlanID(3);
    seam->InsertNewRow(&channel, LocalRecOperatModel::Added);
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(listed(channel.itemName()), 1);
    seam->InsertNewRow(&channel, LocalRecOperatModel::Added);
    EXPECT_EQ(listed(channel.itemName()), 1) << "a second join lists the channel once";
    EXPECT_EQ(KXLocalRecorderState::channels(), 0);
    EXPECT_FALSE(KXLocalRecorderState::recording());
    channel.setLocalRecPlanCheck(Qt::Checked);
    model->StartCheckedRecord(m_records);
    EXPECT_EQ(KXLocalRecorderState::channels(), 1);
    seam->stopRecordForDelChannel(&channel);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(listed(channel.itemName()), 0);
    EXPECT_EQ(KXLocalRecorderState::channels(), 0);
    EXPECT_FALSE(channel.isRecordStarted());
}

} // namespace
