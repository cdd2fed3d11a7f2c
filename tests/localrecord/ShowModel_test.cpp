// The list of channels that take part in local recording, over real channel items and the real strategy
// store on a fresh database: who is listed at start, what each cell shows (a missing strategy leaves its
// cells empty), adding a channel twice, removing, and a channel item that goes away under the list.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordStrategy.h"
#include "localrecord/LocalRecShowModel.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "support/StoreFixture.h"
#include "support/WithheldRights.h"
#include "widgets/CXmlLanguage.h"

using namespace kxlocalrecord_test;

namespace {

// Builds a small world in which a channel list can be checked cell by cell. SetUp stores two
// strategies that differ in stream type, and routes the rights check to m_rights, so a test
// withholds a channel by adding to its denied set. givenChannel makes items that the fixture owns
// and the model merely points to; row() then flattens one model row into strings for comparison.
// TearDown takes the rights source away first, because its lambda captures the fixture, and
// releases channels and store before the base fixture closes.
class ShowModel : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_device.m_strName = QStringLiteral("front door NVR");
        m_store = std::make_unique<localrecordscheduleModelMng>();
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("nights"), &m_mainStream));
        m_mainStream.LocalRecordStreamType = 0;
        ASSERT_TRUE(m_store->SaveLocalRecordConfig(m_mainStream));
        ASSERT_TRUE(m_store->addRecordStratrgy(QStringLiteral("weekdays"), &m_subStream));
        // The second strategy is left as created, so this pins the default stream type of 1; the
        // two strategies then give different texts in the stream column.
        ASSERT_EQ(m_subStream.LocalRecordStreamType, 1);
        KXChannelRights::setRightsSource([this] { return &m_rights; });
    }
    void TearDown() override
    {
        KXChannelRights::setRightsSource({});
        m_channels.clear();
        m_store.reset();
        StoreFixture::TearDown();
    }

    /** A channel item of the device; plan is its strategy id, -1 none. */
    kxChannelData *givenChannel(quint64 id, const QString &name, int plan)
    {
        // The vector owns the item. Its growth moves the unique_ptrs and not the items, so the
        // returned pointer stays valid until m_channels is cleared.
        auto channel = std::make_unique<kxChannelData>();
        channel->setID(id);
        channel->setTreeItemName(name);
        channel->setDevice(&m_device);
        channel->setLocalRecordPlanID(plan);
        m_channels.push_back(std::move(channel));
        return m_channels.back().get();
    }
    static QStringList row(const LocalRecShowModel &model, int r)
    {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        return cells;
    }
    // Strategy ids are unsigned 64-bit while a channel keeps its plan id as an int, where -1 means
    // none.
    static int id(const KXLocalRecordStrategy &strategy) { return int(strategy.ID); }

    DeviceIteminfo m_device;
    std::unique_ptr<localrecordscheduleModelMng> m_store;
    KXLocalRecordStrategy m_mainStream;
    KXLocalRecordStrategy m_subStream;
    kxtest::Withheld m_rights;
    std::vector<std::unique_ptr<kxChannelData>> m_channels;
};

TEST_F(ShowModel, StartListsTheChannelsWithAStrategyTheUserMayScheduleInIdOrder)
{
    // Five channels go in and three rows come out: 20 has no strategy and 40 is withheld by the
    // rights. Channel 50 stays, because having a strategy id is enough to be listed, even if the
    // store has no such strategy.
    QMap<quint64, kxChannelData *> tree;
    tree.insert(30, givenChannel(30, QStringLiteral("yard"), id(m_subStream)));
    tree.insert(10, givenChannel(10, QStringLiteral("gate"), id(m_mainStream)));
    tree.insert(20, givenChannel(20, QStringLiteral("no plan"), -1));
    tree.insert(40, givenChannel(40, QStringLiteral("withheld"), id(m_mainStream)));
    tree.insert(50, givenChannel(50, QStringLiteral("strategy gone"), 9999));
    m_rights.denied.insert({int(KXChannelRight::LocalRecordSchedule), 40});

    LocalRecShowModel model(nullptr, m_store.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.Initdata(tree);
    // The whole load is announced as one reset, not as one change per channel.
    EXPECT_EQ(resets.count(), 1);

    const QString device = m_device.m_strName;
    ASSERT_EQ(model.rowCount(), 3);
    // Stream type 0 shows text 1062 and type 1 shows text 1063. The first cell is the row number
    // counted from 1, not the channel id.
    EXPECT_EQ(row(model, 0), (QStringList{"1", device, "gate", LoadStringFromID(1062), "nights"}));
    EXPECT_EQ(row(model, 1), (QStringList{"2", device, "yard", LoadStringFromID(1063), "weekdays"}));
    EXPECT_EQ(row(model, 2), (QStringList{"3", device, "strategy gone", "", ""}))
        << "a strategy the store does not know leaves its cells empty";

    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{LoadStringFromID(107), LoadStringFromID(491), LoadStringFromID(490),
                                    LoadStringFromID(1082), LoadStringFromID(1085)}));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    const QModelIndex cell = model.index(1, LocalRecShowModel::ColStrategy);
    EXPECT_EQ(cell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(cell.data(Qt::CheckStateRole).isValid()) << "the list has no check boxes";
    EXPECT_EQ(model.flags(cell), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(ShowModel, TheRecorderAddsAChannelOnceAndRemovesIt)
{
    kxChannelData *gate = givenChannel(10, QStringLiteral("gate"), id(m_mainStream));
    kxChannelData *yard = givenChannel(30, QStringLiteral("yard"), id(m_subStream));
    LocalRecShowModel model(nullptr, m_store.get());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // The higher id goes in first, yet gate (10) must end up above yard (30): an insert keeps the
    // id order.
    model.InsertRecChnInfo(yard);
    model.InsertRecChnInfo(gate);
    model.InsertRecChnInfo(gate);
    // The third insert is a duplicate and adds no row, but it still resets the model.
    EXPECT_EQ(resets.count(), 3);
    ASSERT_EQ(model.rowCount(), 2) << "a second insert of a channel adds no row";
    EXPECT_EQ(row(model, 0).at(2), QStringLiteral("gate"));

    // Another item with a listed id (the same channel loaded again) does not replace the listed one.
    kxChannelData *gateAgain = givenChannel(10, QStringLiteral("gate renamed"), id(m_subStream));
    model.insertNewRow(gateAgain);
    EXPECT_EQ(row(model, 0).at(2), QStringLiteral("gate"));

    resets.clear();
    model.removeitem(givenChannel(99, QStringLiteral("never listed"), id(m_mainStream)));
    EXPECT_EQ(resets.count(), 0) << "removing a channel without a row changes nothing";
    // gateAgain is not the listed object, it just carries the same id 10. The row goes all the
    // same, so removal matches by id and not by pointer.
    model.removeitem(gateAgain);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(row(model, 0).at(2), QStringLiteral("yard"));
    // Yard was number 2 while gate stood above it; the number comes from the row's position when
    // the cell is read.
    EXPECT_EQ(row(model, 0).at(0), QStringLiteral("1")) << "numbers follow the rows";
}

TEST_F(ShowModel, AChannelItemThatGoesAwayLeavesAnEmptyRowUntilRemoved)
{
    LocalRecShowModel model(nullptr, m_store.get());
    model.InsertRecChnInfo(givenChannel(10, QStringLiteral("gate"), id(m_mainStream)));
    // This destroys the item while the model still lists it. The row must survive with its number,
    // and the other cells must come back empty instead of reading the dead item.
    m_channels.clear();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(row(model, 0), (QStringList{"1", "", "", "", ""}));
}

TEST_F(ShowModel, OneModelPerProcess)
{
    LocalRecShowModel *model = LocalRecShowModel::getRecShowModel();
    ASSERT_NE(model, nullptr);
    // A second call has to hand back the same object, since separate users of the list rely on
    // seeing the same rows.
    EXPECT_EQ(LocalRecShowModel::getRecShowModel(), model);
    EXPECT_EQ(model->parent(), QCoreApplication::instance()) << "it goes with the application at exit";
}

} // namespace
