// Message 713: the recorder's built-in network switch: its IPv4 settings, its mode and how each of its
// ports transmits (the device's to report, not to set).
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kSwitch[] = {
    array("IPAddr", 4, 1, 4),   array("NetMask", 8, 1, 4),
    array("GateWay", 12, 1, 4), array("TransmissionMode", 16, 1, 16).queryOnly(),
    u8("SwitchMode", 32),
};

constexpr Page kSwitchPage = [] {
    Page p;
    p.message = 713;
    p.number = 713;
    p.mainSize = 48;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSwitch;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SwitchSet, kSwitchPage)

} // namespace kxwrap
