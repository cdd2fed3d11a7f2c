// Message 591: the encoder's regions of interest, eight rectangles per stream (main, sub, mobile) encoded at
// a quality of their own.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kRegions = 8;
constexpr uint32_t kRegionsAt = 8;
constexpr uint32_t kRegionSize = 24;

constexpr Field kRegion[] = {
    u8("RoiIndex", 0).queryOnly(), u8("RoiSwitch", 1),   u8("IsAbsQp", 2),    u8("ROILevel", 3),
    u8("ROIBgFrameRate", 4),       u32("Rect_x", 8),     u32("Rect_y", 12),   u32("Rect_w", 16),
    u32("Rect_h", 20),
};

constexpr Field kElement[] = {
    u32("StreamType", 4),
    records("roi", kRegionsAt, kRegions, kRegionSize, kRegion),
    u8("Maxfps", 200),
};

// A region's number is its place, whatever the save says.
bool numberRegions(TablePage &, size_t, const Json::Value &, uint8_t *element)
{
    for (uint32_t j = 0; j < kRegions; ++j)
        element[kRegionsAt + j * kRegionSize] = uint8_t(j);
    return true;
}

constexpr Page kVideoRoi = [] {
    Page p;
    p.message = 591;
    p.number = 591;
    p.elementSize = 208;
    p.request = Request::ThreeStreams;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Data;
    p.element = kElement;
    p.hooks.afterEntry = numberRegions;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VideoRoi, kVideoRoi)

} // namespace kxwrap
