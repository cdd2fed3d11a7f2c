#pragma once
#include <cstddef>
#include <cstdint>

namespace devsim {

/** The scramble mapping of kxnet_wire.h, applied bit by bit over the whole run. */
void scrambleRun(uint8_t *run, size_t len);
void unscrambleRun(uint8_t *run, size_t len);

} // namespace devsim
