// Message 722: access to a national-standard video networking platform: the SIP server, the device's and
// its 64 channels' identifiers, the alarm identifier and the transport.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kGb[] = {
    u32("server_port", 4),
    text("server_ip", 8, 32),
    text("server_id", 40, 64),
    text("device_id", 104, 64),
    texts("channel_nvr_id", 168, 64, 64),
    text("pwd", 4264, 32).secret(),
    text("alarm_id", 4296, 32),
    u8("enableflag", 4328),
    u8("transprotocol", 4329),
    u32("local_port", 4332),
};

constexpr Page kGbPage = [] {
    Page p;
    p.message = 722;
    p.number = 722;
    p.form = Form::Fixed;
    p.mainSize = 4348;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kGb;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(GB28181, kGbPage)

} // namespace kxwrap
