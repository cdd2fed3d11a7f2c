// Message 570: the main-stream encoding of every channel (bit rate, frame rate, resolution, codec, audio),
// with the resolutions and rates each channel offers passed through as the device gives them.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Page kMainEncode = [] {
    Page p;
    p.message = 570;
    p.number = 570;
    p.elementSize = encoderows::kStreamElementSize;
    p.element = encoderows::fieldsOf(encoderows::kMainStreamElement);
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(MainEncode, kMainEncode)

} // namespace kxwrap
