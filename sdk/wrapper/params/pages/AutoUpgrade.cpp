// Message 556: the device's automatic firmware upgrade switches, beside the device type and software
// version the upgrade is matched against (read only).
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kUpgrade[] = {
    u8("AutoUpgradeEnable", 4),
    u8("AutoUpgradePrompt", 5),
    text("DeviceType", 16, 36).queryOnly(),
    text("SoftwareVer", 52, 36).queryOnly(),
};

constexpr Page kAutoUpgrade = [] {
    Page p;
    p.message = 556;
    p.number = 556;
    p.form = Form::Fixed;
    p.mainSize = 88;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kUpgrade;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AutoUpgrade, kAutoUpgrade)

} // namespace kxwrap
