/*
 * Permutes the bits of a byte run in place, three bytes at a time, and undoes it again.
 * scrambleRun walks forward: it reorders a group's bits, then swaps some of them with the group
 * before. unscrambleRun takes the same steps in reverse order. Both read the tables of
 * kxnet_wire.h through the same helpers, so a change to a helper affects both directions.
 */
#include "core/Scrambler.h"

#include <kxnet_wire.h>

#include <cstring>

namespace devsim {
namespace {

bool bitAt(const uint8_t *p, size_t bit)
{
    return p[bit / 8] >> (bit % 8) & 1;
}

void setBit(uint8_t *p, size_t bit, bool on)
{
    if (on)
        p[bit / 8] |= uint8_t(1u << (bit % 8));
    else
        p[bit / 8] &= uint8_t(~(1u << (bit % 8)));
}

void exchangeNeighbours(uint8_t *run, size_t group)
{
    const size_t prevBase = (group - 1) * 24, curBase = group * 24;
    for (const auto &s : kxnet::wire::kScrambleSwaps) {
        bool a = bitAt(run, prevBase + s.prevBit), b = bitAt(run, curBase + s.curBit);
        setBit(run, prevBase + s.prevBit, b);
        setBit(run, curBase + s.curBit, a);
    }
}

// Output bit k of a group of n bytes takes input bit sources[k].
size_t groupSources(size_t n, uint8_t sources[24])
{
    // In a short last group, entries past its bits are dropped and the rest close up: for n = 1
    // the entries 0 to 7 stay, in table order.
    size_t k = 0;
    for (uint8_t entry : kxnet::wire::kScrambleGroupBits)
        if (entry < 8 * n)
            sources[k++] = entry;
    return k;
}

} // namespace

void scrambleRun(uint8_t *run, size_t len)
{
    // Rounds up, so 7 bytes make groups of 3, 3 and 1; an empty run has none.
    const size_t groups = (len + 2) / 3;
    for (size_t g = 0; g < groups; ++g) {
        const size_t n = len - 3 * g < 3 ? len - 3 * g : 3;
        uint8_t in[3] = {}, out[3] = {}, sources[24];
        std::memcpy(in, run + 3 * g, n);
        const size_t bits = groupSources(n, sources);
        for (size_t k = 0; k < bits; ++k)
            setBit(out, k, bitAt(in, sources[k]));
        std::memcpy(run + 3 * g, out, n);
        if (g > 0)
            exchangeNeighbours(run, g);
    }
}

void unscrambleRun(uint8_t *run, size_t len)
{
    const size_t groups = (len + 2) / 3;
    // Runs backwards because group g was swapped with g - 1 after both were permuted; the swap
    // must be undone before either is put back.
    for (size_t g = groups; g-- > 0;) {
        if (g > 0)
            exchangeNeighbours(run, g);
        const size_t n = len - 3 * g < 3 ? len - 3 * g : 3;
        uint8_t in[3] = {}, out[3] = {}, sources[24];
        std::memcpy(out, run + 3 * g, n);
        const size_t bits = groupSources(n, sources);
        for (size_t k = 0; k < bits; ++k)
            setBit(in, sources[k], bitAt(out, k));
        std::memcpy(run + 3 * g, in, n);
    }
}

} // namespace devsim
