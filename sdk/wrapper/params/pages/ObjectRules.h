// What the object (568) and counting (707) pages share: the alarm linkage at the same first offsets, rule
// lists of 32 entries of four signed 16-bit corners, and a save that changes only the entries a short array
// sends (the device's other rules stay as queried).
#pragma once
#include "DetectRows.h"

#include <initializer_list>

namespace kxwrap {
namespace objectrules {

constexpr uint32_t kRules = 32;
constexpr uint32_t kRuleBytes = 8;

constexpr ptable::Field kCorners[] = {ptable::i16("x1", 0), ptable::i16("y1", 2), ptable::i16("x2", 4),
                                      ptable::i16("y2", 6)};

/** A rule list at offset: 32 entries, query only here; the save hook writes the entries sent. */
constexpr ptable::Field rules(const char *key, uint32_t offset)
{
    return ptable::records(key, offset, kRules, kRuleBytes, kCorners);
}

/** The four alarm outputs this element holds, whatever the device's count. */
constexpr ptable::Field kOutputs = ptable::array("AlarmOutManager", 12, 1, 4);

/** Linkage rows of both pages' first 24 bytes. The outputs are query only in the table: the save writes
 *  them by saveShortArrays. */
constexpr ptable::Field kHead[] = {
    ptable::u8("ChnSwitch", 8),  ptable::buzzerMooTime(9),     ptable::alarmOutTime(10),
    ptable::recordDelayTime(11), kOutputs.queryOnly(),         ptable::recordChannel(16),
    ptable::record(20),          ptable::showMessage(21),      ptable::sendEmail(22),
    ptable::fullScreen(23),      ptable::u8("RuleSwitch", 24),
};

/** Rows written only as far as their arrays go (an absent one: not at all); the table lists them query only.
 *  False when one is not an array. */
inline bool saveShortArrays(const ptable::TablePage &page, const Json::Value &entry, uint8_t *element,
                            size_t size, std::initializer_list<ptable::Field> rows)
{
    for (const ptable::Field &row : rows) {
        if (!detectrows::copyPrefix(page, entry, row, element, size))
            return false;
    }
    return true;
}

/** The corners of rule k of the object's list (a missing or short list: nothing). */
inline Json::Value *corners(Json::Value &object, const char *key, Json::ArrayIndex k)
{
    if (!object.isObject() || !object.isMember(key))
        return nullptr;
    Json::Value &list = object[key];
    if (!list.isArray() || k >= list.size() || !list[k].isObject())
        return nullptr;
    return &list[k];
}

/** The page of message over elements of size bytes; answer: the rules as the page answers them; save: the
 *  rows its arrays write only as far as they go. */
constexpr ptable::Page page(uint32_t message, uint32_t size, ptable::Fields element,
                            void (*answer)(ptable::TablePage &, size_t, Json::Value &),
                            bool (*save)(ptable::TablePage &, size_t, const Json::Value &, uint8_t *))
{
    ptable::Page p;
    p.message = message;
    p.number = message;
    p.elementSize = size;
    p.element = element;
    p.hooks.afterObject = answer;
    p.hooks.afterEntry = save;
    return p;
}

} // namespace objectrules
} // namespace kxwrap
