// Local recording of many live channels at once, over the real device object and devsim (the client reaches
// the device only through the qt_* dispatch), beside its reference measured in the same run:
//  - client: devsim sends N channels (default 16) of a 1920x1080@25 H.264 source; each gets a window-less
//    live stream and the player's stream recorder writes it to an MP4 file, as the local recorder asks the
//    device object;
//  - reference: N `ffmpeg -re -i <source> -c copy` into MP4 of the same source file, for as long.
// Figures per round: CPU of each side in percent of one core over the recorded time and their ratio (goal:
// client at most 1.1 x ffmpeg, printed, not judged), and for every file the bytes written against the bytes
// of the stream frames it holds (each packet found in its channel's source by its slice data). A file off
// by more than 2 %, holding a frame not of its stream or skipping one, short of the recorded time by more
// than a group of pictures, or one that does not open, makes the exit status 1.
// Run it from a Release build:
//   build/release/bench/localrecord/kxlocalrecord_bench [--rounds N] [--measure SECONDS] [--channels N]
// --measure is the recorded time of each round (default 20 s).
#include <QApplication>
#include <QDir>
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
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"

namespace {

using kxbench::Clock;
using kxbench::median;
using kxbench::msSince;
using kxbench::runFor;

constexpr double kCpuGoal = 1.1; // client CPU / the N reference copies
constexpr double kBytesTolerance = 0.02;
constexpr int kWaitMs = 180000;      // for anything the device or ffmpeg does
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

/** The client's recording road: one window-less live stream per channel, recorded by the device object
 *  with the request the local recorder gives it. */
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
    std::vector<std::string> args{"--channels", std::to_string(g_channels), "--file-fps",
                                  std::to_string(kxbench::kSourceFps)};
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
    Row clientCpu{"client CPU %", {}}, ffmpegCpu{"ffmpeg CPU %", {}}, ratio{"client / ffmpeg", {}},
        clientBytes{"client worst |written/stream - 1| %", {}},
        ffmpegBytes{"ffmpeg worst |written/stream - 1| %", {}},
        clientFrames{"client fewest frames per file", {}};
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString dir = dev.path(QStringLiteral("round%1").arg(round));
        ClientRecorder recorder(dev);
        if (!recorder.open()) {
            std::fprintf(stderr, "round %d: a live stream was refused\n", round);
            return 1;
        }
        runFor(kWarmUpSeconds * 1000);
        const SideRound client = recorder.record(dir + QStringLiteral("/client"));
        recorder.close();
        const SideRound ffmpeg =
            ffmpegCopies(reference, dir + QStringLiteral("/ffmpeg"), kxbench::kSourceFps);

        const FilesCheck clientCheck = checkFiles(client.files, loop, "client");
        const FilesCheck ffmpegCheck = checkFiles(ffmpeg.files, loop, "ffmpeg");
        std::printf(
            "round %d: client %.1f %%, ffmpeg %.1f %%, ratio %.3f; bytes off at most: client %.3f %%, "
            "ffmpeg %.3f %%; frames per file: client %zu..%zu, ffmpeg %zu..%zu; load average %s\n",
            round, client.cpuPercent, ffmpeg.cpuPercent,
            ffmpeg.cpuPercent > 0 ? client.cpuPercent / ffmpeg.cpuPercent : 0,
            clientCheck.worstDeviation * 100, ffmpegCheck.worstDeviation * 100, clientCheck.fewestFrames,
            clientCheck.mostFrames, ffmpegCheck.fewestFrames, ffmpegCheck.mostFrames,
            kxbench::loadAverage().c_str());
        std::fputs(clientCheck.faults.c_str(), stdout);
        std::fputs(ffmpegCheck.faults.c_str(), stdout);
        std::fflush(stdout);
        if (client.cpuPercent < 0)
            std::fprintf(stderr, "round %d: a record start or stop failed\n", round);
        if (ffmpeg.cpuPercent < 0)
            std::fprintf(stderr, "round %d: an ffmpeg copy failed\n", round);
        if (client.cpuPercent < 0 || ffmpeg.cpuPercent < 0 || !clientCheck.ok || !ffmpegCheck.ok) {
            result = 1;
            continue;
        }
        clientCpu.values.push_back(client.cpuPercent);
        ffmpegCpu.values.push_back(ffmpeg.cpuPercent);
        ratio.values.push_back(client.cpuPercent / ffmpeg.cpuPercent);
        clientBytes.values.push_back(clientCheck.worstDeviation * 100);
        ffmpegBytes.values.push_back(ffmpegCheck.worstDeviation * 100);
        clientFrames.values.push_back(double(clientCheck.fewestFrames));
        QDir(dir).removeRecursively();
    }
    std::printf("\nlocal recording, %d rounds:\n", rounds);
    printRows({clientCpu, ffmpegCpu, ratio, clientBytes, ffmpegBytes, clientFrames});
    if (!ratio.values.empty())
        std::printf("goal: client / ffmpeg <= %.2f: %.3f, %s\n", kCpuGoal, median(ratio.values),
                    median(ratio.values) <= kCpuGoal ? "met" : "missed");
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
