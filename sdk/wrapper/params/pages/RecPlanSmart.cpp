// Message 585: the weekly schedule of smart recording per channel. A slot the schedule turns on gets every
// smart kind (bits 0 to 5); the query reads bit 0.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Grid kSmart{"SmartLo", "SmartHi", 48, 1, 0, GridSave::Fill, 0x3F};

constexpr Field kElement[] = {weekGrid("Smart", 8, kSmart)};

constexpr Page kRecPlanSmart = [] {
    Page p;
    p.message = 585;
    p.number = 585;
    p.elementSize = 392;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RecPlanSmart, kRecPlanSmart)

} // namespace kxwrap
