// CPU per 1080p25 live stream through kx_start_preview, against the direct path that does the same work:
// a network-stream play instance rendering into a window with a 200 ms cushion, fed by KXNetStartPreview.
// Both run in the same process against the same devsim, one after the other for each stream count.
//
// Counters of BM_LivePreview/PATH/N (PATH 0: kx_start_preview, 1: kxnet + kxplay directly):
// client_cpu_pct_per_stream (this process: network client, player, renderer, and the wrapper on path 0),
// device_cpu_pct (devsim), play_rate (recorded time shown per second of wall time, the slowest stream:
// 1 when every stream keeps up).
#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <kxnet.h>
#include <kxplay.h>
#include <kxwrapper.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Stream i previews channel i of the one device, so a registered stream count must not exceed this
// value; the largest one is exactly 8.
constexpr int kMaxChannels = 8;
// The benchmark runs a single iteration, so this sleep is the whole measuring window. A longer one
// steadies the figures and lengthens each of the runs by as much.
constexpr double kRunSeconds = 6;
constexpr double kWarmUpSeconds = 2;
constexpr int kWindowWidth = 480, kWindowHeight = 270;
const char kPassword[] = "Bench-1";

kxbench::DevsimChild &device()
{
    // The static starts the device on the first call and keeps it until the process ends, so both
    // paths and every stream count talk to the same child and port.
    static kxbench::DevsimChild child(KX_DEVSIM_PATH, 0, kMaxChannels, "admin", kPassword);
    return child;
}

// One X display for the process; windows are made per run and destroyed after it.
Display *display()
{
    // The result is kept even when it is null: a failed open is not retried, and later runs see
    // the same null.
    static Display *d = [] {
        XInitThreads(); // before any window exists
        return XOpenDisplay(nullptr);
    }();
    return d;
}

// Owns n mapped windows for one run. The constructor uses the display without a test, so the
// caller must have found it non-null first.
class Windows
{
public:
    explicit Windows(int n)
    {
        Display *d = display();
        const int screen = DefaultScreen(d);
        for (int i = 0; i < n; ++i) {
            // Windows are laid out four to a row so that they do not overlap: window 5 is in
            // column 1, row 1, at (480, 270).
            m_windows.push_back(XCreateSimpleWindow(d, RootWindow(d, screen), (i % 4) * kWindowWidth,
                                                    (i / 4) * kWindowHeight, kWindowWidth, kWindowHeight, 0,
                                                    BlackPixel(d, screen), BlackPixel(d, screen)));
            XMapWindow(d, m_windows.back());
        }
        // Waits until the server has handled the create and map requests, so the ids are valid
        // before they are handed to a player.
        XSync(d, False);
    }
    ~Windows()
    {
        for (Window w : m_windows)
            XDestroyWindow(display(), w);
        XSync(display(), False);
    }
    // The pointer carries the X window id itself, not the address of anything; it must not be
    // dereferenced.
    void *operator[](size_t i) const { return reinterpret_cast<void *>(m_windows[i]); }

private:
    std::vector<Window> m_windows;
};

// Polls about every 10 ms. The predicate is tested before the deadline, so it runs at least once
// and a condition already met returns true without a sleep.
template <typename Pred> bool waitFor(Pred pred, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A path: logs in, opens n previews into the windows, tells the time shown of stream i, closes.
struct PreviewPath
{
    // The benchmark deletes a path through this base, and the derived destructors do the closing.
    virtual ~PreviewPath() = default;
    // May return false with some previews already open; those stay recorded in the object for its
    // destructor to close.
    virtual bool open(int n, const Windows &windows) = 0;
    virtual uint64_t shownMs(int i) = 0;
};

// Path 0: the JSON API.
class WrapperPath : public PreviewPath
{
public:
    ~WrapperPath() override
    {
        // Sessions go before the device they were started on.
        for (kx_session_handle s : m_sessions)
            kx_stop_preview(s);
        kx_destroy_device(m_device);
    }
    bool open(int n, const Windows &windows) override
    {
        m_device = kx_create_device();
        const std::string login = R"({"ip or id":"127.0.0.1","media port":)" +
                                  std::to_string(device().port()) + R"(,"user":"admin","password":")" +
                                  kPassword + R"("})";
        device_login_param param{};
        param.device = m_device;
        param.json = login.c_str();
        param.status_callback = &WrapperPath::onStatus;
        param.user = this;
        // An accepted call only begins the login; success arrives through onStatus, so this waits
        // up to 20 seconds for the flag.
        if (kx_device_login_ex(&param) != KX_OK ||
            !waitFor([&] { return m_loggedIn.load(); }, std::chrono::seconds(20)))
            return false;
        for (int i = 0; i < n; ++i) {
            const std::string json = R"({"channel":)" + std::to_string(i) + "}";
            _preview_param_ p{};
            p.device = m_device;
            p.json = json.c_str();
            p.window = windows[size_t(i)];
            kx_session_handle s = kx_start_preview(&p);
            if (!s)
                return false;
            m_sessions.push_back(s);
        }
        return true;
    }
    uint64_t shownMs(int i) override { return kx_get_current_time_millisecond(m_sessions[size_t(i)]); }

private:
    static void onStatus(const char *json, void *user)
    {
        // Looks for the word with its quotes anywhere in the text instead of parsing the JSON.
        // Nothing clears the flag afterwards.
        if (json && std::strstr(json, "\"success\""))
            static_cast<WrapperPath *>(user)->m_loggedIn = true;
    }
    kx_device_handle m_device = nullptr;
    // Atomic because the status callback may set it from another thread while open polls it.
    std::atomic<bool> m_loggedIn{false};
    std::vector<kx_session_handle> m_sessions;
};

// Path 1: the network client and the player, as the preview session drives them.
class DirectPath : public PreviewPath
{
public:
    ~DirectPath() override
    {
        for (auto &s : m_streams) {
            // The feed is stopped before its player is destroyed, since onData passes frames to
            // that player's handle. The connection goes last because stopping a preview needs it.
            KXNetStopPreview(m_connection, &s->preview);
            KXPlayStopPlay(s->play);
            KXPlayDestroyPlayInstance(s->play);
        }
        if (m_connection)
            KXNetConnectionStop(&m_connection);
    }
    bool open(int n, const Windows &windows) override
    {
        KXNetConnectionParam param{};
        param.ip_or_id = "127.0.0.1";
        param.port = device().port();
        param.user = "admin";
        param.password = kPassword;
        param.user_param = this;
        param.status_callback = &DirectPath::onStatus;
        m_connection = KXNetConnectionStart(&param);
        if (!m_connection || !waitFor([&] { return m_loggedIn.load(); }, std::chrono::seconds(20)))
            return false;
        for (int i = 0; i < n; ++i) {
            // Each stream has its own heap object because its address becomes the callback's user
            // pointer; growing the vector moves the unique_ptr but leaves that address unchanged.
            auto s = std::make_unique<Stream>();
            s->play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
            if (!s->play)
                return false;
            KXPlaySetPlayWnd(s->play, windows[size_t(i)]);
            KXPlaySetCushionRange(s->play, 1, 200);
            // The player is started before the preview, so the first frame already finds it
            // playing.
            KXPlayStartPlay(s->play);
            KXNetPreviewParam p{};
            p.channel = uint32_t(i);
            p.data_callback = &DirectPath::onData;
            p.user_param = s.get();
            p.silent = 1;
            s->preview = KXNetStartPreview(m_connection, &p);
            const bool opened = s->preview != nullptr;
            // Stored before the result is tested, so that the destructor also releases the player
            // of a stream whose preview failed.
            m_streams.push_back(std::move(s));
            if (!opened)
                return false;
        }
        return true;
    }
    // Divides by 1000 to give the milliseconds that shownMs promises: 2500000 becomes 2500.
    uint64_t shownMs(int i) override { return KXPlayGetCurPlayedTime(m_streams[size_t(i)]->play) / 1000; }

private:
    struct Stream
    {
        KXPlayHandle play = nullptr;
        KXNetPreviewHandle preview = nullptr;
    };
    static void onStatus(uint32_t status, void *user)
    {
        if (status == KXNetMsgLoginSuccess)
            static_cast<DirectPath *>(user)->m_loggedIn = true;
    }
    static void onData(const void *frame, uint32_t size, void *user)
    {
        KXPlayInputNetFrame(static_cast<Stream *>(user)->play,
                            static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)), int(size));
    }
    KXNetConnectionHandle m_connection = nullptr;
    std::atomic<bool> m_loggedIn{false};
    std::vector<std::unique_ptr<Stream>> m_streams;
};

// Range 0 picks the path and range 1 the stream count. Measuring starts only once every stream
// shows a picture and the warm-up is over, which keeps login and start-up costs out of the
// counters.
void BM_LivePreview(benchmark::State &state)
{
    if (!display()) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    const int n = int(state.range(1));
    kxbench::DevsimChild &dev = device();
    KXPlayInitPlayLib(4, 0, nullptr);
    {
        // Declared before the path so that it is destroyed after it: the previews are closed while
        // their windows still exist.
        Windows windows(n);
        std::unique_ptr<PreviewPath> path;
        if (state.range(0) == 0)
            path = std::make_unique<WrapperPath>();
        else
            path = std::make_unique<DirectPath>();
        if (!path->open(n, windows)) {
            state.SkipWithError("the previews did not open");
            return;
        }
        // A shown time of zero is taken as no picture yet.
        auto allShowing = [&] {
            for (int i = 0; i < n; ++i)
                if (path->shownMs(i) == 0)
                    return false;
            return true;
        };
        if (!waitFor(allShowing, std::chrono::seconds(60))) {
            state.SkipWithError("not every stream showed a picture");
            return;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));

        std::vector<uint64_t> shown0;
        for (int i = 0; i < n; ++i)
            shown0.push_back(path->shownMs(i));
        // The CPU readings are taken right beside the wall clock reading, so that the spans they
        // cover nearly match.
        const double cpu0 = kxbench::processCpuSeconds(), dev0 = kxbench::childCpuSeconds(dev.pid());
        const Clock::time_point t0 = Clock::now();
        // This thread only sleeps; the measured work runs on the threads of the libraries and in
        // the device process.
        for (auto _ : state)
            std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
        // Rates use the measured time, not kRunSeconds, because a sleep can overrun.
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = kxbench::processCpuSeconds() - cpu0,
                     devCpu = kxbench::childCpuSeconds(dev.pid()) - dev0;
        // Starts above any real rate so that the first stream replaces it. A stream that shows
        // 5700 ms in 6 s of wall time scores 0.95.
        double slowest = 1e9;
        for (int i = 0; i < n; ++i)
            slowest = std::min(slowest, double(path->shownMs(i) - shown0[size_t(i)]) / 1000.0 / wall);
        state.counters["streams"] = n;
        // A percentage of one core: 1.2 CPU seconds over 6 s with 4 streams gives 5. The device
        // figure below is not divided by the stream count.
        state.counters["client_cpu_pct_per_stream"] = cpu / wall / n * 100;
        state.counters["device_cpu_pct"] = devCpu / wall * 100;
        state.counters["play_rate"] = slowest;
    }
    // Comes after the block, whose end has destroyed the path and with it the play instances.
    KXPlayDeinitPlayLib();
}
// Both paths for each count, one after the other, so that they see the machine in the same state.
BENCHMARK(BM_LivePreview)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int streams : {1, 2, 4, 8})
            for (int path : {0, 1})
                b->Args({path, streams});
    })
    ->ArgNames({"path", "streams"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
