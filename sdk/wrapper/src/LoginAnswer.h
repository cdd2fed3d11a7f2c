// The device information block of a login and the login answer JSON made from it. The table of fields is
// shared with every adapter that answers with the same keys: fill a block, convert it here.
#pragma once
#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kxwrap {

constexpr size_t kDevInfoBytes = 1232;
using DevInfoBlock = std::array<uint8_t, kDevInfoBytes>;

enum class LoginFieldKind
{
    Unsigned,      // 32-bit word
    Integer,       // bits shift..shift+width-1 of a little-endian word of size bytes
    Text,          // zero-terminated within length bytes
    IdText,        // as Text, but empty unless the first byte is an ASCII letter or digit
    UnsignedArray, // length 32-bit words
    Object         // members are the rows naming it as parent
};

struct LoginField
{
    const char *key;
    const char *parent; // the object member this row belongs to, or nullptr for a top-level member
    LoginFieldKind kind;
    uint16_t offset;
    uint8_t size;
    uint8_t shift;
    uint8_t width;
    uint16_t length;
};

/** Every row of the login answer, the members of its two objects included. */
const LoginField *loginFields(size_t &count);
const LoginField *findLoginField(const char *key);

/** The numeric value of a row (Unsigned or Integer) in block; 0 for other kinds. */
uint32_t fieldValue(const DevInfoBlock &block, const LoginField &field);
/** The numeric value of the row named key (keys are unique, object members included). */
uint32_t loginValue(const DevInfoBlock &block, const char *key);
/** Word index of an UnsignedArray row. */
uint32_t loginArrayWord(const DevInfoBlock &block, const char *key, unsigned index);

Json::Value loginAnswerJson(const DevInfoBlock &block);

/** What several conversions need of the block. */
struct DevInfoView
{
    explicit DevInfoView(const DevInfoBlock &b) : block(b) {}
    int kind() const { return int((loginValue(block, "HighType") >> 8) & 0xF); }
    unsigned channelNum() const { return loginValue(block, "ChannelNum"); }
    bool getAlarmChns() const { return loginValue(block, "GetAlarmChns") != 0; }
    uint32_t controlBit2() const { return loginValue(block, "ControlBit2"); }
    uint32_t pageControl() const { return loginValue(block, "PageControl"); }
    uint32_t flagsWord() const;

    const DevInfoBlock &block;
};

constexpr int kKindNvr = 3;
constexpr int kKindIpc = 4;
constexpr int kKindHdvr = 6;

/** Little-endian reads within a record the caller has sized. */
inline uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace kxwrap
