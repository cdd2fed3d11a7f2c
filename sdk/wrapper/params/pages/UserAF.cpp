// Message 714: the focus behaviour of a motorised lens per channel. The device web pages read and write
// every channel; the live view's focus panel reads and changes one.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kElement[] = {
    u8("AFMode", 8),
    u8("PowerMode", 9),
    u8("TDNAFSwitch", 10),
};

void addChannel(TablePage &, int channel, Json::Value &object)
{
    object["chn"] = channel;
}

constexpr Page kUserAF = [] {
    Page p;
    p.message = 714;
    p.number = 714;
    p.elementSize = 32;
    p.element = kElement;
    p.defaults = false;
    p.channelKey = nullptr;
    p.queryOne = true;
    p.saveOne = true;
    p.hooks.afterOneObject = addChannel;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(UserAF, kUserAF)

} // namespace kxwrap
