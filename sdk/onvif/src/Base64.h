// Base64 with the standard alphabet (RFC 4648): the Basic scheme's credentials and the WS-Security
// nonce and digest.
#pragma once
#include <cstddef>
#include <string>

namespace kxonvif {

class CKXBase64
{
public:
    /** Encodes length bytes of in into out with "=" padding and no line breaks, then a zero byte;
     *  out holds at least 4 * ceil(length / 3) + 1 bytes. */
    static void base64_bits_to_64(unsigned char *out, const unsigned char *in, std::size_t length);
    /** Decodes text into out (no zero byte written); the number of bytes written, or -1 at a character
     *  outside the alphabet ("=" only in the last two places of a group). A leading "+ " is skipped;
     *  decoding stops at a zero byte or a carriage return after a complete group and after a group that
     *  ends with "="; "" gives -1, a text starting with a carriage return 0. out holds at least
     *  3 * ceil(strlen(text) / 4) bytes. */
    static int base64_64_to_bits(unsigned char *out, const char *text);

    /** The encoded text of length bytes. */
    static std::string encode(const void *bytes, std::size_t length);
};

} // namespace kxonvif
