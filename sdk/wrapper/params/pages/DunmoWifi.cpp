// Message 717: the Wi-Fi channel and region of the device's wireless module.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kWifi[] = {
    u32("channel", 4),
    u8("region", 16),
    text("wifiVersion", 17, 39).queryOnly(),
};

constexpr Page kWifiPage = [] {
    Page p;
    p.message = 717;
    p.number = 717;
    p.form = Form::Fixed;
    p.mainSize = 56;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kWifi;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(DunmoWifi, kWifiPage)

} // namespace kxwrap
