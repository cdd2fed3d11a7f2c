// Message 861: sound detection of every channel: an alarm on a rise or a fall of the sound level, the
// audio input switch, a week schedule of half-hour slots and what the alarm sets off.
#include "engine/AlarmLinkage.h"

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
    alarmOut(14),
    alarmOutTime(15),
    u8("RecordSwitch", 16),
    recordDelayTime(17),
    u8("EmailLink", 18),
    u8("FtpUploadSwitch", 19),
    u8("AudioInputEnable", 20),
    buzzerMooTime(21),
    weekGrid("Sound", 24, kSound),
    recordChannelWords(408),
    showMessage(440),
    fullScreen(441),
    alarmOutManager(442),
    ftpVideoLink(459),
    cloudPicUpload(460),
    cloudVideoUpload(461),
};

constexpr Page kSoundAlarm = [] {
    Page p;
    p.message = 861;
    p.number = 861;
    p.elementSize = 664;
    p.element = kElement;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SoundAlarm, kSoundAlarm)

} // namespace kxwrap
