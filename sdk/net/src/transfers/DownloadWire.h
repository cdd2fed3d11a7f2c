// Record entries, frame heads and refusals as the download jobs read and write them.
#pragma once
#include <kxnet.h>

#include <cstdint>
#include <vector>

namespace kxnet {

/** PackType of the pack that ends one file of a download. */
constexpr uint8_t kPackFileEnd = 3;

/** What a transfer job reads from a frame head. */
struct FrameFacts
{
    char type;
    uint8_t encodeType;
    uint32_t frameNo;
    uint32_t size; // payload bytes behind the head
    uint64_t timeUs;
};
FrameFacts frameFacts(const uint8_t *frame);

/** The 48-byte entry of a span: begin, end, record type, size 0, 8 bytes of all ones, 12 zero bytes. */
std::vector<uint8_t> byTimeEntry(const KXNetDateTime &begin, const KXNetDateTime &end, uint32_t recordType);
/** Sets the entry's begin date-time to seconds since 1970 (UTC). */
void setEntryBegin(std::vector<uint8_t> &entry, uint64_t seconds);
/** The entry's size word (the basis of its percentage). */
uint32_t entrySize(const std::vector<uint8_t> &entry);

/** The status of a refused download or picture request, 0 for a result that is retried. */
uint32_t downloadRefusal(uint16_t result);

} // namespace kxnet
