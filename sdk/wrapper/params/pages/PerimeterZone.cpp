// Message 703: zone intrusion of every channel, the line-crossing page's element under its own number.
#include "PerimeterRows.h"

namespace kxwrap {
namespace {
constexpr ptable::Page kPerimeterZone = perimeterrows::page(703);
} // namespace

KX_PARAM_TABLE_PAGE(PerimeterZone, kPerimeterZone)

} // namespace kxwrap
