// What the motion and PIR pages share: the detection switch and sensitivity, the region (one 200-byte area
// read as a cell grid and as four rectangles), and the steps the layout cannot say. Both views are answered;
// a save writes only the one the element's grid rows name, so the bytes of the other stay as queried.
#pragma once
#include "EncodeRows.h"
#include "HeldElements.h"
#include "engine/AlarmLinkage.h"

#include <algorithm>
#include <cstring>

namespace kxwrap {
namespace detectrows {

constexpr uint32_t kRegion = 72;
constexpr uint32_t kRegionBytes = 200;
constexpr uint32_t kRegionSetting = 20;
constexpr uint32_t kRegionSettingBytes = 32;
constexpr uint32_t kGridRows = 52;

constexpr ptable::Field kRect[] = {ptable::i16("x", 0), ptable::i16("y", 2), ptable::i16("w", 4),
                                   ptable::i16("h", 6)};
// Offsets relative to the region.
constexpr ptable::Field kRectView[] = {ptable::array("MotionNum", 0, 1, 4),
                                       ptable::records("Rect", 4, 4, 8, kRect),
                                       ptable::array("Sensitivities", 36, 1, 4)};

/** Detection keys of the first bytes and both region views (query only: the save hook writes one view). */
constexpr ptable::Field kRows[] = {
    ptable::u8("Sensitivity", 8),
    ptable::u8("ChnSwitch", 9),
    ptable::array("RegionSetting", kRegionSetting, 1, kRegionSettingBytes).queryOnly(),
    ptable::u8("MbRow", kGridRows).queryOnly(),
    ptable::u8("MbCol", 53).queryOnly(),
    ptable::array("BlockRegion", kRegion, 1, kRegionBytes).queryOnly(),
    ptable::object("RectRegion", kRegion, kRectView).queryOnly(),
    ptable::u8("WirelessAlarmSensor", 274),
    ptable::u8("LlluminationRing", 275),
    ptable::u8("AudioAlert", 276),
    ptable::u8("AudioSelect", 277),
    ptable::u8("AlarmDurationTime", 278),
};

/** The linkage both elements carry at the same offsets; the outputs kept when the save lacks them. */
constexpr ptable::Field kLinkage[] = {
    ptable::sendEmail(10),
    ptable::buzzerMooTime(11),
    ptable::recordChannel(12),
    ptable::recordDelayTime(16),
    ptable::record(17),
    ptable::showMessage(18),
    ptable::fullScreen(19),
    ptable::alarmOut(54),
    ptable::alarmOutTime(55),
    ptable::alarmOutManager(56).guarded(),
    ptable::ftpLink(272),
    ptable::pushSwitch(273),
    ptable::cloudNotify(279),
    ptable::recordChannelEx(312),
    ptable::alarmOutManagerEx(344),
};

/** Grid rows of 200 to 202 say the area holds rectangles. */
inline bool rectangles(const uint8_t *element)
{
    return element[kGridRows] >= 200 && element[kGridRows] <= 202;
}

/** The entries the array under key holds, at most cap; -1 when the key is absent or null (kept), -2 when it
 *  is not an array (the save fails). */
inline int64_t sentEntries(const Json::Value &entry, const char *key, uint32_t cap)
{
    const Json::Value *v = entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr;
    if (!v || v->isNull())
        return -1;
    if (!v->isArray())
        return -2;
    return std::min<int64_t>(v->size(), cap);
}

/** Only the entries sent change: a short array leaves the bytes past it as queried. */
inline bool copyPrefix(const ptable::TablePage &page, const Json::Value &entry, ptable::Field row,
                       uint8_t *element, size_t size)
{
    const int64_t n = sentEntries(entry, row.key, row.count);
    if (n == -2)
        return false;
    if (n <= 0)
        return true;
    row.count = uint32_t(n);
    const ptable::Field one[] = {row};
    return page.readInto(one, entry, element, size);
}

/** The save's region and region-setting bytes, the view as the element was queried. */
inline bool saveRegion(const ptable::TablePage &page, const Json::Value &entry, uint8_t *element, size_t size)
{
    using namespace ptable;
    if (!copyPrefix(page, entry, array("RegionSetting", kRegionSetting, 1, kRegionSettingBytes), element,
                    size))
        return false;
    if (rectangles(element)) {
        static constexpr Field view[] = {object("RectRegion", kRegion, kRectView).guarded()};
        return page.readInto(view, entry, element, size);
    }
    return copyPrefix(page, entry, array("BlockRegion", kRegion, 1, kRegionBytes), element, size);
}

/** The page over an element of size bytes; afterEntry writes the region and what else the layout cannot say.
 */
constexpr ptable::Page page(uint32_t message, uint32_t size, ptable::Fields element,
                            bool (*afterEntry)(ptable::TablePage &, size_t, const Json::Value &, uint8_t *))
{
    ptable::Page p;
    p.message = message;
    p.number = message;
    p.elementSize = size;
    p.element = element;
    p.queryOne = true;
    p.hooks.afterOneObject = keepDelivered;
    p.hooks.afterEntry = afterEntry;
    return p;
}

} // namespace detectrows
} // namespace kxwrap
