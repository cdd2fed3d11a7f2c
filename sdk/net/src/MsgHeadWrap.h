#pragma once
#include <cstddef>
#include <cstdint>

namespace kxnet {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "wire structures are laid out for a little-endian host");

/** Protection bits (flags bits 0-1) as they travel. */
enum class ProtBits : uint8_t
{
    Plain = 0,
    Scrambled = 2
};

/** Main types the framing itself knows. */
enum MsgMainType : uint16_t
{
    kMainHeartbeat = 32,
    kMainSrp = 10000,
    kMainEnvelope = 10003
};
/** Sub types of the SRP handshake (main type 10000). */
enum MsgSrpSub : uint16_t
{
    kSubSrpHello = 10001,
    kSubSrpProof = 10002
};

/** The 16-byte message header, little-endian on the wire, no padding. */
struct MsgHeadWrap
{
    uint8_t flags = 0;    // bits 0-1 protection, bits 2-7 extension length / 4
    uint8_t flagByte = 0; // set by a few families; sent in the clear in every mode
    uint16_t result = 0;  // answer result, 0 = success ("AckFlag" in log lines)
    uint16_t mainType = 0;
    uint16_t subType = 0;
    uint32_t size = 0; // payload bytes, extension not counted
    uint32_t seq = 0;  // an answer carries its request's number

    static constexpr uint32_t kSize = 16;
    static constexpr uint8_t kProtMask = 0x03;
    static constexpr uint8_t kExtMask = 0xFC;

    uint8_t protBits() const { return flags & kProtMask; }
    uint32_t extLen() const { return flags & kExtMask; }
    void setProtBits(uint8_t bits) { flags = uint8_t((flags & kExtMask) | (bits & kProtMask)); }

    /** Next request sequence number of the process (first value 1); thread-safe. */
    static uint32_t nextSeq();
};
static_assert(sizeof(MsgHeadWrap) == 16, "wire header must be 16 bytes");
static_assert(offsetof(MsgHeadWrap, size) == 8 && offsetof(MsgHeadWrap, seq) == 12, "wire header layout");

} // namespace kxnet
