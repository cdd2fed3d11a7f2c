// Message 503: the device's disks (capacity, free space, state, type) beside the device-wide overwrite
// policy and eSATA recording switch, which every disk's object repeats. A save changes only those two
// switches: the disks themselves are not sent back, and formatting is a request of its own.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kNumber = 503;
constexpr uint32_t kMainSize = 912;

constexpr Field kMain[] = {
    u8("OverWrite", 4),
    u8("RecordState", 5).queryOnly(),
    u8("ESataRecEnable", 7),
    texts("OverWriteList", 528, 16, 24).queryOnly(),
};

// Sizes are 64-bit byte counts; the pages show KiB, which fit 32 bits up to 4 TiB (above that the low 32
// bits are what a device's own pages show too).
constexpr Field kDisk[] = {
    u32("HddState", 8).queryOnly(),
    bitsOf("HddTotalSize", 16, 8, 10, 32).queryOnly(),
    bitsOf("HddFreeSize", 24, 8, 10, 32).queryOnly(),
    u32("HddFreeRecord", 32).queryOnly(),
    u8("HddType", 40).queryOnly(),
    u8("HddNo", 41).queryOnly(),
    u8("HddFreeRecord_Min", 42).queryOnly(),
};

// The two switches from the entry entry 0's "curCh" names (entry 0 without one); no such entry keeps the
// main structure as the device gave it. The set carries the main structure and no disk.
int saveSwitches(TablePage &page, const Json::Value &entries)
{
    std::vector<uint8_t> main = page.mainStructure();
    int64_t current = 0;
    if (!pageMember(entries[0], "curCh", current))
        return CParamBase::kSaveFailed;
    if (current >= 0 && uint64_t(current) < entries.size() &&
        !page.readInto(kMain, entries[Json::ArrayIndex(current)], main.data(), main.size()))
        return CParamBase::kSaveFailed;
    for (int i = 0; i < 4; ++i)
        main[size_t(i)] = uint8_t(kMainSize >> (8 * i));
    page.mainStructure() = main;
    ElementList none(page.layout().elementSize);
    return page.setList(kNumber, page.mainStructure().data(), none);
}

constexpr Page kSysInfHdd = [] {
    Page p;
    p.message = kNumber;
    p.number = kNumber;
    p.mainSize = kMainSize;
    p.elementSize = 48;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.main = kMain;
    p.element = kDisk;
    p.merge = MainMerge::IntoEveryObject;
    p.hooks.save = saveSwitches;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(SysInfHdd, kSysInfHdd)

} // namespace kxwrap
