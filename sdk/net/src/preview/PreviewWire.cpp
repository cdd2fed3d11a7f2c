/*
 * Builds the payloads and headers of live stream requests and turns the result of a refused open
 * into a status number. The functions keep no state of their own, and each payload starts
 * zero-filled, so a byte that is not written goes out as 0. The size of a finished payload goes
 * into previewRequestHead() to get the header that announces it.
 */
#include "preview/PreviewWire.h"

#include "WireWords.h"

#include <cstring>

namespace kxnet {
namespace {

struct Refusal
{
    uint16_t result;
    uint32_t status;
};
// Device results of a refused open and the status each one gives.
constexpr Refusal kRefusals[] = {
    {65, 208},              // too many streams: KXNetMsgPreviewMaxPrevNumErr
    {322, 306},             // the device is playing back: KXNetMsgRecordPlayDevicePlayback
    {68, 308},              // no bandwidth: KXNetMsgNoBandWidth
    {408, 309},             // no preview right: KXNetMsgNoPreviewAuth
    {50, 309},  {409, 323}, // channel not activated: KXMetMsgPreviewActivateFaile
};

} // namespace

bool sameStreamKey(const KXNetPreviewParam &a, const KXNetPreviewParam &b)
{
    // Callbacks, user_param and silent are left out because they belong to one client, not to the
    // stream. A differing auto_reconnect alone is enough to make a separate stream.
    return a.channel == b.channel && a.stream_type == b.stream_type && a.content == b.content &&
           a.time_pos == b.time_pos && a.protocol == b.protocol && a.auto_reconnect == b.auto_reconnect;
}

std::array<uint8_t, 12> previewOpenPayload(const KXNetPreviewParam &param, uint32_t sessionId)
{
    std::array<uint8_t, 12> p{};
    wr32(p.data(), param.channel);
    p[4] = param.stream_type;
    p[5] = param.content;
    p[6] = param.time_pos;
    wr32(p.data() + 8, sessionId);
    return p;
}

std::array<uint8_t, 8> joinKeyFramePayload(const KXNetPreviewParam &param)
{
    std::array<uint8_t, 8> p{};
    wr32(p.data(), param.channel);
    p[4] = param.stream_type;
    p[5] = param.content;
    p[6] = param.time_pos;
    return p;
}

std::array<uint8_t, 12> forceKeyFramePayload(uint32_t channel, uint8_t streamType)
{
    // Bytes 5 to 11 stay 0: unlike the join request, this one carries no content or time position.
    std::array<uint8_t, 12> p{};
    wr32(p.data(), channel);
    p[4] = streamType;
    return p;
}

std::array<uint8_t, 72> datagramJoinPayload(const uint8_t answer81[64], const KXNetPreviewParam &param)
{
    std::array<uint8_t, 72> p{};
    // answer81 must have 64 readable bytes; the bound in the parameter does not enforce it.
    std::memcpy(p.data(), answer81, 64);
    wr32(p.data() + 64, param.channel);
    p[68] = param.stream_type;
    p[69] = param.content;
    p[70] = param.time_pos;
    return p;
}

MsgHeadWrap previewRequestHead(uint16_t mainType, uint32_t size, uint8_t protBits)
{
    MsgHeadWrap head;
    head.setProtBits(protBits);
    head.mainType = mainType;
    head.size = size;
    head.seq = MsgHeadWrap::nextSeq();
    return head;
}

uint32_t previewRefusalStatus(uint16_t result)
{
    // 322 gives 306, while 50 and 408 both give 309.
    for (const Refusal &r : kRefusals)
        if (r.result == result)
            return r.status;
    return 0;
}

} // namespace kxnet
