// Message 866: the weekly FTP upload schedule per channel, one byte a half-hour slot with a bit per kind of
// upload; bits 5 to 7 belong to the device and go back as queried.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Grid kNormal{"NormalLo", "NormalHi", 48, 1, 0, GridSave::Bit, 0};
constexpr Grid kMotion{"MotionLo", "MotionHi", 48, 1, 1, GridSave::Bit, 0};
constexpr Grid kAlarm{"AlarmLo", "AlarmHi", 48, 1, 2, GridSave::Bit, 0};
constexpr Grid kPir{"PirLo", "PirHi", 48, 1, 3, GridSave::Bit, 0};
constexpr Grid kIntelligent{"IntelligentLo", "IntelligentHi", 48, 1, 4, GridSave::Bit, 0};

constexpr Field kElement[] = {
    weekGrid("Normal", 8, kNormal), weekGrid("Motion", 8, kMotion), weekGrid("Alarm", 8, kAlarm),
    weekGrid("Pir", 8, kPir),       weekGrid("Intelligent", 8, kIntelligent),
};

constexpr Page kFtpPlan = [] {
    Page p;
    p.message = 866;
    p.number = 866;
    p.elementSize = 392;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(FtpPlan, kFtpPlan)

} // namespace kxwrap
