// Feeds fuzz bytes as a camera's "ActiveCells" text and as packed cell data: decoding stays inside the
// 256-byte cell map, the counting pass agrees with the writing pass, and packing what was unpacked gives
// the same cells back.
#include "param/PackBits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    uint8_t cells[256];
    kxonvif::decodeActiveCells(std::string(reinterpret_cast<const char *>(data), size), cells, sizeof cells);

    // An exact-size heap buffer: a write past the capacity is a sanitizer finding.
    std::vector<uint8_t> out(64);
    const std::size_t written = kxonvif::tiff6_unPackBits(data, size, out.data(), out.size());
    const std::size_t counted = kxonvif::tiff6_unPackBits(data, size, nullptr, 0);
    if (written > out.size() || written != std::min(counted, out.size()))
        std::abort();

    std::vector<uint8_t> packed(kxonvif::packedCapacity(written));
    const std::size_t n = kxonvif::tiff6_PackBits(out.data(), written, packed.data());
    std::vector<uint8_t> again(written + 1);
    if (n >= packed.size() || kxonvif::tiff6_unPackBits(packed.data(), n, again.data(), again.size()) != written ||
        std::memcmp(again.data(), out.data(), written) != 0)
        std::abort();
    return 0;
}
