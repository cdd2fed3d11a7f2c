// CPU of one live 1080p25 ONVIF stream on the client: GStreamer's RTSP server -> the stream's reader
// (libavformat) -> frame assembly -> a decode play instance (kind 6), against the bare road: libavformat's
// RTSP client and libavcodec on the same served stream, in turn in every round. Both decode at the pace the
// server sends, so both pay the same cold caches per picture; the server's own CPU is not counted. The
// file decoded as fast as it goes is printed beside them: it costs less per picture than any live decode.
#include "stream/StreamEvent.h"
#include "stream/onvifStream.h"
#include "support/Eventually.h"
#include "support/MediaFixtures.h"
#include "support/RtspServer.h"

#include <benchmark/benchmark.h>

#include "kxplay.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

// The 1080p25 file served, with the given number of slices a picture (cameras often send 4 to 8).
std::string Movie(int slices)
{
    const std::string mkv = Dir().file("bench_1080p25_" + std::to_string(slices) + "slices.mkv");
    if (access(mkv.c_str(), R_OK) == 0)
        return mkv;
    const kxtest::CommandResult made =
        kxtest::RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
                            "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-bf",
                            "0", "-g", "25", "-x264-params", "slices=" + std::to_string(slices), mkv});
    if (made.exitCode != 0) {
        std::fprintf(stderr, "cannot make the stream: %s\n", made.err.c_str());
        std::exit(1);
    }
    return mkv;
}

double CpuSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads an input's packets and decodes them with libavcodec alone, single-threaded; returns the pictures.
int64_t BareDecode(const std::string &input, bool rtsp)
{
    AVFormatContext *fmt = nullptr;
    AVDictionary *options = nullptr;
    if (rtsp)
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
    const int opened = avformat_open_input(&fmt, input.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return 0;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, fmt->streams[0]->codecpar);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t pictures = 0;
    int read;
    do {
        read = av_read_frame(fmt, packet);
        avcodec_send_packet(context, read >= 0 ? packet : nullptr); // the end drains the decoder
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) == 0)
            ++pictures;
    } while (read >= 0);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&fmt);
    return pictures;
}

// The bare road: libavformat's RTSP client reads the served file and libavcodec decodes each packet.
int64_t BareRtspDecode(const std::string &path)
{
    kxtest::RtspServer server(Dir().path(), {"--file", path});
    return server.running() ? BareDecode(server.url(), true) : 0;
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

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_RtspStreamVsBare1080p25(benchmark::State &state)
{
    const std::string path = Movie(int(state.range(0)));
    KXPlayInitPlayLib(4, 0, nullptr);
    kxonvif::StreamEvent::startLoop();
    avformat_network_init();
    std::vector<double> bare, ours, burst, ratios;
    for (auto _ : state) {
        double t0 = CpuSeconds();
        if (BareRtspDecode(path) < kFrames * 9 / 10) {
            state.SkipWithError("the bare client did not decode the stream");
            break;
        }
        bare.push_back(CpuSeconds() - t0);
        t0 = CpuSeconds();
        if (!StreamDecode(path)) {
            state.SkipWithError("the stream did not deliver the file");
            break;
        }
        ours.push_back(CpuSeconds() - t0);
        ratios.push_back(ours.back() / bare.back());
        t0 = CpuSeconds();
        BareDecode(path, false);
        burst.push_back(CpuSeconds() - t0);
    }
    avformat_network_deinit();
    kxonvif::StreamEvent::stopLoop();
    KXPlayDeinitPlayLib();
    state.counters["ours_cpu_pct"] = Median(ours) / kMediaSeconds * 100;
    state.counters["bare_rtsp_cpu_pct"] = Median(bare) / kMediaSeconds * 100;
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["file_burst_cpu_pct"] = Median(burst) / kMediaSeconds * 100;
    state.counters["ratio_vs_file_burst"] = Median(burst) > 0 ? Median(ours) / Median(burst) : 0;
}

// One slice a picture, and eight.
BENCHMARK(BM_RtspStreamVsBare1080p25)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

} // namespace
