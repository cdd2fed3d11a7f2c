// The group tree's check marks over a database made by kxdb-tool and sqlite3: the limits and refusals of
// setData, the aggregation of rights, alarm-configuration and local-record checks (the last under the
// rights object of an account the test registers), the check lists and the plan marks.
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "settings/GlobalArg.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXUser.h"
#include "devices/KXUserRights.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/Widget_Popup.h"
#include "support/TreeFixture.h"

using kxdev_test::TreeTest;

namespace {

// Drives the check marks of the tree model through setData, with one role for each kind of check,
// and reads the outcome back from data(), the items, the check lists, signals and pop-ups. Each
// test calls givenTree() first, because the lookup and check helpers all go through the loaded
// model. Window count, current account, login type and the maker of rights objects live outside
// the model, so the tests set them before the checks that depend on them. Where cases must not
// influence each other, the tree is loaded again or the list is reset.
constexpr int kUnchecked = Qt::Unchecked;
constexpr int kPartly = Qt::PartiallyChecked;
constexpr int kChecked = Qt::Checked;
// All 64 bits set, the value a channel reports while it has no alarm strategy. It is compared with
// quint64 ids, so it has to be unsigned as well.
constexpr quint64 kNone = ~quint64(0);

/** An account's rights that withhold one channel right on the listed channel ids. */
class WithholdingRights : public KXUserRights
{
public:
    WithholdingRights(KXChannelRight right, QList<quint64> channelIds)
        : m_right(right), m_ids(std::move(channelIds))
    {}
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionChannel(KXChannelRight right, quint64 channelId) const override
    {
        // False only when both the right and the channel match. With LocalRecordSchedule withheld
        // on Door-03, the same right on Door-01 is granted, and so is a different right on
        // Door-03.
        return right != m_right || !m_ids.contains(channelId);
    }

private:
    KXChannelRight m_right;
    QList<quint64> m_ids;
};

/** The local recorder's calls, as "row:<channel>" and "stop:<channel>". */
class RecorderCalls : public KXLocalRecord
{
public:
    // The object registers itself for its own lifetime, and the destructor takes the pointer out
    // again. A test that declares it after givenTree() records only what the model does from then
    // on.
    RecorderCalls() { KXLocalRecord::setInstance(this); }
    ~RecorderCalls() override { KXLocalRecord::setInstance(nullptr); }
    void InsertNewRow(kxChannelData *channel, int kind) override
    {
        // The kind is part of the entry, so a row reads "row:Cams-01:10". The name is stored as
        // text, so an entry doesn't depend on the channel living on.
        calls << QStringLiteral("row:%1:%2").arg(channel->itemName()).arg(kind);
    }
    void stopRecordForDelChannel(kxChannelData *channel) override { calls << "stop:" + channel->itemName(); }
    QList<KXLocalRecordPlan> getLocalRecordPlans() override { return {}; }
    void reloadModels() override { calls << QStringLiteral("reload"); }

    QStringList calls;
};

class GroupTreeChecks : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        // The count sits behind a process-wide pointer. The old value is kept here so that
        // TearDown can put it back for tests that run later.
        m_windows = *GlobalArg::supportPlayBackWnd();
        *GlobalArg::supportPlayBackWnd() = 16; // as start-up sets it
    }
    void TearDown() override
    {
        *GlobalArg::supportPlayBackWnd() = m_windows;
        // The current account may be m_account, a member of this fixture, so the pointer is
        // cleared before the fixture goes. The model is then destroyed while the string table and
        // the base fixture are still set up.
        Model_ServiceLocator::setCurUser(nullptr);
        m_model.reset();
        UnInitXmlLanguage();
        TreeTest::TearDown();
    }

    // Device "Cams" with 20 channels and device "Door" with 3 (kxdb-tool puts each into a group of its
    // name under the root group), and with sqlite3 the group "Site" holding the sub-group "Lobby", whose
    // channels are of both devices, and the empty group "Spare".
    void givenTree()
    {
        m_cams = addDevice(QStringLiteral("Cams"), 20);
        m_door = addDevice(QStringLiteral("Door"), 3);
        ASSERT_NE(m_cams, 0u);
        ASSERT_NE(m_door, 0u);
        // Parent 1 is the root group, and NO counts from zero, so 'Lobby door 2' has number 1.
        // Both channels lie in group 21 but belong to different devices, which the tests on device
        // limits need. The strategy test later refers to 'Lobby cams 1' by its id 200.
        sql(QStringLiteral(
                "INSERT INTO TGroup(ID, Name, parentID) VALUES(20, 'Site', 1), (21, 'Lobby', 20), "
                "(22, 'Spare', 1);"
                "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID, NO, StreamType, Reserve2) "
                "VALUES(200, 'Lobby cams 1', 21, %1, 0, 1, 0), (201, 'Lobby door 2', 21, %2, 1, 1, 0);")
                .arg(m_cams)
                .arg(m_door));
        // Loaded only after the inserts, so the model sees the added groups. The check of the
        // root's child names then confirms the layout the tests rely on.
        m_model = loadModel();
        ASSERT_EQ(rowNames(*m_model, m_model->index(0, 0)), (QStringList{"Cams", "Door", "Site", "Spare"}));
    }

    /** The group or channel of that name. */
    kxItemData *item(const QString &name) const
    {
        // Groups are searched before channels, so a group wins if both bear the name. Device
        // channels carry a number, as in "Cams-01", which keeps them apart from their group
        // "Cams". An unknown name is recorded as a test failure at the lookup.
        for (kxGroupData *group : m_model->getAllGroup()) {
            if (group->itemName() == name)
                return group;
        }
        for (kxChannelData *channel : m_model->getmChannel()) {
            if (channel->itemName() == name)
                return channel;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
    // The cast gives null when the name belongs to a group, so this is meant for channel names.
    kxChannelData *channel(const QString &name) const { return qobject_cast<kxChannelData *>(item(name)); }
    QModelIndex indexOf(const QString &name) const { return m_model->getModelIndex(item(name)); }

    bool check(const QString &name, int value, int role)
    {
        return m_model->setData(indexOf(name), value, role);
    }
    // toInt() turns a text that is not a number into 0, which equals kUnchecked. Where the model
    // answers with noCheckBoxText(), the tests therefore compare the string instead.
    int checkOf(const QString &name, int role) const { return m_model->data(indexOf(name), role).toInt(); }
    QStringList names(const QList<kxChannelData *> &channels) const
    {
        QStringList out;
        for (const kxChannelData *c : channels)
            out << c->itemName();
        return out;
    }

    /** The text of the pop-up shown since the last call, or empty. */
    QString newPopupText()
    {
        // A pop-up counts as new when it is not the one remembered from the previous call. Calling
        // this without using the result sets the starting point, so that an older pop-up is not
        // taken for a new refusal.
        Widget_Popup *popup = Msg() ? Msg()->lastPopup() : nullptr;
        const QString text = popup && popup != m_seenPopup ? popup->text() : QString();
        m_seenPopup = popup;
        return text;
    }

    /** Makes account current with a rights object that withholds right on the named channels. */
    void givenAccountWithout(KXChannelRight right, const QStringList &channelNames)
    {
        // The names are turned into ids here and captured by value, because the maker outlives
        // this call. It is installed before the account becomes current, so it is in place
        // whenever the rights object is asked for.
        QList<quint64> ids;
        for (const QString &name : channelNames)
            ids << item(name)->getID();
        KXExtensionTable::instance().usersHooks().rightsMaker = [right, ids](KXUser *) {
            return new WithholdingRights(right, ids);
        };
        Model_ServiceLocator::setCurUser(&m_account);
    }

    quint64 m_cams = 0;
    quint64 m_door = 0;
    std::unique_ptr<kxTreeModel> m_model;
    // A QPointer becomes null when its widget is deleted, so a later pop-up that happens to get
    // the same address still counts as new.
    QPointer<Widget_Popup> m_seenPopup;
    KXUser m_account;
    int m_windows = 0;
};

QString cam(int number)
{
    // Pads to two digits in base 10, matching the device's channel names: 3 gives "Cams-03" and 17
    // gives "Cams-17".
    return QStringLiteral("Cams-%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

// Runs the same sequence for remote and local playback on one tree. Device Cams has 20 channels,
// enough to go past the 16 windows set in SetUp, and the remote checks stay in place while the
// local ones are made.
TEST_F(GroupTreeChecks, PlaybackListsStopAtTheWindowCount)
{
    givenTree();
    struct Case
    {
        const char *why;
        int role;
        // A function and not a stored list, so each expectation reads the list as it is at that
        // moment.
        std::function<QList<kxChannelData *>()> list;
    };
    const Case cases[] = {
        {"remote playback", kxTreeModel::PlaybackCheckRole, [this] { return m_model->getPlaybackCheckLs(); }},
        {"local playback", kxTreeModel::LocalPlaybackCheckRole,
         [this] { return m_model->getLocalPlaybackCheckLs(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Both spies are created anew for each role, so their counts start at zero and also show
        // that one kind of playback doesn't send the other's signal.
        QSignalSpy toRemote(m_model.get(), &kxTreeModel::SendCkBoxChangeToPB);
        QSignalSpy toLocal(m_model.get(), &kxTreeModel::localPbMonthSearchReq);
        newPopupText();
        for (int n = 1; n <= 16; ++n)
            ASSERT_TRUE(check(cam(n), kChecked, c.role)) << n;
        EXPECT_TRUE(check(cam(16), kChecked, c.role)) << "a listed channel checked again";
        EXPECT_EQ(c.list().size(), 16) << "keeps its one entry";
        EXPECT_EQ(newPopupText(), QString());

        EXPECT_FALSE(check(cam(17), kChecked, c.role)) << "the seventeenth";
        EXPECT_EQ(newPopupText(), LoadStringFromID(285));
        EXPECT_EQ(checkOf(cam(17), c.role), kUnchecked);
        EXPECT_EQ(c.list().size(), 16);
        EXPECT_FALSE(c.list().contains(channel(cam(17))));

        // Unchecking Cams-03 brings the list down to 15, which lets Cams-17 in. It goes to the end
        // and does not take the freed place, so the list keeps the order of checking.
        EXPECT_TRUE(check(cam(3), kUnchecked, c.role)) << "unchecking at the limit";
        EXPECT_TRUE(check(cam(17), kChecked, c.role)) << "then there is room";
        EXPECT_EQ(c.list().size(), 16);
        EXPECT_EQ(c.list().last(), channel(cam(17))) << "in the order checked";
        EXPECT_EQ(checkOf(cam(17), c.role), kChecked);
        EXPECT_EQ(checkOf(cam(3), c.role), kUnchecked);
        EXPECT_FALSE(check(QStringLiteral("Cams"), kChecked, c.role)) << "a group has no playback check";

        const bool remote = c.role == kxTreeModel::PlaybackCheckRole;
        // The 19 are 16 first checks, the repeated check of Cams-16, the unchecking of Cams-03 and
        // the later check of Cams-17. The refused seventeenth and the refused group send nothing.
        EXPECT_EQ(toRemote.count(), remote ? 19 : 0) << "every accepted remote playback change";
        EXPECT_EQ(toLocal.count(), remote ? 0 : 19) << "every accepted local playback change";
        if (!remote) {
            EXPECT_EQ(toLocal.last().at(0).value<kxChannelData *>(), channel(cam(17)));
            EXPECT_TRUE(toLocal.last().at(1).toBool());
        }
    }

    // The copy is taken before the reset empties the list. Without it there would be no record of
    // which channels must have lost their marks.
    const QList<kxChannelData *> listed = m_model->getPlaybackCheckLs();
    m_model->resetPlaybackCheckLs();
    EXPECT_TRUE(m_model->getPlaybackCheckLs().isEmpty());
    for (const kxChannelData *c : listed)
        EXPECT_EQ(checkOf(c->itemName(), kxTreeModel::PlaybackCheckRole), kUnchecked)
            << c->itemName().toStdString();
    EXPECT_EQ(m_model->getLocalPlaybackCheckLs().size(), 16) << "the local list is its own";
    m_model->resetLocalPlaybackCheckLs();
    EXPECT_TRUE(m_model->getLocalPlaybackCheckLs().isEmpty());
    EXPECT_EQ(checkOf(cam(17), kxTreeModel::LocalPlaybackCheckRole), kUnchecked);
}

// A face selection may cover channels of one device within one group. The steps share one tree and
// build on each other, so their order matters: a refused step must leave the selection of the step
// before it untouched.
TEST_F(GroupTreeChecks, FaceChecksHoldOneGroupOfOneDevice)
{
    givenTree();
    const int role = kxTreeModel::FaceDevCheckRole;
    struct Step
    {
        const char *why;
        QString name;
        int value;
        bool accepted;
        int refusalText; // 0: no pop-up
        QStringList listAfter;
    };
    const QStringList doorChannels{"Door-01", "Door-02", "Door-03"};
    // Three refusals have their own texts: 751 for a group with sub-groups, 752 for a channel
    // outside the chosen device or group, 750 for a whole group while another is partly chosen.
    // The root group is accepted although it has sub-groups, but the selection stays the same.
    const Step steps[] = {
        {"a group with sub-groups", "Site", kChecked, false, 751, {}},
        {"a channel", "Door-01", kChecked, true, 0, {"Door-01"}},
        {"a channel of another device", "Cams-01", kChecked, false, 752, {"Door-01"}},
        {"unchecking one of another device is refused too", "Cams-01", kUnchecked, false, 752, {"Door-01"}},
        {"the same device in another group", "Lobby door 2", kChecked, false, 752, {"Door-01"}},
        {"another group while Door is partly chosen", "Cams", kChecked, false, 750, {"Door-01"}},
        {"the channel's own group", "Door", kChecked, true, 0, doorChannels},
        {"unchecking is never refused for a group", "Cams", kUnchecked, true, 0, doorChannels},
        {"the group again, unchecked", "Door", kUnchecked, true, 0, {}},
        {"a group of two devices takes its first channel's", "Lobby", kChecked, true, 0, {"Lobby cams 1"}},
        {"the root group", "root", kChecked, true, 0, {"Lobby cams 1"}},
    };
    newPopupText();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.why);
        EXPECT_EQ(check(s.name, s.value, role), s.accepted);
        EXPECT_EQ(newPopupText(), s.refusalText ? LoadStringFromID(s.refusalText) : QString());
        // The result is collected from the channels' own marks in the model's channel order, so a
        // mark set on a channel that no step named would show up too.
        QStringList checkedChannels;
        for (kxChannelData *c : m_model->getmChannel()) {
            if (c->getFaceDevCheck() == kChecked)
                checkedChannels << c->itemName();
        }
        EXPECT_EQ(checkedChannels, s.listAfter);
    }
    // Checking Lobby took only the device of its first channel, Cams, so the channel of Door in
    // the same group stays unchecked.
    EXPECT_EQ(checkOf(QStringLiteral("Lobby door 2"), role), kUnchecked);
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kUnchecked);
    EXPECT_EQ(m_model->data(indexOf(QStringLiteral("root")), role).toString(), kxTreeModel::noCheckBoxText());

    // The group's mark follows its channels.
    ASSERT_TRUE(check(QStringLiteral("Lobby"), kUnchecked, role));
    // This is accepted only because unchecking Lobby has just emptied the selection. With 'Lobby
    // cams 1' still chosen, Door-02 would be refused as a channel of another device.
    ASSERT_TRUE(check(QStringLiteral("Door-02"), kChecked, role));
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kPartly);
    ASSERT_TRUE(check(QStringLiteral("Door-01"), kChecked, role));
    ASSERT_TRUE(check(QStringLiteral("Door-03"), kChecked, role));
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kChecked);
}

// Covers how a check spreads down to the children and how parents are worked out again from them.
// Rights and alarm configuration differ at the root group: it stays out of the rights aggregation
// but takes part in the alarm one.
TEST_F(GroupTreeChecks, RightsAndAlarmChecksAggregateUpTheTree)
{
    givenTree();
    struct Step
    {
        QString name;
        int value;
    };
    struct Case
    {
        const char *why;
        int role;
        QList<Step> steps;
        // Holds only the items worth looking at in a case; the others are not compared.
        QMap<QString, int> expected;
    };
    const int rights = kxTreeModel::RightsCheckRole;
    const int alarm = kxTreeModel::AlarmConfigCheckRole;
    // An example of the upward path: 'Lobby door 2' is one of two channels in Lobby, so Lobby
    // becomes partly checked, and Site, whose only child is Lobby, becomes partly checked as well.
    // A partial mark put on Lobby itself goes both ways, to its channels and to Site.
    const Case cases[] = {
        {"one of three channels",
         rights,
         {{"Door-01", kChecked}},
         {{"Door", kPartly}, {"Door-02", kUnchecked}}},
        {"all three",
         rights,
         {{"Door-01", kChecked}, {"Door-02", kChecked}, {"Door-03", kChecked}},
         {{"Door", kChecked}}},
        {"all three, one taken back",
         rights,
         {{"Door-01", kChecked}, {"Door-02", kChecked}, {"Door-03", kChecked}, {"Door-02", kUnchecked}},
         {{"Door", kPartly}}},
        {"a group with a sub-group, all the way down",
         rights,
         {{"Site", kChecked}},
         {{"Lobby", kChecked}, {"Lobby cams 1", kChecked}, {"Lobby door 2", kChecked}}},
        {"a sub-group's channel reaches its grandparent",
         rights,
         {{"Lobby door 2", kChecked}},
         {{"Lobby", kPartly}, {"Site", kPartly}}},
        {"a partly checked child makes its parent partial",
         rights,
         {{"Lobby", kPartly}},
         {{"Site", kPartly}, {"Lobby cams 1", kPartly}}},
        {"the root group is never aggregated",
         rights,
         {{"Cams", kChecked}, {"Door", kChecked}},
         {{"root", kUnchecked}}},
        {"the root group takes no check",
         rights,
         {{"root", kChecked}},
         {{"Cams", kUnchecked}, {"Cams-01", kUnchecked}}},
        {"alarm: an empty group counts in its parent", alarm, {{"Spare", kChecked}}, {{"root", kPartly}}},
        {"alarm: the root group is aggregated",
         alarm,
         {{"Door-01", kChecked}},
         {{"Door", kPartly}, {"root", kPartly}}},
        {"alarm: every group checked fills the root group",
         alarm,
         {{"Cams", kChecked}, {"Door", kChecked}, {"Site", kChecked}, {"Spare", kChecked}},
         {{"root", kChecked}}},
        {"alarm: checking the root group spreads down",
         alarm,
         {{"root", kChecked}},
         {{"Lobby door 2", kChecked}, {"Cams-20", kChecked}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Loads a fresh tree for each case, since marks left by the previous case would enter the
        // aggregation.
        m_model = loadModel();
        // Acceptance does not mean that something changes: under the rights role the root group's
        // check returns true, yet Cams and its channels stay unchecked.
        for (const Step &s : c.steps)
            ASSERT_TRUE(check(s.name, s.value, c.role)) << s.name.toStdString();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            const kxItemData *at = item(it.key());
            // Read from the item and not through data(), which answers with a text for the root
            // group under the rights role and would hide the stored mark.
            EXPECT_EQ(c.role == rights ? at->getRightsCheck() : at->getAlarmConfigCheck(), it.value())
                << it.key().toStdString();
        }
    }

    m_model = loadModel();
    // The groups get their marks from their channels here, so Lobby and its parent Site are
    // filled, while Spare has nothing to be filled from.
    m_model->AllChannelCheck();
    for (const char *group : {"Cams", "Door", "Site", "Lobby"})
        EXPECT_EQ(checkOf(QString::fromLatin1(group), rights), kChecked) << group;
    EXPECT_EQ(checkOf(QStringLiteral("Spare"), rights), kUnchecked) << "has no channel";
    EXPECT_EQ(m_model->data(indexOf(QStringLiteral("root")), rights).toString(),
              kxTreeModel::noCheckBoxText());
}

// A group's local-record mark is worked out only from channels the current account may schedule.
// With Door-03 withheld, Door-01 and Door-02 are two of two and fill the group; without an account
// they are two of three and leave it partial.
TEST_F(GroupTreeChecks, LocalRecordAggregationCountsOnlyChannelsTheUserMaySchedule)
{
    givenTree();
    const int role = kxTreeModel::LocalRecordCheckRole;
    struct Case
    {
        const char *why;
        int loginType;
        QStringList withheld; // empty: no account
        QStringList checked;
        int door;
        int root;
    };
    const QStringList all{"Door-01", "Door-02", "Door-03"};
    // The root group is at most partial here because the channels of Cams are never checked. When
    // the right is missing on all three channels of Door, their checks count for nothing and both
    // groups read as unchecked.
    const Case cases[] = {
        {"no account: two of three", 0, {}, {"Door-01", "Door-02"}, kPartly, kPartly},
        {"no account: all three", 0, {}, all, kChecked, kPartly},
        {"an account without the right on one: the others fill the group",
         0,
         {"Door-03"},
         {"Door-01", "Door-02"},
         kChecked,
         kPartly},
        {"an account without the right on one: one of the others",
         0,
         {"Door-03"},
         {"Door-01"},
         kPartly,
         kPartly},
        {"an account without the right on any: the group stays empty", 0, all, all, kUnchecked, kUnchecked},
        {"device-login mode withholds nothing", 1, {"Door-03"}, {"Door-01", "Door-02"}, kPartly, kPartly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_model = loadModel();
        // The login type is static and takes part in the aggregation, so it is set before the
        // checks are made. With type 1 the withheld Door-03 counts again, which makes two of
        // three.
        Model_ServiceLocator::kx_nLoginType = c.loginType;
        if (c.withheld.isEmpty()) {
            // Clears both the maker and the account, so that a case without an account doesn't
            // inherit the rights of an earlier one.
            KXExtensionTable::instance().usersHooks().rightsMaker = {};
            Model_ServiceLocator::setCurUser(nullptr);
        } else {
            givenAccountWithout(KXChannelRight::LocalRecordSchedule, c.withheld);
        }
        // setData accepts the check even on a channel without the right; the right matters only
        // when the group's mark is worked out.
        for (const QString &name : c.checked)
            ASSERT_TRUE(check(name, kChecked, role));
        EXPECT_EQ(checkOf(QStringLiteral("Door"), role), c.door);
        EXPECT_EQ(checkOf(QStringLiteral("root"), role), c.root);
        // Set back to 0 at once, because the value is static and would otherwise stay for whatever
        // runs next.
        Model_ServiceLocator::kx_nLoginType = 0;
    }
}

// A checked channel takes the strategy that is current at that moment, and an unchecked one goes
// back to none. The steps build on one tree, so each expectation depends on the strategies given
// out before it.
TEST_F(GroupTreeChecks, AlarmStrategiesStartAsNoneAndFollowTheChecks)
{
    givenTree();
    const int role = kxTreeModel::AlarmConfigCheckRole;
    EXPECT_EQ(m_model->getCurAlarmStrategyID(), kNone) << "no strategy before the page sets one";
    ASSERT_TRUE(check(QStringLiteral("Door-01"), kChecked, role));
    EXPECT_EQ(channel(QStringLiteral("Door-01"))->getAlarmStrategyID(), kNone);

    m_model->setCurAlarmStrategyID(7);
    // Door-01 was checked before a strategy was set and still has none. Checking its whole group
    // gives 7 to it as well as to the two channels not checked before.
    ASSERT_TRUE(check(QStringLiteral("Door"), kChecked, role));
    ASSERT_TRUE(check(QStringLiteral("Cams-01"), kChecked, role));
    for (const char *name : {"Door-01", "Door-02", "Door-03", "Cams-01"})
        EXPECT_EQ(channel(QString::fromLatin1(name))->getAlarmStrategyID(), 7u) << name;
    ASSERT_TRUE(check(QStringLiteral("Door-02"), kUnchecked, role));
    EXPECT_EQ(channel(QStringLiteral("Door-02"))->getAlarmStrategyID(), kNone);

    m_model->setCurAlarmStrategyID(8);
    // The pairs are channel id and strategy id. Id 200 is 'Lobby cams 1', and 9999 belongs to no
    // channel, so that pair has no effect.
    m_model->initTreeForAlarmCOnfigStategyIDs({{200, 8}, {9999, 8}});
    EXPECT_EQ(channel(QStringLiteral("Lobby cams 1"))->getAlarmStrategyID(), 8u)
        << "stored rows; unknown skipped";
    ASSERT_TRUE(check(QStringLiteral("Lobby door 2"), kChecked, role));
    // The partial check on Site passes through Lobby to its channels, and the strategy they hold
    // must survive it.
    ASSERT_TRUE(check(QStringLiteral("Site"), kPartly, role));
    EXPECT_EQ(channel(QStringLiteral("Lobby cams 1"))->getAlarmStrategyID(), 8u)
        << "a partial check keeps it";
    ASSERT_TRUE(check(QStringLiteral("Lobby"), kUnchecked, role));
    EXPECT_EQ(channel(QStringLiteral("Lobby door 2"))->getAlarmStrategyID(), kNone)
        << "an unchecked group clears it";
    // Unchecking Lobby cleared this channel too. Strategy 8 is given back so that the deletion of
    // strategy 7 below has a channel of another strategy to leave alone.
    m_model->initTreeForAlarmCOnfigStategyIDs({{200, 8}});

    m_model->ClearInitTree();
    EXPECT_EQ(checkOf(QStringLiteral("Door-01"), role), kUnchecked);
    EXPECT_EQ(checkOf(QStringLiteral("root"), role), kUnchecked);
    EXPECT_EQ(channel(QStringLiteral("Door-01"))->getAlarmStrategyID(), 7u)
        << "clearing keeps the strategies";

    // Only holders of strategy 7 lose it and get the mark -1. 'Lobby cams 1' keeps 8, and Door-02,
    // which had already been taken out by its uncheck, keeps the mark 0.
    m_model->delTreeForAlarmStategyID(7);
    for (const char *name : {"Door-01", "Door-03", "Cams-01"}) {
        EXPECT_EQ(channel(QString::fromLatin1(name))->getAlarmStrategyID(), kNone) << name;
        EXPECT_EQ(channel(QString::fromLatin1(name))->getStrategyMark(), -1) << name;
    }
    EXPECT_EQ(channel(QStringLiteral("Lobby cams 1"))->getAlarmStrategyID(), 8u);
    EXPECT_EQ(channel(QStringLiteral("Door-02"))->getStrategyMark(), 0);
}

TEST_F(GroupTreeChecks, AStoppedPlaybackWindowTakesOutTheEntryOfItsDeviceAndChannel)
{
    givenTree();
    // Entries in list order: Door ch 0, Cams ch 1, Cams ch 0, Door ch 1, Cams ch 2.
    const QStringList ticked{"Door-01", "Cams-02", "Cams-01", "Door-02", "Cams-03"};
    // Channel numbers count from zero, so Cams with number 1 means Cams-02. Door with number 0
    // takes out Door-01 but leaves Cams-01, which has the same number on the other device. Number
    // 9 is not in the list and changes nothing, while -1 takes out all entries of the device.
    const struct
    {
        const char *why;
        bool cams;
        int channelNo;
        QStringList left;
    } cases[] = {
        {"the entry at the second place", true, 1, {"Door-01", "Cams-01", "Door-02", "Cams-03"}},
        {"the same number on the other device stays", false, 0, {"Cams-02", "Cams-01", "Door-02", "Cams-03"}},
        {"a number nobody plays", true, 9, ticked},
        {"every entry of the device", true, -1, {"Door-01", "Door-02"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty list and ticks the same five channels in the same order,
        // so the expected remainder also proves that the order is kept.
        m_model->resetPlaybackCheckLs();
        for (const QString &name : ticked)
            ASSERT_TRUE(check(name, kChecked, kxTreeModel::PlaybackCheckRole));
        m_model->removePbCkChannel(int(c.cams ? m_cams : m_door), c.channelNo);
        EXPECT_EQ(names(m_model->getPlaybackCheckLs()), c.left);
    }
}

// Picture playback also keeps to one device, but unlike the face check it doesn't refuse a channel
// of another device: the new choice replaces the old one.
TEST_F(GroupTreeChecks, PicturePlaybackHoldsOneDevice)
{
    givenTree();
    const int role = kxTreeModel::PicturePlaybackCheckRole;
    EXPECT_FALSE(check(cam(1), kChecked, role)) << "a channel without device entry";
    EXPECT_EQ(m_model->getSelPicDev(), nullptr);

    DeviceIteminfo cams;
    DeviceIteminfo door;
    // Gives each channel the entry of its device. Until then a check under this role is refused,
    // as the first expectation shows.
    for (kxChannelData *c : m_model->getmChannel())
        c->setDevice(c->getDevID() == m_cams ? &cams : &door);
    QSignalSpy views(m_model.get(), &kxTreeModel::UpdataImagePlayView);
    ASSERT_TRUE(check(QStringLiteral("Door-03"), kChecked, role));
    ASSERT_TRUE(check(QStringLiteral("Door-01"), kChecked, role));
    EXPECT_EQ(m_model->getSelPicDev(), &door);
    // The list starts with 99 to show that the call appends and does not clear. Door-03 was ticked
    // before Door-01, yet the numbers come as 0 and 2.
    QList<int> numbers{99};
    m_model->getPicChNoList(numbers);
    EXPECT_EQ(numbers, (QList<int>{99, 0, 2})) << "appended in id order";

    ASSERT_TRUE(check(cam(5), kChecked, role));
    EXPECT_EQ(checkOf(QStringLiteral("Door-01"), role), kUnchecked) << "the other device's checks go";
    EXPECT_EQ(checkOf(QStringLiteral("Door-03"), role), kUnchecked);
    EXPECT_EQ(m_model->getSelPicDev(), &cams);
    // One signal for each of the three accepted checks. Dropping Door's marks when Cams-05 is
    // chosen sends none of its own, and the refused check came before the spy existed.
    EXPECT_EQ(views.count(), 3);
    m_model->resetImagePlaybackCheckLs();
    EXPECT_EQ(m_model->getSelPicDev(), nullptr);
}

// Follows recording plans through loading, editing, saving, a change of rights and deletion. The
// stages share one tree, and the recorder's calls are cleared between them so that each comparison
// sees only its own stage.
TEST_F(GroupTreeChecks, LocalRecordPlansFollowTheChecksAndTheScheduleRight)
{
    givenTree();
    RecorderCalls recorder;
    const int role = kxTreeModel::LocalRecordCheckRole;
    // The account comes before the plans are loaded, because loading already looks at the right:
    // Door-03 keeps its plan id 5 but is neither checked nor started.
    givenAccountWithout(KXChannelRight::LocalRecordSchedule, {"Door-03"});
    const auto id = [this](const char *name) { return item(QString::fromLatin1(name))->getID(); };

    m_model->initTreeForRecordStategyIDs({{id("Door-01"), 5, true, true},
                                          {id("Door-03"), 5, true, true},
                                          {id("Cams-01"), 6, true, false},
                                          {9999, 5, true, true}});
    EXPECT_EQ(recorder.calls, QStringList{"reload"});
    EXPECT_EQ(channel(QStringLiteral("Door-01"))->getLocalRecPlanCheck(), kChecked);
    EXPECT_TRUE(channel(QStringLiteral("Door-01"))->isRecordStarted());
    EXPECT_EQ(channel(QStringLiteral("Door-03"))->getLocalRecordPlanID(), 5);
    EXPECT_EQ(channel(QStringLiteral("Door-03"))->getLocalRecPlanCheck(), kUnchecked) << "without the right";
    EXPECT_FALSE(channel(QStringLiteral("Door-03"))->isRecordStarted());
    const QRegExp door(QStringLiteral("Door"));
    // Both names match the pattern "Door", so the different answers come from the filter kind and
    // the right, not from the name.
    EXPECT_TRUE(channel(QStringLiteral("Door-01"))->compare(door, kxItemData::FilterLocalRecord));
    EXPECT_FALSE(channel(QStringLiteral("Door-03"))->compare(door, kxItemData::FilterLocalRecord))
        << "the record-plan filter hides what the user may not schedule";

    // Makes plan 5 the current one and checks exactly its members, Door-01 and Door-03. Door-03
    // doesn't count for the group without the right, so Door has one of two counted channels
    // checked and is partial.
    m_model->updateTreeForLocalRecordStategyID(5);
    EXPECT_EQ(m_model->getCurLocalRecordPlanID(), 5);
    for (kxChannelData *c : m_model->getmChannel()) {
        const bool member = c->getLocalRecordPlanID() == 5;
        EXPECT_EQ(c->getLocalRecordCheck(), member ? kChecked : kUnchecked) << c->itemName().toStdString();
    }
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kPartly) << "Door-02 is unchecked";

    // The operator unticks Door-01 and ticks Door-02 and Cams-01 (plan 6), then saves.
    recorder.calls.clear();
    ASSERT_TRUE(check(QStringLiteral("Door-01"), kUnchecked, role));
    ASSERT_TRUE(check(QStringLiteral("Door-02"), kChecked, role));
    ASSERT_TRUE(check(QStringLiteral("Cams-01"), kChecked, role));
    QList<quint64> changed;
    QMap<quint64, kxChannelData *> checked;
    // Fills both containers. The first gets the channels that had a plan before the save, Cams-01
    // with 6 and Door-01 and Door-03 with 5; Door-02 had none and is left out. The second gets the
    // channels checked now, including Door-03 despite its missing right.
    m_model->SaveCurRecordStategy(changed, checked);
    EXPECT_EQ(recorder.calls, (QStringList{"row:Cams-01:10", "stop:Door-01", "row:Door-02:10"}))
        << "in id order; Door-03 (no right) gets no recorder row";
    EXPECT_EQ(changed, (QList<quint64>{id("Cams-01"), id("Door-01"), id("Door-03")}));
    EXPECT_EQ(checked.keys(), (QList<quint64>{id("Cams-01"), id("Door-02"), id("Door-03")}));
    EXPECT_EQ(channel(QStringLiteral("Door-01"))->getLocalRecordPlanID(), -1);
    EXPECT_EQ(channel(QStringLiteral("Door-01"))->getStrategyMark(), -1);
    // Cams-01 moves from plan 6 to plan 5 and is marked 1 as taken in, whereas Door-01 has left
    // its plan and holds -1 for both plan and mark.
    EXPECT_EQ(channel(QStringLiteral("Cams-01"))->getLocalRecordPlanID(), 5);
    EXPECT_EQ(channel(QStringLiteral("Cams-01"))->getStrategyMark(), 1);

    // The account loses the right on Door-01 and Door-02 and gets it on Door-03.
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kPartly);
    givenAccountWithout(KXChannelRight::LocalRecordSchedule, {"Door-01", "Door-02"});
    recorder.calls.clear();
    // Applies the changed rights to the recorder without a new save. Cams-01 and Door-03 are in
    // plan 5 and may be scheduled, so they get rows; Door-02 is in the plan too but has lost the
    // right, so it is stopped.
    m_model->AddOrDelChnForPermission();
    // Rows are compared in full, but stops only by name, because channels outside a plan are
    // stopped as well and make that list long.
    EXPECT_EQ(recorder.calls.filter(QStringLiteral("row:")),
              (QStringList{"row:Cams-01:10", "row:Door-03:10"}));
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("stop:Door-02")));
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("stop:Door-01"))) << "every channel outside a plan";
    EXPECT_EQ(checkOf(QStringLiteral("Door"), role), kChecked) << "only Door-03 counts now";

    recorder.calls.clear();
    // All three members are stopped, including Door-02, which no longer has the right. Cams-01
    // left plan 6 at the save, so afterwards no channel holds a plan at all.
    m_model->delTreeForLocalRecordStategyID(5);
    EXPECT_EQ(recorder.calls, (QStringList{"stop:Cams-01", "stop:Door-02", "stop:Door-03"}));
    for (kxChannelData *c : m_model->getmChannel()) {
        EXPECT_EQ(c->getLocalRecordPlanID(), -1) << c->itemName().toStdString();
        EXPECT_EQ(c->getLocalRecordCheck(), kUnchecked) << c->itemName().toStdString();
    }
}

// Deleting a channel must also take it out of the lists that hold it: remote playback, local
// playback and the face selection.
TEST_F(GroupTreeChecks, DeletedChannelsLeaveTheCheckLists)
{
    givenTree();
    for (const char *name : {"Cams-01", "Cams-02"}) {
        ASSERT_TRUE(check(QString::fromLatin1(name), kChecked, kxTreeModel::PlaybackCheckRole));
        ASSERT_TRUE(check(QString::fromLatin1(name), kChecked, kxTreeModel::LocalPlaybackCheckRole));
    }
    ASSERT_TRUE(check(QStringLiteral("Door-01"), kChecked, kxTreeModel::FaceDevCheckRole));

    m_model->delChannel(item(QStringLiteral("Cams-01"))->getID());
    m_model->delChannel(item(QStringLiteral("Door-01"))->getID());
    EXPECT_EQ(names(m_model->getPlaybackCheckLs()), QStringList{"Cams-02"});
    EXPECT_EQ(names(m_model->getLocalPlaybackCheckLs()), QStringList{"Cams-02"});
    // While Door-01 was in the face selection, a channel of Cams would have been refused, so
    // acceptance here shows that the entry is gone.
    EXPECT_TRUE(check(QStringLiteral("Cams-02"), kChecked, kxTreeModel::FaceDevCheckRole))
        << "the face list no longer holds the deleted channel of the other device";
    // The resets clear the marks of the channels still listed, so they must work after a deletion
    // with Cams-02 as the one entry left.
    m_model->resetPlaybackCheckLs();
    m_model->resetLocalPlaybackCheckLs();
    EXPECT_EQ(checkOf(QStringLiteral("Cams-02"), kxTreeModel::PlaybackCheckRole), kUnchecked);
}
