// Message 709: access to a SIP video platform: the device's and the platform's identifiers, ports, the
// channels' identifiers and the registration period.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kSip[] = {
    text("device_name", 4, 128),
    text("passwd", 164, 64).secret(),
    text("device_id", 228, 32),
    text("channel_id", 260, 2048),
    itemArray("platform_ip", 2308, 1, 4),
    text("platform_id", 2324, 32),
    text("scenes_id", 2356, 32),
    i32("sip_port", 2388),
    i32("rtsp_port", 2392),
    u8("expire", 2396),
    i16("remotePort", 2398),
};

constexpr Page kSipPage = [] {
    Page p;
    p.message = 709;
    p.number = 709;
    p.mainSize = 2400;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSip;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(EPlatform, kSipPage)

} // namespace kxwrap
