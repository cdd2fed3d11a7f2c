// Message 578: when the device mails which events. Per channel a byte a half-hour slot with a bit per kind;
// once per device the general event schedule, a whole byte a slot (0 or 1), answered in every channel's
// object and saved from the first. Two kinds report bit 5; the save writes it from "Pir" alone. Bit 7 and
// the bytes past the grids belong to the device and go back as queried.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Grid kMotion{"MotionLo", "MotionHi", 48, 1, 0, GridSave::Bit, 0};
constexpr Grid kAlarm{"AlarmLo", "AlarmHi", 48, 1, 1, GridSave::Bit, 0};
constexpr Grid kQelEvent{"EventLo", "EventHi", 48, 1, 2, GridSave::Bit, 0};
constexpr Grid kIntelli{"IntelliLo", "IntelliHi", 48, 1, 3, GridSave::Bit, 0};
constexpr Grid kQelAlarm1{"AlarmLo", "AlarmHi", 48, 1, 4, GridSave::Bit, 0};
constexpr Grid kQelAlarm2{"AlarmLo", "AlarmHi", 48, 1, 5, GridSave::None, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 5, GridSave::Bit, 0};
constexpr Grid kQelAlarm3{"AlarmLo", "AlarmHi", 48, 1, 6, GridSave::Bit, 0};
// The device schedule: bit 0 is read, the save writes the whole byte.
constexpr Grid kEvent{"EventLo", "EventHi", 48, 1, 0, GridSave::Fill, 1};

constexpr Field kElement[] = {
    weekGrid("Motion", 8, kMotion),         weekGrid("Alarm", 8, kAlarm),
    weekGrid("QELEvent", 8, kQelEvent),     weekGrid("Intelli", 8, kIntelli),
    weekGrid("QELAlarm1", 8, kQelAlarm1),   weekGrid("QELAlarm2", 8, kQelAlarm2),
    weekGrid("Pir", 8, kPir),               weekGrid("QELAlarm3", 8, kQelAlarm3),
};

// An entry 0 without "Event" keeps the device schedule rather than clearing it.
constexpr Field kMain[] = {
    weekGrid("Event", 4, kEvent).guarded(),
};

constexpr Page kEmailPlan = [] {
    Page p;
    p.message = 578;
    p.number = 578;
    p.mainSize = 1924;
    p.elementSize = 392;
    p.main = kMain;
    p.element = kElement;
    p.merge = MainMerge::IntoEveryObject;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(EmailPlan, kEmailPlan)

} // namespace kxwrap
