/*
 * Packs and unpacks byte runs and wraps both in Base64 for cell maps. encodeActiveCells packs and
 * then encodes; decodeActiveCells goes the other way, with the map's size as the limit for the
 * output.
 */
#include "param/PackBits.h"

#include "Base64.h"

#include <cstring>

namespace kxonvif {

std::size_t tiff6_PackBits(const uint8_t *src, std::size_t n, uint8_t *dst)
{
    if (n == 0)
        return 0;
    std::size_t head = 0; // position of the current packet's header
    int h = 0;            // its header: >= 0 literal of h + 1 bytes, < 0 run of 1 - h bytes
    dst[0] = 0;
    dst[1] = src[0];
    std::size_t end = 2;
    auto open = [&](uint8_t b) {
        head = end;
        h = 0;
        dst[end++] = 0;
        dst[end++] = b;
    };
    // Bytes 5 5 5 7 become FE 05 00 07: a run of three, then a literal of one.
    for (std::size_t i = 1; i < n; ++i) {
        const uint8_t b = src[i];
        // In a run as in a literal, the last byte written equals the previous source byte.
        const uint8_t last = dst[end - 1];
        // A packet is full at 128 bytes; this also keeps the header -128 out of the output.
        if (h == 127 || h == -127)
            open(b);
        else if (b == last && h <= 0)
            --h; // the run grows (or a one-byte literal becomes a run of two)
        else if (b == last) {
            // The literal gives its last byte to a run of two in that byte's place.
            dst[head] = uint8_t(int8_t(h - 1));
            // For 1 2 2 the header lands where the first 2 stood: 00 01 FF 02.
            head = end - 1;
            h = -1;
            dst[end++] = b;
            dst[head] = uint8_t(int8_t(h));
            continue;
        } else if (h >= 0) {
            ++h;
            dst[end++] = b;
        } else
            open(b);
        dst[head] = uint8_t(int8_t(h));
    }
    dst[end] = 0;
    return end;
}

std::size_t tiff6_unPackBits(const uint8_t *src, std::size_t n, uint8_t *dst, std::size_t capacity)
{
    std::size_t in = 0, out = 0;
    auto put = [&](uint8_t b) {
        if (dst && out < capacity)
            dst[out] = b;
        if (!dst || out < capacity)
            ++out;
    };
    while (in < n) {
        const int h = int8_t(src[in++]);
        if (h == -128)
            continue;
        if (h >= 0) {
            const std::size_t count = std::size_t(h) + 1;
            // Compared with what is left, so the sum in + count cannot overrun.
            if (count > n - in)
                break;
            for (std::size_t i = 0; i < count; ++i)
                put(src[in + i]);
            in += count;
        } else {
            if (in >= n)
                break;
            const uint8_t b = src[in++];
            // Header -2 writes three copies.
            for (int i = 0; i < 1 - h; ++i)
                put(b);
        }
    }
    return out;
}

uint8_t Byte_Change(uint8_t byte)
{
    // 0x06 becomes 0x60.
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (byte & (1u << i))
            out |= uint8_t(0x80u >> i);
    return out;
}

bool decodeActiveCells(const std::string &text, uint8_t *cells, std::size_t cellsSize)
{
    std::memset(cells, 0, cellsSize);
    // Room for three bytes per four characters, rounded up: 10 characters give 12 bytes.
    std::vector<uint8_t> packed(3 * (text.size() / 4 + 1) + 3);
    const int n = CKXBase64::base64_64_to_bits(packed.data(), text.c_str());
    if (n < 0)
        return false;
    tiff6_unPackBits(packed.data(), std::size_t(n), cells, cellsSize);
    return true;
}

std::string encodeActiveCells(const uint8_t *cells, std::size_t count)
{
    // The capacity includes the zero byte written behind the packed data.
    std::vector<uint8_t> packed(packedCapacity(count));
    const std::size_t n = tiff6_PackBits(cells, count, packed.data());
    return CKXBase64::encode(packed.data(), n);
}

} // namespace kxonvif
