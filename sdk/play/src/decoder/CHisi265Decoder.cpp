/*
 * Decodes H.265 by handing Annex B bytes to a C decoder kit and passing back pointers into the
 * kit's own planes. DecodeFrame scans a payload and collects slice segments in m_pending; when a
 * payload arrives that opens another picture, the collected bytes go through decodeBytes, and fill
 * describes the result. DecodeFrameAU bypasses the joining, while DrainFrame empties m_pending
 * first and the kit after it. The decode paths share m_inArgs and m_outArgs, so calls on one
 * object must not overlap. Init opens the kit on the first frame, and UnInit returns the object to
 * its unopened state.
 */
#include "decoder/CHisi265Decoder.h"

#include "PlayLib.h"

#include <cstdio>
#include <cstdlib>
#include "PlayLog.h"

namespace kxplay {
namespace {

// Overwrites the status of the previous frame before a kit call. It must differ from the statuses
// decodeBytes handles by name, because its first pass has to reach the default branch, where the
// kit is called.
constexpr int32_t kNoStatusYet = -1;
constexpr int kSingleThreadAppType = 1;

} // namespace

void *HW265D_Malloc(uint32_t, uint32_t size)
{
    void *p = std::malloc(size);
    if (!p)
        PlayLog("===tarvo [resources shortage] h265 malloc fail, size:%d\n", static_cast<int>(size));
    return p;
}

void HW265D_Free(uint32_t, void *pointer)
{
    std::free(pointer);
}

void HW265D_Log(uint32_t, int32_t, const char *, ...) {}

CHisi265Decoder::CHisi265Decoder() : CBaseDecoder(DecoderType::Hisi265)
{
    UnInit();
}

CHisi265Decoder::~CHisi265Decoder()
{
    UnInit();
}

int CHisi265Decoder::LoadDll(const char *)
{
    return 0;
}

int CHisi265Decoder::UnLoadDll()
{
    return 0;
}

int CHisi265Decoder::Init(__KX_FRAME_S__ *frame)
{
    // The kit keeps the size of the first frame until UnInit; a later frame of another size does
    // not reopen it here.
    if (m_initialised)
        return kDecodeOk;
    m_width = frame->Video.Width;
    m_height = frame->Video.Height;
    m_frameRate = frame->Video.FrameRate;
    if (m_width == 0 || m_height == 0)
        return kDecodeFailed;

    IHW265D_INIT_PARAM param{};
    param.uiChannelID = 0;
    param.iMaxWidth = static_cast<int32_t>(m_width);
    param.iMaxHeight = static_cast<int32_t>(m_height);
    param.iMaxRefNum = 4;
    param.iMaxVPSNum = 16;
    param.iMaxSPSNum = 16;
    param.iMaxPPSNum = 64;
    param.iBitDepth = 8;
    // One large dimension is enough: 1920x1080 at 25 frames per second gets threads, 1280x720 at
    // 25 does not.
    const bool large = m_width >= 1920 || m_height >= 1080;
    param.eThreadType = PlayLib::appType() != kSingleThreadAppType && large && m_frameRate >= 20
                            ? IH265D_MULTI_THREAD
                            : IH265D_SINGLE_THREAD;
    param.eOutputOrder = IH265D_DISPLAY_ORDER;
    param.MallocFxn = HW265D_Malloc;
    param.FreeFxn = HW265D_Free;
    param.LogFxn = HW265D_Log;

    int32_t ret = IHW265D_Create(&m_handle, &param);
    if (ret != IHW265D_OK) {
        // UnInit deletes a non-null handle, so a failed create must not leave a value behind.
        // m_initialised stays false and the next frame tries again.
        m_handle = nullptr;
        PlayLog("===tarvo [resources shortage] h265 ret:%x, w:%d, h:%d, ch:%d\n",
                    static_cast<unsigned>(ret), static_cast<int>(m_width), static_cast<int>(m_height),
                    frame->Channel);
        return kDecodeNoResources;
    }
    m_initialised = true;
    return kDecodeOk;
}

void CHisi265Decoder::UnInit()
{
    if (m_handle)
        IHW265D_Delete(m_handle);
    m_handle = nullptr;
    m_pending.clear();
    // A newly created kit knows no parameter sets, so the remembered ids must go together with the
    // handle.
    m_ppsSeen = 0;
    m_initialised = false;
    m_firstPictureLogged = false;
    m_width = m_height = 0;
    m_frameRate = 0;
}

void CHisi265Decoder::fill(const __KX_FRAME_S__ *head, __KX_DEC_FRAME_S__ *out)
{
    out->Y = m_outArgs.pucOutYUV[0];
    out->U = m_outArgs.pucOutYUV[1];
    out->V = m_outArgs.pucOutYUV[2];
    out->FrameRef = nullptr;
    // The size of the picture the kit delivered: a head that claims another size must not make
    // readers of these planes run past them.
    out->Width = m_outArgs.uiDecWidth;
    out->Height = m_outArgs.uiDecHeight;
    out->YStride = m_outArgs.uiYStride;
    out->UVStride = m_outArgs.uiUVStride;
    out->Synthetic = 0;
    out->HasAlpha = 0;
    // A drained picture may come without a head; Channel then keeps what the caller had in it.
    if (head)
        out->Channel = head->Channel;
    if (!m_firstPictureLogged && head) {
        m_firstPictureLogged = true;
        PlayLog("===tarvo h265 decoder channel:%d, flag:%d, w:%d, h:%d, y:%d, uv:%d\n", head->Channel, 0,
                    static_cast<int>(out->Width), static_cast<int>(out->Height),
                    static_cast<int>(out->YStride), static_cast<int>(out->UVStride));
    }
}

namespace {

// Exp-Golomb and plain bits from the first bytes of a unit (headers before any emulation prevention).
struct HeaderBits
{
    const uint8_t *p;
    uint32_t size;
    uint32_t pos = 0;
    uint32_t bit()
    {
        const uint32_t at = pos++;
        // Past the end the reader yields zeros, so a truncated header cannot cause a read outside
        // the payload.
        return at < size * 8 ? (p[at / 8] >> (7 - at % 8)) & 1u : 0u;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (bit() == 0 && zeros < 32)
            ++zeros;
        uint32_t v = 0;
        for (int i = 0; i < zeros; ++i)
            v = (v << 1) | bit();
        // Bits 00101 give two zeros and v = 1, so 3 + 1 = 4. A run of 32 zeros would need a shift
        // by the full width; it returns a value that fails the callers' check for ids below 64.
        return zeros >= 32 ? UINT32_MAX : (1u << zeros) - 1 + v;
    }
};

} // namespace

CHisi265Decoder::PayloadInfo CHisi265Decoder::ScanPayload(const uint8_t *payload, uint32_t size)
{
    PayloadInfo info;
    for (uint32_t i = 0; i + 5 <= size; ++i) {
        if (payload[i] != 0 || payload[i + 1] != 0 || payload[i + 2] != 1)
            continue;
        // The type is in bits 1 to 6: 0x44 gives 34, a picture parameter set, and 0x26 gives 19, a
        // slice of a key picture.
        const int type = (payload[i + 3] >> 1) & 0x3F;
        HeaderBits bits{payload + i + 5, size - (i + 5)};
        if (type == 34) {
            const uint32_t id = bits.ue();
            if (id < 64)
                info.ppsIds |= uint64_t(1) << id;
        } else if (type <= 31 && !info.hasSlice) {
            info.hasSlice = true;
            info.firstInPicture = bits.bit() != 0;
            if (type >= 16 && type <= 23)
                bits.bit(); // no_output_of_prior_pics_flag
            info.ppsId = bits.ue();
        }
        // Together with the loop's own increment this steps over the three start code bytes.
        i += 2;
    }
    return info;
}

int CHisi265Decoder::DecodeFrame(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
{
    int ret = Init(frame);
    if (ret != kDecodeOk)
        return ret;
    if (frame->FrameSize == 0)
        return kDecodeFailed; // an empty input means end of stream to the kit
    const uint8_t *payload = FramePayload(frame);
    const PayloadInfo info = ScanPayload(payload, frame->FrameSize);
    // This comes before the test below because a payload may carry the parameter set its own slice
    // refers to.
    m_ppsSeen |= info.ppsIds;
    // A slice whose parameter set the decoder never got cannot start a picture: no reason to wait.
    const bool decodable = !info.hasSlice || (info.ppsId < 64 && (m_ppsSeen >> info.ppsId) & 1u);
    if (!decodable) {
        m_pending.clear();
        return decodeBytes(payload, frame->FrameSize, frame, out);
    }
    if (info.hasSlice && !info.firstInPicture) {
        if (m_pending.empty())
            return decodeBytes(payload, frame->FrameSize, frame, out); // no picture to join it to
        m_pending.insert(m_pending.end(), payload, payload + frame->FrameSize);
        return kDecodeNoPicture;
    }
    // Payloads without a slice, such as parameter sets alone, also get here and close the picture
    // before them. For payloads A1, A2, B1 the first two are joined, and B1 sends A1+A2 to the kit
    // and becomes the new start.
    if (m_pending.empty()) {
        m_pending.assign(payload, payload + frame->FrameSize);
        m_pendingHead = *frame;
        return kDecodeNoPicture;
    }
    std::vector<uint8_t> picture;
    picture.swap(m_pending);
    // The head is copied and the new payload stored before decoding, so a failure of the old
    // picture does not lose the new one.
    const __KX_FRAME_S__ head = m_pendingHead;
    m_pending.assign(payload, payload + frame->FrameSize);
    m_pendingHead = *frame;
    return decodeBytes(picture.data(), uint32_t(picture.size()), &head, out);
}

int CHisi265Decoder::decodeBytes(const uint8_t *bytes, uint32_t size, const __KX_FRAME_S__ *head,
                                 __KX_DEC_FRAME_S__ *out)
{
    m_inArgs.pStream = const_cast<uint8_t *>(bytes);
    m_inArgs.uiStreamLen = size;
    m_inArgs.uiTimeStamp = 0;
    m_outArgs.eDecodeStatus = kNoStatusYet;
    m_outArgs.uiBytsConsumed = 0;
    // Each pass acts on the status of the last kit call. If 400 of 1000 bytes are taken without a
    // picture, the pointer moves on and the remaining 600 are offered again.
    for (;;) {
        switch (m_outArgs.eDecodeStatus) {
        case IH265D_GETDISPLAY:
            fill(head, out);
            return kDecodeOk;
        case IH265D_NEED_MORE_BITS:
            return kDecodeNoPicture;
        case IH265D_NO_PICTURE:
            return kDecodeFailed;
        default: {
            const uint32_t consumed = m_outArgs.uiBytsConsumed;
            // Subtracting more than was offered would wrap the unsigned length.
            if (consumed > m_inArgs.uiStreamLen)
                return kDecodeFailed;
            m_inArgs.pStream += consumed;
            m_inArgs.uiStreamLen -= consumed;
            m_inArgs.uiTimeStamp = 0;
            if (m_inArgs.uiStreamLen == 0 && consumed > 0)
                return kDecodeNoPicture; // all of the frame was taken without a picture
            int32_t kit = IHW265D_DecodeFrame(m_handle, &m_inArgs, &m_outArgs);
            if (kit != IHW265D_OK && kit != IHW265D_NEED_MORE_BITS)
                return kDecodeFailed;
            break;
        }
        }
    }
}

int CHisi265Decoder::DecodeFrameAU(__KX_FRAME_S__ *frame, __KX_DEC_FRAME_S__ *out)
{
    int ret = Init(frame);
    if (ret != kDecodeOk)
        return ret;
    m_pending.clear();
    m_inArgs.pStream = FramePayload(frame);
    m_inArgs.uiStreamLen = frame->FrameSize;
    m_inArgs.uiTimeStamp = 0;
    m_outArgs.eDecodeStatus = kNoStatusYet;
    m_outArgs.uiBytsConsumed = 0;
    if (IHW265D_DecodeAU(m_handle, &m_inArgs, &m_outArgs) != IHW265D_OK)
        return kDecodeFailed;
    fill(frame, out);
    return kDecodeOk;
}

int CHisi265Decoder::DrainFrame(__KX_DEC_FRAME_S__ *out)
{
    if (!m_initialised)
        return kDecodeFailed;
    if (!m_pending.empty()) {
        std::vector<uint8_t> picture;
        picture.swap(m_pending);
        if (decodeBytes(picture.data(), uint32_t(picture.size()), &m_pendingHead, out) == kDecodeOk)
            return kDecodeOk;
    }
    // The null, zero-length input is the kit's end-of-stream signal, which asks it for a picture
    // it still holds.
    m_inArgs.pStream = nullptr;
    m_inArgs.uiStreamLen = 0;
    m_inArgs.uiTimeStamp = 0;
    m_outArgs.eDecodeStatus = kNoStatusYet;
    m_outArgs.uiBytsConsumed = 0;
    if (IHW265D_DecodeFrame(m_handle, &m_inArgs, &m_outArgs) != IHW265D_OK ||
        m_outArgs.eDecodeStatus != IH265D_GETDISPLAY)
        return kDecodeFailed;
    fill(nullptr, out);
    return kDecodeOk;
}

} // namespace kxplay
