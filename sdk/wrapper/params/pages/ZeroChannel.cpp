// Message 601: the zero channel, one composed stream showing several channels in a split layout.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kZero[] = {
    text("ChnName", 4, 64),   u8("Position", 68), u8("fps", 69),       u8("resolution", 70),
    u8("zeroChnSwitch", 71),  u8("bitrate", 72),  u8("SplitMode", 73), u8("DwellTime", 74),
    array("ChnList", 80, 1, 256),
};

constexpr Page kZeroChannel = [] {
    Page p;
    p.message = 601;
    p.number = 601;
    p.mainSize = 352;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kZero;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ZeroChannel, kZeroChannel)

} // namespace kxwrap
