#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

/** A one-channel colour save (508) whose restore byte is set asks for the device's default colours: element
 *  becomes that channel's default element (the store's "defaults", else the layout's samples) with the
 *  save's selector word. Any other save is left as it is. */
void restoreColourDefaults(uint32_t type, size_t channel, std::vector<uint8_t> &element);

} // namespace devsim
