/*
 * Runs a whole elementary stream through the wrapper: a feeding loop first, then a drain loop for
 * pictures the decoder held back. Frames answered with kDecodeNoPicture count only in
 * stats.frames.
 */
#include "decoder/DecodeElementaryStream.h"

#include <vector>

namespace kxplay {

DecodeStreamStats DecodeElementaryStream(CElementaryStreamReader &reader, VideoDecodeWrapper &wrapper,
                                         const PictureVisitor &visit)
{
    DecodeStreamStats stats;
    std::vector<uint8_t> frame;
    __KX_DEC_FRAME_S__ picture{};
    while (reader.NextFrame(frame)) {
        ++stats.frames;
        auto *head = reinterpret_cast<__KX_FRAME_S__ *>(frame.data());
        const int ret = wrapper.DecodeVideoFrame(head, &picture, true);
        if (ret == kDecodeOk) {
            ++stats.pictures;
            // A refusal returns at once, without the drain, so the decoder keeps whatever it still
            // holds.
            if (!visit(picture, head))
                return stats;
        } else if (ret == kDecodeFailed) {
            ++stats.failed;
        } else if (ret == kDecodeNoResources) {
            ++stats.noResources;
        }
    }
    while (wrapper.DrainVideoFrame(&picture) == kDecodeOk) {
        ++stats.pictures;
        if (!visit(picture, nullptr))
            return stats;
    }
    return stats;
}

} // namespace kxplay
