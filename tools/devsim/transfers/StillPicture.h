#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

enum class StillFormat
{
    Jpeg,
    Png
};

/** A small picture (a gradient that seed shifts) encoded with libavcodec; empty on failure. */
std::vector<uint8_t> stillPicture(StillFormat format, int width, int height, int seed);

/** bytes in base64, as the JSON answers carry pictures. */
std::string base64(const std::vector<uint8_t> &bytes);

/** Writes bytes to name in the media dump folder when one is set. */
void dumpStill(const std::string &name, const std::vector<uint8_t> &bytes);

} // namespace devsim
