// What an alarm sets off (outputs, buzzer, recording, messages, uploads, PTZ): the same keys recur in every
// alarm and analytics page at the page's own offsets, so each key is built here once and a page lists it at
// its offset. The keys keep their device meaning; the pages pass the values through.
#pragma once
#include "ParamTable.h"

namespace kxwrap {
namespace ptable {

/** Alarm outputs one element holds room for; a device claiming more is read and written no further. */
constexpr uint32_t kAlarmOutputs = 16;
/** Channels a linkage mask or a per-channel PTZ table covers. */
constexpr uint32_t kLinkChannels = 256;

// ---- switches and times, one byte each ----

constexpr Field alarmOut(uint32_t at)
{
    return u8("AlarmOut", at);
}
/** 0 10 s, 1 20 s, 2 40 s, 3 60 s. */
constexpr Field alarmOutTime(uint32_t at)
{
    return u8("AlarmOutTime", at);
}
/** 0 off, 1 10 s, 2 20 s, 3 40 s, 4 60 s. */
constexpr Field buzzerMooTime(uint32_t at)
{
    return u8("BuzzerMooTime", at);
}
constexpr Field fullScreen(uint32_t at)
{
    return u8("FullScreen", at);
}
constexpr Field record(uint32_t at)
{
    return u8("Record", at);
}
/** 0 30 s, 1 1 min, 2 2 min, 3 5 min. */
constexpr Field recordDelayTime(uint32_t at)
{
    return u8("RecordDelayTime", at);
}
constexpr Field sendEmail(uint32_t at)
{
    return u8("SendEmail", at);
}
constexpr Field showMessage(uint32_t at)
{
    return u8("ShowMessage", at);
}
constexpr Field ftpLink(uint32_t at)
{
    return u8("FtpLink", at);
}
constexpr Field sendToFtp(uint32_t at)
{
    return u8("sendToFTP", at);
}
constexpr Field ftpVideoLink(uint32_t at)
{
    return u8("FtpVideoLink", at);
}
constexpr Field ftpUpload(uint32_t at)
{
    return u8("FTPUpload", at);
}
constexpr Field pushSwitch(uint32_t at)
{
    return u8("PushSwitch", at);
}
/** Some pages name it "j6CloudNotify". */
constexpr Field cloudNotify(uint32_t at, const char *key = "CloudNotify")
{
    return u8(key, at);
}
constexpr Field cloudPicUpload(uint32_t at)
{
    return u8("CloudPicUpload", at);
}
constexpr Field cloudVideoUpload(uint32_t at)
{
    return u8("CloudVideoUpload", at);
}

// ---- channels recorded ----

/** Channels 0..31, bit n for channel n. */
constexpr Field recordChannel(uint32_t at)
{
    return u32("RecordChannel", at);
}
/** Channels 32..287 beside recordChannel: bit b of word k for channel 32 (k + 1) + b. */
constexpr Field recordChannelEx(uint32_t at)
{
    return array("RecordChannel_EX", at, 4, 8);
}
/** All 256 channels in eight words: bit b of word k for channel 32 k + b. */
constexpr Field recordChannelWords(uint32_t at)
{
    return array("RecordChannel", at, 4, kLinkChannels / 32);
}
/** All 256 channels in 32 bytes: bit b of byte k for channel 8 k + b. */
constexpr Field recordChannelBytes(uint32_t at)
{
    return array("RecordChannel", at, 1, kLinkChannels / 8);
}

// ---- alarm outputs driven ----

/** One byte per alarm output (1 driven), as many as the device has. Pages differ in when the key exists:
 *  `atLeast` outputs (1 for most; 2 where a single output is driven by "AlarmOut" alone). */
constexpr Field alarmOutManager(uint32_t at, uint8_t atLeast = 1, uint32_t room = kAlarmOutputs)
{
    return array("AlarmOutManager", at, 1, room).deviceCount("AlarmOutNum", atLeast);
}
/** As alarmOutManager, each entry an object {"item": value}. */
constexpr Field alarmOutManagerItems(uint32_t at, uint8_t atLeast = 1, uint32_t room = kAlarmOutputs)
{
    return itemArray("AlarmOutManager", at, 1, room).deviceCount("AlarmOutNum", atLeast);
}
/** Three kinds of channel outputs, each a 256-channel mask of 32 bytes, row r at at + 32 r. */
constexpr Field alarmOutManagerEx(uint32_t at)
{
    return array2D("AlarmOutManagerEx", at, 1, 3, kLinkChannels / 8, kLinkChannels / 8);
}
/** Three rows of 32 output bytes under the plain key, for pages whose element carries them that way. */
constexpr Field alarmOutRows(uint32_t at)
{
    return array2D("AlarmOutManager", at, 1, 3, 32, 32);
}

// ---- PTZ ----

/** 32 PTZ linkage switches, one byte each. */
constexpr Field ptzEnable(uint32_t at)
{
    return array("AlarmLinkPtzEnable", at, 1, 32);
}
/** Per channel: the preset to call, the cruise or pattern to run, and which of them the linkage runs. */
constexpr Field ptzPreset(uint32_t at)
{
    return array("LinkagePtzPresetIndex", at, 1, kLinkChannels);
}
constexpr Field ptzPatrol(uint32_t at)
{
    return array("LinkagePtzPatrolIndex", at, 1, kLinkChannels);
}
constexpr Field ptzPattern(uint32_t at)
{
    return array("LinkagePtzPatternIndex", at, 1, kLinkChannels);
}
constexpr Field ptzMode(uint32_t at)
{
    return array("LinkagePtzMode", at, 1, kLinkChannels);
}

} // namespace ptable
} // namespace kxwrap
