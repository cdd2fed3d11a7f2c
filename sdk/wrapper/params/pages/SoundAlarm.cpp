// Message 861: sound detection of every channel: an alarm on a rise or a fall of the sound level, the
// audio input switch, a week schedule of half-hour slots and what the alarm sets off.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

// A slot counts by its bit 0 alone; a save writes each slot whole as 0 or 1.
constexpr Grid kSound{"SoundLo", "SoundHi", 48, 1, 0, GridSave::Fill, 1};

constexpr Field kElement[] = {
    u8("AudioAlarmSwitch", 8),
    u8("RiseSwitch", 9),
    u8("SoundIntensity", 10),
    u8("RiseSensitivity", 11),
    u8("DeclineSensitivity", 12),
    u8("DeclineSwitch", 13),
    u8("AlarmOut", 14),
    u8("AlarmOutTime", 15),
    u8("RecordSwitch", 16),
    u8("RecordDelayTime", 17),
    u8("EmailLink", 18),
    u8("FtpUploadSwitch", 19),
    u8("AudioInputEnable", 20),
    u8("BuzzerMooTime", 21),
    weekGrid("Sound", 24, kSound),
    array("RecordChannel", 408, 4, 8),
    u8("ShowMessage", 440),
    u8("FullScreen", 441),
    array("AlarmOutManager", 442, 1, 16).deviceCount("AlarmOutNum"),
    u8("FtpVideoLink", 459),
    u8("CloudPicUpload", 460),
    u8("CloudVideoUpload", 461),
};

// A device without alarm outputs has no entries to show; the save then keeps the bytes as queried.
void dropEmptyOutputs(TablePage &page, size_t, Json::Value &object)
{
    if (page.login("AlarmOutNum") == 0)
        object.removeMember("AlarmOutManager");
}

constexpr Page kSoundAlarm = [] {
    Page p;
    p.message = 861;
    p.number = 861;
    p.elementSize = 664;
    p.element = kElement;
    p.hooks.afterObject = dropEmptyOutputs;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SoundAlarm, kSoundAlarm)

} // namespace kxwrap
