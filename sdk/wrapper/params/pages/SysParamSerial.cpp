// Message 504: the settings of the device's serial port. One 12-byte structure; a save sends it whole, the
// keys it lacks as 0.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kSerial[] = {
    u8("Protocol", 4), u8("Baudrate", 5), u8("DataBit", 6),   u8("StopBit", 7),
    u8("Check", 8),    u8("KbSwitch", 9), u8("FlowCtrl", 10),
};

constexpr Page kSysParamSerial = [] {
    Page p;
    p.message = 504;
    p.number = 504;
    p.form = Form::Fixed;
    p.mainSize = 12;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kSerial;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SysParamSerial, kSysParamSerial)

} // namespace kxwrap
