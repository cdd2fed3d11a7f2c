// PackBits run-length coding (TIFF 6.0) of motion cell maps, as the ONVIF "ActiveCells" parameter carries
// them (packed, then Base64).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxonvif {

/** Packs n bytes; dst needs packedCapacity(n) bytes (a literal byte between runs of two costs a header).
 *  Returns the packed length; a zero byte follows it. Packing nothing writes nothing and returns 0. */
constexpr std::size_t packedCapacity(std::size_t n)
{
    return n + n / 2 + 3;
}
std::size_t tiff6_PackBits(const uint8_t *src, std::size_t n, uint8_t *dst);

/** Unpacks n packed bytes into dst (at most capacity bytes; output beyond is dropped); a null dst counts
 *  only. Header -128 is skipped as TIFF defines it; a packet cut short by the end of the input ends the
 *  unpacking. Returns the number of bytes produced (written, or that would be written). */
std::size_t tiff6_unPackBits(const uint8_t *src, std::size_t n, uint8_t *dst, std::size_t capacity);

/** The byte with its bit order reversed (bit 0 becomes bit 7). */
uint8_t Byte_Change(uint8_t byte);

/** The cell map of an "ActiveCells" text: Base64 decoded, unpacked into a zero-filled cells-sized map.
 *  False for text that is not Base64. */
bool decodeActiveCells(const std::string &text, uint8_t *cells, std::size_t cellsSize);
/** The "ActiveCells" text of the first count cell-map bytes. */
std::string encodeActiveCells(const uint8_t *cells, std::size_t count);

} // namespace kxonvif
