// FrameBuilder: frames with heads for tests, from real streams or made by hand.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

/** A frame as the player receives it: the 40-byte head followed by the payload. */
using Frame = std::vector<uint8_t>;

inline __KX_FRAME_S__ *HeadOf(Frame &frame)
{
    return reinterpret_cast<__KX_FRAME_S__ *>(frame.data());
}

/** A video frame with the given head fields around `payload`. */
Frame MakeVideoFrame(char type, int encodeType, uint32_t frameNo, const std::vector<uint8_t> &payload,
                     uint16_t width = 320, uint16_t height = 240);

/** Replaces the payload of a frame, keeping its head (FrameSize follows the new payload). */
void SetPayload(Frame &frame, const std::vector<uint8_t> &payload);

/** Every frame of an elementary stream file cut by the player's stream reader; `encodeType` 0 keeps the
 *  reader's default for the codec ("h264", "h265", "mjpeg"). */
std::vector<Frame> CutStream(const std::string &path, const std::string &codec, int encodeType = 0);

/** Payload of a slice that refers to a parameter set never sent: a frame libavcodec refuses. H.264
 *  (`hevc` false): an IDR (type 5) or non-IDR (type 1) slice naming picture parameter set 127; H.265:
 *  an IDR slice naming picture parameter set 0 of a stream that has none. */
std::vector<uint8_t> UndecodableSlice(bool hevc, bool idr);

} // namespace kxtest
