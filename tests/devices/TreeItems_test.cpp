// The tree items: sorted child lists, icons by role and status from the registry, colours, the filter
// answers and the channel status machine with its video-loss delay.
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <kxcommon/TimeScale.h>

#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/ResFun.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "support/EventSink.h"
#include "support/TreeFixture.h"

using kxdev_test::TreeTest;

namespace {

// Without an owner the caller holds the item until insertion into a list makes the list its
// parent; with an owner Qt deletes it if no list takes it.
kxGroupData *group(const char *name, QObject *owner)
{
    auto *item = new kxGroupData(owner);
    item->setTreeItemName(QString::fromLatin1(name));
    return item;
}

kxChannelData *channel(quint64 sortKey, const char *name, QObject *owner)
{
    auto *item = new kxChannelData(owner);
    item->setChSortKey(sortKey);
    item->setTreeItemName(QString::fromLatin1(name));
    return item;
}

QStringList childNames(const kxItemData &parent)
{
    QStringList names;
    for (const kxItemData *child : parent.childItems())
        names << child->itemName();
    return names;
}

// Whether icon shows the themed picture of that name.
bool iconShows(const QIcon &icon, const QString &name)
{
    // Both sides are converted to ARGB32 because QImage's comparison also fails on differing
    // formats. The null checks matter: a misspelt name would otherwise load as an empty image and
    // could match an empty icon.
    const QImage expected =
        QImage(ResFun::GetPngResUrlByName(name, true)).convertToFormat(QImage::Format_ARGB32);
    return !icon.isNull() && !expected.isNull() &&
           icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32) == expected;
}

class TreeItems : public TreeTest
{
protected:
    void TearDown() override
    {
        // The divisor is global, and one test raises it to 20; resetting it here, which also runs
        // after a failed assertion, keeps later tests at normal speed.
        kxcommon::setTimeScaleDivisor(1);
        TreeTest::TearDown();
    }
};

} // namespace

TEST_F(TreeItems, SortedInsertionKeepsGroupsByNameBeforeChannelsByKey)
{
    struct Case
    {
        const char *why;
        QStringList before; ///< "g:<name>" groups, "c:<key>" channels, in list order
        const char *added;
        int position;
    };
    // Groups stay ahead of channels. Two rows worked through: C goes to 1 between B and a, since
    // the character codes are 66, 67 and 97; key 3 into 1, 3, 3, 5 goes to 3, behind both equals,
    // so equal keys keep the order of arrival.
    const Case cases[] = {
        {"a group between two groups", {"g:A", "g:C", "c:1", "c:2"}, "g:B", 1},
        {"a group after the last group, before the channels", {"g:A", "g:C", "c:1", "c:2"}, "g:D", 2},
        {"a group first", {"g:B", "c:1"}, "g:A", 0},
        {"names compare case-sensitively (upper before lower)", {"g:B", "g:a"}, "g:C", 1},
        {"a channel with the largest key at the end", {"g:A", "g:C", "c:1", "c:2"}, "c:9", 4},
        {"a channel between two keys", {"g:A", "c:1", "c:5"}, "c:3", 2},
        {"an equal key behind its equal", {"c:1", "c:3", "c:3", "c:5"}, "c:3", 3},
        {"a channel behind groups when there is no channel yet", {"g:A", "g:B"}, "c:0", 2},
        {"a group before channels when there is no group yet", {"c:0", "c:1"}, "g:Z", 0},
        {"an empty list", {}, "g:A", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Declared before parent so that it outlives it: parent, a stack object, must leave its
        // owner's children before the owner deletes what is left.
        QObject owner;
        kxGroupData parent(&owner);
        // The two-character prefix picks the kind and the rest is the text, so c:3 makes a channel
        // with key 3 and the name 3. The byte array is kept in a variable because constData points
        // into it.
        auto make = [&owner](const QString &spec) -> kxItemData * {
            const QByteArray text = spec.mid(2).toLatin1();
            if (spec.startsWith(QLatin1Char('g')))
                return group(text.constData(), &owner);
            return channel(text.toULongLong(), text.constData(), &owner);
        };
        // The starting list is appended as written, without a search, so each row has to give it
        // already sorted.
        for (const QString &spec : c.before)
            parent.appendChild(make(spec));
        kxItemData *item = make(QString::fromLatin1(c.added));
        EXPECT_EQ(parent.searchInsertPos(item), c.position);
        parent.insertChild(item, parent.searchInsertPos(item));
        EXPECT_EQ(parent.indexOf(item), c.position);
        EXPECT_EQ(item->parent(), &parent) << "the list's items are the parent's QObject children";
    }
}

TEST_F(TreeItems, ChildListBoundsAndRemoval)
{
    kxGroupData parent;
    kxGroupData *a = group("A", nullptr);
    kxGroupData *b = group("B", nullptr);
    a->setID(11);
    b->setID(12);
    // Insertion reparents the items, so parent owns a and b from here on.
    parent.insertChild(QList<kxItemData *>{a, b});
    EXPECT_EQ(a->parent(), &parent);
    EXPECT_EQ(parent.childAt(-1), nullptr);
    EXPECT_EQ(parent.childAt(2), nullptr);
    EXPECT_EQ(parent.childAt(1), b);
    EXPECT_EQ(parent.getChilByID(12), b);
    EXPECT_EQ(parent.getChilByID(99), nullptr);
    parent.removeAt(2);
    parent.removeAt(-1);
    EXPECT_EQ(parent.childCount(), 2) << "removal outside the list does nothing";

    parent.removeLastChild();
    EXPECT_EQ(childNames(parent), QStringList{"A"});
    EXPECT_EQ(b->parent(), nullptr) << "the last child leaves its parent";
    // Removal only hands the item back, without deleting it, so the test frees b itself.
    delete b;
    EXPECT_TRUE(parent.removeOne(a));
    EXPECT_FALSE(parent.removeOne(a));
    EXPECT_EQ(parent.lastChild(), nullptr);
    parent.appendChild(a);
    // A QPointer turns null when its object is destroyed, which tells deleteAt, which deletes,
    // from the removals above, which only detach.
    QPointer<kxItemData> gone(a);
    parent.deleteAt(0);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(parent.childCount(), 0);
}

TEST_F(TreeItems, ARefreshRunsDownTheWholeSubtree)
{
    kxGroupData top;
    kxGroupData *middle = group("M", nullptr);
    kxChannelData *leaf = channel(0, "leaf", nullptr);
    top.appendChild(middle);
    middle->appendChild(leaf);
    QSignalSpy middleSpy(middle, &kxItemData::infoUpdated);
    QSignalSpy leafSpy(leaf, &kxItemData::infoUpdated);
    // The call goes to the top only; the group and the channel below it must each be told exactly
    // once.
    top.updateInfo();
    EXPECT_EQ(middleSpy.count(), 1);
    EXPECT_EQ(leafSpy.count(), 1);
}

TEST_F(TreeItems, ChannelIconsFollowRoleStatusAndDome)
{
    constexpr int decoration = Qt::DecorationRole;
    struct Case
    {
        const char *why;
        int role;
        int status;
        bool online;
        bool onMap;
        int plan;
        int dome;
        const char *picture;
    };
    // Several rows set more than the role should look at, to show what it ignores. The map role
    // with onMap, offline and dome 1 gives Ball_machine/ for the dome, ch_offline for the flag and
    // +map at the end, whatever the status 2 says; a plan of -1 means none.
    const Case cases[] = {
        {"status 0 under the status role", kxTreeModel::StatusIconRole, 0, false, false, -1, 0,
         "model/ch_offline"},
        {"status 1", kxTreeModel::StatusIconRole, 1, true, false, -1, 0, "model/ch_online"},
        {"status 2 shown", kxTreeModel::StatusIconRole, 2, true, false, -1, 0, "model/ch_online+play"},
        {"status 3 lost while shown", kxTreeModel::StatusIconRole, 3, false, false, -1, 0,
         "model/ch_offline+play"},
        {"status 4 alarm", kxTreeModel::StatusIconRole, 4, true, false, -1, 0, "model/ch_alarm"},
        {"status 5 alarm while shown", kxTreeModel::StatusIconRole, 5, true, false, -1, 0,
         "model/ch_alarm+play"},
        {"status 6 asleep", kxTreeModel::StatusIconRole, 6, true, false, -1, 0, "model/ch_sleep"},
        {"dome variant", kxTreeModel::StatusIconRole, 2, true, false, -1, 1,
         "model/Ball_machine/ch_online+play"},
        {"decoration: online flag only", decoration, 5, true, false, -1, 0, "model/ch_online"},
        {"decoration offline dome", decoration, 2, false, false, -1, 1, "model/Ball_machine/ch_offline"},
        {"map role on a map, online", kxTreeModel::EmapIconRole, 2, true, true, -1, 0, "model/ch_online+map"},
        {"map role on a map, offline", kxTreeModel::EmapIconRole, 2, false, true, -1, 1,
         "model/Ball_machine/ch_offline+map"},
        {"map role off the map: the status", kxTreeModel::EmapIconRole, 4, true, false, -1, 0,
         "model/ch_alarm"},
        {"local-record role with a plan, online", kxTreeModel::LocalRecordIconRole, 2, true, false, 3, 0,
         "model/localRec_ch_online"},
        {"local-record role with a plan, offline", kxTreeModel::LocalRecordIconRole, 1, false, false, 3, 1,
         "model/Ball_machine/localRec_ch_offline"},
        {"local-record role without a plan: the status", kxTreeModel::LocalRecordIconRole, 6, true, false, -1,
         0, "model/ch_sleep"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxChannelData item;
        // Written directly to the field, so the setter takes no part, and status and online flag
        // can contradict each other as some rows need.
        item.m_nPreviewStatus = c.status;
        item.setOnline(c.online);
        item.setOnMap(c.onMap);
        item.setLocalRecordPlanID(c.plan);
        item.setDome(c.dome);
        const QIcon icon = item.icon(c.role);
        EXPECT_TRUE(iconShows(icon, QString::fromLatin1(c.picture)));
        // Equal cache keys mean the same icon data, so icon() stored what it returned.
        EXPECT_EQ(item.m_icon.cacheKey(), icon.cacheKey()) << "the icon is kept in the item";
    }
}

TEST_F(TreeItems, GroupIconsAndFaceLibraryEntries)
{
    kxGroupData item;
    // Indexed by group status, where 0 is online and 1 offline, unlike the channel statuses, which
    // have 0 as offline.
    const char *byStatus[] = {"model/grp_online", "model/grp_offline", "model/grp_online+alarm"};
    for (int status = 0; status < 3; ++status) {
        SCOPED_TRACE(status);
        item.setGroupStatus(status);
        EXPECT_TRUE(iconShows(item.icon(Qt::DecorationRole), QString::fromLatin1(byStatus[status])));
        EXPECT_TRUE(
            iconShows(item.icon(kxTreeModel::GroupOnlineIconRole), QStringLiteral("model/grp_online")));
    }
    kxChannelData face;
    face.setTreeItemType(kxItemData::FaceLibrary);
    face.setOnline(true);
    // The casts give the list one element type, as the roles come from different enums. A face
    // library entry has no picture under any of the four, even when online.
    for (int role : {int(Qt::DecorationRole), int(kxTreeModel::StatusIconRole),
                     int(kxTreeModel::EmapIconRole), int(kxTreeModel::LocalRecordIconRole)})
        EXPECT_TRUE(face.icon(role).isNull()) << "role " << role;
    EXPECT_TRUE(kxItemData().icon(Qt::DecorationRole).isNull());
}

TEST_F(TreeItems, NoIconIsMissingInCheckingMode)
{
    // Reports left by earlier tests would make the final check fail, so the list is emptied before
    // the mode is switched on.
    KXCheckingMode::clear();
    KXCheckingMode::enable();
    int shown = 0;
    for (int dome : {0, 1}) {
        for (int status = 0; status <= 6; ++status) {
            for (bool online : {false, true}) {
                kxChannelData item;
                item.m_nPreviewStatus = status;
                item.setOnline(online);
                item.setDome(dome);
                for (int role : {int(Qt::DecorationRole), int(kxTreeModel::StatusIconRole),
                                 int(kxTreeModel::EmapIconRole), int(kxTreeModel::LocalRecordIconRole)}) {
                    for (bool planned : {false, true}) {
                        // One flag drives both the map mark and the plan, so the map and
                        // local-record roles are drawn once with their own picture and once
                        // falling back to the status.
                        item.setOnMap(planned);
                        item.setLocalRecordPlanID(planned ? 1 : -1);
                        shown += item.icon(role).pixmap(16).isNull() ? 0 : 1;
                    }
                }
            }
        }
    }
    kxGroupData groupItem;
    for (int status = 0; status < 3; ++status) {
        groupItem.setGroupStatus(status);
        shown += groupItem.icon(Qt::DecorationRole).pixmap(16).isNull() ? 0 : 1;
    }
    KXCheckingMode::disable();
    // 2 dome values, 7 statuses, 2 online flags, 4 roles and 2 planned values give 224 channel
    // icons, and the 3 group statuses bring it to 227.
    EXPECT_EQ(shown, 2 * 7 * 2 * 4 * 2 + 3) << "every combination draws a picture";
    EXPECT_TRUE(KXCheckingMode::report().isEmpty())
        << KXCheckingMode::report().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TreeItems, ColoursByKindAndTheDarkStyle)
{
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    // The settings object is shared, so the flag found here is put back at the end.
    const bool dark = settings->flag(KXAppSettings::customerDarkStyle);
    kxItemData base;
    kxGroupData groupItem;
    kxChannelData channelItem;
    settings->setFlag(KXAppSettings::customerDarkStyle, false);
    EXPECT_EQ(base.color(), QStringLiteral("#2d3e50"));
    EXPECT_EQ(groupItem.color(), QStringLiteral("#000000"));
    // A channel's name tells its state; only an alarm is red.
    struct Case
    {
        const char *why;
        int status;
        const char *colour;
    };
    // Offline and lost while playing share one grey, both alarms one red: being shown changes the
    // colour of an online channel only.
    const Case cases[] = {
        {"offline", kxChannelData::Offline, "#6b6b6b"},
        {"online", kxChannelData::Online, "#2d3e50"},
        {"online and playing", kxChannelData::OnlineShown, "#00703c"},
        {"lost while playing", kxChannelData::LostWhileShown, "#6b6b6b"},
        {"alarm", kxChannelData::Alarm, "#c00000"},
        {"alarm while playing", kxChannelData::AlarmWhileShown, "#c00000"},
        {"asleep", kxChannelData::Asleep, "#4f5f8a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        channelItem.setPreviewStatus(c.status, false);
        EXPECT_EQ(channelItem.color(), QLatin1String(c.colour));
    }
    settings->setFlag(KXAppSettings::customerDarkStyle, true);
    for (const Case &c : cases) {
        channelItem.setPreviewStatus(c.status, false);
        EXPECT_EQ(channelItem.color(), QStringLiteral("#FFFFFF")) << c.why;
    }
    for (kxItemData *item : {&base, static_cast<kxItemData *>(&groupItem)})
        EXPECT_EQ(item->color(), QStringLiteral("#FFFFFF"));
    settings->setFlag(KXAppSettings::customerDarkStyle, dark);
}

TEST_F(TreeItems, FilterAnswersByKindAndExpression)
{
    // Each row: rexType, then the answers for a matching and a non-matching name of: a root group, a group,
    // a device node, a face device node, a face-flagged group, a channel.
    struct Case
    {
        int rexType;
        const char *answers; ///< 12 letters: y/n, pairs (match, no match) per item in the order above
    };
    // Read in pairs: FilterNames has nn as its third pair, so a device node fails even with a
    // matching name; FilterNoRoot has nn for the root and y elsewhere, so names do not matter
    // there. The bare value 7 lets everything pass.
    const Case cases[] = {
        {kxItemData::FilterNames, "ynynnnynynyn"},       {kxItemData::FilterChannelNames, "yyyynnyyyyyn"},
        {kxItemData::FilterGroupNames, "ynynnnynynnn"},  {kxItemData::FilterNoRoot, "nnyyyyyyyyyy"},
        {kxItemData::FilterLocalRecord, "yyyynnyyyyyn"}, {kxItemData::FilterFaceDevices, "nnnnnnnnyyyy"},
        {kxItemData::FilterFaceGroups, "nnnnnnyyyyyy"},  {7, "yyyyyyyyyyyy"},
    };
    kxGroupData root, plain, device, faceNode, faceGroup;
    root.setTreeItemType(kxItemData::RootGroup);
    device.setTreeItemType(kxItemData::RealDevice);
    faceNode.setTreeItemType(kxItemData::FaceDevice);
    // The face device node has both the type and the flag, the face group only the flag, so the
    // rows can tell the two apart.
    faceNode.setFaceDev(true);
    faceGroup.setFaceDev(true);
    kxChannelData channelItem;
    kxItemData *items[] = {&root, &plain, &device, &faceNode, &faceGroup, &channelItem};
    // The word sits in the middle of the matching name, so a y needs a search within the name, not
    // a match of the whole.
    const QRegExp expression(QStringLiteral("gate"));
    for (const Case &c : cases) {
        for (int i = 0; i < 6; ++i) {
            for (int match = 0; match < 2; ++match) {
                SCOPED_TRACE(testing::Message()
                             << "rexType " << c.rexType << " item " << i << (match ? " other" : " gate"));
                items[i]->setTreeItemName(match == 0 ? QStringLiteral("east gate 2")
                                                     : QStringLiteral("lobby"));
                EXPECT_EQ(items[i]->compare(expression, c.rexType), c.answers[2 * i + match] == 'y');
            }
        }
    }
    EXPECT_TRUE(kxItemData().compare(expression, kxItemData::FilterGroupNames))
        << "a base item always passes";
}

TEST_F(TreeItems, LocalRecordFilterAsksTheScheduleRight)
{
    KXItemSources sources = KXItemSources::get();
    QList<kxChannelData *> asked;
    // The hook records whom it was asked about and refuses channel number 3; both names match, so
    // only this answer separates the two items.
    sources.localRecordScheduleRight = [&asked](kxChannelData *item) {
        asked << item;
        return item->getChNo() != 3;
    };
    KXItemSources::set(sources);
    kxChannelData allowed, refused;
    allowed.setTreeItemName(QStringLiteral("gate"));
    refused.setTreeItemName(QStringLiteral("gate"));
    refused.setChNo(3);
    const QRegExp expression(QStringLiteral("gate"));
    EXPECT_TRUE(allowed.compare(expression, kxItemData::FilterLocalRecord));
    EXPECT_FALSE(refused.compare(expression, kxItemData::FilterLocalRecord));
    EXPECT_EQ(asked, (QList<kxChannelData *>{&allowed, &refused}));
    // The hook captures a local list by reference, so it must be gone before the test returns.
    sources.localRecordScheduleRight = nullptr;
    KXItemSources::set(sources);
}

TEST_F(TreeItems, StatusMachineFollowsTheDevicesReports)
{
    struct Case
    {
        const char *why;
        int loginType;
        int status;
        int state;
        int expected;
        bool delayStarts;
        QList<bool> videoStates; ///< videoState emissions at once
        int listRepaints;        ///< updateListItemIcon emissions
    };
    // The states are 0 online, 1 offline, 2 lost, 3 asleep. Status 3 with state 0 goes to 1 and
    // reports video back at once; status 2 with state 2 goes to 3 and starts the delay, reporting
    // nothing yet; status 1 with state 2 just becomes 0, as no shown picture was lost.
    const Case cases[] = {
        {"online keeps a shown channel shown", 0, 2, 0, 2, false, {}, 0},
        {"online after lost-while-shown: back, video back", 0, 3, 0, 1, false, {false}, 0},
        {"online after asleep: back, video back", 0, 6, 0, 1, false, {false}, 0},
        {"online after asleep in device-login mode: no video report", 1, 6, 0, 1, false, {}, 1},
        {"online from offline", 0, 0, 0, 1, false, {}, 0},
        {"online from alarm", 0, 4, 0, 1, false, {}, 0},
        {"offline", 0, 2, 1, 0, false, {}, 0},
        {"lost while shown: the delay starts", 0, 2, 2, 3, true, {}, 0},
        {"lost while alarm shown: the delay starts", 0, 5, 2, 3, true, {}, 0},
        {"lost while not shown: offline, no delay", 0, 1, 2, 0, false, {}, 0},
        {"asleep while shown: the delay starts", 0, 2, 3, 6, true, {}, 0},
        {"asleep while not shown", 0, 1, 3, 6, false, {}, 0},
        {"an unknown state changes nothing", 0, 4, 7, 4, false, {}, 0},
        {"device-login mode repaints the list row", 1, 1, 1, 0, false, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Model_ServiceLocator::kx_nLoginType = c.loginType;
        kxChannelData item;
        item.setChNo(5);
        item.m_nPreviewStatus = c.status;
        // An alarm is put in first, so that the check at the end can tell clearing from a list
        // that was empty anyway.
        item.updateAlarmList(191, true);
        QSignalSpy video(&item, &kxChannelData::videoState);
        QSignalSpy list(&item, &kxChannelData::updateListItemIcon);
        item.syncStatusWithDevice(c.state);
        EXPECT_EQ(item.getPreviewStatus(), c.expected);
        EXPECT_EQ(item.isVideoLossPending(), c.delayStarts);
        QList<bool> states;
        for (const QList<QVariant> &args : video)
            states << args.at(0).toBool();
        // Only emissions made during the call are seen here, as no events are processed; the
        // delayed loss report is covered by the next test.
        EXPECT_EQ(states, c.videoStates);
        EXPECT_EQ(list.count(), c.listRepaints);
        if (list.count() > 0) {
            EXPECT_EQ(list.at(0).at(0).toInt(), 5);
        }
        // Offline and lost empty the alarm list; online, asleep and the unknown state keep it.
        const bool alarmsCleared = c.state == 1 || c.state == 2;
        EXPECT_EQ(item.getAlarmList().isEmpty(), alarmsCleared);
    }
}

TEST_F(TreeItems, AShownChannelReportsItsVideoLostAfterTheScaledDelay)
{
    // Set before the state report that starts the delay, so that the shortened delay applies to
    // the wait below.
    kxcommon::setTimeScaleDivisor(20);
    kxChannelData item;
    item.setTreeItemName(QStringLiteral("gate"));
    item.m_nPreviewStatus = kxChannelData::OnlineShown;
    QSignalSpy video(&item, &kxChannelData::videoState);
    item.syncStatusWithDevice(kxChannelData::DeviceLost);
    ASSERT_TRUE(item.isVideoLossPending());
    ASSERT_TRUE(kxdev_test::waitFor([&video] { return video.count() > 0; }, 10000));
    EXPECT_EQ(video.count(), 1);
    EXPECT_TRUE(video.at(0).at(0).toBool()) << "video lost";
    EXPECT_FALSE(item.isVideoLossPending());
    EXPECT_EQ(item.getPreviewStatus(), kxChannelData::LostWhileShown) << "the delay leaves the status";
}

TEST_F(TreeItems, AChannelBackWithinTheDelayReportsNoLoss)
{
    kxChannelData item;
    item.m_nPreviewStatus = kxChannelData::OnlineShown;
    QSignalSpy video(&item, &kxChannelData::videoState);
    item.syncStatusWithDevice(kxChannelData::DeviceAsleep);
    ASSERT_TRUE(item.isVideoLossPending());
    // No events are processed between the two reports, so the delay cannot run out even at normal
    // scale.
    item.syncStatusWithDevice(kxChannelData::DeviceOnline);
    EXPECT_FALSE(item.isVideoLossPending()) << "the pending loss report is dropped";
    ASSERT_EQ(video.count(), 1);
    EXPECT_FALSE(video.at(0).at(0).toBool());
}

TEST_F(TreeItems, RecordStateAlarmListAndPreviewStatus)
{
    kxChannelData item;
    // The first argument is the device state, 0 for online and 2 for lost; the record state 3 is
    // kept only with the former.
    item.synChnAndRecordStatus(0, 3);
    EXPECT_TRUE(item.isOnline());
    EXPECT_EQ(item.getRecordState(), 3);
    item.synChnAndRecordStatus(2, 3);
    EXPECT_FALSE(item.isOnline());
    EXPECT_EQ(item.getRecordState(), 0) << "no record state while offline";

    item.updateAlarmList(191, true);
    item.updateAlarmList(192, true);
    item.updateAlarmList(191, true);
    item.updateAlarmList(191, false);
    // The list grows to 191, 192, 191; taking 191 out removes the first, leaving 192, 191.
    EXPECT_EQ(item.getAlarmList(), (QList<int>{192, 191})) << "duplicates kept, the first one taken out";

    // In this login mode a status change also asks for the list row's repaint, with the channel
    // number, here 2.
    Model_ServiceLocator::kx_nLoginType = 1;
    item.setChNo(2);
    QSignalSpy list(&item, &kxChannelData::updateListItemIcon);
    item.setPreviewStatus(kxChannelData::OnlineShown, false);
    EXPECT_EQ(item.getPreviewStatus(), kxChannelData::OnlineShown);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).at(0).toInt(), 2);
}

TEST_F(TreeItems, TheDeviceComesFromTheLoginModesSource)
{
    DeviceIteminfo stored;
    stored.m_strName = QStringLiteral("stored");
    DeviceIteminfo bound;
    bound.m_strName = QStringLiteral("bound");
    kxChannelData item;
    item.setDevID(7);
    item.setDevice(&bound);
    EXPECT_EQ(item.getDevice(), &bound) << "without a devices model: the bound entry";
    KXItemSources sources = KXItemSources::get();
    // Once this hook is set it wins over the bound entry, also when it finds nothing: ID 8 gives
    // null, not a fall back to bound.
    sources.deviceById = [&stored](quint64 id) { return id == 7 ? &stored : nullptr; };
    KXItemSources::set(sources);
    EXPECT_EQ(item.getDevice(), &stored);
    EXPECT_EQ(item.getDeviceName(), QStringLiteral("stored"));
    item.setDevID(8);
    EXPECT_EQ(item.getDevice(), nullptr);
    EXPECT_EQ(item.getDeviceName(), QString());
    Model_ServiceLocator::kx_nLoginType = 1;
    // Login type 1 passes over both the hook and the ID, which is still 8 and would give null.
    EXPECT_EQ(item.getDevice(), Model_ServiceLocator::getDevForDevLogin());
    EXPECT_NE(item.getDevice(), nullptr);
    // Dropped before the test returns, as the hook refers to the local stored.
    sources.deviceById = nullptr;
    KXItemSources::set(sources);
}

TEST_F(TreeItems, StoppingRecordSearchesClearsTheStoppedHandles)
{
    // Handles no session stands behind: the device layer refuses them, the item forgets them all the same.
    void *const day = reinterpret_cast<void *>(0x10);
    void *const month = reinterpret_cast<void *>(0x20);
    struct Case
    {
        quint64 which;
        bool dayLeft;
        bool monthLeft;
    };
    // 0 stops the day search, 1 the month search, 2 both; 3 matches none and leaves both handles.
    const Case cases[] = {{0, false, true}, {1, true, false}, {2, false, false}, {3, true, true}};
    devBase *device = devBase::createDev(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.which);
        kxChannelData item;
        item.setRecordDayID(day);
        item.setRecordMonID(month);
        // With a device, 2 would clear both handles, so keeping them shows that a null device
        // makes the call do nothing.
        item.stopRemoteRecordSearch(nullptr, 2);
        EXPECT_TRUE(item.getRecordDayID() == day && item.getRecordMonID() == month) << "no device: nothing";
        item.stopRemoteRecordSearch(device, c.which);
        EXPECT_EQ(item.getRecordDayID() == day, c.dayLeft);
        EXPECT_EQ(item.getRecordMonID() == month, c.monthLeft);
    }
    devBase::destroyDev(&device);
}
