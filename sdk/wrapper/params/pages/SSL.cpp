// Message 822: the device's HTTPS switch, port and which certificate it serves.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kHttps[] = {u32("HttpsType", 4), u8("HttpsSwitch", 8), u32("HttpsPort", 12)};

constexpr Page kSsl = [] {
    Page p;
    p.message = 822;
    p.number = 822;
    p.mainSize = 16;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kHttps;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SSL, kSsl)

} // namespace kxwrap
