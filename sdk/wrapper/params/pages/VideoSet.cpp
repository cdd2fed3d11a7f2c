// Message 508: the colour settings of every channel (two colour sets and the sunrise and sunset times that
// divide the day between them). The device web pages read and write every channel; the live colour
// controls read one channel and change one setting of it, named by a setting number.
#include "engine/ParamTable.h"

#include <kxplay.h>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr Field kClock[] = {u8("Hour", 0), u8("Minute", 1), u8("Second", 2).queryOnly()};
// Written only when the save carries them: the live view's colour panel sends the colour keys alone, and
// its slider changes must not move the day/night boundary.
constexpr Field kSunTimes[] = {object("SunRiseTime", 88, kClock).guarded(),
                               object("SunSetTime", 92, kClock).guarded()};

// The 96-byte colour element; the word at 14 holds the modes, of which the web pages see two.
constexpr Field kElement[] = {
    u8("Chroma", 8),
    u8("Brightness", 9),
    u8("contrast", 10),
    u8("saturation", 11),
    u8("Sharpness", 13),
    bitsOf("DisplayRule", 14, 2, 2, 4).queryOnly(),
    bitsOf("ShowDefault", 14, 2, 6, 1).queryOnly(),
    u8("Gamma", 16),
    u8("Chroma2", 17),
    u8("Brightness2", 18),
    u8("contrast2", 19),
    u8("saturation2", 20),
    u8("Sharpness2", 21),
    kSunTimes[0],
    kSunTimes[1],
};

// What the live colour controls read of one channel ("sound" is the player's, added below).
constexpr Field kOne[] = {
    u8("Chroma", 8),
    u8("Brightness", 9),
    u8("contrast", 10),
    u8("saturation", 11),
    u8("Sharpness", 13),
    bitsOf("ColorMode", 14, 2, 0, 2),
    bitsOf("DisplayRule", 14, 2, 2, 4),
    bitsOf("ShowDefault", 14, 2, 6, 1),
    u8("Gamma", 16),
};

constexpr size_t kRestore = 12;
constexpr int kSettingRestore = 6;

// A one-channel save changes one setting, by number; the second set's brightness has a key of its own. The
// player's volume (setting 5) is the application's own and is not changed from here.
struct Setting
{
    int number;
    Field field;
};
constexpr Setting kSettings[] = {
    {1, u8("Brightness", 9)},    {2, u8("contrast", 10)},      {3, u8("saturation", 11)},
    {4, u8("Chroma", 8)},        {7, u8("Sharpness", 13)},     {8, bitsOf("LoadBalancing", 14, 2, 8, 2)},
    {9, u8("Gamma", 16)},        {10, u8("ColorBright2", 18)}, {11, u8("contrast2", 19)},
    {12, u8("saturation2", 20)}, {13, u8("Chroma2", 17)},      {14, u8("Sharpness2", 21)},
};

void addVolume(TablePage &, int, Json::Value &object)
{
    object["sound"] = KXPlayGetPlayVolume();
}

int saveSetting(TablePage &page, int channel, const Json::Value &request)
{
    int64_t setting = 0;
    if (!pageMember(request, "key", setting))
        return CParamBase::kSaveFailed;
    std::vector<uint8_t> e = page.one();
    e[kRestore] = setting == kSettingRestore ? 1 : 0;
    for (const Setting &s : kSettings) {
        Fields row;
        row.rows = &s.field;
        row.count = 1;
        if (s.number == setting && !page.readInto(row, request, e.data(), e.size()))
            return CParamBase::kSaveFailed;
    }
    if (!page.readInto(kSunTimes, request, e.data(), e.size()))
        return CParamBase::kSaveFailed;
    page.one() = e;
    return page.sendOne(channel);
}

constexpr Page kVideoSet = [] {
    Page p;
    p.message = 508;
    p.number = 508;
    p.elementSize = 96;
    p.channelKey = nullptr;
    p.element = kElement;
    p.one = kOne;
    p.queryOne = true;
    p.saveOne = true;
    p.hooks.afterOneObject = addVolume;
    p.hooks.saveOne = saveSetting;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VideoSet, kVideoSet)

} // namespace kxwrap
