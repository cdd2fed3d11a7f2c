/*
 * Turns one answer to an asynchronous request into the callback form that its types and unpack
 * kind select. dispatchAnswer tests the sub type before the main type and passes record payloads
 * to helpers that split them by the length the device sent. Callbacks run synchronously, and the
 * data they get lives in the payload or in local buffers, so a callback must copy whatever it
 * wants to keep. No state survives between answers.
 */
#include "AsyncRequest.h"
#include "WireWords.h"

#include <cstring>
#include <vector>

namespace kxnet {
namespace {

constexpr uint16_t kResultNoRight = 50;
constexpr uint16_t kMainJson = 429;
constexpr uint16_t kMainRemoteTest = 367;
constexpr uint16_t kSubElementList = 723;
constexpr uint32_t kNoRightBlock = 256;
constexpr uint32_t kRemoteTestRecord = 72;

// F must be the exact type the pointer had before it was stored as AnyCallback, since calling
// through another function type is undefined.
template <typename F> F as(AnyCallback callback)
{
    return reinterpret_cast<F>(callback);
}

// The record length R is the payload's first word. A payload shorter than a word, or R = 0, holds no
// records.
uint32_t recordCount(const uint8_t *payload, uint32_t size, uint32_t &recordLen)
{
    recordLen = 0;
    if (!payload || size < 4)
        return 0;
    recordLen = rd32(payload);
    // The division drops a trailing partial record: 100 bytes with R = 28 give 3 records, and the
    // last 16 bytes are ignored.
    return recordLen ? size / recordLen : 0;
}

void wholeArrayCall(const AsyncEntry &e, const uint8_t *payload, uint32_t size)
{
    if (!e.callback || !e.user)
        return;
    uint32_t recordLen = 0;
    const uint32_t count = recordCount(payload, size, recordLen);
    if (count)
        as<WholeArrayCallback>(e.callback)(payload, count, e.user);
    else
        as<WholeArrayCallback>(e.callback)(nullptr, 0, e.user);
}

void elementCalls(const AsyncEntry &e, uint8_t *payload, uint32_t size, uint32_t recordSize)
{
    // Without user data no callback is made, not even for the end mark.
    const bool call = e.callback && e.user;
    uint32_t recordLen = 0;
    const uint32_t count = recordCount(payload, size, recordLen);
    std::vector<uint8_t> padded;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *record = payload + size_t(i) * recordLen;
        // Shorter records are copied and zero-filled because writing past them in place would
        // overrun the next record. Longer ones stay in the payload, and the stride remains the
        // device's length.
        if (recordLen < recordSize) {
            padded.assign(recordSize, 0);
            std::memcpy(padded.data(), record, recordLen);
            record = padded.data();
        }
        // The callback sees the local record size here, not the device's. recordLen was read
        // before the loop, so overwriting the first record's length does not disturb the stepping.
        wr32(record, recordSize);
        if (call)
            as<ElementCallback>(e.callback)(record, e.user);
    }
    if (call)
        as<ElementCallback>(e.callback)(nullptr, e.user);
}

// [u32 total][structure, its first word its length][u32 list bytes] then records {u32 stride}{element}.
// Elements, each as long as its own first word, are gathered back to back. A length word below 4 ends
// the list, and nothing is read past the payload. An answer without elements is still an answer: the
// caller gets (723, null, 0).
void elementListCall(const AsyncEntry &e, const uint8_t *payload, uint32_t size)
{
    std::vector<uint8_t> gathered;
    if (payload && size >= 8) {
        const uint64_t structLen = rd32(payload + 4);
        // 64-bit arithmetic keeps a huge structLen from wrapping. With structLen = 16 the first
        // record starts at 4 + 16 + 4 = 24; below 4, pos = size skips the loop.
        uint64_t pos = structLen >= 4 ? 4 + structLen + 4 : size;
        while (pos + 8 <= size) {
            const uint32_t stride = rd32(payload + pos);
            const uint8_t *element = payload + pos + 4;
            const uint32_t elementLen = rd32(element);
            if (elementLen < 4 || pos + 4 + elementLen > size)
                break;
            gathered.insert(gathered.end(), element, element + elementLen);
            // The stride moves the cursor while the element's own length decides what is copied.
            // The added 4 guarantees progress even when the stride is 0.
            pos += uint64_t(stride) + 4;
        }
    }
    if (gathered.empty())
        as<TypedCallback>(e.callback)(kSubElementList, nullptr, 0, e.user);
    else
        as<TypedCallback>(e.callback)(kSubElementList, gathered.data(), uint32_t(gathered.size()), e.user);
}

} // namespace

void dispatchAnswer(const AsyncEntry &e, uint8_t *payload, uint32_t size, uint16_t result)
{
    if (!payload)
        size = 0;
    // This comes before the callback check, so a request with only noRight set is still notified.
    // The normal callback follows as well.
    if (result == kResultNoRight && e.noRight) {
        uint8_t block[kNoRightBlock] = {1};
        e.noRight(block, e.user);
    }
    if (!e.callback)
        return;

    // These sub types return here whatever the main type is; an unpack kind not listed for them
    // produces no callback.
    switch (e.head.subType) {
    case 102:
        if (e.unpackKind == kUnpackWholeArray6)
            wholeArrayCall(e, payload, size);
        else if (e.unpackKind == kUnpackElements12)
            elementCalls(e, payload, size, 12);
        return;
    case 105:
        as<ResultCallback>(e.callback)(result, payload);
        return;
    case 101:
    case 104:
    case 106:
        if (e.unpackKind == kUnpackElements28)
            elementCalls(e, payload, size, 28);
        else if (e.unpackKind == kUnpackElements48)
            elementCalls(e, payload, size, 48);
        else if (e.unpackKind == kUnpackWholeArray5 || e.unpackKind == kUnpackWholeArray7)
            wholeArrayCall(e, payload, size);
        return;
    default:
        break;
    }

    if (e.head.mainType == kMainJson) {
        if (e.unpackKind == kUnpackJsonDone)
            as<JsonDoneCallback>(e.callback)(result == 0 ? 1 : 0, payload, size, e.user);
        else
            as<JsonCallback>(e.callback)(payload, size, e.user, kMainJson);
    } else if (e.head.mainType == kMainRemoteTest) {
        // The payload is not used: the callback gets a zeroed record holding its own length, then
        // the result.
        uint8_t record[kRemoteTestRecord] = {};
        wr32(record, kRemoteTestRecord);
        wr32(record + 4, result);
        as<TypedCallback>(e.callback)(kMainRemoteTest, record, kRemoteTestRecord, e.user);
    } else if (e.head.subType == kSubElementList) {
        elementListCall(e, payload, size);
    } else {
        as<TypedCallback>(e.callback)(e.head.mainType, payload, size, e.user);
    }
}

} // namespace kxnet
