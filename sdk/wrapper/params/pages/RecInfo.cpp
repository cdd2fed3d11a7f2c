// Message 702: what each channel is recording now (status, kind, rate, resolution); read only. A channel
// the device does not have answers its position alone.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kPresent = 4;

constexpr Field kResolution[] = {u16("width", 16), u16("height", 18)};

constexpr Field present(const Field &row)
{
    return row.presentIf(kPresent, 4, 0xFFFFFFFFu);
}

constexpr Field kElement[] = {
    present(u8("RecStatus", 8)),
    present(u8("RecType", 9)),
    present(u8("Fps", 10)),
    present(u32("Bitrate", 12)),
    present(formatted("Resolution", "%d x %d", kResolution)),
    present(u8("RecStreamMode", 20)),
    present(u8("RecordSwitch", 21)),
};

void addChannelNumber(TablePage &page, size_t index, Json::Value &object)
{
    const uint8_t *e = index < page.elements().count() ? page.elements().at(index) : nullptr;
    if (e && (e[kPresent] | e[kPresent + 1] | e[kPresent + 2] | e[kPresent + 3]) != 0)
        object["ChnNo"] = Json::UInt(index);
}

// Status has no factory defaults: asked for them, the page answers the current values.
constexpr Page kRecInfo = [] {
    Page p;
    p.message = 702;
    p.number = 702;
    p.elementSize = 32;
    p.element = kElement;
    p.defaults = false;
    p.saveAll = false;
    p.hooks.afterObject = addChannelNumber;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RecInfo, kRecInfo)

} // namespace kxwrap
