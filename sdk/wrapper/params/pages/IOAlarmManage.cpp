// Message 818: the device's 16 alarm sensors, their names and whether each takes part in dispatching.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSensors = 16;

constexpr Field kMain[] = {
    u32("DispatchedFlag", 4),
    array("ChangeDispatched", 16, 1, kSensors),
    texts("SensorName", 32, 64, kSensors),
};

// The device has no factory-default answer for this block: asked for defaults, the page reads the current.
constexpr Page kIOAlarmManage = [] {
    Page p;
    p.message = 818;
    p.number = 818;
    p.form = Form::Fixed;
    p.mainSize = 1056;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMain;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(IOAlarmManage, kIOAlarmManage)

} // namespace kxwrap
