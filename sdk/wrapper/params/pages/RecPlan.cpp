// Message 520: the weekly record schedule of every channel, five record kinds in half-hour slots, and the
// smart schedule's per-day resolutions and hours. The camera schedule page and the analytics schedule keep
// other bits of the same block, so a save reads the block again just before it writes and changes only
// this page's own fields and bits.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSmartEnable = 136;
constexpr uint32_t kScheduleMode = 137;
constexpr uint8_t kSmartMode = 1;

constexpr Grid kNormal{"NormalLo", "NormalHi", 48, 1, 0, GridSave::Bit, 0};
constexpr Grid kMotion{"MotionLo", "MotionHi", 48, 1, 1, GridSave::Bit, 0};
constexpr Grid kAlarm{"AlarmLo", "AlarmHi", 48, 1, 2, GridSave::Bit, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 7, GridSave::Bit, 0};
constexpr Grid kIntelligent{"IntelligentLo", "IntelligentHi", 192, 4, 0, GridSave::Bit, 0};

// The smart schedule's days, written only by a save in smart mode after a query that showed it on; a
// channel whose object lacked them keeps its bytes.
constexpr Field kSmartDays[] = {
    itemArray("SmartNormalResolution", 140, 1, 7).guarded(),
    itemArray("SmartAlarmResolution", 148, 1, 7).guarded(),
    itemArray("SmartNormalHour", 156, 4, 7, 0, Kind::Signed).guarded(),
    itemArray("SmartAlarmHour", 188, 4, 7, 0, Kind::Signed).guarded(),
};

constexpr Field smartDay(const Field &row)
{
    return row.queryOnly().presentIf(kSmartEnable, 1, 0xFF);
}

constexpr Field kElement[] = {
    u8("SmartScheduleEnable", kSmartEnable).queryOnly(),
    u8("ScheduleMode", kScheduleMode),
    u8("onlySDexit", 138).queryOnly(),
    u8("PageBit", 139).queryOnly(),
    smartDay(kSmartDays[0]),
    smartDay(kSmartDays[1]),
    smartDay(kSmartDays[2]),
    smartDay(kSmartDays[3]),
    itemArray("SubNormalHour", 220, 4, 7, 0, Kind::Signed),
    itemArray("SubMotionHour", 252, 4, 7, 0, Kind::Signed),
    weekGrid("Normal", 348, kNormal),
    weekGrid("Motion", 348, kMotion),
    weekGrid("Alarm", 348, kAlarm),
    weekGrid("Pir", 348, kPir),
    weekGrid("Intelligent", 732, kIntelligent),
};

// The page's smart flag (state()): whether the last query met a channel with the smart schedule on. Each
// query starts it over; until one has answered, the flag is unknown and a save leaves the device's byte.
constexpr uint32_t kFlagKnown = 2;
constexpr uint32_t kFlagSmart = 1;

std::string forgetSmartFlag(TablePage &page, bool)
{
    page.state() = 0;
    return std::string();
}

void noteSmartFlag(TablePage &page, size_t index, Json::Value &)
{
    if (index == 0)
        page.state() = kFlagKnown;
    if (index < page.elements().count() && page.elements().at(index)[kSmartEnable] != 0)
        page.state() |= kFlagSmart;
}

bool writeSmartSchedule(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    if (!(page.state() & kFlagKnown))
        return true;
    const bool smart = page.state() & kFlagSmart;
    element[kSmartEnable] = smart ? 1 : 0;
    if (!smart || element[kScheduleMode] != kSmartMode)
        return true;
    return page.readInto(kSmartDays, entry, element, page.layout().elementSize);
}

constexpr Page kRecPlan = [] {
    Page p;
    p.message = 520;
    p.number = 520;
    p.elementSize = 2268;
    p.element = kElement;
    p.sharedBlock = true;
    p.hooks.beforeQuery = forgetSmartFlag;
    p.hooks.afterObject = noteSmartFlag;
    p.hooks.afterEntry = writeSmartSchedule;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RecPlan, kRecPlan)

} // namespace kxwrap
