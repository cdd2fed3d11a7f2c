// VideoDecodeWrapper: the one video decoder of a stream, chosen by codec and renewed on a change of
// codec or picture size, with the guard that keeps P frames after a gap out of the decoder.
#pragma once
#include "decoder/CBaseDecoder.h"

#include <memory>
#include <vector>

namespace kxplay {

class VideoDecodeWrapper
{
public:
    VideoDecodeWrapper() = default;
    ~VideoDecodeWrapper();
    VideoDecodeWrapper(const VideoDecodeWrapper &) = delete;
    VideoDecodeWrapper &operator=(const VideoDecodeWrapper &) = delete;

    /** Decodes one video frame (head + payload) into *out.
     *  Returns a DecodeResult: kDecodeFailed for a block that is not a frame, a payload that does not
     *  open with 00 00 00 01 (except Motion JPEG, codecs 4 and 5), a P frame while a key frame is awaited,
     *  an unsupported codec or a frame that does not decode; kDecodeNoResources when no decoder can be
     *  made; kDecodeNoPicture when the decoder holds the picture back.
     *  `fullDecode` false asks the decoder for the frame's own picture at once (single still pictures).
     *  Ownership: borrows the frame until return; the planes of *out belong to the decoder until the
     *  next call.
     *  Thread: one thread at a time. */
    int DecodeVideoFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out, bool fullDecode);

    /** End of stream: hands out the pictures the decoder still holds, one per call.
     *  Returns kDecodeOk with a picture in *out, kDecodeFailed when none is left (then the decoder
     *  takes new frames again). */
    int DrainVideoFrame(__KX_DEC_FRAME_S__ *out);

    /** A reference to the picture of the last kDecodeOk that outlives later calls (see
     *  CBaseDecoder::RefPicture); null when the decoder cannot share it. */
    void *RefPicture() { return m_decoder ? m_decoder->RefPicture() : nullptr; }

    /** Deletes the decoder and awaits a key frame again (stream stop). */
    void Reset();

    /** Decoders made since construction; a renewed decoder counts again. */
    unsigned DecodersMade() const { return m_decodersMade; }

private:
    int decodeOne(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out, bool fullDecode);

    std::unique_ptr<CBaseDecoder> m_decoder;
    // A renewal while the old decoder held input: its picture went out first, so the frame that asked
    // for the renewal waits here (a copy) and the old decoder lives until the next call (its planes).
    std::vector<uint8_t> m_deferred;
    std::unique_ptr<CBaseDecoder> m_retired;
    bool m_needKey = true;
    uint32_t m_lastFrameNo = 0; // of the last frame decoded without error; 0 = none yet
    int m_codec = 0;            // codec, width and height the decoder was made for
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    unsigned m_decodersMade = 0;
};

} // namespace kxplay
