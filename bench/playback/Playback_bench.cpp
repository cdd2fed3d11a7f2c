// The remote playback page under load, over the real device model and devsim (the page reaches the device
// only through the qt_* dispatch), each figure beside its reference measured in the same run:
//  - month marks: a devsim recorder of 16 channels holding two months of recordings, all 16 ticked on the
//    page; the time from a change of the calendar's month to the end of its month searches with every mark
//    drawn, against 16 `kxnet-cli records --month` run at once for the same channels and month;
//  - playback CPU: four 1080p25 windows found by a day search, played in one synchronous group and then
//    independently, client CPU over the measured time against four `ffmpeg -re ... -f null -` decoding
//    devsim's dumped sources of the same channels for as long (goal: at most 1.2 x, printed, not judged).
// Run it from a Release build under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/playback/kxplayback_bench [--rounds N]
//       [--measure SECONDS] [--only month|play] [--video WxH@FPS]
// --measure is the measured time of each playback round (default 10 s, a smoke run; the full run is 60);
// --video the recorded pictures (default 1920x1080@25). Each playback round prints every window's played
// time per wall time: a mode whose window stalled or raced in a round is left out of the medians, and the
// exit status is 1.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "BenchLoop.h"
#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devicesdk/DeviceSdk.h"
#include "settings/GlobalArg.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxCalendarButton.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/SdkTestLibraries.h"
#include "ui_Widget_Playback.h"
#include "support/TestHome.h"

namespace {

using kxbench::Clock;
using kxbench::median;
using kxbench::msSince;
using kxbench::runFor;

constexpr int kMonthChannels = 16; // as many as the page lets be ticked
constexpr int kPlayWindows = 4;
constexpr double kCpuGoal = 1.2;      // client CPU / the four reference decodes
constexpr double kWarmUpSeconds = 2;  // after every window shows pictures
constexpr int kWaitMs = 120000;       // for anything the device answers
constexpr double kMinRealTime = 0.5;  // played time / wall time of a window that keeps playing...
constexpr double kMaxRealTime = 1.5;  // ...at normal speed
double g_measureSeconds = 10;         // --measure
std::string g_video = "1920x1080@25"; // --video, the recorded channels' main stream

const QDate kPlayDay(2026, 12, 14);

using kxbench::cpuSeconds;

using kxbench::rasteriserSeconds;

/** As kxbench::runUntil, waiting as long as anything the device answers may take. */
bool runUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    return kxbench::runUntil(done, timeoutMs);
}

using kxbench::printRows;
using kxbench::Row;

/** The page as the client shows it, over a devsim entry logged in with count channels in one group. */
class PageRig
{
public:
    bool setUp(const kxdev_test::DevsimDevice &dev, int count, QSize size)
    {
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        kxGroupData *group = m_models->addGroup(QStringLiteral("playback"));
        DeviceIteminfo *entry = group ? m_models->addDevsimDevice(QStringLiteral("Recorder"), dev) : nullptr;
        if (!entry || !kxpreview_test::LiveModels::logIn(entry))
            return false;
        for (int ch = 0; ch < count; ++ch) {
            kxChannelData *channel = m_models->addChannel(group, entry, ch);
            if (!channel)
                return false;
            m_channels.push_back(channel);
        }
        m_page = std::make_unique<Widget_Playback>();
        m_page->setGeometry(QRect(QPoint(0, 0), size));
        m_page->show();
        if (!QTest::qWaitForWindowExposed(m_page.get()))
            return false;
        m_page->calendar()->setSelectDate(kPlayDay);
        return true;
    }

    void tearDown()
    {
        m_page.reset();
        m_models.reset();
        m_channels.clear();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /** Ticks a channel as the operator's click does and waits for its month search to end. */
    bool tickAndWait(int channel)
    {
        bool ended = false;
        const QMetaObject::Connection c =
            QObject::connect(m_page.get(), &Widget_Playback::searchFinished, [&ended] { ended = true; });
        kxTreeModel *model = m_models->model();
        const bool ticked = model->setData(model->getModelIndex(m_channels.at(size_t(channel))), Qt::Checked,
                                           kxTreeModel::PlaybackCheckRole);
        const bool ok = ticked && runUntil([&] { return ended; });
        QObject::disconnect(c);
        return ok;
    }

    /** Runs action from the event loop (the page's search wait is a modal loop of its own) and returns the
     *  milliseconds from its start to the page's end of search; < 0 when none came. */
    double timeSearch(const std::function<void()> &action)
    {
        Clock::time_point t0, t1;
        bool ended = false;
        const QMetaObject::Connection c =
            QObject::connect(m_page.get(), &Widget_Playback::searchFinished, [&] {
                if (!ended)
                    t1 = Clock::now();
                ended = true;
            });
        QTimer::singleShot(0, m_page.get(), [&] {
            t0 = Clock::now();
            action();
        });
        const bool ok = runUntil([&] { return ended && !m_page->isWaiting(); });
        QObject::disconnect(c);
        return ok ? std::chrono::duration<double, std::milli>(t1 - t0).count() : -1;
    }

    QSet<int> markedDays() const
    {
        QSet<int> days;
        const QDate shown = m_page->calendar()->GetCurrentDate();
        for (const KxCalendarButton *cell : m_page->calendar()->cells())
            if (cell->hasRecord() && cell->getDate().month() == shown.month())
                days.insert(cell->getDate().day());
        return days;
    }

    Widget_Playback *page() const { return m_page.get(); }

private:
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    std::vector<kxChannelData *> m_channels;
    std::unique_ptr<Widget_Playback> m_page;
};

// ---- month marks ------------------------------------------------------------------------------------------

/** Whether channel ch recorded on day d: every day but the 7th, 14th, 21st and 28th is held by some
 *  channel, each channel missing a third of them, so the marks are the union of the channels' days. */
bool recorded(int ch, int day)
{
    return day % 7 != 0 && (day + ch) % 3 != 0;
}

QSet<int> expectedMarks(const QDate &month)
{
    QSet<int> days;
    for (int d = 1; d <= month.daysInMonth(); ++d)
        for (int ch = 0; ch < kMonthChannels; ++ch)
            if (recorded(ch, d))
                days.insert(d);
    return days;
}

std::vector<std::string> monthRecords(const std::vector<QDate> &months)
{
    std::vector<std::string> args;
    for (const QDate &month : months)
        for (int d = 1; d <= month.daysInMonth(); ++d)
            for (int ch = 0; ch < kMonthChannels; ++ch)
                if (recorded(ch, d)) {
                    const QString day = QDate(month.year(), month.month(), d).toString(Qt::ISODate);
                    args.push_back("--record");
                    args.push_back(
                        QStringLiteral("%1=%2T07:30:00..%2T19:45:00").arg(ch).arg(day).toStdString());
                }
    return args;
}

/** 16 kxnet-cli runs at once, one per channel, with the login options and then extra (the channel number
 *  in place of %1): milliseconds until the last one ended, their output appended to out; < 0 when one
 *  failed. */
double cliRuns(const kxdev_test::DevsimDevice &dev, const QString &command, const QStringList &extra,
               QByteArray &out)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    const Clock::time_point t0 = Clock::now();
    for (int ch = 0; ch < kMonthChannels; ++ch) {
        QStringList args{command,
                         QStringLiteral("--host"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("--port"),
                         QString::number(dev.port()),
                         QStringLiteral("--user"),
                         QStringLiteral("admin"),
                         QStringLiteral("--password-file"),
                         dev.path(QStringLiteral("password"))};
        for (const QString &arg : extra)
            args << QString(arg).replace(QLatin1String("%1"), QString::number(ch));
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(KX_NET_CLI), args);
    }
    bool ok = true;
    for (auto &run : runs)
        ok = run->waitForFinished(kWaitMs) && run->exitStatus() == QProcess::NormalExit &&
             run->exitCode() == 0 && ok;
    const double ms = msSince(t0);
    for (auto &run : runs)
        out += run->readAllStandardOutput();
    return ok ? ms : -1;
}

/** 16 `kxnet-cli records --month` at once, one per channel: milliseconds until the last one ended and the
 *  union of the days they listed; < 0 when one failed. */
double cliMonth(const kxdev_test::DevsimDevice &dev, const QDate &month, QSet<int> &days)
{
    QByteArray out;
    const double ms = cliRuns(dev, QStringLiteral("records"),
                              {QStringLiteral("--channel"), QStringLiteral("%1"), QStringLiteral("--month"),
                               month.toString(QStringLiteral("yyyy-MM"))},
                              out);
    const QByteArray prefix = "day " + month.toString(QStringLiteral("yyyy-MM-")).toLatin1();
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(prefix))
            days.insert(line.mid(prefix.size()).toInt());
    return ms;
}

int monthBench(int rounds)
{
    const std::vector<QDate> months{QDate(2026, 11, 1), QDate(2026, 12, 1)};
    kxdev_test::DevsimDevice dev;
    // The month outline needs no video: the channels' pictures are never made.
    std::vector<std::string> args{"--channels", std::to_string(kMonthChannels), "--record-file-minutes",
                                  "30"};
    const std::vector<std::string> records = monthRecords(months);
    args.insert(args.end(), records.begin(), records.end());
    if (!dev.startDevsim(args)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }
    PageRig rig;
    if (!rig.setUp(dev, kMonthChannels, QSize(1246, 720))) {
        std::fprintf(stderr, "the page did not come up over devsim's entry\n");
        return 1;
    }
    for (int ch = 0; ch < kMonthChannels; ++ch)
        if (!rig.tickAndWait(ch)) {
            std::fprintf(stderr, "channel %d's month search did not end\n", ch);
            return 1;
        }
    if (rig.markedDays() != expectedMarks(months[1])) {
        std::fprintf(stderr, "the ticked channels did not mark December's days\n");
        return 1;
    }
    std::printf("month marks: %d channels ticked, %d and %d marked days; reference: %d x kxnet-cli records "
                "--month at once (each logs in)\n",
                kMonthChannels, int(expectedMarks(months[0]).size()), int(expectedMarks(months[1]).size()),
                kMonthChannels);
    Row page{"calendar change to all marks (ms)", {}}, cli{"16 x kxnet-cli records --month (ms)", {}},
        logins{"  of it: 16 x kxnet-cli login alone (ms)", {}};
    int result = 0;
    Widget_Playback *p = rig.page();
    for (int round = 0; round < rounds; ++round) {
        for (const QDate &month : {months[0], months[1]}) {
            const bool back = month < p->calendar()->GetCurrentDate();
            const double ms = rig.timeSearch([p, back] {
                if (back)
                    p->calendar()->backTOLastMonth();
                else
                    p->calendar()->forwordToMonth();
            });
            const bool marked = rig.markedDays() == expectedMarks(month);
            QSet<int> cliDays;
            const double cliMs = cliMonth(dev, month, cliDays);
            if (ms < 0 || !marked || cliMs < 0 || cliDays != expectedMarks(month)) {
                std::fprintf(stderr, "round %d, %s: %s\n", round,
                             qPrintable(month.toString(QStringLiteral("yyyy-MM"))),
                             ms < 0      ? "the page's search did not end"
                             : !marked   ? "the page's marks are not the recorded days"
                             : cliMs < 0 ? "a kxnet-cli run failed"
                                         : "kxnet-cli listed other days");
                result = 1;
                continue;
            }
            // The page's device is logged in already; each kxnet-cli run logs in first.
            QByteArray out;
            const double loginMs = cliRuns(dev, QStringLiteral("login"), {}, out);
            page.values.push_back(ms);
            cli.values.push_back(cliMs);
            if (loginMs >= 0)
                logins.values.push_back(loginMs);
            std::printf("round %d, %s: page %.1f ms, kxnet-cli %.1f ms (logins alone %.1f ms)\n", round,
                        qPrintable(month.toString(QStringLiteral("yyyy-MM"))), ms, cliMs, loginMs);
            std::fflush(stdout);
        }
    }
    std::printf("\nmonth marks, %d rounds:\n", rounds);
    printRows({page, cli, logins}, 46);
    if (!page.values.empty())
        std::printf("page / kxnet-cli: %.3f\n\n", median(page.values) / median(cli.values));
    std::fflush(stdout);
    rig.tearDown();
    return result;
}

// ---- playback CPU -----------------------------------------------------------------------------------------

struct PlayFigures
{
    double cpuPercent = 0;        // of one core, the whole client
    double rasteriserPercent = 0; // of it in the software GL rasteriser
    double realTime = 0;          // lowest over the windows: played time / wall time
    std::vector<double> windows;  // each window's played time / wall time
    bool ok = false;
};

uint64_t playedMs(const Widget_Playback_Video *video)
{
    kx_session_handle session = video->playSession();
    return session ? qt_get_current_time_millisecond(VendorType(0), session) : 0;
}

bool allPlaying(const Widget_Playback *page)
{
    for (int i = 0; i < kPlayWindows; ++i) {
        const Widget_Playback_Video *video = page->videoByIndex(i);
        if (!video || !video->isPlaying() || playedMs(video) == 0)
            return false;
    }
    return true;
}

/** Measures the client while its four windows play, once all of them show pictures. */
PlayFigures measurePlaying(const Widget_Playback *page)
{
    PlayFigures f;
    if (!runUntil([page] { return allPlaying(page); }))
        return f;
    runFor(kWarmUpSeconds * 1000);
    std::vector<uint64_t> played0;
    for (int i = 0; i < kPlayWindows; ++i)
        played0.push_back(playedMs(page->videoByIndex(i)));
    const double cpu0 = cpuSeconds(RUSAGE_SELF), raster0 = rasteriserSeconds();
    const Clock::time_point t0 = Clock::now();
    runFor(g_measureSeconds * 1000);
    const double wallMs = msSince(t0);
    f.cpuPercent = (cpuSeconds(RUSAGE_SELF) - cpu0) / (wallMs / 1000) * 100;
    f.rasteriserPercent = (rasteriserSeconds() - raster0) / (wallMs / 1000) * 100;
    f.realTime = 1e9;
    for (int i = 0; i < kPlayWindows; ++i) {
        f.windows.push_back(double(playedMs(page->videoByIndex(i)) - played0[size_t(i)]) / wallMs);
        f.realTime = std::min(f.realTime, f.windows.back());
    }
    // A window far behind the clock has stalled, one far ahead of it races: neither is a figure of playing.
    f.ok = allPlaying(page);
    for (double r : f.windows)
        f.ok = f.ok && r >= kMinRealTime && r <= kMaxRealTime;
    return f;
}

std::string rates(const std::vector<double> &windows)
{
    std::string text;
    for (double r : windows)
        text += (text.empty() ? "" : " ") + QString::number(r, 'f', 2).toStdString();
    return text.empty() ? "-" : text;
}

/** Four `ffmpeg -re` decodes of the dumped sources at once for the measured time: their CPU in percent of
 *  one core; < 0 when one failed. */
double ffmpegDecodes(const QStringList &sources)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point t0 = Clock::now();
    for (const QString &source : sources) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral("ffmpeg"),
                           {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                            QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                            QStringLiteral("-stream_loop"), QStringLiteral("-1"),
                            QStringLiteral("-framerate"), QStringLiteral("25"), QStringLiteral("-i"), source,
                            QStringLiteral("-t"), QString::number(kWarmUpSeconds + g_measureSeconds),
                            QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    }
    bool ok = true;
    for (auto &run : runs)
        ok = run->waitForFinished(int(g_measureSeconds * 1000) + kWaitMs) &&
             run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0 && ok;
    const double wall = msSince(t0) / 1000;
    return ok ? (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / wall * 100 : -1;
}

/** Waits until every file has stopped growing over half a second. */
bool settled(const QStringList &files)
{
    std::vector<qint64> last(size_t(files.size()), -1);
    return runUntil([&] {
        bool all = true;
        for (int i = 0; i < files.size(); ++i) {
            const qint64 size = QFileInfo(files[i]).size();
            all = all && size > 0 && size == last[size_t(i)];
            last[size_t(i)] = size;
        }
        runFor(500);
        return all;
    });
}

int playBench(int rounds)
{
    kxdev_test::DevsimDevice dev;
    const QString dumps = dev.path(QStringLiteral("streams"));
    QDir().mkpath(dumps);
    std::vector<std::string> args{
        "--channels",    std::to_string(kPlayWindows), "--main-video", g_video, "--pregenerate",
        "--dump-source", dumps.toStdString()};
    QStringList sources;
    for (int ch = 0; ch < kPlayWindows; ++ch) {
        args.push_back("--record");
        args.push_back(std::to_string(ch) + "=2026-12-14T08:00:00..2026-12-14T20:00:00");
        sources << QStringLiteral("%1/ch%2_main.h264").arg(dumps).arg(ch);
    }
    if (!dev.startDevsim(args)) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }
    // The device makes its streams in the background; once the dumps stop growing, every one is whole.
    if (!settled(sources)) {
        std::fprintf(stderr, "devsim did not dump its 1080p streams\n");
        return 1;
    }
    PageRig rig;
    if (!rig.setUp(dev, kPlayWindows, QSize(1600, 1000))) {
        std::fprintf(stderr, "the page did not come up over devsim's entry\n");
        return 1;
    }
    for (int ch = 0; ch < kPlayWindows; ++ch)
        if (!rig.tickAndWait(ch)) {
            std::fprintf(stderr, "channel %d's month search did not end\n", ch);
            return 1;
        }
    Widget_Playback *page = rig.page();
    bool filled = rig.timeSearch([page] { page->form()->m_pBtnSearch->click(); }) >= 0;
    for (int i = 0; i < kPlayWindows && filled; ++i)
        filled = page->videoByIndex(i) && page->videoByIndex(i)->getChannel() &&
                 page->timeCtrl()->getAllRecFilesCount(i) > 0;
    if (!filled) {
        std::fprintf(stderr, "the day search did not fill %d windows\n", kPlayWindows);
        return 1;
    }
    std::printf("playback: %d windows of %s for %.0f s per round; reference: %d x ffmpeg -re "
                "-f null of devsim's dumped sources\n",
                kPlayWindows, g_video.c_str(), g_measureSeconds, kPlayWindows);
    Row syncCpu{"synchronous: client CPU %", {}}, syncRaster{"synchronous:   of it GL rasteriser %", {}},
        syncReal{"synchronous: played / wall (lowest)", {}}, freeCpu{"independent: client CPU %", {}},
        freeRaster{"independent:   of it GL rasteriser %", {}},
        freeReal{"independent: played / wall (lowest)", {}}, bare{"4 x ffmpeg decode CPU %", {}},
        syncRatio{"synchronous / ffmpeg", {}}, freeRatio{"independent / ffmpeg", {}},
        syncBare{"synchronous less GL rasteriser / ffmpeg", {}},
        freeBare{"independent less GL rasteriser / ffmpeg", {}};
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        page->changeRemotePlayBackWay(true);
        page->form()->m_pBtnPlay->click();
        const PlayFigures sync = page->syncSession() ? measurePlaying(page) : PlayFigures{};
        page->form()->m_pBtnStop->click();
        runUntil([page] { return !page->isAnyVideoPlaying(); });
        runFor(500);

        page->changeRemotePlayBackWay(false);
        page->form()->m_pBtnPlayAll->click();
        const PlayFigures free = measurePlaying(page);
        page->stopAll();
        runUntil([page] { return !page->isAnyVideoPlaying(); });
        runFor(500);

        const double ffmpeg = ffmpegDecodes(sources);
        if (ffmpeg > 0)
            bare.values.push_back(ffmpeg);
        else
            std::fprintf(stderr, "round %d: an ffmpeg decode failed\n", round);
        if (sync.ok && ffmpeg > 0) {
            syncCpu.values.push_back(sync.cpuPercent);
            syncRaster.values.push_back(sync.rasteriserPercent);
            syncReal.values.push_back(sync.realTime);
            syncRatio.values.push_back(sync.cpuPercent / ffmpeg);
            syncBare.values.push_back((sync.cpuPercent - sync.rasteriserPercent) / ffmpeg);
        }
        if (free.ok && ffmpeg > 0) {
            freeCpu.values.push_back(free.cpuPercent);
            freeRaster.values.push_back(free.rasteriserPercent);
            freeReal.values.push_back(free.realTime);
            freeRatio.values.push_back(free.cpuPercent / ffmpeg);
            freeBare.values.push_back((free.cpuPercent - free.rasteriserPercent) / ffmpeg);
        }
        const char *const left = " (a window off the clock: left out)";
        std::printf(
            "round %d: synchronous %.1f %% (GL rasteriser %.1f, played/wall %s)%s, independent %.1f %% "
            "(GL rasteriser %.1f, played/wall %s)%s, ffmpeg %.1f %%\n",
            round, sync.cpuPercent, sync.rasteriserPercent, rates(sync.windows).c_str(), sync.ok ? "" : left,
            free.cpuPercent, free.rasteriserPercent, rates(free.windows).c_str(), free.ok ? "" : left,
            ffmpeg);
        std::fflush(stdout);
        if (!sync.ok || !free.ok || ffmpeg <= 0)
            result = 1;
    }
    std::printf("\nplayback, %d rounds:\n", rounds);
    printRows({syncCpu, syncRaster, syncReal, freeCpu, freeRaster, freeReal, bare, syncRatio, freeRatio,
               syncBare, freeBare},
              46);
    for (const Row *r : {&syncRatio, &freeRatio})
        if (!r->values.empty())
            std::printf("goal: %s <= %.2f: %.3f, %s\n", r->name.c_str(), kCpuGoal, median(r->values),
                        median(r->values) <= kCpuGoal ? "met" : "missed");
    std::fflush(stdout);
    rig.tearDown();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    static const char kUsage[] =
        "usage: kxplayback_bench [--rounds N] [--measure SECONDS] [--only month|play] "
        "[--video WxH@FPS]\n(run it from a Release build under xvfb-run)\n";
    int rounds = 3;
    std::string only;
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
            good = (g_measureSeconds = std::atof(value)) >= 1.0;
        else if (good && std::strcmp(argv[i], "--only") == 0)
            good = (only = value) == "month" || only == "play";
        else if (good && std::strcmp(argv[i], "--video") == 0)
            g_video = value;
        else
            good = false;
        if (!good) {
            std::fprintf(stderr, "kxplayback_bench: bad option or value: %s\n%s", argv[i], kUsage);
            return 2;
        }
        ++i;
    }
    kxtest::TestHome home(kxtest::TestHome::SettingsAndStatus);
    if (!home.isValid())
        return 2;
    *GlobalArg::supportPlayBackWnd() = 16;
    kxbench::showWarningsOnly();
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        if (only.empty() || only == "month")
            result |= monthBench(rounds);
        if (only.empty() || only == "play")
            result |= playBench(rounds);
    }
    UnInitXmlLanguage();
    return result;
}
