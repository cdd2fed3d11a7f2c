// The devices model's logins go through one bounded queue: against devsims that log when each login arrives
// and when it is answered, the logins in progress at the peers never exceed the queue's bound, they start
// in the order they were queued (at start-up and for added devices alike), every outcome (and the time
// limit, when none comes) frees a place, and a device deleted or logged out while it waits, or still waiting
// at the close, never logs in. Added devices go to their sorted place
// as single inserted rows, so the table keeps its order and its selection without a reset per device.
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/KXLoginQueue.h"
#include "support/DevsimProcess.h"

namespace kxtest {
namespace {

constexpr int kWaitMs = 60000;
constexpr const char *kPassword = "s3cret"; // what DeviceModelTest::addDevice stores
constexpr int kBound = KXLoginQueue::kMaxInFlight;

// One line of a devsim login log: when a login arrived (begin) or was about to be answered (end).
struct PeerEvent
{
    long long ns;
    bool begin;
    int peer; // index of the devsim
};

// A devsim whose logins are logged to a file of the test's folder; further options as given.
class LoggedPeer
{
public:
    LoggedPeer(const QString &folder, int index, std::vector<std::string> options = {})
        : m_log(QDir(folder).filePath(QStringLiteral("peer%1.log").arg(index)))
    {
        std::vector<std::string> args{"--port",     "0",       "--user",      "admin",
                                      "--password", kPassword, "--login-log", m_log.toStdString()};
        args.insert(args.end(), options.begin(), options.end());
        m_process = std::make_unique<kxnet_test::DevsimProcess>(args);
    }
    int port() const { return m_process->port(); }
    // The begin (true) and end (false) lines logged so far, in order.
    QList<bool> events() const
    {
        QList<bool> out;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.endsWith(" begin"))
                out << true;
            else if (line.endsWith(" end"))
                out << false;
        }
        return out;
    }
    int begins() const { return int(events().count(true)); }
    std::vector<PeerEvent> timed(int peer) const
    {
        std::vector<PeerEvent> out;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                out.push_back({parts[0].toLongLong(), parts[1] == "begin", peer});
        }
        return out;
    }

private:
    QString m_log;
    std::unique_ptr<kxnet_test::DevsimProcess> m_process;
};

class LoginQueue : public DeviceModelTest
{
protected:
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

    // Stores devices (name, port) of one channel: the first with kxdb-tool (a run takes seconds), the others
    // as copies of its row without a group of their own. Returns whether all are stored.
    bool storeDevices(const QList<QPair<QString, int>> &devices)
    {
        if (devices.isEmpty() || addDevice(devices.first().first, 1, devices.first().second) != 0)
            return false;
        QString copies;
        for (int i = 1; i < devices.size(); ++i)
            copies += QStringLiteral("INSERT INTO TDevice (Name, Address, Port, User, Password, ChannelNum) "
                                     "SELECT '%1', Address, %2, User, Password, ChannelNum FROM TDevice "
                                     "WHERE Name = '%3';")
                          .arg(devices.at(i).first)
                          .arg(devices.at(i).second)
                          .arg(devices.first().first);
        if (!copies.isEmpty())
            sql(copies);
        return std::all_of(devices.cbegin(), devices.cend(),
                           [this](const QPair<QString, int> &d) { return deviceId(d.first) != 0; });
    }
    // The record of a stored device as an import hands it to the model.
    DeviceIteminfo *importedRecord(const QString &name, int port) const
    {
        auto *record = new DeviceIteminfo(true);
        record->m_nDevID = deviceId(name);
        record->m_strName = name;
        record->m_strAddress = QStringLiteral("127.0.0.1");
        record->m_nPort = quint16(port);
        record->m_strUser = QStringLiteral("admin");
        record->m_strPassword = QLatin1String(kPassword);
        record->m_nChannelNum = 1;
        return record;
    }
    DeviceIteminfo *byName(const QString &name) const
    {
        return m_devices->getDevItemByID(m_devices->nameMap().value(name));
    }
    void release(const QString &path) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_folder;
};

enum class Path
{
    StartUp,
    Added
};

const char *pathName(Path path)
{
    return path == Path::StartUp ? "StartUp" : "Added";
}

void PrintTo(Path path, std::ostream *out)
{
    *out << pathName(path);
}

class LoginQueueOrder : public LoginQueue, public ::testing::WithParamInterface<Path>
{
};

// Twice the bound of devices, one devsim each, every login answered a while after it arrives: the merged
// peer logs show how many logins were in progress at once and in which order they started.
TEST_P(LoginQueueOrder, AtMostTheBoundAtOnceInQueueOrder)
{
    constexpr int kDevices = 2 * kBound;
    std::vector<std::unique_ptr<LoggedPeer>> peers;
    for (int i = 0; i < kDevices; ++i) {
        peers.push_back(std::make_unique<LoggedPeer>(m_folder.path(), i,
                                                     std::vector<std::string>{"--login-delay", "500"}));
        ASSERT_GT(peers.back()->port(), 0);
    }
    QList<QPair<QString, int>> devices;
    for (int i = 0; i < kDevices; ++i)
        devices.append({QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0')), peers[i]->port()});
    if (GetParam() == Path::StartUp) {
        ASSERT_TRUE(storeDevices(devices));
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->LoginAllDevice(); // in list order, which is the stored order
    } else {
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_TRUE(storeDevices(devices));
        for (const auto &device : qAsConst(devices))
            m_devices->addDeviceInfo(importedRecord(device.first, device.second));
    }
    ASSERT_EQ(m_devices->deviceList().size(), kDevices);
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(m_devices->deviceList().cbegin(), m_devices->deviceList().cend(),
                               [](const DeviceIteminfo *d) { return d->m_bOnline; });
        },
        kWaitMs))
        << "every device logs in in the end";

    std::vector<PeerEvent> timeline;
    for (int i = 0; i < kDevices; ++i) {
        const std::vector<PeerEvent> events = peers[i]->timed(i);
        ASSERT_EQ(events.size(), 2u) << "device " << i << " logs in once";
        timeline.insert(timeline.end(), events.begin(), events.end());
    }
    std::sort(timeline.begin(), timeline.end(),
              [](const PeerEvent &a, const PeerEvent &b) { return a.ns < b.ns; });
    int inProgress = 0, most = 0;
    std::vector<bool> ended(kDevices, false);
    for (const PeerEvent &event : timeline) {
        if (!event.begin) {
            --inProgress;
            ended[event.peer] = true;
            continue;
        }
        most = std::max(most, ++inProgress);
        // Device j starts once every earlier device has started and j - bound + 1 of them have ended.
        const int endedBefore = int(std::count(ended.begin(), ended.begin() + event.peer, true));
        EXPECT_GE(endedBefore, event.peer - kBound + 1) << "device " << event.peer << " started out of turn";
    }
    EXPECT_LE(most, kBound);
}

INSTANTIATE_TEST_SUITE_P(Paths, LoginQueueOrder, ::testing::Values(Path::StartUp, Path::Added),
                         [](const ::testing::TestParamInfo<Path> &info) { return pathName(info.param); });

// A queue of one place: a login leaves it on each kind of outcome, so the devices behind get their turn:
// an address that refuses the connection, a devsim that refuses the password, then one that logs in.
TEST_F(LoginQueue, EachOutcomeFreesThePlace)
{
    LoggedPeer refusing(m_folder.path(), 0), good(m_folder.path(), 1);
    ASSERT_GT(refusing.port(), 0);
    ASSERT_GT(good.port(), 0);
    int closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    ASSERT_NO_FATAL_FAILURE(load());
    // Only outcomes end a login here: the time limit is far beyond the test's waits.
    KXLoginQueue queue(1, 10 * kWaitMs);
    std::unique_ptr<DeviceIteminfo> unreachable(importedRecord(QStringLiteral("Gone"), closedPort));
    std::unique_ptr<DeviceIteminfo> refused(importedRecord(QStringLiteral("Refused"), refusing.port()));
    refused->m_strPassword = QStringLiteral("wrong");
    std::unique_ptr<DeviceIteminfo> online(importedRecord(QStringLiteral("Good"), good.port()));
    QSignalSpy unreachableStatus(unreachable.get(), &DeviceIteminfo::sendConnectStatus);
    QSignalSpy refusedStatus(refused.get(), &DeviceIteminfo::sendConnectStatus);
    for (DeviceIteminfo *record : {unreachable.get(), refused.get(), online.get()})
        queue.enqueue(record);
    EXPECT_FALSE(refused->m_pDev) << "waits for the one place";

    ASSERT_TRUE(waitUntil([&] { return online->m_bOnline; }, kWaitMs));
    EXPECT_FALSE(unreachableStatus.isEmpty());
    EXPECT_FALSE(refusedStatus.isEmpty());
    EXPECT_EQ(refusing.begins(), 1);
    EXPECT_EQ(good.begins(), 1);
    for (DeviceIteminfo *record : {unreachable.get(), refused.get(), online.get()})
        record->logout();
}

// A login whose device never answers keeps its place only until the time limit; the next one then starts.
TEST_F(LoginQueue, ALoginWithoutAnOutcomeLeavesAfterTheLimit)
{
    const QString hold = m_folder.filePath(QStringLiteral("release"));
    LoggedPeer silent(m_folder.path(), 0, {"--login-hold", hold.toStdString()}), good(m_folder.path(), 1);
    ASSERT_GT(silent.port(), 0);
    ASSERT_GT(good.port(), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    KXLoginQueue queue(1, 1000);
    std::unique_ptr<DeviceIteminfo> stuck(importedRecord(QStringLiteral("Stuck"), silent.port()));
    std::unique_ptr<DeviceIteminfo> next(importedRecord(QStringLiteral("Next"), good.port()));
    queue.enqueue(stuck.get());
    queue.enqueue(next.get());
    ASSERT_TRUE(waitUntil([&] { return silent.begins() == 1; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return next->m_bOnline; }, kWaitMs)) << "the held login kept its place";
    EXPECT_TRUE(stuck->m_pDev) << "the login itself goes on";
    EXPECT_FALSE(stuck->m_bOnline);
    ASSERT_NO_FATAL_FAILURE(release(hold));
    EXPECT_TRUE(waitUntil([&] { return stuck->m_bOnline; }, kWaitMs)) << "and ends when the device answers";
    stuck->logout();
    next->logout();
}

// The bound minus one held at one devsim, one more at a second: while both hold, X and Y wait. X is
// deleted and Y logged out; when the second devsim answers, the one free place goes to Z, queued after them.
TEST_F(LoginQueue, DeletedOrLoggedOutWaitingDevicesNeverLogIn)
{
    const QString holdMany = m_folder.filePath(QStringLiteral("release-many"));
    const QString holdOne = m_folder.filePath(QStringLiteral("release-one"));
    LoggedPeer many(m_folder.path(), 0, {"--login-hold", holdMany.toStdString()});
    LoggedPeer one(m_folder.path(), 1, {"--login-hold", holdOne.toStdString()});
    LoggedPeer deleted(m_folder.path(), 2), loggedOut(m_folder.path(), 3), last(m_folder.path(), 4);
    for (const LoggedPeer *peer : {&many, &one, &deleted, &loggedOut, &last})
        ASSERT_GT(peer->port(), 0);
    QList<QPair<QString, int>> devices;
    for (int i = 0; i < kBound - 1; ++i)
        devices.append({QStringLiteral("A%1").arg(i), many.port()});
    devices << qMakePair(QStringLiteral("B"), one.port()) << qMakePair(QStringLiteral("X"), deleted.port())
            << qMakePair(QStringLiteral("Y"), loggedOut.port())
            << qMakePair(QStringLiteral("Z"), last.port());
    ASSERT_TRUE(storeDevices(devices));
    ASSERT_NO_FATAL_FAILURE(load());
    m_devices->InitModel();
    m_devices->LoginAllDevice();
    ASSERT_TRUE(waitUntil([&] { return many.begins() == kBound - 1 && one.begins() == 1; }, kWaitMs))
        << "the first logins reach the devsims";

    QPointer<DeviceIteminfo> x = byName(QStringLiteral("X"));
    DeviceIteminfo *y = byName(QStringLiteral("Y"));
    DeviceIteminfo *z = byName(QStringLiteral("Z"));
    ASSERT_TRUE(x && y && z);
    m_devices->deleteDeviceInfo(m_devices->deviceList().indexOf(x.data()));
    ASSERT_FALSE(m_devices->getDevItemByID(deviceId(QStringLiteral("X"))));
    y->logout();

    ASSERT_NO_FATAL_FAILURE(release(holdOne));
    ASSERT_TRUE(waitUntil([&] { return z->m_bOnline; }, kWaitMs)) << "the freed place goes to Z";
    EXPECT_EQ(deleted.begins(), 0) << "the deleted device logged in";
    EXPECT_EQ(loggedOut.begins(), 0) << "the logged-out device logged in";
    EXPECT_FALSE(y->m_pDev);
    EXPECT_EQ(many.begins(), kBound - 1) << "the held logins still hold their places";

    ASSERT_NO_FATAL_FAILURE(release(holdMany));
    ASSERT_TRUE(waitUntil([&] { return byName(QStringLiteral("A0"))->m_bOnline; }, kWaitMs));
    EXPECT_EQ(deleted.begins(), 0);
    EXPECT_EQ(loggedOut.begins(), 0);
}

// Every place held, then two more devices added; at the close their turn never comes, even though the
// close frees the held places before it has gone through the whole list.
TEST_F(LoginQueue, TheCloseDropsWaitingLogins)
{
    const QString hold = m_folder.filePath(QStringLiteral("release"));
    LoggedPeer held(m_folder.path(), 0, {"--login-hold", hold.toStdString()});
    LoggedPeer waiting(m_folder.path(), 1);
    ASSERT_GT(held.port(), 0);
    ASSERT_GT(waiting.port(), 0);
    QList<QPair<QString, int>> devices;
    for (int i = 0; i < kBound; ++i)
        devices.append({QStringLiteral("Held%1").arg(i), held.port()});
    ASSERT_TRUE(storeDevices(devices));
    ASSERT_NO_FATAL_FAILURE(load());
    m_devices->InitModel();
    m_devices->LoginAllDevice();
    ASSERT_TRUE(waitUntil([&] { return held.begins() == kBound; }, kWaitMs));
    // Sorted by name they come first in the list the close goes through.
    ASSERT_TRUE(storeDevices(
        {{QStringLiteral("Added1"), waiting.port()}, {QStringLiteral("Added2"), waiting.port()}}));
    QList<DeviceIteminfo *> late;
    for (const QString &name : {QStringLiteral("Added1"), QStringLiteral("Added2")}) {
        late << importedRecord(name, waiting.port());
        m_devices->addDeviceInfo(late.last());
    }
    ASSERT_EQ(m_devices->deviceList().first(), late.first());
    for (const DeviceIteminfo *record : qAsConst(late))
        EXPECT_FALSE(record->m_pDev) << "waits while every place is held";

    m_devices->LogoutAllDevice();
    for (const DeviceIteminfo *record : qAsConst(late))
        EXPECT_FALSE(record->m_pDev || record->m_bOnline) << "a waiting login started at the close";
    for (const DeviceIteminfo *record : m_devices->deviceList())
        EXPECT_FALSE(record->m_pDev);
    ASSERT_NO_FATAL_FAILURE(release(hold));
    EXPECT_EQ(waiting.begins(), 0);
}

// Two thousand devices added one by one, by each sort: every one is a single inserted row at its place,
// the rows stay in order and numbered, and the selected device stays selected. Virtual devices: no logins.
TEST_F(LoginQueue, AddedDevicesKeepTheOrderAndTheSelectionWithoutResets)
{
    constexpr int kAdded = 2000;
    ASSERT_TRUE(storeDevices({{QStringLiteral("Mid"), 9000}, {QStringLiteral("Alpha"), 9000}}));
    ASSERT_NO_FATAL_FAILURE(load());
    m_devices->InitModel();
    QItemSelectionModel selection(m_devices.get());

    struct Case
    {
        const char *why;
        int column;
        Qt::SortOrder order;
    };
    const Case cases[] = {
        {"by name, ascending", KXEquipmentModel::kColName, Qt::AscendingOrder},
        {"by name, descending", KXEquipmentModel::kColName, Qt::DescendingOrder},
        {"by address, ascending", KXEquipmentModel::kColAddress, Qt::AscendingOrder},
    };
    quint64 nextId = 100000;
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_devices->sort(c.column, c.order);
        DeviceIteminfo *mid = byName(QStringLiteral("Mid"));
        ASSERT_TRUE(mid);
        const int midRow = m_devices->deviceList().indexOf(mid);
        selection.select(m_devices->index(midRow, KXEquipmentModel::kColName),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QSignalSpy resets(m_devices.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(m_devices.get(), &QAbstractItemModel::rowsInserted);
        const int before = m_devices->rowCount();
        for (int i = 0; i < kAdded; ++i) {
            auto *record = new DeviceIteminfo();
            record->m_nDevID = nextId++;
            // Many of one name, as an import of copies gives them before renaming.
            record->m_strName =
                i % 4 == 0 ? QStringLiteral("Same") : QStringLiteral("Dev%1").arg(next() % 100000);
            record->m_strAddress =
                QStringLiteral("10.%1.%2.%3").arg(next() % 256).arg(next() % 256).arg(next() % 256);
            record->m_bVirtual = true;
            m_devices->addDeviceInfo(record);
        }
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(inserted.count(), kAdded);
        ASSERT_EQ(m_devices->rowCount(), before + kAdded);
        for (int row = 0; row + 1 < m_devices->rowCount(); ++row) {
            const DeviceIteminfo *a = m_devices->getDeviceByRow(row), *b = m_devices->getDeviceByRow(row + 1);
            DeviceIteminfo::Sortline = c.column;
            const bool outOfOrder = c.order == Qt::AscendingOrder ? DeviceIteminfo::AscendingtoData(b, a)
                                                                  : DeviceIteminfo::DescendingtoData(b, a);
            ASSERT_FALSE(outOfOrder) << "rows " << row << " and " << row + 1;
            ASSERT_EQ(m_devices->index(row, KXEquipmentModel::kColName).data().toString(), a->m_strName);
            ASSERT_EQ(m_devices->index(row, KXEquipmentModel::kColNumber).data().toInt(), row + 1);
        }
        const QModelIndexList selected = selection.selectedRows(KXEquipmentModel::kColName);
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().data().toString(), QStringLiteral("Mid"));
        EXPECT_EQ(m_devices->getDeviceByRow(selected.first().row()), mid);
    }
}

} // namespace
} // namespace kxtest
