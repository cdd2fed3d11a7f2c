// Message 715: the live controls of a channel (live audio, flood light, siren, flashing light, line-out
// volume). The live view reads one channel, switches its light or siren and writes that channel back; the
// device web pages read every channel by a text query. There is no save of all channels.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// The 64-byte element; the buttons' bytes are the live view's to write, never queried.
constexpr Field kElement[] = {
    u32("IntCrossSwitch", 8),
    u8("PreviewAudioEnable", 12).queryOnly(),
    u8("FloodLightMode", 13),
    u8("FloodLightValue", 14),
    u8("AudioAlarmSwitch", 15),
    u8("FlashLight", 16),
    u8("LineOutVolume", 17),
    u8("FlashFrequency", 18).guarded(),
    u8("OperBtn", 22).saveOnly(),
    u8("SnapFlag", 23).saveOnly(),
};

constexpr Page kLiveParam = [] {
    Page p;
    p.message = 715;
    p.number = 715;
    p.elementSize = 64;
    p.channelKey = "chn";
    p.element = kElement;
    p.queryAll = false;
    p.queryText = true;
    p.queryOne = true;
    p.saveAll = false;
    p.saveOne = true;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(LiveParam, kLiveParam)

} // namespace kxwrap
