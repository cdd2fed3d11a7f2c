/*
 * Reads a device's login block through one constant table that gives each JSON key its place in
 * the bytes. loginAnswerJson walks the whole table to build the answer, while loginValue and
 * loginArrayWord look up a single key, and both ways use the same rows, so a corrected offset
 * takes effect in both. The offsets are not checked against the block's size: the furthest row
 * ends at byte 588, so the block must be at least that long. Nothing here changes after start-up,
 * and the functions can be called in any order.
 */
#include "LoginAnswer.h"

#include <cctype>
#include <cstring>
#include <string>

namespace kxwrap {
namespace {

using Kind = LoginFieldKind;

// Key, parent object, kind, byte offset, word size, bit shift, bit width, text or array length.
const LoginField kFields[] = {
    {"HighType", nullptr, Kind::Unsigned, 4, 4, 0, 32, 0},
    {"LowType", nullptr, Kind::Unsigned, 0, 4, 0, 32, 0},
    {"DevVer", nullptr, Kind::Text, 8, 0, 0, 0, 36},
    {"DeviceName", nullptr, Kind::Text, 44, 0, 0, 0, 36},
    {"MacAddr", nullptr, Kind::Text, 80, 0, 0, 0, 36},
    {"DeviceID", nullptr, Kind::Unsigned, 116, 4, 0, 32, 0},
    {"UserSetRight", nullptr, Kind::Unsigned, 120, 4, 0, 32, 0},
    {"PreviewChannel", nullptr, Kind::Unsigned, 124, 4, 0, 32, 0},
    {"PlayBackChannel", nullptr, Kind::Unsigned, 128, 4, 0, 32, 0},
    {"BackupChannel", nullptr, Kind::Unsigned, 132, 4, 0, 32, 0},
    {"PtzControlChannel", nullptr, Kind::Unsigned, 136, 4, 0, 32, 0},
    {"UserPreview", nullptr, Kind::Integer, 140, 1, 0, 8, 0},
    {"UserPlayBack", nullptr, Kind::Integer, 141, 1, 0, 8, 0},
    {"UserBackup", nullptr, Kind::Integer, 142, 1, 0, 8, 0},
    {"UserPtzControl", nullptr, Kind::Integer, 143, 1, 0, 8, 0},
    {"UserKey", nullptr, Kind::Unsigned, 160, 4, 0, 32, 0},
    {"TotalFPS", nullptr, Kind::Integer, 164, 2, 0, 16, 0},
    {"ChannelNum", nullptr, Kind::Integer, 166, 1, 0, 8, 0},
    {"VideoFormat", nullptr, Kind::Integer, 167, 1, 0, 8, 0},
    {"AlarmInNum", nullptr, Kind::Integer, 168, 1, 0, 8, 0},
    {"AlarmOutNum", nullptr, Kind::Integer, 169, 1, 0, 8, 0},
    {"AIAnalyzeCap", nullptr, Kind::Integer, 170, 1, 0, 8, 0},
    {"AIAnalyzeChannels", nullptr, Kind::Integer, 171, 1, 0, 8, 0},
    {"SerialNum", nullptr, Kind::Integer, 172, 1, 0, 8, 0},
    {"ISAdmin", nullptr, Kind::Integer, 173, 1, 0, 8, 0},
    {"AudioNum", nullptr, Kind::Integer, 174, 1, 0, 8, 0},
    {"ResolutioFrameFix", nullptr, Kind::Integer, 175, 1, 0, 8, 0},
    {"PreviewOff", nullptr, Kind::Integer, 176, 1, 0, 8, 0},
    {"VideoCoverNum", nullptr, Kind::Integer, 177, 1, 0, 8, 0},
    {"SupportSpot", nullptr, Kind::Integer, 178, 1, 0, 8, 0},
    {"SubStreamMin", nullptr, Kind::Integer, 179, 1, 0, 8, 0},
    {"SubStreamMax", nullptr, Kind::Integer, 180, 1, 0, 8, 0},
    {"PlatformSupport", nullptr, Kind::Integer, 181, 1, 0, 8, 0},
    {"ChnInfoSize", nullptr, Kind::Integer, 182, 2, 0, 16, 0},
    {"SubStreamRestrict", nullptr, Kind::Integer, 184, 1, 0, 8, 0},
    {"DualtalkShowTag", nullptr, Kind::Integer, 185, 1, 0, 8, 0},
    {"TalkMode", nullptr, Kind::Integer, 462, 1, 0, 8, 0},
    {"RouterShowTag", nullptr, Kind::Integer, 186, 1, 0, 8, 0},
    {"LANShowTag", nullptr, Kind::Integer, 187, 1, 0, 8, 0},
    {"PlatFormShowTag", nullptr, Kind::Unsigned, 188, 4, 0, 32, 0},
    {"ProductName", nullptr, Kind::Text, 192, 0, 0, 0, 24},
    {"PlatFormSwitch", nullptr, Kind::Unsigned, 216, 4, 0, 32, 0},
    {"VideoActivateSwitch", nullptr, Kind::Integer, 220, 1, 0, 8, 0},
    {"MotionMode", nullptr, Kind::Integer, 221, 1, 0, 8, 0},
    {"ResolutionMode", nullptr, Kind::Integer, 222, 1, 0, 8, 0},
    {"HidePhonePage", nullptr, Kind::Integer, 223, 1, 0, 8, 0},
    {"UpgradeType", nullptr, Kind::Integer, 224, 1, 0, 8, 0},
    {"ElecLockFlag", nullptr, Kind::Integer, 225, 1, 0, 8, 0},
    {"TotalFPS_960", nullptr, Kind::Integer, 226, 2, 0, 16, 0},
    {"WifiStatus", nullptr, Kind::Integer, 228, 4, 0, 1, 0},
    {"RtspPageEnable", nullptr, Kind::Integer, 228, 4, 1, 1, 0},
    {"FtpPageFlag", nullptr, Kind::Integer, 228, 4, 2, 1, 0},
    {"c32PasswordFlag", nullptr, Kind::Integer, 228, 4, 3, 1, 0},
    {"TalsoDevStatusFlag", nullptr, Kind::Integer, 228, 4, 4, 1, 0},
    {"FileSystemFlag", nullptr, Kind::Integer, 228, 4, 5, 1, 0},
    {"PlenkoP2pUidFlag", nullptr, Kind::Integer, 228, 4, 6, 1, 0},
    {"EmailFlagSwitch", nullptr, Kind::Integer, 228, 4, 7, 1, 0},
    {"EmailScheduleFlag", nullptr, Kind::Integer, 228, 4, 8, 1, 0},
    {"PtzHiddenFlag", nullptr, Kind::Integer, 228, 4, 9, 1, 0},
    {"c3GFlagSwitch", nullptr, Kind::Integer, 228, 4, 10, 1, 0},
    {"c3GFlag", nullptr, Kind::Integer, 228, 4, 11, 1, 0},
    {"RecordTypeFlag", nullptr, Kind::Integer, 228, 4, 12, 1, 0},
    {"SystemIDCtrl", nullptr, Kind::Integer, 228, 4, 13, 1, 0},
    {"FtpPcSendFlag", nullptr, Kind::Integer, 228, 4, 14, 1, 0},
    {"CloudStorageFlag", nullptr, Kind::Integer, 228, 4, 15, 1, 0},
    {"AutoMaintenance", nullptr, Kind::Integer, 230, 2, 0, 1, 0},
    {"CloudSGSerSwitch", nullptr, Kind::Integer, 228, 4, 17, 4, 0},
    {"ShieldColorSetFlag", nullptr, Kind::Integer, 228, 4, 21, 1, 0},
    {"IntelligentAnalysis", nullptr, Kind::Integer, 228, 4, 22, 1, 0},
    {"RemoteUpgradeMode", nullptr, Kind::Integer, 228, 4, 23, 1, 0},
    {"CloudeSGType", nullptr, Kind::Integer, 231, 1, 0, 4, 0},
    {"CloudeStorageMode", nullptr, Kind::Integer, 228, 4, 28, 1, 0},
    {"VBRFlag", nullptr, Kind::Integer, 228, 4, 29, 1, 0},
    {"RemoteFtpUpgradeSupport", nullptr, Kind::Integer, 228, 4, 30, 1, 0},
    {"MainStreamMutex", nullptr, Kind::Integer, 228, 4, 31, 1, 0},
    {"NewAapterQTParamFlag", nullptr, Kind::Integer, 232, 1, 0, 1, 0},
    {"PtzSupported", nullptr, Kind::Integer, 232, 1, 1, 1, 0},
    {"PasswordSwitch", nullptr, Kind::Integer, 232, 1, 2, 2, 0},
    {"NvrFlag", nullptr, Kind::Integer, 232, 1, 4, 2, 0},
    {"MaintainUserEnabled", nullptr, Kind::Integer, 232, 1, 6, 1, 0},
    {"MaxPOENum", nullptr, Kind::Integer, 233, 1, 0, 8, 0},
    {"UiType", nullptr, Kind::Integer, 234, 1, 0, 8, 0},
    {"ChipNum", nullptr, Kind::Integer, 235, 1, 0, 8, 0},
    {"ProtocolType", nullptr, Kind::Unsigned, 236, 4, 0, 32, 0},
    {"PageControl", nullptr, Kind::Unsigned, 416, 4, 0, 32, 0},
    {"PreviewNum", nullptr, Kind::Integer, 430, 1, 0, 8, 0},
    {"AnalogChNum", nullptr, Kind::Integer, 245, 1, 0, 8, 0},
    {"GetAlarmChns", nullptr, Kind::Integer, 247, 1, 2, 1, 0},
    {"NewEmailTest", nullptr, Kind::Integer, 287, 1, 4, 1, 0},
    {"UserNameFlag", nullptr, Kind::Integer, 287, 1, 5, 1, 0},
    {"eSATAEnabled", nullptr, Kind::Integer, 247, 1, 4, 4, 0},
    {"RemoteSearchLogFlag", nullptr, Kind::Integer, 286, 1, 0, 8, 0},
    {"hybirdDVRFlag", nullptr, Kind::Integer, 244, 1, 0, 4, 0},
    {"customProtolFlag", nullptr, Kind::Integer, 244, 1, 5, 1, 0},
    {"showVersionFlag", nullptr, Kind::Integer, 240, 1, 5, 1, 0},
    {"CoaxialFlag", nullptr, Kind::Integer, 247, 1, 3, 1, 0},
    {"DefualtStream", nullptr, Kind::Integer, 431, 1, 0, 8, 0},
    {"PageControl2", nullptr, Kind::Unsigned, 432, 4, 0, 32, 0},
    {"HkDomeFlag", nullptr, Kind::Integer, 287, 1, 1, 1, 0},
    {"PirAreaMode", nullptr, Kind::Integer, 461, 1, 0, 8, 0},
    {"WizardFlag", nullptr, Kind::Integer, 460, 1, 0, 1, 0},
    {"PreviewChannel_EX", nullptr, Kind::UnsignedArray, 288, 4, 0, 32, 8},
    {"PlayBackChannel_EX", nullptr, Kind::UnsignedArray, 320, 4, 0, 32, 8},
    {"BackupChannel_EX", nullptr, Kind::UnsignedArray, 352, 4, 0, 32, 8},
    {"PtzControlChannel_Ex", nullptr, Kind::UnsignedArray, 384, 4, 0, 32, 8},
    {"ControlBitArray", nullptr, Kind::UnsignedArray, 552, 4, 0, 32, 8},
    {"FishEye", nullptr, Kind::Object, 0, 0, 0, 0, 0},
    {"isFishEye", "FishEye", Kind::Integer, 420, 1, 0, 8, 0},
    {"isSupportHard_dec", "FishEye", Kind::Integer, 421, 1, 0, 8, 0},
    {"curShowMode", "FishEye", Kind::Integer, 422, 1, 0, 8, 0},
    {"curStreamNum", "FishEye", Kind::Integer, 423, 1, 0, 8, 0},
    {"fishEyeflag", "FishEye", Kind::Integer, 424, 1, 0, 8, 0},
    {"autoFocus", nullptr, Kind::Object, 0, 0, 0, 0, 0},
    {"PTZVersion", "autoFocus", Kind::Integer, 452, 1, 0, 8, 0},
    {"mixZoomPosition", "autoFocus", Kind::Unsigned, 436, 4, 0, 32, 0},
    {"maxZoomPosition", "autoFocus", Kind::Unsigned, 440, 4, 0, 32, 0},
    {"mixFocusPosition", "autoFocus", Kind::Unsigned, 444, 4, 0, 32, 0},
    {"maxFocusPosition", "autoFocus", Kind::Unsigned, 448, 4, 0, 32, 0},
    {"ZeroChFlag", nullptr, Kind::Integer, 247, 1, 1, 1, 0},
    {"ControlBit", nullptr, Kind::Unsigned, 464, 4, 0, 32, 0},
    {"ControlBit2", nullptr, Kind::Unsigned, 500, 4, 0, 32, 0},
    {"ClientAutoLogoutTime", nullptr, Kind::Unsigned, 508, 4, 0, 32, 0},
    {"MaxCloudVideoUploadNum", nullptr, Kind::Integer, 512, 1, 0, 8, 0},
    {"SupportEncAbility", nullptr, Kind::Unsigned, 584, 4, 0, 32, 0},
    {"p2pId", nullptr, Kind::IdText, 248, 0, 0, 0, 35},
    {"PushType", nullptr, Kind::Integer, 283, 1, 0, 8, 0},
    {"PushInfoType", nullptr, Kind::Unsigned, 548, 4, 0, 32, 0},
};

// Takes the text up to the first zero byte or the field's full length, whichever comes first. A
// 36-byte field filled to its end has no zero byte and yields all 36 characters, where a plain
// C-string read would run on into the next field.
std::string fieldText(const DevInfoBlock &block, const LoginField &f)
{
    const char *p = reinterpret_cast<const char *>(block.data() + f.offset);
    return std::string(p, strnlen(p, f.length));
}

} // namespace

// Gives access to the table itself, for callers that walk all rows. The rows are static, so the
// pointer stays valid and must not be freed. There is no end marker; count is the only limit.
const LoginField *loginFields(size_t &count)
{
    // Computed from the array, so a row added to the table is counted without a change here.
    count = sizeof kFields / sizeof kFields[0];
    return kFields;
}

// Linear search with an exact, case-sensitive match; the first hit wins, so a key should stay
// unique across the table. Rows inside a parent object are found by their own key alone:
// "PTZVersion", not "autoFocus". The key must not be null, since strcmp reads it.
const LoginField *findLoginField(const char *key)
{
    for (const LoginField &f : kFields)
        if (!std::strcmp(f.key, key))
            return &f;
    return nullptr;
}

// Gives the number behind an Unsigned or Integer row. Text, array and object rows have no single
// number and give 0.
uint32_t fieldValue(const DevInfoBlock &block, const LoginField &f)
{
    const uint8_t *p = block.data() + f.offset;
    // Unsigned rows are read as a whole 32-bit word, and their size, shift and width columns are
    // not consulted. A narrower value has to be an Integer row to be cut out correctly.
    if (f.kind == Kind::Unsigned)
        return le32(p);
    if (f.kind != Kind::Integer)
        return 0;
    // The word is loaded first and the bits are cut out afterwards, so a shift counts from the low
    // end of a little-endian word of the row's size. The same bits can be described in several
    // ways: "CloudeSGType", the low 4 bits of byte 231, is also bits 24 to 27 of the 4-byte word
    // at 228. Sizes other than 4 and 2 read one byte.
    const uint32_t word = f.size == 4 ? le32(p) : f.size == 2 ? le16(p) : p[0];
    // Shifting a 32-bit value by 32 is undefined in C++, so the full width gets its mask directly.
    const uint32_t mask = f.width >= 32 ? 0xFFFFFFFFu : (1u << f.width) - 1;
    // "CloudSGSerSwitch" has shift 17 and width 4: with the word 0x000A0000 the shift gives 5, and
    // the mask 0xF removes the flags above it.
    return (word >> f.shift) & mask;
}

// An unknown key gives 0, just like a field whose value is 0, so a misspelt key goes unnoticed.
// Callers that must tell the two apart can use findLoginField and test for null.
uint32_t loginValue(const DevInfoBlock &block, const char *key)
{
    const LoginField *f = findLoginField(key);
    return f ? fieldValue(block, *f) : 0;
}

// Reads one word of an array row. A wrong key, a row of another kind or an index past the end
// gives 0 instead of reading beyond the array.
uint32_t loginArrayWord(const DevInfoBlock &block, const char *key, unsigned index)
{
    const LoginField *f = findLoginField(key);
    if (!f || f->kind != Kind::UnsignedArray || index >= f->length)
        return 0;
    // Words lie 4 bytes apart: index 3 of "PreviewChannel_EX" is read at 288 + 12 = 300. With a
    // length of 8, index 7 is the last one that is read.
    return le32(block.data() + f->offset + 4 * index);
}

// The whole word whose single bits the table lists one by one, from "WifiStatus" in bit 0 to
// "MainStreamMutex" in bit 31.
uint32_t DevInfoView::flagsWord() const
{
    // This offset is written out separately from the table, so it has to change together with the
    // rows at 228.
    return le32(block.data() + 228);
}

// Builds the complete answer: every row produces its key, with a zero or an empty text where the
// block holds nothing, so a reader can count on all keys being present.
Json::Value loginAnswerJson(const DevInfoBlock &block)
{
    Json::Value answer(Json::objectValue);
    for (const LoginField &f : kFields) {
        // operator[] creates a missing member, so for a row with a parent this finds or makes the
        // parent object, and the next line the member inside it. For other rows both references
        // name the same value.
        Json::Value &target = f.parent ? answer[f.parent] : answer[f.key];
        Json::Value &slot = f.parent ? target[f.key] : target;
        switch (f.kind) {
        case Kind::Unsigned:
            // Kept unsigned so that a set top bit does not turn the number negative: 0xFFFFFFFF
            // goes out as 4294967295, not -1.
            slot = Json::UInt(fieldValue(block, f));
            break;
        case Kind::Integer:
            // Integer rows are at most 16 bits wide, so the signed type cannot turn a value
            // negative; a byte of 0xFF goes out as 255.
            slot = Json::Int(fieldValue(block, f));
            break;
        case Kind::Text:
            slot = fieldText(block, f);
            break;
        case Kind::IdText: {
            // Held as unsigned char because isalnum is undefined for negative values, which a
            // plain char above 0x7F can be.
            const unsigned char first = block[f.offset];
            // An id counts only if it starts with an ASCII letter or digit. The comparison with
            // 0x80 is needed as well, because isalnum depends on the locale and may accept higher
            // bytes. A first byte of 0 or 0xFF gives an empty text, and the key is still written.
            slot = std::isalnum(first) && first < 0x80 ? fieldText(block, f) : std::string();
            break;
        }
        case Kind::UnsignedArray:
            // Set to an array first, so that append adds to an empty list. The array always has
            // the row's full length, zero words included, which keeps an element's position equal
            // to its word index.
            slot = Json::Value(Json::arrayValue);
            for (unsigned i = 0; i < f.length; ++i)
                slot.append(Json::UInt(le32(block.data() + f.offset + 4 * i)));
            break;
        case Kind::Object:
            // Assigns a fresh, empty object, which would wipe members already stored there. The
            // row of a parent such as "FishEye" must therefore stay above its children in the
            // table.
            slot = Json::Value(Json::objectValue);
            break;
        }
    }
    return answer;
}

} // namespace kxwrap
