// Message 723: PIR detection of every channel, the motion element's twin up to byte 280 (see
// DetectRows.h), then its own switches, the linkage and a detection line of eight points.
#include "DetectRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 472;
constexpr uint32_t kLine = 440;
constexpr uint32_t kPoints = 8;

constexpr Field kPoint[] = {u16("x", 0), u16("y", 2)};

constexpr Field kOwn[] = {
    u8("PIRFlag", 280).queryOnly(),
    u8("LightLinkage", 283),
    u8("LoudSpeaker", 284),
    ftpVideoLink(285),
    cloudPicUpload(286),
    cloudVideoUpload(287),
    records("DetectArea", kLine, kPoints, 4, kPoint).queryOnly(),
};

constexpr auto kElement = encoderows::joined(detectrows::kRows, detectrows::kLinkage, kOwn);

// The line keeps the points past those sent.
bool saveEntry(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    if (!detectrows::saveRegion(page, entry, element, kSize))
        return false;
    return detectrows::copyPrefix(page, entry, records("DetectArea", kLine, kPoints, 4, kPoint), element,
                                  kSize);
}

constexpr Page kAlarmPIR = detectrows::page(723, kSize, encoderows::fieldsOf(kElement), saveEntry);

} // namespace

KX_PARAM_TABLE_PAGE(AlarmPIR, kAlarmPIR)

} // namespace kxwrap
