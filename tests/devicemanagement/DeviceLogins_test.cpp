// The devices model's logins against devsim and an onvifsim camera (with the RTSP server): the stored
// devices log in after the start-up load, their states reach both trees, a lost device goes offline once
// and comes back, a changed channel count is stored, a P2P network change resets the P2P logins, and the
// device list's type and protocol columns are filled from the stored vendor and the login answer.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicesdk/DeviceSdk.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "kxcommon/TimeScale.h"
#include "support/DevsimProcess.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"

namespace kxtest {
namespace {

constexpr int kWaitMs = 30000;
constexpr int kOnvifFactory = 3;
// The password DeviceModelTest::addDevice stores.
constexpr const char *kPassword = "s3cret";

class ScaledTime
{
public:
    explicit ScaledTime(uint32_t divisor) { kxcommon::setTimeScaleDivisor(divisor); }
    ~ScaledTime() { kxcommon::setTimeScaleDivisor(1); }
};

class DeviceLogins : public DeviceModelTest
{
protected:
    // The ONVIF dispatch, as the client's start-up installs it.
    static void SetUpTestSuite() { kxdevicesdk::installOnvifAdapter(); }
    static void TearDownTestSuite() { kxdevicesdk::releaseOnvifAdapter(); }

    // The channel names of new channels come from the string table.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    }

    void TearDown() override
    {
        if (m_devices)
            m_devices->LogoutAllDevice();
        UnInitXmlLanguage();
        DeviceModelTest::TearDown();
    }

    // devsim with these options on port (0: the kernel's choice).
    static std::unique_ptr<kxnet_test::DevsimProcess> devsim(std::vector<std::string> options, int port = 0)
    {
        std::vector<std::string> args{"--port", std::to_string(port), "--user", "admin", "--password", kPassword};
        args.insert(args.end(), options.begin(), options.end());
        return std::make_unique<kxnet_test::DevsimProcess>(args);
    }

    // Whether every channel of the device is online in both trees and its group and node show online.
    bool shownOnline(const DeviceIteminfo *device, bool online) const
    {
        QList<kxChannelData *> channels;
        m_groups->getChsForDev(device->m_nDevID, channels, -1);
        const int groupChannels = channels.size();
        m_realDevices->getChsForRealDev(device->m_nDevID, channels, -1);
        if (groupChannels == 0 || channels.size() == groupChannels)
            return false; // a tree without the device's channels shows nothing
        for (const kxChannelData *channel : qAsConst(channels)) {
            if (channel->isOnline() != online)
                return false;
        }
        const int status = online ? kxGroupData::Online : kxGroupData::Offline;
        const auto *node = qobject_cast<kxGroupData *>(m_realDevices->getGroupByDevID(device->m_nDevID));
        const kxGroupData *group = m_groups->getGroupByGrpID(device->m_nGroupID);
        return node && group && node->getGroupStatus() == status && group->getGroupStatus() == status;
    }

    // The connection statuses the device emitted since spy started (first value of each).
    static QList<int> statuses(const QSignalSpy &spy)
    {
        QList<int> out;
        for (const QList<QVariant> &emitted : spy)
            out << emitted.at(0).toInt();
        return out;
    }
    static std::string show(const QList<int> &codes)
    {
        std::string text;
        for (int code : codes)
            text += std::to_string(code) + ' ';
        return text;
    }
};

TEST_F(DeviceLogins, StoredDevicesLogInAfterTheLoadAndFollowTheirConnection)
{
    ScaledTime fast(10); // the device layer's reconnect delay
    QTemporaryDir folder;
    RtspServer rtsp(folder.path().toStdString(), {});
    ASSERT_TRUE(rtsp.running());
    OnvifSim camera(folder.path().toStdString(), {"--user", "admin", "--password", kPassword, "--stream-main",
                                                  rtsp.url(), "--stream-sub", rtsp.url()});
    ASSERT_GT(camera.port(), 0);
    auto recorder = devsim({"--kind", "nvr", "--channels", "4"});
    const int recorderPort = recorder->port();
    ASSERT_GT(recorderPort, 0);
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 4, recorderPort), 0);
    ASSERT_EQ(addDevice(QStringLiteral("Door"), 1, camera.port()), 0);
    sql(QStringLiteral("UPDATE TDevice SET FactoryType = %1 WHERE Name = 'Door'").arg(kOnvifFactory));
    ASSERT_NO_FATAL_FAILURE(load());
    DeviceIteminfo *hall = m_devices->getDevItemByID(deviceId(QStringLiteral("Hall")));
    DeviceIteminfo *door = m_devices->getDevItemByID(deviceId(QStringLiteral("Door")));
    ASSERT_TRUE(hall && door);
    ASSERT_EQ(door->m_nFactoryType, kOnvifFactory);
    EXPECT_FALSE(shownOnline(hall, true));
    QSignalSpy hallStatus(hall, &DeviceIteminfo::sendConnectStatus);
    QSignalSpy doorStatus(door, &DeviceIteminfo::sendConnectStatus);
    QSignalSpy told(m_devices.get(), &KXEquipmentModel::devConnectStatusChange);

    m_devices->LoginAllDevice();
    // The recorder's channels turn online in the trees when its channel-status answer follows the login.
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline && door->m_bOnline; }, kWaitMs))
        << "statuses " << show(statuses(hallStatus)) << " and " << show(statuses(doorStatus));
    EXPECT_TRUE(waitUntil([&] { return shownOnline(hall, true) && shownOnline(door, true); }, kWaitMs));
    for (QSignalSpy *spy : {&hallStatus, &doorStatus}) {
        ASSERT_FALSE(spy->isEmpty());
        EXPECT_EQ(spy->last(), (QList<QVariant>{1, false, 0})) << "sendConnectStatus(1, false, type)";
    }
    EXPECT_EQ(told.count(), 2);

    // devsim goes: the recorder is shown offline once, however often the reconnects fail.
    hallStatus.clear();
    told.clear();
    recorder.reset();
    ASSERT_TRUE(waitUntil([&] { return statuses(hallStatus).count(2) + statuses(hallStatus).count(3) >= 2; },
                          kWaitMs))
        << "two failed reconnects";
    EXPECT_FALSE(hall->m_bOnline);
    EXPECT_TRUE(shownOnline(hall, false));
    EXPECT_TRUE(shownOnline(door, true)) << "the camera is not concerned";
    EXPECT_EQ(told.count(), 1) << "offline once";

    // Back on the same port: online again, without a new login by the client.
    recorder = devsim({"--kind", "nvr", "--channels", "4"}, recorderPort);
    ASSERT_EQ(recorder->port(), recorderPort);
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return shownOnline(hall, true); }, kWaitMs));
    EXPECT_EQ(told.count(), 2);
    EXPECT_EQ(hallStatus.last(), (QList<QVariant>{1, false, 0}));

    // A logout lets the next login log in again.
    hall->logout();
    EXPECT_TRUE(shownOnline(hall, false));
    hallStatus.clear();
    m_devices->LoginAllDevice();
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return shownOnline(hall, true); }, kWaitMs));
    EXPECT_EQ(statuses(hallStatus).last(), 1);
}

TEST_F(DeviceLogins, ANewChannelCountIsStoredWithTheChannelRows)
{
    ScaledTime fast(10);
    auto recorder = devsim({"--kind", "nvr", "--channels", "4"});
    const int port = recorder->port();
    ASSERT_GT(port, 0);
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 4, port), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    const quint64 id = deviceId(QStringLiteral("Hall"));
    DeviceIteminfo *hall = m_devices->getDevItemByID(id);
    ASSERT_NE(hall, nullptr);
    const QString rowsQuery =
        QStringLiteral("SELECT group_concat(NO || ' ' || Name, ', ') FROM (SELECT NO, Name FROM TGroupChannel "
                       "WHERE DeviceID = %1 ORDER BY NO)")
            .arg(id);
    const QString countQuery = QStringLiteral("SELECT ChannelNum FROM TDevice WHERE ID = %1").arg(id);
    m_devices->LoginAllDevice();
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline; }, kWaitMs));
    // The operator's name for channel 1 stays whatever the count does.
    QList<kxChannelData *> second;
    m_groups->getChsForDev(id, second, 1);
    ASSERT_EQ(second.size(), 1);
    second.first()->setTreeItemName(QStringLiteral("Stairs"));
    ASSERT_TRUE(m_groups->modChannel(second.first()));
    const QString fourRows = sql(rowsQuery);

    struct Step
    {
        const char *why;
        std::vector<std::string> devsim;
        QString rows; // empty: as with four channels
        int count;
    };
    const Step steps[] = {
        {"eight channels add rows 4-7",
         {"--channels", "8"},
         QStringLiteral("%1, 4 IP5_Hall, 5 IP6_Hall, 6 IP7_Hall, 7 IP8_Hall").arg(fourRows),
         8},
        {"four again remove them", {"--channels", "4"}, QString(), 4},
        {"a count of 0 removes nothing", {"--channels", "4", "--devinfo", "166=00"}, QString(), 4},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        QSignalSpy statuses(hall, &DeviceIteminfo::sendConnectStatus);
        recorder.reset();
        ASSERT_TRUE(waitUntil([&] { return !hall->m_bOnline; }, kWaitMs));
        std::vector<std::string> options{"--kind", "nvr"};
        options.insert(options.end(), step.devsim.begin(), step.devsim.end());
        recorder = devsim(options, port);
        ASSERT_EQ(recorder->port(), port);
        ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline; }, kWaitMs));
        const QString expected = step.rows.isEmpty() ? fourRows : step.rows;
        EXPECT_TRUE(waitUntil([&] { return sql(rowsQuery) == expected; }, kWaitMs)) << sql(rowsQuery).toStdString();
        EXPECT_TRUE(waitUntil([&] { return sql(countQuery).toInt() == step.count; }, kWaitMs))
            << "the device row is written: " << sql(countQuery).toStdString();
        EXPECT_EQ(hall->m_nChannelNum, step.count);
    }
    EXPECT_TRUE(fourRows.contains(QStringLiteral("1 Stairs"))) << fourRows.toStdString();
}

TEST_F(DeviceLogins, AP2pNetworkChangeResetsTheDevicesThatLogInThroughP2p)
{
    auto recorder = devsim({"--channels", "1"});
    ASSERT_GT(recorder->port(), 0);
    // Login types 2 to 5 go through a P2P service; 0 is by address, 1 by device ID, 8 another variant's.
    const int loginTypes[] = {0, 1, 2, 3, 4, 5, 8};
    for (int type : loginTypes)
        ASSERT_EQ(addDevice(QStringLiteral("Cam%1").arg(type), 1, recorder->port()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    // Logged in by address; the login type then says how the connection would have been made.
    m_devices->LoginAllDevice();
    QMap<int, DeviceIteminfo *> byType;
    for (int type : loginTypes)
        byType.insert(type, m_devices->getDevItemByID(deviceId(QStringLiteral("Cam%1").arg(type))));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const DeviceIteminfo *device : qAsConst(byType))
                if (!device || !device->m_bOnline)
                    return false;
            return true;
        },
        kWaitMs));
    std::map<int, std::unique_ptr<QSignalSpy>> spies;
    for (int type : loginTypes) {
        byType[type]->m_nLoginType = type;
        spies[type] = std::make_unique<QSignalSpy>(byType[type], &DeviceIteminfo::sendConnectStatus);
    }

    m_devices->resetP2PNet();
    // Each reset connection logs in anew; the others report nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int type = 2; type <= 5; ++type)
                if (!statuses(*spies[type]).contains(1))
                    return false;
            return true;
        },
        kWaitMs));
    for (int type : {0, 1, 8}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(spies[type]->isEmpty());
    }
}

TEST_F(DeviceLogins, TypeAndProtocolColumnsComeFromTheStoreAndTheLogin)
{
    QTemporaryDir folder;
    RtspServer rtsp(folder.path().toStdString(), {});
    ASSERT_TRUE(rtsp.running());
    OnvifSim camera(folder.path().toStdString(), {"--user", "admin", "--password", kPassword, "--stream-main",
                                                  rtsp.url(), "--stream-sub", rtsp.url()});
    ASSERT_GT(camera.port(), 0);
    auto nvr = devsim({"--kind", "nvr", "--channels", "2"});
    // A recorder of no named kind (as the run command starts devsim) and one that gives its product name.
    auto plain = devsim({"--channels", "1"});
    QByteArray product = QByteArrayLiteral("KX-N3104");
    product.append('\0');
    auto named =
        devsim({"--kind", "nvr", "--channels", "1", "--devinfo", "192=" + product.toHex().toStdString()});
    ASSERT_TRUE(nvr->port() > 0 && plain->port() > 0 && named->port() > 0);

    struct Case
    {
        const char *name;
        int port;
        const char *vendor; // kxdb-tool's --vendor; nullptr: its default
        QString typeAfterLogin;
        QString protocol;
    };
    const QString own = LoadStringFromID(584);
    const QString onvif = LoadStringFromID(587);
    const Case cases[] = {
        {"Hall", nvr->port(), nullptr, QStringLiteral("NVR"), own},
        {"Shop", plain->port(), "own", QStringLiteral("DVR"), own},
        {"Gate", named->port(), nullptr, QStringLiteral("KX-N3104"), own},
        {"Door", camera.port(), "onvif", QStringLiteral("IPC"), onvif},
        // Nothing answers on port 1: the kind stays unknown, the stored vendor still names the protocol.
        {"Shed", 1, "own", QString(), own},
    };
    for (const Case &c : cases)
        ASSERT_EQ(addDevice(QLatin1String(c.name), 1, c.port, c.vendor ? QLatin1String(c.vendor) : QString()),
                  0);
    ASSERT_NO_FATAL_FAILURE(load());
    m_devices->InitModel();
    ASSERT_EQ(m_devices->rowCount(), int(std::size(cases)));
    auto cell = [this](const char *name, int column) {
        for (int row = 0; row < m_devices->rowCount(); ++row)
            if (m_devices->index(row, KXEquipmentModel::kColName).data().toString() == QLatin1String(name))
                return m_devices->index(row, column).data().toString();
        return QStringLiteral("(no row)");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.name, KXEquipmentModel::kColProtocol), c.protocol) << "from the stored vendor type";
        EXPECT_EQ(cell(c.name, KXEquipmentModel::kColDeviceType), QString()) << "not known before a login";
    }

    m_devices->LoginAllDevice();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Case &c : cases)
                if (cell(c.name, KXEquipmentModel::kColDeviceType) != c.typeAfterLogin)
                    return false;
            return true;
        },
        kWaitMs));
    drainDatabase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.name, KXEquipmentModel::kColProtocol), c.protocol);
        // A device that logged in has its row written with both texts; the other keeps its stored row.
        const QString stored =
            sql(QStringLiteral("SELECT EquipmentType || '|' || AgreementType FROM TDevice WHERE Name = '%1'")
                    .arg(QLatin1String(c.name)));
        EXPECT_EQ(stored, c.typeAfterLogin.isEmpty() ? QStringLiteral("|")
                                                     : c.typeAfterLogin + QLatin1Char('|') + c.protocol);
    }
    // The next start shows what the logins found before any new login.
    m_devices->LogoutAllDevice();
    m_realDevices.reset();
    m_devices.reset();
    m_groups.reset();
    ASSERT_NO_FATAL_FAILURE(load());
    m_devices->InitModel();
    EXPECT_EQ(cell("Door", KXEquipmentModel::kColDeviceType), QStringLiteral("IPC"));
    EXPECT_EQ(cell("Hall", KXEquipmentModel::kColDeviceType), QStringLiteral("NVR"));
}

} // namespace
} // namespace kxtest
