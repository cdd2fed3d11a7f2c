// Framing diagnostics for tests (main type 65000): echo, messages of a chosen size, media packs in both
// directions and raw blocks. Answers carry in their flag byte how the request travelled.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "media/LiveSender.h"

#include <cstring>

namespace devsim {
namespace {

constexpr uint16_t kMainDiag = 65000;
enum DiagSub : uint16_t
{
    kEcho = 1,        // answer = request extension and payload
    kMake = 2,        // {u32 size, u32 seed, u32 headerOnly}: answer of size pattern bytes
    kFrameSink = 3,   // {u32 frames}: read that many frames as packs, answer [u32 packs][heads][data]
    kFrameSource = 4, // {u32 dataLen, u32 frameNo}: send one frame (40-byte head + pattern) as packs
    kRawSink = 5,     // {u32 n}: read n raw bytes, answer them
    kEchoBadCheck = 6 // echo whose envelope check text is wrong
};
constexpr size_t kPackHead = 12;
constexpr size_t kUnit = 1400;
constexpr size_t kFrameHead = 40;

uint32_t arg(const Message &msg, size_t index)
{
    const size_t at = 4 * index;
    return msg.payload.size() >= at + 4 ? get32(msg.payload.data() + at) : 0;
}

uint8_t formByte(const Message &msg)
{
    return uint8_t(msg.form);
}

bool frameSink(Connection &conn, const Message &msg)
{
    uint32_t frames = arg(msg, 0);
    std::vector<uint8_t> heads, data;
    uint32_t packs = 0;
    while (frames > 0) {
        uint8_t head[kPackHead];
        if (!conn.readExact(head, sizeof head))
            return false;
        std::vector<uint8_t> ext(head[0] & 0xFC);
        const uint16_t packNum = get16(head + 2), packNo = get16(head + 8), packSize = get16(head + 10);
        if (!ext.empty() && !conn.readExact(ext.data(), ext.size()))
            return false;
        std::vector<uint8_t> piece(packSize);
        if (packSize && !conn.readExact(piece.data(), piece.size()))
            return false;
        heads.insert(heads.end(), head, head + kPackHead);
        data.insert(data.end(), piece.begin(), piece.end());
        ++packs;
        if (packNo + 1 >= packNum)
            --frames;
    }
    std::vector<uint8_t> answer;
    append32(answer, packs);
    appendBytes(answer, heads);
    appendBytes(answer, data);
    return conn.answer(msg.head, 0, answer, {}, formByte(msg));
}

bool frameSource(Connection &conn, const Message &msg)
{
    const uint32_t dataLen = arg(msg, 0), frameNo = arg(msg, 1);
    std::vector<uint8_t> frame(kFrameHead + dataLen, 0);
    std::memcpy(frame.data(), "KXFm", 4);
    frame[4] = 'I';
    frame[5] = 2;
    put32(frame.data() + 8, frameNo);
    put32(frame.data() + 12, dataLen);
    for (uint32_t i = 0; i < dataLen; ++i)
        frame[kFrameHead + i] = patternByte(i, frameNo);
    const std::vector<uint8_t> packs = framePacks(frame.data(), frame.size(), frameNo, kUnit);
    return conn.writeAll(packs.data(), packs.size());
}

bool handleDiag(Connection &conn, const Message &msg)
{
    switch (msg.head.subType) {
    case kEcho:
        return conn.answer(msg.head, 0, msg.payload, msg.ext, formByte(msg));
    case kEchoBadCheck:
        return conn.answer(msg.head, 0, msg.payload, msg.ext, formByte(msg), true);
    case kMake: {
        const uint32_t size = arg(msg, 0), seed = arg(msg, 1);
        if (arg(msg, 2))
            return conn.sendHeaderOnly(msg.head, size);
        std::vector<uint8_t> payload(size);
        for (uint32_t i = 0; i < size; ++i)
            payload[i] = patternByte(i, seed);
        return conn.answer(msg.head, 0, payload, {}, formByte(msg));
    }
    case kFrameSink:
        return frameSink(conn, msg);
    case kFrameSource:
        return frameSource(conn, msg);
    case kRawSink: {
        std::vector<uint8_t> raw(arg(msg, 0));
        if (!raw.empty() && !conn.readExact(raw.data(), raw.size()))
            return false;
        return conn.answer(msg.head, 0, raw, {}, formByte(msg));
    }
    default:
        return conn.answer(msg.head, 1, {});
    }
}

} // namespace

std::vector<Route> diagRoutes()
{
    return {{kMainDiag, handleDiag}};
}

} // namespace devsim
