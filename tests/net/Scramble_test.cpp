#include "CScramble.h"

#include <kxnet_wire.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using kxnet::CScramble;

TEST(Scramble, UnscrambleRestoresEveryRunLength)
{
    std::mt19937 rng(7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 64; ++n)
        lengths.push_back(n);
    for (size_t n : {1000u, 3001u, 102401u})
        lengths.push_back(n);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data(n);
        for (uint8_t &b : data)
            b = uint8_t(rng());
        std::vector<uint8_t> run = data;
        CScramble::scramble(run.data(), run.size());
        if (n > 0) {
            EXPECT_NE(run, data) << "a scrambled run must differ from its input";
        }
        CScramble::unscramble(run.data(), run.size());
        EXPECT_EQ(run, data);
    }
}

// Each single input bit lands where the wire table says: within its group by the group table, then
// across the border of the two groups where a neighbour pair exchanges it.
TEST(Scramble, FollowsTheWireTable)
{
    using kxnet::wire::kScrambleGroupBits;
    using kxnet::wire::kScrambleSwaps;
    for (int in = 0; in < 48; ++in) {
        SCOPED_TRACE(in);
        const int group = in / 24, bit = in % 24;
        int out = -1;
        for (int j = 0; j < 24; ++j)
            if (kScrambleGroupBits[j] == bit)
                out = group * 24 + j;
        for (const auto &s : kScrambleSwaps) {
            if (out == 24 + s.curBit)
                out = s.prevBit;
            else if (out == s.prevBit)
                out = 24 + s.curBit;
        }
        std::vector<uint8_t> run(6, 0);
        run[size_t(in / 8)] = uint8_t(1u << (in % 8));
        CScramble::scramble(run.data(), run.size());
        std::vector<uint8_t> expected(6, 0);
        expected[size_t(out / 8)] = uint8_t(1u << (out % 8));
        EXPECT_EQ(run, expected);
    }
}

TEST(Scramble, ShortLastGroupUsesTheTableEntriesBelowItsBits)
{
    // One byte: output bit k takes the k-th table entry below 8.
    std::vector<int> sources;
    for (uint8_t b : kxnet::wire::kScrambleGroupBits)
        if (b < 8)
            sources.push_back(b);
    for (int k = 0; k < 8; ++k) {
        uint8_t byte = uint8_t(1u << sources[size_t(k)]);
        CScramble::scramble(&byte, 1);
        EXPECT_EQ(byte, uint8_t(1u << k));
    }
}
