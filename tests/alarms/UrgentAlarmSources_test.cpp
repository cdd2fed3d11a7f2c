// The urgent alarm dialog fed by real device entries logged in to devsim through the vendor dispatch: a
// device told twice that its P2P ID belongs to another configured device leaves one entry, and a disk
// report devsim pushes adds the other device's entry.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/Dialog_Alarm.h"
#include "alarms/KXAlarmService.h"
#include "devices/KXDeviceList.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "devices/kxItemData.h"
#include "support/AlarmFixture.h"
#include "support/DevsimDevice.h"

using namespace kxalarms_test;

namespace {

// The configured devices the entries look through for a P2P ID already in use.
class TwoDevices : public KXDeviceList
{
public:
    // Filled by the fixture's loggedIn; the map only points to the devices and does not delete
    // them.
    QMap<quint64, DeviceIteminfo *> byId;
    QMap<quint64, DeviceIteminfo *> devicesById() const override { return byId; }
    // An unknown ID gives a null pointer, the default of QMap::value.
    DeviceIteminfo *getDevItemByID(quint64 id) const override { return byId.value(id); }
    void sendDevConnectStatus(quint64) override {}
};

// The device-information answer (message 502) naming a P2P ID.
QByteArray deviceInfo(const char *p2pId)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("DeviceType"), QStringLiteral("N8")},
                                     {QStringLiteral("P2pUID"), QLatin1String(p2pId)}})
        .toJson(QJsonDocument::Compact);
}

// A disk status report (main 213): status byte, serial number at 4, time at 36.
QByteArray diskReport(quint8 status)
{
    // 44 bytes are the 36 before the time plus its 8, so the time block ends exactly at the end of
    // the report.
    QByteArray bytes(44, 0);
    bytes[0] = char(status);
    bytes.replace(4, 6, "HDD-01", 6);
    // The year is stored low byte first: 2026 is 0x07EA, so EA then 07. Month 1, day 2, hour 3,
    // minute 4 and second 5 follow, which the dialog shows as 01-02-2026 03:04:05.
    const char time[] = {char(2026 & 0xFF), char(2026 >> 8), 1, 2, 3, 4, 5, 0};
    bytes.replace(36, int(sizeof time), time, int(sizeof time));
    return bytes;
}

class UrgentAlarmSources : public AlarmTest
{
protected:
    void SetUp() override
    {
        AlarmTest::SetUp();
        KXAlarms::setInstance(&KXAlarmService::instance());
        // The current sources are kept for TearDown. Only the device list is replaced in the copy,
        // so everything else the entries look up stays as it was.
        m_before = KXItemSources::get();
        KXItemSources sources = m_before;
        sources.deviceList = [this]() -> KXDeviceList * { return &m_list; };
        KXItemSources::set(sources);
        m_window.resize(800, 600);
        m_dialog = qobject_cast<Dialog_Alarm *>(makeUrgentAlarmDialog(&m_window));
        ASSERT_NE(m_dialog, nullptr);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    void TearDown() override
    {
        // Devices are logged out while the test's device list and the alarm service are still in
        // place. The base TearDown comes last because it resets the models the devices were made
        // from.
        for (DeviceIteminfo *device : qAsConst(m_list.byId))
            if (device->m_pDev)
                device->logout();
        KXItemSources::set(m_before);
        // The service is a singleton, so its list is emptied here; otherwise this test's entries
        // would reach the next one.
        KXAlarmService::instance().setUrgentAlarmList({});
        KXAlarms::setInstance(nullptr);
        AlarmTest::TearDown();
    }
    // Starts the simulator, adds a device for it and logs in; the result is null if the start or
    // the login fails. The device enters the list before the login, so TearDown also finds one
    // whose login did not succeed.
    DeviceIteminfo *loggedIn(const QString &name, kxdev_test::DevsimDevice &devsim,
                             std::vector<std::string> options)
    {
        if (!devsim.startDevsim(std::move(options)))
            return nullptr;
        DeviceIteminfo *device = m_models->addDevsimDevice(name, devsim);
        m_list.byId.insert(device->m_nDevID, device);
        return kxpreview_test::LiveModels::logIn(device) ? device : nullptr;
    }
    // One line per entry as device|kind|detail, in the order the dialog holds them.
    QStringList pending() const
    {
        QStringList rows;
        for (const EagerAlarm &alarm : m_dialog->pending())
            rows << alarm.devName + QLatin1Char('|') + alarm.alarmKind + QLatin1Char('|') + alarm.alarmInfo;
        return rows;
    }

    KXItemSources m_before;
    TwoDevices m_list;
    QMainWindow m_window;
    Dialog_Alarm *m_dialog = nullptr;
};

} // namespace

TEST_F(UrgentAlarmSources, TwoConflictsOfOneDeviceAndADiskReportLeaveTwoEntries)
{
    kxdev_test::DevsimDevice gateSim;
    kxdev_test::DevsimDevice yardSim;
    // gate's disk report is held until yard's conflicts are in.
    const QString go = m_dir.filePath(QStringLiteral("go"));
    QFile reports(m_dir.filePath(QStringLiteral("reports.txt")));
    ASSERT_TRUE(reports.open(QIODevice::WriteOnly));
    // The wait line holds back the report after it until the named file exists, so the test
    // decides when the disk report arrives.
    reports.write("wait " + go.toLocal8Bit() + '\n');
    reports.write("0 213 " + diskReport(2).toHex() + '\n');
    reports.close();
    DeviceIteminfo *gate =
        loggedIn(QStringLiteral("gate"), gateSim,
                 {"--kind", "nvr", "--channels", "4", "--reports", reports.fileName().toStdString()});
    ASSERT_NE(gate, nullptr);
    DeviceIteminfo *yard = loggedIn(QStringLiteral("yard"), yardSim, {"--kind", "nvr", "--channels", "4"});
    ASSERT_NE(yard, nullptr);
    // The IDs are set after both logins. From here gate owns KX-SHARED, so an answer that names it
    // for yard is a conflict.
    gate->m_strP2PID = QStringLiteral("KX-SHARED");
    yard->m_strP2PID = QStringLiteral("KX-YARD");

    QSignalSpy answered(yard, &DeviceIteminfo::updateChannelNumAndDevType);
    for (int n = 1; n <= 2; ++n) {
        QCoreApplication::postEvent(
            yard, new QDevDataEvent(KXEvParamQuery, 502, 0, deviceInfo("KX-SHARED").constData(), nullptr));
        // Each answer is handled before the next is posted, so the second conflict meets the entry
        // left by the first.
        ASSERT_TRUE(waitFor([&] { return answered.count() == n; }));
    }
    const QString conflict = QStringLiteral("yard|") + LoadStringFromID(567) + QLatin1Char('|') +
                             LoadStringFromID(176).arg(QStringLiteral("gate"));
    // Two conflicts but one entry, since device and kind are the same in both.
    EXPECT_EQ(pending(), QStringList{conflict});
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(yard->m_strP2PID, QStringLiteral("KX-YARD")) << "the ID in use is not taken";
    EXPECT_NE(yard->m_pDev, nullptr) << "an address login stays logged in";

    // Creating the empty file is enough to release gate's report.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([this] { return m_dialog->pending().size() == 2; }));
    // Status byte 2 in the report is shown as No disk, and the entry is added behind yard's
    // conflict.
    EXPECT_EQ(pending().value(1),
              QStringLiteral("gate|") + LoadStringFromID(71) + QStringLiteral("|No disk"));
    EXPECT_EQ(m_dialog->pending().value(1).alarmTime, QStringLiteral("01-02-2026 03:04:05"));
}
