// Message 724: reading a dial meter of each channel: the picture region it lies in and how its scale maps
// angles to values.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Degrees at the scale's start and per scale unit; the value at the start and per unit.
constexpr Field kElement[] = {
    i32("left", 8),
    i32("top", 12),
    i32("width", 16),
    i32("height", 20),
    i32("begangle", 24),
    i32("anglescale", 28),
    i32("initv", 32),
    i32("valuescale", 36),
    i8("Enable", 40),
};

constexpr Page kTypeMeterRecognition = [] {
    Page p;
    p.message = 724;
    p.number = 724;
    p.elementSize = 48;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(TypeMeterRecognition, kTypeMeterRecognition)

} // namespace kxwrap
