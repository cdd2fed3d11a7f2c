// Fisheye test pictures: a grid seen through an orthographic lens of 150 degrees, made by ffmpeg, and
// the first decoded picture of a stream.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fishtest {

constexpr int kFlatSide = 1280;          // the flat grid picture the lens looks at
constexpr double kGridStep = 80.0;       // grid spacing in the flat picture
constexpr double kLineHalfWidth = 3.0;   // lines are 6 flat pixels wide, centred on multiples of 80
constexpr double kFlatHalfFovDeg = 60.0; // the flat picture spans 120 degrees
constexpr double kLensEdgeDeg = 75.0;    // the lens circle's edge

/** Encodes `frames` H.264 pictures of side x side: white, black grid lines every 80 flat pixels, one
 *  through the middle column and one through the middle row. One key frame, or every frame a key frame
 *  (then a frame dropped on the way spoils no other). */
bool MakeFisheyeGrid(const std::string &path, int side, int frames, bool allKeyFrames = false);

/** A decoded picture that owns its planes. */
struct Picture
{
    std::vector<uint8_t> y, u, v;
    __KX_DEC_FRAME_S__ frame{};
};

/** Decodes the first picture of an H.264 elementary stream. */
bool DecodeFirst(const std::string &stream, Picture &out);

} // namespace fishtest
