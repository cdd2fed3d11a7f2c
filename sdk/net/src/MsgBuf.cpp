/*
 * Manages a message buffer's heap block and its copying. A non-null heap is what makes payload()
 * look outside the inline area, so freeHeap nulls the pointer as well as releasing the block.
 */
#include "MsgBuf.h"

#include <cstdlib>
#include <cstring>

namespace kxnet {

MsgBuf::MsgBuf()
{
    std::memset(inlineArea, 0, sizeof inlineArea);
}

MsgBuf::~MsgBuf()
{
    std::free(heap);
}

void MsgBuf::freeHeap()
{
    std::free(heap);
    heap = nullptr;
    heapSize = 0;
}

void MsgBuf::clear()
{
    freeHeap();
    head = MsgHeadWrap{};
    std::memset(inlineArea, 0, sizeof inlineArea);
}

bool MsgBuf::allocHeap(uint32_t size)
{
    freeHeap();
    // A size of 0 still allocates one byte, so heap is non-null and payload() picks it.
    heap = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
    if (!heap)
        return false;
    heapSize = size;
    return true;
}

bool MsgBuf::copyFrom(const MsgBuf &other)
{
    if (&other == this)
        return true;
    clear();
    head = other.head;
    if (other.heap) {
        if (!allocHeap(other.head.size)) {
            clear();
            return false;
        }
        std::memcpy(inlineArea, other.inlineArea, other.head.extLen());
        std::memcpy(heap, other.heap, other.head.size);
    } else {
        // Summed in 64 bits so that a huge size cannot wrap before the clamp to the inline area.
        uint64_t used = uint64_t(other.head.extLen()) + other.head.size;
        std::memcpy(inlineArea, other.inlineArea, used < kInlineSize ? size_t(used) : kInlineSize);
    }
    return true;
}

} // namespace kxnet
