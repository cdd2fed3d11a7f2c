// Message 512: dynamic DNS (the service, its account, the host name registered). One 304-byte structure; the
// masks of the services the device offers and its P2P key are the device's to say.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kDdns[] = {
    text("HostName", 4, 36),
    text("UserName", 40, 36),
    text("UserPW", 76, 36).secret(),
    u32("DDNSUseFlag", 112).queryOnly(),
    u8("ServerAddr", 116),
    u8("UseDDNS", 117),
    u8("c112UseLoginFlag", 119),
    text("DDNSID", 120, 12),
    text("P2pKeyID", 132, 36).queryOnly(),
    u32("extendDDNS", 168).queryOnly(),
    u8("IpType", 172).guarded(),
    text("UserUrl", 176, 128).guarded(),
};

constexpr Page kNetDNS = [] {
    Page p;
    p.message = 512;
    p.number = 512;
    p.form = Form::Fixed;
    p.mainSize = 304;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kDdns;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NetDNS, kNetDNS)

} // namespace kxwrap
