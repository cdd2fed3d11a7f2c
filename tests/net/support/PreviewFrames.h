#pragma once
#include "PackBuf.h"

#include <cstdint>
#include <vector>

namespace kxnet_test {

/** A frame (40-byte head + payload) as a device sends it. */
std::vector<uint8_t> liveFrame(char type, uint32_t frameNo, uint32_t payloadLen);
/** The frame's FrameSize field. */
void setFrameSize(std::vector<uint8_t> &frame, uint32_t size);

/** A pack built field by field; its data are source's bytes from from on, as far as packSize and the
 *  source reach, the rest zero. */
kxnet::PackBuf craftPack(uint16_t packNum, uint16_t packNo, uint16_t packSize, uint32_t frameNo,
                         const std::vector<uint8_t> *source = nullptr, size_t from = 0, uint8_t flags = 0,
                         uint8_t packType = 0);

/** The packs a device cuts a frame into (unit 1,400, or 8,192 with flags 1). */
std::vector<kxnet::PackBuf> packsOf(const std::vector<uint8_t> &frame, uint32_t unit = 1400);

} // namespace kxnet_test
