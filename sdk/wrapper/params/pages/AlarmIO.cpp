// Message 518: each alarm input's contact type and what its alarm sets off. IP cameras keep the same block
// under parameter number 531; the login says which at every query, and the save sends what that query held.
#include "engine/AlarmLinkage.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kCameraKind = 4; // bits 8-11 of the login's HighType

// A single output is driven by "AlarmOut" alone: the per-output bytes exist only from two outputs on, and
// a device with one keeps its byte as it holds it.
constexpr Field kElement[] = {
    u32("StructSize", 0).queryOnly(),
    u8("IoAlarmSet", 8),
    alarmOut(9),
    alarmOutTime(10),
    buzzerMooTime(11),
    recordChannel(12),
    recordDelayTime(16),
    showMessage(17),
    sendEmail(18),
    fullScreen(19),
    alarmOutManager(20, 2),
    record(36),
    u8("AlarmIO", 37),
    ftpLink(38),
    cloudNotify(39, "j6CloudNotify").guarded(),
    recordChannelEx(40),
    pushSwitch(72),
    sendToFtp(73),
    ftpVideoLink(74),
    cloudPicUpload(75),
    cloudVideoUpload(76),
    ftpUpload(77),
};

const Page *chooseByKind(TablePage &page);

constexpr Page layoutFor(uint32_t number)
{
    Page p;
    p.message = 518;
    p.number = number;
    p.elementSize = 136;
    p.element = kElement;
    p.hooks.choose = chooseByKind;
    return p;
}

constexpr Page kCameraLayout = layoutFor(531);
constexpr const Page *kOtherLayouts[] = {&kCameraLayout};
constexpr Page kAlarmIO = [] {
    Page p = layoutFor(518);
    p.alternatives(kOtherLayouts);
    return p;
}();

const Page *chooseByKind(TablePage &page)
{
    return ((page.login("HighType") >> 8) & 0xF) == kCameraKind ? &kCameraLayout : &kAlarmIO;
}

} // namespace

KX_PARAM_TABLE_PAGE(AlarmIO, kAlarmIO)

} // namespace kxwrap
