// For pages that answer one channel's query beside the query of every channel.
#pragma once
#include "engine/ParamTable.h"

#include <algorithm>

namespace kxwrap {

/** afterOneObject: the element one channel's query delivered replaces the held elements it names, so the
 *  next save of every channel sends it back. From channel 32 on the selector names one channel by number;
 *  its low bits are no channel mask there. */
inline void keepDelivered(ptable::TablePage &page, int, Json::Value &)
{
    constexpr size_t kSelector = 4;
    const std::vector<uint8_t> &one = page.one();
    ElementList &held = page.elements();
    if (one.size() != held.elementSize() || one.size() < kSelector + 4)
        return;
    const uint32_t selector = uint32_t(one[kSelector] | one[kSelector + 1] << 8 | one[kSelector + 2] << 16 |
                                       uint32_t(one[kSelector + 3]) << 24);
    if ((selector >> 16) == 0xFFFFu) {
        const uint32_t channel = selector & 0xFFFFu;
        if (channel >= 32 && channel < held.count())
            std::copy(one.begin(), one.end(), held.at(channel));
        return;
    }
    for (uint32_t channel = 0; channel < 32 && channel < held.count(); ++channel) {
        if (selector & (1u << channel))
            std::copy(one.begin(), one.end(), held.at(channel));
    }
}

} // namespace kxwrap
