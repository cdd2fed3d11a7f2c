// Message 725: person intrusion of every channel, a polygon of up to 16 points and the detector's tuning.
// A count above 16, from the device or a page, is taken as 16: nothing past the polygon is read or written.
#include "DetectRows.h"

#include <algorithm>
#include <cstring>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kSize = 200;
constexpr uint32_t kCountAt = 8;
constexpr uint32_t kPointsAt = 12;
constexpr int32_t kPoints = 16;

constexpr Field kPoint[] = {i32("x", 0), i32("y", 4)};

// Tuning values kept when a save lacks them or sends null (a value no single holds is answered as null).
constexpr Field kElement[] = {
    i32("totalPoints", kCountAt).queryOnly(),
    real("imgResizeFactor", 140).guarded(),
    real("minPersonConf", 144).guarded(),
    i32("skipFrameNum", 148),
    i32("bgsUpdataFactor", 152),
    i32("BBSInRoiThr", 156),
    i32("fgInRoiThr", 160),
    i32("fgPesBBThr", 164),
    real("minOverlapRatio", 168).guarded(),
    real("pesRectRatio", 172).guarded(),
    real("pesRectMaxRatio", 176).guarded(),
    real("footRectRatioFrom", 180).guarded(),
    real("footRectRatioTo", 184).guarded(),
    i8("Enable", 188),
};

const Json::Value *memberOf(const Json::Value &entry, const char *key)
{
    return entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr;
}

int32_t storedCount(const uint8_t *element)
{
    const int32_t n = int32_t(uint32_t(element[kCountAt]) | uint32_t(element[kCountAt + 1]) << 8 |
                              uint32_t(element[kCountAt + 2]) << 16 | uint32_t(element[kCountAt + 3]) << 24);
    return std::min(n, kPoints);
}

void answerPolygon(TablePage &page, size_t index, Json::Value &object)
{
    if (index >= page.elements().count() || page.elements().elementSize() < kSize)
        return;
    const uint8_t *element = page.elements().at(index);
    const int32_t n = storedCount(element);
    object["totalPoints"] = n;
    if (n <= 0)
        return;
    Field row = records("points", kPointsAt, uint32_t(n), 8, kPoint);
    const Field rows[] = {row};
    object["points"] = page.objectOf(rows, element, kSize)["points"];
}

// The count first, then as many points as it says (a point the array lacks is 0, 0); the points past the
// count keep what the device holds. Without a count the polygon stays as it is.
bool savePolygon(TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    const Json::Value *count = memberOf(entry, "totalPoints");
    if (!count || count->isNull())
        return true;
    int64_t n = 0;
    if (!pageInteger(*count, n))
        return false;
    const int32_t stored = int32_t(std::min<int64_t>(n, kPoints));
    for (int i = 0; i < 4; ++i)
        element[kCountAt + i] = uint8_t(uint32_t(stored) >> (8 * i));
    if (stored <= 0)
        return true;
    const Field rows[] = {records("points", kPointsAt, uint32_t(stored), 8, kPoint)};
    const Json::Value *points = memberOf(entry, "points");
    if (points && !points->isNull() && !points->isArray())
        return false;
    Json::Value sent(Json::objectValue);
    sent["points"] = points ? *points : Json::Value(Json::arrayValue);
    return page.readInto(rows, sent, element, kSize);
}

constexpr Page makePage()
{
    Page p;
    p.message = 725;
    p.number = 725;
    p.elementSize = kSize;
    p.element = kElement;
    p.hooks.afterObject = answerPolygon;
    p.hooks.afterEntry = savePolygon;
    return p;
}

constexpr Page kIntrusionDetection = makePage();

} // namespace

KX_PARAM_TABLE_PAGE(IntrusionDetection, kIntrusionDetection)

} // namespace kxwrap
