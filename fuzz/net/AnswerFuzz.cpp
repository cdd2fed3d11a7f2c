// Feeds fuzz bytes as the payload of a device's answer to the client's answer unpacking: parameter query
// answers, temporary query answers, and the record, element-list and whole-array deliveries of the answer
// dispatcher. The first bytes pick the form and the caller's sizes; the callbacks touch every byte they
// are given, so a delivery past its buffer is seen by the sanitizer.
#include "AsyncRequest.h"
#include "params/CParamUnpacker.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace kxnet;

namespace {

constexpr size_t kHeader = 6;
volatile uint32_t g_sink;

// A structure or record is at least as long as the size it was handed over with.
uint32_t g_expected = 0;

void touch(const void *data, uint32_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i)
        sum += p[i];
    g_sink = sum;
}

void onStructure(const void *s, void *)
{
    touch(s, g_expected);
}

void onRecord(const void *record, void *)
{
    if (record)
        touch(record, g_expected);
}

void onArray(const void *records, uint32_t count, void *)
{
    g_sink = count + (records ? 1 : 0);
}

void onTyped(uint32_t, const void *data, uint32_t size, void *)
{
    if (data)
        touch(data, size);
}

void onJson(const void *text, uint32_t size, void *, uint32_t)
{
    if (text)
        touch(text, size);
}

void onDeleted(uint32_t result, const void *)
{
    g_sink = result;
}

void onJsonDone(int ok, const void *text, uint32_t size, void *)
{
    if (text)
        touch(text, size);
    g_sink = uint32_t(ok);
}

// The callback form the dispatcher calls for an entry, by the same rules it follows.
AnyCallback callbackFor(const AsyncEntry &e)
{
    const uint16_t sub = e.head.subType;
    const bool array = e.unpackKind == kUnpackWholeArray5 || e.unpackKind == kUnpackWholeArray6 ||
                       e.unpackKind == kUnpackWholeArray7;
    if (sub == 105)
        return reinterpret_cast<AnyCallback>(&onDeleted);
    if (sub >= 101 && sub <= 106 && sub != 103)
        return array ? reinterpret_cast<AnyCallback>(&onArray) : reinterpret_cast<AnyCallback>(&onRecord);
    if (e.head.mainType == 429)
        return e.unpackKind == kUnpackJsonDone ? reinterpret_cast<AnyCallback>(&onJsonDone)
                                               : reinterpret_cast<AnyCallback>(&onJson);
    return reinterpret_cast<AnyCallback>(&onTyped);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeader)
        return 0;
    const uint8_t form = data[0];
    const uint32_t paramSize = uint32_t(data[1]) * 4 + data[2] % 4;
    const uint32_t listSize = uint32_t(data[3]) * 4 + data[4] % 4;
    const uint32_t trailing = data[5];
    std::vector<uint8_t> payload(data + kHeader, data + size);
    uint8_t *p = payload.empty() ? nullptr : payload.data();
    const uint32_t n = uint32_t(payload.size());
    int user = 0;

    ParamTargets t;
    t.msgType = form & 0x80 ? 524 : 1;
    t.paramSize = paramSize;
    t.param = &onStructure;
    t.listSize = listSize;
    t.list = &onStructure;
    t.user = &user;

    switch (form % 8) {
    case 0:
        g_expected = std::min(paramSize, listSize);
        t.paramSize = t.listSize = g_expected;
        CParamUnpacker::unpackQuery(p, n, t);
        break;
    case 1: {
        g_expected = std::min(paramSize, listSize);
        t.paramSize = t.listSize = g_expected;
        std::vector<uint8_t> buffer(size_t(paramSize) + trailing);
        CParamUnpacker::unpackTemporary(p, n, form & 0x40 ? buffer.data() : nullptr, trailing, t);
        break;
    }
    default: {
        static const uint16_t kSubs[] = {101, 102, 104, 105, 106, 723, 0};
        static const uint32_t kKinds[] = {kUnpackElements28, kUnpackElements12, kUnpackElements48,
                                          kUnpackWholeArray5, kUnpackWholeArray6, kUnpackWholeArray7,
                                          kUnpackJsonDone, 0};
        AsyncEntry e;
        e.head.subType = kSubs[(form >> 3) % 7];
        e.head.mainType = (form & 0x40) ? 429 : 211;
        e.unpackKind = kKinds[data[1] % 8];
        e.user = &user;
        const uint32_t recordSize = e.unpackKind == kUnpackElements12   ? 12
                                    : e.unpackKind == kUnpackElements48 ? 48
                                                                        : 28;
        g_expected = recordSize;
        e.callback = callbackFor(e);
        dispatchAnswer(e, p, n, uint16_t(data[2]));
        break;
    }
    }
    return 0;
}
