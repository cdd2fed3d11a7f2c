// Message 573: the on-screen display of every channel (name and date-time positions and formats, a second
// name, the watermark, two multi-row texts and their colours). The web pages read and write every channel;
// the live view reads one.
#include "HeldElements.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    u16("ChnNamePos_X", 8),
    u16("ChnNamePos_Y", 10),
    u16("DateTimePos_X", 12),
    u16("DateTimePos_Y", 14),
    text("ChnName", 16, 40),
    u8("ChnNameFlag", 56),
    u8("PreviewTimeFlag", 57),
    bitsOf("TimeMode", 58, 1, 0, 4),
    bitsOf("DateMode", 58, 1, 4, 4),
    u8("FlickerCtrl", 59),
    u8("DisplayRule", 60),
    u8("Covert", 61),
    u8("Transparent", 62),
    u8("RecTimeFlag", 63),
    u8("AHD_QESwitch", 64),
    u8("NewNameFlag", 65).queryOnly(),
    u8("ChnName2Enable", 66).queryOnly(),
    u8("NewOsdLenEnable", 67).queryOnly(),
    u8("NewChNameStrlen", 68).queryOnly(),
    u8("ShowLiveFpsFlag", 70).guarded(),
    u8("signalStrength", 71).guarded(),
    text("NewChName", 72, 128),
    u16("ChnNamePosX2", 200),
    u16("ChnNamePosY2", 202),
    u16("WaterMaskPosX", 204),
    u16("WaterMaskPosY", 206),
    u8("ShowChnNameFlag2", 208),
    text("ChnName2", 216, 40),
    u32("MulitRowOsdPosX", 256),
    u32("MulitRowOsdPosY", 260),
    texts("MulitRowOsdContent", 264, 64, 11),
    u8("ShowMulitRowOsdEnable", 968).queryOnly(),
    u8("ShowMulitRowOsdFlag", 969),
    u8("TypeAlignment", 970),
    u8("WaterMark", 971),
    u8("FontSize", 972),
    texts("MulitRowOsdContent2", 976, 64, 9),
    array2D("ColorArr", 1552, 1, 4, 4, 4),
};

constexpr Page kChLive = [] {
    Page p;
    p.message = 573;
    p.number = 573;
    p.elementSize = 1696;
    p.element = kElement;
    p.refusedDefaults = true;
    p.queryOne = true;
    p.hooks.afterOneObject = keepDelivered;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ChLive, kChLive)

} // namespace kxwrap
