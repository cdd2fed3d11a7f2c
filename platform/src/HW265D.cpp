/*
 * Implements a C-style H.265 decoder interface on top of libavcodec's HEVC decoder. A handle is
 * created once, fed through either of two decode calls and then deleted. One call takes a unit and
 * returns at most one picture, possibly from an earlier unit; the other forces a picture out of
 * each access unit. The output planes point into the decoder's own frame, so they are valid only
 * until the next decode call on that handle or its deletion.
 */
#include "kxplatform/HW265D.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

// Frame threading delays output by about one picture per extra thread and costs memory for each,
// hence the cap.
constexpr int kMaxFrameThreads = 4;

// Lives in memory from the caller's allocator when one is given, so it is built with placement new
// and destroyed by hand in release.
struct Decoder
{
    uint32_t channel = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    HW265D_FREE_FXN freeFxn = nullptr;
    HW265D_LOG_FXN logFxn = nullptr;
    AVCodecContext *context = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool draining = false; // the end-of-stream packet was sent; a flush is due before new input
};

void logError(const Decoder &d, const char *what, int av)
{
    if (!d.logFxn)
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(av, text, sizeof text);
    d.logFxn(d.channel, 0, "hw265d: %s: %s\n", what, text);
}

// Also serves a half-built decoder, because the libav free functions accept pointers to null.
void release(Decoder *d)
{
    av_packet_free(&d->packet);
    av_frame_free(&d->frame);
    avcodec_free_context(&d->context);
    // The callback and channel are copied out first, since the object holding them is destroyed
    // before its memory is returned.
    HW265D_FREE_FXN freeFxn = d->freeFxn;
    uint32_t channel = d->channel;
    d->~Decoder();
    if (freeFxn)
        freeFxn(channel, d);
    else
        std::free(d);
}

// Keeps planes of an earlier picture from being mistaken for the result of a call that fails.
void clearOutput(IH265DEC_OUTARGS *out)
{
    out->uiDecWidth = out->uiDecHeight = 0;
    out->uiYStride = out->uiUVStride = 0;
    out->pucOutYUV[0] = out->pucOutYUV[1] = out->pucOutYUV[2] = nullptr;
    out->uiTimeStamp = 0;
}

// Fills the output block from the decoder's frame; pictures the decoder was not made for are refused.
int32_t publish(Decoder &d, IH265DEC_OUTARGS *out)
{
    const AVFrame *f = d.frame;
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
        if (d.logFxn)
            d.logFxn(d.channel, 0, "hw265d: picture format %d is not 8-bit 4:2:0\n", f->format);
        av_frame_unref(d.frame);
        return IHW265D_UNSUPPORTED;
    }
    // The output block has a single stride for both chroma planes, so pictures whose U and V
    // strides differ cannot be described and are refused as well.
    if (f->width > d.maxWidth || f->height > d.maxHeight || f->linesize[1] != f->linesize[2]) {
        if (d.logFxn)
            d.logFxn(d.channel, 0, "hw265d: picture %dx%d exceeds %dx%d\n", f->width, f->height, d.maxWidth,
                     d.maxHeight);
        av_frame_unref(d.frame);
        return IHW265D_UNSUPPORTED;
    }
    out->eDecodeStatus = IH265D_GETDISPLAY;
    out->uiDecWidth = static_cast<uint32_t>(f->width);
    out->uiDecHeight = static_cast<uint32_t>(f->height);
    out->uiYStride = static_cast<uint32_t>(f->linesize[0]);
    out->uiUVStride = static_cast<uint32_t>(f->linesize[1]);
    // The planes are lent, not copied: d.frame holds the reference that keeps them alive.
    for (int i = 0; i < 3; ++i)
        out->pucOutYUV[i] = f->data[i];
    out->uiTimeStamp = f->pts == AV_NOPTS_VALUE ? 0 : static_cast<uint32_t>(f->pts);
    return IHW265D_OK;
}

// Sends one unit and takes at most one picture. Returns 0 with a picture in d.frame, AVERROR(EAGAIN)
// without one, or another negative libavcodec error.
int sendAndReceive(Decoder &d, const AVPacket *packet)
{
    // Ends the life of the planes handed out by the previous call.
    av_frame_unref(d.frame);
    int ret = avcodec_send_packet(d.context, packet);
    if (ret == AVERROR(EAGAIN)) {
        // A picture of an earlier unit still waits: hand that one out and queue this unit behind it.
        ret = avcodec_receive_frame(d.context, d.frame);
        // A decoder that refuses input must have output ready. If both sides say EAGAIN, the
        // result becomes AVERROR_BUG, so that callers do not take it for a plain request for more
        // data.
        if (ret < 0)
            return ret == AVERROR(EAGAIN) ? AVERROR_BUG : ret;
        ret = avcodec_send_packet(d.context, packet);
        if (ret < 0) {
            av_frame_unref(d.frame);
            return ret == AVERROR(EAGAIN) ? AVERROR_BUG : ret;
        }
        return 0;
    }
    if (ret < 0)
        return ret;
    return avcodec_receive_frame(d.context, d.frame);
}

// After the end-of-stream packet, libavcodec accepts no input until it is flushed, so both decode
// calls come through here before sending a unit.
void endDrain(Decoder &d)
{
    if (d.draining) {
        avcodec_flush_buffers(d.context);
        d.draining = false;
    }
}

bool preparePacket(Decoder &d, const IH265DEC_INARGS *in)
{
    av_packet_unref(d.packet);
    // libavcodec copies a packet without a buffer of its own into a padded one, so the caller's
    // bytes are never read past their length.
    d.packet->data = in->pStream;
    d.packet->size = static_cast<int>(in->uiStreamLen);
    d.packet->pts = in->uiTimeStamp;
    // False means the length does not fit an int with padding to spare. Callers then return before
    // sending, so the narrowed size above is not used.
    return in->uiStreamLen <= static_cast<uint32_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE);
}

} // namespace

extern "C" int32_t IHW265D_Create(IH265DEC_HANDLE *phDecoder, const IHW265D_INIT_PARAM *p)
{
    if (!phDecoder || !p)
        return IHW265D_INVALID_ARGUMENT;
    *phDecoder = nullptr;
    // The allocator callbacks must come as a pair or not at all, because memory from one allocator
    // cannot be returned to another.
    if (p->iMaxWidth <= 0 || p->iMaxHeight <= 0 || p->iBitDepth != 8 || p->iMaxRefNum < 0 ||
        p->iMaxRefNum > 16 || p->eOutputOrder != IH265D_DISPLAY_ORDER || (!p->MallocFxn != !p->FreeFxn))
        return IHW265D_INVALID_ARGUMENT;

    void *memory =
        p->MallocFxn ? p->MallocFxn(p->uiChannelID, sizeof(Decoder)) : std::malloc(sizeof(Decoder));
    if (!memory)
        return IHW265D_MALLOC_FAIL;
    auto *d = new (memory) Decoder;
    // These fields are set before anything can fail, as release needs the channel and free
    // callback to return the memory.
    d->channel = p->uiChannelID;
    d->maxWidth = p->iMaxWidth;
    d->maxHeight = p->iMaxHeight;
    d->freeFxn = p->FreeFxn;
    d->logFxn = p->LogFxn;

    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec) {
        release(d);
        return IHW265D_UNSUPPORTED;
    }
    d->context = avcodec_alloc_context3(codec);
    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->context || !d->frame || !d->packet) {
        release(d);
        return IHW265D_MALLOC_FAIL;
    }
    if (p->eThreadType == IH265D_MULTI_THREAD) {
        // hardware_concurrency may return 0 when the count is unknown, so at least 1 is assumed: 2
        // cores give 2 threads, 16 give 4.
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        d->context->thread_count = static_cast<int>(std::min<unsigned>(cores, kMaxFrameThreads));
        d->context->thread_type = FF_THREAD_FRAME;
    } else {
        d->context->thread_count = 1;
    }
    int ret = avcodec_open2(d->context, codec, nullptr);
    if (ret < 0) {
        logError(*d, "avcodec_open2", ret);
        release(d);
        return ret == AVERROR(ENOMEM) ? IHW265D_MALLOC_FAIL : IHW265D_UNSUPPORTED;
    }
    *phDecoder = d;
    return IHW265D_OK;
}

// An empty input means end of stream and is repeated until IH265D_NO_PICTURE. With reordering or
// frame threads the picture may belong to an earlier unit; uiTimeStamp carries the stamp that came
// in with that unit.
extern "C" int32_t IHW265D_DecodeFrame(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *in, IH265DEC_OUTARGS *out)
{
    if (!hDecoder || !in || !out || (in->uiStreamLen && !in->pStream))
        return IHW265D_INVALID_ARGUMENT;
    Decoder &d = *static_cast<Decoder *>(hDecoder);
    clearOutput(out);
    out->uiBytsConsumed = 0;

    if (in->uiStreamLen == 0) {
        // End of stream: the pictures still held come out one per call.
        av_frame_unref(d.frame);
        if (!d.draining) {
            int ret = avcodec_send_packet(d.context, nullptr);
            if (ret < 0 && ret != AVERROR_EOF) {
                logError(d, "drain", ret);
                return IHW265D_STREAM_ERROR;
            }
            d.draining = true;
        }
        int ret = avcodec_receive_frame(d.context, d.frame);
        if (ret == 0)
            return publish(d, out);
        // The drain is over, by end of stream or by error, and the flush lets the same handle
        // start on new input.
        endDrain(d);
        if (ret != AVERROR_EOF) {
            logError(d, "drain", ret);
            return IHW265D_STREAM_ERROR;
        }
        out->eDecodeStatus = IH265D_NO_PICTURE;
        return IHW265D_OK;
    }

    endDrain(d);
    if (!preparePacket(d, in))
        return IHW265D_INVALID_ARGUMENT;
    int ret = sendAndReceive(d, d.packet);
    // The packet only borrowed the caller's bytes, so its pointer is dropped before returning.
    av_packet_unref(d.packet);
    // The whole unit counts as consumed, even when no picture comes out or decoding fails.
    out->uiBytsConsumed = in->uiStreamLen;
    if (ret == AVERROR(EAGAIN)) {
        out->eDecodeStatus = IH265D_NEED_MORE_BITS;
        return IHW265D_NEED_MORE_BITS;
    }
    if (ret < 0) {
        logError(d, "decode", ret);
        return ret == AVERROR(ENOMEM) ? IHW265D_MALLOC_FAIL : IHW265D_STREAM_ERROR;
    }
    return publish(d, out);
}

// Meant for one picture per call: if the unit gives none at once, the decoder is drained within
// the same call instead of asking for more data.
extern "C" int32_t IHW265D_DecodeAU(IH265DEC_HANDLE hDecoder, IH265DEC_INARGS *in, IH265DEC_OUTARGS *out)
{
    if (!hDecoder || !in || !out || !in->pStream || in->uiStreamLen == 0)
        return IHW265D_INVALID_ARGUMENT;
    Decoder &d = *static_cast<Decoder *>(hDecoder);
    clearOutput(out);
    out->uiBytsConsumed = 0;
    endDrain(d);
    if (!preparePacket(d, in))
        return IHW265D_INVALID_ARGUMENT;
    int ret = sendAndReceive(d, d.packet);
    av_packet_unref(d.packet);
    if (ret == AVERROR(EAGAIN)) {
        // The stream reorders pictures: empty the decoder and keep the last picture it gives.
        ret = avcodec_send_packet(d.context, nullptr);
        AVFrame *next = av_frame_alloc();
        if (!next) {
            avcodec_flush_buffers(d.context);
            return IHW265D_MALLOC_FAIL;
        }
        // Runs until the drain ends or fails. Each new picture replaces the last, and the old one
        // is unreferenced first because av_frame_move_ref does not free its target.
        while (ret >= 0 && (ret = avcodec_receive_frame(d.context, next)) == 0) {
            av_frame_unref(d.frame);
            av_frame_move_ref(d.frame, next);
        }
        av_frame_free(&next);
        // Makes the drained decoder accept input again. The picture in d.frame survives, as the
        // frame has its own reference.
        avcodec_flush_buffers(d.context);
        // sendAndReceive left the frame empty, so a missing first buffer means that the drain gave
        // no picture.
        ret = d.frame->buf[0] ? 0 : AVERROR_INVALIDDATA;
    }
    if (ret < 0) {
        logError(d, "decode AU", ret);
        return ret == AVERROR(ENOMEM) ? IHW265D_MALLOC_FAIL : IHW265D_STREAM_ERROR;
    }
    out->uiBytsConsumed = in->uiStreamLen;
    return publish(d, out);
}

extern "C" int32_t IHW265D_Delete(IH265DEC_HANDLE hDecoder)
{
    if (!hDecoder)
        return IHW265D_INVALID_ARGUMENT;
    // Planes from earlier calls die with the handle, so the caller must have finished with them.
    release(static_cast<Decoder *>(hDecoder));
    return IHW265D_OK;
}

extern "C" int32_t IHW265D_GetVersion(IHWVIDEO_ALG_VERSION_STRU *v)
{
    if (!v)
        return IHW265D_INVALID_ARGUMENT;
    // The version is packed as major, minor and micro: 0x010203 prints as 1.2.3.
    unsigned version = avcodec_version();
    std::snprintf(v->cVersionChar, sizeof v->cVersionChar, "HW265D over libavcodec %u.%u.%u", version >> 16,
                  (version >> 8) & 0xFF, version & 0xFF);
    v->uiCompileVersion = version;
    return IHW265D_OK;
}
