// Decode throughput of a 1080p H.264 stream: the player's decode path (frame heads, VideoDecodeWrapper,
// CFFmpegDecoder) against bare libavcodec on the same access units. The difference is the wrapper's cost.
// BM_LiveInstanceVsBare1080p: the CPU (user + sys of the process) a live 1080p25 stream costs in a play
// instance (copy at input, queue, decode task, pictures to the render task) against bare libavcodec on
// the same frames, the two in turn in every round; argument 0 the test pattern, 1 a natural-looking
// source (mandelbrot with moving noise). Counters: the medians of the rounds' CPU and the minimum and
// median of the rounds' ratios.
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include "kxplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kFrames = 50;

// Cut once per process: a 2-second 1080p stream with B frames, as ffmpeg's x264 makes it.
const std::vector<kxtest::Frame> &Frames()
{
    static const std::vector<kxtest::Frame> frames = [] {
        static kxtest::TempDir dir;
        kxtest::StreamSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frames = kFrames;
        spec.gop = 25;
        spec.extraArgs = {"-preset", "veryfast"};
        const std::string path = dir.file("bench_1080p.h264");
        std::string error;
        if (!kxtest::MakeElementaryStream(spec, path, &error)) {
            std::fprintf(stderr, "cannot make the stream: %s\n", error.c_str());
            std::exit(1);
        }
        return kxtest::CutStream(path, "h264");
    }();
    return frames;
}

void BM_VideoDecodeWrapper1080p(benchmark::State &state)
{
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    std::vector<kxtest::Frame> frames = Frames();
    int64_t pictures = 0;
    for (auto _ : state) {
        kxplay::VideoDecodeWrapper wrapper;
        __KX_DEC_FRAME_S__ picture{};
        for (kxtest::Frame &frame : frames) {
            if (wrapper.DecodeVideoFrame(kxtest::HeadOf(frame), &picture, true) == kxplay::kDecodeOk)
                ++pictures;
            benchmark::DoNotOptimize(picture.Y);
        }
        while (wrapper.DrainVideoFrame(&picture) == kxplay::kDecodeOk)
            ++pictures;
    }
    if (pictures != static_cast<int64_t>(state.iterations()) * kFrames)
        state.SkipWithError("not every picture came out");
    state.SetItemsProcessed(pictures);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

void BM_BareLibavcodec1080p(benchmark::State &state)
{
    const std::vector<kxtest::Frame> &frames = Frames();
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t pictures = 0;
    for (auto _ : state) {
        AVCodecContext *context = avcodec_alloc_context3(codec);
        if (!context || avcodec_open2(context, codec, nullptr) < 0) {
            state.SkipWithError("libavcodec did not open");
            break;
        }
        for (const kxtest::Frame &f : frames) {
            packet->data = const_cast<uint8_t *>(f.data()) + KX_FRAME_HEAD_SIZE;
            packet->size = static_cast<int>(f.size() - KX_FRAME_HEAD_SIZE);
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                ++pictures;
                benchmark::DoNotOptimize(frame->data[0]);
            }
        }
        avcodec_send_packet(context, nullptr);
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (pictures != static_cast<int64_t>(state.iterations()) * kFrames)
        state.SkipWithError("not every picture came out");
    state.SetItemsProcessed(pictures);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// Ten seconds of a camera-like 1080p25 stream (no B frames, a key frame a second).
const std::vector<kxtest::Frame> &LiveFrames(int kind)
{
    static const char *const kFilters[] = {
        "testsrc2=size=1920x1080:rate=25",
        "mandelbrot=size=1920x1080:rate=25:maxiter=256,noise=alls=12:allf=t+u",
    };
    static kxtest::TempDir dir;
    static std::vector<kxtest::Frame> cut[2];
    if (cut[kind].empty()) {
        const std::string path = dir.file("live" + std::to_string(kind) + ".h264");
        const kxtest::CommandResult made = kxtest::RunCommand(
            {"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", kFilters[kind], "-frames:v", "250", "-c:v",
             "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", "25", "-pix_fmt",
             "yuv420p", "-f", "h264", "-y", path});
        if (made.exitCode != 0) {
            std::fprintf(stderr, "cannot make the stream: %s\n", made.err.c_str());
            std::exit(1);
        }
        cut[kind] = kxtest::CutStream(path, "h264");
    }
    return cut[kind];
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t BareDecode(const std::vector<kxtest::Frame> &frames)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    std::vector<uint8_t> padded;
    int64_t pictures = 0;
    avcodec_open2(context, codec, nullptr);
    for (const kxtest::Frame &f : frames) {
        padded.assign(f.begin() + KX_FRAME_HEAD_SIZE, f.end());
        padded.resize(padded.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = static_cast<int>(f.size() - KX_FRAME_HEAD_SIZE);
        avcodec_send_packet(context, packet);
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
    }
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

// Feeds every frame to a play instance that shows each picture as soon as it is decoded (no window:
// drawing costs nothing here) and returns when the last one is shown.
bool InstanceDecode(std::vector<kxtest::Frame> &frames)
{
    KXPlayHandle play = KXPlayCreatePlayInstance(KXPLAY_KIND_DECODE);
    KXPlaySetCushionRange(play, 0, 0);
    KXPlayStartPlay(play);
    for (kxtest::Frame &f : frames)
        KXPlayInputNetFrame(play, kxtest::HeadOf(f), static_cast<int>(f.size()));
    const uint64_t last = kxtest::HeadOf(frames.back())->Time;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (KXPlayGetCurPlayedTime(play) != last && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool shown = KXPlayGetCurPlayedTime(play) == last;
    KXPlayStopPlay(play);
    KXPlayDestroyPlayInstance(play);
    return shown;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_LiveInstanceVsBare1080p(benchmark::State &state)
{
    std::vector<kxtest::Frame> frames = LiveFrames(static_cast<int>(state.range(0)));
    KXPlayInitPlayLib(4, 0, nullptr);
    std::vector<double> bare, instance, ratios;
    int64_t pictures = 0;
    for (auto _ : state) {
        // Each round measures both; which goes first alternates, so a drift of the machine's speed
        // within a round weighs on each side alike.
        double bareCpu = 0, instanceCpu = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = CpuSeconds();
            if ((turn == 0) == (ratios.size() % 2 == 0)) {
                pictures += BareDecode(frames);
                bareCpu = CpuSeconds() - t0;
            } else if (InstanceDecode(frames)) {
                instanceCpu = CpuSeconds() - t0;
            } else {
                state.SkipWithError("the instance did not show the last picture");
                KXPlayDeinitPlayLib();
                return;
            }
        }
        bare.push_back(bareCpu);
        instance.push_back(instanceCpu);
        ratios.push_back(bareCpu > 0 ? instanceCpu / bareCpu : 0);
    }
    KXPlayDeinitPlayLib();
    const double perStream = 25.0 * 100 / double(frames.size());
    state.counters["bare_cpu_pct_per_stream"] = Median(bare) * perStream;
    state.counters["instance_cpu_pct_per_stream"] = Median(instance) * perStream;
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = Median(ratios);
    state.counters["bare_pictures"] = double(pictures);
}

BENCHMARK(BM_LiveInstanceVsBare1080p)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(11)->UseRealTime();

BENCHMARK(BM_VideoDecodeWrapper1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibavcodec1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
