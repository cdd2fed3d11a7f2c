// What the face and human detection pages share: one 440-byte element per channel with the alarm linkage,
// 16 area and 16 line rules in the 704 x 576 picture, and the snapshot and target filters. The rules and
// the linkage arrays change only as far as the page sent them; the steps the layout cannot say are here.
#pragma once
#include "DetectRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kxwrap {
namespace rulerows {

constexpr uint32_t kSize = 440;
constexpr uint32_t kRules = 16;
constexpr uint32_t kRuleBytes = 8;
constexpr uint32_t kRects = 32;
constexpr uint32_t kLines = 160;
constexpr uint32_t kRecordChannel = 16;
constexpr uint32_t kRecordChannelEx = 288;
constexpr uint32_t kRecordWords = 8;

constexpr ptable::Field kRule[] = {ptable::i16("x1", 0), ptable::i16("y1", 2), ptable::i16("x2", 4),
                                   ptable::i16("y2", 6)};

constexpr ptable::Field rects()
{
    return ptable::records("RuleRect", kRects, kRules, kRuleBytes, kRule);
}
constexpr ptable::Field lines()
{
    return ptable::records("RuleLine", kLines, kRules, kRuleBytes, kRule);
}
constexpr ptable::Field outputs()
{
    return ptable::array("AlarmOutManager", 12, 1, 4);
}

/** Rows both pages carry. Rules, outputs and recorded channels are written by saveEntry. */
constexpr ptable::Field kCommon[] = {
    ptable::u8("ChnSwitch", 8),
    ptable::buzzerMooTime(9),
    ptable::alarmOutTime(10),
    ptable::recordDelayTime(11),
    outputs().queryOnly(),
    ptable::recordChannel(kRecordChannel).queryOnly(),
    ptable::record(20),
    ptable::showMessage(21),
    ptable::sendEmail(22),
    ptable::fullScreen(23),
    ptable::u8("RuleSwitch", 24),
    ptable::u8("RuleScene", 25),
    ptable::u8("Sensitive", 26),
    ptable::u8("RuleType", 27),
    ptable::u8("RuleTypeAdd", 28),
    ptable::u8("DrawLineEnable", 29),
    ptable::sendToFtp(30),
    ptable::ftpLink(31),
    rects().queryOnly(),
    lines().queryOnly(),
    ptable::recordChannelEx(kRecordChannelEx).queryOnly(),
    ptable::alarmOutManagerEx(320),
    ptable::u8("IVALines", 416),
    ptable::pushSwitch(417),
    ptable::ftpVideoLink(418),
    ptable::u8("SnapInterval", 419),
    ptable::cloudPicUpload(420),
    ptable::cloudVideoUpload(421),
    ptable::u8("SnapModel", 422),
    ptable::u16("MinPixel", 428),
    ptable::u8("RuleKind", 430),
    ptable::u8("SnapNum", 431),
    ptable::u8("MotionDet", 433),
};

inline int16_t ruleWord(const uint8_t *p)
{
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

/** afterObject: a rule whose first coordinate is negative is not in use and reads as all zeros. */
inline void unusedRulesAsZeros(ptable::TablePage &, size_t, Json::Value &object)
{
    for (const char *key : {"RuleRect", "RuleLine"}) {
        if (!object.isMember(key) || !object[key].isArray())
            continue;
        for (Json::Value &rule : object[key]) {
            if (rule["x1"].asInt() >= 0)
                continue;
            for (const char *member : {"x1", "y1", "x2", "y2"})
                rule[member] = 0;
        }
    }
}

/** A number truncated toward zero, its low 32 bits; null or absent reads as 0. False for any other type or
 *  a number past 64 bits. */
inline bool truncated32(const Json::Value *v, uint32_t &out)
{
    if (!v || v->isNull()) {
        out = 0;
        return true;
    }
    int64_t whole = 0;
    if (v->isDouble()) {
        const double d = std::trunc(v->asDouble());
        if (!(d > -9.2e18 && d < 9.2e18))
            return false;
        whole = int64_t(d);
    } else if (!pageInteger(*v, whole)) {
        return false;
    }
    out = uint32_t(uint64_t(whole));
    return true;
}

inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

/** Rules sent change only their own entries; one the query answered as zeros (not in use) and sent back as
 *  zeros keeps its stored coordinates, so an unused rule stays unused. */
inline bool saveRules(const ptable::TablePage &page, const Json::Value &entry, ptable::Field row, uint8_t *element)
{
    const int64_t n = detectrows::sentEntries(entry, row.key, row.count);
    if (n == -2)
        return false;
    for (int64_t k = 0; k < n; ++k) {
        const Json::Value &sent = entry[row.key];
        uint8_t *rule = element + row.offset + size_t(k) * kRuleBytes;
        const Json::Value &item = sent[Json::ArrayIndex(k)];
        if (!item.isNull() && !item.isObject())
            return false;
        uint8_t edited[kRuleBytes];
        std::memcpy(edited, rule, kRuleBytes);
        if (!page.readInto(kRule, item, edited, kRuleBytes))
            return false;
        const bool unused = ruleWord(rule) < 0;
        if (unused && std::all_of(edited, edited + kRuleBytes, [](uint8_t b) { return b == 0; }))
            continue;
        std::memcpy(rule, edited, kRuleBytes);
    }
    return true;
}

/** afterEntry of both pages: the rules, the four outputs and the recorded channels (read as numbers and
 *  truncated, as the device pages may send them as reals). */
inline bool saveEntry(ptable::TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    if (!saveRules(page, entry, rects(), element) || !saveRules(page, entry, lines(), element))
        return false;
    if (!detectrows::copyPrefix(page, entry, outputs(), element, kSize))
        return false;
    uint32_t channels = 0;
    const char *key = "RecordChannel";
    if (!truncated32(entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr, channels))
        return false;
    put32(element + kRecordChannel, channels);
    const int64_t words = detectrows::sentEntries(entry, "RecordChannel_EX", kRecordWords);
    if (words == -2)
        return false;
    for (int64_t k = 0; k < words; ++k) {
        if (!truncated32(&entry["RecordChannel_EX"][Json::ArrayIndex(k)], channels))
            return false;
        put32(element + kRecordChannelEx + 4 * size_t(k), channels);
    }
    return true;
}

/** The page over its element rows. */
constexpr ptable::Page page(uint32_t message, ptable::Fields element)
{
    ptable::Page p;
    p.message = message;
    p.number = message;
    p.elementSize = kSize;
    p.element = element;
    p.hooks.afterObject = unusedRulesAsZeros;
    p.hooks.afterEntry = saveEntry;
    return p;
}

} // namespace rulerows
} // namespace kxwrap
