// Message 548: the device's RTSP server (port, authentication, account, anonymous access). The network page
// edits the same block (its port fields), so a save reads the block again and changes only these rows.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// Bytes 84..87 (the external RTSP port) belong to the network page and are never written here.
constexpr Field kRtsp[] = {
    u32("RtspPort", 4),
    u32("enAuthMode", 8),
    u32("RtspEnable", 12),
    text("RtspUserName", 16, 32),
    text("RtspPassword", 48, 32).secret(),
    u8("Checkflag", 80),
    u8("anonymousLogin", 81),
    u8("IpEyeEnable", 82),
};

constexpr Page kRtspPage = [] {
    Page p;
    p.message = 548;
    p.number = 548;
    p.form = Form::Fixed;
    p.mainSize = 88;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kRtsp;
    p.sharedBlock = true;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(RTSP, kRtspPage)

} // namespace kxwrap
