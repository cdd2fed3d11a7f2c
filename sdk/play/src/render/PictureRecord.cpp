/*
 * Creates and releases picture records in two forms. An allocated or copied record is one malloc
 * block with the planes right behind the struct; a referencing record is the struct alone, with
 * plane pointers into a decoder frame it owns. FrameRef tells them apart, being null in the first
 * form, so a single release function serves both.
 */
#include "render/PictureRecord.h"

#include "decoder/CFFmpegDecoder.h"

#include <cstdlib>
#include <cstring>

namespace kxplay {
namespace {

// Room a reader may touch behind the last plane, as the stream player has always allocated.
constexpr size_t kSpareBytes = 8;
constexpr uint32_t kMaxSide = 16384;

// The planes are filled (black) only when the caller does not overwrite them at once.
__KX_PICTURE_S__ *allocRecord(uint32_t width, uint32_t height, bool fillBlack)
{
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    // Odd sizes round up: a 5x3 picture has 15 luma bytes and 3 * 2 = 6 bytes in each chroma
    // plane.
    const size_t chromaBytes = static_cast<size_t>(ChromaSize(width)) * ChromaSize(height);
    const size_t total = sizeof(__KX_PICTURE_S__) + lumaBytes + 2 * chromaBytes + kSpareBytes;
    auto *block = static_cast<uint8_t *>(std::malloc(total));
    if (!block)
        return nullptr;
    auto *record = reinterpret_cast<__KX_PICTURE_S__ *>(block);
    // Zeroing also leaves FrameRef null, which tells FreePictureRecord that there is no decoder
    // frame to release.
    std::memset(record, 0, sizeof *record);
    uint8_t *planes = block + sizeof(__KX_PICTURE_S__);
    if (fillBlack) {
        std::memset(planes, 0, lumaBytes);
        std::memset(planes + lumaBytes, 128, 2 * chromaBytes);
    }
    std::memset(planes + lumaBytes + 2 * chromaBytes, 0, kSpareBytes);
    record->Dec.Y = planes;
    record->Dec.U = planes + lumaBytes;
    record->Dec.V = planes + lumaBytes + chromaBytes;
    record->Dec.Width = width;
    record->Dec.Height = height;
    record->Dec.YStride = width;
    record->Dec.UVStride = ChromaSize(width);
    return record;
}

} // namespace

__KX_PICTURE_S__ *AllocPictureRecord(uint32_t width, uint32_t height)
{
    return allocRecord(width, height, true);
}

__KX_PICTURE_S__ *CopyPictureRecord(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture)
{
    // V is not checked because a null V means that U holds interleaved U/V pairs.
    if (!picture.Y || !picture.U || picture.HasAlpha)
        return nullptr;
    __KX_PICTURE_S__ *record = allocRecord(picture.Width, picture.Height, false);
    if (!record)
        return nullptr;
    record->Head = head;
    __KX_DEC_FRAME_S__ &dec = record->Dec;
    // Fields are copied one by one: assigning the whole struct would replace the record's own
    // plane pointers and strides with the source's.
    dec.Synthetic = picture.Synthetic;
    dec.Channel = picture.Channel;
    // Copied row by row because the source stride may exceed the width; the new planes have no
    // padding.
    for (uint32_t y = 0; y < dec.Height; ++y)
        std::memcpy(dec.Y + static_cast<size_t>(y) * dec.YStride,
                    picture.Y + static_cast<size_t>(y) * picture.YStride, dec.Width);
    const uint32_t cw = ChromaSize(dec.Width);
    const uint32_t ch = ChromaSize(dec.Height);
    for (uint32_t y = 0; y < ch; ++y) {
        uint8_t *u = dec.U + static_cast<size_t>(y) * dec.UVStride;
        uint8_t *v = dec.V + static_cast<size_t>(y) * dec.UVStride;
        const uint8_t *srcU = picture.U + static_cast<size_t>(y) * picture.UVStride;
        if (picture.V) {
            std::memcpy(u, srcU, cw);
            std::memcpy(v, picture.V + static_cast<size_t>(y) * picture.UVStride, cw);
        } else {
            for (uint32_t x = 0; x < cw; ++x) {
                // Even bytes are U and odd bytes V, so the pair for x = 3 is read from bytes 6 and
                // 7.
                u[x] = srcU[2 * x];
                v[x] = srcU[2 * x + 1];
            }
        }
    }
    return record;
}

__KX_PICTURE_S__ *ReferencePictureRecord(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture,
                                         void *frameRef)
{
    auto *record = static_cast<__KX_PICTURE_S__ *>(std::malloc(sizeof(__KX_PICTURE_S__)));
    if (!record) {
        CFFmpegDecoder::KXFreeAVFrame(frameRef);
        return nullptr;
    }
    record->Head = head;
    record->Dec = picture;
    // Set after the struct copy, which would otherwise overwrite it with the picture's own
    // FrameRef.
    record->Dec.FrameRef = frameRef;
    return record;
}

void FreePictureRecord(__KX_PICTURE_S__ *record)
{
    if (!record)
        return;
    // The decoder frame goes first, since its pointer is stored in the record. Planes packed
    // behind the struct go with the free below.
    if (record->Dec.FrameRef)
        CFFmpegDecoder::KXFreeAVFrame(record->Dec.FrameRef);
    std::free(record);
}

} // namespace kxplay
