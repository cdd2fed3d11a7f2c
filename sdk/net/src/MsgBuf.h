#pragma once
#include "MsgHeadWrap.h"

#include <cstddef>
#include <cstdint>

namespace kxnet {

/** Receive buffer of one message: header, inline area for extension and payload, and a heap block for a
 *  payload that does not fit behind the extension. The buffer owns its heap block. */
struct MsgBuf
{
    static constexpr uint32_t kInlineSize = 102400;
    static constexpr uint32_t kMaxPayload = 16777216;

    MsgHeadWrap head;
    uint8_t inlineArea[kInlineSize];
    uint8_t *heap = nullptr;
    uint32_t heapSize = 0;

    MsgBuf();
    ~MsgBuf();
    MsgBuf(const MsgBuf &) = delete;
    MsgBuf &operator=(const MsgBuf &) = delete;

    /** Frees the heap block and zeroes the whole buffer. */
    void clear();
    void freeHeap();

    uint8_t *ext() { return inlineArea; }
    const uint8_t *ext() const { return inlineArea; }
    /** The payload: the heap block when there is one, else right behind the extension. */
    uint8_t *payload() { return heap ? heap : inlineArea + head.extLen(); }
    const uint8_t *payload() const { return heap ? heap : inlineArea + head.extLen(); }
    /** Header, then extension and payload as one contiguous run when the payload is inline. */
    uint8_t *bytes() { return reinterpret_cast<uint8_t *>(this); }

    /** Makes this buffer a copy of other (a heap payload gets a heap block of its own).
     *  Returns false when the block cannot be allocated; the buffer is then cleared. */
    bool copyFrom(const MsgBuf &other);
    /** Gives the buffer a zeroed heap block of size bytes, freeing an earlier one; false when out of memory.
     */
    bool allocHeap(uint32_t size);
};
static_assert(offsetof(MsgBuf, inlineArea) == MsgHeadWrap::kSize, "extension must follow the header");
static_assert(sizeof(MsgBuf) == 102432, "receive buffer layout");

} // namespace kxnet
