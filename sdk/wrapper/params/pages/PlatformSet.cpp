// Message 529: the device's registration with a remote management platform.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Rows place each key at a byte offset, texts with a width: PlatAddr starts at 4 + 36 = 40 and
// ends where PlatPort begins, at 76.
constexpr Field kPlatform[] = {
    text("PlatPuid", 4, 36), text("PlatAddr", 40, 36), u32("PlatPort", 76),
    u8("PlatSelect", 80),    u8("PlatEnable", 81),     u8("PlatProtocol", 82),
};

constexpr Page kPlatformPage = [] {
    Page p;
    p.message = 529;
    p.number = 529;
    p.form = Form::Fixed;
    // Larger than the rows need: the last is byte 82, so bytes 83 to 87 have no key.
    p.mainSize = 88;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kPlatform;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(PlatformSet, kPlatformPage)

} // namespace kxwrap
