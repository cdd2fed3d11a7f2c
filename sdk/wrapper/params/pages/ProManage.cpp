// Message 589: the custom stream protocols, each a named RTSP access pattern an IP channel may use when it
// is added: the channels using it and the type, transmission, port and path of its main and sub stream.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    u32("ProtocolMask", 4),
    u8("EnableSubStream", 8),
    text("ProtocolName", 12, 16),
    u32("MainPort", 28),
    u8("MainType", 32),
    u8("MainTransmisson", 33),
    text("MainSourcePath", 36, 120),
    u32("SubPort", 156),
    u8("SubType", 160),
    u8("SubTransmisson", 161),
    text("SubSourcePath", 164, 120),
};

constexpr Page kProManage = [] {
    Page p;
    p.message = 589;
    p.number = 589;
    p.elementSize = 284;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ProManage, kProManage)

} // namespace kxwrap
