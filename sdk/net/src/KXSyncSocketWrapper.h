#pragma once
#include "MsgBuf.h"
#include "PackBuf.h"
#include "SyncSocket.h"
#include "kx_srp6_client.h"

#include <atomic>
#include <cstdint>

namespace kxnet {

class CSocketOwner;

/** How a socket protects the messages it sends. */
enum class ProtMode : int
{
    Plain = 0,
    Scramble = 1,
    Envelope = 2
};

/** A socket that speaks the device's message protocol: framing, the three protection modes and the
 *  rules that switch them, media packs, raw blocks, and the SRP branch of the login. A receiver accepts
 *  plain, scrambled and enveloped messages in any mode. */
class KXSyncSocketWrapper : public SyncSocket
{
public:
    static constexpr uint32_t kTrailerSize = 272;
    static constexpr uint32_t kFrameHeadSize = 40;
    static constexpr uint32_t kPackUnit = 1400;

    explicit KXSyncSocketWrapper(CSocketOwner *owner = nullptr);
    ~KXSyncSocketWrapper() override;

    /** Sends one message. data holds the extension (head.flags & 0xFC bytes) followed by head.size
     *  payload bytes. withTrailer adds the client tag trailer when the socket has not sent yet; chunk and
     *  delayMs (both non-zero) send in pieces of chunk bytes with a pause between. */
    bool SendMsg(const MsgHeadWrap &head, const void *data, bool withTrailer = false, uint32_t chunk = 0,
                 uint32_t delayMs = 0);
    /** Receives one whole message, unscrambles it and opens an envelope. */
    bool RecvMsg(MsgBuf &buf);
    /** One request and the next message received; with trySrp and an owner, the login probe and SRP
     *  exchange first. On an SRP proof mismatch the answer's result is 10002 and the call fails. */
    bool SendAndRecvMsg(const MsgHeadWrap &head, const void *data, MsgBuf &answer, bool trySrp);
    /** Cuts a 40-byte frame head and the data behind it (length at head offset 12) into packs. */
    bool SendFrame(const uint8_t *frame);
    /** Receives one pack and checks it. */
    bool RecvPack(PackBuf &pack);
    /** Sends two blocks back to back in one send call. */
    bool SendRaw(const void *first, uint32_t firstLen, const void *second, uint32_t secondLen);

    ProtMode protMode() const { return ProtMode(m_mode.load()); }
    void setProtMode(ProtMode mode) { m_mode = int(mode); }
    uint32_t envelopeCounter() const { return m_envCounter; }
    CSocketOwner *owner() const { return m_owner; }
    const kx_srp6_client &srp() const { return m_srp; }

    /** True for the main types of a login request. */
    static bool isLoginMainType(uint16_t mainType);

private:
    bool recvStream(MsgBuf &buf);
    bool recvDatagram(MsgBuf &buf);
    bool finishMessage(MsgBuf &buf);
    bool sendBuffer(const uint8_t *data, size_t len, uint32_t chunk, uint32_t delayMs);
    bool srpExchange(const MsgHeadWrap &head, const void *data, MsgBuf &answer);

    CSocketOwner *m_owner;
    std::atomic<int> m_mode{int(ProtMode::Scramble)};
    uint32_t m_envCounter = 0;
    kx_srp6_client m_srp;
};

} // namespace kxnet
