#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace devsim {

/** One frame of the catalogue as a device sends it: 40-byte head and payload. */
struct CatalogueFrame
{
    std::vector<uint8_t> bytes;
    bool key;
    int64_t timeUs;
};

/** Walks the frames a channel recorded in [beginSec, endSec) (stream type 0), from the first key frame at or
 *  after beginSec, calling visit for each until it returns false. keyOnly skips the other frames. False when
 *  the channel's video cannot be had. */
bool walkCatalogue(int channel, int64_t beginSec, int64_t endSec, bool keyOnly,
                   const std::function<bool(const CatalogueFrame &)> &visit);

} // namespace devsim
