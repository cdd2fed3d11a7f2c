// The group tree model over a database made by kxdb-tool and sqlite3: the start-up load, the structure and
// roles it answers, and Qt's model tester watching it.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "support/EventSink.h"
#include "support/TreeFixture.h"

using kxdev_test::TreeTest;

namespace {

// Loads kxTreeModel from stored rows and checks what it answers as rows, roles, look-ups and
// change signals. Each test writes its database first, through givenStoredTree or addDevice, and
// calls loadModel only then, so that the rows are there to be read. Tree rows follow the parent
// links down from group 1, while look-ups by id also find items those links do not reach. Two
// tests then change state on the items or the model and read it back through roles or dataChanged.
class GroupTreeLoad : public TreeTest
{
protected:
    // Two devices from kxdb-tool (groups "Zeta" id 2 and "Alpha" id 3 under the root group), sub-groups
    // added in an id order unlike their name order, a group under a missing parent and a channel of group 1.
    void givenStoredTree()
    {
        // The order of the two calls matters: the first device gets group 2, the second group 3,
        // and the SQL below hangs its sub-groups on 2. The second argument is the channel count,
        // so Zeta brings two channels and Alpha three.
        m_zeta = addDevice(QStringLiteral("Zeta"), 2);
        m_alpha = addDevice(QStringLiteral("Alpha"), 3);
        ASSERT_NE(m_zeta, 0u);
        ASSERT_NE(m_alpha, 0u);
        // QString::arg replaces each %1 at once, so all three channels belong to Alpha, wherever
        // their group lies. Channel 101, for instance, is number 6 of Alpha but sits in group 12,
        // below north (10) and Zeta (2).
        sql(QStringLiteral("INSERT INTO TGroup(ID, Name, parentID) VALUES(10, 'north', 2), (11, 'east', 2), "
                           "(12, 'inner', 10), (13, 'orphan', 99);"
                           "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO, StreamType, Reserve2) "
                           "VALUES(100, 'at the root', 1, %1, 5, 0, 0), (101, 'inner cam', 12, %1, 6, 1, 1),"
                           "(102, 'orphan cam', 13, %1, 7, 1, 0);")
                .arg(m_alpha));
    }

    quint64 groupIdOf(const QString &name) const
    {
        return sql(QStringLiteral("SELECT ID FROM TGroup WHERE Name = '%1'").arg(name)).toULongLong();
    }

    quint64 m_zeta = 0;
    quint64 m_alpha = 0;
};

} // namespace

TEST_F(GroupTreeLoad, BuildsGroupsByNameAndPlacesChannelsUnderTheirGroups)
{
    givenStoredTree();
    std::unique_ptr<kxTreeModel> model = loadModel();

    ASSERT_EQ(rowNames(*model), QStringList{"root"});
    const QModelIndex root = model->index(0, 0);
    EXPECT_EQ(model->objectTypeFromIndex(root), int(kxItemData::RootGroup));
    EXPECT_EQ(rowNames(*model, root), (QStringList{"Alpha", "Zeta"})) << "by name, not by id";
    const QModelIndex zeta = model->index(1, 0, root);
    // Sub-groups come before channels, and each kind is in order of name: east (11) precedes north
    // (10).
    EXPECT_EQ(rowNames(*model, zeta), (QStringList{"east", "north", "Zeta-01", "Zeta-02"}));
    const QModelIndex north = model->index(1, 0, zeta);
    ASSERT_EQ(rowNames(*model, north), QStringList{"inner"});
    EXPECT_EQ(rowNames(*model, model->index(0, 0, north)), QStringList{"inner cam"});
    EXPECT_EQ(rowNames(*model, model->index(0, 0, root)), (QStringList{"Alpha-01", "Alpha-02", "Alpha-03"}));

    kxChannelData *atRoot = model->getChForID(100);
    ASSERT_NE(atRoot, nullptr) << "a channel of group 1 is known";
    EXPECT_FALSE(model->getModelIndex(atRoot).isValid()) << "but has no row";
    // Group 13 names parent 99, which no row has, so no path leads to it from the root, though the
    // look-up by id succeeds.
    EXPECT_NE(model->getGroupByGrpID(13), nullptr);
    EXPECT_FALSE(model->getModelIndex(model->getGroupByGrpID(13)).isValid()) << "a group of a missing parent";

    kxChannelData *inner = model->getChForID(101);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getDevID(), m_alpha);
    EXPECT_EQ(inner->getChNo(), 6u);
    EXPECT_EQ(inner->getStreamType(), 1u);
    EXPECT_EQ(inner->getDome(), 1);
    EXPECT_EQ(inner->thread(), model->thread()) << "items live on the GUI thread";
    EXPECT_EQ(model->getAllGroup().size(), 7);
    QList<kxChannelData *> ofAlpha;
    // -1 sets no filter on the channel number: Alpha's own three plus 100, 101 and 102 make six,
    // even though 100 has no row.
    model->getChsForDev(m_alpha, ofAlpha, -1);
    EXPECT_EQ(ofAlpha.size(), 6);
    ofAlpha.clear();
    // 6 is matched against the stored NO, so just channel 101 is left.
    model->getChsForDev(m_alpha, ofAlpha, 6);
    EXPECT_EQ(ofAlpha, QList<kxChannelData *>{inner});
}

TEST_F(GroupTreeLoad, WithoutGroupOneTheTreeIsEmpty)
{
    ASSERT_NE(addDevice(QStringLiteral("Zeta"), 2), 0u);
    // Zeta's group still names group 1 as its parent, so with that row gone neither the group nor
    // its two channels can be reached from a root.
    sql(QStringLiteral("DELETE FROM TGroup WHERE ID = 1;"));
    std::unique_ptr<kxTreeModel> model = loadModel();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->getAllGroup().size(), 1) << "the rows are read all the same";
    EXPECT_EQ(model->getmChannel().size(), 2);
}

TEST_F(GroupTreeLoad, RolesAndFlags)
{
    givenStoredTree();
    std::unique_ptr<kxTreeModel> model = loadModel();
    const QModelIndex root = model->index(0, 0);
    const QModelIndex alpha = model->index(0, 0, root);
    const QModelIndex camera = model->index(0, 0, alpha);
    kxChannelData *item = qobject_cast<kxChannelData *>(model->objectPointFromIndex(camera));
    ASSERT_NE(item, nullptr);
    // None of the seven states is Unchecked, and Checked (2) is mixed with PartiallyChecked (1): a
    // role that read playback instead of local playback would answer 2 where the table expects 1.
    item->setPlaybackCheck(Qt::Checked);
    item->setLocalPbCheck(Qt::PartiallyChecked);
    item->setPicPbCheck(Qt::Checked);
    item->setRightsCheck(Qt::Checked);
    item->setAlarmConfigCheck(Qt::PartiallyChecked);
    item->setLocalRecordCheck(Qt::Checked);
    item->setFaceDevCheck(Qt::Checked);
    // Answered in place of a number by rows without a check box. Which rows these are differs by
    // role: the root has no box for rights but an unchecked one for alarm-config.
    const QString none = kxTreeModel::noCheckBoxText();

    struct Case
    {
        const char *why;
        QModelIndex index;
        int role;
        QVariant expected;
    };
    const Case cases[] = {
        {"display", camera, Qt::DisplayRole, QStringLiteral("Alpha-01")},
        {"tool tip", alpha, Qt::ToolTipRole, QStringLiteral("Alpha")},
        {"text colour of a group", alpha, Qt::ForegroundRole, QColor(QStringLiteral("#000000"))},
        {"text colour of an offline channel", camera, Qt::ForegroundRole, QColor(QStringLiteral("#6b6b6b"))},
        {"playback check of a channel", camera, kxTreeModel::PlaybackCheckRole, int(Qt::Checked)},
        {"playback check of a group", alpha, kxTreeModel::PlaybackCheckRole, none},
        {"local playback check", camera, kxTreeModel::LocalPlaybackCheckRole, int(Qt::PartiallyChecked)},
        {"local playback check of a group", root, kxTreeModel::LocalPlaybackCheckRole, none},
        {"picture playback check", camera, kxTreeModel::PicturePlaybackCheckRole, int(Qt::Checked)},
        {"picture playback check of a group", alpha, kxTreeModel::PicturePlaybackCheckRole, none},
        {"face check of the root group", root, kxTreeModel::FaceDevCheckRole, none},
        {"face check of a channel", camera, kxTreeModel::FaceDevCheckRole, int(Qt::Checked)},
        {"rights check of the root group", root, kxTreeModel::RightsCheckRole, none},
        {"rights check of a group", alpha, kxTreeModel::RightsCheckRole, int(Qt::Unchecked)},
        {"rights check of a channel", camera, kxTreeModel::RightsCheckRole, int(Qt::Checked)},
        {"alarm-config check of the root group", root, kxTreeModel::AlarmConfigCheckRole, int(Qt::Unchecked)},
        {"alarm-config check", camera, kxTreeModel::AlarmConfigCheckRole, int(Qt::PartiallyChecked)},
        {"local-record check", camera, kxTreeModel::LocalRecordCheckRole, int(Qt::Checked)},
        {"group online icon role", alpha, kxTreeModel::GroupOnlineIconRole, QVariant()},
        {"column 1 has no index", model->index(0, 1, root), Qt::DisplayRole, QVariant()},
        {"invalid index", QModelIndex(), Qt::DisplayRole, QVariant()},
        {"a role nobody answers", camera, Qt::UserRole, QVariant()},
        {"drop line without a mark", camera, kxTreeModel::DropLineRole, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(model->data(c.index, c.role), c.expected);
    }
    // QIcon has no equality operator, so the icons stay out of the table and are only checked for
    // being there.
    EXPECT_FALSE(model->data(camera, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model->data(camera, kxTreeModel::StatusIconRole).value<QIcon>().isNull());
    EXPECT_EQ(model->objectTypeFromIndex(QModelIndex()), int(kxItemData::InvisibleRoot));
    EXPECT_EQ(model->objectPointFromIndex(QModelIndex()), nullptr);

    // A drop mark belongs to one row, so the root above alpha stays without. A row mark of false
    // is answered as false, not as an empty QVariant.
    model->setDropMark(alpha, true);
    model->setRowMark(camera, false);
    EXPECT_EQ(model->data(alpha, kxTreeModel::DropLineRole), QVariant(true));
    EXPECT_EQ(model->data(root, kxTreeModel::DropLineRole), QVariant());
    EXPECT_EQ(model->data(camera, kxTreeModel::RowMarkRole), QVariant(false));

    EXPECT_TRUE(model->flags(camera) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model->flags(alpha) & Qt::ItemIsDropEnabled);
    // This takes the flags from rows at all levels, so the checks for single flags have to come
    // before it.
    model->SetItemDisable(true);
    for (const QModelIndex &index : {root, alpha, camera})
        EXPECT_EQ(model->flags(index), Qt::NoItemFlags);
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);
}

TEST_F(GroupTreeLoad, LookUpsRefreshNamesAndRepaintStatus)
{
    givenStoredTree();
    std::unique_ptr<kxTreeModel> model = loadModel();
    DeviceIteminfo alphaDevice;
    alphaDevice.m_strName = QStringLiteral("Alpha device");
    KXItemSources sources = KXItemSources::get();
    // Null for each id but Alpha's is what keeps Zeta's channels out of the list below. Only this
    // member of the copied sources is exchanged, so the others stay as they were.
    sources.deviceById = [this, &alphaDevice](quint64 id) { return id == m_alpha ? &alphaDevice : nullptr; };
    KXItemSources::set(sources);

    // Below the root group: the three Alpha channels; Zeta's have no device entry, "inner cam" has one.
    QStringList names;
    // Each entry reads channel@group/device. The two names are resolved apart: "inner cam" has the
    // group inner, which lies under Zeta, yet its device is Alpha.
    for (kxChannelData *channel : model->getAllChannel(model->getGroupByGrpID(1)))
        names << channel->itemName() + QLatin1Char('@') + channel->getGroupName() + QLatin1Char('/') +
                     channel->getDevName();
    EXPECT_EQ(names, (QStringList{"Alpha-01@Alpha/Alpha device", "Alpha-02@Alpha/Alpha device",
                                  "Alpha-03@Alpha/Alpha device", "inner cam@inner/Alpha device"}));

    kxChannelData *camera = model->getChForID(101);
    const QModelIndex index = model->getModelIndex(camera);
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(model->indexFromObject(camera), index);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The second argument asks for the repaint: true gives one dataChanged for the channel's own
    // row, false gives none.
    camera->setPreviewStatus(kxChannelData::OnlineShown, true);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), index);
    camera->setPreviewStatus(kxChannelData::Online, false);
    EXPECT_EQ(changed.count(), 1) << "no repaint asked";
    model->getGroupByGrpID(10)->updateInfo(); // north: itself, inner, inner cam
    QList<QModelIndex> repainted;
    // Starts at 1 to leave out the signal of setPreviewStatus. The expected order is deepest
    // first: inner cam (101), then inner (12), then north (10).
    for (int i = 1; i < changed.count(); ++i)
        repainted << changed.at(i).at(0).value<QModelIndex>();
    EXPECT_EQ(repainted, (QList<QModelIndex>{index, model->getModelIndex(model->getGroupByGrpID(12)),
                                             model->getModelIndex(model->getGroupByGrpID(10))}))
        << "the refresh runs down the subtree";
    // The lambda refers to this test's alphaDevice and fixture, so it has to leave the shared
    // sources before they go.
    sources.deviceById = nullptr;
    KXItemSources::set(sources);
}
