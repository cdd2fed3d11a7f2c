// The table of recording channels over a group tree loaded from a real database: status texts, columns by
// strategy, the header's combined check state, Start, the stored schedule rows (read back with sqlite3)
// and the check box toggled with the pointer.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "localrecord/LocalRecDelegate.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "shell/KXExtensionTable.h"
#include "support/TreeFixture.h"
#include "support/WithheldRights.h"
#include "widgets/CXmlLanguage.h"

namespace {

// Gives each test a device with three channels stored in a database, the tree loaded from it, a
// strategy store with two plans, and a rights source it can edit. A test sets plans, rights and
// marks on the channels first and then builds the model, through fill() or by hand, because
// Initdata decides from them which channels become rows. After that it drives the model directly
// and reads the outcome back from cells, signals, the channels themselves or the database.
class RecordingModel : public kxdev_test::TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        // Must come before loadModel(), which builds the tree from what the database holds by
        // then; the 3 gives the three channels asserted below.
        ASSERT_NE(addDevice(QStringLiteral("Gate"), 3), 0u);
        m_tree = loadModel();
        ASSERT_TRUE(m_tree);
        // The factory has to be registered before createServices() runs, or the locator lookup
        // below finds no store.
        KXExtensionTable::instance().registerService(
            {QStringLiteral("kx_LocalrecSchMng"),
             [](QObject *registry) { return new localrecordscheduleModelMng(registry); }});
        m_registry->createServices();
        m_store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
        ASSERT_TRUE(m_store);
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("Main plan"), &m_main));
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("Sub plan"), &m_sub));
        // Changes the fixture's copy only; the store learns of it through SaveLocalRecordConfig.
        // The sub plan keeps the stream type it was created with, so the two plans show different
        // stream texts.
        m_main.LocalRecordStreamType = 0;
        ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_main));
        m_channels = m_tree->getmChannel().values();
        ASSERT_EQ(m_channels.size(), 3);
        // The channels are pointed at this member instead of the tree's own device, so the device
        // column has a known name to show.
        m_device.m_strName = QStringLiteral("Gate");
        for (kxChannelData *c : m_channels)
            c->setDevice(&m_device);
        // The source captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &m_rights; });
    }
    void TearDown() override
    {
        // The model goes first because its rows read from channels that belong to the tree; the
        // tree goes only after it, and the base fixture last.
        m_model.reset();
        KXChannelRights::setRightsSource({});
        m_tree.reset();
        TreeTest::TearDown();
    }

    /** The model over the channels, the first two under the main plan, the third under the sub plan. */
    LocalRecOperatModel *fill()
    {
        // Plans are set before Initdata, since a channel without one gets no row. Row numbers then
        // match the indexes in m_channels.
        m_channels[0]->setLocalRecordPlanID(int(m_main.ID));
        m_channels[1]->setLocalRecordPlanID(int(m_main.ID));
        m_channels[2]->setLocalRecordPlanID(int(m_sub.ID));
        m_model = std::make_unique<LocalRecOperatModel>();
        m_model->Initdata(m_tree.get());
        return m_model.get();
    }
    QString cell(int row, int column) const { return m_model->index(row, column).data().toString(); }

    std::unique_ptr<kxTreeModel> m_tree;
    // Borrowed from the service locator, so it is not deleted here.
    localrecordscheduleModelMng *m_store = nullptr;
    KXLocalRecordStrategy m_main, m_sub;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<LocalRecOperatModel> m_model;
    // Holds pairs of right and channel ID that are refused; a pair must be inserted before
    // Initdata to keep its channel out of the table.
    kxtest::Withheld m_rights;
    DeviceIteminfo m_device;
};

TEST_F(RecordingModel, EachStatusShowsItsText)
{
    // Initdata is not called, so the table starts empty and the first report has to create the
    // row.
    m_model = std::make_unique<LocalRecOperatModel>();
    kxChannelData *channel = m_channels[0];
    // A report for a channel without a row adds the row.
    m_model->localRecordStatusChanegeRes(channel, 10);
    ASSERT_EQ(m_model->rowCount(), 1);
    // Pairs of reported status and text ID. The last three, 1, 7 and -255, have no text of their
    // own and share 1096.
    const struct
    {
        int status;
        int text;
    } cases[] = {{0, 1110}, {2, 1091},  {3, 1111},  {4, 1093},  {5, 1094}, {6, 1095}, {8, 1112},
                 {9, 1113}, {10, 1109}, {11, 1114}, {12, 1167}, {1, 1096}, {7, 1096}, {-255, 1096}};
    for (const auto &c : cases) {
        m_model->localRecordStatusChanegeRes(channel, c.status);
        EXPECT_EQ(m_model->rowCount(), 1) << c.status;
        EXPECT_EQ(cell(0, LocalRecOperatModel::StatusColumn), LoadStringFromID(c.text)) << c.status;
        // Without this, a text missing from the language file would make both sides of the
        // comparison above empty and let it pass.
        EXPECT_FALSE(LoadStringFromID(c.text).isEmpty()) << c.text;
    }
}

TEST_F(RecordingModel, ColumnsFollowTheChannelAndItsStrategy)
{
    fill();
    // The plan is taken away after the row exists: the row stays, and its stream and strategy
    // cells turn empty.
    m_channels[2]->setLocalRecordPlanID(-1);
    m_model->localRecordStatusChanegeRes(m_channels[2], 10); // a row whose strategy went away
    ASSERT_EQ(m_model->rowCount(), 3);
    EXPECT_EQ(m_model->headerData(LocalRecOperatModel::StreamColumn, Qt::Horizontal).toString(),
              LoadStringFromID(1082));
    EXPECT_FALSE(m_model->headerData(LocalRecOperatModel::StreamColumn, Qt::Vertical).isValid());
    EXPECT_EQ(cell(0, LocalRecOperatModel::NumberColumn), QStringLiteral("1"));
    EXPECT_EQ(cell(2, LocalRecOperatModel::NumberColumn), QStringLiteral("3"));
    EXPECT_EQ(cell(0, LocalRecOperatModel::DeviceColumn), QStringLiteral("Gate"));
    EXPECT_EQ(cell(1, LocalRecOperatModel::ChannelColumn), m_channels[1]->itemName());
    EXPECT_EQ(cell(0, LocalRecOperatModel::StreamColumn), LoadStringFromID(1062));
    EXPECT_EQ(cell(0, LocalRecOperatModel::StrategyColumn), QStringLiteral("Main plan"));
    EXPECT_EQ(cell(2, LocalRecOperatModel::StreamColumn), QString());
    EXPECT_EQ(cell(2, LocalRecOperatModel::StrategyColumn), QString());
    // No model call follows the change, so the new texts show that cells are worked out from the
    // channel's current plan when they are read.
    m_channels[1]->setLocalRecordPlanID(int(m_sub.ID));
    EXPECT_EQ(cell(1, LocalRecOperatModel::StreamColumn), LoadStringFromID(1063));
    EXPECT_EQ(cell(1, LocalRecOperatModel::StrategyColumn), QStringLiteral("Sub plan"));
    // Only the first column is checkable; the alignment is centred everywhere.
    EXPECT_TRUE(m_model->flags(m_model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m_model->flags(m_model->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(m_model->index(1, 4).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(m_model->setData(m_model->index(0, 3), QStringLiteral("x"), Qt::EditRole));
}

TEST_F(RecordingModel, OnlyChannelsWithAStrategyAreRows)
{
    m_channels[1]->setLocalRecordPlanID(int(m_main.ID));
    m_channels[2]->setLocalRecordPlanID(int(m_main.ID));
    // Channel 0 has no plan and channel 2 has one but lacks the right, which leaves channel 1 as
    // the single row.
    m_rights.denied.insert({int(KXChannelRight::LocalRecordSchedule), m_channels[2]->getID()});
    m_model = std::make_unique<LocalRecOperatModel>();
    m_model->Initdata(m_tree.get());
    ASSERT_EQ(m_model->rowCount(), 1);
    EXPECT_EQ(cell(0, LocalRecOperatModel::ChannelColumn), m_channels[1]->itemName());
    EXPECT_EQ(cell(0, LocalRecOperatModel::StatusColumn), LoadStringFromID(1109));
    // A removal of an unknown channel changes nothing; a known one leaves unchecked and not started.
    m_channels[1]->setLocalRecPlanCheck(Qt::Checked);
    // Both marks are set so that the removal has something to clear.
    m_channels[1]->setRecordStarted(true);
    m_model->removeitem(m_channels[0]);
    EXPECT_EQ(m_model->rowCount(), 1);
    m_model->removeitem(m_channels[1]);
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_EQ(m_channels[1]->getLocalRecPlanCheck(), int(Qt::Unchecked));
    EXPECT_FALSE(m_channels[1]->isRecordStarted());
}

TEST_F(RecordingModel, TheHeaderFollowsTheRowsCheckMarks)
{
    fill();
    QSignalSpy header(m_model.get(), &LocalRecOperatModel::checkStateToHeaderView);
    // States are Qt's: 0 unchecked, 1 partially checked, 2 checked. With three rows, checking rows
    // 0 and 1 gives 1, row 2 makes it 2, and the header returns to 0 only when the last row is
    // unchecked.
    const struct
    {
        int row;
        int state;
        int header;
    } steps[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 2}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}};
    for (const auto &s : steps) {
        ASSERT_TRUE(m_model->setData(m_model->index(s.row, 0), s.state, Qt::CheckStateRole));
        ASSERT_FALSE(header.isEmpty());
        EXPECT_EQ(header.takeLast().at(0).toInt(), s.header) << s.row << "," << s.state;
    }
    // The steps above left every row unchecked, so the header's click has to change all three.
    m_model->onCheckStateChange(Qt::Checked);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m_model->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    m_model->analyseDataChange();
    EXPECT_EQ(header.takeLast().at(0).toInt(), 2);
}

TEST_F(RecordingModel, StartArmsTheCheckedRowsThatAreNotStarted)
{
    fill();
    m_channels[0]->setLocalRecPlanCheck(Qt::Checked);
    m_channels[1]->setLocalRecPlanCheck(Qt::Checked);
    m_channels[1]->setRecordStarted(true);
    // Gives the started row a text other than the one Start sets; had Start armed it again, it
    // would show 1167 instead of 1110.
    m_model->localRecordStatusChanegeRes(m_channels[1], 0);
    EXPECT_EQ(m_model->getRecordChs(), 1);
    m_model->StartCheckedRecord(QStringLiteral("/rec"));
    EXPECT_EQ(cell(0, LocalRecOperatModel::StatusColumn), LoadStringFromID(1167));
    EXPECT_EQ(cell(1, LocalRecOperatModel::StatusColumn), LoadStringFromID(1110));
    EXPECT_EQ(cell(2, LocalRecOperatModel::StatusColumn), LoadStringFromID(1109));
    EXPECT_TRUE(m_channels[0]->isRecordStarted());
    EXPECT_FALSE(m_channels[2]->isRecordStarted());
    // Channel 1 was counted before Start and channel 0 joins it; the unchecked channel 2 does not.
    EXPECT_EQ(m_model->getRecordChs(), 2);
    m_model->mutex()->lock();
    EXPECT_EQ(m_model->recordDir(), QStringLiteral("/rec"));
    m_model->mutex()->unlock();
}

TEST_F(RecordingModel, SavedScheduleRowsReplaceTheChannelsRows)
{
    fill();
    QSignalSpy saved(m_model.get(), &LocalRecOperatModel::dbSchedulesNotify);
    QMap<quint64, kxChannelData *> chosen;
    for (kxChannelData *c : m_channels.mid(0, 2))
        chosen.insert(c->getID(), c);
    m_model->saveLocalRecordSche({}, chosen);
    // wait() only notices signals emitted after it is called, so the second half accepts one that
    // arrived earlier.
    ASSERT_TRUE(saved.wait(20000) || !saved.isEmpty());
    // Taking the signal out also empties the spy, so the next wait cannot be satisfied by this
    // first save.
    EXPECT_TRUE(saved.takeFirst().at(1).toBool());
    m_channels[0]->setLocalRecordPlanID(int(m_sub.ID));
    // Channel 0 is named in both arguments: its old row must give way to one with the sub plan,
    // not stand beside it, while channel 1's row stays as first saved.
    m_model->saveLocalRecordSche({m_channels[0]->getID()}, {{m_channels[0]->getID(), m_channels[0]}});
    ASSERT_TRUE(saved.wait(20000) || !saved.isEmpty());
    // The query sorts by channel ID, so the expected text relies on m_channels[0] having the lower
    // ID of the two.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT ChannelID, StrategyID FROM TLocalRecordSchedule ORDER BY ChannelID")),
        QStringLiteral("%1|%2\n%3|%4")
            .arg(m_channels[0]->getID())
            .arg(m_sub.ID)
            .arg(m_channels[1]->getID())
            .arg(m_main.ID));
}

TEST_F(RecordingModel, TheCheckBoxTogglesOnALeftPressInsideIt)
{
    fill();
    QTableView view;
    LocalRecDelegate delegate;
    view.setModel(m_model.get());
    view.setItemDelegate(&delegate);
    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect cellRect = view.visualRect(m_model->index(1, 0));
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = cellRect;
    option.widget = &view;
    // The style lays out a check box only for an item that has this feature; without it there
    // would be no valid rectangle to press.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
    ASSERT_TRUE(box.isValid());
    auto state = [&] { return m_model->index(1, 0).data(Qt::CheckStateRole).toInt(); };
    // The state carries over from press to press. Row 1 starts unchecked: the first press checks
    // it, the right button and a press near the cell's right edge leave it checked, the fourth
    // unchecks it, and a press in the next column changes nothing.
    const struct
    {
        Qt::MouseButton button;
        QPoint at;
        int after;
    } presses[] = {
        {Qt::LeftButton, box.center(), Qt::Checked},
        {Qt::RightButton, box.center(), Qt::Checked},
        {Qt::LeftButton, QPoint(cellRect.right() - 2, cellRect.center().y()), Qt::Checked},
        {Qt::LeftButton, box.center(), Qt::Unchecked},
        {Qt::LeftButton, view.visualRect(m_model->index(1, 1)).center(), Qt::Unchecked},
    };
    for (const auto &p : presses) {
        // Events go to the viewport because visualRect gives viewport coordinates.
        QTest::mousePress(view.viewport(), p.button, {}, p.at);
        QTest::mouseRelease(view.viewport(), p.button, {}, p.at);
        EXPECT_EQ(state(), p.after) << p.button << " at " << p.at.x() << "," << p.at.y();
    }
    // All presses were aimed at row 1, so row 0's channel must still be unchecked.
    EXPECT_EQ(m_channels[0]->getLocalRecPlanCheck(), int(Qt::Unchecked));
}

} // namespace
