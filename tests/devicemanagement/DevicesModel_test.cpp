// The devices model over a database that kxdb-tool and sqlite3 filled: the start-up load, the look-ups and
// the deletions, checked in both trees and with sqlite3.
#include <QSignalSpy>

#include <algorithm>

#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "alarms/KXAlarms.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "support/TreeFixture.h"

namespace {

using kxtest::DeviceModelTest;

// The devices whose alarm handling the deletions stopped, by name.
class AlarmRecorder : public KXAlarms
{
public:
    // The recorder is the KXAlarms instance for as long as it lives, and its destructor sets the
    // instance to null. Two recorders alive at once would therefore disturb each other.
    AlarmRecorder() { KXAlarms::setInstance(this); }
    ~AlarmRecorder() override { KXAlarms::setInstance(nullptr); }
    void addAlarm(DeviceIteminfo *, const AlarmCache &, KXSqlStatement &) override {}
    void processDelGroupChannel(kxChannelData *) override {}
    // Keeps the name and not the pointer, since the device is being removed and the test compares
    // after the deletion.
    void processDelRealDev(DeviceIteminfo *device) override { stopped << device->m_strName; }
    void inSertAlarmList(const EagerAlarm &) override {}
    void addAlarmConfig(kxDataBase *, const QList<kxChannelData *> &) override {}
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() override { return {}; }
    QStringList stopped;
};

// The operation-log entries of device deletions.
QStringList deviceDeletions(const kxdev_test::LogRecorder &log)
{
    // Keeps the entries that contain the prefix, so other log lines written during a deletion do
    // not upset an exact comparison.
    return log.entries.filter(QStringLiteral("DelDevice:"));
}

class DevicesModel : public DeviceModelTest
{
protected:
    // Devices Gate (2 channels) and Yard (1 channel) from kxdb-tool, each with its group under the root;
    // a sub-group "Porch" of Gate's group that holds Yard's channel 0 a second time.
    void SetUp() override
    {
        // Unlike a full start-up this stops before load(), so a test can still change the stored
        // rows; the models show such changes only when it calls load() afterwards.
        DeviceModelTest::SetUp();
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 2, 9001), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Yard"), 1, 9002), 0);
        m_gate = deviceId(QStringLiteral("Gate"));
        m_yard = deviceId(QStringLiteral("Yard"));
        m_gateGroup =
            sql(QStringLiteral("SELECT GroupID FROM TDevice WHERE ID = %1").arg(m_gate)).toULongLong();
        // Both inserts go in one call because last_insert_rowid() belongs to the connection: it
        // yields Porch's new ID only right after the first insert on that same connection.
        sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) VALUES('Porch', %1);"
                           "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO) "
                           "VALUES('porch cam', last_insert_rowid(), %2, 0)")
                .arg(m_gateGroup)
                .arg(m_yard));
        m_porch = sql(QStringLiteral("SELECT ID FROM TGroup WHERE Name = 'Porch'")).toULongLong();
    }

    // Device, group and channel names as three comma lists joined by bars, such as
    // "Yard|root,Yard|Yard-01". In SQLite group_concat over no rows is NULL and || passes NULL on,
    // so a single empty table would blank the whole result; the tests leave at least one row in
    // each.
    QString storedNames() const
    {
        return sql(QStringLiteral("SELECT (SELECT group_concat(Name) FROM TDevice) || '|' || "
                                  "(SELECT group_concat(Name) FROM TGroup) || '|' || "
                                  "(SELECT group_concat(Name) FROM TGroupChannel)"));
    }

    // One string per row, indented by two spaces for each level below the top, so a comparison
    // covers nesting and order as well as names.
    QStringList groupTree() const { return rows(*m_groups, QModelIndex()); }

    /** Every channel id the e-map announcements named, in ascending order (each once when none repeats). */
    static QList<quint64> announced(const QSignalSpy &spy)
    {
        QList<quint64> ids;
        for (const QList<QVariant> &signal : spy)
            ids << signal.at(0).value<QList<quint64>>();
        // Sorting makes the result independent of how the ids were spread over the signals.
        // Repeated ids are kept, so a channel announced twice makes the comparison fail.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Asks the database and not the model, so it has to be called while the row still exists; text
    // that is no number converts to 0.
    quint64 channelId(const QString &name) const
    {
        return sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = '%1'").arg(name)).toULongLong();
    }
    QStringList realTree() const { return rows(*m_realDevices, QModelIndex()); }

    quint64 m_gate = 0;
    quint64 m_yard = 0;
    quint64 m_gateGroup = 0;
    quint64 m_porch = 0;
};

TEST_F(DevicesModel, LoadsTheStoredDevicesIntoTheListAndBothMaps)
{
    // Has to run before load(), which reads both columns into Yard's record.
    sql(QStringLiteral("UPDATE TDevice SET SupportFaceOP = 1, P2PID = 'P2P-YARD' WHERE Name = 'Yard'"));
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(m_devices->deviceList().size(), 2);
    DeviceIteminfo *gate = m_devices->getDevItemByID(m_gate);
    DeviceIteminfo *yard = m_devices->getDevItemByID(m_yard);
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(m_devices->getDeviceByRow(0), gate) << "id order";
    EXPECT_EQ(m_devices->getDeviceByRow(1), yard);
    // Rows outside the list give null at both ends: with two devices the valid rows are 0 and 1.
    EXPECT_EQ(m_devices->getDeviceByRow(-1), nullptr);
    EXPECT_EQ(m_devices->getDeviceByRow(2), nullptr);
    EXPECT_EQ(m_devices->getDevItemByID(9999), nullptr);
    EXPECT_EQ(gate->m_strName, QStringLiteral("Gate"));
    EXPECT_EQ(gate->m_nChannelNum, 2);
    EXPECT_EQ(gate->m_strPassword, QStringLiteral("s3cret")) << "deciphered";
    EXPECT_TRUE(yard->m_bHasP2PID);
    EXPECT_EQ(gate->parent(), m_devices.get()) << "the model owns its records";
    EXPECT_EQ(m_devices->nameMap(), (QMap<QString, quint64>{{"Gate", m_gate}, {"Yard", m_yard}}));
    EXPECT_EQ(m_devices->getDevItemByGrpID(m_gateGroup), gate);
    // Porch is a group, but no device names it as its own, so the look-up gives null although
    // Porch holds one of Yard's channels.
    EXPECT_EQ(m_devices->getDevItemByGrpID(m_porch), nullptr);
    EXPECT_EQ(m_devices->getSupportFaceOPDev(), QList<DeviceIteminfo *>{yard});
    EXPECT_TRUE(m_devices->getSupportRemoteLogOPDev().isEmpty()) << "no capabilities before a login";

    struct Case
    {
        const char *why;
        const char *p2pId;
        const char *address;
        int port;
        bool added;
    };
    const Case cases[] = {
        {"address and port of Gate", "", "127.0.0.1", 9001, true},
        {"same address, other port", "", "127.0.0.1", 9100, false},
        {"Yard's P2P ID, other address", "P2P-YARD", "10.0.0.9", 1, true},
        {"unknown P2P ID, Gate's address", "P2P-NEW", "127.0.0.1", 9001, true},
        {"unknown everything", "P2P-NEW", "10.0.0.9", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(m_devices->getDeviceAddStatus(QString::fromLatin1(c.p2pId), QString::fromLatin1(c.address),
                                                c.port),
                  c.added);
    }

    // The channel items of the trees find their devices through the model.
    QList<kxChannelData *> channels;
    // Gate has two channels, and with 0 as the last argument just one of them comes back.
    m_groups->getChsForDev(m_gate, channels, 0);
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0]->getDevice(), gate);
}

TEST_F(DevicesModel, DeletingADeviceRemovesItsRowsAndItemsInBothTrees)
{
    ASSERT_NO_FATAL_FAILURE(load());
    const QStringList before = groupTree();
    // Pins the starting tree: Porch sits inside Gate's group, so deleting Gate also has to take
    // away a channel that belongs to Yard.
    ASSERT_EQ(before, QStringList({"root", "  Gate", "    Porch", "      porch cam", "    Gate-01",
                                   "    Gate-02", "  Yard", "    Yard-01"}));
    // The ids are read now because the rows are gone after the deletion. Ascending order matches
    // announced(), and "porch cam", inserted after Gate's channels, can simply be appended to the
    // list later.
    QList<quint64> gateChannels;
    for (const QString &id :
         sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE DeviceID = %1 ORDER BY ID").arg(m_gate))
             .split('\n'))
        gateChannels << id.toULongLong();
    const quint64 porchCam =
        sql(QStringLiteral("SELECT ID FROM TGroupChannel WHERE Name = 'porch cam'")).toULongLong();
    // The spies, the log recorder and the alarm recorder must exist before the deletion, as they
    // catch only what happens while they live.
    QSignalSpy deleting(m_devices.get(), &KXEquipmentModel::delDevForVMSOpReq);
    QSignalSpy removed(m_groups.get(), &kxTreeModel::deleteItemForhotSpotDeleted);
    QSignalSpy config(m_groups.get(), &kxTreeModel::UpdataConfig);
    kxdev_test::LogRecorder log;
    AlarmRecorder alarms;

    // The argument is a row in the device list, not a device ID; Gate has the lower ID and so is
    // row 0. The stored rows are compared only after drainDatabase().
    m_devices->deleteDeviceInfo(0);
    drainDatabase();

    // Yard keeps its device row, its group and Yard-01; of its two channel rows only the one
    // inside Gate's sub-group is lost.
    EXPECT_EQ(storedNames(), QStringLiteral("Yard|root,Yard|Yard-01"));
    EXPECT_EQ(groupTree(), QStringList({"root", "  Yard", "    Yard-01"}));
    EXPECT_EQ(realTree(), QStringList({"Yard", "  T11621"}));
    ASSERT_EQ(deleting.count(), 1);
    EXPECT_EQ(deleting[0][0].toULongLong(), m_gate);
    // The e-maps hear of every channel that went, once: the device's own and another device's channel in
    // its removed sub-group.
    EXPECT_EQ(announced(removed), QList<quint64>(gateChannels) << porchCam);
    EXPECT_EQ(config.count(), 1);
    EXPECT_EQ(deviceDeletions(log), QStringList{"DelDevice:Gate"});
    EXPECT_EQ(alarms.stopped, QStringList{"Gate"});
    // The look-ups by ID, by name and by group must forget the device too, or a caller could still
    // reach a removed record through one of them.
    EXPECT_EQ(m_devices->getDevItemByID(m_gate), nullptr);
    EXPECT_FALSE(m_devices->nameMap().contains(QStringLiteral("Gate")));
    EXPECT_EQ(m_devices->deviceList().size(), 1);
    EXPECT_EQ(m_groups->getChForID(porchCam), nullptr);
    EXPECT_EQ(m_groups->getGroupByGrpID(m_porch), nullptr);
    EXPECT_EQ(m_groups->getGroupByGrpID(m_gateGroup), nullptr);

    m_devices->deleteDeviceInfo(5); // outside the list: nothing
    drainDatabase();
    EXPECT_EQ(storedNames(), QStringLiteral("Yard|root,Yard|Yard-01"));
    EXPECT_EQ(deleting.count(), 1);
}

TEST_F(DevicesModel, ADeviceWithoutAGroupOfItsOwnTakesNoOtherGroupWithIt)
{
    // Yard's row names no group (the column's default), Dock's the root group.
    ASSERT_EQ(addDevice(QStringLiteral("Dock"), 1, 9003), 0);
    // Neither value names a group that belongs to the device alone, and 1 is the root, so removing
    // "the device's group" here would take the whole tree along.
    sql(QStringLiteral("UPDATE TDevice SET GroupID = 0 WHERE Name = 'Yard';"
                       "UPDATE TDevice SET GroupID = 1 WHERE Name = 'Dock'"));
    ASSERT_NO_FATAL_FAILURE(load());
    // The higher row goes first: with Gate, Yard and Dock at rows 0, 1 and 2, removing Dock leaves
    // Yard at row 1.
    m_devices->deleteDeviceInfo(2);
    m_devices->deleteDeviceInfo(1);
    drainDatabase();
    // All five groups stay, with Yard, Porch and Dock now empty, while the channels of both
    // deleted devices are gone, including "porch cam" in Porch.
    EXPECT_EQ(storedNames(), QStringLiteral("Gate|root,Gate,Yard,Porch,Dock|Gate-01,Gate-02"));
    EXPECT_EQ(groupTree(),
              QStringList({"root", "  Dock", "  Gate", "    Porch", "    Gate-01", "    Gate-02", "  Yard"}));
    EXPECT_EQ(realTree(), QStringList({"Gate", "  T11621", "  T11622"}));
}

TEST_F(DevicesModel, DeletingTheCheckedDevices)
{
    ASSERT_EQ(addDevice(QStringLiteral("Dock"), 1, 9003), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    // Taken before the call so that the run with nothing checked can be compared with the exact
    // earlier content.
    const QString stored = storedNames();
    QSignalSpy deleting(m_devices.get(), &KXEquipmentModel::delDevForVMSOpReq);
    QSignalSpy config(m_groups.get(), &kxTreeModel::UpdataConfig);
    kxdev_test::LogRecorder log;
    AlarmRecorder alarms;

    m_devices->deletepartInfo(m_devices.get());
    drainDatabase();
    EXPECT_EQ(storedNames(), stored) << "nothing checked, nothing deleted";
    EXPECT_EQ(deleting.count(), 0);
    EXPECT_EQ(config.count(), 0);
    // Compares the whole log and not just the deletion entries: with nothing checked, the call may
    // not log at all.
    EXPECT_EQ(log.entries, QStringList());
    EXPECT_EQ(alarms.stopped, QStringList());
    ASSERT_EQ(m_devices->deviceList().size(), 3);

    m_devices->getDevItemByID(m_gate)->m_nCheckState = Qt::Checked;
    m_devices->getDevItemByID(deviceId(QStringLiteral("Dock")))->m_nCheckState = Qt::Checked;
    // Read before the deletion and listed in ascending ID order, as announced() returns them:
    // Gate's channels came first, "porch cam" was inserted at the end of SetUp and Dock was added
    // after that. Yard-01 is left out because it stays.
    const QList<quint64> going{channelId("Gate-01"), channelId("Gate-02"), channelId("porch cam"),
                               channelId("Dock-01")};
    QSignalSpy removed(m_groups.get(), &kxTreeModel::deleteItemForhotSpotDeleted);
    m_devices->deletepartInfo(m_devices.get());
    // Compared before drainDatabase(), so the announcements have to be made within the
    // deletepartInfo() call itself.
    EXPECT_EQ(announced(removed), going);
    drainDatabase();
    EXPECT_EQ(storedNames(), QStringLiteral("Yard|root,Yard|Yard-01"));
    EXPECT_EQ(groupTree(), QStringList({"root", "  Yard", "    Yard-01"}));
    EXPECT_EQ(realTree(), QStringList({"Yard", "  T11621"}));
    // The request signal comes once per deleted device, but the configuration update below comes
    // once for the whole batch.
    EXPECT_EQ(deleting.count(), 2);
    EXPECT_EQ(config.count(), 1);
    // Log entries and stopped alarms follow the order of the device list, with Gate before Dock.
    EXPECT_EQ(deviceDeletions(log), QStringList({"DelDevice:Gate", "DelDevice:Dock"}));
    EXPECT_EQ(alarms.stopped, QStringList({"Gate", "Dock"}));
    EXPECT_EQ(m_devices->deviceList(), QList<DeviceIteminfo *>{m_devices->getDevItemByID(m_yard)});
}

TEST_F(DevicesModel, DeletingADeviceReappliesTheEditedLocalRecordPlan)
{
    ASSERT_EQ(addDevice(QStringLiteral("Dock"), 1, 9003), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Pier"), 1, 9004), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    // A snapshot of the check states by channel name. Each call walks the model's present
    // channels, so deleted ones drop out of the map.
    const auto checks = [this] {
        QMap<QString, int> out;
        for (const kxChannelData *channel : m_groups->getmChannel())
            out.insert(channel->itemName(), channel->getLocalRecordCheck());
        return out;
    };

    // No plan is being edited: a deletion checks nothing (not every channel without a plan).
    m_devices->deleteDeviceInfo(3);
    EXPECT_EQ(checks(),
              (QMap<QString, int>{
                  {"Gate-01", 0}, {"Gate-02", 0}, {"Yard-01", 0}, {"porch cam", 0}, {"Dock-01", 0}}));

    // Plan 7 holds Yard-01; Dock-01 was ticked and not saved. The deletion applies the plan anew.
    m_groups->getChForID(channelId("Yard-01"))->setLocalRecordPlanID(7);
    m_groups->updateTreeForLocalRecordStategyID(7);
    // Ticks Dock-01 through the model as a view would. Its plan ID stays as it was, so the tick
    // exists only as a check state.
    ASSERT_TRUE(m_groups->setData(m_groups->getModelIndex(m_groups->getChForID(channelId("Dock-01"))),
                                  Qt::Checked, kxTreeModel::LocalRecordCheckRole));
    // Row 0 is Gate, which takes Gate-01, Gate-02 and "porch cam" with it. Applying plan 7 again
    // leaves Yard-01 at 2, the value of Qt::Checked, and returns Dock-01 to 0, so an unsaved tick
    // is lost by a deletion.
    m_devices->deleteDeviceInfo(0);
    EXPECT_EQ(checks(), (QMap<QString, int>{{"Yard-01", 2}, {"Dock-01", 0}}));
    EXPECT_EQ(m_groups->getCurLocalRecordPlanID(), 7);
    drainDatabase();
}

} // namespace

// Follows one staged group and device through an import: importDev() starts the work,
// importFinished reports its result, and the devices model must then hold the very object that was
// staged, with no second load().
TEST_F(DevicesModel, AnImportedDeviceIsListedWithoutAReload)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto *group = new kxGroupData();
    // The ids 501 and 601 serve to link the staged entries: the device's m_nGroupID of 501 points
    // at this group, whose parent 1 is the root.
    group->setID(501);
    group->m_nParentID = 1;
    group->setTreeItemName(QStringLiteral("Site"));
    m_groups->stageImportGroup(group);
    // Created without a parent, so that the check further down can show the devices model becoming
    // its owner.
    auto *device = new DeviceIteminfo(false, nullptr);
    device->m_nDevID = 601;
    device->m_nGroupID = 501;
    device->m_strName = QStringLiteral("Dock");
    device->m_strAddress = QStringLiteral("127.0.0.1");
    device->m_strUser = QStringLiteral("admin");
    m_groups->stageImportDevice(device);
    // Connected before the import starts so that the signal cannot be missed; wait() runs the
    // event loop for up to 20 seconds until it arrives.
    QSignalSpy finished(m_groups.get(), &kxTreeModel::importFinished);
    ASSERT_TRUE(m_groups->importDev());
    ASSERT_TRUE(finished.wait(20000));
    // The signal's first argument tells whether the import succeeded; without this check a failed
    // import would show up only as a missing device.
    ASSERT_TRUE(finished.at(0).at(0).toBool());

    // The ID is looked up by name in the database and not assumed to be the staged 601; 0 would
    // mean that no such row was stored.
    const quint64 dock = deviceId(QStringLiteral("Dock"));
    ASSERT_NE(dock, 0u);
    EXPECT_EQ(m_devices->getDevItemByID(dock), device) << "the devices model took the entry over";
    EXPECT_EQ(device->parent(), m_devices.get());
    EXPECT_EQ(m_devices->nameMap().value(QStringLiteral("Dock")), dock);
    EXPECT_EQ(m_devices->deviceList().size(), 3);
}
