#pragma once

#include <cstddef>
#include <string>

/** Base64 for the messages of the device web-page bridge. */
class Base64
{
public:
    /** Standard Base64 with "=" padding. */
    static std::string Encode(const unsigned char *bytes, size_t n);
    /** Reads at most length characters, stopping at a zero byte; characters outside the alphabet (line
     *  breaks, blanks, non-ASCII bytes) are skipped. An "=" after exactly one counted character of a group
     *  that is not followed directly by another "=" makes the result empty. */
    static std::string Decode(const char *text, size_t length);

    static const std::string _base64_table;
};
