// Message 708: which analytics functions and linkage actions each channel uses, read before an analytics
// page is saved so the web pages can refuse settings that conflict. Read only; always the current values.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    u32("FunSwitchDisplay", 8), u32("RecordDisplay", 12), u32("EmailDisplay", 16),
    u32("AlarmOutDisplay", 20), u32("AlramDisplay", 24),  u32("InCountDisplay", 28),
    u32("OutCountDisplay", 32), u8("SceneDisplay", 36),   u8("CloudVideoIsUsed", 37),
};

constexpr Page kShowIntell = [] {
    Page p;
    p.message = 708;
    p.number = 708;
    p.elementSize = 288;
    p.element = kElement;
    p.defaults = false;
    p.saveAll = false;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ShowIntell, kShowIntell)

} // namespace kxwrap
