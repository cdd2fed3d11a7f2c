/* kxnet_wire.h: protocol choices that the network client and the simulated device must make alike.
 *
 * Data only: each side applies it with code of its own, so that a misreading of the rules is not
 * mirrored on both ends of a link.
 *
 * Scramble: a run is cut into groups of three bytes from its start; the last group may hold one or
 * two bytes. Bit i of a group is bit (i % 8) of its byte (i / 8), least significant bit first.
 * Groups are treated from the first to the last:
 *   1. output bit j of the group takes input bit kScrambleGroupBits[j] of the same group; a group of
 *      n < 3 bytes uses, in table order, only the entries below 8n (they fill its output bits
 *      0 .. 8n-1);
 *   2. for every group after the first, each pair of kScrambleSwaps exchanges bit prevBit of the
 *      previous (already treated) group with bit curBit of this group.
 * Unscrambling undoes the steps in reverse order, walking from the last group to the first.
 */
#pragma once
#include <stdint.h>

namespace kxnet::wire {

inline constexpr uint8_t kScrambleGroupBits[24] = {13, 2,  22, 7, 16, 9, 0,  19, 5, 11, 23, 14,
                                                   3,  20, 8,  1, 17, 6, 12, 21, 4, 15, 10, 18};

struct ScrambleSwap
{
    uint8_t prevBit; // 0..23: the previous group is always whole
    uint8_t curBit;  // 0..7: present even in a one-byte last group
};
inline constexpr ScrambleSwap kScrambleSwaps[2] = {{21, 3}, {10, 6}};

/** u16 at offset 6 of a login answer: the letters "KX" read little-endian. */
inline constexpr uint16_t kDeviceMark = uint16_t('K' | ('X' << 8));

namespace detail {
constexpr bool isGroupPermutation()
{
    bool seen[24] = {};
    for (uint8_t b : kScrambleGroupBits) {
        if (b >= 24 || seen[b])
            return false;
        seen[b] = true;
    }
    for (const ScrambleSwap &s : kScrambleSwaps)
        if (s.prevBit >= 24 || s.curBit >= 8)
            return false;
    return true;
}
} // namespace detail
static_assert(detail::isGroupPermutation(), "the scramble table must be a permutation of 24 bits");

} // namespace kxnet::wire
