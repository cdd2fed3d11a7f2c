// Alarms from the devices through the distributor to the live alarm model: a motion start devsim pushes after
// the login, and a motion event of onvifsim's camera, each reaching the list as a row of its channel.
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTcpSocket>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/KXAlarmService.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "support/AlarmFixture.h"
#include "support/AlarmReports.h"
#include "support/DevsimDevice.h"
#include "support/OnvifSim.h"

using namespace kxalarms_test;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GET on onvifsim's event trigger; true for a 200 answer.
bool fireCameraEvent(int port, const QString &query)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(10000))
        return false;
    socket.write(
        QStringLiteral("GET /onvifsim/event?%1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            .arg(query)
            .toLatin1());
    QByteArray answer;
    while (socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 200");
}

class AlarmIntake : public AlarmTest
{
protected:
    void SetUp() override
    {
        AlarmTest::SetUp();
        KXAlarms::setInstance(&KXAlarmService::instance());
    }
    void TearDown() override
    {
        KXAlarms::setInstance(nullptr);
        AlarmTest::TearDown();
    }
    /** The top row's first four columns. */
    QStringList topRow() const
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts << m_alarms->itemModel()->index(0, c).data().toString();
        return texts;
    }
};

} // namespace

TEST_F(AlarmIntake, ADevsimMotionStartTopsTheListWithItsSnapshot)
{
    kxdev_test::DevsimDevice devsim;
    const QString dump = m_dir.filePath(QStringLiteral("devsim"));
    ASSERT_TRUE(QDir().mkpath(dump));
    // Channel 2's motion start, held until the entry is logged in and subscribed.
    const QString go = m_dir.filePath(QStringLiteral("go"));
    // A recorder whose reports come in the newer layout, which its device information announces.
    ASSERT_TRUE(devsim.startDevsim({"--kind", "hdvr", "--channels", "4", "--devinfo", "245=02", "--devinfo",
                                    "247=04", "--dump-source", dump.toStdString(), "--alarm-after",
                                    go.toStdString(), "--motion", "1"}));
    DeviceIteminfo *device = m_models->addDevsimDevice(QStringLiteral("gate"), devsim);
    m_devices << device;
    const QList<kxChannelData *> channels = channelsOf(device, 4);
    link(channels[1], ALARM_MOTION, true, false, false, false);
    QSignalSpy snapshots(m_alarms, &alarm_tablemodel::snapshotFinished);
    device->login(true);
    ASSERT_TRUE(waitFor([device] { return device->m_bOnline && device->m_pDev && device->m_pParamWrap; }));
    QFile(go).open(QIODevice::WriteOnly);

    ASSERT_TRUE(waitFor([this] { return !m_alarms->rows().isEmpty(); }));
    EXPECT_EQ(topRow().mid(1),
              (QStringList{QStringLiteral("gate gate_2"), LoadStringFromID(148), LoadStringFromID(147)}));
    ASSERT_TRUE(waitFor([&snapshots] { return snapshots.count() == 1; }));
    const QByteArray sent = fileBytes(dump + QStringLiteral("/snapshot_ch1.jpg"));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(fileBytes(snapshots.first().at(1).toString()), sent);
    device->logout();
}

TEST_F(AlarmIntake, AnOnvifMotionEventBecomesARowOfTheCamerasChannel)
{
    kxtest::OnvifSim sim(m_dir.path().toStdString(), {"--user", "admin", "--password", "Secret-42"});
    ASSERT_GT(sim.port(), 0);
    DeviceIteminfo *camera = addDevice(QStringLiteral("cam"), 3);
    camera->CreateConnection();
    camera->m_strAddress = QStringLiteral("127.0.0.1");
    camera->m_nPort = quint16(sim.port());
    camera->m_strUser = QStringLiteral("admin");
    camera->m_strPassword = QStringLiteral("Secret-42");
    const QList<kxChannelData *> channels = channelsOf(camera, 1);
    ASSERT_TRUE(kxpreview_test::LiveModels::logIn(camera));

    // The subscription is made after the login: the camera's motion goes on and off until a row comes.
    bool on = false;
    const bool listed = waitFor(
        [&] {
            if (!m_alarms->rows().isEmpty())
                return true;
            on = !on;
            fireCameraEvent(sim.port(), QStringLiteral("topic=motion&value=%1").arg(on ? "true" : "false"));
            return waitFor([this] { return !m_alarms->rows().isEmpty(); }, 2000);
        },
        120000);
    ASSERT_TRUE(listed);
    const alarm_modelitem *row = m_alarms->rows().first();
    EXPECT_EQ(row->m_type, ALARM_MOTION);
    EXPECT_EQ(row->m_strChName, channels[0]->itemName());
    EXPECT_EQ(topRow().value(1), QStringLiteral("cam ") + channels[0]->itemName());
    camera->logout();
}
