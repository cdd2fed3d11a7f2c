// Message 587: the camera image settings of every channel (day/night switching, mirror and rotation,
// backlight, noise reduction, gain, white balance, shutter, defog, iris, infrared light, stabilisation).
// Cameras with camera modes keep three complete image sets per channel under 712 besides the plain
// settings under 587; the text query reads those, and a save carrying a "mode" writes one channel's sets.
#include "engine/ParamTable.h"

#include <array>
#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kPlainNumber = 587;
constexpr uint32_t kPlainSize = 104;
constexpr uint32_t kModeNumber = 712;
constexpr uint32_t kModeSize = 336;
constexpr uint32_t kModeByte = 8;
constexpr uint32_t kSetOffset = 24;
constexpr Json::ArrayIndex kSets = 3;

constexpr Field kClock[] = {u8("Hour", 0), u8("Minute", 1), u8("Second", 2)};
constexpr Field kClockKeptSeconds[] = {u8("Hour", 0), u8("Minute", 1), u8("Second", 2).queryOnly()};

// One image set; the capability bytes are the device's and never saved.
constexpr Field kPlain[] = {
    u8("IRCutMode", 8),
    u8("IRCutDelay", 9),
    u8("IRCutSensitive", 10),
    u8("Mirror", 11),
    u8("Flip", 12),
    u8("Rotate", 13),
    u8("BackLightMode", 14),
    u8("BackLightLevel", 15),
    u8("R3dnrMode", 16),
    u8("R3dnrThreshTarget", 17),
    u8("DwdrMode", 18),
    u8("DwdrStrength", 19),
    u8("GainControlMode", 20),
    u8("WBMode", 21),
    u8("Rgain", 22),
    u8("Ggain", 23),
    u8("Bgain", 24),
    u8("ShutterMode", 25),
    u8("AgcMode", 27).queryOnly(),
    i32("eShutterSpeed", 28),
    u8("FlickerCtrl", 32),
    u8("DefogMode", 33),
    u8("DefogStrength", 34),
    u8("IRISMode", 35),
    u8("autoFocus", 36),
    u8("LEDEnable", 37),
    object("StartTime", 38, kClock),
    object("EndTime", 42, kClock),
    u8("HideRotate", 46),
    u8("GainSwitch", 47),
    u8("ColorGain", 48),
    u8("BrightGain", 49),
    u8("R2dnrMode", 50),
    u8("DefogFakeLottery", 51),
    u8("BackLightZone", 54),
    u8("AntiShakeEnable", 55),
    u8("AntiShakeLevel", 56),
    u8("AntiShakeLevelFlag", 57).queryOnly(),
    u8("BackLightLevelCheck", 58).queryOnly(),
    u8("WDRFlag", 59).queryOnly(),
    u8("HLCSwitch", 60),
    u8("HLCStrength", 61),
};
constexpr size_t kRows = sizeof kPlain / sizeof kPlain[0];

constexpr bool sameKey(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// A camera-mode save keeps the rotation flag and the schedule's seconds of every set as queried.
constexpr std::array<Field, kRows> kModeRows = [] {
    std::array<Field, kRows> rows{};
    for (size_t i = 0; i < kRows; ++i) {
        rows[i] = kPlain[i];
        if (sameKey(rows[i].key, "HideRotate"))
            rows[i] = rows[i].queryOnly();
        if (rows[i].kind == Kind::Object)
            rows[i].sub = kClockKeptSeconds;
    }
    return rows;
}();
constexpr Fields kModeSet = [] {
    Fields f;
    f.rows = kModeRows.data();
    f.count = kRows;
    return f;
}();

const Json::Value *memberOf(const Json::Value &object, const char *key)
{
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

ElementList &modeList(TablePage &page)
{
    if (page.extra().elementSize() != kModeSize)
        page.extra() = ElementList(kModeSize);
    return page.extra();
}

Json::Value modeObject(TablePage &page, size_t index)
{
    const uint8_t *e = modeList(page).at(index);
    Json::Value object(Json::objectValue);
    object["ch"] = Json::Int(index);
    object["mode"] = Json::Int(e[kModeByte]);
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex k = 0; k < kSets; ++k)
        items.append(page.objectOf(kModeSet, e + kSetOffset + k * kPlainSize, kPlainSize));
    object["item"] = items;
    return object;
}

// {"isDefault": true} asks the factory defaults; anything else the current sets.
std::string queryModes(TablePage &page, const std::string &request)
{
    ElementList &list = modeList(page);
    list.clear();
    Json::Value in;
    if (!parsePageText(request, in))
        return CParamBase::kErr;
    bool defaults = false;
    if (const Json::Value *flag = memberOf(in, "isDefault")) {
        if (!flag->isConvertibleTo(Json::booleanValue))
            return CParamBase::kErr;
        defaults = flag->asBool();
    }
    const int result = page.queryList(kModeNumber, kModeSize, list, defaults);
    if (result == KXNET_FAILED)
        return CParamBase::kErr;
    if (result == KXNET_NO_AUTHORITY && !defaults)
        return CParamBase::kNoRight;
    Json::Value answer(Json::arrayValue);
    for (size_t i = 0; i < list.count(); ++i)
        answer.append(modeObject(page, i));
    return writePageText(answer);
}

// The channel a single-object save names, below count; -1 when none.
int channelOf(const Json::Value &first, size_t count)
{
    int64_t channel = 0;
    if (!pageMember(first, "ch", channel) || channel < 0 || uint64_t(channel) >= count)
        return -1;
    return int(channel);
}

int saveModes(TablePage &page, const Json::Value &entries)
{
    ElementList &list = modeList(page);
    const int channel = channelOf(entries[0], list.count());
    // The sets come from the entry at the channel's place: without one there is nothing to write from.
    if (channel < 0 || Json::ArrayIndex(channel) >= entries.size())
        return CParamBase::kSaveFailed;
    const Json::Value *items = memberOf(entries[Json::ArrayIndex(channel)], "item");
    if (!items || !items->isArray() || items->size() < kSets)
        return CParamBase::kSaveFailed;
    int64_t mode = 0;
    if (!pageMember(entries[0], "mode", mode))
        return CParamBase::kSaveFailed;
    ElementList one(kModeSize);
    one.append(list.at(size_t(channel)));
    uint8_t *e = one.at(0);
    e[kModeByte] = uint8_t(mode);
    for (Json::ArrayIndex k = 0; k < kSets; ++k) {
        if (!page.readInto(kModeSet, (*items)[k], e + kSetOffset + k * kPlainSize, kPlainSize))
            return CParamBase::kSaveFailed;
    }
    std::memcpy(list.at(size_t(channel)), e, kModeSize);
    return page.setList(kModeNumber, nullptr, one);
}

int savePlainOne(TablePage &page, const Json::Value &first)
{
    ElementList &list = page.elements();
    const int channel = channelOf(first, list.count());
    if (channel < 0)
        return CParamBase::kSaveFailed;
    ElementList one(kPlainSize);
    one.append(list.at(size_t(channel)));
    if (!page.readInto(kPlain, first, one.at(0), kPlainSize))
        return CParamBase::kSaveFailed;
    std::memcpy(list.at(size_t(channel)), one.at(0), kPlainSize);
    return page.setList(kPlainNumber, nullptr, one);
}

// Entries past the elements held have no element to go to and are ignored.
int savePlainAll(TablePage &page, const Json::Value &entries)
{
    ElementList list = page.elements();
    if (list.count() == 0)
        return CParamBase::kSaveFailed;
    for (Json::ArrayIndex n = 0; n < entries.size() && n < list.count(); ++n) {
        if (!page.readInto(kPlain, entries[n], list.at(n), kPlainSize))
            return CParamBase::kSaveFailed;
    }
    page.elements() = list;
    return page.setList(kPlainNumber, nullptr, page.elements());
}

// The form follows the shape of the array: a "mode" in the first entry, else one entry or several.
int saveImage(TablePage &page, const Json::Value &entries)
{
    if (!entries.isArray() || entries.empty())
        return CParamBase::kSaveFailed;
    const Json::Value *mode = memberOf(entries[0], "mode");
    if (mode && !mode->isNull())
        return saveModes(page, entries);
    return entries.size() < 2 ? savePlainOne(page, entries[0]) : savePlainAll(page, entries);
}

constexpr Page kImgCtrl = [] {
    Page p;
    p.message = kPlainNumber;
    p.number = kPlainNumber;
    p.elementSize = kPlainSize;
    p.element = kPlain;
    p.queryOne = true;
    p.queryText = true;
    p.hooks.queryText = queryModes;
    p.hooks.save = saveImage;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(ImgCtrl, kImgCtrl)

} // namespace kxwrap
