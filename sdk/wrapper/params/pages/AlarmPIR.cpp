// Message 723: PIR detection of every channel, the motion element's twin up to byte 280 (see
// DetectRows.h), then its own switches, the linkage and a detection line of eight points.
#include "DetectRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 472;
constexpr uint32_t kLine = 440;
constexpr uint32_t kPoints = 8;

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

constexpr Field kPoint[] = {u16("x", 0), u16("y", 2)};

constexpr Field kOwn[] = {
    u8("PIRFlag", 280).queryOnly(),
    u8("LightLinkage", 283),
    u8("LoudSpeaker", 284),
    u8("FtpVideoLink", 285),
    u8("CloudPicUpload", 286),
    u8("CloudVideoUpload", 287),
    records("DetectArea", kLine, kPoints, 4, kPoint).queryOnly(),
};

constexpr auto kElement = encoderows::joined(detectrows::kRows, kLinkage, kOwn);

// The line keeps the points past those sent.
bool saveEntry(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    if (!detectrows::saveRegion(page, entry, element, kSize))
        return false;
    return detectrows::copyPrefix(page, entry, records("DetectArea", kLine, kPoints, 4, kPoint), element, kSize);
}

constexpr Page kAlarmPIR = [] {
    Page p;
    p.message = 723;
    p.number = 723;
    p.elementSize = kSize;
    p.element = encoderows::fieldsOf(kElement);
    p.queryOne = true;
    p.hooks.afterOneObject = detectrows::refreshHeld;
    p.hooks.afterEntry = saveEntry;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmPIR, kAlarmPIR)

} // namespace kxwrap
