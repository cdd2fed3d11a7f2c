// Message 838: the deterrence light and siren of every channel: light and siren settings, the detection
// region, a week schedule of half-hour slots and the few alarm actions the light carries.
#include "DetectRows.h"
#include "engine/AlarmLinkage.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 624;
constexpr uint32_t kMbRow = 13;
constexpr uint32_t kRegion = 400;
constexpr uint32_t kRegionBytes = 200;

// A slot counts by its bit 0 alone; a save writes each slot whole as 0 or 1.
constexpr Grid kFlood{"FloodLo", "FloodHi", 48, 1, 0, GridSave::Fill, 1};

constexpr Field kRectRegion[] = {object("RectRegion", kRegion, detectrows::kRectView).guarded()};

constexpr Field kElement[] = {
    u8("BrightTime", 8),
    u8("FloodLightMode", 9),
    u8("FloodLightValue", 10),
    u8("FloodLightSwitch", 11),
    u8("StrobeFrequency", 12),
    u8("MbRow", kMbRow).queryOnly(),
    u8("MbCol", 14).queryOnly(),
    u8("Sensitivity", 15),
    weekGrid("Flood", 16, kFlood),
    // The region is one area in two views; the save writes the one the queried grid size names.
    array("BlockRegion", kRegion, 1, kRegionBytes).queryOnly(),
    object("RectRegion", kRegion, detectrows::kRectView).queryOnly(),
    alarmOutTime(600),
    recordDelayTime(601),
    u8("EmailLink", 602),
    u8("RecordSwitch", 603),
    alarmOut(604),
    u8("SensitivityExNight", 605),
    u8("loudAlarmLink", 606),
    u8("SirenSwitch", 607),
    u8("SirenValue", 608),
    u8("SirenTime", 609),
    u8("ColorImageCtrl", 611),
};

bool rectangleGrid(uint8_t mbRow)
{
    return mbRow >= 200 && mbRow <= 202;
}

bool saveRegion(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    if (rectangleGrid(element[kMbRow]))
        return page.readInto(kRectRegion, entry, element, kSize);
    return detectrows::copyPrefix(page, entry, array("BlockRegion", kRegion, 1, kRegionBytes), element, kSize);
}

constexpr Page kFloodLight = [] {
    Page p;
    p.message = 838;
    p.number = 838;
    p.elementSize = kSize;
    p.element = kElement;
    p.hooks.afterEntry = saveRegion;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(FloodLight, kFloodLight)

} // namespace kxwrap
