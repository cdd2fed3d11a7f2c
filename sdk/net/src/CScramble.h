#pragma once
#include <cstddef>
#include <cstdint>

namespace kxnet {

/** The scramble protection: a keyless, length-preserving bit permutation of a byte run over groups of
 *  three bytes, as laid down in kxnet_wire.h. */
class CScramble
{
public:
    static void scramble(uint8_t *run, size_t len);
    /** Exact inverse of scramble; walks the run from its end to its start. */
    static void unscramble(uint8_t *run, size_t len);
};

} // namespace kxnet
