// Alarm intake under load: for each rate, a fresh devsim recorder of 64 channels pushes motion start and end
// reports in turn over its channels, each channel's state changing with every report of it. A device entry
// logged in to it feeds the distributor and the live alarm model as the client does; a `kxnet-cli alarms
// --pushed` session on the same devsim counts the same reports in the same run as the reference. Printed per
// rate: how many alarms reached the model (its received count, not the shown rows), when the last one did,
// the GUI-thread time each alarm costs in the model, and the reference's count and time. Run it from a
// Release build under Xvfb:
//   xvfb-run -a build/release/bench/alarms/kxalarms_bench [--alarms N] [--rates R,R,...]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <kxnet.h>
#include <kxonvif.h>
#include <kxplay.h>

#include "BenchLoop.h"
#include "alarms/KXAlarmService.h"
#include "alarms/KXAlarms.h"
#include "alarms/alarm_tablemodel.h"
#include "alarms/kxChannelAlarm.h"
#include "devices/DeviceIteminfo.h"
#include "devicesdk/DeviceSdk.h"
#include "settings/kxDataBase.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kChannels = 64;
constexpr int kReportBytes = 616;

void dispatchToGui(KXPlayGuiTask task, void *argument, void *)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [task, argument] { task(argument); }, Qt::QueuedConnection);
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

/** A motion report of the newer layout for one channel: its bit in the mask (the extended masks from
 *  channel 32 on) and its state bit. */
QByteArray motionReport(int channel, bool start)
{
    QByteArray bytes(kReportBytes, 0);
    const int maskAt = channel < 32 ? 0 : 28 + 4 * ((channel - 32) / 32);
    const int stateAt = channel < 32 ? 4 : 60 + 4 * ((channel - 32) / 32);
    put32(bytes, maskAt, 1u << (channel % 32));
    put32(bytes, stateAt, start ? 1u << (channel % 32) : 0u);
    const char time[] = {char(2026 & 0xFF), char(2026 >> 8), 3, 4, 5, 6, 7, 0};
    bytes.replace(8, int(sizeof time), time, int(sizeof time));
    return bytes;
}

/** devsim's report lines for count alarms at rate a second, held until go exists. The delays are whole
 *  milliseconds: above 1000 a second most of them are 0 and the rate holds on average. */
bool writeReports(const QString &path, const QString &go, int count, int rate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("wait " + go.toLocal8Bit() + '\n');
    for (qint64 i = 0; i < count; ++i) {
        const qint64 delay = (i + 1) * 1000 / rate - i * 1000 / rate;
        const int channel = int(i % kChannels);
        const bool start = (i / kChannels) % 2 == 0;
        file.write(QByteArray::number(delay) + " 191 " + motionReport(channel, start).toHex() + '\n');
    }
    return file.error() == QFileDevice::NoError;
}

/** The alarm list as the distributor sees it, timing each alarm the model takes on the GUI thread. */
class TimedAlarms : public KXAlarms
{
public:
    void addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &logItem) override
    {
        QElapsedTimer clock;
        clock.start();
        KXAlarmService::instance().addAlarm(device, alarm, logItem);
        const qint64 ns = clock.nsecsElapsed();
        totalNs += ns;
        maxNs = std::max(maxNs, ns);
        ++calls;
    }
    void processDelGroupChannel(kxChannelData *channel) override
    {
        KXAlarmService::instance().processDelGroupChannel(channel);
    }
    void processDelRealDev(DeviceIteminfo *device) override
    {
        KXAlarmService::instance().processDelRealDev(device);
    }
    void inSertAlarmList(const EagerAlarm &alarm) override
    {
        KXAlarmService::instance().inSertAlarmList(alarm);
    }
    void addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels) override
    {
        KXAlarmService::instance().addAlarmConfig(db, channels);
    }
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() override
    {
        return KXAlarmService::instance().getAllChannelAlarmStrategys();
    }

    void reset() { totalNs = maxNs = calls = 0; }

    qint64 totalNs = 0;
    qint64 maxNs = 0;
    qint64 calls = 0;
};

struct Step
{
    int rate = 0;
    qint64 listed = 0;
    qint64 lastListedMs = -1;
    qint64 cliCount = 0;
    qint64 cliMs = -1;
    bool ok = false; // the device logged in and the reference session too
};

Step measure(kxpreview_test::LiveModels &models, alarm_tablemodel *list, TimedAlarms &timed,
             const QString &cli, int count, int rate)
{
    Step step;
    step.rate = rate;
    kxdev_test::DevsimDevice devsim;
    const QString go = devsim.path(QStringLiteral("go"));
    const QString reports = devsim.path(QStringLiteral("reports.txt"));
    if (!writeReports(reports, go, count, rate) ||
        !devsim.startDevsim({"--kind", "hdvr", "--channels", std::to_string(kChannels), "--devinfo", "245=02",
                             "--devinfo", "247=04", "--reports", reports.toStdString()})) {
        return step;
    }
    DeviceIteminfo *device = models.addDevsimDevice(QStringLiteral("rate%1").arg(rate), devsim);
    kxGroupData *group = models.addGroup(device->m_strName + QStringLiteral(" group"));
    for (int c = 0; c < kChannels; ++c)
        models.addChannel(group, device, c);
    device->login(true);
    if (!kxbench::runUntil([device] { return device->m_bOnline && device->m_pDev && device->m_pParamWrap; },
                           60000))
        return step;

    QProcess reference;
    reference.start(cli, {QStringLiteral("alarms"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("--port"), QString::number(devsim.port()), QStringLiteral("--user"),
                          QStringLiteral("admin"), QStringLiteral("--password-file"),
                          devsim.path(QStringLiteral("password")), QStringLiteral("--pushed"),
                          QStringLiteral("--count"), QString::number(count)});
    QByteArray out;
    const QByteArray loggedIn = QByteArray::number(KXNetMsgLoginSuccess) + ' ';
    const bool referenceIn = kxbench::runUntil(
        [&] {
            out += reference.readAllStandardOutput();
            return out.startsWith(loggedIn) || out.contains('\n' + loggedIn) ||
                   reference.state() == QProcess::NotRunning;
        },
        60000);
    if (!referenceIn || reference.state() == QProcess::NotRunning) {
        device->logout();
        list->processDelRealDev(device);
        return step;
    }

    const quint64 before = list->receivedCount();
    timed.reset();
    QElapsedTimer clock;
    QFile(go).open(QIODevice::WriteOnly);
    clock.start();
    // The list is done when it holds every alarm or has taken none for five seconds after the reference
    // ended.
    qint64 lastChange = 0;
    kxbench::runUntil(
        [&] {
            out += reference.readAllStandardOutput();
            const qint64 listed = qint64(list->receivedCount() - before);
            if (listed != step.listed) {
                step.listed = listed;
                step.lastListedMs = clock.elapsed();
                lastChange = clock.elapsed();
            }
            if (step.cliMs < 0 && reference.state() == QProcess::NotRunning)
                step.cliMs = clock.elapsed();
            const bool referenceDone = step.cliMs >= 0;
            return referenceDone &&
                   (step.listed >= count || clock.elapsed() - std::max(lastChange, step.cliMs) > 5000);
        },
        120000);
    out += reference.readAllStandardOutput();
    step.cliCount = out.count("\npushed ") + (out.startsWith("pushed ") ? 1 : 0);
    if (reference.state() != QProcess::NotRunning) {
        reference.kill();
        reference.waitForFinished(10000);
    }
    step.ok = true;
    device->logout();
    list->processDelRealDev(device);
    list->clearList();
    return step;
}

QList<int> parseRates(const char *text)
{
    QList<int> rates;
    for (const QByteArray &part : QByteArray(text).split(','))
        if (part.toInt() > 0)
            rates << part.toInt();
    return rates;
}

} // namespace

int main(int argc, char **argv)
{
    int count = 1280;
    QList<int> rates{100, 200, 500, 1000, 2000, 5000, 10000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--alarms"))
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rates"))
            rates = parseRates(argv[i + 1]);
    }
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 1;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    KXNetInit();
    KXPlayInitPlayLib(4, 0, nullptr);
    KXOnvifInit();
    kxdevicesdk::installOnvifAdapter();
    KXPlaySetGuiDispatcher(&dispatchToGui, nullptr);
    const QString file = home.filePath(QStringLiteral("kxclient.db"));
    QFile::copy(QStringLiteral(KX_DEFAULT_DB), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(file);
    kxChannelAlarm::clearAlarmConfig();

    int result = 0;
    {
        kxpreview_test::LiveModels models;
        alarm_tablemodel *list = alarm_tablemodel::getATModel();
        list->clearList();
        list->setShowAlarmType({ALARM_MOTION});
        TimedAlarms timed;
        KXAlarms::setInstance(&timed);
        std::printf("%d motion alarms over %d channels per rate; reference: kxnet-cli alarms --pushed\n",
                    count, kChannels);
        int everyUpTo = 0;
        bool allSoFar = true;
        for (int rate : qAsConst(rates)) {
            const Step step = measure(models, list, timed, QStringLiteral(KX_NET_CLI), count, rate);
            if (!step.ok) {
                std::printf("%6d/s  the device or the reference did not log in\n", rate);
                result = 1;
                break;
            }
            const double meanUs = timed.calls ? double(timed.totalNs) / double(timed.calls) / 1000.0 : 0.0;
            std::printf("%6d/s  listed %6lld (%5.1f%%), the last after %6lld ms  GUI thread %7.1f us/alarm "
                        "(max %8.1f us)  reference %6lld (%5.1f%%) in %6lld ms\n",
                        rate, static_cast<long long>(step.listed), 100.0 * double(step.listed) / count,
                        static_cast<long long>(step.lastListedMs), meanUs, double(timed.maxNs) / 1000.0,
                        static_cast<long long>(step.cliCount), 100.0 * double(step.cliCount) / count,
                        static_cast<long long>(step.cliMs));
            allSoFar = allSoFar && step.listed == count;
            if (allSoFar)
                everyUpTo = rate;
        }
        if (everyUpTo)
            std::printf("every alarm reached the list up to %d/s\n", everyUpTo);
        else
            std::printf("alarms were lost at every rate\n");
        KXAlarms::setInstance(nullptr);
        list->clearList();
    }
    kxChannelAlarm::clearAlarmConfig();
    kxDataBase::setDatabaseFile(QString());
    KXPlayDeinitPlayLib();
    KXNetRelease();
    kxdevicesdk::releaseOnvifAdapter();
    KXPlaySetGuiDispatcher(nullptr, nullptr);
    UnInitXmlLanguage();
    return result;
}
