// How many 1080p25 H.264 live streams one machine carries from the device to decoded pictures without
// falling behind: devsim sends N channels, the network client receives them as N live previews, and N
// play instances decode them without a window. Against it: bare libavcodec decoding of the same stream.
//
// Counters of BM_LiveStreams/N: fps_received and fps_shown per stream, lag_ms (how far the pictures shown
// trail the frames received at the end) and lag_growth_ms (how much that grew while measuring: a player
// that falls behind), client_cpu_pct_per_stream (network client + player, this process), device_cpu_pct
// (devsim), and sustained (1 when every stream got its 25 frames a second and no player fell behind).
// BM_BareDecode gives decode_cpu_pct_per_stream: the CPU one 25 fps stream costs in libavcodec alone.
// The first argument picks the source: 0 ffmpeg's test pattern, 1 a natural-looking one (a zooming
// mandelbrot with moving noise: every block changes, as in a camera's picture).
#include "BenchDevice.h"

#include <benchmark/benchmark.h>

#include <kxnet.h>
#include <kxplay.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = kxbench::kSourceFps;
constexpr int kMaxChannels = 64;  // channels the device offers
constexpr double kRunSeconds = 6; // measured time per stream count
constexpr double kWarmUpSeconds = 2;
constexpr int kMaxLagGrowthMs = 200;

using kxbench::childCpuSeconds;
using kxbench::processCpuSeconds;
using kxbench::source;

void BM_BareDecode(benchmark::State &state)
{
    const std::vector<std::vector<uint8_t>> &frames = source(int(state.range(0))).frames();
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *picture = av_frame_alloc();
    size_t decoded = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        avcodec_open2(ctx, codec, nullptr);
        for (const std::vector<uint8_t> &f : frames) {
            std::vector<uint8_t> padded(f.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            std::memcpy(padded.data(), f.data(), f.size());
            pkt->data = padded.data();
            pkt->size = int(f.size());
            if (avcodec_send_packet(ctx, pkt) == 0)
                while (avcodec_receive_frame(ctx, picture) == 0)
                    ++decoded;
        }
        avcodec_send_packet(ctx, nullptr);
        while (avcodec_receive_frame(ctx, picture) == 0)
            ++decoded;
        avcodec_free_context(&ctx);
    }
    const double cpu = processCpuSeconds() - cpu0;
    state.counters["frames"] = double(decoded);
    state.counters["decode_ms_per_frame"] = decoded ? cpu * 1000 / double(decoded) : 0;
    state.counters["decode_cpu_pct_per_stream"] = decoded ? cpu / double(decoded) * kFps * 100 : 0;
    state.counters["streams_per_core"] = cpu > 0 ? double(decoded) / cpu / kFps : 0;
    av_frame_free(&picture);
    av_packet_free(&pkt);
}
BENCHMARK(BM_BareDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The machine's bare-decode limit, measured as the live streams are: N threads, each decoding the source
// in libavcodec alone at its 25 frames a second. A thread that cannot keep up shows as a growing distance
// between the frames due and the frames decoded.
void BM_BareDecodeStreams(benchmark::State &state)
{
    const std::vector<std::vector<uint8_t>> &frames = source(int(state.range(0))).frames();
    const int n = int(state.range(1));
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::vector<std::vector<uint8_t>> padded;
    for (const std::vector<uint8_t> &f : frames) {
        padded.emplace_back(f.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(padded.back().data(), f.data(), f.size());
    }

    struct Worker
    {
        std::atomic<uint64_t> decoded{0};
        std::atomic<int64_t> behindUs{0}; // how late the frame being decoded was
        std::thread thread;
    };
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Worker>> workers;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) {
        workers.push_back(std::make_unique<Worker>());
        Worker *w = workers.back().get();
        w->thread = std::thread([&, w] {
            AVCodecContext *ctx = avcodec_alloc_context3(codec);
            ctx->thread_count = 1;
            avcodec_open2(ctx, codec, nullptr);
            AVPacket *pkt = av_packet_alloc();
            AVFrame *picture = av_frame_alloc();
            for (uint64_t k = 0; !stop; ++k) {
                const Clock::time_point due = start + std::chrono::microseconds(k * 1000000 / kFps);
                const Clock::time_point now = Clock::now();
                if (now < due) {
                    w->behindUs = 0;
                    std::this_thread::sleep_until(due);
                } else {
                    w->behindUs = std::chrono::duration_cast<std::chrono::microseconds>(now - due).count();
                }
                const std::vector<uint8_t> &f = padded[k % padded.size()];
                pkt->data = const_cast<uint8_t *>(f.data());
                pkt->size = int(f.size() - AV_INPUT_BUFFER_PADDING_SIZE);
                if (avcodec_send_packet(ctx, pkt) == 0)
                    while (avcodec_receive_frame(ctx, picture) == 0)
                        w->decoded++;
            }
            av_frame_free(&picture);
            av_packet_free(&pkt);
            avcodec_free_context(&ctx);
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    std::vector<uint64_t> decoded0;
    std::vector<int64_t> behind0;
    for (auto &w : workers) {
        decoded0.push_back(w->decoded);
        behind0.push_back(w->behindUs);
    }
    const double cpu0 = processCpuSeconds();
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = processCpuSeconds() - cpu0;
    double fps = 0, worstGrowthMs = 0;
    bool sustained = true;
    for (size_t i = 0; i < workers.size(); ++i) {
        const double got = double(workers[i]->decoded - decoded0[i]) / wall;
        const double growthMs = double(workers[i]->behindUs - behind0[i]) / 1000.0;
        fps += got;
        worstGrowthMs = std::max(worstGrowthMs, growthMs);
        sustained = sustained && got >= kFps * 0.95 && growthMs <= kMaxLagGrowthMs;
    }
    stop = true;
    for (auto &w : workers)
        w->thread.join();
    state.counters["streams"] = n;
    state.counters["fps_decoded"] = fps / n;
    state.counters["lag_growth_ms"] = worstGrowthMs;
    state.counters["decode_cpu_pct_per_stream"] = cpu / wall / n * 100;
    state.counters["sustained"] = sustained ? 1 : 0;
}
BENCHMARK(BM_BareDecodeStreams)
    ->ArgsProduct({{0, 1}, {8, 16, 24, 28, 32, 34, 36, 40, 48, 64}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One stream: what arrives goes straight into a decoding play instance.
struct StreamProbe
{
    KXPlayHandle play = nullptr;
    KXNetPreviewHandle preview = nullptr;
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> pushedBack{0}; // the player's queue was above its high-water mark
    std::atomic<uint64_t> lastTime{0};

    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<StreamProbe *>(user);
        __KX_FRAME_S__ head;
        std::memcpy(&head, frame, sizeof head);
        if (head.FrameType == KX_FRAME_A)
            return;
        self->received++;
        self->lastTime = head.Time;
        if (KXPlayInputNetFrame(self->play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)),
                                int(size)) < 0)
            self->pushedBack++;
    }
};

// The simulated device, every channel sending the source; ended with the process.
kxbench::DevsimChild &device(int kind)
{
    static kxbench::DevsimChild pattern(KX_DEVSIM_PATH, 0, kMaxChannels, "admin", "Bench-1");
    if (kind == 0)
        return pattern;
    static kxbench::DevsimChild natural(KX_DEVSIM_PATH, 1, kMaxChannels, "admin", "Bench-1");
    return natural;
}

struct LoginWait
{
    std::mutex lock;
    bool loggedIn = false;
    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<LoginWait *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->loggedIn = self->loggedIn || status == KXNetMsgLoginSuccess;
    }
    bool done()
    {
        std::lock_guard<std::mutex> guard(lock);
        return loggedIn;
    }
};

void BM_LiveStreams(benchmark::State &state)
{
    const int n = int(state.range(1));
    kxbench::DevsimChild &dev = device(int(state.range(0)));
    KXPlayInitPlayLib(4, 0, nullptr);
    LoginWait login;
    KXNetConnectionParam param{};
    param.ip_or_id = "127.0.0.1";
    param.port = dev.port();
    param.user = "admin";
    param.password = "Bench-1";
    param.user_param = &login;
    param.status_callback = &LoginWait::onStatus;
    KXNetConnectionHandle conn = KXNetConnectionStart(&param);
    const auto loginDeadline = Clock::now() + std::chrono::seconds(20);
    while (!login.done() && Clock::now() < loginDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<std::unique_ptr<StreamProbe>> probes;
    for (int i = 0; i < n; ++i) {
        auto probe = std::make_unique<StreamProbe>();
        probe->play = KXPlayCreatePlayInstance(KXPLAY_KIND_DECODE);
        KXPlayStartPlay(probe->play);
        KXNetPreviewParam p{};
        p.channel = uint32_t(i);
        p.auto_reconnect = 1;
        p.data_callback = &StreamProbe::onData;
        p.user_param = probe.get();
        p.silent = 1;
        probe->preview = KXNetStartPreview(conn, &p);
        probes.push_back(std::move(probe));
    }
    // Warm-up: every stream running (the device reads its source on a channel's first open), then a while
    // for the queues to settle.
    const auto warmDeadline = Clock::now() + std::chrono::seconds(60);
    auto allRunning = [&] {
        return std::all_of(probes.begin(), probes.end(), [](const std::unique_ptr<StreamProbe> &p) {
            return p->received >= uint32_t(kFps);
        });
    };
    while (!allRunning() && Clock::now() < warmDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));

    // Falling behind shows as a growing distance between the frames received and the pictures shown.
    auto lagMs = [](StreamProbe &p) {
        const uint64_t played = KXPlayGetCurPlayedTime(p.play);
        return played ? double(int64_t(p.lastTime - played)) / 1000.0 : 1e9;
    };
    std::vector<uint32_t> received0;
    std::vector<double> lag0;
    for (auto &p : probes) {
        received0.push_back(p->received);
        lag0.push_back(lagMs(*p));
    }
    const double cpu0 = processCpuSeconds(), dev0 = childCpuSeconds(dev.pid());
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::duration<double>(kRunSeconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = processCpuSeconds() - cpu0, devCpu = childCpuSeconds(dev.pid()) - dev0;

    double fpsReceived = 0, fpsShown = 0, worstLagMs = 0, worstGrowthMs = 0;
    uint32_t pushedBack = 0;
    bool sustained = true;
    for (size_t i = 0; i < probes.size(); ++i) {
        const double got = double(probes[i]->received - received0[i]) / wall;
        const int shown = KXPlayGetFrameRate(probes[i]->play, true);
        const double lag = lagMs(*probes[i]);
        const double growth = lag - lag0[i];
        fpsReceived += got;
        fpsShown += shown;
        worstLagMs = std::max(worstLagMs, lag);
        worstGrowthMs = std::max(worstGrowthMs, growth);
        pushedBack += probes[i]->pushedBack;
        sustained = sustained && got >= kFps * 0.95 && shown >= kFps - 1 && growth <= kMaxLagGrowthMs;
    }
    for (auto &p : probes) {
        KXNetStopPreview(conn, &p->preview);
        KXPlayStopPlay(p->play);
        KXPlayDestroyPlayInstance(p->play);
    }
    KXNetConnectionStop(&conn);
    KXPlayDeinitPlayLib();

    state.counters["streams"] = n;
    state.counters["fps_received"] = fpsReceived / n;
    state.counters["fps_shown"] = fpsShown / n;
    state.counters["lag_ms"] = worstLagMs;
    state.counters["lag_growth_ms"] = worstGrowthMs;
    state.counters["pushed_back"] = pushedBack;
    state.counters["client_cpu_pct_per_stream"] = cpu / wall / n * 100;
    state.counters["device_cpu_pct"] = devCpu / wall * 100;
    state.counters["sustained"] = sustained ? 1 : 0;
}
BENCHMARK(BM_LiveStreams)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 16, 24, 28, 32, 34, 36, 40, 48, 64}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
