#include "decoder/CFFmpegDecoder.h"

#include "PlayLib.h"
#include "PlayLog.h"
#include "kxcommon/LibavLog.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kxplay {
namespace {

std::atomic<bool> g_ready{false};
// Opening codecs from several pool threads at once is serialised, as libavcodec once required.
std::mutex g_openLock;

AVCodecID codecFor(uint8_t encodeType)
{
    switch (encodeType) {
    case KX_ENC_H264_ONVIF:
    case KX_ENC_H264:
    case KX_ENC_H264_ALT:
        return AV_CODEC_ID_H264;
    case KX_ENC_H265_KIT:
    case KX_ENC_H265:
    case KX_ENC_H265_ALT:
        return AV_CODEC_ID_HEVC;
    case KX_ENC_MJPEG:
    case KX_ENC_MJPEG2:
        return AV_CODEC_ID_MJPEG;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Full-range JPEG formats are the video-range layout plus a range flag; swscale wants them that way.
AVPixelFormat withoutJpegRange(AVPixelFormat format, int &fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = 1;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = 1;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = 1;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = 1;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = 1;
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

void logShortage(const char *call, const __KX_FRAME_S__ *frame)
{
    PlayLog("===tarvo [resources shortage] %s, type:%d, w:%d, h:%d, ch:%d\n", call, frame->EncodeType,
                frame->Video.Width, frame->Video.Height, frame->Channel);
}

// Sends one packet and takes at most one picture: 0 with a picture in `frame`, AVERROR(EAGAIN) without
// one, another negative value on an error.
int sendAndReceive(AVCodecContext *context, const AVPacket *packet, AVFrame *frame)
{
    av_frame_unref(frame);
    int ret = avcodec_send_packet(context, packet);
    if (ret == AVERROR(EAGAIN)) {
        // A picture of an earlier packet still waits: hand that one out and queue this packet behind it.
        ret = avcodec_receive_frame(context, frame);
        if (ret < 0)
            return ret == AVERROR(EAGAIN) ? AVERROR_BUG : ret;
        ret = avcodec_send_packet(context, packet);
        if (ret < 0) {
            av_frame_unref(frame);
            return ret == AVERROR(EAGAIN) ? AVERROR_BUG : ret;
        }
        return 0;
    }
    if (ret < 0)
        return ret;
    return avcodec_receive_frame(context, frame);
}

} // namespace

CFFmpegDecoder::CFFmpegDecoder() : CBaseDecoder(DecoderType::FFmpeg)
{
    UnInit();
}

CFFmpegDecoder::~CFFmpegDecoder()
{
    UnInit();
}

int CFFmpegDecoder::LoadDll(const char *)
{
    g_ready.store(true);
    return 0;
}

int CFFmpegDecoder::UnLoadDll()
{
    return 0;
}

int CFFmpegDecoder::SetMaxHardwareDecodeNumber(int n)
{
    return PlayLib::setMaxHardwareDecodeNumber(n);
}

void CFFmpegDecoder::KXFreeAVFrame(void *frame)
{
    AVFrame *f = static_cast<AVFrame *>(frame);
    av_frame_free(&f);
}

int CFFmpegDecoder::Init(__KX_FRAME_S__ *frame)
{
    if (m_initialised)
        return kDecodeOk;
    if (!g_ready.load())
        return kDecodeFailed;
    m_width = frame->Video.Width;
    m_height = frame->Video.Height;
    m_frameRate = frame->Video.FrameRate;

    const AVCodecID id = codecFor(frame->EncodeType);
    if (id == AV_CODEC_ID_NONE)
        return kDecodeFailed;
    m_codec = avcodec_find_decoder(id);
    if (!m_codec)
        return kDecodeFailed;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    kxcommon::routeLibavLog();
    m_context = avcodec_alloc_context3(m_codec);
    if (!m_context || !m_frame || !m_packet) {
        logShortage("avcodec_alloc_context3", frame);
        UnInit();
        return kDecodeNoResources;
    }
    // The ONVIF client sends whole pictures, but recordings of its older streams hold a picture as several
    // frames of one slice each: with chunks the decoder hands a picture out once its last macroblock row
    // is decoded, which for a whole picture is the end of its packet, as without the flag. Other sources
    // send whole pictures, where a packet without any decodable slice must stay an error.
    if (frame->EncodeType == KX_ENC_H264_ONVIF)
        m_context->flags2 |= AV_CODEC_FLAG2_CHUNKS;
    int ret;
    {
        std::lock_guard<std::mutex> lock(g_openLock);
        ret = avcodec_open2(m_context, m_codec, nullptr);
    }
    if (ret < 0) {
        logShortage("avcodec_open2", frame);
        UnInit();
        return kDecodeNoResources;
    }
    m_codecId = id;
    m_initialised = true;
    return kDecodeOk;
}

void *CFFmpegDecoder::RefPicture()
{
    if (!m_published || !m_published->buf[0])
        return nullptr;
    return av_frame_clone(m_published);
}

void CFFmpegDecoder::UnInit()
{
    m_published = nullptr;
    av_frame_free(&m_frame);
    av_frame_free(&m_converted);
    avcodec_free_context(&m_context);
    av_packet_free(&m_packet);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_scalerSource = -1;
    m_codec = nullptr;
    m_codecId = AV_CODEC_ID_NONE;
    m_initialised = false;
    m_draining = false;
    m_width = m_height = 0;
}

int CFFmpegDecoder::DecodeFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
{
    return decode(frame, out);
}

int CFFmpegDecoder::DecodeFrameAU(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
{
    return decode(frame, out);
}

int CFFmpegDecoder::decode(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
{
    m_published = nullptr;
    int ret = Init(frame);
    if (ret != kDecodeOk)
        return ret;
    if (frame->FrameSize > static_cast<uint32_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return kDecodeFailed;
    endDrain();

    // A packet without a buffer of its own is copied by libavcodec into a padded one, so the decoder
    // never reads past the payload.
    av_packet_unref(m_packet);
    m_packet->data = FramePayload(frame);
    m_packet->size = static_cast<int>(frame->FrameSize);
    m_packet->pts = AV_NOPTS_VALUE;
    m_packet->dts = AV_NOPTS_VALUE;
    m_packet->pos = -1;
    ret = sendAndReceive(m_context, m_packet, m_frame);
    av_packet_unref(m_packet);
    if (ret == AVERROR(EAGAIN))
        return kDecodeNoPicture;
    if (ret < 0)
        return ret == AVERROR(ENOMEM) ? kDecodeNoResources : kDecodeFailed;
    if (m_frame->format < 0)
        return kDecodeNoPicture;
    return publish(frame, out);
}

int CFFmpegDecoder::DrainFrame(__KX_DEC_FRAME_S__ *out)
{
    if (!m_initialised)
        return kDecodeFailed;
    m_published = nullptr;
    if (!m_draining) {
        int ret = avcodec_send_packet(m_context, nullptr);
        if (ret < 0 && ret != AVERROR_EOF) {
            avcodec_flush_buffers(m_context);
            return kDecodeFailed;
        }
        m_draining = true;
    }
    av_frame_unref(m_frame);
    if (avcodec_receive_frame(m_context, m_frame) == 0 && m_frame->format >= 0)
        return publish(nullptr, out);
    endDrain();
    return kDecodeFailed;
}

void CFFmpegDecoder::endDrain()
{
    if (m_draining) {
        avcodec_flush_buffers(m_context);
        m_draining = false;
    }
}

int CFFmpegDecoder::convertToI420()
{
    int fullRange = m_frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const AVPixelFormat source = withoutJpegRange(static_cast<AVPixelFormat>(m_frame->format), fullRange);
    const int width = m_frame->width;
    const int height = m_frame->height;
    // A buffer still referenced by a picture handed out (RefPicture) is left to it; a new one is made.
    if (!m_converted || m_converted->width != width || m_converted->height != height ||
        !av_frame_is_writable(m_converted)) {
        av_frame_free(&m_converted);
        m_converted = av_frame_alloc();
        if (!m_converted)
            return kDecodeNoResources;
        m_converted->format = AV_PIX_FMT_YUV420P;
        m_converted->width = width;
        m_converted->height = height;
        if (av_frame_get_buffer(m_converted, 0) < 0) {
            av_frame_free(&m_converted);
            return kDecodeNoResources;
        }
    }
    // The same filter and levels as ffmpeg's own conversion to yuv420p, so pictures match its output.
    // The ranges must be known when the context is set up, or swscale picks a plain copy for same-layout
    // formats and the levels stay full-range.
    if (!m_scaler || m_scalerSource != source || m_scalerFullRange != fullRange || m_scalerWidth != width ||
        m_scalerHeight != height) {
        sws_freeContext(m_scaler);
        m_scaler = sws_alloc_context();
        if (!m_scaler)
            return kDecodeNoResources;
        av_opt_set_int(m_scaler, "srcw", width, 0);
        av_opt_set_int(m_scaler, "srch", height, 0);
        av_opt_set_int(m_scaler, "src_format", source, 0);
        av_opt_set_int(m_scaler, "dstw", width, 0);
        av_opt_set_int(m_scaler, "dsth", height, 0);
        av_opt_set_int(m_scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(m_scaler, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(m_scaler, "src_range", fullRange, 0);
        av_opt_set_int(m_scaler, "dst_range", 0, 0);
        if (sws_init_context(m_scaler, nullptr, nullptr) < 0) {
            sws_freeContext(m_scaler);
            m_scaler = nullptr;
            return kDecodeFailed;
        }
        m_scalerSource = source;
        m_scalerFullRange = fullRange;
        m_scalerWidth = width;
        m_scalerHeight = height;
    }
    int rows = sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, height, m_converted->data,
                         m_converted->linesize);
    return rows == height ? kDecodeOk : kDecodeFailed;
}

int CFFmpegDecoder::publish(const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out)
{
    const AVFrame *picture = m_frame;
    if (m_frame->format != AV_PIX_FMT_YUV420P) {
        int ret = convertToI420();
        if (ret != kDecodeOk)
            return ret;
        picture = m_converted;
    }
    m_published = picture;
    out->Y = picture->data[0];
    out->U = picture->data[1];
    out->V = picture->data[2];
    out->FrameRef = nullptr;
    out->Width = static_cast<uint32_t>(picture->width);
    out->Height = static_cast<uint32_t>(picture->height);
    out->YStride = static_cast<uint32_t>(picture->linesize[0]);
    out->UVStride = static_cast<uint32_t>(picture->linesize[1]);
    out->Synthetic = 0;
    out->HasAlpha = 0;
    if (head)
        out->Channel = head->Channel;
    if (!m_firstPictureLogged && head) {
        m_firstPictureLogged = true;
        PlayLog("===tarvo ffmpeg decoder channel:%d, flag:%d, num:%d, type:%d, w:%d, h:%d, y:%d, uv:%d\n",
                    head->Channel, 0, 0, head->EncodeType, out->Width, out->Height, out->YStride,
                    out->UVStride);
    }
    return kDecodeOk;
}

} // namespace kxplay
