#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace devsim {

// Little-endian reads and writes, byte by byte, independent of the host.
inline uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
// Appends grow the vector first and then write in place. A range insert at the end of a short vector
// makes GCC 12's optimiser (-O3) follow the reallocating path with the old size as a constant and report
// copies beyond it (-Wstringop-overflow, -Warray-bounds) that cannot happen.
inline void append32(std::vector<uint8_t> &out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    put32(out.data() + at, v);
}
inline void appendBytes(std::vector<uint8_t> &out, const uint8_t *data, size_t len)
{
    if (len == 0)
        return;
    const size_t at = out.size();
    out.resize(at + len);
    std::memcpy(out.data() + at, data, len);
}
inline void appendBytes(std::vector<uint8_t> &out, const std::vector<uint8_t> &more)
{
    appendBytes(out, more.data(), more.size());
}

/** Bytes of the test pattern the diagnostic family sends and expects. */
inline uint8_t patternByte(uint64_t i, uint32_t seed)
{
    return uint8_t((i * 131u + seed) ^ (i >> 11));
}

std::string hexUpper(const uint8_t *data, size_t len);
/** Bytes of a hex text of either case; false for an odd length or a non-hex digit. */
bool fromHex(const std::string &text, std::vector<uint8_t> &out);
std::string toUpper(std::string text);
/** SHA-1 / SHA-256 of the concatenated parts. */
std::vector<uint8_t> sha1(const std::vector<std::vector<uint8_t>> &parts);
std::string sha256HexLower(const std::string &text);

} // namespace devsim
