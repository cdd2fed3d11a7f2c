// Upload and draw rate of the GL video view (CAppleRender) for 1080p pictures decoded from an H.264
// stream made at start, in a full-size window and in grid-cell windows; beside it the decode rate of the
// same stream and the two together on one thread, as a stream instance's tasks run them.
#include "decoder/CElementaryStreamReader.h"
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "fisheye/FishEyeApi.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"
#include "support/GlViewFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
