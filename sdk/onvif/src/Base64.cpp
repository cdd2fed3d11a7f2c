/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, each group
 * passing through one 24-bit number. Both directions share one alphabet table, in which a
 * character's position is its 6-bit value. The caller owns the output buffers, except in encode,
 * which sizes its own string.
 */
#include "Base64.h"

#include <cstring>

namespace kxonvif {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    // strchr also matches the terminating zero, which would give 64, so a zero character is turned
    // away first.
    const char *at = c ? std::strchr(kAlphabet, c) : nullptr;
    return at ? int(at - kAlphabet) : -1;
}

} // namespace

void CKXBase64::base64_bits_to_64(unsigned char *out, const unsigned char *in, std::size_t length)
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        // Missing bytes count as zero: "Ma" (4D 61) gives v = 0x4D6100, whose sextets 19, 22 and 4
        // become "TWE", with "=" in the fourth place.
        const unsigned v = unsigned(in[i]) << 16 | (left > 1 ? unsigned(in[i + 1]) << 8 : 0u) |
                           (left > 2 ? unsigned(in[i + 2]) : 0u);
        out[o++] = static_cast<unsigned char>(kAlphabet[v >> 18 & 63]);
        out[o++] = static_cast<unsigned char>(kAlphabet[v >> 12 & 63]);
        out[o++] = static_cast<unsigned char>(left > 1 ? kAlphabet[v >> 6 & 63] : '=');
        out[o++] = static_cast<unsigned char>(left > 2 ? kAlphabet[v & 63] : '=');
    }
    out[o] = 0;
}

int CKXBase64::base64_64_to_bits(unsigned char *out, const char *text)
{
    if (text[0] == '+' && text[1] == ' ')
        text += 2;
    if (*text == '\0')
        return -1;
    int written = 0;
    for (;;) {
        if (*text == '\0' || *text == '\r')
            return written;
        int values[4];
        for (int k = 0; k < 4; ++k) {
            // A zero byte inside a group is neither a sextet nor padding, so a truncated group
            // gives -1 before anything past the terminator is read.
            values[k] = sextet(text[k]);
            // "=" only closes a group: in its last place, or in its last two.
            const bool padding = text[k] == '=' && (k == 3 || (k == 2 && text[3] == '='));
            if (values[k] < 0 && !padding)
                return -1;
        }
        const int padding = (text[2] == '=') + (text[3] == '=');
        for (int &value : values)
            value = value < 0 ? 0 : value;
        const unsigned v = unsigned(values[0]) << 18 | unsigned(values[1]) << 12 | unsigned(values[2]) << 6 |
                           unsigned(values[3]);
        out[written++] = static_cast<unsigned char>(v >> 16);
        if (padding < 2)
            out[written++] = static_cast<unsigned char>(v >> 8);
        if (padding < 1)
            out[written++] = static_cast<unsigned char>(v);
        text += 4;
        if (padding > 0)
            return written;
    }
}

std::string CKXBase64::encode(const void *bytes, std::size_t length)
{
    // Two bytes need 4 * (4 / 3) + 1 = 5 characters; the extra one takes the terminating zero and
    // is popped below.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    base64_bits_to_64(reinterpret_cast<unsigned char *>(&text[0]), static_cast<const unsigned char *>(bytes),
                      length);
    text.pop_back();
    return text;
}

} // namespace kxonvif
