/*
 * Converts bytes to Base64 text and back through one shared table: Encode indexes it with six-bit
 * values, Decode searches it for each character to get the value back. Neither method keeps state
 * between calls.
 */
#include "Base64.h"

const std::string Base64::_base64_table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64::Encode(const unsigned char *bytes, size_t n)
{
    std::string out;
    // Each started group of three bytes gives four characters: n = 4 reserves (4 + 2) / 3 * 4 = 8.
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < n because n - 2 would wrap around for n below 2.
    for (; i + 2 < n; i += 3) {
        const unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += _base64_table[(group >> 18) & 63];
        out += _base64_table[(group >> 12) & 63];
        out += _base64_table[(group >> 6) & 63];
        out += _base64_table[group & 63];
    }
    if (n - i == 1) {
        const unsigned int group = bytes[i] << 16;
        out += _base64_table[(group >> 18) & 63];
        out += _base64_table[(group >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += _base64_table[(group >> 18) & 63];
        out += _base64_table[(group >> 12) & 63];
        out += _base64_table[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64::Decode(const char *text, size_t length)
{
    std::string out;
    if (!text)
        return out;
    unsigned int bits = 0;
    int bitCount = 0;
    int inGroup = 0;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        const char c = text[i];
        if (c == '=') {
            const bool nextIsPad = i + 1 < length && text[i + 1] == '=';
            if (inGroup == 1 && !nextIsPad)
                return std::string();
            continue;
        }
        const size_t value = _base64_table.find(c);
        if (value == std::string::npos)
            continue;
        bits = (bits << 6) | static_cast<unsigned int>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            // Bits not yet written stay low in the buffer: two characters give 12 bits, one byte
            // leaves and 4 remain. The mask cuts off those already written.
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xff);
        }
        inGroup = (inGroup + 1) % 4;
        if (inGroup == 0) {
            bits = 0;
            bitCount = 0;
        }
    }
    return out;
}
