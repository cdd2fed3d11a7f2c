// Decode throughput of a 1080p H.264 stream: the player's decode path (frame heads, VideoDecodeWrapper,
// CFFmpegDecoder) against bare libavcodec on the same access units. The difference is the wrapper's cost.
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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

BENCHMARK(BM_VideoDecodeWrapper1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibavcodec1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
