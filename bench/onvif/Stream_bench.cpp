// CPU of one live 1080p25 ONVIF stream on the client: GStreamer's RTSP server -> the stream's reader
// (libavformat) -> frame assembly -> a decode play instance (kind 6), against bare libavcodec decoding
// the same file's pictures, the two in turn in every round. The server's own CPU is not counted.
#include "stream/StreamEvent.h"
#include "stream/onvifStream.h"
#include "support/Eventually.h"
#include "support/MediaFixtures.h"
#include "support/RtspServer.h"

#include <benchmark/benchmark.h>

#include "kxplay.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kFrames = 125; // 5 s at 25 frames per second
constexpr double kMediaSeconds = kFrames / 25.0;

kxtest::TempDir &Dir()
{
    static kxtest::TempDir dir;
    return dir;
}

const std::string &Movie()
{
    static const std::string path = [] {
        const std::string mkv = Dir().file("bench_1080p25.mkv");
        const kxtest::CommandResult made =
            kxtest::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
                                "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast",
                                "-bf", "0", "-g", "25", mkv});
        if (made.exitCode != 0) {
            std::fprintf(stderr, "cannot make the stream: %s\n", made.err.c_str());
            std::exit(1);
        }
        return mkv;
    }();
    return path;
}

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the file's packets and decodes them with libavcodec alone; returns the pictures.
int64_t BareDecode(const std::string &path)
{
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, fmt->streams[0]->codecpar);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t pictures = 0;
    while (av_read_frame(fmt, packet) >= 0) {
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
    }
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) == 0)
        ++pictures;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&fmt);
    return pictures;
}

struct Feed
{
    KXPlayHandle play = nullptr;
    std::atomic<int> frames{0};
    std::atomic<bool> closed{false};
    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<Feed *>(user);
        const auto *bytes = static_cast<const uint8_t *>(frame);
        if (size > KX_FRAME_HEAD_SIZE && bytes[4] != 'A') {
            ++self->frames;
            KXPlayInputNetFrame(self->play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)), int(size));
        }
    }
    static void onStatus(uintptr_t status, void *user)
    {
        if (status == kxonvif::kStreamClosed)
            static_cast<Feed *>(user)->closed = true;
    }
};

// One whole served file through the client into a decode instance; false when the session failed.
bool StreamDecode(const std::string &path)
{
    kxtest::RtspServer server(Dir().path(), {"--file", path});
    if (!server.running())
        return false;
    Feed feed;
    feed.play = KXPlayCreatePlayInstance(KXPLAY_KIND_DECODE);
    KXPlaySetCushionRange(feed.play, 0, 0);
    KXPlayStartPlay(feed.play);
    KXNetPreviewParam preview{};
    preview.data_callback = &Feed::onData;
    preview.status_callback = &Feed::onStatus;
    preview.user_param = &feed;
    KXNetConnectionParam conn{};
    conn.ip_or_id = "127.0.0.1";
    auto stream = kxonvif::onvifStream::start_stream(preview, conn, kxonvif::streamInfo{"", server.url(), ""});
    const bool ended = kxtest::eventually([&] { return feed.closed.load(); }, std::chrono::seconds(60),
                                          std::chrono::milliseconds(5));
    kxonvif::onvifStream::stop_stream(stream);
    kxtest::eventually([] { return kxonvif::onvifStream::liveReaders() == 0; });
    KXPlayStopPlay(feed.play);
    KXPlayDestroyPlayInstance(feed.play);
    return ended && feed.frames >= kFrames * 9 / 10;
}

void BM_RtspStreamVsBare1080p25(benchmark::State &state)
{
    const std::string &path = Movie();
    KXPlayInitPlayLib(4, 0, nullptr);
    kxonvif::StreamEvent::startLoop();
    double bareCpu = 0, streamCpu = 0;
    int64_t pictures = 0;
    for (auto _ : state) {
        double t0 = CpuSeconds();
        pictures += BareDecode(path);
        bareCpu += CpuSeconds() - t0;
        t0 = CpuSeconds();
        if (!StreamDecode(path)) {
            state.SkipWithError("the stream did not deliver the file");
            break;
        }
        streamCpu += CpuSeconds() - t0;
    }
    kxonvif::StreamEvent::stopLoop();
    KXPlayDeinitPlayLib();
    const double media = kMediaSeconds * double(state.iterations());
    state.counters["bare_cpu_pct_per_stream"] = bareCpu / media * 100;
    state.counters["stream_cpu_pct_per_stream"] = streamCpu / media * 100;
    state.counters["ratio"] = bareCpu > 0 ? streamCpu / bareCpu : 0;
    state.counters["bare_pictures"] = double(pictures);
}

BENCHMARK(BM_RtspStreamVsBare1080p25)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
