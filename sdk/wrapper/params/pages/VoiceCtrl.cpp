// Message 581: the device's audio input and output levels and its audio coding.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kVoice[] = {
    u8("VoiceCtrl", 4),
    u8("MicInVolume", 5),
    u8("LineOutVolume", 6),
    u8("AdecEncoding", 7),
    u8("AudioSampleRate", 10),
    u8("AudioSampleEnable", 11).queryOnly(),
    u8("AdecEncodingSupport", 12).queryOnly(),
};

constexpr Page kVoiceCtrl = [] {
    Page p;
    p.message = 581;
    p.number = 581;
    p.mainSize = 24;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kVoice;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VoiceCtrl, kVoiceCtrl)

} // namespace kxwrap
