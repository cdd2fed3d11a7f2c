// Message 597: the analogue channels with their names; the caller switches each one's state. The device
// answers an element for every channel, of which only the first AnalogChNum are analogue.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    text("ChnName", 8, 20).queryOnly(),
    u8("Status", 28),
    u8("NewNameFlag", 31).queryOnly(),
    text("ExtendChnNameMask", 32, 64).queryOnly(),
};

constexpr Page kAnalogCh = [] {
    Page p;
    p.message = 597;
    p.number = 597;
    p.elementSize = 96;
    p.element = kElement;
    p.countKey = "AnalogChNum";
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AnalogCh, kAnalogCh)

} // namespace kxwrap
