// Message 814: per channel, which alarm kinds move which PTZ cameras to which preset, and with the query a
// table of the presets each channel has (row = channel, column = preset - 1), so that a form offers only
// presets that exist. The table is the device's: a save sends the channel records alone.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kLinks = 32;
constexpr uint32_t kPresetRows = 256;

constexpr Field kElement[] = {
    u8("ChnSwitch", 8),
    u8("MotionLinkage", 9),
    u8("IOLinkage", 10),
    u8("PIRLinkage", 11),
    u8("IntelliLinkage", 12),
    array("AlarmLinkagePtzChn", 16, 1, kLinks),
    array("LinkagePtzPointIndex", 48, 1, kLinks),
    array("AlarmLinkPtzEnable", 80, 1, kLinks),
};

constexpr Field kMain[] = {
    array2D("NoChData", 8, 1, kPresetRows, 256, 256).queryOnly(),
};

constexpr Page kAlarmPtz = [] {
    Page p;
    p.message = 814;
    p.number = 814;
    p.mainSize = 8 + kPresetRows * 256;
    p.elementSize = 112;
    p.main = kMain;
    p.element = kElement;
    p.answer = Answer::ListAndMain;
    p.listKey = "AllChData";
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmPtz, kAlarmPtz)

} // namespace kxwrap
