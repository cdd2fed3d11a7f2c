// The real-device tree built from the devices model over a database that kxdb-tool filled.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

namespace {

using kxtest::DeviceModelTest;

// Runs the real-device tree model over a small database and compares its rows, channel lookups,
// roles and signals with what was stored. SetUp writes three devices, load() builds the models
// from them, and shown() flattens the tree with two spaces per level, so one list comparison
// covers both order and nesting. initDeviceModel() adds just the devices the tree lacks: straight
// after load() it inserts nothing, while after Synctogroup() has taken a device out it puts that
// device back. Rows and pointers fetched before such a removal must not be used after it.
class RealDevTree : public DeviceModelTest
{
protected:
    // Devices B (2 channels), A (1) and a (none: a device row without channel rows), each with its group.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        // B is stored ahead of A, so the name order expected later cannot come from the order of
        // insertion.
        ASSERT_EQ(addDevice(QStringLiteral("B"), 2, 9001), 0);
        ASSERT_EQ(addDevice(QStringLiteral("A"), 1, 9002), 0);
        ASSERT_EQ(addDevice(QStringLiteral("a"), 1, 9003), 0);
        // The name comparison is case-sensitive, so device A keeps its channel while a loses its
        // only one.
        sql(QStringLiteral(
            "DELETE FROM TGroupChannel WHERE DeviceID = (SELECT ID FROM TDevice WHERE Name = 'a');"
            "UPDATE TDevice SET ChannelNum = 0 WHERE Name = 'a'"));
    }

    QStringList shown() const { return rows(*m_realDevices, QModelIndex()); }
};

TEST_F(RealDevTree, ListsDevicesByNameWithChannelsInNumberOrder)
{
    kxtest::ModelTesterWarnings warnings;
    ASSERT_NO_FATAL_FAILURE(load());
    // In Warning mode the tester logs a broken model rule instead of stopping the test; the take()
    // at the end turns such a warning into a failure.
    QAbstractItemModelTester tester(m_realDevices.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Case-sensitive code-unit order: upper case first. Channel names are the registry's default names
    // (text 1162 and the number, IP channels), here from the test string table.
    EXPECT_EQ(shown(), QStringList({"A", "  T11621", "B", "  T11621", "  T11622", "a"}));
    const quint64 b = deviceId(QStringLiteral("B"));
    QList<kxChannelData *> channels;
    // -1 asks for all channels of the device; a number from 0 up, as in the later call with 1,
    // picks that single channel.
    m_realDevices->getChsForRealDev(b, channels, -1);
    ASSERT_EQ(channels.size(), 2);
    // Channel numbers count from 0 but names from 1: channel 0 is the row T11621, which is T1162
    // followed by 1.
    EXPECT_EQ(channels[0]->m_nChannelNo, 0u);
    EXPECT_EQ(channels[1]->m_nChannelNo, 1u);
    EXPECT_EQ(channels[1]->getTreeItemType(), int(kxItemData::RealDeviceChannel));
    EXPECT_EQ(channels[1]->m_nStreamType, 1u);
    EXPECT_EQ(channels[1]->getDevName(), QStringLiteral("B"));
    channels.clear();
    m_realDevices->getChsForRealDev(b, channels, 1);
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0]->m_nChannelNo, 1u);
    channels.clear();
    m_realDevices->getChsForRealDev(9999, channels, -1);
    EXPECT_TRUE(channels.isEmpty());
    EXPECT_EQ(m_realDevices->getGroupByDevID(b)->getTreeItemType(), int(kxItemData::RealDevice));
    // Two channels of B, one of A and none of a.
    EXPECT_EQ(m_realDevices->allChannelItems().size(), 3);

    // The model's own answers: check role on channel rows only, flags, nothing in other columns.
    const QModelIndex deviceA = m_realDevices->index(0, 0);
    const QModelIndex channelA = m_realDevices->index(0, 0, deviceA);
    // The same role gives a text on a device row and a number on a channel row, so a reader of it
    // must tell the two apart.
    EXPECT_EQ(deviceA.data(kxRealDevTreeModel::RealDevCheckRole).toString(),
              QStringLiteral("UnShowCheckBox"));
    EXPECT_EQ(channelA.data(kxRealDevTreeModel::RealDevCheckRole).toULongLong(), 0u);
    // 61 is 1 + 4 + 8 + 16 + 32: selectable, drag, drop, checkable and enabled. The missing 2 is
    // the editable flag.
    EXPECT_EQ(int(m_realDevices->flags(channelA)), 61);
    EXPECT_EQ(int(m_realDevices->flags(QModelIndex())), 0);
    EXPECT_FALSE(m_realDevices->index(0, 1, deviceA).data().isValid());
    EXPECT_EQ(m_realDevices->objectTypeFromIndex(QModelIndex()), int(kxItemData::InvisibleRoot));
    EXPECT_EQ(warnings.take(), QStringList());
}

TEST_F(RealDevTree, InitDeviceModelTwiceAddsNothing)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const QStringList first = shown();
    // Attached after load(), so it counts only rows that the second build inserts.
    QSignalSpy inserted(m_realDevices.get(), &QAbstractItemModel::rowsInserted);
    m_realDevices->initDeviceModel();
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(m_realDevices->allChannelItems().size(), 3);
}

TEST_F(RealDevTree, SynctogroupRemovesTheDeviceAndARebuildShowsItAgain)
{
    kxtest::ModelTesterWarnings warnings;
    ASSERT_NO_FATAL_FAILURE(load());
    QAbstractItemModelTester tester(m_realDevices.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    const quint64 b = deviceId(QStringLiteral("B"));
    m_realDevices->Synctogroup(b);
    EXPECT_EQ(shown(), QStringList({"A", "  T11621", "a"}));
    EXPECT_EQ(m_realDevices->getGroupByDevID(b), nullptr);
    QList<kxChannelData *> channels;
    m_realDevices->getChsForRealDev(b, channels, -1);
    EXPECT_TRUE(channels.isEmpty());
    // B took its two channels along, 3 - 2 = 1, so the flat list shrinks together with the tree.
    EXPECT_EQ(m_realDevices->allChannelItems().size(), 1);

    // The devices model still lists B: the next build shows it again, in its place.
    m_realDevices->initDeviceModel();
    EXPECT_EQ(shown(), QStringList({"A", "  T11621", "B", "  T11621", "  T11622", "a"}));
    EXPECT_EQ(warnings.take(), QStringList());
}

TEST_F(RealDevTree, CheckRoleOnChannelRowsAndClearCheck)
{
    ASSERT_NO_FATAL_FAILURE(load());
    // Row 1 is B, since A sorts before it and a after it.
    const QModelIndex deviceB = m_realDevices->index(1, 0);
    const QModelIndex channel = m_realDevices->index(1, 0, deviceB);
    QSignalSpy changed(m_realDevices.get(), &QAbstractItemModel::dataChanged);

    struct Case
    {
        const char *why;
        int role;
        QVariant value;
        bool accepted;
        quint64 stored;
    };
    // The cases run in order on one channel and the stored value carries over: the refused role
    // must leave the 2 of the first case. 0x10002 keeps its low 16 bits, again 2, and the change
    // is still signalled although the value stays the same.
    const Case cases[] = {
        {"checked", kxRealDevTreeModel::RealDevCheckRole, 2, true, 2},
        {"another role", Qt::CheckStateRole, 0, false, 2},
        {"cut to 16 bits", kxRealDevTreeModel::RealDevCheckRole, 0x10002, true, 2},
        {"unchecked", kxRealDevTreeModel::RealDevCheckRole, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        changed.clear();
        EXPECT_EQ(m_realDevices->setData(channel, c.value, c.role), c.accepted);
        EXPECT_EQ(channel.data(kxRealDevTreeModel::RealDevCheckRole).toULongLong(), c.stored);
        EXPECT_EQ(changed.count(), c.accepted ? 1 : 0);
    }
    EXPECT_FALSE(m_realDevices->setData(QModelIndex(), 2, kxRealDevTreeModel::RealDevCheckRole));

    // Checks the channel again, as the last case left it at 0 and ClearCheck() would have nothing
    // to clear.
    m_realDevices->setData(channel, 2, kxRealDevTreeModel::RealDevCheckRole);
    changed.clear();
    m_realDevices->ClearCheck();
    // ClearCheck() resets the values without emitting dataChanged, so an attached view does not
    // learn of it through that signal.
    EXPECT_EQ(changed.count(), 0);
    for (kxChannelData *item : m_realDevices->allChannelItems())
        EXPECT_EQ(item->getDevTreeCheck(), 0u);

    // A status change repaints the one row, every role.
    m_realDevices->updateItemIcon(m_realDevices->objectPointFromIndex(channel));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), channel);
    EXPECT_EQ(changed[0][1].toModelIndex(), channel);
    EXPECT_TRUE(changed[0][2].value<QVector<int>>().isEmpty());
}

TEST_F(RealDevTree, ChannelNodesTakeTheOnlineFlagOfTheGroupTreesChannel)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const quint64 b = deviceId(QStringLiteral("B"));
    QList<kxChannelData *> grouped;
    m_groups->getChsForDev(b, grouped, 1);
    ASSERT_EQ(grouped.size(), 1);
    grouped[0]->setOnline(true);
    // The nodes from load() were built before the flag was set, so B is taken out and built again
    // to pick it up.
    m_realDevices->Synctogroup(b);
    m_realDevices->initDeviceModel();
    QList<kxChannelData *> nodes;
    m_realDevices->getChsForRealDev(b, nodes, -1);
    ASSERT_EQ(nodes.size(), 2);
    // Only channel 1 was set online; channel 0 staying offline shows that the flag goes by
    // channel, not by device.
    EXPECT_FALSE(nodes[0]->isOnline());
    EXPECT_TRUE(nodes[1]->isOnline());
}

TEST_F(RealDevTree, DelChildDetachesOrDestroysAndForgetsTheItem)
{
    ASSERT_NO_FATAL_FAILURE(load());
    kxtest::ModelTesterWarnings warnings;
    QAbstractItemModelTester tester(m_realDevices.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    const quint64 b = deviceId(QStringLiteral("B"));
    QList<kxChannelData *> nodes;
    m_realDevices->getChsForRealDev(b, nodes, 0);
    ASSERT_EQ(nodes.size(), 1);
    // With false, delChild() detaches the item without deleting it, so from the next statement on
    // this pointer is its only owner.
    std::unique_ptr<kxChannelData> detached(nodes[0]);
    m_realDevices->delChild(detached.get(), false);
    EXPECT_EQ(detached->parent(), nullptr);
    // The channel left behind keeps its name T11622; detaching its sibling does not renumber it.
    EXPECT_EQ(shown(), QStringList({"A", "  T11621", "B", "  T11622", "a"}));
    m_realDevices->delChild(detached.get(), false); // no parent: nothing
    // Destroying the device node takes its remaining channel with it; neither stays listed.
    m_realDevices->delChild(m_realDevices->getGroupByDevID(b), true);
    EXPECT_EQ(m_realDevices->getGroupByDevID(b), nullptr);
    // Of three channels one was detached and one destroyed with B, which leaves the one of A.
    EXPECT_EQ(m_realDevices->allChannelItems().size(), 1);
    EXPECT_EQ(shown(), QStringList({"A", "  T11621", "a"}));
    EXPECT_EQ(warnings.take(), QStringList());
}

} // namespace
