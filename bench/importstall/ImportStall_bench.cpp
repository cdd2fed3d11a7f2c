// The device list's import as the operator runs it, measured by what the GUI thread feels: a list of 2,000
// devices that all bear one name (each needs a free name) and a list of 20,000 chained groups, imported
// through the device table's import run into the real models and database, while a 5 ms timer on the GUI
// thread records how late each of its ticks comes. Prints the import's time and the longest and the 99th
// percentile event-loop delay. The reference in the same run: the same device rows stored by the sqlite3
// tool in one transaction. Run it from a Release build under Xvfb:
//   xvfb-run -a build/release/bench/importstall/kximportstall_bench [--devices N] [--groups N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devicemanagement/KXDeviceImportRun.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "support/LoadAnswers.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "support/TestHome.h"

namespace {

constexpr int kTickMs = 5;

QString sqlite(const QString &file, const QString &script)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 60000"), file});
    tool.waitForStarted();
    tool.write(script.toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished(-1);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// How late each tick of a kTickMs timer comes while it runs.
class LoopDelay : public QObject
{
public:
    LoopDelay()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // The timer keeps to its schedule, so the tick after a late one comes early: early is no delay.
            m_delays.push_back(std::max(0.0, double(now - m_last) / 1e6 - kTickMs));
            m_last = now;
        });
    }
    void start()
    {
        m_delays.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worst() const { return m_delays.empty() ? 0 : *std::max_element(m_delays.begin(), m_delays.end()); }
    double percentile(double p) const
    {
        if (m_delays.empty())
            return 0;
        std::vector<double> sorted = m_delays;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_delays;
};

void writeSameNamed(const QString &path, int devices)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?>\n<tree>\n");
    for (int i = 0; i < devices; ++i)
        file.write(QStringLiteral("<Devices DeviceName=\"Gate\" IP=\"127.0.0.1\" MediaPort=\"%1\" ChannelNum=\"1\" "
                                  "Protocol=\"0\" m_nLoginType=\"0\" nID=\"%2\" GroupID=\"%3\" encode=\"0\" "
                                  "UserName=\"admin\" Password=\"x\"/>\n<Groups GroupName=\"Gate\" ID=\"%3\" "
                                  "ParentID=\"1\"/>\n<Channels ID=\"%4\" GroupID=\"%3\" DeviceID=\"%2\" "
                                  "ChannelName=\"CH1_Gate\" number=\"0\" StreamType=\"1\"/>\n")
                       .arg(10000 + i)
                       .arg(i + 10)
                       .arg(i + 100000)
                       .arg(i + 500000)
                       .toUtf8());
    file.write("</tree>\n");
}

void writeChain(const QString &path, int groups)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?>\n<tree>\n");
    for (int i = 0; i < groups; ++i)
        file.write(QStringLiteral("<Groups GroupName=\"Level %1\" ID=\"%2\" ParentID=\"%3\"/>\n")
                       .arg(i)
                       .arg(1000 + i)
                       .arg(i == 0 ? 1 : 999 + i)
                       .toUtf8());
    file.write("</tree>\n");
}

void measure(const char *what, const QString &path, KXEquipmentModel &devices, kxTreeModel &groups)
{
    KXDeviceImportRun run(&devices, &groups);
    LoopDelay delay;
    QEventLoop loop;
    bool stored = false;
    QObject::connect(&run, &KXDeviceImportRun::finished, &loop, [&](bool ok) {
        stored = ok;
        loop.quit();
    });
    QElapsedTimer clock;
    delay.start();
    clock.start();
    if (!run.start(path)) {
        std::printf("%s: the import did not start\n", what);
        return;
    }
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    delay.stop();
    std::printf("%-28s %s in %8.1f ms; event-loop delay: worst %6.1f ms, 99th percentile %6.1f ms; left out %d\n",
                what, stored ? "stored" : "NOT stored", ms, delay.worst(), delay.percentile(0.99),
                int(run.skipped().size()));
}

} // namespace

int main(int argc, char **argv)
{
    int devices = 2000;
    int chain = 20000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--devices"))
            devices = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--groups"))
            chain = std::atoi(argv[i + 1]);
    }
    kxtest::TestHome home(kxtest::TestHome::Settings);
    if (!home.isValid())
        return 2;
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    const QString file = home.filePath(QStringLiteral("kxclient.db"));
    QFile::copy(QStringLiteral(KX_DEFAULT_DB), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(file);
    Model_MsgHelper msg;
    KXKitServices::setMsgHelper(&msg);
    {
        Model_ServiceLocator registry;
        Model_ServiceLocator::m_pthis = &registry;
        registry.createUserServices();
        KXEquipmentModel deviceModel;
        kxTreeModel groupModel;
        kxRealDevTreeModel realDevices(&deviceModel, &groupModel);
        deviceModel.setTrees(&groupModel, &realDevices);
        KXItemSources sources = KXItemSources::get();
        sources.groupModel = [&] { return &groupModel; };
        sources.realDevModel = [&] { return &realDevices; };
        sources.deviceList = [&]() -> KXDeviceList * { return &deviceModel; };
        KXItemSources::set(sources);
        LoadAnswers answers;
        deviceModel.InitData(&answers);
        groupModel.InitData(&answers);
        while (answers.types.size() < 3)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        for (int type : qAsConst(answers.types)) {
            if (type == kxEventType(KXEvDbDevice))
                deviceModel.InitListParam();
            else
                groupModel.copyLoadedRows(type);
        }
        groupModel.initModel();
        realDevices.initDeviceModel();

        const QString sameNamed = home.filePath(QStringLiteral("same.xml"));
        writeSameNamed(sameNamed, devices);
        const QString chained = home.filePath(QStringLiteral("chain.xml"));
        writeChain(chained, chain);
        // The first window of a process costs its fonts and style once; an operator's import follows the
        // file dialog, so a small list goes first.
        const QString warmUp = home.filePath(QStringLiteral("warm.xml"));
        writeChain(warmUp, 1);
        measure("warm-up (one group)", warmUp, deviceModel, groupModel);
        measure(qPrintable(QStringLiteral("%1 devices named Gate").arg(devices)), sameNamed, deviceModel,
                groupModel);
        measure(qPrintable(QStringLiteral("%1 chained groups").arg(chain)), chained, deviceModel, groupModel);
        deviceModel.LogoutAllDevice();

        // The reference: the same device rows in one transaction of the sqlite3 tool.
        const QString reference = home.filePath(QStringLiteral("reference.db"));
        QFile::copy(QStringLiteral(KX_DEFAULT_DB), reference);
        QElapsedTimer clock;
        clock.start();
        sqlite(reference, QStringLiteral("BEGIN;\nWITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < %1)\nINSERT INTO TDevice(Name, Address, Port, ChannelNum) "
                                         "SELECT 'Gate(' || i || ')', '127.0.0.1', 10000 + i, 1 FROM n;\nCOMMIT;\n")
                              .arg(devices - 1));
        std::printf("%-28s stored in %8.1f ms by the sqlite3 tool (process start included)\n", "reference",
                    double(clock.nsecsElapsed()) / 1e6);
        KXItemSources::set({});
    }
    KXKitServices::setMsgHelper(nullptr);
    DataBaseWrap::releaseDbWrap();
    return 0;
}
