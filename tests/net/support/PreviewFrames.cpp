/*
 * Builds preview frames and cuts them into packs, so that tests can feed a receiver with intact or
 * deliberately odd data. liveFrame makes the frame, packsOf cuts it up, and craftPack fills each
 * pack. The payload pattern is seeded with the frame number, so frames with different numbers can
 * be told apart by their data.
 */
#include "support/PreviewFrames.h"

#include "support/NetTestSupport.h"

#include <algorithm>
#include <cstring>

namespace kxnet_test {

std::vector<uint8_t> liveFrame(char type, uint32_t frameNo, uint32_t payloadLen)
{
    std::vector<uint8_t> frame(40 + size_t(payloadLen), 0);
    std::memcpy(frame.data(), "KXFm", 4);
    frame[4] = uint8_t(type);
    frame[5] = 2;
    put32(frame.data() + 8, frameNo);
    put32(frame.data() + 12, payloadLen);
    std::vector<uint8_t> data = pattern(payloadLen, frameNo);
    std::copy(data.begin(), data.end(), frame.begin() + 40);
    return frame;
}

void setFrameSize(std::vector<uint8_t> &frame, uint32_t size)
{
    // Only the field changes and the payload keeps its length, so a test can make the two
    // disagree.
    put32(frame.data() + 12, size);
}

kxnet::PackBuf craftPack(uint16_t packNum, uint16_t packNo, uint16_t packSize, uint32_t frameNo,
                         const std::vector<uint8_t> *source, size_t from, uint8_t flags, uint8_t packType)
{
    kxnet::PackBuf pack{};
    std::memset(pack.body, 0, sizeof pack.body);
    pack.head.flags = flags;
    pack.head.PackType = packType;
    pack.head.PackNum = packNum;
    pack.head.FrameNo = frameNo;
    pack.head.PackNo = packNo;
    pack.head.PackSize = packSize;
    // The copy stops at the smallest of packSize, the pack's capacity and what the source still
    // holds, while the head keeps packSize as given.
    if (source && from < source->size())
        std::memcpy(pack.data(), source->data() + from,
                    std::min<size_t>({packSize, kxnet::PackBuf::kMaxData, source->size() - from}));
    return pack;
}

std::vector<kxnet::PackBuf> packsOf(const std::vector<uint8_t> &frame, uint32_t unit)
{
    uint32_t frameNo;
    std::memcpy(&frameNo, frame.data() + 8, 4);
    // Rounds up: a frame of 2,040 bytes with unit 1,400 gives 3,439 / 1,400 = 2 packs, of 1,400
    // and 640 bytes.
    const size_t num = (frame.size() + unit - 1) / unit;
    std::vector<kxnet::PackBuf> packs;
    for (size_t no = 0; no < num; ++no) {
        const size_t at = no * unit;
        const size_t len = std::min<size_t>(unit, frame.size() - at);
        packs.push_back(
            craftPack(uint16_t(num), uint16_t(no), uint16_t(len), frameNo, &frame, at, unit == 1400 ? 0 : 1));
    }
    return packs;
}

} // namespace kxnet_test
