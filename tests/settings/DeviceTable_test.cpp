/*
 * Runs KXEquipmentTable against a test database, adding, changing, loading and deleting devices
 * together with their groups and channels. A request that is given a sink answers with an event,
 * which the fixture waits for before the test looks at the outcome. The outcome is read from the
 * tables by SQL and from the ids and fields in the caller's own objects. Triggers that abort a
 * statement make a chosen step fail, which shows what a failure leaves behind. The channel hook
 * stays registered for the rest of the process, so its run counter is compared as a difference.
 */
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "settings/DataBaseWork.h"
#include "settings/DataBaseWrap.h"
#include "DbFixture.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettingItemBase.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXEventTypes.h"
#include "settings/KXSharedSettings.h"
#include "settings/KXStoredPasswordCipher.h"
#include "settings/KXStoredSecret.h"
#include "KxTestEnv.h"
#include "devices/kxChannelData.h"
#include "settings/kxDataBase.h"
#include "devices/kxGroupData.h"

namespace {

// A name that would break or change a statement built by pasting text.
const QString kNastyName = QStringLiteral("Cam 'lobby' 100% %1 %2; DROP TABLE TDevice; --");

// The password holds a single quote and %1, and the equipment type a double quote, so a value
// pasted into SQL text or run through arg() would show up as a failure or a changed value. The
// device id is not set here: an add fills it in, and a test of modifyDevice sets it by hand.
std::unique_ptr<DeviceIteminfo> makeDevice(const QString &name)
{
    auto device = std::make_unique<DeviceIteminfo>();
    device->m_strName = name;
    device->m_strAddress = QStringLiteral("10.0.0.5");
    device->m_nPort = 9000;
    device->m_strUser = QStringLiteral("admin");
    device->m_strPassword = QStringLiteral("p@ss'word%1");
    device->m_nChannelNum = 4;
    device->m_nFactoryType = 3;
    device->m_strEquipmentType = QStringLiteral("NVR\"16");
    device->m_strAgreementType = QStringLiteral("kx");
    return device;
}

std::unique_ptr<kxGroupData> makeGroup(const QString &name)
{
    auto group = std::make_unique<kxGroupData>();
    group->setTreeItemName(name);
    group->m_nParentID = 1;
    return group;
}

// Stands for the channel-rights table: gives account 1 every right on each new channel.
std::atomic<int> g_hookRuns{0};
// The static local runs its lambda once per process, so a repeated call adds no second hook, which
// would insert the rights rows twice.
void registerRightsHookOnce()
{
    static const bool registered = [] {
        KXEquipmentTable::addNewChannelsHook([](kxDataBase *db, const QList<kxChannelData *> &channels) {
            // Counts calls, not channels: one stored entry with two channels raises this by 1 but
            // inserts two rows.
            ++g_hookRuns;
            for (kxChannelData *channel : channels) {
                // The row is tied to the channel by its id, so the hook depends on the channels
                // having their ids when it is called.
                db->execSql({QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView) "
                                            "VALUES(1, ?, 1)"),
                             {kxSqlInt(channel->getID())}});
            }
        });
        return true;
    }();
    (void)registered;
}

class DeviceTableTest : public DbFixture
{
protected:
    // Call this right after the request: it waits for one event more than the sink holds at that
    // moment, so an event already received would not count. The reference points into the sink's
    // list, which is why tests that look at several fields copy the entry first.
    const EventSink::Got &waitForOne()
    {
        EXPECT_TRUE(m_sink.waitForEvents(m_sink.events.size() + 1));
        return m_sink.events.last();
    }

    EventSink m_sink;
};

} // namespace

TEST_F(DeviceTableTest, AddsTheDeviceWithItsGroupAndEnciphersTheCredentials)
{
    auto device = makeDevice(kNastyName);
    auto group = makeGroup(QStringLiteral("group %2 'x'"));
    KXEquipmentTable().addDevice(*device, *group, &m_sink);
    const EventSink::Got got = waitForOne();
    EXPECT_EQ(got.type, KXEvDbDevice);
    EXPECT_EQ(got.operation, KXDbOpAdd);
    EXPECT_TRUE(got.success);
    EXPECT_EQ(got.user, &m_sink);
    // By the time the event is in, the new ids stand in the caller's own objects and the device
    // carries the id of its group.
    ASSERT_GT(device->m_nDevID, 0u);
    ASSERT_GT(group->getID(), 1u);
    EXPECT_EQ(device->m_nGroupID, group->getID());

    const QString id = QString::number(device->m_nDevID);
    // An empty P2PID and a NULL could look the same in the joined text, so typeof tells them
    // apart: the row must end in "||text", an empty string of type text.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT Name, Address, Port, ChannelNum, FactoryType, EquipmentType, GroupID, "
                           "P2PID, typeof(P2PID) FROM TDevice WHERE ID = ") +
            id),
        kNastyName + QStringLiteral("|10.0.0.5|9000|4|3|NVR\"16|") + QString::number(group->getID()) +
            QStringLiteral("||text"));
    const QStringList credentials =
        sql(QStringLiteral("SELECT User, Password FROM TDevice")).split(QLatin1Char('|'));
    // The two columns come back joined by '|'. The size check guards the indexing below and would
    // also catch a sealed value that contained the separator.
    ASSERT_EQ(credentials.size(), 2);
    EXPECT_TRUE(KXStoredSecret::isSealed(credentials[0]));
    EXPECT_TRUE(KXStoredSecret::isSealed(credentials[1]));
    EXPECT_EQ(KXStoredSecret::open(credentials[0]), QStringLiteral("admin"));
    EXPECT_EQ(KXStoredSecret::open(credentials[1]), QStringLiteral("p@ss'word%1"));
    // Path holds the parent's id and then the group's own, with a slash at both ends: a group
    // stored with id 5 under group 1 gets "/1/5/".
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, parentID, Path FROM TGroup WHERE ID = ") +
                  QString::number(group->getID())),
              QStringLiteral("group %2 'x'|1|/1/") + QString::number(group->getID()) + QStringLiteral("/"));
}

TEST_F(DeviceTableTest, CredentialsTheCipherCannotHoldAreRefusedNotStoredEmpty)
{
    struct Case
    {
        const char *why;
        QString user;
        QString password;
    };
    // Each case breaks one limit and keeps the other value acceptable: 33 letters are one byte
    // over the 32 a password may have, while the Cyrillic name comes with a short plain password.
    const Case cases[] = {
        {"password over 32 bytes", QStringLiteral("admin"), QString(33, QLatin1Char('p'))},
        {"user name outside Latin-1", QStringLiteral("админ"), QStringLiteral("pw")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto device = makeDevice(QStringLiteral("refused"));
        device->m_strUser = c.user;
        device->m_strPassword = c.password;
        auto group = makeGroup(QStringLiteral("refused group"));
        KXEquipmentTable().addDevice(*device, *group, &m_sink);
        EXPECT_FALSE(waitForOne().success);
        // The id must stay 0, so the caller cannot take the refused device for a stored one.
        EXPECT_EQ(device->m_nDevID, 0u);
        EXPECT_FALSE(KXEquipmentTable().modifyDevice(*device));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TDevice")), QStringLiteral("0"));
    // The one row is the group that was there before the adds. The refused devices came with
    // groups of their own, and those must not be stored either.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup")), QStringLiteral("1"))
        << "no group row left behind";
}

TEST_F(DeviceTableTest, ModifyWritesEveryColumnButGroupAndAnEmptyP2PId)
{
    sql(QStringLiteral("INSERT INTO TDevice(ID, Name, P2PID, GroupID) VALUES(5, 'old', 'P2P-OLD', 7)"));
    auto device = makeDevice(kNastyName);
    device->m_nDevID = 5;
    // Differs on purpose from the 7 in the row. The update leaves GroupID alone, so the row must
    // still say 7 after both changes below.
    device->m_nGroupID = 99;
    device->m_strDeviceID = QStringLiteral("SN'001");
    // Without a sink the result comes straight from the return value; with one, as further down,
    // it is read from the event.
    EXPECT_TRUE(KXEquipmentTable().modifyDevice(*device));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name, DeviceID, P2PID, GroupID FROM TDevice WHERE ID = 5")),
              kNastyName + QStringLiteral("|SN'001|P2P-OLD|7"));

    // An empty P2PID in the object kept the stored "P2P-OLD"; a filled one replaces it, quotes
    // included.
    device->m_strP2PID = QStringLiteral("P2P-'NEW'");
    KXEquipmentTable().modifyDevice(*device, &m_sink);
    const EventSink::Got got = waitForOne();
    EXPECT_EQ(got.operation, KXDbOpModify);
    EXPECT_TRUE(got.success);
    EXPECT_EQ(sql(QStringLiteral("SELECT P2PID, GroupID FROM TDevice WHERE ID = 5")),
              QStringLiteral("P2P-'NEW'|7"));

    // The trigger aborts every UPDATE of TDevice, so both ways of calling modifyDevice have to
    // report the failure.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(KXEquipmentTable().modifyDevice(*device)) << "a failed UPDATE is reported as failed";
    KXEquipmentTable().modifyDevice(*device, &m_sink);
    EXPECT_FALSE(waitForOne().success);
}

TEST_F(DeviceTableTest, LoadsEveryRowOntoTheCallersThread)
{
    // A table without rows is a successful query with an empty list, not a failure.
    QList<DeviceIteminfo *> empty;
    KXEquipmentTable().getDevices(empty, &m_sink);
    const EventSink::Got none = waitForOne();
    EXPECT_EQ(none.operation, KXDbOpQuery);
    EXPECT_TRUE(none.success);
    EXPECT_TRUE(empty.isEmpty());

    // The credentials are written here in the MEncrypt form and not in the sealed form that
    // addDevice stores, so loading has to understand both. The second row leaves them empty, and
    // they must load as empty.
    sql(QStringLiteral(
            "INSERT INTO TDevice(Name, Address, DeviceID, Port, User, Password, P2PID, GroupID, encode, "
            "LoginType, SupportFaceOP, IsVirtualDevice) VALUES"
            "('by id', '', 'SN1', 70000, '%1', '%2', 'KX-P2P-1', 3, 5, 2, 1, 1),"
            "('by address', '1.2.3.4', 'SN2', 80, '', '', '', 4, 0, 0, 0, 0)")
            .arg(MEncrypt(QStringLiteral("root")), MEncrypt(QStringLiteral("12345"))));
    QList<DeviceIteminfo *> devices;
    KXEquipmentTable().getDevices(devices, &m_sink);
    EXPECT_TRUE(waitForOne().success);
    ASSERT_EQ(devices.size(), 2);
    const DeviceIteminfo &p2p = *devices[0];
    EXPECT_EQ(p2p.m_strName, QStringLiteral("by id"));
    // 70000 - 65536 = 4464 is what remains of the stored port.
    EXPECT_EQ(p2p.m_nPort, 70000 & 0xffff) << "the port is kept in 16 bits";
    EXPECT_EQ(p2p.m_strUser, QStringLiteral("root"));
    EXPECT_EQ(p2p.m_strPassword, QStringLiteral("12345"));
    // The flag follows from whether the P2PID column holds text: it is set for this row and clear
    // for the second one, where the column is empty.
    EXPECT_TRUE(p2p.m_bHasP2PID);
    EXPECT_TRUE(p2p.m_bEncode) << "any value but 0";
    EXPECT_TRUE(p2p.m_bSupportFaceOP);
    EXPECT_TRUE(p2p.m_bVirtual);
    EXPECT_EQ(p2p.m_nLoginType, 2);
    EXPECT_EQ(p2p.m_nGroupID, 3u);
    EXPECT_TRUE(p2p.m_strDeviceID.isEmpty()) << "DeviceID is not taken over";
    const DeviceIteminfo &plain = *devices[1];
    EXPECT_FALSE(plain.m_bHasP2PID);
    EXPECT_FALSE(plain.m_bEncode);
    EXPECT_TRUE(plain.m_strUser.isEmpty());
    // A QObject belongs to one thread, which handles its events and should be the one to delete
    // it. The caller owns these items and deletes them below, so they must live on its thread.
    for (DeviceIteminfo *device : devices)
        EXPECT_EQ(device->thread(), QThread::currentThread());
    qDeleteAll(devices);
}

TEST_F(DeviceTableTest, ABatchAddStoresEachEntryWholeOrNotAtAll)
{
    registerRightsHookOnce();
    const int hookRunsBefore = g_hookRuns;
    // Only the middle entry is refused, so the test shows both that the entry stored before it is
    // kept and that the one after it is still tried.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TDevice WHEN NEW.Name = 'two' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // These vectors own the objects, while the batch holds plain pointers to them, so they have to
    // outlive the request. Growing a vector moves the unique_ptrs but not the objects, so pointers
    // taken earlier stay good.
    std::vector<std::unique_ptr<DeviceIteminfo>> devices;
    std::vector<std::unique_ptr<kxGroupData>> groups;
    std::vector<std::unique_ptr<kxChannelData>> channels;
    QMap<unsigned int, kxDeviceInfos> batch;
    for (unsigned int key : {30u, 10u, 20u}) { // stored in key order: one, two, three
        const QString name = key == 10   ? QStringLiteral("one")
                             : key == 20 ? QStringLiteral("two")
                                         : QStringLiteral("three");
        devices.push_back(makeDevice(name));
        groups.push_back(makeGroup(name + QStringLiteral(" group")));
        kxDeviceInfos entry{devices.back().get(), groups.back().get(), {}};
        for (int number = 0; number < 2; ++number) {
            channels.push_back(std::make_unique<kxChannelData>());
            channels.back()->setTreeItemName(name + QStringLiteral("-ch") + QString::number(number));
            channels.back()->m_nChannelNo = static_cast<quint64>(number);
            entry.channels << channels.back().get();
        }
        batch.insert(key, entry);
    }
    KXEquipmentTable().addDevices(batch, &m_sink);
    const EventSink::Got got = waitForOne();
    EXPECT_EQ(got.operation, KXDbOpBatchAdd);
    // One refused entry makes the whole batch report failure, although the other two are in the
    // database. Callers have to look at the ids to tell which entries were stored.
    EXPECT_FALSE(got.success);

    // Ordered by id, the names show that storing follows the map's ascending keys 10, 20, 30. The
    // insertion order 30, 10, 20 would give "three,one".
    EXPECT_EQ(
        sql(QStringLiteral("SELECT group_concat(Name, ',') FROM (SELECT Name FROM TDevice ORDER BY ID)")),
        QStringLiteral("one,three"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroup WHERE Name = 'two group'")),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE Name LIKE 'two-%'")),
              QStringLiteral("0"));
    for (const kxDeviceInfos &entry : batch) {
        const bool stored = entry.device->m_strName != QStringLiteral("two");
        SCOPED_TRACE(entry.device->m_strName.toStdString());
        // An id of 0 marks an object without a row. The refused entry must show it on its group
        // and channels too, not only on the device whose insert failed.
        EXPECT_EQ(entry.device->m_nDevID != 0, stored);
        EXPECT_EQ(entry.group->getID() != 0, stored);
        for (kxChannelData *channel : entry.channels) {
            EXPECT_EQ(channel->getID() != 0, stored);
            if (!stored)
                continue;
            EXPECT_EQ(channel->m_nDeviceID, entry.device->m_nDevID);
            EXPECT_EQ(channel->m_nGroupID, entry.group->getID());
            EXPECT_EQ(sql(QStringLiteral("SELECT DeviceID, GroupID FROM TGroupChannel WHERE ID = %1")
                              .arg(channel->getID())),
                      QStringLiteral("%1|%2").arg(entry.device->m_nDevID).arg(entry.group->getID()));
        }
    }
    // The hook ran for "one" and "three" only. With two channels each, that makes 2 x 2 = 4 rights
    // rows.
    EXPECT_EQ(g_hookRuns - hookRunsBefore, 2);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TChannelRight")), QStringLiteral("4"))
        << "the hooks' rows of the stored entries";
}

TEST_F(DeviceTableTest, DeleteRemovesChannelsGroupsAndTheDeviceInOneJob)
{
    // With a minute between batches, the log statement queued below should not reach its table by
    // the timer while the test runs. Finding it there after the delete shows that the delete did
    // not leave it waiting.
    DataBaseWork::setBatchIntervalMsForTests(60000);
    sql(QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(1, 'a'), (2, 'keep'), (3, 'c');"
                       "INSERT INTO TGroup(ID, Name, parentID) VALUES(10, 'ga', 1), (30, 'gc', 1);"
                       "INSERT INTO TGroupChannel(ID, Name, GroupID, DeviceID) VALUES(100, 'a0', 10, 1), "
                       "(300, 'c0', 30, 3);"));
    wrap()->postlogSqlexec(
        {{QStringLiteral("INSERT INTO TView(Name) VALUES(?)"), {QStringLiteral("pending log")}}});
    KXEquipmentTable().deleteDevice(1, {10}, {100}, &m_sink);
    const EventSink::Got got = waitForOne();
    EXPECT_EQ(got.operation, KXDbOpDelete);
    EXPECT_TRUE(got.success);
    // The three counts are joined as text, so "000" means that device, group and channel are all
    // gone.
    EXPECT_EQ(sql(QStringLiteral(
                  "SELECT (SELECT count(*) FROM TDevice WHERE ID = 1) || (SELECT count(*) FROM TGroup "
                  "WHERE ID = 10) || (SELECT count(*) FROM TGroupChannel WHERE ID = 100)")),
              QStringLiteral("000"))
        << "the device row is gone when the event arrives";
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TView")), QStringLiteral("pending log"));

    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TDevice WHEN OLD.Name = 'keep' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The argument order differs from deleteDevice: the groups come first, then the devices, then
    // the channels.
    KXEquipmentTable().deleteDevices({30}, {2, 3}, {300}, &m_sink);
    EXPECT_FALSE(waitForOne().success);
    // Device 2 is refused, yet device 3 and channel 300 are gone: a refused row makes the event
    // report failure but does not bring back the others.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TDevice")), QStringLiteral("keep"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel")), QStringLiteral("0"));
}

// The stored-password key setting governs the device-list export and values of the earlier form only:
// devices stored before a change of it are read back whole, and new ones are stored.
TEST_F(DeviceTableTest, AKeySettingChangeLeavesSealedCredentialsAlone)
{
    KXSharedSettings *settings = KXAppSettingItemBase::settings();
    settings->remove(QLatin1String(kStoredPasswordCheckSetting));
    // Removes the changed key when the test ends, also when an assertion leaves it early, so that
    // later tests do not run with it.
    struct DefaultKeyAtExit
    {
        KXSharedSettings *settings;
        ~DefaultKeyAtExit() { settings->remove(QLatin1String(kStoredPasswordKeySetting)); }
    } restore{settings};
    auto stored = makeDevice(QStringLiteral("stored"));
    auto group = makeGroup(QStringLiteral("group"));
    KXEquipmentTable().addDevice(*stored, *group, &m_sink);
    ASSERT_TRUE(waitForOne().success);

    // The key changes between storing and loading, so the credentials read below were sealed
    // before the change.
    settings->setValue(QLatin1String(kStoredPasswordKeySetting),
                       QStringLiteral("0f0e0d0c0b0a09080706050403020100"));
    QList<DeviceIteminfo *> devices;
    KXEquipmentTable().getDevices(devices, &m_sink);
    EXPECT_TRUE(waitForOne().success);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0]->m_strName, QStringLiteral("stored"));
    EXPECT_EQ(devices[0]->m_strUser, QStringLiteral("admin"));
    EXPECT_EQ(devices[0]->m_strPassword, QStringLiteral("p@ss'word%1"));
    qDeleteAll(devices);

    auto later = makeDevice(QStringLiteral("later"));
    auto laterGroup = makeGroup(QStringLiteral("later group"));
    KXEquipmentTable().addDevice(*later, *laterGroup, &m_sink);
    EXPECT_TRUE(waitForOne().success);
    // This device was added under the changed key, and its password must open to the same text as
    // before.
    EXPECT_EQ(KXStoredSecret::open(sql(QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'later'"))),
              QStringLiteral("p@ss'word%1"));
}
