// Message 701: an overview of every channel (name, state, a one-line summary of each stream, motion and
// privacy-zone state); read only. A channel the device does not have answers its position alone.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kPresent = 4;
constexpr uint32_t kStreamFlags = 10;

constexpr Field present(const Field &row)
{
    return row.presentIf(kPresent, 4, 0xFFFFFFFFu);
}

// Stream s: width at 48 + 2s, height at 56 + 2s, bit rate at 64 + 4s, frame rate at 80 + s.
constexpr Field kMain[] = {u16("w", 48), u16("h", 56), u8("fps", 80), i32("kbps", 64)};
constexpr Field kSub[] = {u16("w", 50), u16("h", 58), u8("fps", 81), i32("kbps", 68)};
constexpr Field kMobile[] = {u16("w", 52), u16("h", 60), u8("fps", 82), i32("kbps", 72)};
constexpr char kStreamFormat[] = "%d x %d,%dFps,%dKbps";
constexpr const char *kStreams[] = {"Mainstream", "Substream", "Mobilestream"};

constexpr Field kElement[] = {
    present(u8("ChnStatus", 8)),
    present(bitsOf("MotionDetection", 9, 1, 0, 1)),
    present(bitsOf("PrivacyZone", 9, 1, 1, 1)),
    present(text("ChnAlias", 12, 36)),
    present(formatted(kStreams[0], kStreamFormat, kMain)),
    present(formatted(kStreams[1], kStreamFormat, kSub)),
    present(formatted(kStreams[2], kStreamFormat, kMobile)),
    present(u8("NewChnAliasFlag", 95)),
    present(text("ExtendChnAliasMask", 96, 64)),
};

// A stream the channel does not send reads as 0, not as a summary of zeros.
void streamsAndNumber(TablePage &page, size_t index, Json::Value &object)
{
    if (index >= page.elements().count())
        return;
    const uint8_t *e = page.elements().at(index);
    if ((e[kPresent] | e[kPresent + 1] | e[kPresent + 2] | e[kPresent + 3]) == 0)
        return;
    object["ChnNo"] = Json::Int(index);
    for (unsigned s = 0; s < 3; ++s) {
        if (!(e[kStreamFlags] & (1u << s)))
            object[kStreams[s]] = 0;
    }
}

// A status page: asked for defaults it answers the current values.
constexpr Page kChnInfo = [] {
    Page p;
    p.message = 701;
    p.number = 701;
    p.elementSize = 160;
    p.element = kElement;
    p.defaults = false;
    p.saveAll = false;
    p.hooks.afterObject = streamsAndNumber;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ChnInfo, kChnInfo)

} // namespace kxwrap
