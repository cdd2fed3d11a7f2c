// Message 566: line crossing of every channel (the rule element of PerimeterRows.h).
#include "PerimeterRows.h"

namespace kxwrap {
namespace {
constexpr ptable::Page kPerimeterLine = perimeterrows::page(566);
} // namespace

KX_PARAM_TABLE_PAGE(PerimeterLine, kPerimeterLine)

} // namespace kxwrap
