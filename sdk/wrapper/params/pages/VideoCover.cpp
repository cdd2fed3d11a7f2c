// Message 509: the privacy masks of every channel. The mask area holds either eight mask rectangles or a
// block grid, as the channel's mask mode says; four mosaic rectangles with their level come beside it.
#include "engine/ParamTable.h"

#include <algorithm>
#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 308;
constexpr uint32_t kArea = 12;
constexpr uint32_t kMosaic = 204;
constexpr uint32_t kRecord = 24;
constexpr uint32_t kRects = 8;
constexpr uint32_t kMosaics = 4;
constexpr uint32_t kGridBytes = 48;
constexpr uint32_t kModeRects = 0;
constexpr uint32_t kModeGrid = 1;

constexpr Field kRect[] = {i32("CoverSwitch", 4), i32("x", 8), i32("y", 12), i32("w", 16), i32("h", 20)};
constexpr Field kRectArea[] = {records("VideoCoverArea", kArea, kRects, kRecord, kRect)};
constexpr Field kGrid[] = {array("regionSonix", kArea, 1, kGridBytes)};

// The mask area and the mosaic records are copied by hand: the save writes only as many records as the
// page sent, and the area only in the form the mode names.
constexpr Field kElement[] = {
    bitsOf("VideoCoverSwitch", 8, 1, 0, 2),
    bitsOf("ShelterMode", 8, 1, 2, 2).queryOnly(),
    u8("VideoCoverNum", 9).queryOnly(),
    u8("mosaicLevel", 11).guarded(),
    records("VideoCoverArea2", kMosaic, kMosaics, kRecord, kRect).queryOnly(),
    u32("resWidth", 300).queryOnly(),
    u32("resHeight", 304).queryOnly(),
};

uint32_t modeOf(const uint8_t *element)
{
    return (element[8] >> 2) & 3u;
}

void addArea(TablePage &page, const uint8_t *element, Json::Value &object)
{
    const uint32_t mode = modeOf(element);
    if (mode != kModeRects && mode != kModeGrid)
        return;
    // Each mode still shows the other key, empty, so the pages find both.
    const uint8_t zeros[kSize] = {};
    const uint8_t *rects = mode == kModeRects ? element : zeros;
    const uint8_t *grid = mode == kModeGrid ? element : zeros;
    object["VideoCoverArea"] = page.objectOf(kRectArea, rects, kSize)["VideoCoverArea"];
    object["regionSonix"] = page.objectOf(kGrid, grid, kSize)["regionSonix"];
}

void addAreaAll(TablePage &page, size_t index, Json::Value &object)
{
    if (index < page.elements().count())
        addArea(page, page.elements().at(index), object);
}

void addAreaOne(TablePage &page, int, Json::Value &object)
{
    if (page.one().size() == kSize)
        addArea(page, page.one().data(), object);
}

// Records 0 .. min(sent, limit) - 1 from the array under key; absent or null keeps them all.
bool copyRecords(const TablePage &page, const Json::Value &entry, const char *key, uint32_t limit,
                 uint8_t *records)
{
    const Json::Value *list = entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr;
    if (!list || list->isNull())
        return true;
    if (!list->isArray())
        return false;
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list->size(), limit);
    for (Json::ArrayIndex k = 0; k < n; ++k) {
        if (!page.readInto(kRect, (*list)[k], records + k * kRecord, kRecord))
            return false;
    }
    return true;
}

bool saveAreas(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    const uint32_t mode = modeOf(element);
    if (mode == kModeGrid && !page.readInto(kGrid, entry, element, kSize))
        return false;
    if (mode == kModeRects && !copyRecords(page, entry, "VideoCoverArea", kRects, element + kArea))
        return false;
    return copyRecords(page, entry, "VideoCoverArea2", kMosaics, element + kMosaic);
}

constexpr Page kVideoCover = [] {
    Page p;
    p.message = 509;
    p.number = 509;
    p.elementSize = kSize;
    p.element = kElement;
    p.queryOne = true;
    p.hooks.afterObject = addAreaAll;
    p.hooks.afterOneObject = addAreaOne;
    p.hooks.afterEntry = saveAreas;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(VideoCover, kVideoCover)

} // namespace kxwrap
