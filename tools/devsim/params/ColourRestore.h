#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

/** A colour save (508) of one element (of elements sent) whose restore byte is 1 asks for the device's
 *  default colours: element becomes that channel's default element (the store's "defaults", else the
 *  layout's samples) with the save's selector word. Any other save, the web pages' all-channel save with the
 *  byte as queried among them, is stored as it is. */
void restoreColourDefaults(uint32_t type, size_t elements, size_t channel, std::vector<uint8_t> &element);

} // namespace devsim
