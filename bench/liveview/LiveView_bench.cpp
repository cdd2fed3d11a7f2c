// The live grid under load: a grid of live devsim channels over the real device entry, channel items and
// group model (cells reach the device only through the qt_* dispatch and draw into their native windows),
// against ffplay playing the very streams the device sends (its dumped streams, the ones the cells open), in
// one run, in interleaved rounds:
//  - client CPU with N = 4, 9 and 16 cells (the layouts of that many views), against N ffplay processes,
//    one per stream, each in a window of the cell's size on the same X server (CPU summed over them, their
//    children included); every picture received is drawn or its drop counted in both (the players' own
//    counts in the client, ffplay's frame drops "fd=" of its status line);
//  - time from a double click on a channel in the live-view page's group tree to its first drawn picture
//    (seen on the X server), against a bare network-client stream open to the first frame received; the
//    device is logged in before on both sides (the bare login is shown beside);
//  - resident memory per open cell (grid with N open cells less the same grid empty).
// Prints each round and then the medians, the goals and the load average. Run it from a Release build under
// Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/liveview/kxliveview_bench [--rounds N]
//       [--measure SECONDS] [--cells 4|9|16] [--client-only] [--fill] [--opens N] [--first-picture-only]
// --measure sets the measured time of each grid and ffplay round (default 5 s); --cells measures one grid
// size only, and --client-only leaves ffplay out (with a long --measure, a window for a profiler). The cells
// keep the picture's proportion as ffplay does; --fill measures them stretching it over the whole cell
// (their default, which shades up to a third more pixels than ffplay at 16:9 in a 4:3 cell). --opens sets
// the first-picture opens per round (default 3); --first-picture-only leaves the grid rounds out.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <kxnet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchLoop.h"
#include "FfplayReference.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "devicesdk/DeviceSdk.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "preview/VideoScreen.h"
#include "shell/Model_ServiceLocator.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/SdkTestLibraries.h"
#include "support/TestHome.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXVideoScreenLayout.h"

namespace {

using kxbench::Clock;
using kxbench::loadAverage;
using kxbench::median;
using kxbench::msSince;
using kxbench::rasteriserSeconds;
using kxbench::runFor;
using kxbench::runUntil;

constexpr int kFps = 25;             // devsim's streams
constexpr int kChannels = 16;        // the largest grid measured
constexpr double kWarmUpSeconds = 2; // after every cell shows pictures
double g_measureSeconds = 5;         // --measure
bool g_fill = false;                 // --fill: the cells stretch pictures over the whole cell
constexpr double kCpuGoal = 1.1;     // client CPU / the ffplay processes' CPU
constexpr int kGridWidth = 1280, kGridHeight = 960;
constexpr int kMainWidth = 640;       // devsim's main stream; its sub stream is 352 x 288
constexpr int kPictureProportion = 1; // of the cell menu's display proportions
constexpr double kFirstPictureSlackMs = 100;
const char *const kUser = "admin"; // devsim's account
const char *const kPassword = "Bench-Secret-1";

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double rssMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** Columns of the square layouts measured (4, 9, 16 views). */
int columnsOf(int views)
{
    int columns = 1;
    while (columns * columns < views)
        ++columns;
    return columns;
}

/** A bare network-client login and stream open, timed: login (to the login answer) and open (from the
 *  stream request to its first video frame). */
struct BareOpen
{
    std::mutex lock;
    bool loggedIn = false;
    bool framed = false;
    Clock::time_point loginAt;
    Clock::time_point frameAt;

    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<BareOpen *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (status == KXNetMsgLoginSuccess && !self->loggedIn) {
            self->loggedIn = true;
            self->loginAt = Clock::now();
        }
    }
    static void onData(const void *frame, uint32_t, void *user)
    {
        auto *self = static_cast<BareOpen *>(user);
        __KX_FRAME_S__ head;
        std::memcpy(&head, frame, sizeof head);
        std::lock_guard<std::mutex> guard(self->lock);
        if (head.FrameType != KX_FRAME_A && !self->framed) {
            self->framed = true;
            self->frameAt = Clock::now();
        }
    }
    bool wait(const bool BareOpen::*flag)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (this->*flag)
                    return true;
            }
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
};

/** Milliseconds of a bare login and of the stream open that follows it; false when either failed. */
bool bareLoginAndOpen(uint16_t port, uint32_t channel, double &loginMs, double &openMs)
{
    BareOpen probe;
    KXNetConnectionParam param{};
    param.ip_or_id = "127.0.0.1";
    param.port = port;
    param.user = kUser;
    param.password = kPassword;
    param.user_param = &probe;
    param.status_callback = &BareOpen::onStatus;
    const Clock::time_point t0 = Clock::now();
    KXNetConnectionHandle conn = KXNetConnectionStart(&param);
    bool ok = conn && probe.wait(&BareOpen::loggedIn);
    KXNetPreviewHandle stream = nullptr;
    Clock::time_point t1;
    if (ok) {
        loginMs = std::chrono::duration<double, std::milli>(probe.loginAt - t0).count();
        KXNetPreviewParam p{};
        p.channel = channel;
        p.stream_type = 1;
        p.data_callback = &BareOpen::onData;
        p.user_param = &probe;
        p.silent = 1;
        t1 = Clock::now();
        stream = KXNetStartPreview(conn, &p);
        ok = stream && probe.wait(&BareOpen::framed);
    }
    if (ok)
        openMs = std::chrono::duration<double, std::milli>(probe.frameAt - t1).count();
    if (stream)
        KXNetStopPreview(conn, &stream);
    if (conn)
        KXNetConnectionStop(&conn);
    return ok;
}

// ---- the grid ---------------------------------------------------------------------------------------------

/** Whether a grab of the cell shows a picture: the device's colour bars, not one flat colour. */
bool showsPicture(const QWidget *cell)
{
    const QRect r(cell->mapToGlobal(QPoint(0, 0)), cell->size());
    // One row across the bars, a third of the way down.
    const QImage row = QGuiApplication::primaryScreen()
                           ->grabWindow(0, r.x(), r.y() + r.height() / 3, r.width(), 1)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB888);
    if (row.isNull() || row.width() < 8)
        return false;
    int changes = 0;
    const uchar *px = row.constScanLine(0);
    for (int x = 3; x < row.width() * 3; x += 3)
        changes += std::abs(int(px[x]) - int(px[x - 3])) + std::abs(int(px[x + 1]) - int(px[x - 2])) > 60;
    return changes >= 4;
}

/** The row under parent (and its rows, depth first) whose text is name; invalid when there is none. */
QModelIndex treeRow(const QAbstractItemModel *model, const QModelIndex &parent, const QString &name)
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        if (index.data().toString() == name)
            return index;
        const QModelIndex below = treeRow(model, index, name);
        if (below.isValid())
            return below;
    }
    return {};
}

class Bench
{
public:
    explicit Bench(const kxdev_test::DevsimDevice &devsim) : m_devsim(devsim) {}

    bool setUp()
    {
        m_models = std::make_unique<kxpreview_test::LiveModels>();
        kxGroupData *group = m_models->addGroup(QStringLiteral("hall"));
        m_entry = group ? m_models->addDevsimDevice(QStringLiteral("devsim"), m_devsim) : nullptr;
        if (!m_entry || !kxpreview_test::LiveModels::logIn(m_entry))
            return false;
        for (int i = 0; i < kChannels; ++i) {
            kxChannelData *channel = m_models->addChannel(group, m_entry, i);
            if (!channel)
                return false;
            m_channels << channel;
        }
        return true;
    }

    void tearDown()
    {
        m_grid.reset();
        m_models.reset();
    }

    struct GridFigures
    {
        double cpuPercent = 0;        // the whole process, percent of one core
        double rasteriserPercent = 0; // the part of it in the software GL rasteriser's threads
        double rssPerCellMiB = 0;
        double realTime = 0; // lowest over the cells: played stream time / wall time
        // Summed over the cells, during the measured time (the players' counts).
        uint64_t received = 0;
        uint64_t drawn = 0;
        uint64_t dropped = 0;        // undrawable, cleared, frames cut or undecoded
        uint64_t waiting = 0;        // at the end
        QSize cell;                  // the video area of a cell
        std::vector<QSize> pictures; // the pictures each cell decodes
        bool ok = false;
    };

    /** n channels open in a grid of the layout with views views, measured once all show pictures. */
    GridFigures gridRound(int n, int views)
    {
        GridFigures f;
        newGrid(views, kGridWidth, kGridHeight);
        runFor(300);
        // Memory the previous rounds freed goes back first, so that the cells' own shows as growth.
        malloc_trim(0);
        const double rss0 = rssMiB();
        m_grid->openChannels(m_channels.mid(0, n), -1, false);
        const bool playing = runUntil([&] {
            for (int i = 0; i < n; ++i)
                if (!m_grid->cellAt(i)->getVideo()->isFramesArrived())
                    return false;
            return true;
        });
        if (!playing) {
            m_grid.reset();
            return f;
        }
        // ffplay keeps the picture's proportion inside its window; so do the cells, as their menu sets it,
        // unless the stretched picture (the cells' default) is measured.
        if (!g_fill)
            for (int i = 0; i < n; ++i)
                m_grid->cellAt(i)->getVideo()->swtichDisplayScale(kPictureProportion);
        runFor(kWarmUpSeconds * 1000);
        f.cell = m_grid->cellAt(0)->getVideo()->getSurface()->size();
        std::vector<uint64_t> played0;
        std::vector<KXPlayPictureCounts> counts0(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            played0.push_back(playedMs(i));
            m_grid->cellAt(i)->getVideo()->pictureCounts(counts0[size_t(i)]);
        }
        const double cpu0 = cpuSeconds(), raster0 = rasteriserSeconds();
        const Clock::time_point t0 = Clock::now();
        runFor(g_measureSeconds * 1000);
        const double wallMs = msSince(t0);
        const double cpu = cpuSeconds() - cpu0, raster = rasteriserSeconds() - raster0;
        f.realTime = 1e9;
        f.ok = true;
        for (int i = 0; i < n; ++i) {
            f.realTime = std::min(f.realTime, double(playedMs(i) - played0[size_t(i)]) / wallMs);
            KXPlayPictureCounts c{};
            f.ok = m_grid->cellAt(i)->getVideo()->pictureCounts(c) && f.ok;
            const KXPlayPictureCounts &b = counts0[size_t(i)];
            f.received += c.Received - b.Received;
            f.drawn += c.Drawn - b.Drawn;
            f.dropped += c.DroppedUndrawable + c.DroppedCleared + c.FramesCut + c.FramesUndecoded -
                         (b.DroppedUndrawable + b.DroppedCleared + b.FramesCut + b.FramesUndecoded);
            f.waiting += c.Waiting;
            f.pictures.push_back(pictureSize(i));
            f.ok = f.ok && f.pictures.back().isValid();
        }
        f.cpuPercent = cpu / (wallMs / 1000) * 100;
        f.rasteriserPercent = raster / (wallMs / 1000) * 100;
        f.rssPerCellMiB = (rssMiB() - rss0) / n;
        closeGrid();
        return f;
    }

    /** The stages of one open from a double click on the channel's row in the live-view page's group tree:
     *  milliseconds to the end of the click's handling (the session started), to the first frame reported
     *  to the cell, to the first picture seen on the X server. ok is false when no picture came. */
    struct FirstPicture
    {
        double clickMs = 0;
        double frameMs = 0;
        double pictureMs = 0;
        bool ok = false;
    };

    FirstPicture firstPicture(int channel)
    {
        FirstPicture f;
        auto page = std::make_unique<KXPreview>();
        page->setGeometry(0, 0, 1280, 800);
        page->show();
        auto *tree = page->findChild<QTreeView *>(QStringLiteral("m_pGroupTree"));
        if (!QTest::qWaitForWindowExposed(page.get()) || !tree)
            return f;
        tree->expandAll();
        const QModelIndex row = treeRow(tree->model(), tree->rootIndex(), m_channels.at(channel)->itemName());
        tree->scrollTo(row);
        // The page settles (layout, first paint of its cells) before the click.
        runFor(300);
        const QRect box = tree->visualRect(row);
        if (!row.isValid() || box.isEmpty())
            return f;
        // The double click's first click selects the row; the open starts at the second.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        const Clock::time_point t0 = Clock::now();
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        f.clickMs = msSince(t0);
        PreviewVideo *video = PreviewMap::getPreviewVideo(m_channels.at(channel));
        if (!video || !video->getFrame())
            return f;
        bool framed = false;
        f.ok = runUntil(
            [&] {
                if (!framed && video->isFramesArrived()) {
                    framed = true;
                    f.frameMs = msSince(t0);
                }
                return showsPicture(video->getFrame());
            },
            20000);
        f.pictureMs = msSince(t0);
        page.reset();
        for (kxChannelData *item : m_channels)
            item->setPreviewStatus(kxChannelData::Online, false);
        runFor(300);
        return f;
    }

private:
    void newGrid(int views, int w, int h)
    {
        m_grid = std::make_unique<KXVideoScreen>();
        KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
        for (int i = 0; i < layouts->count(); ++i) {
            if (layouts->getLayout(i)->count() == views) {
                m_grid->setLayout(*layouts->getLayout(i));
                break;
            }
        }
        m_grid->setGeometry(0, 0, w, h);
        m_grid->show();
        if (!QTest::qWaitForWindowExposed(m_grid.get()))
            std::fprintf(stderr, "the grid window was not exposed\n");
    }

    void closeGrid()
    {
        m_grid.reset();
        // Stopping the cells marked the channels offline; the device is still there.
        for (kxChannelData *channel : m_channels)
            channel->setPreviewStatus(kxChannelData::Online, false);
        runFor(300);
    }

    /** The size of the pictures cell's session decodes now; empty when it cannot tell. */
    QSize pictureSize(int cell) const
    {
        int width = 0, height = 0;
        kx_session_handle session = m_grid->cellAt(cell)->getVideo()->previewSession();
        if (!session || qt_get_frame_width_and_height(VendorType(0), session, &width, &height) != 0)
            return QSize();
        return QSize(width, height);
    }

    uint64_t playedMs(int cell) const
    {
        kx_session_handle session = m_grid->cellAt(cell)->getVideo()->previewSession();
        return session ? qt_get_current_time_millisecond(VendorType(0), session) : 0;
    }

    const kxdev_test::DevsimDevice &m_devsim;
    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    DeviceIteminfo *m_entry = nullptr;
    QList<kxChannelData *> m_channels;
    std::unique_ptr<KXVideoScreen> m_grid;
};

using kxbench::printRows;
using kxbench::Row;

} // namespace

int main(int argc, char **argv)
{
    int rounds = 5;
    int onlyCells = 0;
    int opensPerRound = 3;
    bool clientOnly = false;
    const char *const usage =
        "usage: kxliveview_bench [--rounds N] [--measure SECONDS] [--cells 4|9|16] [--client-only] [--fill]\n"
        "                        [--opens N] [--first-picture-only]\n"
        "run it from a Release build under xvfb-run -a -s \"-screen 0 1920x1080x24\"\n";
    // A number option's value, or a message and exit 2 for a missing or malformed one.
    const auto number = [&](int &i, double least) {
        char *end = nullptr;
        const double value = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0;
        if (i + 1 >= argc || end == argv[i + 1] || *end != '\0' || value < least) {
            std::fprintf(stderr, "%s needs a number of at least %g\n%s", argv[i], least, usage);
            std::exit(2);
        }
        ++i;
        return value;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds")
            rounds = int(number(i, 1));
        else if (arg == "--measure")
            g_measureSeconds = number(i, 1);
        else if (arg == "--opens")
            opensPerRound = int(number(i, 0));
        else if (arg == "--cells") {
            onlyCells = int(number(i, 4));
            if (onlyCells != 4 && onlyCells != 9 && onlyCells != 16) {
                std::fprintf(stderr, "--cells takes 4, 9 or 16\n%s", usage);
                return 2;
            }
        } else if (arg == "--first-picture-only")
            onlyCells = -1; // no grid has that many cells
        else if (arg == "--client-only")
            clientOnly = true;
        else if (arg == "--fill")
            g_fill = true;
        else if (arg == "--help" || arg == "-h") {
            std::printf("%s", usage);
            return 0;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n%s", argv[i], usage);
            return 2;
        }
    }
    const kxtest::TestHome folder(kxtest::TestHome::SettingsAndStatus);
    if (!folder.isValid())
        return 2;
    kxbench::showWarningsOnly();
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));

    const QString dumps = folder.filePath(QStringLiteral("streams"));
    QDir().mkpath(dumps);
    kxdev_test::DevsimDevice devsim;
    devsim.password = QLatin1String(kPassword);
    if (!devsim.startDevsim({"--channels", std::to_string(kChannels), "--pregenerate", "--dump-source",
                             dumps.toStdString()})) {
        std::fprintf(stderr, "devsim did not start\n");
        return 1;
    }

    int result = 0;
    {
        kxtest::SdkTestLibraries sdk;
        Bench bench(devsim);
        if (!bench.setUp()) {
            std::fprintf(stderr, "the device entry did not log in to devsim\n");
            return 1;
        }
        // The device makes its streams in the background, channel by channel, the sub stream of the last
        // channel last: once that file stops growing, every dump is whole.
        const QString last = QStringLiteral("%1/ch%2_sub.h264").arg(dumps).arg(kChannels - 1);
        qint64 lastSize = -1;
        const bool dumped = runUntil(
            [&] {
                const qint64 size = QFileInfo(last).size();
                const bool settled = size > 0 && size == lastSize;
                lastSize = size;
                runFor(500);
                return settled;
            },
            120000);
        if (!dumped) {
            std::fprintf(stderr, "devsim did not dump its streams\n");
            return 1;
        }

        std::map<int, Row> gridCpu, rasterCpu, ffplayCpu, ratio, received, clientDrops, ffplayDrops, rss,
            realTime;
        Row firstPicture{"first picture from double click (ms)", {}},
            clickHandled{"  of it the click handled (ms)", {}},
            firstFrame{"  first frame at the cell (ms)", {}}, bareLogin{"bare login (ms)", {}},
            bareOpen{"bare stream open to first frame (ms)", {}},
            bareBoth{"bare login + stream open (ms)", {}};
        const std::pair<int, int> grids[] = {{4, 4}, {9, 9}, {16, 16}};
        std::printf("load average at the start: %s; cells %s\n", loadAverage().c_str(),
                    g_fill ? "stretch pictures over the cell"
                           : "keep the picture's proportion, as ffplay does");
        for (int round = 0; round < rounds; ++round) {
            for (const auto &[n, views] : grids) {
                if (onlyCells && n != onlyCells)
                    continue;
                const Bench::GridFigures g = bench.gridRound(n, views);
                if (!g.ok) {
                    std::fprintf(stderr, "round %d: not every one of %d cells showed pictures\n", round, n);
                    result = 1;
                    continue;
                }
                // ffplay plays the streams the cells opened: the device's main or sub stream by their size.
                QStringList files;
                int mains = 0;
                for (int ch = 0; ch < n; ++ch) {
                    const bool main = g.pictures[size_t(ch)].width() == kMainWidth;
                    mains += main;
                    files << QStringLiteral("%1/ch%2_%3.h264").arg(dumps).arg(ch).arg(main ? "main" : "sub");
                }
                kxbench::FfplayFigures ff;
                if (!clientOnly) {
                    ff = kxbench::ffplayRound(files, n, g.cell, columnsOf(views), folder.path(),
                                              kWarmUpSeconds * 1000, g_measureSeconds * 1000);
                    if (!ff.ok) {
                        std::fprintf(stderr, "round %d: not every one of %d ffplay processes played\n", round,
                                     n);
                        result = 1;
                        continue;
                    }
                }
                const std::string tag = std::to_string(n) + " cells";
                gridCpu[n].name = tag + ": client CPU %";
                gridCpu[n].values.push_back(g.cpuPercent);
                rasterCpu[n].name = tag + ":   of it GL rasteriser %";
                rasterCpu[n].values.push_back(g.rasteriserPercent);
                received[n].name = tag + ": client pictures/s per cell";
                received[n].values.push_back(double(g.received) / g_measureSeconds / n);
                clientDrops[n].name = tag + ": client pictures dropped";
                clientDrops[n].values.push_back(double(g.dropped));
                rss[n].name = tag + ": RSS per open cell (MiB)";
                rss[n].values.push_back(g.rssPerCellMiB);
                realTime[n].name = tag + ": played / wall (lowest)";
                realTime[n].values.push_back(g.realTime);
                if (!clientOnly) {
                    ffplayCpu[n].name = tag + ": ffplay CPU % (summed)";
                    ffplayCpu[n].values.push_back(ff.cpuPercent);
                    ffplayDrops[n].name = tag + ": ffplay frames dropped";
                    ffplayDrops[n].values.push_back(double(ff.frameDrops));
                    ratio[n].name = tag + ": client / ffplay";
                    ratio[n].values.push_back(g.cpuPercent / ff.cpuPercent);
                }
                std::printf(
                    "round %d, %2d cells of %dx%d, %d main (640x360) and %d sub (352x288) streams: client "
                    "%.1f %% (GL rasteriser %.1f), "
                    "received %llu, drawn %llu, dropped %llu, waiting %llu; ffplay %.1f %%, dropped %lld; "
                    "ratio %.3f; RSS %.2f MiB/cell, played/wall %.2f\n",
                    round, n, g.cell.width(), g.cell.height(), mains, n - mains, g.cpuPercent,
                    g.rasteriserPercent, static_cast<unsigned long long>(g.received),
                    static_cast<unsigned long long>(g.drawn), static_cast<unsigned long long>(g.dropped),
                    static_cast<unsigned long long>(g.waiting), ff.cpuPercent, ff.frameDrops,
                    clientOnly ? 0.0 : g.cpuPercent / ff.cpuPercent, g.rssPerCellMiB, g.realTime);
                std::fflush(stdout);
            }
            for (int k = 0; k < opensPerRound; ++k) {
                const int channel = (round * opensPerRound + k) % kChannels;
                const Bench::FirstPicture grid = bench.firstPicture(channel);
                double login = 0, open = 0;
                const bool bare = bareLoginAndOpen(uint16_t(devsim.port()), uint32_t(channel), login, open);
                if (!grid.ok || !bare) {
                    std::fprintf(stderr, "round %d: channel %d gave no first picture\n", round, channel);
                    result = 1;
                    continue;
                }
                firstPicture.values.push_back(grid.pictureMs);
                firstFrame.values.push_back(grid.frameMs);
                clickHandled.values.push_back(grid.clickMs);
                bareLogin.values.push_back(login);
                bareOpen.values.push_back(open);
                bareBoth.values.push_back(login + open);
                std::printf(
                    "round %d, channel %2d: first picture %.1f ms (click handled %.1f, first frame at "
                    "the cell %.1f); bare login %.1f, open %.1f ms\n",
                    round, channel, grid.pictureMs, grid.clickMs, grid.frameMs, login, open);
                std::fflush(stdout);
            }
        }

        std::vector<Row> rows;
        for (const auto &[n, views] : grids) {
            (void)views;
            rows.insert(rows.end(), {gridCpu[n], rasterCpu[n], ffplayCpu[n], ratio[n], received[n],
                                     clientDrops[n], ffplayDrops[n], rss[n], realTime[n]});
        }
        rows.insert(rows.end(), {firstPicture, clickHandled, firstFrame, bareLogin, bareOpen, bareBoth});
        std::printf("\n%d rounds, medians:\n", rounds);
        printRows(rows);
        for (const auto &[n, views] : grids) {
            (void)views;
            if (ratio[n].values.empty()) { // a grid size left out by --cells has no figure to judge
                std::printf("goal, %d cells: not measured\n", n);
                continue;
            }
            const double r = median(ratio[n].values);
            std::printf("goal, %d cells: client CPU <= %.2f x ffplay's: %.3f, %s\n", n, kCpuGoal, r,
                        r <= kCpuGoal ? "met" : "missed");
        }
        // The client's device is logged in before the double click, as the page finds it; the bare client's
        // login is done before its clock starts too, and shown for reference.
        if (firstPicture.values.empty()) {
            std::printf("goal, first picture: not measured\n");
        } else {
            const double limit = median(bareOpen.values) + kFirstPictureSlackMs;
            const double first = median(firstPicture.values);
            std::printf("goal: first picture <= bare stream open + %.0f ms (%.1f): %.1f, %s\n",
                        kFirstPictureSlackMs, limit, first, first <= limit ? "met" : "missed");
        }
        std::printf("load average at the end: %s\n", loadAverage().c_str());
        bench.tearDown();
    }
    UnInitXmlLanguage();
    return result;
}
