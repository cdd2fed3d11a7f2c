// Message 819: IEEE 802.1X port authentication of the device's network port.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kDot1x[] = {
    u8("Ieee8021xSwitch", 4),
    u32("EapolVersion", 36),
    text("EapId", 40, 32),
    text("Password", 72, 32).secret(),
};

constexpr Page kDot1xPage = [] {
    Page p;
    p.message = 819;
    p.number = 819;
    p.mainSize = 104;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kDot1x;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(IEEEX, kDot1xPage)

} // namespace kxwrap
