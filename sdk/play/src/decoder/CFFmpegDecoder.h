// CFFmpegDecoder: H.264, H.265 and Motion JPEG through libavcodec, one picture per call.
#pragma once
#include "decoder/CBaseDecoder.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace kxplay {

class CFFmpegDecoder : public CBaseDecoder
{
public:
    CFFmpegDecoder();
    ~CFFmpegDecoder() override;

    /** Pictures come out as 8-bit 4:2:0 with video-range levels: a decoder format that is not yuv420p
     *  (full-range or 4:2:2 JPEG, high bit depth) is converted into a buffer of this decoder.
     *  Returns kDecodeOk, kDecodeNoPicture while the decoder holds the picture back (reordering),
     *  kDecodeFailed or kDecodeNoResources. */
    int DecodeFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out) override;
    int DecodeFrameAU(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out) override;
    /** Opens the codec for the frame's EncodeType (1, 2, 9 H.264; 7, 8, 10 HEVC; 4, 5 Motion JPEG).
     *  Returns kDecodeOk, kDecodeFailed (other codecs, or LoadDll not called) or kDecodeNoResources. */
    int Init(__KX_FRAME_S__ *frame) override;
    void UnInit() override;
    int DrainFrame(__KX_DEC_FRAME_S__ *out) override;
    /** A reference to the libavcodec frame that holds the last picture (no copy of the pixels). */
    void *RefPicture() override;

    /** Marks the decoders ready; libavcodec registers its codecs by itself. Returns 0. */
    static int LoadDll(const char *path);
    /** Returns 0; decoders already made keep working. */
    static int UnLoadDll();
    /** Stores n, or 0 for a negative n, as the process-wide hardware-decode limit and returns the stored
     *  value. Decoding is software only; the limit is kept for the caller. */
    static int SetMaxHardwareDecodeNumber(int n);
    /** Releases a libavcodec frame handed out as FrameRef. Null is ignored. */
    static void KXFreeAVFrame(void *frame);

private:
    int decode(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out);
    int publish(const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out);
    int convertToI420();
    void endDrain();

    const AVCodec *m_codec = nullptr;
    AVFrame *m_frame = nullptr;
    AVCodecContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    int m_codecId = 0;
    AVFrame *m_converted = nullptr; // yuv420p copy of a picture of another format
    const AVFrame *m_published = nullptr; // m_frame or m_converted: what the last picture points into
    SwsContext *m_scaler = nullptr;
    int m_scalerSource = -1; // what m_scaler was set up for
    int m_scalerFullRange = 0;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    bool m_draining = false; // the end-of-stream packet was sent; a flush is due before new input
};

} // namespace kxplay
