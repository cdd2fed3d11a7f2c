// Message 510: the PTZ line of every channel (protocol, address, serial settings) and, one channel at a
// time, its eight cruise tours. Two cruising channels at one address would both answer the same commands,
// so a save of every channel refuses that and names the channels; devices of the two newer web interfaces
// (UiType 50 and 52) take such a set.
#include "engine/ParamTable.h"

#include <algorithm>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 1300;
constexpr uint32_t kCruise = 13;
constexpr uint32_t kAddress = 16;
constexpr uint32_t kTours = 276;
constexpr uint32_t kTourCount = 8;
constexpr uint32_t kPoints = 32;
constexpr uint32_t kPointSize = 4;

constexpr Field kElement[] = {
    u32("StructSize", 0).queryOnly(),
    u8("Protocol", 8),
    u8("Baudrate", 9),
    u8("DataBit", 10),
    u8("StopBit", 11),
    u8("Check", 12),
    u8("EnablePtzCruise", kCruise),
    bitsOf("SignalType", 15, 1, 6, 2),
    bitsOf("FocusMode", 15, 1, 5, 1),
    u32("Number", kAddress),
};

constexpr Field kPoint[] = {
    u8("preset", 0),
    u8("speed", 1),
    u8("delay", 2),
    u8("reservel", 3),
};

constexpr Field kOne[] = {
    array("ChnCruiseTime", 20, 1, 256).queryOnly(),
    recordRows("Tour", kTours, kTourCount, kPoints * kPointSize, kPoints, kPointSize, kPoint),
};

uint32_t word(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t cruiseAddress(const uint8_t *element)
{
    return element[kCruise] == 1 ? word(element + kAddress) : 0;
}

// Channels past the analogue ones carry no serial line of their own and are not compared. The answer names
// the first sixteen channels; a clash among later ones is refused all the same.
int refuseSharedAddresses(TablePage &page, ElementList &edited)
{
    const uint32_t ui = page.login("UiType");
    if (ui == 50 || ui == 52)
        return -1;
    const size_t n = std::min<size_t>(edited.count(), page.login("AnalogChNum"));
    bool clash = false;
    uint32_t named = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t address = cruiseAddress(edited.at(i));
        for (size_t j = i + 1; address != 0 && j < n; ++j) {
            if (cruiseAddress(edited.at(j)) != address)
                continue;
            clash = true;
            for (size_t channel : {i, j})
                named |= channel < 16 ? 1u << channel : 0;
        }
    }
    return clash ? CParamBase::channelsRefused(named) : -1;
}

constexpr Page kSysParamPTZ = [] {
    Page p;
    p.message = 510;
    p.number = 510;
    p.elementSize = kSize;
    p.element = kElement;
    p.one = kOne;
    // The tours share the channel's element with the line settings and are saved one channel at a time:
    // a save of every channel reads the elements again so that it sends back the tours saved meanwhile.
    p.sharedBlock = true;
    p.queryOne = true;
    p.saveOne = true;
    p.hooks.beforeSet = refuseSharedAddresses;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SysParamPTZ, kSysParamPTZ)

} // namespace kxwrap
