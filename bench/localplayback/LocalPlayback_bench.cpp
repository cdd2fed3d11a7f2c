// Local playback under load: record files of this program (1080p25 H.264, made by the record-day fixture and
// indexed as the local recorder indexes them) played by the player path the local playback windows use,
// devBase's local-play operations drawing into the native windows of Widget_Video surfaces (Mesa's llvmpipe
// under Xvfb), each figure beside its reference measured in the same run:
//  - playback CPU: 4 and 16 windows, client CPU over the measured time against as many `ffmpeg -re ...
//    -f null -` decoding the same files for as long (goal: at most 1.15 x, printed, not judged), and against
//    as many ffplay processes drawing them at the windows' size on the same X server (the decodes draw
//    nothing; under Xvfb the drawing is Mesa's software rasteriser, whose share is printed);
//  - seek-to-picture: with four windows playing, and again paused, the time from a seek call to the first
//    picture the player draws of the new position (the draw callback's time), and where it landed.
// Run it from a Release build under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/localplayback/kxlocalplayback_bench
//       [--rounds N] [--measure SECONDS] [--windows 4|16] [--video WxH] [--only play|seek]
// --measure is the measured time of each playback round (default 10 s, a smoke run; the full run is 60).
// A round whose window stalled or raced, or a seek that showed no picture or landed elsewhere, is left out of
// the medians and makes the exit status 1.
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchLoop.h"
#include "FfplayReference.h"
#include "devices/devBase.h"
#include "devicesdk/DeviceSdk.h"
#include "playback/Widget_Video.h"
#include "settings/KXEventTypes.h"
#include "support/RecordDay.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"

namespace {

using kxbench::Clock;
using kxbench::cpuSeconds;
using kxbench::median;
using kxbench::msSince;
using kxbench::printRows;
using kxbench::rasteriserSeconds;
using kxbench::Row;
using kxbench::runFor;
using kxlocalplayback_test::RecordDay;
using kxlocalplayback_test::RecordFile;
using kxlocalplayback_test::RecordFileOptions;
using kxlocalplayback_test::RecordFormat;

constexpr int kMaxWindows = 16;
constexpr unsigned kOwnVendor = 0;
constexpr double kCpuGoal = 1.15;    // client CPU / the reference decodes
constexpr double kWarmUpSeconds = 2; // after every window shows pictures
constexpr int kWaitMs = 60000;       // for the first pictures, an ffmpeg run's end
constexpr int kSeekWaitMs = 5000;    // for the picture after a seek
constexpr double kMinRealTime = 0.5; // played time / wall time of a window that keeps playing...
constexpr double kMaxRealTime = 1.5; // ...at normal speed
constexpr qint64 kLandingMs = 1500;  // a seek shows a picture this near its target (a key frame a second)
constexpr int kSeeksPerRound = 8;
const QSize kGrid(1600, 900); // the windows' area on a 1920x1080 screen
const QDateTime kFilesBegin(QDate(2026, 12, 14), QTime(8, 0, 0));
double g_measureSeconds = 10; // --measure
QSize g_video(1920, 1080);    // --video

// ---- pictures drawn, seen from the player's render threads ------------------------------------------------

/** One window's draws. The player's draw callback gets the session's user value: it is matched by value
 *  against the session's serial and record in devBase's registry, never dereferenced. */
struct DrawSlot
{
    static constexpr int kRing = 64;
    std::atomic<void *> serial{nullptr};
    std::atomic<void *> record{nullptr};
    std::atomic<uint64_t> draws{0};
    std::array<std::atomic<int64_t>, kRing> times{}; // steady-clock nanoseconds of the latest draws

    void reset()
    {
        serial = nullptr;
        record = nullptr;
        draws = 0;
        for (auto &t : times)
            t = 0;
    }
    /** The earliest draw at or after ns among the latest ones; 0 when none. */
    int64_t firstDrawFrom(int64_t ns) const
    {
        int64_t first = 0;
        for (const auto &t : times) {
            const int64_t at = t.load();
            if (at >= ns && (first == 0 || at < first))
                first = at;
        }
        return first;
    }
};

std::array<DrawSlot, kMaxWindows> g_slots;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void onDraw(void *, void *user)
{
    if (!user)
        return;
    for (DrawSlot &slot : g_slots) {
        if (user != slot.serial.load() && user != slot.record.load())
            continue;
        const uint64_t n = slot.draws.load();
        slot.times[size_t(n % DrawSlot::kRing)] = nowNs();
        slot.draws = n + 1; // one render thread per session: no other writer
        return;
    }
}

void onStatus(const char *json, void *user)
{
    devBase::postLocalPlayStatus(json, user);
}

// ---- the windows
// --------------------------------------------------------------------------------------------

/** count render surfaces in a grid, each playing its file through devBase's local-play operations. */
class Windows
{
public:
    explicit Windows(int count) : m_count(count)
    {
        auto *grid = new QGridLayout(&m_top);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        const int side = count <= 4 ? 2 : 4;
        for (int i = 0; i < count; ++i) {
            auto *video = new Widget_Video(&m_top);
            grid->addWidget(video, i / side, i % side);
            m_videos.push_back(video);
        }
        m_top.setGeometry(QRect(QPoint(0, 0), kGrid));
        m_top.show();
    }
    ~Windows() { stop(); }

    bool exposed() { return QTest::qWaitForWindowExposed(&m_top); }

    bool start(const std::vector<RecordFile> &files)
    {
        for (int i = 0; i < m_count; ++i) {
            g_slots[size_t(i)].reset();
            Widget_Video *video = m_videos[size_t(i)];
            video->setRender(true);
            _Stream_Params_ request;
            request.receiver = &m_top;
            request.user = video;
            request.request = QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("file name"), files[size_t(i)].path}})
                    .toJson(QJsonDocument::Compact));
            request.window = reinterpret_cast<void *>(video->winId());
            request.drawCallback = &onDraw;
            request.localStatusCallback = &onStatus;
            const kx_session_handle session =
                devBase::startLocalPlay(kOwnVendor, KXEvLocalPlayStatus, request);
            if (!session)
                return false;
            m_sessions.push_back(session);
            std::lock_guard<std::mutex> lock(devBase::s_devMutex);
            for (auto it = devBase::m_preview_local.cbegin(); it != devBase::m_preview_local.cend(); ++it)
                if (it->handle == session) {
                    g_slots[size_t(i)].serial = reinterpret_cast<void *>(static_cast<uintptr_t>(it.key()));
                    g_slots[size_t(i)].record = it->record;
                }
        }
        return true;
    }

    void stop()
    {
        for (size_t i = 0; i < m_sessions.size(); ++i) {
            devBase::stopLocalPlay(kOwnVendor, m_sessions[i]);
            m_videos[i]->setRender(false);
        }
        m_sessions.clear();
        QCoreApplication::sendPostedEvents();
    }

    int count() const { return m_count; }
    kx_session_handle session(int i) const { return m_sessions[size_t(i)]; }
    uint64_t playedMs(int i) const
    {
        return qt_get_current_time_millisecond(VendorType(kOwnVendor), session(i));
    }
    bool allShowing() const
    {
        if (int(m_sessions.size()) != m_count)
            return false;
        for (int i = 0; i < m_count; ++i)
            if (g_slots[size_t(i)].draws == 0 || playedMs(i) == 0)
                return false;
        return true;
    }

private:
    int m_count;
    QWidget m_top;
    std::vector<Widget_Video *> m_videos;
    std::vector<kx_session_handle> m_sessions;
};

// ---- playback CPU
// -------------------------------------------------------------------------------------------

struct PlayFigures
{
    double cpuPercent = 0;        // of one core, the whole client
    double rasteriserPercent = 0; // of it in the software GL rasteriser
    std::vector<double> windows;  // each window's played time per wall time
    bool ok = false;
};

PlayFigures measurePlaying(Windows &windows, const std::vector<RecordFile> &files)
{
    PlayFigures f;
    if (!windows.start(files) || !kxbench::runUntil([&] { return windows.allShowing(); }, kWaitMs)) {
        windows.stop();
        return f;
    }
    runFor(kWarmUpSeconds * 1000);
    std::vector<uint64_t> played0;
    for (int i = 0; i < windows.count(); ++i)
        played0.push_back(windows.playedMs(i));
    const double cpu0 = cpuSeconds(RUSAGE_SELF), raster0 = rasteriserSeconds();
    const Clock::time_point t0 = Clock::now();
    runFor(g_measureSeconds * 1000);
    const double wallMs = msSince(t0);
    f.cpuPercent = (cpuSeconds(RUSAGE_SELF) - cpu0) / (wallMs / 1000) * 100;
    f.rasteriserPercent = (rasteriserSeconds() - raster0) / (wallMs / 1000) * 100;
    f.ok = true;
    for (int i = 0; i < windows.count(); ++i) {
        f.windows.push_back(double(windows.playedMs(i) - played0[size_t(i)]) / wallMs);
        f.ok = f.ok && f.windows.back() >= kMinRealTime && f.windows.back() <= kMaxRealTime;
    }
    windows.stop();
    return f;
}

/** count `ffmpeg -re` decodes of the files at once for the warm-up and measured time: their CPU in percent
 *  of one core; < 0 when one failed. */
double ffmpegDecodes(const std::vector<RecordFile> &files, int count)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral("ffmpeg"),
                           {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                            QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                            QStringLiteral("-i"), files[size_t(i)].path, QStringLiteral("-t"),
                            QString::number(kWarmUpSeconds + g_measureSeconds), QStringLiteral("-f"),
                            QStringLiteral("null"), QStringLiteral("-")});
    }
    bool ok = true;
    for (auto &run : runs)
        ok = run->waitForFinished(int(g_measureSeconds * 1000) + kWaitMs) &&
             run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0 && ok;
    const double wall = msSince(t0) / 1000;
    return ok ? (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / wall * 100 : -1;
}

std::string rates(const std::vector<double> &windows)
{
    std::string text;
    for (double r : windows)
        text += (text.empty() ? "" : " ") + QString::number(r, 'f', 2).toStdString();
    return text.empty() ? "-" : text;
}

int playBench(const std::vector<RecordFile> &files, int count, int rounds)
{
    Windows windows(count);
    if (!windows.exposed()) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }
    const int side = count <= 4 ? 2 : 4;
    const QSize cell(kGrid.width() / side, kGrid.height() / side);
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << files[size_t(i)].path;
    QTemporaryDir logs;
    std::printf("playback: %d windows of %dx%d@25 files for %.0f s per round; references: %d x ffmpeg -re "
                "-f null of the same files, and %d x ffplay drawing them at the windows' size (%dx%d)\n",
                count, g_video.width(), g_video.height(), g_measureSeconds, count, count, cell.width(),
                cell.height());
    const std::string n = std::to_string(count);
    Row cpu{n + " windows: client CPU %", {}}, raster{n + " windows:   of it GL rasteriser %", {}},
        real{n + " windows: played / wall (lowest)", {}}, bare{n + " x ffmpeg decode CPU %", {}},
        ratio{n + " windows / ffmpeg", {}}, ratioBare{n + " windows less GL rasteriser / ffmpeg", {}},
        ffplay{n + " x ffplay CPU %", {}}, ratioPlay{n + " windows / ffplay", {}};
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        const PlayFigures play = measurePlaying(windows, files);
        runFor(500);
        const double ffmpeg = ffmpegDecodes(files, count);
        runFor(500);
        const kxbench::FfplayFigures drawn = kxbench::ffplayRound(
            paths, count, cell, side, logs.path(), kWarmUpSeconds * 1000, g_measureSeconds * 1000);
        if (play.ok && drawn.ok) {
            ffplay.values.push_back(drawn.cpuPercent);
            ratioPlay.values.push_back(play.cpuPercent / drawn.cpuPercent);
        }
        if (play.ok && ffmpeg > 0) {
            cpu.values.push_back(play.cpuPercent);
            raster.values.push_back(play.rasteriserPercent);
            real.values.push_back(*std::min_element(play.windows.begin(), play.windows.end()));
            bare.values.push_back(ffmpeg);
            ratio.values.push_back(play.cpuPercent / ffmpeg);
            ratioBare.values.push_back((play.cpuPercent - play.rasteriserPercent) / ffmpeg);
        } else {
            result = 1;
        }
        std::printf(
            "round %d: client %.1f %% (GL rasteriser %.1f, played/wall %s)%s, ffmpeg %.1f %%%s, ffplay "
            "%.1f %% (%lld frames dropped)%s\n",
            round, play.cpuPercent, play.rasteriserPercent, rates(play.windows).c_str(),
            play.ok ? "" : " (a window off the clock or not showing: left out)", ffmpeg,
            ffmpeg > 0 ? "" : " (an ffmpeg run failed)", drawn.cpuPercent, drawn.frameDrops,
            drawn.ok ? "" : " (an ffplay did not play through: left out)");
        std::fflush(stdout);
    }
    std::printf("\nplayback of %d windows, %d rounds:\n", count, rounds);
    printRows({cpu, raster, real, bare, ratio, ratioBare, ffplay, ratioPlay}, 46);
    if (!ratio.values.empty())
        std::printf("goal: %s <= %.2f: %.3f, %s\n\n", ratio.name.c_str(), kCpuGoal, median(ratio.values),
                    median(ratio.values) <= kCpuGoal ? "met" : "missed");
    std::fflush(stdout);
    return result;
}

// ---- seek-to-picture
// ----------------------------------------------------------------------------------------

struct Seek
{
    double ms = -1;   // call to the first picture of the new position; < 0: none came
    qint64 offMs = 0; // where the played time landed against the target
};

/** The median of a row's values so far, or "-" when it has none. */
std::string medianText(const Row &row)
{
    return row.values.empty() ? std::string("-") : QString::number(median(row.values), 'f', 1).toStdString();
}

/** Seeks window i to target. While playing, the pictures drawn before the call returns are the old
 *  position's (a new one needs a decode after the restart); while paused nothing else draws. */
Seek seekAndWait(Windows &windows, int i, const QDateTime &target, bool paused)
{
    Seek s;
    const DrawSlot &slot = g_slots[size_t(i)];
    const QString text = target.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const int64_t t0 = nowNs();
    if (devBase::switchLocalPlayTime(kOwnVendor, windows.session(i), text) != 0)
        return s;
    const int64_t from = paused ? t0 : nowNs();
    int64_t shown = 0;
    if (!kxbench::runUntil([&] { return (shown = slot.firstDrawFrom(from)) != 0; }, kSeekWaitMs))
        return s;
    s.ms = double(shown - t0) / 1e6;
    s.offMs = qint64(windows.playedMs(i)) - target.toMSecsSinceEpoch();
    return s;
}

int seekBench(const std::vector<RecordFile> &files, int rounds, int fileSeconds)
{
    constexpr int kWindows = 4;
    Windows windows(kWindows);
    if (!windows.exposed() || !windows.start(files) ||
        !kxbench::runUntil([&] { return windows.allShowing(); }, kWaitMs)) {
        std::fprintf(stderr, "the four windows did not show pictures\n");
        return 1;
    }
    std::printf("seek-to-picture: %d windows of %dx%d@25, %d seeks a round playing and %d paused, to a time "
                "between key frames, from the call to the first picture drawn of the new position\n",
                kWindows, g_video.width(), g_video.height(), kSeeksPerRound, kSeeksPerRound);
    Row playing{"seek while playing (ms)", {}}, paused{"seek while paused (ms)", {}},
        landing{"played time - target (ms)", {}};
    int result = 0;
    const QString pause = QStringLiteral("{\"operation type\": \"pause\"}");
    const QString normal = QStringLiteral("{\"operation type\": \"normal\"}");
    for (int round = 0; round < rounds; ++round) {
        for (bool still : {false, true}) {
            for (int w = 0; w < kWindows && still; ++w)
                devBase::setLocalPlayMode(kOwnVendor, windows.session(w), pause);
            runFor(300);
            int failed = 0;
            for (int k = 0; k < kSeeksPerRound; ++k) {
                const int w = k % kWindows;
                // Spread over the first half of the file (a window seeked there plays on for longer than a
                // round lasts), a window's next seek half of it away, half a second past a key frame.
                const int span = fileSeconds / 2 - 2;
                const int second = 2 + (k * span / kSeeksPerRound + round + (still ? 1 : 0)) % span;
                const QDateTime target = files[size_t(w)].begin.addMSecs(second * 1000 + 480);
                const Seek s = seekAndWait(windows, w, target, still);
                if (s.ms < 0 || std::llabs(s.offMs) > kLandingMs) {
                    ++failed;
                    std::fprintf(stderr, "round %d: window %d's seek to %s %s\n", round, w,
                                 qPrintable(target.toString(Qt::ISODate)),
                                 s.ms < 0 ? "showed no picture" : "landed elsewhere");
                    continue;
                }
                (still ? paused : playing).values.push_back(s.ms);
                landing.values.push_back(double(s.offMs));
                runFor(200);
            }
            for (int w = 0; w < kWindows && still; ++w)
                devBase::setLocalPlayMode(kOwnVendor, windows.session(w), normal);
            if (failed > 0)
                result = 1;
        }
        std::printf("round %d: medians so far: playing %s ms, paused %s ms\n", round,
                    medianText(playing).c_str(), medianText(paused).c_str());
        std::fflush(stdout);
    }
    std::printf("\nseek-to-picture, %d rounds:\n", rounds);
    printRows({playing, paused, landing}, 46);
    std::printf("\n");
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    static const char kUsage[] =
        "usage: kxlocalplayback_bench [--rounds N] [--measure SECONDS] [--windows 4|16] [--video WxH] "
        "[--only play|seek]\n(run it from a Release build under xvfb-run)\n";
    int rounds = 3;
    std::vector<int> counts{4, 16};
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = value != nullptr;
        if (good && std::strcmp(argv[i], "--rounds") == 0) {
            good = (rounds = std::atoi(value)) >= 1;
        } else if (good && std::strcmp(argv[i], "--measure") == 0) {
            good = (g_measureSeconds = std::atof(value)) >= 1.0;
        } else if (good && std::strcmp(argv[i], "--windows") == 0) {
            counts = {std::atoi(value)};
            good = counts[0] == 4 || counts[0] == 16;
        } else if (good && std::strcmp(argv[i], "--video") == 0) {
            const QStringList parts = QString::fromLatin1(value).split(QLatin1Char('x'));
            g_video = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
            good = g_video.width() >= 16 && g_video.height() >= 16 && g_video.width() % 2 == 0 &&
                   g_video.height() % 2 == 0;
        } else if (good && std::strcmp(argv[i], "--only") == 0) {
            good = (only = value) == "play" || only == "seek";
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr, "kxlocalplayback_bench: bad option or value: %s\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
    }
    kxtest::TestHome home(kxtest::TestHome::SettingsAndStatus);
    if (!home.isValid())
        return 2;
    kxbench::showWarningsOnly();
    QApplication app(argc, argv);
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        RecordDay day;
        // Long enough for the start, the warm-up and the measured time of a round.
        const int fileSeconds = int(kWarmUpSeconds + g_measureSeconds) + 10;
        RecordFileOptions options;
        options.size = g_video;
        std::vector<RecordFile> files;
        const int most = only == "seek" ? 4 : *std::max_element(counts.begin(), counts.end());
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < most && day.isValid(); ++i) {
            files.push_back(
                day.addFile(quint64(i + 1), kFilesBegin, fileSeconds, RecordFormat::Mp4, options));
            if (!files.back().isValid())
                break;
        }
        if (!day.isValid() || files.empty() || !files.back().isValid()) {
            std::fprintf(stderr, "the record files were not made: %s\n", qPrintable(day.lastError()));
            return 1;
        }
        std::printf("%d record files of %d s made in %.1f s; load average %s (other work on the machine "
                    "shows here)\n\n",
                    most, fileSeconds, msSince(t0) / 1000, kxbench::loadAverage().c_str());
        std::fflush(stdout);
        if (only.empty() || only == "play")
            for (int count : counts)
                result |= playBench(files, count, rounds);
        if (only.empty() || only == "seek")
            result |= seekBench(files, rounds, fileSeconds);
        std::printf("load average at the end: %s\n", kxbench::loadAverage().c_str());
    }
    return result;
}
