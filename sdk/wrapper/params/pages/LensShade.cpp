// Message 592: the lens occlusion alarm of every channel (raised when the lens is covered), its
// sensitivity and what the alarm sets off.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// One byte per alarm output from 56; "FtpVideoLink" follows at 73, so room for 17 whatever the device says.
constexpr uint32_t kAlarmOutputs = 17;

constexpr Field kElement[] = {
    u8("ODSwitch", 8),
    u8("Sensitivity", 9),
    u8("EmailLink", 10),
    u8("FtpLink", 11),
    u8("Alarmout", 12),
    u8("LatchTime", 13),
    u8("sendToFTP", 14),
    u8("RecordDelayTime", 15),
    u8("ShowMessage", 16),
    u8("FullScreen", 17),
    u8("RecordSwitch", 18),
    u8("BuzzerMooTime", 19),
    array("RecordChannel", 24, 4, 8),
    array("AlarmOutManager", 56, 1, kAlarmOutputs).deviceCount("AlarmOutNum"),
    u8("FtpVideoLink", 73),
    u8("CloudPicUpload", 74),
    u8("CloudVideoUpload", 75),
};

constexpr Page kLensShade = [] {
    Page p;
    p.message = 592;
    p.number = 592;
    p.elementSize = 88;
    p.element = kElement;
    p.defaults = false;
    p.channelKey = nullptr;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(LensShade, kLensShade)

} // namespace kxwrap
