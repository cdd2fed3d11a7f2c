/*
 * Checks the fixed head in front of each media frame, maps encode types to decoder families, and
 * allocates and frees decoded picture records. Raw bytes pass through readFrameHead first; the
 * other head helpers work on the copied struct and do not look at the buffer again. The
 * compile-time checks pin the struct layout, because the head is copied byte for byte with no
 * field-by-field parsing. Pictures from allocPicture must go back through freePicture, which knows
 * about the single block and the optional decoder frame.
 */
#include "FrameHead.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace kxplay {

// Standard layout is what gives the offsetof checks below a defined meaning.
static_assert(std::is_standard_layout_v<__KX_FRAME_S__>);
static_assert(sizeof(__KX_FRAME_S__) == KX_FRAME_HEAD_SIZE);
static_assert(sizeof(KXVideoHead) == 8 && sizeof(KXAudioHead) == 8);
static_assert(offsetof(__KX_FRAME_S__, FrameTag) == 0);
static_assert(offsetof(__KX_FRAME_S__, FrameType) == 4);
static_assert(offsetof(__KX_FRAME_S__, EncodeType) == 5);
static_assert(offsetof(__KX_FRAME_S__, FrameNo) == 8);
static_assert(offsetof(__KX_FRAME_S__, FrameSize) == 12);
static_assert(offsetof(__KX_FRAME_S__, Time) == 16);
static_assert(offsetof(__KX_FRAME_S__, Timestamp) == 24);
// Video and Audio occupy the same 8 bytes, so FrameType decides which of them may be read.
static_assert(offsetof(__KX_FRAME_S__, Video) == 32 && offsetof(__KX_FRAME_S__, Audio) == 32);
static_assert(offsetof(KXVideoHead, Width) == 0 && offsetof(KXVideoHead, Height) == 2);
static_assert(offsetof(KXVideoHead, FrameRate) == 4 && offsetof(KXVideoHead, Reserved) == 5);
static_assert(offsetof(KXAudioHead, SampleRate) == 0 && offsetof(KXAudioHead, Channels) == 4);
static_assert(offsetof(KXAudioHead, BitsPerSample) == 5 && offsetof(KXAudioHead, PackLen) == 6);
static_assert(offsetof(__KX_DEC_FRAME_S__, FrameRef) == 3 * sizeof(void *));
static_assert(offsetof(__KX_PICTURE_S__, Dec) == KX_FRAME_HEAD_SIZE);

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr size_t kPictureSpareBytes = 8;
// Far above any picture a device sends (the head holds 16-bit sizes); keeps the sums below exact.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 32;

} // namespace

bool readFrameHead(const void *data, size_t size, __KX_FRAME_S__ &head)
{
    if (!data || size < KX_FRAME_HEAD_SIZE)
        return false;
    // Multi-byte fields are taken in the host's byte order; nothing is swapped.
    std::memcpy(&head, data, KX_FRAME_HEAD_SIZE);
    return true;
}

bool hasFrameTag(const __KX_FRAME_S__ &head)
{
    return std::memcmp(head.FrameTag, KX_FRAME_TAG, sizeof head.FrameTag) == 0;
}

bool isKnownFrameType(uint8_t frameType)
{
    return isVideoFrameType(frameType) || frameType == KX_FRAME_A;
}

bool isVideoFrameType(uint8_t frameType)
{
    return frameType == KX_FRAME_I || frameType == KX_FRAME_P || frameType == KX_FRAME_V;
}

bool isValidFrame(const void *data, size_t size)
{
    __KX_FRAME_S__ head;
    if (!readFrameHead(data, size, head))
        return false;
    if (!hasFrameTag(head) || !isKnownFrameType(head.FrameType))
        return false;
    // readFrameHead has already ensured size is at least 40, so the subtraction cannot wrap. A
    // 100-byte buffer accepts a FrameSize up to 60.
    return uint64_t(head.FrameSize) <= uint64_t(size) - KX_FRAME_HEAD_SIZE;
}

uint8_t normalizedVideoEncodeType(uint8_t encodeType)
{
    switch (encodeType) {
    case KX_ENC_H264_ALT:
        return KX_ENC_H264;
    case KX_ENC_H265_ALT:
        return KX_ENC_H265;
    default:
        return encodeType;
    }
}

VideoCodec videoCodecOf(uint8_t encodeType)
{
    // Normalising first lets the alternative H.264 and H.265 values reach the same case as the
    // main ones.
    switch (normalizedVideoEncodeType(encodeType)) {
    case KX_ENC_H264_ONVIF:
    case KX_ENC_H264:
        return VideoCodec::H264;
    case KX_ENC_MJPEG:
    case KX_ENC_MJPEG2:
        return VideoCodec::Mjpeg;
    case KX_ENC_H265_KIT:
        return VideoCodec::H265Kit;
    case KX_ENC_H265:
        return VideoCodec::H265;
    default:
        return VideoCodec::None;
    }
}

uint32_t referencedIFrameNo(const __KX_FRAME_S__ &head)
{
    // Unsigned arithmetic keeps this right when the frame number wraps: FrameNo 2 with RefDistance
    // 5 gives 4294967293.
    return head.FrameNo - uint32_t(head.Video.RefDistance);
}

uint32_t audioPacketCount(const __KX_FRAME_S__ &head)
{
    if (head.Audio.PackLen == 0)
        return 0;
    // A trailing partial packet is dropped: 1000 bytes with a PackLen of 320 count as 3.
    return head.FrameSize / head.Audio.PackLen;
}

bool hasRequiredStartCode(const __KX_FRAME_S__ &head, const uint8_t *payload, size_t payloadSize)
{
    if (videoCodecOf(head.EncodeType) == VideoCodec::Mjpeg)
        return true;
    return payload && payloadSize >= sizeof kStartCode &&
           std::memcmp(payload, kStartCode, sizeof kStartCode) == 0;
}

__KX_PICTURE_S__ *allocPicture(uint32_t width, uint32_t height)
{
    // Widened before multiplying, since the product of two 32-bit sizes can exceed 32 bits.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels > kMaxPicturePixels)
        return nullptr;
    const uint64_t lumaBytes = pixels;
    // Odd sizes round down per side, so the planes still fit the total: 5 x 3 needs 15 + 2 + 2 =
    // 19 bytes and 15 * 3 / 2 reserves 22.
    const uint64_t chromaBytes = uint64_t(width / 2) * (height / 2);
    const uint64_t total = sizeof(__KX_PICTURE_S__) + pixels * 3 / 2 + kPictureSpareBytes;
    auto *picture = static_cast<__KX_PICTURE_S__ *>(std::malloc(size_t(total)));
    if (!picture)
        return nullptr;
    // The planes are written by whoever fills the picture; only the record starts zeroed.
    std::memset(picture, 0, sizeof *picture);
    uint8_t *planes = reinterpret_cast<uint8_t *>(picture + 1);
    picture->Dec.Y = planes;
    // For 1920 x 1080, U starts 2073600 bytes after Y and V another 518400 bytes later.
    picture->Dec.U = planes + lumaBytes;
    picture->Dec.V = planes + lumaBytes + chromaBytes;
    picture->Dec.Width = width;
    picture->Dec.Height = height;
    picture->Dec.YStride = width;
    picture->Dec.UVStride = width / 2;
    return picture;
}

void freePicture(__KX_PICTURE_S__ *picture)
{
    if (!picture)
        return;
    if (picture->Dec.FrameRef) {
        AVFrame *frame = static_cast<AVFrame *>(picture->Dec.FrameRef);
        // Must run before the record is freed, because the frame pointer lives in it. FFmpeg takes
        // the pointer's address and nulls it, hence the local copy.
        av_frame_free(&frame);
    }
    std::free(picture);
}

} // namespace kxplay
