// The capability wrapper fed the way the device entry feeds it: devsim's login answer (capability bytes
// patched in) through the device object into init, and the reports it posts (status, channel records and
// pushed reports) into inputStrcut; an ONVIF camera's channel list and motion events into the JSON roads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <kxcommon/TimeScale.h>

#include <functional>
#include <memory>

#include "devices/DevRemoteRights.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/OnvifSim.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

using Query = std::function<QString(const KXDevParamWrap &)>;

QString yes(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

struct ShapeCase
{
    const char *why;
    std::vector<std::string> options;
    int reportsExpected; // reports the client asks for after login: 610, and 611 for recorders
    Query query;
    const char *answer;
};

const ShapeCase kShapes[] = {
    {"NVR: talk, PTZ and mobile stream of channels from the 611 records, limits from the answer",
     {"--kind", "nvr", "--channels", "4", "--devinfo", "462=03", "--devinfo", "430=02", "--devinfo",
      "552=40080000", "--channel-caps", "0:2:1:0x10000004:7", "--channel-caps", "1:-1:0:0x20000400:0"},
     2,
     [](const KXDevParamWrap &w) {
         int max = 0;
         const bool limited = w.isLimitPreviewMainStream(max);
         return yes(w.isSupportChannelTalk(0)) + yes(w.isSupportChannelTalk(1)) + yes(w.isSupportChannelTalk(2)) +
                QLatin1Char(' ') + talkMode(w, 0) + QLatin1Char(' ') + talkMode(w, 1) + QLatin1Char(' ') +
                yes(limited) + QString::number(max) + QLatin1Char(' ') + yes(w.isSupportMobileStream(0)) +
                yes(w.isSupportMobileStream(2)) + yes(w.isSupportPTZCtrForCh(1)) + yes(w.isSupportPTZCtrForCh(0)) +
                QLatin1Char(' ') + QString::number(w.getChState(0)) + QString::number(w.getChState(1)) +
                QLatin1Char(' ') + yes(w.isSupportFaceAlarm()) + yes(w.isSupportPicPlayBack()) +
                yes(w.isSupportFaceOperator()) + yes(w.isSupportAutoConnect(0)) + yes(w.isIPCDevice());
     },
     "110 'half duplex' 1 'full duplex' 1 12 1010 2-1 11010"},
    {"IP camera: talk, fisheye, PTZ, mobile stream and light from the answer's bytes",
     {"--kind", "ipc", "--channels", "1", "--devinfo", "185=01", "--devinfo", "462=02", "--devinfo", "420=01",
      "--devinfo", "228=00020000", "--devinfo", "432=40000008"},
     1,
     [](const KXDevParamWrap &w) {
         return yes(w.isIPCDevice()) + yes(w.isSupportDevTalk()) + yes(w.isSupportChannelTalk(0)) +
                QLatin1Char(' ') + talkMode(w, 0) + QLatin1Char(' ') + yes(w.isSupportFisheye(0)) +
                yes(w.isSupportPTZCtr()) + yes(w.isSupportMobileStream(0)) + yes(w.isSupportLightSetting(0)) +
                QLatin1Char(' ') + QString::number(w.getChState(0));
     },
     "111 'full duplex' 2 1001 2"},
    {"IP camera without those bytes", {"--kind", "ipc", "--channels", "1"}, 1,
     [](const KXDevParamWrap &w) {
         return yes(w.isSupportDevTalk()) + yes(w.isSupportFisheye(0)) + yes(w.isSupportPTZCtr()) +
                yes(w.isSupportMobileStream(0)) + yes(w.isSupportLightSetting(0));
     },
     "00110"},
    {"hybrid recorder: analogue talk by audio inputs, digital channels by their records",
     {"--kind", "hdvr", "--channels", "4", "--devinfo", "245=02", "--devinfo", "462=04", "--devinfo", "174=01",
      "--channel-caps", "2:2:1:0x02000000:0", "--channel-caps", "3:2:0:0x02000000:0"},
     2,
     [](const KXDevParamWrap &w) {
         return yes(w.isSupportChannelTalk(0)) + yes(w.isSupportChannelTalk(1)) + yes(w.isSupportChannelTalk(2)) +
                QLatin1Char(' ') + talkMode(w, 0) + QLatin1Char(' ') + yes(w.isDigtalChannel(1)) +
                yes(w.isDigtalChannel(2)) + QLatin1Char(' ') + yes(w.isSupportAutoConnect(2)) +
                yes(w.isSupportAutoConnect(3)) + yes(w.isLoadImage(2)) + yes(w.isSupportMobileStream(1));
     },
     "100 'analogue audio' 4 01 1010"},
};

// Logs dev in, hands its answer to init and every report it posted (once `reports` have come) to
// inputStrcut.
void feedWrapper(DevsimDevice &dev, KXDevParamWrap &wrap, int reports)
{
    ASSERT_TRUE(dev.login());
    QJsonObject answer;
    ASSERT_TRUE(dev.device->getDevRsp(answer));
    wrap.init(dev.device->getDevType(), answer, 0);
    ASSERT_TRUE(waitFor([&] { return dev.sink.count(KXEvBinaryAlarm) >= reports; }));
    for (const ReceivedEvent &e : dev.sink.ofType(KXEvBinaryAlarm))
        wrap.inputStrcut(e.alarmType, e.data.constData(), e.data.size());
}

} // namespace

TEST(DeviceCapsDevsim, EachDeviceShapeAnswersFromItsLoginAnswerAndRecords)
{
    for (const ShapeCase &row : kShapes) {
        SCOPED_TRACE(row.why);
        DevsimDevice dev;
        ASSERT_TRUE(dev.startDevsim(row.options));
        KXDevParamWrap wrap;
        feedWrapper(dev, wrap, row.reportsExpected);
        EXPECT_EQ(row.query(wrap).toStdString(), row.answer);
    }
}

TEST(DeviceCapsDevsim, PushedReportsGiveTheSignalsOfTheirBytes)
{
    // The same report bytes once through devsim and the device object, once straight into a wrapper.
    const std::pair<int, const char *> pushed[] = {{213, "hdd"}, {616, "last-record"}, {191, "stat-ch2"}};
    DevsimDevice dev;
    QFile lines(dev.path(QStringLiteral("reports.txt")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    for (const auto &report : pushed)
        lines.write(QByteArray::number(0) + ' ' + QByteArray::number(report.first) + ' ' +
                    reportFixtures().value(report.second).toHex() + '\n');
    lines.close();
    ASSERT_TRUE(dev.startDevsim({"--kind", "ipc", "--channels", "4", "--reports", lines.fileName().toStdString()}));

    KXDevParamWrap viaDevice;
    WrapSignals caughtViaDevice(&viaDevice);
    feedWrapper(dev, viaDevice, 4);

    KXDevParamWrap direct;
    QJsonObject answer;
    ASSERT_TRUE(dev.device->getDevRsp(answer));
    direct.init(dev.device->getDevType(), answer, 0);
    WrapSignals caughtDirect(&direct);
    for (const auto &report : pushed) {
        const QByteArray bytes = reportFixtures().value(report.second);
        direct.inputStrcut(report.first, bytes.constData(), bytes.size());
    }
    const QString viaText = caughtViaDevice.text();
    EXPECT_TRUE(viaText.contains(caughtDirect.text())) << viaText.toStdString();
    EXPECT_TRUE(viaText.contains(QStringLiteral("updateChAlaram(2,191,1,2026-03-04 05:06:08)")));
    EXPECT_EQ(caughtViaDevice.count("updateHddAlarm"), 1);
    EXPECT_EQ(caughtViaDevice.count("updateDevLastRecord"), 1);
}

TEST(DeviceCapsDevsim, AllOnesRightsAllowEveryChannel)
{
    DevsimDevice dev;
    ASSERT_TRUE(dev.startDevsim({"--kind", "nvr", "--channels", "8"}));
    ASSERT_TRUE(dev.login());
    QJsonObject answer;
    ASSERT_TRUE(dev.device->getDevRsp(answer));
    const DevRemoteRights rights = DevRemoteRights::fromLoginAnswer(answer);
    int refused = 0;
    for (int kind : {DevRemoteRights::liveView, DevRemoteRights::playback, DevRemoteRights::ptz, DevRemoteRights::backup}) {
        for (int ch = 0; ch < KXDevParamWrap::kMaxChannels; ++ch)
            refused += rights.allows(kind, ch) ? 0 : 1;
    }
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(rights.allows(DevRemoteRights::liveView, KXDevParamWrap::kMaxChannels));
}

namespace {

bool fireMotion(int port, bool on)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/onvifsim/event?topic=motion&value=%2")
                            .arg(port)
                            .arg(on ? QStringLiteral("true") : QStringLiteral("false"));
    return QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"),
                                                      QStringLiteral("/dev/null"), url}) == 0;
}

class ScaledTime
{
public:
    explicit ScaledTime(uint32_t divisor) { kxcommon::setTimeScaleDivisor(divisor); }
    ~ScaledTime() { kxcommon::setTimeScaleDivisor(1); }
};

// An ONVIF camera (onvifsim) logged in through the device object, its login answer in a wrapper, and its
// JSON alarm events handed to the wrapper as the device entry hands them.
class DeviceCapsOnvif : public ::testing::Test
{
protected:
    /** Starts the camera with simArgs besides its account, logs it in and waits for its channel list. */
    void login(std::vector<std::string> simArgs)
    {
        simArgs.insert(simArgs.begin(), {"--user", "admin", "--password", "Secret-42"});
        m_sim = std::make_unique<kxtest::OnvifSim>(m_dir.path().toStdString(), simArgs);
        ASSERT_GT(m_sim->port(), 0);
        m_camera = devBase::createDev(kVendorOnvif);
        _Connect_Params_ params;
        params.receiver = &m_entry;
        params.login = loginRequest(m_sim->port());
        ASSERT_EQ(m_camera->startConnect(params), 0);
        ASSERT_TRUE(waitFor(
            [&] { return m_entry.statuses(KXEvDevConnectStatus).contains(QStringLiteral("success")); }));
        QJsonObject answer;
        m_camera->getDevRsp(answer);
        m_wrap.init(m_camera->getDevType(), answer, kVendorOnvif);
        // The channel list sets the channel online.
        ASSERT_TRUE(pumpUntil([&] { return m_caught.count("updateChState") >= 1; }));
        EXPECT_EQ(m_wrap.getChState(0), 2);
    }

    /** Hands the wrapper the events not handed yet; m_sinceMotion restarts with new motion texts. */
    void pump()
    {
        const QList<ReceivedEvent> alarms = m_entry.ofType(KXEvJsonAlarm);
        int motions = 0;
        for (int i = 0; i < alarms.size(); ++i) {
            const bool motion = alarms[i].key == QLatin1String("MsgMotionAlarm");
            motions += motion ? 1 : 0;
            if (i < m_forwarded)
                continue;
            const QByteArray text = alarms[i].data + '\0';
            if (alarms[i].key == QLatin1String("KXSDKChannelStatus"))
                m_wrap.setChStatus(text.constData());
            else
                m_wrap.devAlaramProcess(alarms[i].key, text.constData());
        }
        m_forwarded = alarms.size();
        if (motions != m_motions)
            m_sinceMotion.start();
        m_motions = motions;
    }

    /** Runs the event loop, handing events over, until pred holds or timeoutMs has passed. */
    bool pumpUntil(const std::function<bool()> &pred, int timeoutMs = 30000)
    {
        return waitFor(
            [&] {
                pump();
                return pred();
            },
            timeoutMs);
    }

    void TearDown() override
    {
        if (m_camera)
            devBase::destroyDev(&m_camera);
        QCoreApplication::sendPostedEvents();
    }

    // 36 s become 6 s, far longer than a pushed motion change takes from the event URL to the wrapper.
    const ScaledTime m_scale{6};
    const qint64 m_ageMs = qint64(kxcommon::scaledMs(36000));
    QTemporaryDir m_dir;
    std::unique_ptr<kxtest::OnvifSim> m_sim;
    EventSink m_entry;
    devBase *m_camera = nullptr;
    KXDevParamWrap m_wrap;
    WrapSignals m_caught{&m_wrap};
    int m_forwarded = 0;
    int m_motions = 0;           ///< motion texts handed to the wrapper
    QElapsedTimer m_sinceMotion; ///< since the last of them
};

} // namespace

TEST_F(DeviceCapsOnvif, PulledMotionShowsThenEndsAfterTheAge)
{
    ASSERT_NO_FATAL_FAILURE(login({}));
    ASSERT_TRUE(waitFor([&] { return !m_sim->requestsWith("CreatePullPointSubscription").empty(); }));
    ASSERT_TRUE(fireMotion(m_sim->port(), true));
    // Pulled at the session's next pass (22 s).
    ASSERT_TRUE(pumpUntil([&] { return m_motions == 1; }, 60000));
    EXPECT_EQ(m_caught.count("updateChAlaram"), 1);
    EXPECT_TRUE(m_caught.text().contains(QStringLiteral("updateChAlaram(0,191,1,")));
    EXPECT_TRUE(m_wrap.getRecFlag(0, 191));

    ASSERT_TRUE(pumpUntil([&] { return m_caught.count("updateChAlaram") == 2; }, 60000));
    EXPECT_GE(m_sinceMotion.elapsed(), m_ageMs - 50) << "ends only after the age";
    EXPECT_TRUE(m_caught.text().contains(QStringLiteral("updateChAlaram(0,191,0,")));
    EXPECT_FALSE(m_wrap.getRecFlag(0, 191));
}

TEST_F(DeviceCapsOnvif, PushedMotionRepeatsOnlyRefreshAndTheAlarmEndsAnAgeAfterTheLast)
{
    ASSERT_NO_FATAL_FAILURE(login({"--events-push"}));
    ASSERT_TRUE(waitFor([&] { return !m_sim->requestsWith("SetSynchronizationPoint").empty(); }));
    ASSERT_TRUE(fireMotion(m_sim->port(), true));
    ASSERT_TRUE(pumpUntil([&] { return m_motions == 1; }));
    EXPECT_EQ(m_caught.count("updateChAlaram"), 1);
    EXPECT_TRUE(m_caught.text().contains(QStringLiteral("updateChAlaram(0,191,1,")));
    EXPECT_TRUE(m_wrap.getRecFlag(0, 191));
    const QElapsedTimer sinceFirst = m_sinceMotion;

    // The camera's motion goes off and on again, half a second apart: each change reaches the wrapper as a
    // repeat of the pending alarm, which only refreshes it, off included.
    int fired = 1;
    for (const bool on : {false, true, false}) {
        ASSERT_TRUE(pumpUntil([&] { return m_sinceMotion.elapsed() >= 500; }));
        ASSERT_TRUE(fireMotion(m_sim->port(), on));
        ++fired;
        ASSERT_TRUE(pumpUntil([&] { return m_motions == fired; }));
        EXPECT_EQ(m_caught.count("updateChAlaram"), 1) << "repeat " << fired;
        EXPECT_TRUE(m_wrap.getRecFlag(0, 191)) << "repeat " << fired;
    }

    // Without the refresh the alarm would end an age after the first, 1.5 s before this bound.
    ASSERT_TRUE(pumpUntil([&] { return m_caught.count("updateChAlaram") == 2; }, 60000));
    EXPECT_GE(m_sinceMotion.elapsed(), m_ageMs - 50)
        << "ends only an age after the last repeat, " << sinceFirst.elapsed() << " ms after the first";
    EXPECT_TRUE(m_caught.text().contains(QStringLiteral("updateChAlaram(0,191,0,")));
    EXPECT_FALSE(m_wrap.getRecFlag(0, 191));
    EXPECT_EQ(m_caught.count("updatePreviewAlarmPic"), 2);
    EXPECT_EQ(m_motions, fired) << "no motion change beyond the ones fired";
}
