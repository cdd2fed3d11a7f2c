// The login password kept as a salted digest: only the very text matches, whatever its length or bytes, and
// nothing matches before a password is set or after it is cleared.
#include "PasswordDigest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kxwrap::PasswordDigest;

TEST(PasswordDigest, OnlyTheTextSetMatches)
{
    const std::string longText(4096, 'x');
    const std::string withZero("abc\0def", 7);
    struct Case
    {
        std::string set;
        std::string tried;
        bool matches;
    } cases[] = {
        {"Secret-42", "Secret-42", true},
        {"Secret-42", "Secret-4", false},   // a prefix
        {"Secret-42", "Secret-421", false}, // a longer text
        {"Secret-42", "secret-42", false},
        {"Secret-42", "", false},
        {"", "", true}, // a device account may have no password
        {"", " ", false},
        {longText, longText, true},
        {longText, longText.substr(0, 4095) + "y", false},
        {withZero, withZero, true},
        {withZero, "abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set.substr(0, 16) + " / " + c.tried.substr(0, 16));
        PasswordDigest digest;
        ASSERT_TRUE(digest.set(c.set));
        EXPECT_EQ(digest.matches(c.tried), c.matches);
    }
}

TEST(PasswordDigest, NothingMatchesUnsetOrClearedAndANewSetReplacesTheOld)
{
    PasswordDigest digest;
    EXPECT_FALSE(digest.isSet());
    EXPECT_FALSE(digest.matches("")) << "no password was set";
    ASSERT_TRUE(digest.set("first"));
    ASSERT_TRUE(digest.set("second"));
    EXPECT_FALSE(digest.matches("first"));
    EXPECT_TRUE(digest.matches("second"));
    digest.clear();
    EXPECT_FALSE(digest.isSet());
    EXPECT_FALSE(digest.matches("second"));
    EXPECT_FALSE(digest.matches(""));
}

// Each set draws a new salt: two digests of one password hold different bytes, so a digest seen in memory
// tells nothing about another device's login with the same password.
TEST(PasswordDigest, EachSetDrawsItsOwnSalt)
{
    PasswordDigest a, b;
    ASSERT_TRUE(a.set("same"));
    ASSERT_TRUE(b.set("same"));
    EXPECT_NE(std::string(reinterpret_cast<const char *>(&a), sizeof a),
              std::string(reinterpret_cast<const char *>(&b), sizeof b));
    EXPECT_TRUE(a.matches("same"));
    EXPECT_TRUE(b.matches("same"));
}

} // namespace
