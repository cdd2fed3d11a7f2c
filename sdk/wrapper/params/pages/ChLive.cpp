// Message 573: the on-screen display of every channel (name and date-time positions and formats, a second
// name, the watermark, two multi-row texts and their colours). The web pages read and write every channel;
// the live view reads one.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSelector = 4;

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

// The element one channel's query delivered replaces the held elements it names, so the next save of every
// channel sends it back. From channel 32 on the selector names one channel by number; its low bits are no
// channel mask there.
void keepDelivered(TablePage &page, int, Json::Value &)
{
    const std::vector<uint8_t> &one = page.one();
    ElementList &held = page.elements();
    if (one.size() != held.elementSize() || one.size() < kSelector + 4)
        return;
    const uint32_t selector =
        uint32_t(one[kSelector] | one[kSelector + 1] << 8 | one[kSelector + 2] << 16 | one[kSelector + 3] << 24);
    if ((selector >> 16) == 0xFFFFu) {
        const uint32_t channel = selector & 0xFFFFu;
        if (channel >= 32 && channel < held.count())
            std::copy(one.begin(), one.end(), held.at(channel));
        return;
    }
    for (uint32_t channel = 0; channel < 32 && channel < held.count(); ++channel) {
        if (selector & (1u << channel))
            std::copy(one.begin(), one.end(), held.at(channel));
    }
}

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
