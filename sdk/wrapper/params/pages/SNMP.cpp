// Message 825: the device's SNMP agent: ports, version, communities, trap destination and two SNMPv3 users.
// Communities and user passwords are credentials: answered masked, written only when a new one is given.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kUser[] = {
    u8("Authentication", 0),
    i8("EncryptedType", 1),
    text("Username", 8, 16),
    text("AuthenticationPassword", 24, 16).secret(),
    text("EncryptedPassword", 40, 16).secret(),
};

constexpr Field kSnmp[] = {
    u32("SnmpPort", 4),
    u32("Trapport", 8),
    u8("SnmpEnable", 12).guarded(),
    u8("SnmpVersions", 81),
    array("Mac", 82, 1, 6),
    text("readcommunity", 88, 16).secret(),
    text("writecommunity", 104, 16).secret(),
    text("TrapIPAddr", 120, 32),
    text("IpcIp", 152, 32),
    object("UserR", 184, kUser),
    object("UserRW", 240, kUser),
};

constexpr Page kSnmpPage = [] {
    Page p;
    p.message = 825;
    p.number = 825;
    p.mainSize = 296;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSnmp;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SNMP, kSnmpPage)

} // namespace kxwrap
