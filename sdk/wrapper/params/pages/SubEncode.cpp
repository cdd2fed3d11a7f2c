// Message 571: the sub-stream encoding of every channel, the main stream's keys without its AMR switch,
// resolution mode and audio codec, plus the stream's own switch.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kSubOwn[] = {u8("VideoSwitch", 116)};

constexpr auto kSubElement =
    encoderows::joined(encoderows::kStreamRows<0>, encoderows::kCapabilityRows<20>, kSubOwn);

constexpr Page kSubEncode = [] {
    Page p;
    p.message = 571;
    p.number = 571;
    p.elementSize = encoderows::kStreamElementSize;
    p.element = encoderows::fieldsOf(kSubElement);
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SubEncode, kSubEncode)

} // namespace kxwrap
