/*
 * Translates between the byte layouts of the download protocol and the values the transfer jobs
 * use. The functions keep no state and check no lengths, so callers must pass a whole frame head
 * or entry.
 */
#include "transfers/DownloadWire.h"

#include "WireDateTime.h"
#include "WireWords.h"

#include <cstring>

namespace kxnet {
namespace {

enum : size_t
{
    kAtBegin = 4,
    kAtEnd = 12,
    kAtType = 20,
    kAtSize = 24,
    kAtExtra = 28
};

} // namespace

FrameFacts frameFacts(const uint8_t *frame)
{
    FrameFacts f;
    f.type = char(frame[4]);
    f.encodeType = frame[5];
    f.frameNo = rd32(frame + 8);
    f.size = rd32(frame + 12);
    // Copied bytewise, since the frame pointer need not be aligned for a 64-bit read.
    std::memcpy(&f.timeUs, frame + 16, 8);
    return f;
}

std::vector<uint8_t> byTimeEntry(const KXNetDateTime &begin, const KXNetDateTime &end, uint32_t recordType)
{
    std::vector<uint8_t> e(KXNET_NEW_RECORD_DETAIL_SIZE, 0);
    wr32(e.data(), KXNET_NEW_RECORD_DETAIL_SIZE);
    std::memcpy(e.data() + kAtBegin, &begin, 8);
    std::memcpy(e.data() + kAtEnd, &end, 8);
    wr32(e.data() + kAtType, recordType);
    // The size word at 24 stays 0 from the initial fill, so entrySize() gives no basis for a span.
    std::memset(e.data() + kAtExtra, 0xFF, 8);
    return e;
}

void setEntryBegin(std::vector<uint8_t> &entry, uint64_t seconds)
{
    const KXNetDateTime begin = wireDateTime(seconds);
    std::memcpy(entry.data() + kAtBegin, &begin, 8);
}

uint32_t entrySize(const std::vector<uint8_t> &entry)
{
    return rd32(entry.data() + kAtSize);
}

uint32_t downloadRefusal(uint16_t result)
{
    switch (result) {
    case 50:
    case 407:
        return KXNetMsgNoPlaybackAuth;
    case 68:
        return KXNetMsgNoBandWidth;
    case 322:
        return KXNetMsgRecordPlayDevicePlayback;
    case 325:
        return KXNetMsgRecordPlayHDDFormat;
    case 360:
        return KXNetMsgIsModifyHdd;
    default:
        // 0 means that no status fits, and callers take it as a reason to try again.
        return 0;
    }
}

} // namespace kxnet
