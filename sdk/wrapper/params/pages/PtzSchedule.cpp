// Message 868: per channel a week of half-hour slots for eight PTZ tasks (a slot word's bit b is task b),
// the time the camera returns to its position and the cruise switch.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Task 0 writes each slot word whole, so the word's bits above the eight tasks go back as 0; the others
// then add their bit.
constexpr Grid kTask0{"PTZLo", "PTZHi", 192, 4, 0, GridSave::Fill, 1};
constexpr Grid kTask1{"PTZLo", "PTZHi", 192, 4, 1, GridSave::Bit, 0};
constexpr Grid kTask2{"PTZLo", "PTZHi", 192, 4, 2, GridSave::Bit, 0};
constexpr Grid kTask3{"PTZLo", "PTZHi", 192, 4, 3, GridSave::Bit, 0};
constexpr Grid kTask4{"PTZLo", "PTZHi", 192, 4, 4, GridSave::Bit, 0};
constexpr Grid kTask5{"PTZLo", "PTZHi", 192, 4, 5, GridSave::Bit, 0};
constexpr Grid kTask6{"PTZLo", "PTZHi", 192, 4, 6, GridSave::Bit, 0};
constexpr Grid kTask7{"PTZLo", "PTZHi", 192, 4, 7, GridSave::Bit, 0};

constexpr uint32_t kWeek = 8;

constexpr Field kElement[] = {
    weekGrid("PTZ0", kWeek, kTask0),
    weekGrid("PTZ1", kWeek, kTask1),
    weekGrid("PTZ2", kWeek, kTask2),
    weekGrid("PTZ3", kWeek, kTask3),
    weekGrid("PTZ4", kWeek, kTask4),
    weekGrid("PTZ5", kWeek, kTask5),
    weekGrid("PTZ6", kWeek, kTask6),
    weekGrid("PTZ7", kWeek, kTask7),
    u32("Recovertime", 1544),
    u8("CruiseSwhich", 1548),
};

constexpr Page kPtzSchedule = [] {
    Page p;
    p.message = 868;
    p.number = 868;
    p.elementSize = 1560;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(PtzSchedule, kPtzSchedule)

} // namespace kxwrap
