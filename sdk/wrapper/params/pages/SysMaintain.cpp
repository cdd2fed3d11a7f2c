// Message 525: the device's automatic maintenance (a periodic restart at a set time) and a few settings of
// its own user display. The user names and display flags are the device's to set; a save sends them back
// as the last query delivered them.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kUserNames = 16;
constexpr uint32_t kUserNameWidth = 32;

constexpr Field userName(const char *key, uint32_t index)
{
    return text(key, kUserNames + index * kUserNameWidth, kUserNameWidth).queryOnly();
}

constexpr Field kMaintain[] = {
    u8("time_0", 4),
    u8("time_1", 5),
    u8("time_2", 6),
    u8("automaintain", 8),
    u8("maintainperiod1", 9),
    u8("maintainperiod2", 10),
    u8("defaultuserid", 11),
    u8("EnabledUserList", 12).queryOnly(),
    u8("EnableUser", 13).queryOnly(),
    u8("TimeFormat", 14).queryOnly(),
    userName("UserName_0", 0),
    userName("UserName_1", 1),
    userName("UserName_2", 2),
    userName("UserName_3", 3),
    userName("UserName_4", 4),
    userName("UserName_5", 5),
    userName("UserName_6", 6),
    u8("IRLed", 272),
};

constexpr Page kSysMaintain = [] {
    Page p;
    p.message = 525;
    p.number = 525;
    p.form = Form::Fixed;
    p.mainSize = 400;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kMaintain;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SysMaintain, kSysMaintain)

} // namespace kxwrap
