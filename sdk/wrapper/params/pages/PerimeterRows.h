// The rule element the line-crossing and zone-intrusion pages share: the linkage, 32 rule lines and the
// rule switches. A line whose start x is negative is not in use and is answered as 0, 0, 0, 0; sent back
// so, it keeps what the device holds, and a save with fewer lines keeps the lines past those sent.
#pragma once
#include "DetectRows.h"

#include <cstring>

namespace kxwrap {
namespace perimeterrows {

constexpr uint32_t kSize = 424;
constexpr uint32_t kLines = 32;
constexpr uint32_t kLineAt = 32;
constexpr uint32_t kLineBytes = 8;

constexpr ptable::Field kLine[] = {ptable::i16("x1", 0), ptable::i16("y1", 2), ptable::i16("x2", 4),
                                   ptable::i16("y2", 6)};
constexpr ptable::Field kLineRow = ptable::records("RuleLine", kLineAt, kLines, kLineBytes, kLine);

constexpr ptable::Field kElement[] = {
    ptable::u8("ChnSwitch", 8),
    ptable::buzzerMooTime(9),
    // On these pages 0 5 s, 1 10 s, 2 20 s, 3 30 s; passed through.
    ptable::alarmOutTime(10),
    ptable::recordDelayTime(11),
    ptable::array("AlarmOutManager", 12, 1, 4).guarded(),
    ptable::recordChannel(16),
    ptable::record(20),
    ptable::showMessage(21),
    ptable::sendEmail(22),
    ptable::fullScreen(23),
    ptable::u8("RuleSwitch", 24),
    ptable::u8("RuleType", 25),
    ptable::u8("LineTwoWay", 26),
    ptable::u8("RuleScene", 27),
    ptable::u8("Sensitive", 28),
    // Two bits per rule: 0 A to B, 1 B to A, 2 both ways.
    ptable::u8("NewRuleType", 29),
    // -1: the analysis uses no channel's picture.
    ptable::i8("AIChannel", 30),
    kLineRow.queryOnly(),
    ptable::recordChannelEx(288),
    ptable::u8("DrawLineEnable", 320),
    ptable::ftpLink(321),
    ptable::sendToFtp(322),
    ptable::u8("IVALines", 323),
    ptable::pushSwitch(324),
    ptable::ftpVideoLink(325),
    ptable::cloudPicUpload(326),
    ptable::cloudVideoUpload(327),
    ptable::alarmOutManagerEx(328),
};

inline int16_t lineValue(const uint8_t *line, int member)
{
    return int16_t(uint16_t(line[2 * member] | line[2 * member + 1] << 8));
}

inline void answerLines(ptable::TablePage &page, size_t index, Json::Value &object)
{
    if (index >= page.elements().count() || page.elements().elementSize() < kSize)
        return;
    const uint8_t *element = page.elements().at(index);
    Json::Value &lines = object["RuleLine"];
    for (uint32_t k = 0; k < kLines && k < lines.size(); ++k) {
        if (lineValue(element + kLineAt + k * kLineBytes, 0) >= 0)
            continue;
        for (const ptable::Field &m : kLine)
            lines[k][m.key] = 0;
    }
}

inline bool zeroLine(const Json::Value &item)
{
    if (!item.isObject())
        return false;
    for (const ptable::Field &m : kLine) {
        const Json::Value *v = item.find(m.key, m.key + std::strlen(m.key));
        int64_t n = 0;
        if (v && (!pageInteger(*v, n) || n != 0))
            return false;
    }
    return true;
}

inline bool saveLines(ptable::TablePage &page, size_t, const Json::Value &entry, uint8_t *element)
{
    uint8_t unused[kLineBytes * kLines];
    std::memcpy(unused, element + kLineAt, sizeof unused);
    if (!detectrows::copyPrefix(page, entry, kLineRow, element, kSize))
        return false;
    const Json::Value *sent =
        entry.isObject() ? entry.find(kLineRow.key, kLineRow.key + std::strlen(kLineRow.key)) : nullptr;
    for (uint32_t k = 0; sent && sent->isArray() && k < kLines && k < sent->size(); ++k) {
        const uint8_t *was = unused + k * kLineBytes;
        if (lineValue(was, 0) < 0 && zeroLine((*sent)[k]))
            std::memcpy(element + kLineAt + k * kLineBytes, was, kLineBytes);
    }
    return true;
}

constexpr ptable::Page page(uint32_t number)
{
    ptable::Page p;
    p.message = number;
    p.number = number;
    p.elementSize = kSize;
    p.element = kElement;
    p.hooks.afterObject = answerLines;
    p.hooks.afterEntry = saveLines;
    return p;
}

} // namespace perimeterrows
} // namespace kxwrap
