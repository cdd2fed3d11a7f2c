#pragma once
#include <cstddef>
#include <cstdint>

namespace kxnet {

/** The 12-byte header in front of every piece of a media frame. */
struct PackHead
{
    uint8_t flags = 0;     // bits 2-7: extension length / 4
    uint8_t PackType = 0;  // 0 = a piece of a frame, other values are stream notices
    uint16_t PackNum = 0;  // pieces of the frame
    uint32_t FrameNo = 0;  // the frame head's number
    uint16_t PackNo = 0;   // index of this piece, from 0
    uint16_t PackSize = 0; // frame bytes in this piece

    static constexpr uint32_t kSize = 12;
    uint32_t extLen() const { return flags & 0xFC; }
};
static_assert(sizeof(PackHead) == 12, "pack header must be 12 bytes");

/** One received pack: header, then the extension and up to 8,192 data bytes. */
struct PackBuf
{
    static constexpr uint32_t kMaxData = 8192;
    static constexpr uint32_t kTotal = 8460;

    PackHead head;
    uint8_t body[kTotal - PackHead::kSize];

    uint8_t *data() { return body + head.extLen(); }
    const uint8_t *data() const { return body + head.extLen(); }
};
static_assert(sizeof(PackBuf) == PackBuf::kTotal, "pack buffer layout");
static_assert(offsetof(PackBuf, body) == PackHead::kSize, "body must follow the header");

} // namespace kxnet
