// The local record page driven as the operator does: the folder change of a save-path row with a chooser
// that answers for the operator (folders on the same and on another volume, a real tmpfs in a mount
// namespace of the test's own), Save with the overwrite policy (read back with python3's configparser),
// Start and Stop of the ticked channels with the states the recorder reports, and the page as the shell
// opens it under the client's style sheet.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Readable failures; declared before any header instantiates gtest's printers.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <functional>
#include <memory>
#include <sys/mount.h>

#include "devicemanagement/KXEquipmentHeadView.h"
#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordRegistration.h"
#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "localrecord/kxLocalRecManger.h"
#include "localrecord/kxLocalRecordSchedule.h"
#include "localrecord/localrecordscheduleWidget.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/AnsweringChooser.h"
#include "support/ClientStyleSheet.h"
#include "support/FakeDiskSpace.h"
#include "support/MountNamespace.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/SavePathArray.h"
#include "support/SavePathFixture.h"
#include "support/StoreFixture.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"

using namespace kxlocalrecord_test;

namespace {

const char kInNamespace[] = "KX_RECORD_PAGE_IN_MOUNT_NAMESPACE";
const QString kPolicyKey = QStringLiteral("localRecord/overwriteIndex");

/** The recorder's side of Stop: its thread is the test, which runs the posted jobs when it chooses; the
 *  statuses it reports reach the model queued, as from the record thread. */
class HeldRecorder : public LocalRecOperatModel::Recorder
{
public:
    explicit HeldRecorder(LocalRecOperatModel *model) : m_model(model) {}
    void stopRecord(kxChannelData *channel, int, bool, bool) override { stopped << channel; }
    bool postWork(std::function<void()> job) override
    {
        jobs << std::move(job);
        return true;
    }
    void stopWorker() override {}
    void reportStatus(kxChannelData *channel, int status) override
    {
        QMetaObject::invokeMethod(
            m_model,
            [model = m_model, channel, status] { model->localRecordStatusChanegeRes(channel, status); },
            Qt::QueuedConnection);
    }
    void saveStopFiles() override {}
    void runJobs()
    {
        const auto posted = std::move(jobs);
        jobs.clear();
        for (const auto &job : posted)
            job();
    }

    QList<std::function<void()>> jobs;
    QList<kxChannelData *> stopped;

private:
    LocalRecOperatModel *m_model;
};

QTableView *table(QWidget *page, const char *name)
{
    return page->findChild<QTableView *>(QLatin1String(name));
}
/** The push button that shows the text of textId. */
QPushButton *button(QWidget *page, int textId)
{
    for (QPushButton *candidate : page->findChildren<QPushButton *>())
        if (candidate->text() == LoadStringFromID(textId))
            return candidate;
    return nullptr;
}
void clickCell(QTableView *view, int row, int column)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}
/** Clicks the check box that the delegate draws in column 0 of row. */
void tick(QTableView *view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}
QStringList popupsOf(const QList<int> &ids)
{
    QStringList texts;
    for (int id : ids)
        texts << LoadStringFromID(id);
    return texts;
}

// Runs inside the mount namespace that RecordPage.SavePathCasesWithAFolderOnAnotherVolume makes.
class RecordPageCases : public OtherVolumeFixture
{
protected:
    RecordPageCases() : OtherVolumeFixture(kInNamespace) {}
};

TEST_F(RecordPageCases, ChoosingAndSaving)
{
    struct Case
    {
        const char *why;
        QString row0;     // the current folder as stored
        int storedPolicy; // the policy stored before the page opens
        int shownChoice;  // the text id shown as current, 0 none
        QString answer;   // the chooser's answer, empty: cancelled
        bool recording;
        int choosePolicy;  // the policy picked before saving; < -1: left alone
        QString start;     // where the chooser must open
        QString rowAfter;  // row 0 after the choice
        bool save;         // Save pressed
        QList<int> popups; // text ids of the pop-ups after the choice and the save
        QString stored;    // what configparser reads afterwards
    };
    const Case cases[] = {
        {"a folder on another volume is refused",
         a,
         0,
         1099,
         elsewhere,
         false,
         -2,
         a,
         a,
         true,
         {1123, 1122},
         QStringLiteral("policy 0\n%1 2\n%2 0").arg(a, b)},
        {"a row whose folder was removed opens the chooser at its nearest ancestor",
         removed,
         7,
         1102,
         c,
         false,
         30,
         a,
         c,
         true,
         {1122},
         QStringLiteral("policy 30\n%1 2\n%2 0").arg(c, b)},
        {"a changed current folder while recording: the folders are refused, the policy is stored",
         a,
         1,
         1100,
         c,
         true,
         365,
         a,
         c,
         true,
         {1121},
         QStringLiteral("policy 365\n%1 2\n%2 0").arg(a, b)},
        {"cancelled",
         a,
         3,
         1101,
         QString(),
         false,
         -2,
         a,
         a,
         true,
         {1122},
         QStringLiteral("policy 3\n%1 2\n%2 0").arg(a, b)},
        {"a folder chosen and the page left without saving",
         a,
         14,
         1103,
         c,
         false,
         90,
         a,
         c,
         false,
         {},
         QStringLiteral("policy 14\n%1 2\n%2 0").arg(a, b)},
        {"a stored policy no choice matches is kept",
         a,
         5,
         0,
         QString(),
         false,
         -2,
         a,
         a,
         true,
         {1122},
         QStringLiteral("policy 5\n%1 2\n%2 0").arg(a, b)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.why);
        givenSavePaths({{k.row0, SavePathInfo::Current}, {b, SavePathInfo::Off}});
        settings()->setValue(kPolicyKey, k.storedPolicy);
        KXLocalRecorderState::instance().isRecord = [&k] { return k.recording; };
        kxLocalRecDiskModel disks(m_space);
        LocalRecOperatModel channels;
        AnsweringChooser chooser;
        chooser.answer = k.answer;
        auto page = std::make_unique<kxLocalRecManger>(&disks, &channels, chooser);
        page->resize(1004, 600);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        auto *policy = page->findChild<QComboBox *>(QStringLiteral("m_pComOverWrite"));
        ASSERT_NE(policy, nullptr);
        EXPECT_EQ(policy->currentText(), k.shownChoice ? LoadStringFromID(k.shownChoice) : QString());
        kxtest::popupWatch().start();

        ASSERT_NO_FATAL_FAILURE(
            clickCell(table(page.get(), "m_pTableDisk"), 0, kxLocalRecDiskModel::ColChange));
        EXPECT_EQ(chooser.starts, QStringList{k.start});
        EXPECT_EQ(disks.rows().at(0).path, k.rowAfter);
        EXPECT_EQ(disks.rows().at(1).path, b) << "the other row stays";
        if (k.choosePolicy >= -1)
            policy->setCurrentIndex(policy->findData(k.choosePolicy));
        if (k.save)
            QTest::mouseClick(button(page.get(), 224), Qt::LeftButton);
        page.reset();

        const QStringList expected = popupsOf(k.popups);
        EXPECT_TRUE(waitFor([&] { return kxtest::popupWatch().texts().size() >= expected.size(); }));
        EXPECT_EQ(kxtest::popupWatch().texts(), expected);
        EXPECT_EQ(storedPolicyAndFolders(), k.stored);
    }
}

TEST(RecordPage, SavePathCasesWithAFolderOnAnotherVolume)
{
    if (qEnvironmentVariableIsSet(kInNamespace))
        GTEST_SKIP() << "already inside the mount namespace";
    kxtest::runInMountNamespace(kInNamespace, QStringLiteral("RecordPageCases.*"), 1);
}

class RecordPageChannels : public SavePathFixture
{
protected:
    void SetUp() override
    {
        SavePathFixture::SetUp();
        for (int i = 1; i <= 3; ++i) {
            auto *channel = new kxChannelData(&m_owner);
            channel->setID(quint64(100 + i));
            channel->setTreeItemName(QStringLiteral("Lobby %1").arg(i));
            channel->setStrategyMark(1);
            m_channels.insertNewRow(channel, LocalRecOperatModel::Added);
            m_channelList << channel;
        }
        m_channels.setRecorder(&m_recorder);
    }
    void TearDown() override
    {
        m_channels.setRecorder(nullptr);
        SavePathFixture::TearDown();
    }
    QString stateOf(QTableView *view, int row) const
    {
        return view->model()->index(row, LocalRecOperatModel::StatusColumn).data().toString();
    }

    QObject m_owner;
    QList<kxChannelData *> m_channelList;
    LocalRecOperatModel m_channels;
    HeldRecorder m_recorder{&m_channels};
    AnsweringChooser m_chooser;
};

// Start needs a current record folder; once the operator has ticked one and saved, the ticked channels
// wait for the recorder, and its reports show in the states column. Stop keeps both buttons disabled
// until the recorder has closed the files.
TEST_F(RecordPageChannels, StartAndStopFollowTheRecorder)
{
    const QString a = folder(QStringLiteral("a"));
    givenSavePaths({{a, SavePathInfo::Off}});
    kxLocalRecDiskModel disks(m_space);
    kxLocalRecManger page(&disks, &m_channels, m_chooser);
    page.resize(1004, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTableView *records = table(&page, "m_pTableRecord");
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->model()->rowCount(), 3);
    EXPECT_EQ(records->model()->index(1, LocalRecOperatModel::ChannelColumn).data().toString(),
              QStringLiteral("Lobby 2"));
    QPushButton *start = button(&page, 1070);
    QPushButton *stop = button(&page, 1069);
    ASSERT_TRUE(start && stop);

    // No current folder: nothing starts.
    ASSERT_NO_FATAL_FAILURE(tick(records, 0));
    ASSERT_NO_FATAL_FAILURE(tick(records, 2));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return !kxtest::popupWatch().texts().isEmpty(); }));
    EXPECT_EQ(kxtest::popupWatch().texts(), popupsOf({1127}));
    EXPECT_EQ(stateOf(records, 0), LoadStringFromID(1109));
    EXPECT_EQ(m_channels.getRecordChs(), 0);

    // The operator ticks the folder and saves: it becomes the current one.
    auto *diskHeader = qobject_cast<KXEquipmentHeadView *>(table(&page, "m_pTableDisk")->horizontalHeader());
    ASSERT_NE(diskHeader, nullptr);
    QTest::mouseClick(diskHeader->viewport(), Qt::LeftButton, {}, diskHeader->checkBoxRect(0).center());
    kxtest::popupWatch().start();
    QTest::mouseClick(button(&page, 224), Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return !kxtest::popupWatch().texts().isEmpty(); }));
    EXPECT_EQ(kxtest::popupWatch().texts(), popupsOf({1122}));

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(m_channels.getRecordChs(), 2);
    {
        QMutexLocker lock(m_channels.mutex());
        EXPECT_EQ(m_channels.recordDir(), a);
    }
    EXPECT_EQ(stateOf(records, 0), LoadStringFromID(1167));
    EXPECT_EQ(stateOf(records, 1), LoadStringFromID(1109)) << "an unticked channel is not armed";
    EXPECT_EQ(stateOf(records, 2), LoadStringFromID(1167));
    m_recorder.reportStatus(m_channelList[0], LocalRecOperatModel::Recording);
    m_recorder.reportStatus(m_channelList[2], LocalRecOperatModel::NotConnected);
    EXPECT_TRUE(waitFor([&] { return stateOf(records, 0) == LoadStringFromID(1110); }));
    EXPECT_TRUE(waitFor([&] { return stateOf(records, 2) == LoadStringFromID(1111); }));

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_EQ(m_recorder.jobs.size(), 1) << "the stop runs on the recorder's thread";
    QCoreApplication::processEvents();
    EXPECT_FALSE(start->isEnabled()) << "still closing the files";
    m_recorder.runJobs();
    EXPECT_TRUE(waitFor([&] { return start->isEnabled() && stop->isEnabled(); }));
    EXPECT_EQ(m_recorder.stopped, (QList<kxChannelData *>{m_channelList[0], m_channelList[2]}));
    EXPECT_TRUE(waitFor([&] { return stateOf(records, 0) == LoadStringFromID(1091); }));
    EXPECT_EQ(stateOf(records, 2), LoadStringFromID(1091));
    EXPECT_EQ(m_channels.getRecordChs(), 0);
}

using RecordPageShot = SavePathFixture;

// The page the shell opens for its kind: both tabs, each shown and every text legible under the client's
// style sheet.
TEST_F(RecordPageShot, TheRegisteredPage)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    givenSavePaths({{folder(QStringLiteral("a")), SavePathInfo::Current}});
    KXExtensionTable::instance().clear();
    registerLocalRecord(KXExtensionTable::instance());
    const KXPageMaker make = KXExtensionTable::instance().pageMaker(KXPage::LocalRecord);
    ASSERT_TRUE(bool(make));
    std::unique_ptr<QWidget> page(make(nullptr));
    auto *schedule = qobject_cast<kxLocalRecordSchedule *>(page.get());
    ASSERT_NE(schedule, nullptr);
    auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), LoadStringFromID(1149));
    EXPECT_EQ(tabs->tabText(1), LoadStringFromID(1150));
    page->resize(1045, 697);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));

    const kxtest::PageShot shot = kxtest::PageShot::take(page.get());
    QTemporaryDir dir;
    const QStringList faults = shot.check(
        dir.path(), QStringLiteral("local-record-page"),
        {"tabbar", "m_pLabOverWrite", "m_pComOverWrite", "tablebtn", "m_pTableDisk", "m_pTableRecord"},
        kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(';').toStdString();

    // The operator turns to the plan tab.
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(tabs->currentWidget(), schedule->plansTab());
    const kxtest::PageShot plans = kxtest::PageShot::take(page.get());
    const QStringList planFaults =
        plans.check(dir.path(), QStringLiteral("local-record-plans"), {"tabbar", "Schedulesframe"},
                    kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(planFaults.isEmpty()) << planFaults.join(';').toStdString();
    page.reset();
    KXExtensionTable::instance().clear();
}

// Columns 0 to 3 keep their widths; the others share the rest of the table's width, the last one filling
// the view.
TEST_F(RecordPageShot, ColumnWidthsFollowTheTable)
{
    givenSavePaths({{folder(QStringLiteral("a")), SavePathInfo::Current}});
    kxLocalRecDiskModel disks(m_space);
    LocalRecOperatModel channels;
    AnsweringChooser chooser;
    kxLocalRecManger page(&disks, &channels, chooser);
    // The layout's margins are 2 pixels: the tables get 1000.
    page.resize(1004, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTableView *diskTable = table(&page, "m_pTableDisk");
    QTableView *recordTable = table(&page, "m_pTableRecord");
    ASSERT_EQ(diskTable->width(), 1000);
    ASSERT_EQ(diskTable->model()->columnCount(), 8);
    ASSERT_EQ(recordTable->model()->columnCount(), 7);
    const struct
    {
        QTableView *view;
        QList<int> widths;
    } expected[] = {
        {diskTable, {20, 40, 150, 150, 128, 128, 128}},
        {recordTable, {20, 40, 150, 150, 160, 160}},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.view->objectName().toStdString());
        QList<int> widths;
        int used = 0;
        for (int i = 0; i < e.widths.size(); ++i) {
            widths << e.view->columnWidth(i);
            used += widths.last();
        }
        EXPECT_EQ(widths, e.widths);
        const int last = e.view->columnWidth(e.widths.size());
        EXPECT_GE(last, e.widths.last());
        EXPECT_EQ(used + last, e.view->viewport()->width());
    }
}

} // namespace
