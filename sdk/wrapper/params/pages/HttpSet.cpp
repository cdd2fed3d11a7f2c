// Message 804: event notification over HTTP: the server, its account, and per alarm type whether and what
// the device posts.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kAlarmMessage[] = {
    i8("AlarmType", 0),   i8("PostAlarmTime", 1),     i8("IntervalTime", 2),
    i8("AlarmEnable", 3), text("MessageInfo", 8, 80),
};

constexpr Field kHttp[] = {
    i8("Switch", 4),
    i8("CurAlarmType", 5),
    text("j6Name", 8, 32),
    text("j6URL", 40, 128),
    text("UserName", 168, 32),
    text("Password", 200, 32).secret(),
    records("data", 232, 9, 88, kAlarmMessage),
};

constexpr Page kHttpPage = [] {
    Page p;
    p.message = 804;
    p.number = 804;
    p.form = Form::Fixed;
    p.mainSize = 1028;
    p.request = Request::None;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kHttp;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(HttpSet, kHttpPage)

} // namespace kxwrap
