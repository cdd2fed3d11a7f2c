// What the device entries' reports change in the group tree: channel states by number, the link state,
// the group icon, the live cells reopened after a login and the e-map marks; and the device's own rights
// on the channels of an own device.
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "support/RecordingCell.h"
#include "support/TreeFixture.h"

namespace {

// Each test sets the fields of a DeviceIteminfo by hand, as a login or a link report would leave
// them, hands it to the tree model and reads the effect back from the model's channels and group.
// SetUp stores a device with four channels before it loads the model, so the tree already holds
// them, and the entry is tied to them by device and group id. Channel numbers start at 0. The
// rights test at the end needs neither tree nor database and asks about a channel and device built
// on the spot.
class ChannelStates : public kxdev_test::TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        deviceId = addDevice(QStringLiteral("Hall"), 4);
        ASSERT_NE(deviceId, 0u);
        model = loadModel();
        entry = std::make_unique<DeviceIteminfo>(true);
        entry->m_nDevID = deviceId;
        // The group test looks its group up by this id, so it is read from the stored device row
        // instead of being assumed.
        entry->m_nGroupID = sql(QStringLiteral("SELECT GroupID FROM TDevice WHERE ID = %1").arg(deviceId)).toULongLong();
        entry->m_nDevType = DeviceIteminfo::kIpCameraType; // every channel as the device is
    }
    void TearDown() override
    {
        // The look-up is static and one test registers a lambda that captures its own locals, so
        // it is emptied before those could be used again.
        KXLiveCell::setLookup({});
        entry.reset();
        model.reset();
        TreeTest::TearDown();
    }
    // The online channel numbers of the device in the group tree.
    QList<int> onlineChannels() const
    {
        QList<kxChannelData *> channels;
        // -1 asks for all channels of the device; channel() below passes a single number instead.
        model->getChsForDev(deviceId, channels, -1);
        QList<int> out;
        for (const kxChannelData *channel : qAsConst(channels))
            if (channel->isOnline())
                out << int(channel->m_nChannelNo);
        // Sorting keeps the comparison independent of the order in which the tree returns the
        // channels.
        std::sort(out.begin(), out.end());
        return out;
    }
    kxChannelData *channel(int number) const
    {
        QList<kxChannelData *> channels;
        model->getChsForDev(deviceId, channels, number);
        // Gives null when the device has no channel with this number.
        return channels.value(0, nullptr);
    }

    quint64 deviceId = 0;
    std::unique_ptr<kxTreeModel> model;
    std::unique_ptr<DeviceIteminfo> entry;
};

TEST_F(ChannelStates, ReportsReachTheChannelsTheyName)
{
    struct Step
    {
        const char *why;
        bool deviceOnline;
        int linkState;
        int channelNo;
        bool byChannelState;
        QList<int> online;
    };
    // The steps share one model, so each starts from what the previous one left and their order
    // matters. The third step takes channel 1 out of {0, 1, 2, 3} and leaves {0, 2, 3}. In the
    // last two the online flag contradicts the link state on purpose: link state 2 clears every
    // channel although the device is online, and 0 sets them all although it is not.
    const Step steps[] = {
        {"one channel by its state", true, 0, 3, true, {3}},
        {"every channel by its state", true, 0, -1, true, {0, 1, 2, 3}},
        {"a lost device, one channel", false, 2, 1, true, {0, 2, 3}},
        {"by the link state: failed", true, 2, -1, false, {}},
        {"by the link state: connected", false, 0, -1, false, {0, 1, 2, 3}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        entry->m_bOnline = step.deviceOnline;
        entry->m_nLinkState = step.linkState;
        model->updateChStates(entry.get(), step.channelNo, step.byChannelState, 0);
        EXPECT_EQ(onlineChannels(), step.online);
    }
}

TEST_F(ChannelStates, GroupIconFollowsTheLogin)
{
    kxGroupData *group = model->getGroupByGrpID(entry->m_nGroupID);
    ASSERT_NE(group, nullptr);
    struct Case
    {
        int connectStatus;
        bool online;
        int groupStatus;
    };
    // Only connect status 1 together with the online flag gives the online icon. The first case
    // switches it on, so the second proves that it goes back; the last two show that neither
    // another status nor the flag alone raises it.
    const Case cases[] = {{1, true, kxGroupData::Online},
                          {1, false, kxGroupData::Offline}, // logged out after a login
                          {5, false, kxGroupData::Offline},
                          {2, true, kxGroupData::Offline}};
    for (const Case &c : cases) {
        entry->m_nConnectStatus = c.connectStatus;
        entry->m_bOnline = c.online;
        model->updateGrpIconStatusForDev(entry.get());
        EXPECT_EQ(group->getGroupStatus(), c.groupStatus) << c.connectStatus << ' ' << c.online;
    }
}

TEST_F(ChannelStates, OnlyCellsBoundToTheDevicesChannelsReopen)
{
    model->openPreviewForChLogin(entry.get()); // no look-up registered: nothing to reopen
    kxdev_test::RecordingCell bound;
    const kxChannelData *second = channel(1);
    ASSERT_NE(second, nullptr);
    KXLiveCell::Lookup lookup;
    // Answers with the cell for channel 1 and with null for the other three, so a login of this
    // device may start exactly one cell.
    lookup.byItem = [&](const kxChannelData *ch) -> KXLiveCell * { return ch == second ? &bound : nullptr; };
    KXLiveCell::setLookup(lookup);
    model->openPreviewForChLogin(entry.get());
    EXPECT_EQ(bound.starts(), 1);
    DeviceIteminfo other;
    // The id after the stored device's belongs to no device in this tree, so the count must stay
    // at 1.
    other.m_nDevID = deviceId + 1;
    model->openPreviewForChLogin(&other);
    EXPECT_EQ(bound.starts(), 1) << "another device's login";
}

TEST_F(ChannelStates, EmapMarksOnlyTheListedKnownChannels)
{
    // 999999 is the id of no channel here; it must be passed over without disturbing the mark on
    // channel 2.
    model->updateChannelInMap({channel(2)->getID(), 999999});
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(channel(ch)->isOnMap(), ch == 2) << ch;
}

TEST(ChannelRightsOfTheDevice, OwnDevicesGrantWhatTheirLoginAnswerGrants)
{
    struct Case
    {
        const char *why;
        int factory;
        QJsonObject answer;
        KXChannelRight right;
        int channel;
        bool allowed;
    };
    // 5 is binary 101, so the mask covers channels 0 and 2 but not 1. The account's own flag is
    // needed as well: the same mask without UserPreview grants nothing.
    const QJsonObject preview{{QStringLiteral("PreviewChannel"), 5}, {QStringLiteral("UserPreview"), true}};
    // An empty answer refuses live view on an own device (factory 0) but not on factory 3, and a
    // right that the device does not manage is allowed regardless. Channels from 32 on are looked
    // up in the _Ex array: for channel 33 the first element counts, with bit 33 - 32 = 1, and the
    // value 2 has exactly that bit set.
    const Case cases[] = {
        {"an ONVIF camera keeps no rights", 3, {}, KXChannelRight::Liveview, 0, true},
        {"an own device before its login", 0, {}, KXChannelRight::Liveview, 0, false},
        {"not a right of the device", 0, {}, KXChannelRight::LocalRecordSchedule, 0, true},
        {"preview bit 0", 0, preview, KXChannelRight::Liveview, 0, true},
        {"preview bit 1 not set", 0, preview, KXChannelRight::Liveview, 1, false},
        {"preview bit 2", 0, preview, KXChannelRight::Liveview, 2, true},
        {"preview mask, playback asked", 0, preview, KXChannelRight::Playback, 0, false},
        {"the mask without the account's right",
         0,
         {{QStringLiteral("PreviewChannel"), 5}},
         KXChannelRight::Liveview,
         0,
         false},
        {"download is the backup right",
         0,
         {{QStringLiteral("BackupChannel"), 1}, {QStringLiteral("UserBackup"), true}},
         KXChannelRight::DownRecord,
         0,
         true},
        {"PTZ past channel 31",
         0,
         {{QStringLiteral("PtzControlChannel_Ex"), QJsonArray{2}}, {QStringLiteral("UserPtzControl"), true}},
         KXChannelRight::PTZCtrl,
         33,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DeviceIteminfo device;
        device.m_nFactoryType = c.factory;
        device.m_jsonLoginRsp = c.answer;
        kxChannelData channel;
        channel.setDevice(&device);
        channel.m_nChannelNo = quint64(c.channel);
        EXPECT_EQ(KXChannelRights::allows(c.right, &channel), c.allowed);
    }
    kxChannelData orphan;
    EXPECT_FALSE(KXChannelRights::allows(KXChannelRight::Liveview, &orphan)) << "no device, no right";
}

} // namespace
