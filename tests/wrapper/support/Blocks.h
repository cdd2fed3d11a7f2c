// Small builders of the device's wire records for the conversion tests.
#pragma once
#include "LoginAnswer.h"

#include <cstdint>
#include <vector>

namespace kxwrap_test {

inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

/** A login answer of the given kind (3 NVR, 4 IPC, 6 HDVR) and channel count. */
inline kxwrap::DevInfoBlock devInfo(int kind, int channels)
{
    kxwrap::DevInfoBlock b{};
    b[5] = uint8_t(kind);
    b[166] = uint8_t(channels);
    return b;
}

/** A record of size bytes with 32-bit words set at the given offsets. */
inline std::vector<uint8_t> record(size_t size, std::initializer_list<std::pair<size_t, uint32_t>> words = {})
{
    std::vector<uint8_t> r(size, 0);
    for (const auto &[at, v] : words)
        put32(r.data() + at, v);
    return r;
}

} // namespace kxwrap_test
