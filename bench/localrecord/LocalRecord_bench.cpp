// Local recording of many live channels at once, over the real models, device object and devsim (the client
// reaches the device only through the qt_* dispatch), beside its reference measured in the same run:
//  - recorder: devsim sends N channels (default 16) of a 1920x1080@25 H.264 source; the local recorder, with
//    every channel under an all-week strategy, checked and started, opens a window-less live stream of each
//    and has the player's stream recorder write it to an MP4 file;
//  - device object alone: the same streams and record requests without the recorder or its models;
//  - reference: N `ffmpeg -re -i <source> -c copy` into MP4 of the same source file, for as long.
// Figures per round: CPU of each side in percent of one core over the recorded time and the ratio to ffmpeg
// (goal: recorder at most 1.1 x, printed, not judged), and for every file the bytes written against the bytes
// of the stream frames it holds (each packet found in its channel's source by its slice data). A file off
// by more than 2 %, holding a frame not of its stream or skipping one, short of the recorded time by more
// than a group of pictures, or one that does not open, and a side with other than a file per channel make
// the exit status 1.
// Run it from a Release build:
//   build/release/bench/localrecord/kxlocalrecord_bench [--rounds N] [--measure SECONDS] [--channels N]
// --measure is the recorded time of each round (default 20 s).
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "BenchDevice.h"
#include "BenchLoop.h"
#include "StreamMatch.h"
#include "devices/DeviceIteminfo.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordOperator.h"
#include "localrecord/LocalRecOperatModel.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "localrecord/support/RecordServices.h"
#include "settings/kxDataBase.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"

namespace {

using kxbench::Clock;
using kxbench::median;
using kxbench::msSince;
using kxbench::runFor;

constexpr double kCpuGoal = 1.1; // client CPU / the N reference copies
constexpr double kBytesTolerance = 0.02;
constexpr int kWaitMs = 60000;       // for anything the device, the recorder or ffmpeg does
constexpr double kWarmUpSeconds = 2; // after every stream delivers, before the files open
int g_channels = 16;                 // --channels
double g_measureSeconds = 20;        // --measure

using kxbench::cpuSeconds;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/** One side's round: CPU in percent of one core, and the files it wrote. */
struct SideRound
{
    double cpuPercent = -1;
    QStringList files;
};

/** The device object alone: one window-less live stream per channel, recorded with the request the local
 *  recorder gives it, opened two seconds before the files (the player keeps what came meanwhile, and the
 *  files begin with it). */
class ClientRecorder
{
public:
    explicit ClientRecorder(kxdev_test::DevsimDevice &dev) : m_dev(dev) {}
    ~ClientRecorder() { close(); }
    ClientRecorder(const ClientRecorder &) = delete;
    ClientRecorder &operator=(const ClientRecorder &) = delete;

    /** Opens the streams; false when one is refused. */
    bool open()
    {
        for (int ch = 0; ch < g_channels; ++ch) {
            _Stream_Params_ params;
            params.receiver = &m_dev.sink;
            params.request = compact({{QStringLiteral("channel"), ch},
                                      {QStringLiteral("stream type"), QStringLiteral("main stream")},
                                      {QStringLiteral("auto connect"), true}});
            kx_session_handle session = m_dev.device->startPreview(params);
            if (!session)
                return false;
            m_sessions.push_back(session);
        }
        return true;
    }

    SideRound record(const QString &dir)
    {
        SideRound round;
        QDir().mkpath(dir);
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const Clock::time_point t0 = Clock::now();
        bool ok = true;
        for (size_t ch = 0; ch < m_sessions.size(); ++ch) {
            const QString file = QStringLiteral("%1/ch%2.mp4").arg(dir).arg(ch);
            round.files << file;
            const QJsonObject request{{QStringLiteral("file name"), file},
                                      {QStringLiteral("max single file size"), 4096}};
            ok = m_dev.device->startRecord(m_sessions[ch], compact(request)) == 0 && ok;
        }
        runFor(g_measureSeconds * 1000);
        for (kx_session_handle session : m_sessions) {
            KXRecordParam times;
            ok = m_dev.device->stopRecordEx(session, times) == 0 && ok;
        }
        const double wall = msSince(t0) / 1000;
        if (ok)
            round.cpuPercent = (cpuSeconds(RUSAGE_SELF) - cpu0) / wall * 100;
        return round;
    }

    void close()
    {
        for (kx_session_handle session : m_sessions)
            m_dev.device->stopPreview(session);
        m_sessions.clear();
    }

private:
    kxdev_test::DevsimDevice &m_dev;
    std::vector<kx_session_handle> m_sessions;
};

/** The local recorder over the client's models, as the program wires it: the device entry of the devsim,
 *  its channels under an all-week strategy, checked and started; the recorder's pass opens the streams and
 *  the files below the record folder's day folder. */
class RecorderRoad
{
public:
    ~RecorderRoad() { tearDown(); }

    bool setUp(const kxdev_test::DevsimDevice &dev, const QString &dbFile)
    {
        if (!QFile::copy(QStringLiteral(KX_DEFAULT_DB), dbFile))
            return false;
        QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
        kxDataBase::setDatabaseFile(dbFile);
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        localrecordscheduleModelMng *store = kxlocalrecord_test::startRecordServices(*m_models);
        KXLocalRecordStrategy strategy;
        if (!store || !store->addRecordStratrgy(QStringLiteral("all week"), &strategy))
            return false;
        strategy.plan.fill('\1');
        strategy.LocalRecordStreamType = 0;
        if (!store->SaveLocalRecordConfig(strategy))
            return false;
        kxGroupData *group = m_models->addGroup(QStringLiteral("recorded"));
        DeviceIteminfo *entry = group ? m_models->addDevsimDevice(QStringLiteral("recorder"), dev) : nullptr;
        for (int ch = 0; entry && ch < g_channels; ++ch)
            m_channels << m_models->addChannel(group, entry, ch);
        if (m_channels.size() != g_channels || m_channels.contains(nullptr) ||
            !kxpreview_test::LiveModels::logIn(entry))
            return false;
        m_model = std::make_unique<LocalRecOperatModel>();
        m_recorder = std::make_unique<KXLocalRecordOperator>(m_model.get());
        QObject::connect(
            m_recorder.get(), &KXLocalRecordOperator::recordingChanged, m_model.get(),
            [this](kxChannelData *, bool opened) { m_opened += opened ? 1 : 0; }, Qt::QueuedConnection);
        QObject::connect(m_model.get(), &LocalRecOperatModel::StopRecordComplete, m_model.get(),
                         [this] { m_stopped = true; });
        QObject::connect(m_model.get(), &LocalRecOperatModel::recThreadStop, m_model.get(),
                         [this] { m_ended = true; });
        for (kxChannelData *channel : qAsConst(m_channels)) {
            channel->setLocalRecordPlanID(int(strategy.ID));
            m_recorder->InsertNewRow(channel, LocalRecOperatModel::Added);
        }
        return kxbench::runUntil([this] { return m_model->rowCount() >= g_channels; }, kWaitMs);
    }

    /** Start of the checked channels, the measured time once every file is open, then Stop. CPU from the
     *  last file's opening to the end of Stop. */
    SideRound record(const QString &dir)
    {
        SideRound round;
        for (kxChannelData *channel : qAsConst(m_channels))
            channel->setLocalRecPlanCheck(Qt::Checked);
        const int opened = m_opened + g_channels;
        m_model->StartCheckedRecord(dir);
        if (!m_recorder->worker())
            m_recorder->RecordScheRun();
        if (!kxbench::runUntil([&] { return m_opened >= opened; }, kWaitMs)) {
            std::string statuses;
            for (kxChannelData *channel : qAsConst(m_channels))
                statuses += ' ' + std::to_string(m_model->status(channel));
            std::fprintf(stderr, "%d of %d files opened; the channels' statuses:%s\n",
                         m_opened - opened + g_channels, g_channels, statuses.c_str());
            return round;
        }
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const Clock::time_point t0 = Clock::now();
        runFor(g_measureSeconds * 1000);
        m_stopped = false;
        m_model->StopCheckedRecord(false);
        const bool stopped = kxbench::runUntil([this] { return m_stopped; }, kWaitMs);
        const double wall = msSince(t0) / 1000;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        QDirIterator files(dir, {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            round.files << files.next();
        if (stopped && m_opened == opened)
            round.cpuPercent = cpu / wall * 100;
        return round;
    }

    void tearDown()
    {
        if (m_recorder && m_recorder->worker() && !m_model->exitRequested()) {
            m_model->StopCheckedRecord(true);
            kxbench::runUntil([this] { return m_ended; }, kWaitMs);
        }
        m_recorder.reset();
        m_model.reset();
        m_channels.clear();
        m_models.reset();
        kxDataBase::setDatabaseFile(QString());
    }

private:
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<LocalRecOperatModel> m_model;
    std::unique_ptr<KXLocalRecordOperator> m_recorder;
    int m_opened = 0;
    bool m_stopped = false;
    bool m_ended = false;
};

/** The source repeated as often as the measured time needs: a raw stream gives ffmpeg no duration to loop
 *  it by, so its -stream_loop would start every round's timestamps again. Empty when it cannot be written. */
QString longSource(const std::string &source, const QString &dir)
{
    QFile in(QString::fromStdString(source));
    const QString path = dir + QStringLiteral("/source_long.h264");
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray loop = in.readAll();
    for (int i = 0; i <= int(g_measureSeconds) / kxbench::kSourceSeconds + 1; ++i)
        if (out.write(loop) != loop.size())
            return QString();
    return path;
}

/** N `ffmpeg -re -c copy` of the source at once for the measured time. */
SideRound ffmpegCopies(const QString &source, const QString &dir, int fps)
{
    SideRound round;
    QDir().mkpath(dir);
    std::vector<std::unique_ptr<QProcess>> runs;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point t0 = Clock::now();
    for (int ch = 0; ch < g_channels; ++ch) {
        const QString file = QStringLiteral("%1/ch%2.mp4").arg(dir).arg(ch);
        round.files << file;
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral("ffmpeg"),
                           {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                            QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                            QStringLiteral("-framerate"), QString::number(fps), QStringLiteral("-i"), source,
                            QStringLiteral("-t"), QString::number(g_measureSeconds), QStringLiteral("-c"),
                            QStringLiteral("copy"), QStringLiteral("-y"), file});
    }
    bool ok = true;
    for (auto &run : runs)
        ok = run->waitForFinished(int(g_measureSeconds * 1000) + kWaitMs) &&
             run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0 && ok;
    const double wall = msSince(t0) / 1000;
    if (ok)
        round.cpuPercent = (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / wall * 100;
    return round;
}

/** The files of one side against the source every channel sends. */
struct FilesCheck
{
    bool ok = true;
    double worstDeviation = 0; ///< the largest |written / stream - 1|
    size_t fewestFrames = 0;
    size_t mostFrames = 0;
    std::string faults;
};

FilesCheck checkFiles(const QStringList &files, const kxbench::SourceLoop &loop, const char *side)
{
    FilesCheck check;
    check.fewestFrames = SIZE_MAX;
    for (int ch = 0; ch < files.size(); ++ch) {
        const kxbench::FileMatch m = kxbench::matchFile(files[ch].toStdString(), loop);
        const double deviation = std::fabs(m.ratio() - 1);
        check.worstDeviation = std::max(check.worstDeviation, deviation);
        check.fewestFrames = std::min(check.fewestFrames, m.matched);
        check.mostFrames = std::max(check.mostFrames, m.matched);
        char line[256];
        if (!m.opened || m.matched == 0)
            std::snprintf(line, sizeof line, "  %s ch%d: no frame of the stream read (%llu bytes)\n", side,
                          ch, static_cast<unsigned long long>(m.fileBytes));
        else if (m.matched != m.packets || m.breaks != 0)
            std::snprintf(line, sizeof line, "  %s ch%d: %zu of %zu packets are the stream's, %zu breaks\n",
                          side, ch, m.matched, m.packets, m.breaks);
        else if (double(m.matched) < (g_measureSeconds - 1) * kxbench::kSourceFps)
            std::snprintf(line, sizeof line, "  %s ch%d: %zu frames for %.0f s recorded\n", side, ch,
                          m.matched, g_measureSeconds);
        else if (deviation > kBytesTolerance)
            std::snprintf(line, sizeof line, "  %s ch%d: %llu bytes written for %llu stream bytes\n", side,
                          ch, static_cast<unsigned long long>(m.fileBytes),
                          static_cast<unsigned long long>(m.streamBytes));
        else
            continue;
        check.ok = false;
        check.faults += line;
    }
    if (files.size() != g_channels) {
        check.ok = false;
        check.faults += "  " + std::string(side) + ": " + std::to_string(files.size()) + " files for " +
                        std::to_string(g_channels) + " channels\n";
    }
    if (files.isEmpty())
        check.fewestFrames = 0;
    return check;
}

using kxbench::printRows;
using kxbench::Row;

int recordBench(int rounds)
{
    // Every channel sends the natural-looking source (every block changes, as in a camera's picture): a
    // file given to devsim is its own source, so the reference copies read the very bytes it sends.
    const kxbench::H264Source &source = kxbench::source(1);
    kxdev_test::DevsimDevice dev;
    // A recorder (its channels report their connection state, which the recorder waits for).
    std::vector<std::string> args{"--kind",     "nvr",
                                  "--channels", std::to_string(g_channels),
                                  "--file-fps", std::to_string(kxbench::kSourceFps)};
    for (int ch = 0; ch < g_channels; ++ch) {
        args.push_back("--video-file");
        args.push_back(std::to_string(ch) + "=" + source.path());
    }
    if (!dev.startDevsim(args) || !dev.login()) {
        std::fprintf(stderr, "devsim did not start or take the login\n");
        return 1;
    }
    const kxbench::SourceLoop loop(source.frames());
    const QString reference = longSource(source.path(), dev.path(QString()));
    if (loop.empty() || reference.isEmpty()) {
        std::fprintf(stderr, "the source cannot be read or repeated\n");
        return 1;
    }

    std::printf(
        "local recording: %d channels of 1920x1080@25 for %.0f s per round; reference: %d x ffmpeg -re "
        "-c copy of devsim's source; load average %s\n",
        g_channels, g_measureSeconds, g_channels, kxbench::loadAverage().c_str());
    Row recorderCpu{"recorder CPU %", {}}, deviceCpu{"device object alone CPU %", {}},
        ffmpegCpu{"ffmpeg CPU %", {}}, recorderRatio{"recorder / ffmpeg", {}},
        deviceRatio{"device object alone / ffmpeg", {}}, recorderBytes{"recorder worst bytes off %", {}},
        deviceBytes{"device object worst bytes off %", {}}, ffmpegBytes{"ffmpeg worst bytes off %", {}};
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString dir = dev.path(QStringLiteral("round%1").arg(round));
        QDir().mkpath(dir);
        // Models and recorder of the round's own: the close ends the recorder's streams, which would
        // otherwise still run beside the next side.
        SideRound recorder;
        {
            RecorderRoad road;
            if (road.setUp(dev, dir + QStringLiteral("/kxclient.db")))
                recorder = road.record(dir + QStringLiteral("/recorder"));
            else
                std::fprintf(stderr, "round %d: the recorder's models did not come up over devsim's entry\n",
                             round);
        }
        ClientRecorder device(dev);
        SideRound alone;
        if (device.open()) {
            runFor(kWarmUpSeconds * 1000);
            alone = device.record(dir + QStringLiteral("/device"));
        }
        device.close();
        const SideRound ffmpeg =
            ffmpegCopies(reference, dir + QStringLiteral("/ffmpeg"), kxbench::kSourceFps);

        const FilesCheck recorderCheck = checkFiles(recorder.files, loop, "recorder");
        const FilesCheck deviceCheck = checkFiles(alone.files, loop, "device object");
        const FilesCheck ffmpegCheck = checkFiles(ffmpeg.files, loop, "ffmpeg");
        const auto ratioOf = [&ffmpeg](const SideRound &side) {
            return ffmpeg.cpuPercent > 0 ? side.cpuPercent / ffmpeg.cpuPercent : 0;
        };
        std::printf(
            "round %d: CPU recorder %.1f %%, device object %.1f %%, ffmpeg %.1f %% (recorder / ffmpeg "
            "%.3f); bytes off at most %.3f, %.3f, %.3f %%; frames per file %zu..%zu, %zu..%zu, "
            "%zu..%zu; load average %s\n",
            round, recorder.cpuPercent, alone.cpuPercent, ffmpeg.cpuPercent, ratioOf(recorder),
            recorderCheck.worstDeviation * 100, deviceCheck.worstDeviation * 100,
            ffmpegCheck.worstDeviation * 100, recorderCheck.fewestFrames, recorderCheck.mostFrames,
            deviceCheck.fewestFrames, deviceCheck.mostFrames, ffmpegCheck.fewestFrames,
            ffmpegCheck.mostFrames, kxbench::loadAverage().c_str());
        for (const FilesCheck *check : {&recorderCheck, &deviceCheck, &ffmpegCheck})
            std::fputs(check->faults.c_str(), stdout);
        std::fflush(stdout);
        if (recorder.cpuPercent < 0)
            std::fprintf(stderr, "round %d: the recorder did not open every file or its Stop did not end\n",
                         round);
        if (alone.cpuPercent < 0)
            std::fprintf(stderr, "round %d: a stream, record start or stop of the device object failed\n",
                         round);
        if (ffmpeg.cpuPercent < 0)
            std::fprintf(stderr, "round %d: an ffmpeg copy failed\n", round);
        if (recorder.cpuPercent < 0 || alone.cpuPercent < 0 || ffmpeg.cpuPercent < 0 || !recorderCheck.ok ||
            !deviceCheck.ok || !ffmpegCheck.ok) {
            result = 1;
            continue;
        }
        recorderCpu.values.push_back(recorder.cpuPercent);
        deviceCpu.values.push_back(alone.cpuPercent);
        ffmpegCpu.values.push_back(ffmpeg.cpuPercent);
        recorderRatio.values.push_back(ratioOf(recorder));
        deviceRatio.values.push_back(ratioOf(alone));
        recorderBytes.values.push_back(recorderCheck.worstDeviation * 100);
        deviceBytes.values.push_back(deviceCheck.worstDeviation * 100);
        ffmpegBytes.values.push_back(ffmpegCheck.worstDeviation * 100);
        QDir(dir).removeRecursively();
    }
    std::printf("\nlocal recording, %d rounds:\n", rounds);
    printRows({recorderCpu, deviceCpu, ffmpegCpu, recorderRatio, deviceRatio, recorderBytes, deviceBytes,
               ffmpegBytes});
    if (!recorderRatio.values.empty())
        std::printf("goal: recorder / ffmpeg <= %.2f: %.3f, %s\n", kCpuGoal, median(recorderRatio.values),
                    median(recorderRatio.values) <= kCpuGoal ? "met" : "missed");
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    static const char kUsage[] =
        "usage: kxlocalrecord_bench [--rounds N] [--measure SECONDS] [--channels N]\n"
        "(run it from a Release build)\n";
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = value != nullptr;
        if (good && std::strcmp(argv[i], "--rounds") == 0)
            good = (rounds = std::atoi(value)) >= 1;
        else if (good && std::strcmp(argv[i], "--measure") == 0)
            good = (g_measureSeconds = std::atof(value)) >= 2.0;
        else if (good && std::strcmp(argv[i], "--channels") == 0)
            good = (g_channels = std::atoi(value)) >= 1 && g_channels <= 64;
        else
            good = false;
        if (!good) {
            std::fprintf(stderr, "kxlocalrecord_bench: bad option or value: %s\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
    }
    kxtest::TestHome home(kxtest::TestHome::SettingsAndStatus);
    if (!home.isValid())
        return 2;
    // Nothing is shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    kxbench::showWarningsOnly();
    QApplication app(argc, argv);
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        result = recordBench(rounds);
    }
    return result;
}
