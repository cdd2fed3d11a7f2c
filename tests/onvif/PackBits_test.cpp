// PackBits coding of motion cell maps: the packets of known inputs, round trips, and unpacking that stays
// inside its buffer whatever a camera sends.
#include "param/PackBits.h"
#include "param/ParamMotion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes &in)
{
    Bytes out(kxonvif::packedCapacity(in.size()), 0xEE);
    const std::size_t n = kxonvif::tiff6_PackBits(in.data(), in.size(), out.data());
    if (n > 0) {
        EXPECT_EQ(out[n], 0) << "zero byte after the packets";
    }
    out.resize(n);
    return out;
}

Bytes unpack(const Bytes &in, std::size_t capacity)
{
    Bytes out(capacity, 0xEE);
    out.resize(kxonvif::tiff6_unPackBits(in.data(), in.size(), out.data(), capacity));
    return out;
}

TEST(PackBits, KnownInputsGiveTheirPackets)
{
    const Bytes run50(50, 0xFF);
    Bytes flag(50, 0);
    flag[0] = 0x80;
    Bytes literal130(130);
    for (std::size_t i = 0; i < literal130.size(); ++i)
        literal130[i] = uint8_t(i);
    Bytes literal130Packed = {127};
    literal130Packed.insert(literal130Packed.end(), literal130.begin(), literal130.begin() + 128);
    literal130Packed.insert(literal130Packed.end(), {1, 128, 129});
    const struct
    {
        Bytes in, packed;
    } cases[] = {
        {{1, 1, 1, 2}, {0xFE, 1, 0, 2}},
        {{1, 2, 2}, {0, 1, 0xFF, 2}},
        {{7}, {0, 7}},
        {run50, {0xCF, 0xFF}},
        {flag, {0, 0x80, 0xD0, 0}},
        {Bytes(130, 9), {0x81, 9, 0xFF, 9}}, // a run stops at 128
        {literal130, literal130Packed},      // a literal too
        {{}, {}},                            // nothing packs to nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.size());
        EXPECT_EQ(pack(c.in), c.packed);
        EXPECT_EQ(unpack(c.packed, 256), c.in);
    }
    // A 22 x 18 grid packs its 50 bytes (396 cells and the byte more); 16 x 16 packs 33.
    EXPECT_EQ((22 * 18 + 8) / 8, 50);
    EXPECT_EQ((16 * 16 + 8) / 8, 33);
}

TEST(PackBits, UnpackingStaysInsideItsBuffer)
{
    const struct
    {
        Bytes in;
        std::size_t capacity;
        Bytes out;
        std::size_t counted; // bytes a counting pass reports
    } cases[] = {
        {{0x80, 0, 5}, 16, {5}, 1},                        // -128 is no packet
        {{0x81, 7}, 4, {7, 7, 7, 7}, 128},                 // a run longer than the buffer is cut
        {{3, 1, 2}, 16, {}, 0},                            // a literal cut short by the end: nothing of it
        {{0, 1, 0xFF}, 16, {1}, 1},                        // a run without its byte
        {{}, 16, {}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(unpack(c.in, c.capacity), c.out);
        EXPECT_EQ(kxonvif::tiff6_unPackBits(c.in.data(), c.in.size(), nullptr, 0), c.counted);
    }
    // A camera's text longer than the map: the map is filled and nothing more.
    uint8_t cells[256 + 8];
    std::memset(cells, 0x5A, sizeof cells);
    ASSERT_TRUE(kxonvif::decodeActiveCells("gf+B/4H/", cells, 256)); // three runs of 128 bytes 0xFF
    EXPECT_EQ(cells[255], 0xFF);
    EXPECT_EQ(cells[256], 0x5A);
    EXPECT_FALSE(kxonvif::decodeActiveCells("not*base64", cells, 256));
}

TEST(PackBits, CellBitsAndSensitivityLevels)
{
    EXPECT_EQ(kxonvif::Byte_Change(0x01), 0x80);
    EXPECT_EQ(kxonvif::Byte_Change(0x80), 0x01);
    EXPECT_EQ(kxonvif::Byte_Change(0x0F), 0xF0);
    EXPECT_EQ(kxonvif::Byte_Change(0xA5), 0xA5);
    const std::pair<int, int> toLevel[] = {{0, 7},  {11, 7}, {12, 6}, {24, 6}, {25, 5}, {37, 4}, {50, 3},
                                           {61, 3}, {62, 2}, {75, 1}, {86, 1}, {87, 0}, {100, 0}, {-1, 0}};
    for (const auto &c : toLevel)
        EXPECT_EQ(kxonvif::CKXParamMotion::getSensitivity(c.first, true), c.second) << c.first;
    const int back[] = {100, 87, 75, 62, 50, 37, 25, 12};
    for (int level = 0; level < 8; ++level)
        EXPECT_EQ(kxonvif::CKXParamMotion::getSensitivity(level, false), back[level]);
    EXPECT_EQ(kxonvif::CKXParamMotion::getSensitivity(9, false), 0);
}

} // namespace
