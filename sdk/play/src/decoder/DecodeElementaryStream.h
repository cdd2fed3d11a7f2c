// DecodeElementaryStream: every picture of an elementary stream, through the player's decode path.
#pragma once
#include "decoder/CElementaryStreamReader.h"
#include "decoder/VideoDecodeWrapper.h"

#include <functional>

namespace kxplay {

struct DecodeStreamStats
{
    uint32_t frames = 0;      // frames cut from the stream and fed
    uint32_t pictures = 0;    // pictures handed to the visitor
    uint32_t failed = 0;      // frames answered with kDecodeFailed
    uint32_t noResources = 0; // frames answered with kDecodeNoResources
};

/** Called for each picture in display order with the head of the frame fed last (null for pictures
 *  drained at the end). Returns false to stop. */
using PictureVisitor = std::function<bool(const __KX_DEC_FRAME_S__ &picture, const __KX_FRAME_S__ *head)>;

/** Feeds every frame of `reader` to `wrapper` with full decoding, then drains the decoder, handing each
 *  picture to `visit` until it returns false. */
DecodeStreamStats DecodeElementaryStream(CElementaryStreamReader &reader, VideoDecodeWrapper &wrapper,
                                         const PictureVisitor &visit);

} // namespace kxplay
