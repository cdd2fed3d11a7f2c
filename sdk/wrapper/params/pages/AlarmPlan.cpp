// Message 716: the weekly schedule of the alarm outputs per channel, one byte a half-hour slot with a bit for
// each of eight kinds. Every kind names its day masks "AlarmLo"/"AlarmHi"; the kind's own array ("Alarm1" to
// "Alarm8") tells them apart, so a save reads each kind's masks from its array only.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Grid kindGrid(uint32_t bit)
{
    return Grid{"AlarmLo", "AlarmHi", 48, 1, bit, GridSave::Bit, 0};
}

constexpr Grid kKinds[] = {kindGrid(0), kindGrid(1), kindGrid(2), kindGrid(3),
                           kindGrid(4), kindGrid(5), kindGrid(6), kindGrid(7)};

constexpr Field kElement[] = {
    weekGrid("Alarm1", 8, kKinds[0]), weekGrid("Alarm2", 8, kKinds[1]), weekGrid("Alarm3", 8, kKinds[2]),
    weekGrid("Alarm4", 8, kKinds[3]), weekGrid("Alarm5", 8, kKinds[4]), weekGrid("Alarm6", 8, kKinds[5]),
    weekGrid("Alarm7", 8, kKinds[6]), weekGrid("Alarm8", 8, kKinds[7]),
};

constexpr Page kAlarmPlan = [] {
    Page p;
    p.message = 716;
    p.number = 716;
    p.elementSize = 392;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmPlan, kAlarmPlan)

} // namespace kxwrap
