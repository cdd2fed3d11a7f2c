// The local playback channel tree over a group tree built as the client builds it: which groups it copies,
// what its rows answer (under Qt's model tester), and the checks with their limit and signals.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "localplayback/kxLocalTreeModel.h"
#include "settings/GlobalArg.h"
#include "support/LiveModels.h"
#include "support/PopupWatch.h"
#include "widgets/CXmlLanguage.h"

namespace {

// The plan id the tests give a channel without a record plan. A group whose channels all carry it
// gets no row in the local tree.
constexpr int kNoPlan = -1;
// The most channels that can be checked at once; one check more is refused with a pop-up.
constexpr int kWindows = 16;

class LocalTreeModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        *GlobalArg::supportPlayBackWnd() = kWindows; // as start-up sets it
        // QSignalSpy can store the signal's item pointer only if its type is registered; the tests
        // read it back with value<kxItemData *>().
        qRegisterMetaType<kxItemData *>();
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        // A fatal failure in SetUp makes googletest skip the test body.
        ASSERT_NE(m_models->model(), nullptr);
        m_device = m_models->addDevice(QStringLiteral("Cam"));
        kxtest::popupWatch().start();
    }
    void TearDown() override
    {
        kxtest::popupWatch().stop();
        // The local tree goes before the group tree it was filled from.
        m_model.reset();
        m_models.reset();
    }

    /** A group under parentId (the root group 1 by default) with one channel per plan id. */
    kxGroupData *givenGroup(const QString &name, const QList<int> &plans, quint64 parentId = 1)
    {
        auto *group = new kxGroupData;
        group->setID(m_nextGroupId++);
        group->setTreeItemName(name);
        group->setParentID(parentId);
        if (!m_models->model()->addGroup(group, false))
            return nullptr;
        for (int plan : plans) {
            // The number runs on across groups, so names are unique in a test: after a first group
            // of three (Cam_1 to Cam_3), a second of two gets Cam_4 and Cam_5.
            kxChannelData *channel = m_models->addChannel(group, m_device, m_number++);
            if (!channel)
                return nullptr;
            // The plan must be set before built() is called, since the fill decides by it which
            // groups get a row.
            channel->setLocalRecordPlanID(plan);
        }
        return group;
    }

    // Call it after the groups are given. The tester is attached to the still empty model, so it
    // watches the fill as well as the later checks.
    kxLocalTreeModel *built()
    {
        m_model = std::make_unique<kxLocalTreeModel>();
        // Fatal mode aborts the test program on the first broken model rule, so such a failure
        // shows as an abort and not as a failed expectation.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_model->setupModelData();
        return m_model.get();
    }

    /** "Group: channel, channel" per top-level row. */
    QStringList rows() const
    {
        QStringList out;
        for (int g = 0; g < m_model->rowCount(); ++g) {
            const QModelIndex group = m_model->index(g, 0);
            QStringList channels;
            for (int c = 0; c < m_model->rowCount(group); ++c)
                channels << m_model->index(c, 0, group).data().toString();
            out << group.data().toString() + QStringLiteral(": ") + channels.join(QStringLiteral(", "));
        }
        return out;
    }

    // The group number counts the rows of the local tree and not the groups given, as groups
    // without a planned channel have no row.
    QModelIndex channelRow(int group, int row) const
    {
        return m_model->index(row, 0, m_model->index(group, 0));
    }

    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    DeviceIteminfo *m_device = nullptr;
    int m_number = 0;
    // Starts far above the root's id 1, so that a new group cannot be taken for its own parent.
    quint64 m_nextGroupId = 5000;
    std::unique_ptr<kxLocalTreeModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Eight channels are made in order: Cam_1 to 3 in Hall, 4 and 5 in Yard, 6 in Gate, 7 and 8 in the
// inner group. The missing Cam_4 and Cam_5 show that Yard was left out, while Cam_1 shows that an
// unplanned channel comes along with a planned one.
TEST_F(LocalTreeModel, CopiesTheGroupsWithAPlannedChannelWithAllTheirChannels)
{
    ASSERT_TRUE(givenGroup(QStringLiteral("Hall"), {kNoPlan, 3, kNoPlan}));
    ASSERT_TRUE(givenGroup(QStringLiteral("Yard"), {kNoPlan, kNoPlan}));
    ASSERT_TRUE(givenGroup(QStringLiteral("Empty"), {}));
    kxGroupData *gate = givenGroup(QStringLiteral("Gate"), {7});
    ASSERT_TRUE(gate);
    // A group below another is a row of its own; its parent's copy holds channels only.
    ASSERT_TRUE(givenGroup(QStringLiteral("Gate inner"), {kNoPlan, 2}, gate->getID()));

    kxLocalTreeModel *model = built();
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Hall: Cam_1, Cam_2, Cam_3"), QStringLiteral("Gate: Cam_6"),
                                   QStringLiteral("Gate inner: Cam_7, Cam_8")}));

    model->setupModelData();
    EXPECT_EQ(model->rowCount(), 3) << "a second fill changes nothing";

    // The copies stand apart from the group tree: a check here leaves the tree's channel alone.
    ASSERT_TRUE(model->setData(channelRow(0, 1), Qt::Checked, Qt::CheckStateRole));
    // The loop covers the channels of the whole group tree, so a check that leaked to another
    // channel than Cam_2 would be found too.
    for (kxChannelData *original : m_models->model()->getmChannel())
        EXPECT_EQ(original->getLocalPbCheck(), 0) << original->itemName().toStdString();
}

TEST_F(LocalTreeModel, RowsAnswerNamesChannelChecksAndNoGroupCheck)
{
    ASSERT_TRUE(givenGroup(QStringLiteral("Hall"), {3}));
    kxLocalTreeModel *model = built();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex channel = channelRow(0, 0);
    ASSERT_TRUE(channel.isValid());

    struct Case
    {
        const char *why;
        QModelIndex index;
        int role;
        QVariant expected;
    };
    const Case cases[] = {
        {"group name", group, Qt::DisplayRole, QStringLiteral("Hall")},
        {"group tip", group, Qt::ToolTipRole, QStringLiteral("Hall")},
        {"a group shows no check box", group, Qt::CheckStateRole, QVariant()},
        {"channel name", channel, Qt::DisplayRole, QStringLiteral("Cam_1")},
        {"channel unchecked", channel, Qt::CheckStateRole, int(Qt::Unchecked)},
        {"no edit text", channel, Qt::EditRole, QVariant()},
        {"invalid index", QModelIndex(), Qt::DisplayRole, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // An expected QVariant() means that the model gives no answer for the role, which differs
        // from an empty string or an unchecked 0.
        EXPECT_EQ(model->data(c.index, c.role), c.expected);
    }
    // 49 is selectable (1) + user checkable (16) + enabled (32). The group can thus be checked by
    // flag although it answers nothing for the check state role.
    EXPECT_EQ(int(model->flags(group)), 49);
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_EQ(model->parent(channel), group);
    EXPECT_FALSE(model->parent(group).isValid());
    EXPECT_EQ(model->rowCount(channel), 0);
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal).isValid());
}

TEST_F(LocalTreeModel, ChecksUpToTheWindowCountInCheckOrder)
{
    QList<int> plans;
    // Runs to kWindows inclusive, which gives 17 channels: rows 0 to 15 fill the limit and row 16
    // is the one too many.
    for (int n = 0; n <= kWindows; ++n)
        plans << 1;
    ASSERT_TRUE(givenGroup(QStringLiteral("Hall"), plans));
    kxLocalTreeModel *model = built();
    QSignalSpy requests(model, &kxLocalTreeModel::localPbMonthSearchReq);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    // Checked backwards, so that the list's order is the checks' and not the rows'.
    QList<kxItemData *> expected;
    for (int row = kWindows - 1; row >= 0; --row) {
        const QModelIndex index = channelRow(0, row);
        ASSERT_TRUE(model->setData(index, Qt::Checked, Qt::CheckStateRole)) << row;
        // The index's internal pointer is the item itself, the same pointer that checkedItems()
        // and the search request give.
        expected << static_cast<kxItemData *>(index.internalPointer());
    }
    EXPECT_EQ(model->checkedItems(), expected);
    ASSERT_EQ(requests.size(), kWindows);
    EXPECT_EQ(requests.first().at(0).value<kxItemData *>(), expected.first());
    EXPECT_TRUE(requests.first().at(1).toBool());
    EXPECT_EQ(changes.size(), kWindows);

    // One more than there are windows.
    const QModelIndex last = channelRow(0, kWindows);
    // A refused check must leave no trace but the pop-up: the state, the list and both signal
    // counts stay as they were after the sixteenth check.
    EXPECT_FALSE(model->setData(last, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{LoadStringFromID(285)});
    EXPECT_EQ(last.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model->checkedItems(), expected);
    EXPECT_EQ(requests.size(), kWindows);
    EXPECT_EQ(changes.size(), kWindows);

    // A channel checked again keeps its one entry, whatever the limit.
    EXPECT_TRUE(model->setData(channelRow(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->checkedItems(), expected);
    EXPECT_EQ(kxtest::popupWatch().texts().size(), 1);

    // An uncheck frees a place for the one refused.
    ASSERT_TRUE(model->setData(channelRow(0, 3), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(requests.last().at(1).toBool(), false);
    EXPECT_TRUE(model->setData(last, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model->checkedItems().size(), kWindows);
    // The late check is appended and does not take the place of row 3, whose uncheck made the list
    // one shorter.
    EXPECT_EQ(model->checkedItems().last(), static_cast<kxItemData *>(last.internalPointer()));
}

TEST_F(LocalTreeModel, AnUncheckIsToldAlsoForAChannelNeverChecked)
{
    ASSERT_TRUE(givenGroup(QStringLiteral("Hall"), {1, kNoPlan}));
    kxLocalTreeModel *model = built();
    QSignalSpy requests(model, &kxLocalTreeModel::localPbMonthSearchReq);
    const QModelIndex channel = channelRow(0, 1);

    // The channel starts unchecked, so this changes no state, yet the request goes out with false
    // and setData reports success.
    EXPECT_TRUE(model->setData(channel, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().at(0).value<kxItemData *>(),
              static_cast<kxItemData *>(channel.internalPointer()));
    EXPECT_FALSE(requests.first().at(1).toBool());
    EXPECT_TRUE(model->checkedItems().isEmpty());

    // Checks do not spread between a group and its channels.
    const QModelIndex group = model->index(0, 0);
    // The call is accepted, but the result is visible neither on the channel below nor on the
    // group, which keeps answering no check state.
    EXPECT_TRUE(model->setData(group, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(channelRow(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_FALSE(group.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model->setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
}

} // namespace
