// Message 599: the capture schedule of every channel, a week of half-hour slots whose bits say which
// triggers take pictures then (timed, motion, alarm input, analytics, PIR).
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSlots = 8;
constexpr uint32_t kSlotBytes = 7 * 48;
// Bits no trigger owns; a slot is rebuilt whole from the five triggers, so these never survive a save.
constexpr uint8_t kUnusedBits = 0x70;

constexpr Grid kNormal{"NormalLo", "NormalHi", 48, 1, 0, GridSave::Bit, 0};
constexpr Grid kMotion{"MotionLo", "MotionHi", 48, 1, 1, GridSave::Bit, 0};
constexpr Grid kAlarm{"AlarmLo", "AlarmHi", 48, 1, 2, GridSave::Bit, 0};
constexpr Grid kIntelligent{"IntelligentLo", "IntelligentHi", 48, 1, 3, GridSave::Bit, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 7, GridSave::Bit, 0};

constexpr Field kElement[] = {
    u8("PageBit", 392).queryOnly(),
    weekGrid("Normal", kSlots, kNormal),
    weekGrid("Motion", kSlots, kMotion),
    weekGrid("Alarm", kSlots, kAlarm),
    weekGrid("Intelligent", kSlots, kIntelligent),
    weekGrid("Pir", kSlots, kPir),
};

bool clearUnusedBits(TablePage &, size_t, const Json::Value &, uint8_t *element)
{
    for (uint32_t i = kSlots; i < kSlots + kSlotBytes; ++i)
        element[i] = uint8_t(element[i] & ~kUnusedBits);
    return true;
}

constexpr Page kCaptureJh = [] {
    Page p;
    p.message = 599;
    p.number = 599;
    p.elementSize = 396;
    p.element = kElement;
    p.hooks.afterEntry = clearUnusedBits;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(CaptureJh, kCaptureJh)

} // namespace kxwrap
