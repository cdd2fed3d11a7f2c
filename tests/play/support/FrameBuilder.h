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

/** Payload of an H.264 slice that refers to a picture parameter set never sent: a frame libavcodec
 *  refuses. `idr` chooses an IDR slice (type 5) over a non-IDR one (type 1). */
std::vector<uint8_t> UndecodableH264Slice(bool idr);

} // namespace kxtest
