/*
 * Splits parameter answers into structures and hands each to a callback, or into a caller's
 * buffer, in the size the caller was built for. A device structure begins with its own length; a
 * shorter one is padded with zeros and a longer one keeps its extra bytes, while the length word
 * is normally rewritten to the caller's size. Query answers are adjusted in place where possible,
 * temporary answers are always copied. Two further callbacks store the results in the buffers of
 * an extended query block.
 */
#include "params/CParamUnpacker.h"

#include "CNetLog.h"
#include "WireWords.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kxnet {
namespace {

constexpr uint32_t kTypeKeepsDeviceLength = 524;

// Hands over a device structure of len bytes (len >= 4) as one of want bytes. The caller's length is written
// into its length word, in place when the device's is long enough, else into a zero-filled copy.
void deliver(uint8_t *at, uint32_t len, uint32_t want, bool keepDeviceLength, KXNetParamCallback callback,
             void *user, std::vector<uint8_t> &scratch)
{
    // With len 40 and want 64 the callback sees 64 bytes, the last 24 zero, with 64 in the length
    // word, or still 40 when the device's length is kept.
    if (len < want) {
        scratch.assign(std::max<uint32_t>(want, 4), 0);
        std::memcpy(scratch.data(), at, len);
        if (!keepDeviceLength)
            wr32(scratch.data(), want);
        callback(scratch.data(), user);
        return;
    }
    // This overwrites the device's length inside the payload, so callers must have read that
    // length before they deliver.
    wr32(at, want);
    callback(at, user);
}

// The copying form for answers whose bytes must stay as they are.
void deliverCopy(const uint8_t *at, uint32_t len, uint32_t want, KXNetParamCallback callback, void *user,
                 std::vector<uint8_t> &scratch)
{
    // Sized for the larger of the two lengths: a structure of 80 bytes for a caller wanting 64 is
    // kept whole, with 64 in its length word.
    scratch.assign(std::max({len, want, 4u}), 0);
    std::memcpy(scratch.data(), at, len);
    wr32(scratch.data(), want);
    callback(scratch.data(), user);
}

CNetLog &netLog()
{
    return CNetLog::instance();
}

} // namespace

bool CParamUnpacker::unpackQuery(uint8_t *payload, uint32_t size, const ParamTargets &t)
{
    // The smallest whole answer is [T][S]: a structure that is only its length word, no list.
    if (!payload || size < 8)
        return false;
    // The sums are done in 64 bits, so a huge length from the device cannot wrap round and pass
    // the check.
    const uint32_t total = rd32(payload);
    if (total == 0 || uint64_t(total) + 4 != size)
        return false;
    const uint32_t structLen = rd32(payload + 4);
    if (uint64_t(structLen) + 4 > size)
        return false;
    netLog().write(LogSwitch::FrameData, "---get paramters paramSize=%d listParamSize=%d\n", int(t.paramSize),
                   int(t.listSize));
    std::vector<uint8_t> scratch;
    if (t.param)
        deliver(payload + 4, structLen, t.paramSize, t.msgType == kTypeKeepsDeviceLength, t.param, t.user,
                scratch);

    // Example for size 60: T is 56 and S is 24, so the structure fills bytes 4 to 27 and B stands
    // at 28. With B 28 the list ends at 60; a stride word at 32 and an element of 24 bytes at 36
    // fill it exactly.
    uint64_t pos = 4 + uint64_t(structLen);
    // Without a list callback the list is not looked at, so damage there does not fail the query.
    if (!t.list || pos >= size) {
        netLog().write(LogSwitch::FrameData, "---get paramters true\n");
        return true;
    }
    if (pos + 4 > size)
        return false;
    const uint64_t listEnd = pos + 4 + rd32(payload + pos);
    if (listEnd > size)
        return false;
    netLog().write(LogSwitch::FrameData, "---get paramters pos=%d posEnd=%d\n", int(pos), int(listEnd));
    uint64_t record = pos + 4;
    int count = 0;
    while (record < listEnd) {
        const uint64_t element = record + 4;
        // Both the stride word and the element's length word must lie inside the list before
        // either is read.
        if (element + 4 > listEnd)
            return false;
        const uint32_t stride = rd32(payload + record);
        const uint32_t elementLen = rd32(payload + element);
        // The stride may exceed the element's length, which leaves padding, but a smaller one
        // would make the next record overlap this element.
        if (element + elementLen > listEnd || stride < elementLen)
            return false;
        netLog().write(LogSwitch::FrameData, "---get paramters count=%d rspListElementSize=%d rspListParamSize=%d\n",
                       count++, int(elementLen), int(t.listSize));
        deliver(payload + element, elementLen, t.listSize, t.msgType == kTypeKeepsDeviceLength, t.list, t.user,
                scratch);
        // The stride does not count its own word, so even a stride of 0 moves the walk on by 4 and
        // the loop ends.
        record = element + stride;
    }
    netLog().write(LogSwitch::FrameData, "*****get paramters true\n");
    return true;
}

bool CParamUnpacker::unpackTemporary(const uint8_t *payload, uint32_t size, void *param,
                                     uint32_t trailingCapacity, const ParamTargets &t)
{
    // An empty answer is a success that leaves the buffer untouched and calls nothing.
    if (!payload || size == 0)
        return true;
    if (size < 4)
        return false;
    const uint32_t structLen = rd32(payload);
    if (structLen == 0 || structLen > size)
        return false;
    std::vector<uint8_t> scratch;
    if (param) {
        // A structure larger than the caller's is refused here, not cut. The buffer must hold
        // paramSize plus trailingCapacity bytes.
        if (structLen > t.paramSize || t.paramSize < 4)
            return false;
        auto *out = static_cast<uint8_t *>(param);
        std::memset(out, 0, t.paramSize);
        std::memcpy(out, payload, structLen);
        wr32(out, t.paramSize);
        // Trailing bytes go behind paramSize, not behind the device's shorter structure. With size
        // 100, structLen 40 and capacity 32, 32 of the 60 remaining bytes are kept.
        const uint32_t trailing = std::min(size - structLen, trailingCapacity);
        if (trailing)
            std::memcpy(out + t.paramSize, payload + structLen, trailing);
    } else {
        if (size % structLen != 0)
            return false;
        if (t.param)
            deliverCopy(payload, structLen, t.paramSize, t.param, t.user, scratch);
    }
    if (!t.list)
        return true;
    // The walk starts at the first structure again, so that one can reach both callbacks. This is
    // why the payload is copied from and never changed: its length words still steer the walk.
    uint64_t pos = 0;
    int count = 0;
    while (pos + 4 <= size) {
        const uint32_t len = rd32(payload + pos);
        // A zero length word would hold the walk in place for ever.
        if (len < 4)
            break;
        if (pos + len > size)
            return false;
        netLog().write(LogSwitch::FrameData, "---get paramters count=%d  rspListParamSize=%d\n", count++,
                       int(t.listSize));
        deliverCopy(payload + pos, len, t.listSize, t.list, t.user, scratch);
        pos += len;
    }
    return true;
}

// Copying param_size bytes is sound because the unpacker hands over at least the size it was asked
// for, and queryEx() asks for this same size.
void CParamUnpacker::ParamCallbackEx(const void *structure, void *user)
{
    auto *copy = static_cast<ExCopy *>(user);
    const KXNetQueryParamParamEx &b = *copy->block;
    if (b.param && b.param_size)
        std::memcpy(b.param, structure, b.param_size);
}

// Elements go one behind the other, the third at twice list_param_size. Those beyond
// list_param_count are dropped and the query still succeeds.
void CParamUnpacker::ListParamCallbackEx(const void *element, void *user)
{
    auto *copy = static_cast<ExCopy *>(user);
    const KXNetQueryParamParamEx &b = *copy->block;
    if (!b.list_param || copy->stored >= b.list_param_count)
        return;
    std::memcpy(static_cast<uint8_t *>(b.list_param) + size_t(copy->stored) * b.list_param_size, element,
                b.list_param_size);
    ++copy->stored;
}

} // namespace kxnet
