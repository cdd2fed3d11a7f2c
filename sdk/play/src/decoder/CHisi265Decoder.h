// CHisi265Decoder: H.265 frames of codec 7 through the H.265 decoder kit. The kit takes whole pictures,
// while a camera may send a picture as several frames of one slice segment each: frames are joined up
// to the next picture's first slice segment, so each picture comes out one frame later.
#pragma once
#include "decoder/CBaseDecoder.h"

#include "kxplatform/HW265D.h"

#include <vector>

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
    /** Decodes the picture still being joined, then hands out what the kit holds, one per call. */
    int DrainFrame(__KX_DEC_FRAME_S__ *out) override;
    bool HoldsInput() const override { return !m_pending.empty(); }

    /** What a frame's Annex B payload holds: its first slice segment and the picture parameter sets. */
    struct PayloadInfo
    {
        bool hasSlice = false;
        bool firstInPicture = false; // first_slice_segment_in_pic_flag of the first slice segment
        uint32_t ppsId = 0;          // slice_pic_parameter_set_id of the first slice segment
        uint64_t ppsIds = 0;         // bit n: a PPS with id n is in the payload
    };
    static PayloadInfo ScanPayload(const uint8_t *payload, uint32_t size);

    static int LoadDll(const char *path);
    static int UnLoadDll();

private:
    void fill(const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out);
    int decodeBytes(const uint8_t *bytes, uint32_t size, const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out);

    IH265DEC_HANDLE m_handle = nullptr;
    IH265DEC_INARGS m_inArgs{};
    IH265DEC_OUTARGS m_outArgs{};
    std::vector<uint8_t> m_pending; // slice segments of the picture being joined
    __KX_FRAME_S__ m_pendingHead{}; // head of its first frame
    uint64_t m_ppsSeen = 0;         // bit n: a PPS with id n went into the decoder
};

} // namespace kxplay
