// Picture records: a decoded picture with the head of its frame and its own planes, in one block.
#pragma once
#include "kxplay.h"

#include <cstdint>

namespace kxplay {

/** Allocates a record for a width x height picture: zeroed head, planes Y, U, V tightly packed right
 *  behind the record (YStride = width, UVStride = (width + 1) / 2), luma 0 and chroma 128.
 *  Returns null when width or height is 0 or memory runs out. Free with FreePictureRecord. */
__KX_PICTURE_S__ *AllocPictureRecord(uint32_t width, uint32_t height);

/** Copies a decoded picture (three planes, or Y plus interleaved U/V, split here) into a new record with
 *  the given head. Returns null when the picture is empty or memory runs out. */
__KX_PICTURE_S__ *CopyPictureRecord(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture);

/** Wraps a decoder's picture in a record without copying it: the record holds the head and the plane
 *  pointers, and owns frameRef (a decoder frame from RefPicture, released with the record).
 *  Returns null when memory runs out (frameRef is released then). */
__KX_PICTURE_S__ *ReferencePictureRecord(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture,
                                         void *frameRef);

/** Releases a record and the decoder frame it holds (FrameRef), if any. Null is ignored. */
void FreePictureRecord(__KX_PICTURE_S__ *record);

/** Chroma plane size of a 4:2:0 picture: halves rounded up, so odd sizes keep their last column/row. */
inline uint32_t ChromaSize(uint32_t lumaSize)
{
    return (lumaSize + 1) / 2;
}

} // namespace kxplay
