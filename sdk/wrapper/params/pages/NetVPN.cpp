// Message 872: the device's VPN client: server, transport, account, cipher and extra client options.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kVpn[] = {
    u8("VpnSwitch", 4),          u8("VpnTlsKeySwitch", 5),
    u8("VpnNetDev", 6),          u8("VpnProtocol", 7),
    u32("VpnPort", 8),           text("VpnServerIP", 16, 32),
    text("VpnUserName", 48, 32), text("VpnPassword", 80, 32).secret(),
    text("VpnCipher", 112, 16),  text("VpnAddOptions", 128, 256),
    u8("VpnCompLzo", 384),
};

constexpr Page kVpnPage = [] {
    Page p;
    p.message = 872;
    p.number = 872;
    p.mainSize = 392;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kVpn;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(NetVPN, kVpnPage)

} // namespace kxwrap
