/*
 * Rearranges the bits of a byte run in place, three bytes at a time, and undoes it again. A group
 * is loaded as a little-endian word, permuted by the wire table, and then exchanges single bits
 * with the group before it. Whole groups use precomputed lookup tables, while a shorter last group
 * filters the wire table on each call. Since each exchange involves the preceding group,
 * scrambling walks forwards and unscrambling backwards.
 */
#include "CScramble.h"

#include <kxnet_wire.h>

#include <array>

namespace kxnet {
namespace {

using wire::kScrambleGroupBits;
using wire::kScrambleSwaps;

uint32_t loadGroup(const uint8_t *p, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void storeGroup(uint8_t *p, size_t n, uint32_t v)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Source bit of every output bit for a group of n bytes: the table entries below 8n, in table order.
std::array<uint8_t, 24> sourcesFor(size_t n)
{
    std::array<uint8_t, 24> src{};
    size_t out = 0;
    // For n = 1 only the entries 0 to 7 remain, which permutes one byte provided the table names
    // each bit once.
    for (uint8_t b : kScrambleGroupBits)
        if (b < 8 * n)
            src[out++] = b;
    return src;
}

// Per-byte lookup tables of the whole-group permutation, built once from the wire table.
struct GroupTables
{
    uint32_t forward[3][256];
    uint32_t inverse[3][256];
    GroupTables()
    {
        std::array<uint8_t, 24> src = sourcesFor(3);
        for (int byte = 0; byte < 3; ++byte) {
            // Bits move independently of each other, so a word's result is the OR of its three
            // bytes' results, and 3 * 256 entries are enough.
            for (int value = 0; value < 256; ++value) {
                uint32_t in = uint32_t(value) << (8 * byte);
                uint32_t fwd = 0, inv = 0;
                for (int j = 0; j < 24; ++j) {
                    if (in >> src[j] & 1)
                        fwd |= 1u << j; // output j takes input src[j]
                    if (in >> j & 1)
                        inv |= 1u << src[j]; // undo: input src[j] comes back from output j
                }
                forward[byte][value] = fwd;
                inverse[byte][value] = inv;
            }
        }
    }
};

const GroupTables &tables()
{
    static const GroupTables t;
    return t;
}

uint32_t permute(uint32_t v, size_t n, bool inverse)
{
    if (n == 3) {
        const auto &t = inverse ? tables().inverse : tables().forward;
        return t[0][v & 0xFF] | t[1][v >> 8 & 0xFF] | t[2][v >> 16 & 0xFF];
    }
    std::array<uint8_t, 24> src = sourcesFor(n);
    uint32_t out = 0;
    for (size_t j = 0; j < 8 * n; ++j) {
        if (!inverse && (v >> src[j] & 1))
            out |= 1u << j;
        if (inverse && (v >> j & 1))
            out |= 1u << src[j];
    }
    return out;
}

// Exchanges the neighbour bits of the previous group (prev) and this one (cur).
void swapNeighbours(uint32_t &prev, uint32_t &cur)
{
    for (const wire::ScrambleSwap &s : kScrambleSwaps) {
        uint32_t a = prev >> s.prevBit & 1, b = cur >> s.curBit & 1;
        // Flipping both bits when they differ is a swap: 1 and 0 become 0 and 1.
        if (a != b) {
            prev ^= 1u << s.prevBit;
            cur ^= 1u << s.curBit;
        }
    }
}

} // namespace

void CScramble::scramble(uint8_t *run, size_t len)
{
    if (!run || len == 0)
        return;
    size_t groups = (len + 2) / 3;
    uint32_t prev = 0;
    for (size_t g = 0; g < groups; ++g) {
        // A run of 7 bytes makes three groups of 3, 3 and 1 bytes.
        size_t n = g + 1 < groups ? 3 : len - 3 * g;
        uint32_t cur = permute(loadGroup(run + 3 * g, n), n, false);
        if (g > 0) {
            swapNeighbours(prev, cur);
            // The swap may have changed the group stored in the last round, so it is written
            // again.
            storeGroup(run + 3 * (g - 1), 3, prev);
        }
        storeGroup(run + 3 * g, n, cur);
        prev = cur;
    }
}

void CScramble::unscramble(uint8_t *run, size_t len)
{
    if (!run || len == 0)
        return;
    size_t groups = (len + 2) / 3;
    size_t lastLen = len - 3 * (groups - 1);
    uint32_t cur = loadGroup(run + 3 * (groups - 1), lastLen);
    for (size_t g = groups; g-- > 0;) {
        size_t n = g + 1 < groups ? 3 : lastLen;
        if (g > 0) {
            uint32_t prev = loadGroup(run + 3 * (g - 1), 3);
            // The exchange was scrambling's last step on this pair, so it is undone before the
            // permutation. The restored prev is carried on in cur, as the run still holds its old
            // bytes.
            swapNeighbours(prev, cur);
            storeGroup(run + 3 * g, n, permute(cur, n, true));
            cur = prev;
        } else {
            storeGroup(run, n, permute(cur, n, true));
        }
    }
}

} // namespace kxnet
