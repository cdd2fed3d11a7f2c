#pragma once
#include "params/ParamStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

/** One field of a device structure as params/layouts.json gives it. */
struct LayoutField
{
    std::string key;
    uint32_t offset = 0;
    uint32_t width = 0; // bytes of one value (one cell of a grid)
    bool text = false;
    bool hasBits = false; // bits [firstBit, firstBit + bitCount) of the value
    uint32_t firstBit = 0, bitCount = 0;
    uint32_t count = 1, stride = 0; // an array: count values stride bytes apart
    bool grid = false;              // a week grid: days x slots cells, the field is cell bit gridBit
    uint32_t days = 0, slots = 0, dayStride = 0, slotStride = 0, gridBit = 0;
    std::vector<uint64_t> samples; // per array entry (the last repeats); a grid's: the day mask
    std::string sampleText;
};

/** The layout of one parameter number: its sizes, its request kind and its fields. */
struct ParamLayout
{
    uint32_t type = 0;
    bool channelRequest = false; // the query carries a channel mask
    bool perChannel = false;     // element n is channel n; masks and one-channel saves are honoured
    uint32_t mainSize = 0;       // 0: no main structure (the device sends a bare length word)
    uint32_t elementSize = 0;
    bool selector = false; // the element's word at byte 4 names its channel
    int elementCount = -1; // elements a sample answer holds; -1: one per channel
    bool listKept = false;  // the device's own list (its disks): a set changes the main structure only
    bool mainKept = false;  // the device's own main structure (a table it reports): a set sends the elements
                            // behind a bare length word and changes them only
    std::vector<LayoutField> mainFields, elementFields;
};

/** The layouts compiled into devsim (params/layouts.json), read once on first use; null for a number
 *  without one. */
const ParamLayout *paramLayout(uint32_t type);

/** A number's structures filled with the layout's sample values: size words right, one element per
 *  channel (channels, unless the layout fixes the count), the selector word naming each element's channel. */
ParamStore::Entry sampleEntry(const ParamLayout &layout, uint32_t channels);

/** The selector word naming channel: bit c below 32, 0xFFFF0000 + c from 32 on. */
uint32_t channelSelector(uint32_t channel);

} // namespace devsim
