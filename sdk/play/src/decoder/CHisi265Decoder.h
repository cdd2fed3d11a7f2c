// CHisi265Decoder: H.265 frames of codec 7 through the H.265 decoder kit.
#pragma once
#include "decoder/CBaseDecoder.h"

#include "kxplatform/HW265D.h"

namespace kxplay {

/** Memory and log functions handed to the kit. */
void *HW265D_Malloc(uint32_t channel, uint32_t size);
void HW265D_Free(uint32_t channel, void *pointer);
void HW265D_Log(uint32_t channel, int32_t level, const char *format, ...);

class CHisi265Decoder : public CBaseDecoder
{
public:
    CHisi265Decoder();
    ~CHisi265Decoder() override;

    /** Feeds the frame to the kit until it shows a picture or wants more input.
     *  Returns kDecodeOk, kDecodeNoPicture (the kit holds the picture back), kDecodeFailed or
     *  kDecodeNoResources (the kit could not be created). */
    int DecodeFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out) override;
    /** Decodes the frame and returns its picture at once; used for single still pictures. */
    int DecodeFrameAU(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out) override;
    /** Creates the kit's decoder for the frame's size; frame threads only for large, fast streams and
     *  never with application type 1. Returns kDecodeOk, kDecodeFailed (size 0) or kDecodeNoResources. */
    int Init(__KX_FRAME_S__ *frame) override;
    void UnInit() override;
    int DrainFrame(__KX_DEC_FRAME_S__ *out) override;

    static int LoadDll(const char *path);
    static int UnLoadDll();

private:
    void fill(const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out);

    IH265DEC_HANDLE m_handle = nullptr;
    IH265DEC_INARGS m_inArgs{};
    IH265DEC_OUTARGS m_outArgs{};
};

} // namespace kxplay
