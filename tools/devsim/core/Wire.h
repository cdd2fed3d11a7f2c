/*
 * Describes a message in memory: the fixed 16-byte header, the optional extension, the payload and
 * the form it travelled in.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

constexpr size_t kHeaderBytes = 16;
constexpr uint32_t kMaxPayload = 16777216;
constexpr uint16_t kMainSrp = 10000;
constexpr uint16_t kMainEnvelope = 10003;

struct Header
{
    uint8_t flags = 0; // bits 0-1 protection (2 = scrambled), bits 2-7 extension length / 4
    uint8_t flagByte = 0;
    uint16_t result = 0;
    uint16_t mainType = 0;
    uint16_t subType = 0;
    uint32_t size = 0;
    uint32_t seq = 0;

    // Bits 2-7 hold the length divided by 4, so masking off the low two bits gives bytes without a
    // shift: flags 0x0A means scrambled with 8 extension bytes.
    size_t extLen() const { return flags & 0xFC; }
};

void encodeHeader(const Header &h, uint8_t out[kHeaderBytes]);
Header decodeHeader(const uint8_t in[kHeaderBytes]);

/** How a message travelled. */
enum class Form : uint8_t
{
    Plain = 0,
    Scrambled = 1,
    Enveloped = 2
};

struct Message
{
    Header head;
    std::vector<uint8_t> ext;
    std::vector<uint8_t> payload;
    Form form = Form::Plain;
};

} // namespace devsim
