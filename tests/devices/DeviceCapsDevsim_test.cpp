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

#include "DevRemoteRights.h"
#include "KXDevParamWrap.h"
#include "KXEventTypes.h"
#include "devBase.h"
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

// Hands the wrapper the camera's JSON alarm events from index `from` on, as the device entry does.
int forwardJsonAlarms(const EventSink &entry, KXDevParamWrap &wrap, int from)
{
    const QList<ReceivedEvent> alarms = entry.ofType(KXEvJsonAlarm);
    for (int i = from; i < alarms.size(); ++i) {
        const QByteArray text = alarms[i].data + '\0';
        if (alarms[i].key == QLatin1String("KXSDKChannelStatus"))
            wrap.setChStatus(text.constData());
        else
            wrap.devAlaramProcess(alarms[i].key, text.constData());
    }
    return alarms.size();
}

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

} // namespace

TEST(DeviceCapsOnvif, ChannelListSetsStatesAndMotionShowsThenEndsAfterTheAge)
{
    const ScaledTime scale(12); // 36 s become 3 s
    QTemporaryDir dir;
    kxtest::OnvifSim sim(dir.path().toStdString(), {"--user", "admin", "--password", "Secret-42"});
    ASSERT_GT(sim.port(), 0);
    EventSink entry;
    devBase *camera = devBase::createDev(kVendorOnvif);
    _Connect_Params_ login;
    login.receiver = &entry;
    login.login = loginRequest(sim.port());
    ASSERT_EQ(camera->startConnect(login), 0);
    ASSERT_TRUE(waitFor([&] { return entry.statuses(KXEvDevConnectStatus).contains(QStringLiteral("success")); }));
    QJsonObject answer;
    camera->getDevRsp(answer);
    KXDevParamWrap wrap;
    wrap.init(camera->getDevType(), answer, kVendorOnvif);
    WrapSignals caught(&wrap);
    int forwarded = 0;
    auto pump = [&] {
        forwarded = forwardJsonAlarms(entry, wrap, forwarded);
        return true;
    };

    // The channel list sets the channel online.
    ASSERT_TRUE(waitFor([&] { pump(); return caught.count("updateChState") >= 1; }));
    EXPECT_EQ(wrap.getChState(0), 2);

    ASSERT_TRUE(fireMotion(sim.port(), true));
    ASSERT_TRUE(waitFor([&] { pump(); return caught.count("updateChAlaram") == 1; }));
    EXPECT_TRUE(caught.text().contains(QStringLiteral("updateChAlaram(0,191,1,")));
    EXPECT_TRUE(wrap.getRecFlag(0, 191));

    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(waitFor([&] { pump(); return caught.count("updateChAlaram") == 2; }, 60000));
    EXPECT_GE(sinceStart.elapsed(), qint64(kxcommon::scaledMs(36000)) - 1000) << "ends only after the age";
    EXPECT_TRUE(caught.text().contains(QStringLiteral("updateChAlaram(0,191,0,")));
    EXPECT_FALSE(wrap.getRecFlag(0, 191));
    devBase::destroyDev(&camera);
    QCoreApplication::sendPostedEvents();
}
