// CBaseDecoder: one video decoder of one stream; turns a frame (head + payload) into a 4:2:0 picture.
#pragma once
#include "kxplay.h"

#include <cstdint>

namespace kxplay {

static_assert(sizeof(__KX_FRAME_S__) == KX_FRAME_HEAD_SIZE, "the frame head is 40 bytes on the wire");

/** Results of the decode calls. */
enum DecodeResult : int
{
    kDecodeOk = 0,           // a picture was produced, the output record is filled
    kDecodeFailed = -1,      // the frame did not decode, or the codec is not supported
    kDecodeNoResources = -2, // decoder resources could not be created
    kDecodeNoPicture = -3,   // the frame was taken but no picture is ready yet
};

enum class DecoderType : int32_t
{
    FFmpeg = 1,
    Hisi265 = 3
};

/** Payload bytes that follow a frame head. */
inline uint8_t *FramePayload(__KX_FRAME_S__ *frame)
{
    return reinterpret_cast<uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
}

class CBaseDecoder
{
public:
    explicit CBaseDecoder(DecoderType type) : m_decoderType(type) {}
    virtual ~CBaseDecoder() = default;
    CBaseDecoder(const CBaseDecoder &) = delete;
    CBaseDecoder &operator=(const CBaseDecoder &) = delete;

    /** Decodes one frame. Returns a DecodeResult; on kDecodeOk the planes of *out belong to the
     *  decoder and stay valid until its next call. The decoder initialises itself on the first call. */
    virtual int DecodeFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out) = 0;
    /** Decodes one frame for a single still picture; by default the same as DecodeFrame. */
    virtual int DecodeFrameAU(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
    {
        return DecodeFrame(frame, out);
    }
    /** Prepares the decoder for the stream the frame belongs to; work is done until it succeeds once.
     *  Returns kDecodeOk, kDecodeFailed (codec not supported) or kDecodeNoResources. */
    virtual int Init(__KX_FRAME_S__ *frame) = 0;
    /** Releases everything Init made; the next decode call initialises again. */
    virtual void UnInit() = 0;
    /** End of stream: hands out the pictures still held inside the decoder, one per call.
     *  Returns kDecodeOk with a picture, or kDecodeFailed when none is left; after that the decoder
     *  takes a new stream. */
    virtual int DrainFrame(__KX_DEC_FRAME_S__ *out)
    {
        (void)out;
        return kDecodeFailed;
    }

    /** True while the decoder holds input it has not decoded yet (slices of a picture whose end it has
     *  not seen); DrainFrame decodes it first. */
    virtual bool HoldsInput() const { return false; }

    /** A new reference to the picture of the last kDecodeOk, kept valid past later calls: an opaque
     *  decoder frame (AVFrame) that the caller releases with CFFmpegDecoder::KXFreeAVFrame. Null when this
     *  decoder cannot share its pictures (the caller copies the planes then). */
    virtual void *RefPicture() { return nullptr; }

    DecoderType Type() const { return m_decoderType; }

protected:
    DecoderType m_decoderType;
    bool m_initialised = false;
    bool m_softwareDecode = true; // decoding is software only on this platform
    bool m_firstPictureLogged = false;
    uint32_t m_width = 0; // from the first frame's head
    uint32_t m_height = 0;
    uint32_t m_frameRate = 0;
};

} // namespace kxplay
