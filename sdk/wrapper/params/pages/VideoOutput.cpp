// Message 807: a recorder's local video outputs (up to four, each with its resolution, split mode, sequence
// time and channel order) and its two spot outputs. The offered masks are the device's to say.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kOutputs = 4;

constexpr Field kOutput[] = {
    array("UseMask", 4, 4, kOutputs).queryOnly(),
    array("ResolutionMask", 20, 4, kOutputs).queryOnly(),
    array("SplitModeMask", 36, 4, kOutputs).queryOnly(),
    u32("OutputDevFlag", 52).queryOnly(),
    array("AutoSEQTime", 56, 4, kOutputs),
    array("SeqSplitMode", 72, 1, kOutputs),
    array("resolution", 76, 1, kOutputs),
    array("transparency", 80, 1, kOutputs),
    u8("HDMIOverscan", 84),
    u8("HideNCD", 85).guarded(),
    array("SpotOutSplitModeMode", 86, 1, 2),
    array("IsStaticMode", 88, 1, kOutputs),
    array("IsEnFullScreen", 92, 1, kOutputs),
    array("SpotPollFlag", 96, 4, 8),
    array2D("VideoIndex", 128, 1, kOutputs, 256, 256),
    array("SpotOutSplitModeMask", 1152, 4, 2),
    u8("IsSpot", 1160).guarded(),
};

constexpr Page kVideoOutput = [] {
    Page p;
    p.message = 807;
    p.number = 807;
    p.mainSize = 1216;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kOutput;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VideoOutput, kVideoOutput)

} // namespace kxwrap
