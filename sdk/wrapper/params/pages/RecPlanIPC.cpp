// Message 160825: a camera's weekly record schedule, kept in the recorder's schedule block (520) with the
// sound kind beside the four the recorder page shows. The save takes a flat shape (each kind's low and
// high keys as arrays of seven days) and, as every page of that block, reads the block again just before
// it writes, changing only its own five kind bits of each slot.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Grid kNormal{"NormalLo", "NormalHi", 48, 1, 0, GridSave::FlatBit, 0};
constexpr Grid kMotion{"MotionLo", "MotionHi", 48, 1, 1, GridSave::FlatBit, 0};
constexpr Grid kAlarm{"AlarmLo", "AlarmHi", 48, 1, 2, GridSave::FlatBit, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 7, GridSave::FlatBit, 0};
constexpr Grid kSound{"SoundLo", "SoundHi", 192, 4, 6, GridSave::FlatBit, 0};

constexpr Field kElement[] = {
    weekGrid("Normal", 348, kNormal), weekGrid("Motion", 348, kMotion), weekGrid("Alarm", 348, kAlarm),
    weekGrid("Pir", 348, kPir),       weekGrid("Sound", 732, kSound),
};

// The table answers a flat-saved kind flat; the query's shape is the nested one of the recorder page, seven
// day objects under the kind's key.
void nestDays(TablePage &page, size_t, Json::Value &object)
{
    for (const Field &row : page.layout().element) {
        const Grid &g = *row.grid;
        const Json::Value lo = object[g.lo], hi = object[g.hi];
        if (object.isMember(row.key) || !lo.isArray() || !hi.isArray())
            continue;
        Json::Value days(Json::arrayValue);
        for (Json::ArrayIndex d = 0; d < lo.size() && d < hi.size(); ++d) {
            Json::Value day(Json::objectValue);
            day[g.lo] = lo[d];
            day[g.hi] = hi[d];
            days.append(day);
        }
        object.removeMember(g.lo);
        object.removeMember(g.hi);
        object[row.key] = days;
    }
}

constexpr Page kRecPlanIPC = [] {
    Page p;
    p.message = 160825;
    p.number = 520;
    p.elementSize = 2268;
    p.element = kElement;
    p.sharedBlock = true;
    p.hooks.afterObject = nestDays;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RecPlanIPC, kRecPlanIPC)

} // namespace kxwrap
