// The report conversion: which key each report type has and which field each JSON member comes from,
// written once as form tables that one reader walks.
#include "StatusTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kxwrap {
namespace {

// readForm has one case per value; a value without a case would leave its JSON member null.
enum class F
{
    U32,      // unsigned 32-bit word
    S32,      // signed 32-bit word
    U8,       // unsigned byte
    S8,       // signed byte
    Bit,      // bit `count` of the byte
    Text,     // up to its first zero byte within `count` bytes
    Time,     // year (16 bits), month, day, hour, minute, second
    U32Array, // `count` words
    U8Array,  // `count` bytes, then zeros up to `total` entries
    U8Grid    // eight arrays of 32 bytes
};

// One JSON member and the place it is read from. The meaning of count depends on type: a bit
// number for Bit, a byte limit for Text, an entry count for the two flat arrays; the other types
// ignore it.
struct ReportField
{
    const char *key;
    F type;
    uint16_t offset;
    uint16_t count = 0;
    // Read for U8Array alone, where it sets the length of the JSON array; an entry that leaves it
    // at 0 gives an empty array.
    uint16_t total = 0;
};

struct Form
{
    const ReportField *fields;
    size_t count;
};

// Takes the entry count from the array's type, so adding or removing a table row needs no second
// edit.
template <size_t N> constexpr Form form(const ReportField (&fields)[N])
{
    return {fields, N};
}

const ReportField kLoginForbid[] = {{"times", F::S32, 4}};
const ReportField kFtpUpgrade[] = {{"pos", F::U8, 0}, {"status", F::U8, 1}};
const ReportField kVideoHide[] = {
    {"Channel", F::U32, 0}, {"Status", F::U32, 4}, {"AlarmTime", F::Time, 8}, {"RecState", F::S8, 16}};
const ReportField kRecordStatus[] = {{"Type", F::U32, 0},
                                     {"AlarmTime", F::Time, 4},
                                     {"ChannelNum", F::U32, 12},
                                     {"RecordStatus", F::U8, 16},
                                     {"AllChanRecState", F::U32, 20}};
const ReportField kHddStatus[] = {
    {"HddStatus", F::U8, 0}, {"HddSN", F::Text, 4, 32}, {"AlarmTime", F::Time, 36}};
const ReportField kFishEye[] = {{"curStreamNum", F::U8, 2}};
const ReportField kPtzState[] = {{"ChannelMask", F::U32, 4}, {"curZoomValue", F::U32, 8},
                                 {"zoomStep", F::U32, 12},   {"curFocusValue", F::U32, 16},
                                 {"focusStep", F::U32, 20},  {"autoFocusState", F::U8, 24}};
const ReportField kChannelName[] = {{"chn", F::U32, 4}, {"Name", F::Text, 8, 256}};
const ReportField kDeviceName[] = {{"Name", F::Text, 8, 256}};
const ReportField kParamChange[] = {{"chn", F::U32, 4}, {"pageType", F::U32, 8}};
const ReportField kPreviewChange[] = {{"chn", F::U32, 4},
                                      {"FloodLightMode", F::U8, 8},
                                      {"FloodLightValue", F::U8, 9},
                                      {"AudioAlarmSwitch", F::U8, 10},
                                      {"FlashLight", F::U8, 11},
                                      {"LineOutVolume", F::U8, 12}};
// s8Reserve runs from byte 12 for 756 bytes and so ends exactly at kCustomReportBytes, 768; making
// it longer would read past the stored table.
const ReportField kCustom[] = {{"structsize", F::S32, 0},
                               {"type", F::S32, 4},
                               {"alarmSwitch", F::S32, 8},
                               {"s8Reserve", F::Text, 12, 756}};

// Layout used when getAlarmChns() is true. The two Bit entries share byte 99: a value of 2 gives
// bBoxEnable 0 and bBoxDisplay 1.
const ReportField kAlarmExtended[] = {
    {"Channel", F::U32, 0},        {"Status", F::S32, 4},          {"AlarmTime", F::Time, 8},
    {"ProtocolType", F::U32, 20},  {"Abilities", F::U32, 24},      {"AbilitiesEx", F::U32, 560},
    {"AlarmType", F::U32, 100},    {"IPCDevTypeFlag", F::U32, 92}, {"MsgValidFlagIPCWeb", F::U8, 96},
    {"bBoxEnable", F::Bit, 99, 0}, {"bBoxDisplay", F::Bit, 99, 1}};
// The shorter layout has no Abilities, bBoxEnable or bBoxDisplay, so those keys are absent from
// its JSON and not zero. IPCDevTypeFlag is one byte here but a word in the extended layout.
const ReportField kAlarmOld[] = {{"Channel", F::U32, 0},        {"Status", F::S32, 4},
                                 {"AlarmTime", F::Time, 8},     {"ProtocolType", F::U32, 16},
                                 {"AbilitiesEx", F::U32, 32},   {"AlarmType", F::U32, 24},
                                 {"IPCDevTypeFlag", F::U8, 28}, {"MsgValidFlagIPCWeb", F::U8, 29}};
const ReportField kDevStatExtended[] = {
    {"Channel", F::U32, 0},       {"Status", F::S32, 4},          {"AlarmTime", F::Time, 8},
    {"RecState", F::S8, 16},      {"CurRecType", F::S8, 17},      {"Schedule", F::S8, 18},
    {"RecEnable", F::S8, 19},     {"ProtocolType", F::U32, 20},   {"Abilities", F::U32, 24},
    {"AbilitiesEx", F::U32, 560}, {"IPCDevTypeFlag", F::U32, 92}, {"InputNum", F::U8, 97},
    {"OutputNum", F::U8, 98},     {"chnMode", F::U8, 552}};
const ReportField kDevStatOld[] = {{"Channel", F::U32, 0},       {"Status", F::S32, 4},
                                   {"AlarmTime", F::Time, 8},    {"ProtocolType", F::U32, 16},
                                   {"Abilities", F::U32, 20},    {"AbilitiesEx", F::U32, 32},
                                   {"IPCDevTypeFlag", F::U8, 28}};

// Offsets don't follow the order of the rows, so check a new field against the whole table.
// PageIntelligentChn reads 128 bytes, 768 to 895, and InputNum starts at 896; its total of 256
// makes entries 128 to 255 zero.
const ReportField kWholeStatus[] = {{"AlarmTime", F::Time, 0},
                                    {"RecordEnable", F::U32, 8},
                                    {"RecordStatus", F::U32, 12},
                                    {"MotionEnable", F::U32, 16},
                                    {"MotionStatus", F::U32, 20},
                                    {"MotionStatusExt", F::U32Array, 384, 8},
                                    {"IOEnable", F::U32, 24},
                                    {"IOStatus", F::U32, 28},
                                    {"IOStatusExt", F::U32Array, 416, 8},
                                    {"VLossStatus", F::U32, 32},
                                    {"HddStatus", F::U8Array, 36, 8, 8},
                                    {"RecordAllStatus", F::U8Array, 300, 32, 32},
                                    {"RecordAllStatusExt", F::U8Grid, 448},
                                    {"PirEnable", F::U32, 1408},
                                    {"PirStatus", F::U32, 1412},
                                    {"PIRStatusExt", F::U32Array, 704, 8},
                                    {"SmokeStatusExt", F::U32Array, 736, 8},
                                    {"FtpNewVersFlag", F::U8, 332},
                                    {"AudioStatus", F::U32, 336},
                                    {"IntelligentStatus", F::U32, 372},
                                    {"CameraCoverSwitch", F::U32, 376},
                                    {"CameraCoverState", F::U32, 380},
                                    {"PageIntelligentChn", F::U8Array, 768, 128, 256},
                                    {"PageIntelligentChnExt", F::U8Array, 1993, 128, 256},
                                    {"InputNum", F::U8Array, 896, 256, 256},
                                    {"OutputNum", F::U8Array, 1152, 256, 256},
                                    {"IntelligentChnStatus", F::U32, 344},
                                    {"IntelligentChnStatusExt", F::U32Array, 348, 6},
                                    {"zeroChSwitch", F::U8, 335},
                                    {"AlarmSwitch", F::U32, 2124}};
// Added to the whole-status JSON for kKindHdvr only. VersFlag reads byte 332, the same one that
// kWholeStatus gives as FtpNewVersFlag.
const ReportField kWholeStatusHdvr[] = {{"OldVer", F::Text, 44, 32},
                                        {"NewVer", F::Text, 76, 32},
                                        {"DevType", F::Text, 108, 32},
                                        {"VersFlag", F::U8, 332}};

// Positions within the channel's DevChnInfo, which starts 8 bytes into its record.
const ReportField kChannelInfo[] = {
    {"DevTypeH", F::U32, 4},         {"DevTypeL", F::U32, 0},       {"CurChnName", F::Text, 8, 20},
    {"CurChnState", F::S8, 28},      {"RecState", F::S8, 29},       {"CurRecType", F::S8, 30},
    {"MDState", F::S8, 31},          {"IOState", F::S8, 32},        {"VLossState", F::S8, 33},
    {"HddState", F::S8, 34},         {"MDSchedule", F::S8, 35},     {"AlarmSchedule", F::S8, 36},
    {"ChannelNum", F::U8, 37},       {"IPCDevTypeFlag", F::U8, 38}, {"ProtocolType", F::U32, 40},
    {"Abilities", F::U32, 44},       {"AbilitiesEx", F::U32, 184},  {"chnMode", F::S8, 176},
    {"chnName_EX", F::Text, 48, 128}};

// The report types whose JSON is one fixed form, with their record size.
struct FixedForm
{
    uint16_t type;
    const char *key;
    // Must reach past the last byte its form reads, since readForm checks no bounds: 113 reads a
    // 4-byte word at offset 4 and so needs all 8.
    uint16_t size;
    Form form;
};
// Searched first in reportJson, so a type listed here never reaches the alarm table or the switch.
// These conversions don't look at the device kind and leave the status tables alone.
const FixedForm kFixedForms[] = {
    {113, "KXNetMsgLoginForbidIP", 8, form(kLoginForbid)},
    {203, "MsgFtpUpgradeAlarm", 4, form(kFtpUpgrade)},
    {207, "MsgVideoHideAlarm", 20, form(kVideoHide)},
    {212, "MsgRecordStatusReport", 32, form(kRecordStatus)},
    {213, "MsgHddStatusReport", 44, form(kHddStatus)},
    {252, "MsgAlarmFishEyeIpcStat", 16, form(kFishEye)},
    {253, "MsgAlarmPTZIpcStat", 56, form(kPtzState)},
    {255, "MsgChNameChange", 264, form(kChannelName)},
    {256, "MsgDevNameChange", 264, form(kDeviceName)},
    {257, "MsgDevParamChangeReport", 140, form(kParamChange)},
    {258, "MsgDevPreviewChangeReport", 72, form(kPreviewChange)},
};

// Alarm-form reports: converted for an IPC, and a PIR alarm also when ControlBit2 bit 3 allows it.
struct AlarmType
{
    uint16_t type;
    const char *key;
};
const AlarmType kAlarmTypes[] = {{187, "MsgPirAlarm"},      {191, "MsgMotionAlarm"},
                                 {192, "MsgIOAlarm"},       {215, "MsgIntelIpcPeaAlarm"},
                                 {216, "MsgIpcOSCAlarm"},   {218, "MsgIntelIpcPeaAreaAlarm"},
                                 {251, "MsgAlarmIntManage"}};

// Must equal the MsgPirAlarm row of kAlarmTypes, because reportJson compares against it to apply
// the ControlBit2 exception.
constexpr uint16_t kTypePir = 187;
constexpr uint16_t kTypeVideoLoss = 189;
constexpr uint16_t kTypeDevStat = 190;
constexpr uint16_t kTypeCustom = 286;
constexpr uint16_t kTypeWholeStatus = 610;
constexpr uint16_t kTypeRemoteChannels = 611;
constexpr size_t kExtendedRecord = 616;
constexpr size_t kOldRecord = 36;
// With this added, the furthest kChannelInfo field, AbilitiesEx at 184, ends at byte 196 of a
// 312-byte channel record.
constexpr size_t kChannelInfoOffset = 8;

// Reads 7 bytes and checks none of the values, so a zero-filled time comes out as
// 0000-00-00-00-00-00. The longest text, with year 65535 and five values of 255, has 25 characters
// and fits the buffer.
std::string timeText(const uint8_t *p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", le16(p), p[2], p[3], p[4], p[5], p[6]);
    return text;
}

// The record must hold every field of the form: callers size it from the same table.
Json::Value readForm(const Form &f, const uint8_t *record)
{
    Json::Value out(Json::objectValue);
    for (size_t i = 0; i < f.count; ++i) {
        const ReportField &field = f.fields[i];
        const uint8_t *p = record + field.offset;
        Json::Value &slot = out[field.key];
        switch (field.type) {
        case F::U32:
            slot = Json::UInt(le32(p));
            break;
        case F::S32:
            slot = Json::Int(int32_t(le32(p)));
            break;
        case F::U8:
            slot = Json::Int(p[0]);
            break;
        case F::S8:
            // The cast keeps the sign: byte 0xFF gives -1 here and 255 as U8.
            slot = Json::Int(int8_t(p[0]));
            break;
        case F::Bit:
            slot = Json::Int((p[0] >> field.count) & 1);
            break;
        case F::Text: {
            const char *text = reinterpret_cast<const char *>(p);
            // strnlen stops at the field's end, so a text that fills its field without a zero byte
            // doesn't run into the next one.
            slot = std::string(text, strnlen(text, field.count));
            break;
        }
        case F::Time:
            slot = timeText(p);
            break;
        case F::U32Array:
            slot = Json::Value(Json::arrayValue);
            for (unsigned k = 0; k < field.count; ++k)
                slot.append(Json::UInt(le32(p + 4 * k)));
            break;
        case F::U8Array:
            slot = Json::Value(Json::arrayValue);
            // Walks total, not count, so with 128 and 256 the entries from 128 on are 0 and no
            // byte past the field is read.
            for (unsigned k = 0; k < field.total; ++k)
                slot.append(Json::Int(k < field.count ? p[k] : 0));
            break;
        case F::U8Grid:
            slot = Json::Value(Json::arrayValue);
            for (unsigned row = 0; row < 8; ++row) {
                Json::Value inner(Json::arrayValue);
                for (unsigned k = 0; k < 32; ++k)
                    inner.append(Json::Int(p[32 * row + k]));
                slot.append(inner);
            }
            break;
        }
    }
    return out;
}

void merge(Json::Value &into, const Json::Value &from)
{
    for (const std::string &name : from.getMemberNames())
        into[name] = from[name];
}

// Lists the channels whose mask bit is set, each with its status bit. Channels 0 to 31 use the
// words at 0 and 4; channels 32 to 287 use eight mask words from 28 and eight status words from
// 60. Channel 70 gives (70 - 32) / 32 = 1 and bit 6, so its mask is at 32 and its status at 64.
Json::Value videoLossJson(const std::vector<uint8_t> &r, unsigned channels)
{
    Json::Value out(Json::arrayValue);
    for (unsigned ch = 0; ch < channels; ++ch) {
        const uint32_t mask = ch < 32 ? le32(r.data()) : le32(r.data() + 28 + 4 * ((ch - 32) / 32));
        const uint32_t status = ch < 32 ? le32(r.data() + 4) : le32(r.data() + 60 + 4 * ((ch - 32) / 32));
        const unsigned bit = ch % 32;
        // A channel with a clear mask bit is left out, so the array index isn't the channel number
        // and readers need ch. 288 is 32 plus eight words of 32 bits.
        if (ch >= 288 || !((mask >> bit) & 1))
            continue;
        Json::Value item(Json::objectValue);
        item["ch"] = Json::Int(ch);
        item["state"] = Json::Int((status >> bit) & 1);
        out.append(item);
    }
    return out;
}

} // namespace

// The size comes from AlarmField: an enumerator added there without a string here leaves a null
// pointer as the last key.
const char *const kAlarmRowKeys[kAlarmFieldCount] = {"hdd", "record", "io",  "motion", "lens cover",
                                                     "lcd", "sod",    "pid", "smart",  "pir"};

// Lets the readers use fixed offsets on a report of any length: a 20-byte report copied to 36
// bytes reads 0 for each field from byte 20 on, and a longer one is cut. Null data gives all zeros
// whatever length says.
std::vector<uint8_t> sizedRecord(const uint8_t *data, uint32_t length, size_t size)
{
    std::vector<uint8_t> record(size, 0);
    if (data)
        std::memcpy(record.data(), data, std::min<size_t>(length, size));
    return record;
}

// Tries the fixed forms, then the alarm types, then the switch. A null result doesn't imply an
// empty key: video loss and device status set the key before they look at the device kind, while a
// refused alarm leaves it empty. Types 286, 610 and 611 also overwrite their part of tables, so
// the caller's lock must cover the call.
Json::Value reportJson(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoBlock &info,
                       CStatusTables &tables, std::string &key, bool &askWholeStatus)
{
    const DevInfoView view(info);
    key.clear();
    askWholeStatus = false;
    for (const FixedForm &f : kFixedForms)
        if (f.type == type) {
            key = f.key;
            return readForm(f.form, sizedRecord(data, length, f.size).data());
        }
    // The login answer picks the layout, not the report's length; a short extended report is
    // padded with zeros and still read with the extended offsets.
    const bool extended = view.getAlarmChns();
    const std::vector<uint8_t> alarmRecord =
        sizedRecord(data, length, extended ? kExtendedRecord : kOldRecord);
    for (const AlarmType &a : kAlarmTypes)
        if (a.type == type) {
            // 8 is bit 3. The bit opens the way for type 187 alone; the other alarm types give
            // nothing unless the device is an IPC.
            const bool pirAllowed = type == kTypePir && (view.controlBit2() & 8);
            if (view.kind() != kKindIpc && !pirAllowed)
                return Json::Value();
            key = a.key;
            return readForm(extended ? form(kAlarmExtended) : form(kAlarmOld), alarmRecord.data());
        }
    switch (type) {
    case kTypeVideoLoss:
        key = "MsgVLossAlarm";
        // Set before the kind check, so a device that isn't an HDVR gives no JSON here but still
        // causes the whole-status request.
        askWholeStatus = true;
        if (view.kind() != kKindHdvr)
            return Json::Value();
        return videoLossJson(sizedRecord(data, length, kExtendedRecord), view.channelNum());
    case kTypeDevStat:
        key = "MsgDevStatReport";
        // The extended layout gives the fields directly and for any kind; the old one is converted
        // for an NVR alone and nests them under Data.
        if (extended)
            return readForm(form(kDevStatExtended), alarmRecord.data());
        if (view.kind() != kKindNvr)
            return Json::Value();
        {
            Json::Value out(Json::objectValue);
            out["Data"] = readForm(form(kDevStatOld), alarmRecord.data());
            return out;
        }
    case kTypeCustom: {
        key = "MsgCustomReportInfo";
        const std::vector<uint8_t> r = sizedRecord(data, length, kCustomReportBytes);
        // The record and the array have the same size, so the copy fits, and a short report clears
        // the tail left by the previous one.
        std::copy(r.begin(), r.end(), tables.customReport.begin());
        return readForm(form(kCustom), tables.customReport.data());
    }
    case kTypeWholeStatus: {
        key = "MsgDevAllStatusReq";
        const std::vector<uint8_t> r = sizedRecord(data, length, kWholeStatusBytes);
        std::copy(r.begin(), r.end(), tables.wholeStatus.begin());
        Json::Value out = readForm(form(kWholeStatus), tables.wholeStatus.data());
        if (view.kind() == kKindHdvr)
            merge(out, readForm(form(kWholeStatusHdvr), tables.wholeStatus.data()));
        return out;
    }
    case kTypeRemoteChannels: {
        key = "MsgRemoteCHStatusReq";
        const unsigned channels = std::min<unsigned>(view.channelNum(), kMaxChannels);
        // Replaces all earlier records with zeros, so a channel that this report doesn't cover
        // reads as zeros and not as its old state.
        tables.channelArray.assign(channels, {});
        tables.hasChannelArray = true;
        // The report's first word is the size of one record. That word belongs to record 0 itself,
        // since records are counted from byte 0; under 4 bytes or null data it becomes 0.
        const uint32_t stride = length >= 4 && data ? le32(data) : 0;
        Json::Value out(Json::arrayValue);
        for (unsigned ch = 0; ch < channels; ++ch) {
            // 64 bits, because 255 times a large stride overflows 32. With length 624 and stride
            // 312, channels 0 and 1 are copied; channel 2 would end at 936 and stays zero.
            const uint64_t at = uint64_t(ch) * stride;
            // Only records that lie wholly within the report; a stride of 0 (or one that reads as negative)
            // copies nothing.
            if (stride > 0 && stride <= 0x7FFFFFFF && at + stride <= length)
                std::memcpy(tables.channelArray[ch].data(), data + at,
                            std::min<size_t>(stride, kChannelRecordBytes));
            // Added for every channel, copied or not, so the array index is the channel number.
            out.append(readForm(form(kChannelInfo), tables.channelArray[ch].data() + kChannelInfoOffset));
        }
        return out;
    }
    default:
        return Json::Value();
    }
}

} // namespace kxwrap
