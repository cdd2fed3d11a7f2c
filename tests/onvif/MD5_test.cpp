/*
 * Checks the MD5 class against published digests through the one-call helper, chunked updates and
 * stream output. Text goes in through update, finalize closes the calculation, and hexdigest or
 * operator<< then gives the lower-case hex text.
 */
#include "MD5.h"

#include <gtest/gtest.h>

#include <sstream>

using kxonvif::MD5;

TEST(MD5, ReproducesTheRfc1321TestSuite)
{
    struct Case
    {
        const char *text;
        const char *digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kxonvif::md5(c.text), c.digest);
        // The same bytes fed in pieces give the same digest.
        MD5 pieces;
        const std::string text = c.text;
        // Seven does not divide the 64-byte MD5 block, so the 80-digit text crosses a block
        // boundary inside a piece: eleven pieces of 7 and one of 3. The empty text gets no update
        // at all.
        for (std::size_t i = 0; i < text.size(); i += 7)
            pieces.update(text.data() + i, uint32_t(std::min<std::size_t>(7, text.size() - i)));
        EXPECT_EQ(pieces.finalize().hexdigest(), c.digest);
    }
}

TEST(MD5, IsEmptyBeforeFinalizeAndFixedAfter)
{
    MD5 m;
    m.update("abc", 3);
    EXPECT_EQ(m.hexdigest(), "");
    m.finalize();
    // Input after finalize must be ignored, so the digest stays that of "abc".
    m.update("more", 4);
    m.finalize();
    std::ostringstream out;
    out << m;
    EXPECT_EQ(out.str(), "900150983cd24fb0d6963f7d28e17f72");
}
