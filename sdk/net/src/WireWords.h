#pragma once
#include <cstdint>
#include <cstring>

namespace kxnet {

// Words inside message payloads are in the device's byte order (little-endian, as the host's) and may sit
// at any alignment.
inline uint32_t rd32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void wr32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

} // namespace kxnet
