// The device entry against devsim through its own device object and the real dispatch: login and
// connection states, the channel count decisions, the coalesced status query, the firmware upgrade
// notices, the disk alarm row and the P2P ID check of the device-information answer.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/EagerAlarm.h"
#include "alarms/KXAlarms.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "devices/KXDeviceUpdateDialog.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXKitServices.h"
#include "devices/KXLiveCell.h"
#include "widgets/Model_MsgHelper.h"
#include "settings/QDevDataEvent.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxDevWrap.h"
#include "kxcommon/TimeScale.h"
#include "support/DevsimDevice.h"
#include "support/LogFileCapture.h"
#include "support/TreeFixture.h"
#include "support/WrapProbe.h"

namespace {

using kxdev_test::DevsimDevice;
using kxdev_test::drainEvents;
using kxdev_test::RecordingCell;
using kxdev_test::waitFor;

// Sets the shared time scale divisor for as long as the object lives, so a test's waits run
// shorter. The destructor sets 1 and not the earlier value, so a second guard inside the first
// would end the first one's scaling as well.
class ScaledTime
{
public:
    explicit ScaledTime(uint32_t divisor) { kxcommon::setTimeScaleDivisor(divisor); }
    ~ScaledTime() { kxcommon::setTimeScaleDivisor(1); }
};

// What the alarms subsystem is given as immediate alarms; the rest of it is not this test's.
class AlarmList : public KXAlarms
{
public:
    // Filled directly inside inSertAlarmList, so a test that calls the entry's code itself can
    // read its row without waiting.
    QList<EagerAlarm> rows;
    void addAlarm(DeviceIteminfo *, const AlarmCache &, KXSqlStatement &) override {}
    void processDelGroupChannel(kxChannelData *) override {}
    void processDelRealDev(DeviceIteminfo *) override {}
    void inSertAlarmList(const EagerAlarm &alarm) override { rows.append(alarm); }
    void addAlarmConfig(kxDataBase *, const QList<kxChannelData *> &) override {}
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() override { return {}; }
};

// The device type devsim answers for the system information (502) of a store without it (its layout's
// sample; the sample's P2P identity is empty, so devsims never claim one identity between them).
constexpr char kSampleType[] = "N16-4K";

// A store whose system information names this type and P2P identity.
std::string systemInfoStore(const char *type, const char *p2pId)
{
    // The first two bytes hold the record's own size, low byte first: 700 is 0x02BC, so info[0] is
    // 0xBC and info[1] is 0x02. The rest stays zero until the two texts are written.
    QByteArray info(700, '\0');
    info[0] = char(700 & 0xFF);
    info[1] = char(700 >> 8);
    // Replacing exactly as many bytes as the text has keeps the record at 700 bytes, and the zero
    // bytes behind the text end it. The type starts at 45 and the identity at 340, so a type of
    // 295 bytes or more would run into the identity.
    info.replace(45, int(qstrlen(type)), type);
    info.replace(340, int(qstrlen(p2pId)), p2pId);
    return R"({"params": {"502": {"struct": ")" + info.toHex().toStdString() + R"(", "elements": []}}})";
}

// The device entry with the group tree and the devices model it tells: a database with the device
// "Hall" (its own group), the group tree loaded from it.
class DeviceEntry : public kxdev_test::TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        // The device must be in the database before loadModel() reads it. Its group number is read
        // back because setRows() and givenNewEntry() put it into the channels and the entry they
        // make.
        hallId = addDevice(QStringLiteral("Hall"), 1);
        ASSERT_NE(hallId, 0u);
        hallGroup = sql(QStringLiteral("SELECT GroupID FROM TDevice WHERE ID = %1").arg(hallId)).toULongLong();
        groups = loadModel();
        setRows({}); // a device whose channels are not known yet
        devices = std::make_unique<KXEquipmentModel>();
        // The current sources are read, changed in two places and set again, so the other
        // callbacks stay as they were. The lambdas look into the unique_ptrs on each call, so they
        // follow whatever model the fixture holds at that moment.
        KXItemSources sources = KXItemSources::get();
        sources.groupModel = [this] { return groups.get(); };
        sources.deviceList = [this]() -> KXDeviceList * { return devices.get(); };
        KXItemSources::set(sources);
        KXAlarms::setInstance(&alarmList);
        KXLiveCell::Lookup everyChannel; // a live cell bound to every channel
        everyChannel.byItem = [this](const kxChannelData *) -> KXLiveCell * { return &cell; };
        KXLiveCell::setLookup(everyChannel);
        // Stands in for the dialog: the request is recorded first, then answered before the maker
        // returns, so the code that opened it has its choice at once. With answerDialog 1 the
        // answer is true, with 0 it is false, and with -1 no answer is given.
        registerDeviceUpdateDialogMaker([this](const KXDeviceUpdateRequest &request) {
            dialogs.append(request);
            if (request.answer && answerDialog >= 0)
                request.answer(answerDialog == 1);
        });
    }
    void TearDown() override
    {
        // The entry goes first, while the models, the alarm list and the cell lookup it can reach
        // are still registered. The two source callbacks are cleared before the models they point
        // to are destroyed, and the database goes last with the base class.
        entry.reset();
        registerDeviceUpdateDialogMaker(nullptr);
        KXLiveCell::setLookup({});
        KXAlarms::setInstance(nullptr);
        KXItemSources sources = KXItemSources::get();
        sources.groupModel = nullptr;
        sources.deviceList = nullptr;
        KXItemSources::set(sources);
        devices.reset();
        groups.reset();
        UnInitXmlLanguage();
        TreeTest::TearDown();
    }

    // The device's channel items of the group tree: number and name.
    QMap<int, QString> rows() const
    {
        QList<kxChannelData *> channels;
        groups->getChsForDev(hallId, channels, -1);
        // The map sorts by channel number, so keys() compares directly with an ascending list. Two
        // items with the same number would fall together into one here; storedRows() would still
        // show both rows.
        QMap<int, QString> out;
        for (const kxChannelData *channel : qAsConst(channels))
            out.insert(int(channel->m_nChannelNo), channel->itemName());
        return out;
    }
    // The device's channel rows as stored: "number name" each, by number.
    QStringList storedRows() const
    {
        // The rows come back as one text with a line for each. Skipping empty parts makes a device
        // without channels an empty list and not a list holding one empty string, which the size
        // comparisons count on.
        return sql(QStringLiteral("SELECT NO || ' ' || Name FROM TGroupChannel WHERE DeviceID = %1 ORDER BY NO")
                       .arg(hallId))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Replaces the device's channels of the group tree (and their rows) by these.
    void setRows(const QMap<int, QString> &wanted)
    {
        // The channels are collected before the first one is deleted, so the loop walks its own
        // list and not the tree that delChannel() changes.
        QList<kxChannelData *> channels;
        groups->getChsForDev(hallId, channels, -1);
        for (kxChannelData *channel : qAsConst(channels))
            groups->delChannel(channel->getID());
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            auto *channel = new kxChannelData;
            channel->m_nDeviceID = hallId;
            channel->m_nGroupID = hallGroup;
            channel->m_nChannelNo = quint64(it.key());
            channel->m_nStreamType = 1;
            channel->setTreeItemName(it.value());
            // A failed ASSERT in a helper returns from the helper alone: the calling test would
            // run on with just the channels added up to here.
            ASSERT_TRUE(groups->addChannel(channel, true));
        }
    }
    // Whether every group-tree channel of the device and its group show online.
    bool shownOnline() const
    {
        // With no channels the loop finds nothing offline and the group's status alone decides, so
        // a test should check rows() first. A group that is not found counts as not online.
        QList<kxChannelData *> channels;
        groups->getChsForDev(hallId, channels, -1);
        for (const kxChannelData *channel : qAsConst(channels))
            if (!channel->isOnline())
                return false;
        const kxGroupData *group = groups->getGroupByGrpID(hallGroup);
        return group && group->getGroupStatus() == kxGroupData::Online;
    }

    // An entry of the device list for the devsim (started with options), logged in by address.
    void givenNewEntry()
    {
        // Replaces an earlier entry, and with it the state a test may have relied on, such as the
        // analogue count known from the last login. Password and port stay unset, since
        // givenLoggedIn() fills them in once devsim is running.
        entry = std::make_unique<DeviceIteminfo>(true);
        entry->m_nDevID = hallId;
        entry->m_nGroupID = hallGroup;
        entry->m_strName = QStringLiteral("Hall");
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_strUser = QStringLiteral("admin");
        // The spies are made before login() so that they see the first "connecting" status too.
        // They are new for each entry, so their counts start at 0; the one on the devices model is
        // renewed for the same reason.
        statuses = std::make_unique<QSignalSpy>(entry.get(), &DeviceIteminfo::sendConnectStatus);
        told = std::make_unique<QSignalSpy>(devices.get(), &KXEquipmentModel::devConnectStatusChange);
        logouts = std::make_unique<QSignalSpy>(entry.get(), &DeviceIteminfo::DevLogout);
    }
    // A fresh devsim (its request log emptied) and a login of the entry (made when there is none).
    bool givenLoggedIn(std::vector<std::string> options,
                       const QString &password = QStringLiteral("Secret-42"))
    {
        // The log is removed before devsim starts, so requestCount() counts the requests of this
        // run and not those of an earlier case.
        QFile::remove(dev.path(QStringLiteral("requests.log")));
        if (!dev.startDevsim(std::move(options)))
            return false;
        // An existing entry is used again together with what it remembers. A test that needs a
        // clean start resets the entry first, and one that needs spies or filters in place before
        // the login calls givenNewEntry() itself.
        if (!entry)
            givenNewEntry();
        entry->m_strPassword = password;
        entry->m_nPort = quint16(dev.port());
        entry->login(true);
        // True means that the attempt has settled, not that it succeeded: a refused password
        // returns true as well. Callers therefore look at lastStatus() next.
        return whenConnectionSettled();
    }
    // The entry's own system information query after the login has been answered, so a test's own answer
    // cannot be overtaken by it.
    bool whenInformationAnswered()
    {
        // Works only with a store that names no type of its own: with "N9-8K" in the store the
        // wait would run out. An entry that already holds the sample type returns at once.
        return waitFor([&] { return entry->m_strEquipmentType == QLatin1String(kSampleType); });
    }
    // The first status after "connecting" (code 0) has come.
    bool whenConnectionSettled()
    {
        // Only statuses that arrive after this line count, so no events may be processed between
        // login() and this call, or the settling one could be missed. For example, with 2 statuses
        // already recorded and the codes 0 and 1 following, the scan starts at index 2, passes
        // over the 0 and settles at index 3.
        const int before = statuses->count();
        settledAt = -1;
        return waitFor([&] {
            for (int i = before; i < statuses->count(); ++i)
                if (statuses->at(i).at(0).toInt() != 0) {
                    // An index into the statuses spy, not a copy, so it loses its meaning once
                    // givenNewEntry() replaces the spy.
                    settledAt = i;
                    return true;
                }
            return false;
        });
    }
    // The status that settled the last wait (new attempts may follow a lost connection).
    QList<QVariant> lastSettled() const
    {
        // Without a settled status this gives code 0, so a comparison with 1 fails cleanly and
        // at() is not called with -1.
        return settledAt >= 0 ? statuses->at(settledAt) : QList<QVariant>{0, false, 0};
    }
    int lastStatus() const { return lastSettled().at(0).toInt(); }
    int requestCount(unsigned main, int sub) const { return dev.requests(main, sub).size(); }
    // Every request the worker queued before now has been sent once this one has reached devsim.
    void flushWorker()
    {
        // A fence: the worker sends its queue in order, so once one more 612 request is in
        // devsim's log, the requests queued earlier are there too. This holds while nothing else
        // sends 612 at the same time, and it needs a device object, so the entry must be logged
        // in.
        const int fences = requestCount(890, 612);
        kxDevWrap::getDevWrap()->postSimpleMsgToDev(0, entry->m_pDev->deviceHandle(), 0, 612, nullptr);
        ASSERT_TRUE(waitFor([&] { return requestCount(890, 612) > fences; }));
    }

    // Members are destroyed in reverse order, so devsim, declared first, outlives the entry and
    // its spies even where TearDown() has not reset them.
    DevsimDevice dev;
    quint64 hallId = 0;
    quint64 hallGroup = 0;
    std::unique_ptr<kxTreeModel> groups;
    std::unique_ptr<KXEquipmentModel> devices;
    AlarmList alarmList;
    // Bound when the fixture is built, so alarmList has to stay declared above it.
    QList<EagerAlarm> &alarms = alarmList.rows;
    // One cell answers for all channels, so its counts add up over them: 4 channels that are each
    // opened once give 4 starts.
    RecordingCell cell;
    std::unique_ptr<QSignalSpy> told;
    QList<KXDeviceUpdateRequest> dialogs;
    // Read at the moment a dialog is asked for, so a test sets it before the step that may open
    // one.
    int answerDialog = -1; // 1 confirm, 0 cancel, -1 leave the dialog unanswered
    std::unique_ptr<DeviceIteminfo> entry;
    std::unique_ptr<QSignalSpy> statuses;
    std::unique_ptr<QSignalSpy> logouts;
    // Stays -1 when the last wait ran out.
    int settledAt = -1;
};

// Keeps the second number of every parameter-query answer the entry gets.
class QueryAnswers : public QObject
{
public:
    QList<int> results;

protected:
    // The filter runs before the entry handles the event, and returning false lets the entry
    // handle it as usual. Returning true would swallow the answers that the test waits to see
    // processed.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type is compared before the cast because the entry gets other kinds of events too,
        // which are no QDevDataEvent.
        if (event->type() == QEvent::Type(KXEvParamQuery))
            results.append(static_cast<QDevDataEvent *>(event)->m_nParam2);
        return false;
    }
};

TEST_F(DeviceEntry, LoginPublishesOnlineAndAddsTheChannels)
{
    // The entry is made here and not left to givenLoggedIn(), because the event filter and the spy
    // below must be in place before the login starts.
    givenNewEntry();
    QueryAnswers answers;
    entry->installEventFilter(&answers);
    // The signal comes twice in this test, once for the channel count at login and once for the
    // system information answer. Its second argument says whether the row has something new to
    // store.
    QSignalSpy stored(entry.get(), &DeviceIteminfo::updateChannelNumAndDevType);
    dev.writeStore(systemInfoStore("N9-8K", "KX_P2P-0042_A"));
    ASSERT_TRUE(givenLoggedIn({"--kind", "nvr", "--channels", "4"}));
    EXPECT_EQ(lastStatus(), 1);
    EXPECT_FALSE(lastSettled().at(1).toBool()) << "a first login";
    EXPECT_TRUE(entry->m_bOnline);
    EXPECT_EQ(entry->m_nConnectStatus, 1);
    EXPECT_EQ(entry->m_nChannelNum, 4);
    // Channel numbers count from 0 while the default names count from 1, so channel 3 is IP4.
    EXPECT_EQ(rows().value(3), QStringLiteral("IP4_Hall"));
    EXPECT_EQ(storedRows(), QStringList({QStringLiteral("0 IP1_Hall"), QStringLiteral("1 IP2_Hall"),
                                         QStringLiteral("2 IP3_Hall"), QStringLiteral("3 IP4_Hall")}));
    ASSERT_EQ(told->count(), 1);
    EXPECT_EQ(told->first().at(0).toULongLong(), hallId);
    // The logged-in status comes before the devices' channel status answer, so the channels may
    // still show offline at this point and the test has to wait.
    EXPECT_TRUE(waitFor([&] { return shownOnline(); })) << "the channels show online after their status answer";
    EXPECT_EQ(cell.starts(), 4) << "each channel's cell reopened";
    EXPECT_FALSE(entry->m_strLastLogin.isEmpty());
    // The entry's device query after the login, beside the device layer's own: remote channels, then the
    // whole status.
    EXPECT_TRUE(waitFor([&] { return requestCount(890, 611) == 2 && requestCount(890, 610) >= 2; }))
        << dev.requests(890).join(QLatin1Char('\n')).toStdString();
    const DevRemoteRights rights = entry->getDevRemoteRights();
    EXPECT_TRUE(rights.allows(DevRemoteRights::liveView, 3)) << "devsim grants every right";
    // Then the system information query (the first structure only), whose answer the entry keeps: the
    // device type, and the P2P identity exactly as the device gives it (an underscore included).
    ASSERT_TRUE(waitFor([&] { return !answers.results.isEmpty() && stored.count() == 2; }));
    // One answer, with 0 as its second number, was delivered to the entry. The wait above also
    // requires the second store signal, so the fields checked below have already been filled from
    // that answer.
    EXPECT_EQ(answers.results, QList<int>{0});
    EXPECT_EQ(dev.requests(211, 502).size(), 1);
    EXPECT_TRUE(dev.requests(211, 803).isEmpty()) << "the second structure is not asked";
    EXPECT_EQ(entry->m_strEquipmentType, QStringLiteral("N9-8K"));
    EXPECT_EQ(entry->m_strP2PID, QStringLiteral("KX_P2P-0042_A"));
    EXPECT_TRUE(entry->m_bHasP2PID);
    EXPECT_TRUE(stored.last().at(1).toBool()) << "a new identity: the devices model stores the row";
}

TEST_F(DeviceEntry, WrongPasswordLogsTheDeviceOut)
{
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}, QStringLiteral("wrong")));
    EXPECT_EQ(lastStatus(), 5);
    EXPECT_FALSE(lastSettled().at(1).toBool()) << "never logged in before";
    // This is account mode, where the refusal drops the device object and sends DevLogout. In
    // device-login mode the same refusal leaves the object in place, as
    // DeviceLoginModeTellsOfALostConnectionOnlyAfterASuccess checks.
    EXPECT_EQ(entry->m_pDev, nullptr) << "a final refusal ends the login";
    EXPECT_TRUE(entry->isNeedCloseAutoLogin());
    ASSERT_EQ(logouts->count(), 1);
    EXPECT_EQ(logouts->first().at(0).toULongLong(), hallId);
    EXPECT_EQ(logouts->first().at(1).toInt(), -1);
    EXPECT_EQ(entry->m_nChannelNum, 0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(told->isEmpty()) << "the device was never shown online";
}

TEST_F(DeviceEntry, LogoutThenLoginLogsInAgain)
{
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
    ASSERT_EQ(lastStatus(), 1);
    // The logout takes effect before it returns: the checks below read the entry, the channels and
    // the group without a wait. The channel items stay in the tree and merely turn offline.
    entry->logout();
    EXPECT_FALSE(entry->m_bOnline);
    EXPECT_EQ(entry->m_pDev, nullptr);
    EXPECT_EQ(entry->m_nLinkState, 1);
    EXPECT_EQ(logouts->count(), 1);
    EXPECT_FALSE(rows().isEmpty());
    QList<kxChannelData *> channels;
    groups->getChsForDev(hallId, channels, -1);
    for (const kxChannelData *channel : qAsConst(channels))
        EXPECT_FALSE(channel->isOnline()) << channel->m_nChannelNo;
    EXPECT_EQ(groups->getGroupByGrpID(hallGroup)->getGroupStatus(), int(kxGroupData::Offline));

    // Called directly and not through givenLoggedIn(), which would start a new devsim. The entry
    // still has its port and password, so this checks that the same device object list and entry
    // can log in again after a logout.
    entry->login(true);
    ASSERT_TRUE(whenConnectionSettled());
    EXPECT_EQ(lastStatus(), 1);
    EXPECT_TRUE(entry->m_bOnline);
}

TEST_F(DeviceEntry, ChannelCountDecisions)
{
    struct Case
    {
        const char *why;
        QList<int> rowsBefore;
        // The count the entry holds before the login, as if read from the devices table. The count
        // in the login answer is compared with it.
        int storedCount;
        std::vector<std::string> devsim;
        QList<int> rowsAfter;
        int countAfter;
    };
    // In the first case the entry knows 4 channels and devsim reports 8, so the channels 4 to 7
    // are added and the count becomes 8. In the last case the reported 0 must not be read as
    // "remove everything": the four rows and the count of 4 stay.
    const Case cases[] = {
        {"a larger count adds the new channels",
         {0, 1, 2, 3},
         4,
         {"--channels", "8"},
         {0, 1, 2, 3, 4, 5, 6, 7},
         8},
        {"a smaller count removes the channels past it",
         {0, 1, 2, 3, 4, 5, 6, 7},
         8,
         {"--channels", "4"},
         {0, 1, 2, 3},
         4},
        {"a count of 0 is no information",
         {0, 1, 2, 3},
         4,
         {"--channels", "4", "--devinfo", "166=00"},
         {0, 1, 2, 3},
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QMap<int, QString> before;
        for (int ch : c.rowsBefore)
            before.insert(ch, QStringLiteral("kept %1").arg(ch));
        // The rows are given names that no default would produce, so a channel that was deleted
        // and made again would be noticed by its name.
        setRows(before);
        givenNewEntry();
        // Set before the login, since the decision is made while the login answer is handled.
        entry->m_nChannelNum = c.storedCount;
        QSignalSpy counts(entry.get(), &DeviceIteminfo::updateChannelNumAndDevType);
        ASSERT_TRUE(givenLoggedIn(c.devsim));
        ASSERT_EQ(lastStatus(), 1);
        EXPECT_EQ(rows().keys(), c.rowsAfter);
        // Removed rows are deleted on the database's own thread.
        EXPECT_TRUE(waitFor([&] { return storedRows().size() == c.rowsAfter.size(); }))
            << storedRows().join('|').toStdString();
        EXPECT_EQ(entry->m_nChannelNum, c.countAfter);
        EXPECT_EQ(rows().value(0), QStringLiteral("kept 0")) << "existing channels keep their names";
        ASSERT_FALSE(counts.isEmpty());
        // The flag follows the count alone: 4 to 8 and 8 to 4 give true, while 4 with a reported 0
        // stays 4 and gives false.
        EXPECT_EQ(counts.first().at(1).toBool(), c.countAfter != c.storedCount);
        // Only new channels get default names: going from 4 to 8, the last one is channel 7 with
        // the name IP8_Hall, in the tree as well as in the database.
        if (c.countAfter > c.storedCount) {
            EXPECT_EQ(rows().value(c.countAfter - 1), QStringLiteral("IP%1_Hall").arg(c.countAfter));
            EXPECT_EQ(storedRows().last(), QStringLiteral("%1 IP%2_Hall").arg(c.countAfter - 1).arg(c.countAfter));
        }
    }
}

TEST_F(DeviceEntry, AnalogueCountChangeRenamesOnlyDefaultNames)
{
    // First login of this run: 2 analogue channels; nothing is renamed, the count was not known before.
    setRows({{0, QStringLiteral("Analog1_Hall")},
             {1, QStringLiteral("Door")},
             {2, QStringLiteral("IP3_Hall")},
             {3, QStringLiteral("IP4_Hall")}});
    // The names set above do not fit 2 analogue channels, where channel 2 would be IP1. That they
    // survive shows that a first login renames nothing, even when the names differ from the
    // defaults.
    ASSERT_TRUE(givenLoggedIn({"--channels", "4", "--devinfo", "245=02"}));
    ASSERT_EQ(lastStatus(), 1);
    EXPECT_EQ(rows().value(2), QStringLiteral("IP3_Hall")) << "no earlier count in this run";
    EXPECT_EQ(entry->m_nAnalogChNum, 2);

    // The device now reports no analogue channels: default names follow, the operator's name stays.
    setRows({{0, QStringLiteral("Analog1_Hall")},
             {1, QStringLiteral("Door")},
             {2, QStringLiteral("IP1_Hall")},
             {3, QStringLiteral("IP2_Hall")}});
    // The entry is kept, not made anew, because it remembers the 2 analogue channels of the last
    // login. The default IP number is the channel number less the analogue count plus 1: channel 2
    // was 2 - 2 + 1 = IP1 and is now 2 - 0 + 1 = IP3. Channel 0 changes from Analog1 to IP1, and
    // Door matches no default and is left alone.
    entry->logout();
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
    ASSERT_EQ(lastStatus(), 1);
    const QMap<int, QString> expected{{0, QStringLiteral("IP1_Hall")},
                                      {1, QStringLiteral("Door")},
                                      {2, QStringLiteral("IP3_Hall")},
                                      {3, QStringLiteral("IP4_Hall")}};
    EXPECT_EQ(rows(), expected);
    const QStringList stored{QStringLiteral("0 IP1_Hall"), QStringLiteral("1 Door"), QStringLiteral("2 IP3_Hall"),
                             QStringLiteral("3 IP4_Hall")};
    // The tree has the new names as soon as the login settles, but the database may follow later,
    // so only this comparison waits.
    EXPECT_TRUE(waitFor([&] { return storedRows() == stored; }))
        << "the new names are stored: " << storedRows().join('|').toStdString();
}

TEST_F(DeviceEntry, StatusRequestsWithinTheWindowMakeOneQuery)
{
    // Must come before the entry is made and logged in, so that the query delay is already the
    // scaled one when the first report starts it.
    ScaledTime fast(10);
    // Three channel status reports (kind 190) of online channels: each asks for a whole-status report.
    QFile lines(dev.path(QStringLiteral("reports.txt")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    for (int ch = 0; ch < 3; ++ch) {
        // Each record is 564 zero bytes except for the channel number in byte 0 and the state in
        // byte 4, so the three reports differ only in their channel.
        QByteArray report(564, '\0');
        report[0] = char(ch);
        report[4] = 2; // online
        lines.write("0 190 " + report.toHex() + '\n');
    }
    lines.close();
    givenNewEntry();
    QSignalSpy asks(entry->m_pParamWrap, &KXDevParamWrap::queryDevStatus);
    // Started by the first request and left alone by the later ones, through the isValid() check.
    // The delay is measured from the first request of the burst.
    QElapsedTimer sinceFirst;
    QObject::connect(entry->m_pParamWrap, &KXDevParamWrap::queryDevStatus, entry.get(), [&sinceFirst] {
        if (!sinceFirst.isValid())
            sinceFirst.start();
    });
    ASSERT_TRUE(
        givenLoggedIn({"--kind", "nvr", "--channels", "4", "--reports", lines.fileName().toStdString()}));
    ASSERT_TRUE(waitFor([&] { return asks.count() == 3; }));
    // The device layer's and the entry's queries after the login, then the timer's.
    ASSERT_TRUE(waitFor([&] { return requestCount(890, 610) >= 3; }));
    // A tenth is allowed for a timer that fires slightly early, as Qt's coarse timers may. A query
    // sent at once for the first report would fall well below this bound.
    EXPECT_GE(sinceFirst.elapsed(), qint64(kxcommon::scaledMs(DeviceIteminfo::kStatusQueryDelayMs)) * 9 / 10);
    // Waits longer than one more full window, so a second timer would have fired by the end of it.
    // The flush then makes sure that its query would be in the log. With one query for each report
    // the count would be 5, two from the login and three more, and not 3.
    drainEvents(int(kxcommon::scaledMs(DeviceIteminfo::kStatusQueryDelayMs)) + 300);
    flushWorker();
    EXPECT_EQ(requestCount(890, 610), 3) << dev.requests(890).join(QLatin1Char('\n')).toStdString();
}

// ---- firmware upgrade notices ---------------------------------------------------------------------

QByteArray httpUpgradeInfo(const char *oldVersion, const char *newVersion)
{
    // A zero-filled record with the old version at 0, the new one at 8 and the device type at 16.
    // A version may have at most 7 characters: with 8, no zero byte would be left to end it before
    // the next field.
    QByteArray record(320, '\0');
    record.replace(0, int(qstrlen(oldVersion)), oldVersion);
    record.replace(8, int(qstrlen(newVersion)), newVersion);
    // The length given must equal the length of the text, here 6. With another number the byte
    // array would grow or shrink and the record would no longer have 320 bytes.
    record.replace(16, 6, "NVR-64");
    return record;
}

std::vector<std::string> httpDevice(const QByteArray &info)
{
    std::vector<std::string> options{"--channels", "4", "--devinfo", "467=02"}; // HTTP upgrade offered
    // With an empty record the option is left out and devsim gives no answer to the upgrade check.
    // ManualCheckWithoutAnswerEndsAfterTheWait uses this.
    if (!info.isEmpty())
        options.insert(options.end(), {"--status-answer", "615=" + info.toHex().toStdString()});
    return options;
}

std::string ftpStore(uint8_t status)
{
    // Byte 4 is the only one that varies: 1 reports a new file and 0 none, as the cases below use
    // it.
    QByteArray record(264, '\0');
    record[4] = char(status);
    return R"({"raw": {"626/0": ")" + record.toHex().toStdString() + R"("}})";
}

const std::vector<std::string> kFtpDevice{"--channels", "4", "--devinfo", "231=40", "--devinfo", "173=01"};

TEST_F(DeviceEntry, AutomaticCheckKeepsAnOfferUntilItIsOpened)
{
    struct Case
    {
        const char *why;
        bool ftp;
        QByteArray httpInfo;
        uint8_t ftpStatus;
        bool offered;
    };
    const Case cases[] = {
        {"HTTP, a newer version", false, httpUpgradeInfo("V1.0.1", "V1.0.2"), 0, true},
        {"HTTP, the same version", false, httpUpgradeInfo("V1.0.1", "V1.0.1"), 0, false},
        {"FTP, a new file", true, {}, 1, true},
        {"FTP, nothing new", true, {}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new entry starts with upgrade state 0. With the old one, the wait for a state other
        // than 0 would end at once on the result of the previous case.
        entry.reset();
        dialogs.clear();
        answerDialog = 1;
        dev.writeStore(ftpStore(c.ftpStatus));
        ASSERT_TRUE(givenLoggedIn(c.ftp ? kFtpDevice : httpDevice(c.httpInfo)));
        ASSERT_TRUE(waitFor([&] { return entry->m_nUpgradeState != 0; })) << "no answer to the check";
        EXPECT_EQ(requestCount(c.ftp ? 626 : 890, c.ftp ? -1 : 615), 1);
        // State 1 stands for an offer that is kept and 2 for an answer without one, while 0 means
        // that no answer has come yet. The wait above therefore ends for both kinds of answer.
        EXPECT_EQ(entry->m_nUpgradeState, c.offered ? 1 : 2);
        EXPECT_TRUE(dialogs.isEmpty()) << "an automatic check shows nothing";

        // This call opens the dialog, and because answerDialog is 1 the maker confirms it before
        // the call returns. It also uses up the offer, which is why the same call on the next line
        // must return false.
        EXPECT_EQ(entry->ishasUpgrade(), c.offered);
        EXPECT_FALSE(entry->ishasUpgrade()) << "shown once";
        if (!c.offered)
            continue;
        ASSERT_EQ(dialogs.size(), 1);
        const KXDeviceUpdateRequest &shown = dialogs.first();
        EXPECT_EQ(shown.ftp, c.ftp);
        EXPECT_EQ(shown.progress, entry.get());
        // There are four lines in both kinds, with empty ones filling up the rest: FTP has one
        // text and HTTP has three, taken from the type and the two versions in the record.
        const QStringList lines = c.ftp ? QStringList{QStringLiteral("Upgrading the device..."), {}, {}, {}}
                                        : QStringList{QStringLiteral("The current device type is NVR-64"),
                                                      QStringLiteral("Current version: V1.0.1"),
                                                      QStringLiteral("New version: V1.0.2"), QString()};
        EXPECT_EQ(shown.labels, lines);
        EXPECT_TRUE(waitFor([&] { return requestCount(320, 0) == 1; })) << "confirm goes to the device";
    }
}

TEST_F(DeviceEntry, ManualCheckShowsTheAnswerAndPassesTheChoice)
{
    struct Case
    {
        const char *why;
        bool ftp;
        int answer;
        unsigned command;
    };
    const Case cases[] = {
        {"HTTP, cancelled", false, 0, 361},
        {"FTP, confirmed", true, 1, 320},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        entry.reset();
        dialogs.clear();
        answerDialog = c.answer;
        dev.writeStore(ftpStore(1));
        ASSERT_TRUE(givenLoggedIn(c.ftp ? kFtpDevice : httpDevice(httpUpgradeInfo("V1", "V2"))));
        // The automatic check has to be over first. Otherwise its late answer could be taken for
        // the answer to the manual check below.
        ASSERT_TRUE(waitFor([&] { return entry->m_nUpgradeState == 1; }));

        entry->upgradeDev(true); // returns once the answer has closed the wait
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_FALSE(dialogs.first().info);
        EXPECT_EQ(dialogs.first().ftp, c.ftp);
        EXPECT_TRUE(waitFor([&] { return requestCount(c.command, 0) == 1; }));
        // The choice must send one command and not the other: with 320 expected this looks for
        // 361, and with 361 expected it looks for 320.
        EXPECT_EQ(requestCount(c.command == 320 ? 361 : 320, 0), 0);
    }
}

TEST_F(DeviceEntry, ManualCheckWithoutAnswerEndsAfterTheWait)
{
    // Shortens the wait limit to a tenth, since this test sits through the whole of it.
    ScaledTime fast(10);
    ASSERT_TRUE(givenLoggedIn(httpDevice({})));
    QElapsedTimer waited;
    waited.start();
    // Blocks until the limit has passed, because devsim was started without an answer for the
    // check. The stopwatch around it shows that the call did wait and did not give up early.
    entry->upgradeDev(true);
    EXPECT_GE(waited.elapsed(), qint64(kxcommon::scaledMs(DeviceIteminfo::kWaitLimitMs)) * 9 / 10);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(requestCount(890, 615), 2) << "the automatic check and the manual one";
}

// ---- disk alarms and the device-information answer ------------------------------------------------

TEST_F(DeviceEntry, DiskReportBecomesAnAlarmRow)
{
    QFile lines(dev.path(QStringLiteral("reports.txt")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    // One report of kind 213 in the same line layout as the status reports above, with the record
    // taken from the shared fixtures.
    lines.write("0 213 " + kxdev_test::reportFixtures().value(QStringLiteral("hdd")).toHex() + '\n');
    lines.close();
    ASSERT_TRUE(
        givenLoggedIn({"--kind", "nvr", "--channels", "4", "--reports", lines.fileName().toStdString()}));
    ASSERT_TRUE(waitFor([&] { return !alarms.isEmpty(); }));
    const EagerAlarm &row = alarms.first();
    EXPECT_EQ(row.alarmTime, QStringLiteral("01-02-2026 03:04:05"));
    EXPECT_EQ(row.devName, QStringLiteral("Hall"));
    EXPECT_EQ(row.alarmKind, QStringLiteral("Disk Alarm"));
    EXPECT_EQ(row.alarmInfo, QStringLiteral("No disk")) << "HddStatus 2";
}

TEST_F(DeviceEntry, DiskStatusTexts)
{
    const std::pair<int, const char *> cases[] = {
        {0, "Disk normal"}, {4, "Disk full"}, {5, "Disk unformatted"}, {7, "Disk error"}};
    // The alarm text needs only the entry's name and the answer, so no login is made and
    // addHddAlarm() is called directly. The row is there when it returns.
    DeviceIteminfo hall(true);
    hall.m_strName = QStringLiteral("Hall");
    for (const auto &c : cases) {
        // Cleared for each case, so the size check shows that one report makes exactly one row.
        alarms.clear();
        hall.addHddAlarm(QJsonObject{{QStringLiteral("HddStatus"), c.first},
                                     {QStringLiteral("AlarmTime"), QStringLiteral("2020-01-02 03:04:05")}});
        ASSERT_EQ(alarms.size(), 1);
        EXPECT_EQ(alarms.first().alarmInfo, QLatin1String(c.second)) << c.first;
        EXPECT_EQ(alarms.first().alarmTime, QStringLiteral("2020-01-02 03:04:05"));
    }
}

// The system information answer (message 502) as the parameter page gives it.
QByteArray systemInfo(const char *p2pId)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("DeviceName"), QStringLiteral("NVR")},
                                     {QStringLiteral("DeviceType"), QStringLiteral("N8-4K")},
                                     {QStringLiteral("SoftwareVer"), QStringLiteral("V3.1")},
                                     {QStringLiteral("P2pUID"), QLatin1String(p2pId)}})
        .toJson(QJsonDocument::Compact);
}

TEST_F(DeviceEntry, ReportedP2PIdIsTakenUnlessAnotherDeviceHasIt)
{
    struct Case
    {
        const char *why;
        int loginType;
        const char *reported;
        const char *otherHas; // P2P ID of the other configured device
        bool takes;
        bool loggedOut;
        bool alarm;
    };
    const Case cases[] = {
        {"nobody has it: taken and stored", 0, "KX-NEW", "KX-OTHER", true, false, false},
        {"the same as stored: nothing changes", 0, "KX-MINE", "KX-OTHER", false, false, false},
        {"another device has it, address login: kept logged in", 0, "KX-OTHER", "KX-OTHER", false, false,
         true},
        {"another device has it, ID login: logged out", 1, "KX-OTHER", "KX-OTHER", false, true, true},
        {"an empty ID changes nothing", 0, "", "KX-OTHER", false, false, false},
    };
    // The rival for the ID. Its device number differs from the entry's, so a match is not simply
    // the device finding itself, and it is handed to the devices model, where the test does not
    // delete it.
    auto *other = new DeviceIteminfo;
    other->m_nDevID = hallId + 1;
    other->m_strName = QStringLiteral("Gate");
    other->m_bVirtual = true; // listed, never logged in
    devices->addDeviceInfo(other);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        entry.reset();
        alarms.clear();
        ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
        ASSERT_TRUE(whenInformationAnswered());
        other->m_strP2PID = QLatin1String(c.otherHas);
        // Set after the entry's own query has been answered, so that answer cannot replace the ID.
        // Both the "same as stored" case and the unchanged ones are compared with this value.
        entry->m_strP2PID = QStringLiteral("KX-MINE");
        // Changed only after an ordinary login by address. The handler reads the type when the
        // answer comes, so an ID login can be played without a P2P service.
        entry->m_nLoginType = c.loginType;
        // Made after the login, so its first signal belongs to the posted answer and not to the
        // channel count.
        QSignalSpy stored(entry.get(), &DeviceIteminfo::updateChannelNumAndDevType);
        // postEvent() takes over the event and deletes it after delivery, so it has to come from
        // new and must not be deleted here.
        QCoreApplication::postEvent(
            entry.get(),
            new QDevDataEvent(KXEvParamQuery, 502, 0, systemInfo(c.reported).constData(), nullptr));
        ASSERT_TRUE(waitFor([&] { return !stored.isEmpty(); }));
        EXPECT_EQ(entry->m_strEquipmentType, QStringLiteral("N8-4K"));
        EXPECT_EQ(entry->m_strP2PID, c.takes ? QLatin1String(c.reported) : QLatin1String("KX-MINE"));
        // The signal comes in all five cases because the device type is new in each. Only its flag
        // depends on the ID: true when KX-NEW is taken, false when KX-MINE stays.
        EXPECT_EQ(stored.first().at(1).toBool(), c.takes) << "the devices model stores the row";
        EXPECT_TRUE(entry->m_bHasP2PID);
        // The conflict alone does not end the connection. With login type 0 the address still
        // leads to the right device, so only the alarm is raised; with type 1 the shared ID was
        // the way in, and the entry is logged out.
        EXPECT_EQ(entry->m_pDev == nullptr, c.loggedOut);
        ASSERT_EQ(alarms.size(), c.alarm ? 1 : 0);
        if (c.alarm) {
            EXPECT_EQ(alarms.first().devName, QStringLiteral("Hall"));
            EXPECT_EQ(alarms.first().alarmKind, QStringLiteral("Device ID Conflict"));
            EXPECT_EQ(alarms.first().alarmInfo, QStringLiteral("The device ID is already used by Gate."));
        }
    }
}

TEST_F(DeviceEntry, UnusableInformationAnswersChangeNothing)
{
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
    ASSERT_TRUE(whenInformationAnswered());
    // A marker that no answer contains, so even an answer that merely emptied the type would be
    // noticed.
    entry->m_strEquipmentType = QStringLiteral("stored");
    QSignalSpy stored(entry.get(), &DeviceIteminfo::updateChannelNumAndDevType);
    // In turn nothing at all, text that does not parse, valid JSON that is not an object, and an
    // object without any of the expected keys.
    for (const char *text : {"", "not json", "[1,2]", "{}"})
        QCoreApplication::postEvent(entry.get(), new QDevDataEvent(KXEvParamQuery, 502, 0, text, nullptr));
    // Nothing is expected to happen, so there is no condition to wait for: the events are
    // delivered and the state is checked afterwards.
    drainEvents();
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(entry->m_strEquipmentType, QStringLiteral("stored"));
}

} // namespace

namespace {

TEST(DeviceEntryRecord, LoginRequestByLoginType)
{
    struct Case
    {
        const char *why;
        int loginType;
        const char *id;
        const char *ipOrId;
        const char *p2pType;
    };
    // Only type 0 puts the address into "ip or id"; the others give the ID, the typed one before
    // the stored one. Type 9 mixes the two: its p2p type falls back to "ip", but it still gets
    // KX-STORED and not the address.
    const Case cases[] = {
        {"by address", 0, "", "192.0.2.7", "ip"},
        {"by the maker's P2P service, stored ID", 4, "", "KX-STORED", "jw"},
        {"by ID, the typed ID wins", 1, "KX-TYPED", "KX-TYPED", "id"},
        {"a variant word not chosen yet", 3, "", "KX-STORED", ""},
        {"outside the table", 9, "", "KX-STORED", "ip"},
    };
    DeviceIteminfo entry;
    entry.m_strAddress = QStringLiteral("192.0.2.7");
    entry.m_nPort = 9000;
    entry.m_strP2PID = QStringLiteral("KX-STORED");
    entry.m_strUser = QStringLiteral("admin");
    entry.m_strPassword = QStringLiteral("pw");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        entry.m_nLoginType = c.loginType;
        const QJsonObject request = entry.loginRequest(QLatin1String(c.id));
        EXPECT_EQ(request.value(QStringLiteral("ip or id")).toString(), QLatin1String(c.ipOrId));
        EXPECT_EQ(request.value(QStringLiteral("p2p type")).toString(), QLatin1String(c.p2pType));
        // Compared as a JSON value, so a port sent as the text "9000" would fail here although it
        // reads the same.
        EXPECT_EQ(request.value(QStringLiteral("media port")), QJsonValue(9000)) << "a number";
        EXPECT_EQ(request.value(QStringLiteral("oem type")).toString(), QStringLiteral("default"));
        EXPECT_EQ(request.value(QStringLiteral("ddns id server addr")).toString(), QString());
    }
    // The entry still has the type of the last case, so this checks a number outside the table
    // before type 2 is set.
    EXPECT_EQ(entry.isP2pLogin(), false) << "type 9";
    entry.m_nLoginType = 2;
    EXPECT_TRUE(entry.isP2pLogin());
}

TEST(DeviceEntryRecord, SortOrders)
{
    struct Case
    {
        const char *why;
        int column;
        const char *aName, *aAddress;
        bool aOnline;
        const char *bName, *bAddress;
        bool bOnline;
        bool ascending, descending; // a before b
    };
    const Case cases[] = {
        {"addresses as numbers", 3, "x", "10.0.0.9", false, "x", "10.0.0.10", false, true, false},
        {"online last going up, first going down", 6, "b", "", true, "a", "", false, false, true},
        {"names by code unit", 2, "Zed", "", false, "alpha", "", false, true, false},
        {"equal keys: neither first", 3, "a", "10.0.0.1", false, "b", "10.0.0.1", false, false, false},
    };
    // The sort column is static and shared by all entries, so it is put back at the end for the
    // tests that follow.
    const int saved = DeviceIteminfo::Sortline;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DeviceIteminfo a, b;
        a.m_strName = QLatin1String(c.aName);
        a.m_strAddress = QLatin1String(c.aAddress);
        a.m_bOnline = c.aOnline;
        b.m_strName = QLatin1String(c.bName);
        b.m_strAddress = QLatin1String(c.bAddress);
        b.m_bOnline = c.bOnline;
        DeviceIteminfo::Sortline = c.column;
        // Both comparisons must be false for equal keys, so descending cannot be written as "not
        // ascending". A sort such as std::sort requires an order in which neither of two equal
        // elements comes first.
        EXPECT_EQ(DeviceIteminfo::AscendingtoData(&a, &b), c.ascending);
        EXPECT_EQ(DeviceIteminfo::DescendingtoData(&a, &b), c.descending);
    }
    DeviceIteminfo::Sortline = saved;
}

TEST(DeviceEntryRecord, WithoutADeviceObjectNothingGoesOut)
{
    // Never logged in, so m_pDev is null for the calls below. They have to return quietly or
    // refuse, without a signal and without touching a device.
    DeviceIteminfo entry(true);
    QSignalSpy logouts(&entry, &DeviceIteminfo::DevLogout);
    bool inUse = true;
    entry.delChannel(2, inUse);
    EXPECT_TRUE(logouts.isEmpty());
    EXPECT_FALSE(entry.sendFaceParam("x", 1));
    entry.resetP2PNet();
    EXPECT_FALSE(entry.m_upgrade.upgradeDev(nullptr, kxUpgrade::kFtpKind, &entry)) << "no device object";
    EXPECT_EQ(kxUpgrade::kindOf(nullptr), -1) << "no capabilities before the first login";
    const DevRemoteRights rights = entry.getDevRemoteRights();
    EXPECT_FALSE(rights.allows(DevRemoteRights::liveView, 0)) << "never logged in: everything refused";

    // A virtual device never logs in; its logout only tells the cells.
    entry.m_bVirtual = true;
    entry.login(true);
    EXPECT_EQ(entry.m_pDev, nullptr);
    // The one signal counted below comes from here: the calls before it on the plain entry sent
    // none, and the skipped login leaves no device object to end.
    entry.logout();
    EXPECT_EQ(logouts.count(), 1);
}

} // namespace

namespace {

TEST_F(DeviceEntry, NoLogLineHoldsTheLoginRequest)
{
    // The log file the client writes, with Qt's messages routed to it as in the client.
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    // Both passwords, this one and the default Secret-42, contain the word "Secret", so a single
    // search below finds either. The refused login and the accepted one are both made because each
    // could log its request in its own place.
    const bool refused = givenLoggedIn({"--channels", "4"}, QStringLiteral("Wrong-Secret-7"));
    const bool accepted = givenLoggedIn({"--channels", "4"});
    entry->logout();
    log.stop();
    ASSERT_TRUE(refused && accepted);
    const QStringList lines = log.lines();
    // Without this check an empty log would pass the loop below without testing anything.
    EXPECT_TRUE(lines.filter(QStringLiteral("logout dev:")).size() > 0) << "the logout line at least";
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("password"))) << line.toStdString();
    }
}

TEST_F(DeviceEntry, LogoutEndsTheDeviceTalk)
{
    ASSERT_TRUE(givenLoggedIn({"--kind", "ipc"}));
    kxdev_test::EventSink page;
    _Stream_Params_ params;
    params.receiver = &page;
    params.user = &page;
    params.request = QStringLiteral(R"({"talk mode":"full duplex"})");
    // Kept in the entry's own member, because that is where logout() looks for a talk to end.
    entry->m_pTalkSession = entry->m_pDev->startTalkToDev(params);
    ASSERT_NE(entry->m_pTalkSession, nullptr);
    // The talk must have reported at least once, or the silence after the logout would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return page.count(KXEvTalkDevice) > 0; }));

    entry->logout();
    EXPECT_EQ(entry->m_pTalkSession, nullptr);
    // Delivers what was posted before the logout, so those events are part of the count taken
    // next. Any event in the 400 ms after that would come from a talk that is still running.
    QCoreApplication::sendPostedEvents();
    const int after = page.count(KXEvTalkDevice);
    drainEvents(400);
    EXPECT_EQ(page.count(KXEvTalkDevice), after) << "the talk still reports to its page";
}

TEST_F(DeviceEntry, DeviceLoginModeRebuildsItsOwnChannels)
{
    // Login type source 1 selects device-login mode, where the entry keeps its own channel items
    // and the group tree is left alone. It is set before the entry is made and cleared at the end
    // for the other tests.
    KXAppSettings::setLoginTypeSource([] { return 1; });
    QSignalSpy *opens = nullptr;
    givenNewEntry();
    QSignalSpy openSpy(entry.get(), &DeviceIteminfo::openPreviewForDevLogin);
    opens = &openSpy;
    // The same entry goes through all three rounds, from 4 to 8 channels and then 8 again.
    // Appending would give 12 in the second round and 20 in the third.
    for (const char *channels : {"4", "8", "8"}) {
        SCOPED_TRACE(channels);
        ASSERT_TRUE(givenLoggedIn({"--channels", channels}));
        ASSERT_EQ(lastStatus(), 1);
        const int count = atoi(channels);
        ASSERT_EQ(entry->m_lstChannels.size(), count) << "rebuilt, never appended";
        // Channels are looked up by their number, counted from 0: with 4 channels, 3 is the last
        // one and 4 gives null.
        EXPECT_EQ(entry->getDevRemoteChannel(count - 1)->m_nChannelNo, quint64(count - 1));
        EXPECT_EQ(entry->getDevRemoteChannel(count), nullptr);
        QList<kxChannelData *> second;
        entry->getChsForDev(second, 1);
        ASSERT_EQ(second.size(), 1);
        // The items belong to the entry in this mode, and not to a group as in account mode.
        EXPECT_EQ(second.first()->parent(), entry.get());
        EXPECT_FALSE(opens->isEmpty()) << "the live view opens the channels";
        EXPECT_TRUE(rows().isEmpty()) << "the group tree is account mode's";
        entry->logout();
    }
    KXAppSettings::setLoginTypeSource(nullptr);
}

} // namespace

namespace {

TEST_F(DeviceEntry, DeviceLoginModeTellsOfALostConnectionOnlyAfterASuccess)
{
    KXAppSettings::setLoginTypeSource([] { return 1; });
    Model_MsgHelper messages;
    KXKitServices::setMsgHelper(&messages);

    // The refusal has to come before the successful login, because it checks the time in which no
    // success has been seen yet. Once a login has succeeded, a lost connection does bring up a
    // message.
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}, QStringLiteral("wrong")));
    EXPECT_EQ(lastStatus(), 5);
    EXPECT_NE(entry->m_pDev, nullptr) << "device-login mode keeps the device object after a refusal";
    EXPECT_EQ(messages.lastPopup(), nullptr) << "no pop-up before a first success";
    entry->logout();

    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
    ASSERT_EQ(lastStatus(), 1);
    // Starting another devsim ends the running one, which is how the entry loses its connection
    // without a logout. The entry is not told about it beforehand.
    ASSERT_TRUE(dev.startDevsim({"--channels", "4"})) << "a new devsim; the logged-in one ends";
    ASSERT_TRUE(whenConnectionSettled());
    EXPECT_EQ(lastStatus(), 2);
    EXPECT_TRUE(lastSettled().at(1).toBool()) << "a second login";
    EXPECT_FALSE(entry->m_bOnline);
    ASSERT_NE(messages.lastPopup(), nullptr);
    EXPECT_EQ(messages.lastPopup()->text(), QStringLiteral("Disconnected from the device."));

    entry->logout();
    // The helper is a local object, so it is unregistered before the test ends and it is
    // destroyed.
    KXKitServices::setMsgHelper(nullptr);
    KXAppSettings::setLoginTypeSource(nullptr);
}

TEST_F(DeviceEntry, WithFlagTwoASettledLoginDiscardsTheOtherDeviceLoginEntry)
{
    struct Case
    {
        const char *why;
        bool flag;
        int loginType;
        const char *password;
        QList<bool> discarded; // delDevLogin's "second" per call
    };
    const Case cases[] = {
        {"success, direct login", true, 0, "Secret-42", {true}},
        {"success, login type 3", true, 3, "Secret-42", {false}},
        {"a refusal settles too", true, 0, "wrong", {true}},
        {"without the flag", false, 0, "Secret-42", {}},
    };
    KXAppSettings::setLoginTypeSource([] { return 1; });
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    const KXItemSources saved = KXItemSources::get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Belongs to one case. The queued call writes into it, so drainEvents() has to run before
        // the case ends.
        QList<bool> calls;
        KXItemSources sources = saved;
        sources.delDevLogin = [&](bool second) { calls << second; };
        KXItemSources::set(sources);
        settings->setFlag(KXAppSettings::customerPemra, c.flag);
        entry.reset();
        givenNewEntry();
        // Holds what had been called at the moment the status was sent. If the discarding ran
        // inside the status handler's own call, it could show up here; the list must stay empty
        // and calls must fill only later.
        QList<bool> callsWhenSettled;
        QObject::connect(entry.get(), &DeviceIteminfo::sendConnectStatus, entry.get(),
                [&](int code) {
                    if (code != 0)
                        callsWhenSettled = calls;
                });
        // The steps of givenLoggedIn() are written out because the login type has to change
        // between login() and the settled status.
        ASSERT_TRUE(dev.startDevsim({"--channels", "4"}));
        entry->m_strPassword = QLatin1String(c.password);
        entry->m_nPort = quint16(dev.port());
        entry->login(true);
        // The request has gone out as a direct login; the status handler reads the type it holds now.
        entry->m_nLoginType = c.loginType;
        ASSERT_TRUE(whenConnectionSettled());
        EXPECT_TRUE(callsWhenSettled.isEmpty()) << "the discarding waits until the handler has returned";
        drainEvents();
        // The argument follows the login type held when the status comes: type 0 gives true and
        // type 3 gives false. The wrong password gives true as well, since it settles the login,
        // and without the flag there is no call at all.
        EXPECT_EQ(calls, c.discarded);
        entry->logout();
    }
    KXItemSources::set(saved);
    settings->setFlag(KXAppSettings::customerPemra, false);
    KXAppSettings::setLoginTypeSource(nullptr);
}

TEST_F(DeviceEntry, DeviceLoginModeCancelsALoginWithTheFactoryPassword)
{
    KXAppSettings::setLoginTypeSource([] { return 1; });
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    settings->setFlag(KXAppSettings::customerPemra, true);
    // devsim itself is given the factory password before it starts, so the login is accepted and
    // the cancelling is the entry's own decision, not a refusal by the device.
    dev.password = QLatin1String(DeviceIteminfo::kPemraDefaultPassword);
    givenNewEntry();
    QSignalSpy cancels(entry.get(), &DeviceIteminfo::devLoginCancel);
    entry->m_strPassword = dev.password;
    ASSERT_TRUE(dev.startDevsim({"--channels", "4", "--devinfo", "173=01"})); // an administrator
    entry->m_nPort = quint16(dev.port());
    entry->login(true);
    // Waits for the cancel signal and not for a settled status, since a cancelled login must not
    // report status 1.
    ASSERT_TRUE(waitFor([&] { return !cancels.isEmpty(); })) << "the administrator still has the factory password";
    // The signal carries the device object, which the entry still holds at this point; it is
    // logout() below that ends the attempt.
    EXPECT_EQ(cancels.first().at(0).value<void *>(), static_cast<void *>(entry->m_pDev));
    EXPECT_FALSE(entry->m_bOnline);
    EXPECT_TRUE(entry->m_lstChannels.isEmpty()) << "nothing of the device is taken";
    for (const QList<QVariant> &status : *statuses)
        EXPECT_NE(status.at(0).toInt(), 1) << "never reported logged in";
    entry->logout();
    settings->setFlag(KXAppSettings::customerPemra, false);
    KXAppSettings::setLoginTypeSource(nullptr);
}

TEST(DeviceEntryRecord, DefaultPasswordByVariant)
{
    struct Case
    {
        const char *why;
        const char *password;
        int flag; // feature flag set, 0 none
        bool isDefault;
    };
    // The same factory password counts as default only with its own flag. An empty password counts
    // with flag 81 or 79 and not without a flag, and the flag alone does not make just any
    // password a default.
    const Case cases[] = {
        {"the factory password of its variant", DeviceIteminfo::kPemraDefaultPassword,
         KXAppSettings::customerPemra, true},
        {"the factory password, another variant", DeviceIteminfo::kPemraDefaultPassword, 0, false},
        {"empty, flag 81", "", 81, true},
        {"empty, flag 79", "", 79, true},
        {"empty, no flag", "", 0, false},
        {"any other password", "61825395", KXAppSettings::customerPemra, false},
    };
    KXAppSettings *settings = KXAppSettings::instance();
    ASSERT_NE(settings, nullptr);
    DeviceIteminfo entry;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.flag)
            settings->setFlag(c.flag, true);
        entry.m_strPassword = QLatin1String(c.password);
        EXPECT_EQ(entry.IsDefaultPwd(), c.isDefault);
        // The settings object is shared, so each flag is cleared again before the next case, which
        // must see its own flag only.
        if (c.flag)
            settings->setFlag(c.flag, false);
    }
}

} // namespace

namespace {

TEST_F(DeviceEntry, AnyRemoteTestAnswerEndsTheWaitOnlyTheFirmwareOneIsRead)
{
    ASSERT_TRUE(givenLoggedIn({"--channels", "4"}));
    QSignalSpy ftp(entry.get(), &DeviceIteminfo::FtpUpgradeData);
    for (const int test : {627, kxUpgrade::kFtpInfoTest}) {
        SCOPED_TRACE(test);
        // Posted before the wait starts. It lies in the queue until the wait processes events, so
        // the wait itself delivers the answer that ends it.
        QCoreApplication::postEvent(entry.get(),
                                    new QDevDataEvent(KXEvRemoteTest, test, 0, R"({"status":1})", nullptr));
        QElapsedTimer waited;
        waited.start();
        entry->startWaitForDialg(nullptr); // the answer already queued ends it
        // The time scale is 1 here, so this is the full limit: staying below it shows that the
        // answer ended the wait and not the timeout.
        EXPECT_LT(waited.elapsed(), qint64(DeviceIteminfo::kWaitLimitMs));
    }
    // Both answers ended their wait, but only the one for kFtpInfoTest was passed on. Its
    // {"status":1} is read as 1, a new file.
    ASSERT_EQ(ftp.count(), 1);
    EXPECT_EQ(kxUpgrade::analysisData(ftp.first().first().toJsonObject()), 1);
}

} // namespace
