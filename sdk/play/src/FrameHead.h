// Reading and checking the 40-byte frame head, codec families, and picture records.
#pragma once
#include "kxplay.h"

#include <cstddef>
#include <cstdint>

namespace kxplay {

/** Decoder family of a video EncodeType. */
enum class VideoCodec
{
    None,
    H264,
    Mjpeg,
    H265Kit,
    H265
};

/** Copies the head at data (any alignment) into head. False when fewer than 40 bytes are there. */
bool readFrameHead(const void *data, size_t size, __KX_FRAME_S__ &head);

bool hasFrameTag(const __KX_FRAME_S__ &head);
/** 'I', 'P', 'V' or 'A'. */
bool isKnownFrameType(uint8_t frameType);
/** 'I', 'P' or 'V'. */
bool isVideoFrameType(uint8_t frameType);

/** A whole frame is there: a head with the tag and a known type, and its FrameSize payload bytes
 *  within size (more bytes behind it are allowed). */
bool isValidFrame(const void *data, size_t size);

/** The value that picks a decoder instance: 9 as 2, 10 as 8, every other value unchanged, so a
 *  stream switching between the two spellings keeps its decoder. */
uint8_t normalizedVideoEncodeType(uint8_t encodeType);
VideoCodec videoCodecOf(uint8_t encodeType);

/** FrameNo of the I frame a V frame refers to: FrameNo - RefDistance (modulo 2^32). */
uint32_t referencedIFrameNo(const __KX_FRAME_S__ &head);

/** Audio packets in the frame: FrameSize / PackLen; 0 when PackLen is 0. */
uint32_t audioPacketCount(const __KX_FRAME_S__ &head);

/** True when a video payload may go to its decoder: MJPEG (4, 5) needs nothing, every other codec
 *  a leading 00 00 00 01. */
bool hasRequiredStartCode(const __KX_FRAME_S__ &head, const uint8_t *payload, size_t payloadSize);

/** Allocates a picture record that owns its 4:2:0 planes: the record, then Y, U, V tightly packed
 *  (YStride = width, UVStride = width / 2) and 8 spare bytes, as one block. Head and the other Dec
 *  fields are zero, the pixel bytes not initialised. Returns NULL when there is no memory or the
 *  size is absurd. */
__KX_PICTURE_S__ *allocPicture(uint32_t width, uint32_t height);

/** Releases a picture record as one block; a decoder frame in Dec.FrameRef is released first.
 *  NULL is ignored. */
void freePicture(__KX_PICTURE_S__ *picture);

} // namespace kxplay
