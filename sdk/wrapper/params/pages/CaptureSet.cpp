// Message 598: the picture capture settings of every channel (timed and alarm capture, the stream and
// resolution the pictures come from, quality and file naming), with the resolutions the channel offers.
// The resolution choice, quality and file naming are written only when the save carries them: forms that
// show the switches alone must not reset them.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Three offered resolutions per stream, 12-byte records; a record of zeros is no resolution.
constexpr uint32_t kMainResolutions = 16;
constexpr uint32_t kSubResolutions = 52;
constexpr uint32_t kResolutionStride = 12;
constexpr uint32_t kResolutions = 3;

constexpr Field resolution(const char *key, uint32_t records, uint32_t at)
{
    return array(key, records + at, 2, kResolutions, kResolutionStride).queryOnly();
}

constexpr Field kElement[] = {
    u8("ChnEnable", 8),
    u8("ManualEnable", 9),
    u8("StreamType", 10),
    u8("NormalCapInterv", 11),
    u8("AlarmCapInterv", 12),
    u8("HideStreamType", 13).queryOnly(),
    u8("AlarmCapEncIndex", 14).guarded(),
    u8("AlarmCapQuality", 15).guarded(),
    resolution("MainResolutionWidth", kMainResolutions, 4),
    resolution("MainResolutionHeight", kMainResolutions, 6),
    resolution("SubResolutionWidth", kSubResolutions, 4),
    resolution("SubResolutionHeight", kSubResolutions, 6),
    text("FileName", 88, 64).guarded(),
    u8("FileMode", 152).guarded(),
    u8("PhotoSize", 153).guarded(),
};

constexpr Page kCaptureSet = [] {
    Page p;
    p.message = 598;
    p.number = 598;
    p.elementSize = 344;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(CaptureSet, kCaptureSet)

} // namespace kxwrap
