// Message 516: motion detection of every channel, also asked for one channel at a time. The detection
// area is a cell grid or four rectangles (see DetectRows.h); the alarm linkage follows.
#include "DetectRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 440;

constexpr Field kOwn[] = {
    u8("Pirflag", 280).queryOnly(),
    u8("SensitivityExNight", 281),
    u8("onlySDexit", 282).queryOnly(),
    sendToFtp(283),
    u8("LightLinkage", 284),
    u8("LoudSpeaker", 285),
    u8("Distance", 286),
    u8("PageBit", 287).queryOnly(),
    ftpVideoLink(288),
    cloudPicUpload(289),
    cloudVideoUpload(290),
    ftpUpload(291),
};

constexpr auto kElement = encoderows::joined(detectrows::kRows, detectrows::kLinkage, kOwn);

bool saveRegion(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    return detectrows::saveRegion(page, entry, element, kSize);
}

constexpr Page kAlarmMotion = detectrows::page(516, kSize, encoderows::fieldsOf(kElement), saveRegion);

} // namespace

KX_PARAM_TABLE_PAGE(AlarmMotion, kAlarmMotion)

} // namespace kxwrap
