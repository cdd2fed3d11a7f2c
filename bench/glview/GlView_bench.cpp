// Upload and draw rate of the GL video view (CAppleRender) for 1080p pictures decoded from an H.264
// stream made at start, in a full-size window and in grid-cell windows; beside it the decode rate of the
// same stream and the two together on one thread, as a stream instance's tasks run them. Then the frame
// latency of a live instance: from a frame handed to KXPlayInputNetFrame to its picture's frame ending
// in the window, fed at the stream's pace, with the frame interval beside it.
#include "decoder/CElementaryStreamReader.h"
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "fisheye/FishEyeApi.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"
#include "support/GlViewFixture.h"

#include <benchmark/benchmark.h>

#include "kxplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 50;

struct Stream
{
    glviewtest::TempDir dir;
    std::vector<std::vector<uint8_t>> frames;     // head + payload, as the reader cuts them
    std::vector<glviewtest::YuvPicture> pictures; // the decoded pictures, copied out of the decoder
};

Stream &TestStream()
{
    static Stream *stream = [] {
        auto *s = new Stream;
        const std::string path = s->dir.file("bench_1080p.h264");
        if (!glviewtest::runProgram({"ffmpeg",    "-v",
                                     "error",     "-nostdin",
                                     "-f",        "lavfi",
                                     "-i",        "testsrc2=size=1920x1080:rate=25",
                                     "-frames:v", std::to_string(kFrames),
                                     "-c:v",      "libx264",
                                     "-preset",   "veryfast",
                                     "-g",        "25",
                                     "-pix_fmt",  "yuv420p",
                                     "-y",        path})) {
            std::fprintf(stderr, "kxglview_bench: ffmpeg could not make the stream\n");
            std::exit(1);
        }
        kxplay::CFFmpegDecoder::LoadDll(nullptr);
        kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
        reader.Open(path);
        std::vector<uint8_t> frame;
        while (reader.NextFrame(frame))
            s->frames.push_back(frame);
        kxplay::VideoDecodeWrapper decoder;
        __KX_DEC_FRAME_S__ d{};
        auto keep = [&] {
            glviewtest::YuvPicture p(int(d.Width), int(d.Height), 0, 0, 0);
            for (uint32_t y = 0; y < d.Height; ++y)
                std::copy_n(d.Y + y * d.YStride, d.Width, p.Y.begin() + y * d.Width);
            for (uint32_t y = 0; y < d.Height / 2; ++y) {
                std::copy_n(d.U + y * d.UVStride, d.Width / 2, p.U.begin() + y * (d.Width / 2));
                std::copy_n(d.V + y * d.UVStride, d.Width / 2, p.V.begin() + y * (d.Width / 2));
            }
            s->pictures.push_back(std::move(p));
        };
        for (auto &f : s->frames)
            if (decoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(f.data()), &d, true) ==
                kxplay::kDecodeOk)
                keep();
        while (decoder.DrainVideoFrame(&d) == kxplay::kDecodeOk)
            keep();
        return s;
    }();
    return *stream;
}

// Upload of the three planes, the shader draw and the swap, per picture.
void BM_ViewUploadAndDraw1080p(benchmark::State &state)
{
    Stream &stream = TestStream();
    glviewtest::TestWindow window(int(state.range(0)), int(state.range(1)));
    kxplay::CAppleRender render(reinterpret_cast<void *>(window.id()));
    if (!render.HasView() || stream.pictures.empty()) {
        state.SkipWithError("no GL view or no pictures");
        return;
    }
    // The first frames build the programs and textures; they are not what a running stream costs.
    for (size_t i = 0; i < 3; ++i) {
        __KX_DEC_FRAME_S__ frame = stream.pictures[i % stream.pictures.size()].frame();
        render.Update(&frame);
    }
    size_t next = 0;
    for (auto _ : state) {
        __KX_DEC_FRAME_S__ frame = stream.pictures[next].frame();
        if (render.Update(&frame) != 0) {
            state.SkipWithError("the view did not draw");
            break;
        }
        next = (next + 1) % stream.pictures.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = frames per second drawn");
}
BENCHMARK(BM_ViewUploadAndDraw1080p)
    ->ArgNames({"windowW", "windowH"})
    ->Args({1920, 1080})
    ->Args({960, 540}) // a cell of a 2 x 2 grid
    ->Args({480, 270}) // a cell of a 4 x 4 grid
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same pictures dewarped in the four-window mode (6): the plain frame above is the comparison.
// Arg appType 4: the shader view with the dewarper; 0: the fisheye view of the other application types.
void BM_ViewDewarpMode6_1080p(benchmark::State &state)
{
    Stream &stream = TestStream();
    kxplay::UseFishEyeDewarper();
    glviewtest::TestWindow window(int(state.range(1)), int(state.range(2)));
    void *native = reinterpret_cast<void *>(window.id());
    std::unique_ptr<kxplay::CBaseRender> render;
    if (state.range(0) == 4) {
        auto apple = std::make_unique<kxplay::CAppleRender>(native);
        if (apple->HasView())
            render = std::move(apple);
    } else {
        auto safari = std::make_unique<kxplay::CSafariRender>(native, true);
        if (safari->HasView())
            render = std::move(safari);
    }
    if (!render || stream.pictures.empty() ||
        render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)) != 0) {
        state.SkipWithError("no GL view, no dewarper or no pictures");
        return;
    }
    for (size_t i = 0; i < 3; ++i) { // the dewarper's programs and meshes are made here
        __KX_DEC_FRAME_S__ frame = stream.pictures[i % stream.pictures.size()].frame();
        render->Update(&frame);
    }
    size_t next = 0;
    for (auto _ : state) {
        __KX_DEC_FRAME_S__ frame = stream.pictures[next].frame();
        if (render->Update(&frame) != 0) {
            state.SkipWithError("the view did not draw");
            break;
        }
        next = (next + 1) % stream.pictures.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("mode 6; items/s = frames per second dewarped and drawn");
}
BENCHMARK(BM_ViewDewarpMode6_1080p)
    ->ArgNames({"appType", "windowW", "windowH"})
    ->Args({4, 1920, 1080})
    ->Args({0, 1920, 1080})
    ->Args({4, 960, 540})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Decode alone, the same stream, the same thread kind.
void BM_Decode1080p(benchmark::State &state)
{
    Stream &stream = TestStream();
    kxplay::VideoDecodeWrapper decoder;
    size_t next = 0;
    int64_t pictures = 0;
    __KX_DEC_FRAME_S__ d{};
    for (auto _ : state) {
        if (next == 0)
            decoder.Reset();
        if (decoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(stream.frames[next].data()), &d,
                                     true) == kxplay::kDecodeOk)
            ++pictures;
        next = (next + 1) % stream.frames.size();
    }
    state.SetItemsProcessed(pictures);
    state.SetLabel("items/s = pictures per second decoded");
}
BENCHMARK(BM_Decode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decode and draw on one thread, one frame after the other: what one stream costs end to end.
void BM_DecodeAndDraw1080p(benchmark::State &state)
{
    Stream &stream = TestStream();
    glviewtest::TestWindow window(960, 540);
    kxplay::CAppleRender render(reinterpret_cast<void *>(window.id()));
    if (!render.HasView()) {
        state.SkipWithError("no GL view");
        return;
    }
    for (size_t i = 0; i < 3 && !stream.pictures.empty(); ++i) {
        __KX_DEC_FRAME_S__ frame = stream.pictures[i].frame();
        render.Update(&frame);
    }
    kxplay::VideoDecodeWrapper decoder;
    size_t next = 0;
    int64_t pictures = 0;
    __KX_DEC_FRAME_S__ d{};
    for (auto _ : state) {
        if (next == 0)
            decoder.Reset();
        if (decoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(stream.frames[next].data()), &d,
                                     true) == kxplay::kDecodeOk) {
            render.Update(&d);
            ++pictures;
        }
        next = (next + 1) % stream.frames.size();
    }
    state.SetItemsProcessed(pictures);
    state.SetLabel("960x540 window; items/s = pictures per second decoded and drawn");
}
BENCHMARK(BM_DecodeAndDraw1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the view shows of a live instance: for each drawn frame, when and which picture (by its Time).
struct DrawLog
{
    KXPlayHandle handle = nullptr;
    std::mutex lock;
    std::vector<std::pair<uint64_t, std::chrono::steady_clock::time_point>> draws;

    static void onDraw(void *, void *user)
    {
        auto *self = static_cast<DrawLog *>(user);
        const auto now = std::chrono::steady_clock::now();
        const uint64_t shown = KXPlayGetCurPlayedTime(self->handle);
        std::lock_guard<std::mutex> guard(self->lock);
        self->draws.emplace_back(shown, now);
    }
};

void BM_LiveFrameLatency1080p(benchmark::State &state)
{
    // A camera's stream: no B frames, so every frame gives its picture at once.
    static glviewtest::TempDir dir;
    static std::vector<std::vector<uint8_t>> frames = [] {
        const std::string path = dir.file("live_1080p.h264");
        std::vector<std::vector<uint8_t>> cut;
        if (!glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                     "testsrc2=size=1920x1080:rate=25", "-frames:v", "125", "-c:v", "libx264",
                                     "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", "25",
                                     "-pix_fmt", "yuv420p", "-y", path}))
            return cut;
        kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
        reader.Open(path);
        std::vector<uint8_t> frame;
        while (reader.NextFrame(frame))
            cut.push_back(frame);
        return cut;
    }();
    if (frames.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    constexpr auto kInterval = std::chrono::milliseconds(40);
    glviewtest::TestWindow window(960, 540);
    KXPlayInitPlayLib(4, 0, nullptr);
    kxplay::UseGlRender();
    DrawLog log;
    log.handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    KXPlaySetPlayWnd(log.handle, reinterpret_cast<void *>(window.id()));
    KXPlayRegisterSdkwrapperDrawCallback(log.handle, &DrawLog::onDraw, &log);
    KXPlayStartPlay(log.handle);

    std::vector<std::pair<uint64_t, std::chrono::steady_clock::time_point>> fed;
    for (auto _ : state) {
        auto due = std::chrono::steady_clock::now();
        for (std::vector<uint8_t> &f : frames) {
            std::this_thread::sleep_until(due);
            due += kInterval;
            __KX_FRAME_S__ *head = reinterpret_cast<__KX_FRAME_S__ *>(f.data());
            fed.emplace_back(head->Time, std::chrono::steady_clock::now());
            KXPlayInputNetFrame(log.handle, head, int(f.size()));
        }
        std::this_thread::sleep_for(4 * kInterval); // the last picture's way to the window
    }
    KXPlayStopPlay(log.handle);
    KXPlayDestroyPlayInstance(log.handle);
    KXPlayDeinitPlayLib();

    // The first draw of each picture against the moment its frame was handed in; the first second is
    // the warm-up (the view's first frame compiles its shaders).
    const uint64_t warmUpEnd = fed.empty() ? 0 : fed.front().first + 1000000;
    std::vector<double> latencyMs;
    size_t drawsOfNewPictures = 0;
    {
        std::lock_guard<std::mutex> guard(log.lock);
        uint64_t previous = 0;
        for (const auto &draw : log.draws) {
            if (draw.first == previous)
                continue;
            previous = draw.first;
            ++drawsOfNewPictures;
            const auto in = std::find_if(fed.begin(), fed.end(), [&](const auto &f) { return f.first == draw.first; });
            if (in != fed.end() && draw.first >= warmUpEnd)
                latencyMs.push_back(std::chrono::duration<double, std::milli>(draw.second - in->second).count());
        }
        state.counters["swaps_per_picture"] =
            drawsOfNewPictures ? double(log.draws.size()) / double(drawsOfNewPictures) : 0;
    }
    std::sort(latencyMs.begin(), latencyMs.end());
    if (!latencyMs.empty()) {
        state.counters["latency_ms_median"] = latencyMs[latencyMs.size() / 2];
        state.counters["latency_ms_p95"] = latencyMs[latencyMs.size() * 95 / 100];
        state.counters["latency_ms_max"] = latencyMs.back();
    }
    state.counters["frame_interval_ms"] = double(kInterval.count());
    state.counters["pictures"] = double(latencyMs.size());
    state.SetLabel("960x540 window; latency: frame handed in -> its picture's frame ends (just before the swap)");
}
BENCHMARK(BM_LiveFrameLatency1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!glviewtest::haveDisplay()) {
        std::printf("kxglview_bench: skipped, no X display (DISPLAY unset); run it under xvfb-run -a\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
