/*
 * Checks the Base64 encoder and decoder against fixed tables of text and expected bytes. The
 * encoder cases cover each padding length and the size of the output buffer; the decoder cases
 * also cover where decoding stops and what remains in the buffer after an error.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kxonvif::CKXBase64;

TEST(Base64, EncodesTheRfc4648VectorsWithPaddingAndNoLineBreaks)
{
    struct Case
    {
        std::string in, out;
    } const cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // Four characters for each started group of three bytes, plus the terminating zero: "foob"
        // needs 4 * 2 + 1 = 9. The 0xAA filling makes a missing zero show up in the last byte.
        std::vector<unsigned char> out(4 * ((c.in.size() + 2) / 3) + 1, 0xAA);
        CKXBase64::base64_bits_to_64(out.data(), reinterpret_cast<const unsigned char *>(c.in.data()), c.in.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.data())), c.out);
        EXPECT_EQ(out.back(), 0) << "terminating zero inside the documented size";
    }
    const std::string long1000(1000, 'x');
    const std::string encoded = CKXBase64::encode(long1000.data(), long1000.size());
    // 1,000 bytes make 334 groups, the last one padded, and 334 * 4 = 1,336 characters.
    EXPECT_EQ(encoded.size(), 1336u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, DecodesValidTextAndRefusesOtherCharacters)
{
    struct Case
    {
        const char *why;
        const char *text;
        int result;          // bytes written or -1
        std::string decoded; // what out holds in its first bytes
    } const cases[] = {
        {"full groups", "Zm9vYmFy", 6, "foobar"},
        {"one padding", "Zm9vYmE=", 5, "fooba"},
        {"two paddings", "Zm9vYg==", 4, "foob"},
        {"leading plus and space skipped", "+ Zm9v", 3, "foo"},
        {"ends at a carriage return after a group", "Zm9v\r\nYmFy", 3, "foo"},
        {"ends after a padded group", "Zg==Zm9v", 1, "f"},
        {"empty text", "", -1, ""},
        {"starts with a carriage return", "\rZm9v", 0, ""},
        {"invalid character, earlier bytes kept", "Zm9v*mFy", -1, "foo"},
        {"padding not at a group's end", "Z=9v", -1, ""},
        {"single padding in the third place", "Zm=v", -1, ""},
        {"incomplete group", "Zm9vYm", -1, "foo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Zeroed for each case, so bytes of an earlier case cannot pass for decoded ones.
        unsigned char out[32] = {};
        EXPECT_EQ(CKXBase64::base64_64_to_bits(out, c.text), c.result);
        // Compared after a refusal too: in "Zm9v*mFy" the first group has already been written as
        // "foo" when the bad character gives -1.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(out), c.decoded.size()), c.decoded);
    }
}
