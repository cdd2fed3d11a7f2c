/*
 * Decides whether a frame may be decoded and which decoder gets it, replacing the decoder when
 * codec or size changes. decodeOne does that work; DecodeVideoFrame and DrainVideoFrame first feed
 * it a frame parked in m_deferred, so pictures keep their order across a replacement. A frame is
 * one block, head then payload, which is why a parked copy can be cast back to a head.
 */
#include "decoder/VideoDecodeWrapper.h"

#include "decoder/CFFmpegDecoder.h"
#include "decoder/CHisi265Decoder.h"

#include <cassert>
#include <cstring>
#include <new>

namespace kxplay {
namespace {

// 9 is H.264 exactly like 2, 10 H.265 exactly like 8: one decoder serves both values of a pair.
int canonicalCodec(int encodeType)
{
    if (encodeType == KX_ENC_H264_ALT)
        return KX_ENC_H264;
    if (encodeType == KX_ENC_H265_ALT)
        return KX_ENC_H265;
    return encodeType;
}

bool opensWithStartCode(__KX_FRAME_S__ *frame)
{
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    return frame->FrameSize >= 4 && std::memcmp(FramePayload(frame), kStartCode, 4) == 0;
}

} // namespace

VideoDecodeWrapper::~VideoDecodeWrapper() = default;

int VideoDecodeWrapper::DecodeVideoFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out, bool fullDecode)
{
    assert(frame && out);
    if (!frame || !out)
        return kDecodeFailed;
    // Planes handed out by a replaced decoder in the previous call stop being valid here.
    m_retired.reset();
    if (!m_deferred.empty()) {
        std::vector<uint8_t> held;
        held.swap(m_deferred);
        // *out has room for one picture. If the held frame yields one, the new frame is parked; if
        // not, the new frame is decoded in this same call.
        if (decodeOne(reinterpret_cast<__KX_FRAME_S__ *>(held.data()), out, fullDecode) == kDecodeOk) {
            if (m_deferred.empty()) // this frame waits its turn in turn
                m_deferred.assign(reinterpret_cast<const uint8_t *>(frame),
                                  reinterpret_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE + frame->FrameSize);
            return kDecodeOk;
        }
    }
    return decodeOne(frame, out, fullDecode);
}

int VideoDecodeWrapper::decodeOne(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out, bool fullDecode)
{
    if (std::memcmp(frame->FrameTag, KX_FRAME_TAG, 4) != 0)
        return kDecodeFailed;
    const bool mjpeg = frame->EncodeType == KX_ENC_MJPEG || frame->EncodeType == KX_ENC_MJPEG2;
    if (!mjpeg && !opensWithStartCode(frame))
        return kDecodeFailed;

    if (frame->FrameType == KX_FRAME_P) {
        // After frame 7, P frame 9 sets m_needKey and is refused. P frame 10 is refused too,
        // because refused frames do not advance m_lastFrameNo; a frame of another type has to
        // decode first.
        if (m_lastFrameNo != 0 && frame->FrameNo != m_lastFrameNo + 1)
            m_needKey = true;
        if (m_needKey)
            return kDecodeFailed;
    }

    const int codec = canonicalCodec(frame->EncodeType);
    const uint32_t width = frame->Video.Width;
    const uint32_t height = frame->Video.Height;
    if (!m_decoder || codec != m_codec || width != m_width || height != m_height) {
        if (m_decoder && m_decoder->HoldsInput() && m_decoder->DrainFrame(out) == kDecodeOk) {
            m_retired = std::move(m_decoder);
            m_deferred.assign(reinterpret_cast<const uint8_t *>(frame),
                              reinterpret_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE + frame->FrameSize);
            return kDecodeOk;
        }
        m_decoder.reset();
        if (codec == KX_ENC_H265_KIT)
            m_decoder.reset(new (std::nothrow) CHisi265Decoder);
        else
            m_decoder.reset(new (std::nothrow) CFFmpegDecoder);
        if (!m_decoder) {
            m_needKey = true;
            m_codec = 0;
            m_width = m_height = 0;
            return kDecodeNoResources;
        }
        ++m_decodersMade;
        m_codec = codec;
        m_width = width;
        m_height = height;
    }

    const int ret = fullDecode ? m_decoder->DecodeFrame(frame, out) : m_decoder->DecodeFrameAU(frame, out);
    // A held-back picture counts as success: the decoder took the frame, and the next P frame must
    // be able to follow its number.
    if (ret == kDecodeOk || ret == kDecodeNoPicture) {
        m_needKey = false;
        m_lastFrameNo = frame->FrameNo;
    } else {
        m_needKey = true;
    }
    return ret;
}

int VideoDecodeWrapper::DrainVideoFrame(__KX_DEC_FRAME_S__ *out)
{
    if (!out)
        return kDecodeFailed;
    m_retired.reset();
    if (!m_deferred.empty()) {
        std::vector<uint8_t> held;
        held.swap(m_deferred);
        if (decodeOne(reinterpret_cast<__KX_FRAME_S__ *>(held.data()), out, true) == kDecodeOk)
            return kDecodeOk;
    }
    if (!m_decoder)
        return kDecodeFailed;
    return m_decoder->DrainFrame(out);
}

void VideoDecodeWrapper::Reset()
{
    m_deferred.clear();
    m_retired.reset();
    m_decoder.reset();
    // A new decoder has no reference pictures, so P frames are refused until another frame type
    // decodes.
    m_needKey = true;
    m_lastFrameNo = 0;
    m_codec = 0;
    m_width = m_height = 0;
}

} // namespace kxplay
