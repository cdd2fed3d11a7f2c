// Message 516: motion detection of every channel, also asked for one channel at a time. The detection
// area is a cell grid or four rectangles (see DetectRows.h); the alarm linkage follows.
#include "DetectRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 440;

constexpr Field kLinkage[] = {
    u8("SendEmail", 10),
    u8("BuzzerMooTime", 11),
    u32("RecordChannel", 12),
    u8("RecordDelayTime", 16),
    u8("Record", 17),
    u8("ShowMessage", 18),
    u8("FullScreen", 19),
    u8("AlarmOut", 54),
    u8("AlarmOutTime", 55),
    array("AlarmOutManager", 56, 1, 16).deviceCount("AlarmOutNum").guarded(),
    u8("FtpLink", 272),
    u8("PushSwitch", 273),
    u8("CloudNotify", 279),
    array("RecordChannel_EX", 312, 4, 8),
    array2D("AlarmOutManagerEx", 344, 1, 3, 32, 32),
};

constexpr Field kOwn[] = {
    u8("Pirflag", 280).queryOnly(),
    u8("SensitivityExNight", 281),
    u8("onlySDexit", 282).queryOnly(),
    u8("sendToFTP", 283),
    u8("LightLinkage", 284),
    u8("LoudSpeaker", 285),
    u8("Distance", 286),
    u8("PageBit", 287).queryOnly(),
    u8("FtpVideoLink", 288),
    u8("CloudPicUpload", 289),
    u8("CloudVideoUpload", 290),
    u8("FTPUpload", 291),
};

constexpr auto kElement = encoderows::joined(detectrows::kRows, kLinkage, kOwn);

bool saveRegion(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    return detectrows::saveRegion(page, entry, element, kSize);
}

constexpr Page kAlarmMotion = [] {
    Page p;
    p.message = 516;
    p.number = 516;
    p.elementSize = kSize;
    p.element = encoderows::fieldsOf(kElement);
    p.queryOne = true;
    p.hooks.afterOneObject = detectrows::refreshHeld;
    p.hooks.afterEntry = saveRegion;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmMotion, kAlarmMotion)

} // namespace kxwrap
