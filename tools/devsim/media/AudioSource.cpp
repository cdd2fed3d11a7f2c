/*
 * Turns a sine tone into a list of G.711 frames with libavcodec. encodeTone opens an A-law or
 * mu-law encoder, refills one mono 16-bit frame for each round and stores every packet as an entry
 * of out.frames. The deleters release context, frame and packet on each early return. On failure
 * error holds a text, and out may already contain some frames.
 */
#include "media/AudioSource.h"

#include <kxplay.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace devsim {
namespace {

struct CodecCtxFree
{
    // libavcodec's free functions take the address of a pointer, hence the address of the local
    // copy.
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

constexpr double kPi = 3.14159265358979323846;

} // namespace

bool encodeTone(AudioKind kind, int samplesPerFrame, int frames, int toneHz, AudioStream &out,
                std::string &error)
{
    // Also brings sampleRate back to 8000, which the encoder uses below. For AudioKind::None this
    // empty stream is the successful result.
    out = AudioStream{};
    if (kind == AudioKind::None)
        return true;
    if (samplesPerFrame < 1 || frames < 1) {
        error = "bad audio format";
        return false;
    }
    const bool alaw = kind == AudioKind::G711A;
    const AVCodec *codec = avcodec_find_encoder(alaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW);
    std::unique_ptr<AVCodecContext, CodecCtxFree> ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    if (!ctx || !frame || !pkt) {
        error = "no G.711 encoder";
        return false;
    }
    ctx->sample_rate = int(out.sampleRate);
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        error = "G.711 encoder did not open";
        return false;
    }
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = samplesPerFrame;
    frame->sample_rate = ctx->sample_rate;
    av_channel_layout_default(&frame->ch_layout, 1);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    out.encodeType = alaw ? KX_AENC_G711A : KX_AENC_G711U;
    // Runs on across frames, so the tone has no phase jump where one frame ends and the next
    // begins.
    uint64_t sample = 0;
    for (int f = 0; f < frames; ++f) {
        // The encoder may still hold a reference to the buffer of the round before.
        if (av_frame_make_writable(frame.get()) < 0) {
            error = "out of memory";
            return false;
        }
        auto *pcm = reinterpret_cast<int16_t *>(frame->data[0]);
        // At 1000 Hz and 8000 samples a second one period takes 8 samples, with the crest at
        // sample 2.
        for (int i = 0; i < samplesPerFrame; ++i, ++sample)
            pcm[i] = int16_t(8000.0 * std::sin(2.0 * kPi * double(toneHz) * double(sample) / out.sampleRate));
        frame->pts = int64_t(sample);
        // G.711 codes each sample on its own without delay, so each frame yields its packet at
        // once and no flush is needed after the loop.
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0 ||
            avcodec_receive_packet(ctx.get(), pkt.get()) < 0) {
            error = "G.711 encoding failed";
            return false;
        }
        out.frames.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt.get());
    }
    return true;
}

} // namespace devsim
