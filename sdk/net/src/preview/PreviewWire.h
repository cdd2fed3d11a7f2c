#pragma once
#include "CStreamConnection.h"
#include "MsgHeadWrap.h"

#include <kxnet.h>

#include <array>
#include <cstdint>

namespace kxnet {

/** Main types of the live stream family. */
enum PreviewMainType : uint16_t
{
    kMainPreviewOpen = 71,       // open on a stream socket
    kMainPreviewDgramOpen = 81,  // first step of a datagram open, on the datagram socket
    kMainPreviewDgramJoin = 82,  // second step, on the control connection
    kMainPreviewDgramClose = 83, // close a datagram stream, on the control connection
    kMainPreviewKeyFrame = 87    // key-frame request, on the control connection
};

/** Socket settings of a live stream connection (the receive time-out before scaling). */
constexpr StreamSettings kPreviewSocket{5000, 15000, 262144, 5000};

/** Two requests name the same stream when these fields are equal. */
bool sameStreamKey(const KXNetPreviewParam &a, const KXNetPreviewParam &b);

/** Payload of main type 71: channel, stream type, content, time position, 0, session id. */
std::array<uint8_t, 12> previewOpenPayload(const KXNetPreviewParam &param, uint32_t sessionId);
/** Payload of main type 87 sent when a client joins an open stream. */
std::array<uint8_t, 8> joinKeyFramePayload(const KXNetPreviewParam &param);
/** Payload of main type 87 of a forced key frame. */
std::array<uint8_t, 12> forceKeyFramePayload(uint32_t channel, uint8_t streamType);
/** Payload of main type 82: the 64 bytes of the answer to 81, then channel and selectors. */
std::array<uint8_t, 72> datagramJoinPayload(const uint8_t answer81[64], const KXNetPreviewParam &param);

/** A request header of the family: the connection's protection bits, a fresh sequence number. */
MsgHeadWrap previewRequestHead(uint16_t mainType, uint32_t size, uint8_t protBits);

/** Status number of a refused stream-socket open, or 0 when the result has none. */
uint32_t previewRefusalStatus(uint16_t result);

} // namespace kxnet
