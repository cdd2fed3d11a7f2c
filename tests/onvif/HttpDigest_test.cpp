/*
 * Checks Digest authentication without a network: reading parameter lists, building an
 * Authorization value, and keeping a nonce that the server has confirmed. Request details and
 * challenge are merged into one DigestDetails map, from which the header text is built; the tests
 * parse that text back to look at single fields. Passing a fixed client nonce makes the response
 * comparable with known values. Kept nonces live in a cache outside the tests, so the tests that
 * look into it clear it first; an empty challenge asks for a nonce from there.
 */
#include "HttpDigest.h"

#include <gtest/gtest.h>

using kxonvif::DigestDetails;

namespace {

// Offers both auth and auth-int, so the tests that use it also cover the choice of auth. The
// scheme word is included and has to be cut off before parseDetails().
const char kRfcChallenge[] = "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                             "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                             "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

// What the caller knows before a challenge arrives. Tests parse the challenge into this same map,
// so that one map holds what the hash needs.
DigestDetails requestDetails()
{
    return {{"username", "Mufasa"}, {"pwd", "Circle Of Life"}, {"uri", "/dir/index.html"}, {"method", "GET"}};
}

// The challenge must contain the word Digest; the blank left behind it is skipped by the parser.
// ok is true when both steps worked, and a list that cannot be parsed leaves the result empty.
std::string authorizationFor(const std::string &challenge, const std::string &cnonce, bool &ok)
{
    DigestDetails details = requestDetails();
    std::string out;
    ok = kxonvif::parseDetails(challenge.substr(challenge.find("Digest") + 6), details) &&
         kxonvif::buildDigestAuthorization(details, cnonce, out);
    return out;
}

// The first seven characters are "Digest ". substr() throws on a shorter text, so the callers
// first assert that a value was built.
DigestDetails parsedAuthorization(const std::string &value)
{
    DigestDetails fields;
    EXPECT_EQ(value.rfind("Digest ", 0), 0u) << value;
    EXPECT_TRUE(kxonvif::parseDetails(value.substr(7), fields)) << value;
    return fields;
}

} // namespace

TEST(HttpDigest, GivesTheRfc2617ExampleResponseWithItsClientNonce)
{
    bool ok = false;
    const std::string value = authorizationFor(kRfcChallenge, "0a4f113b", ok);
    ASSERT_TRUE(ok);
    // The whole text is compared, so order and quoting count as well: qop and nc stand without
    // quotes, cnonce with them. No algorithm appears, because the challenge named none.
    EXPECT_EQ(value, "Digest username=\"Mufasa\",realm=\"testrealm@host.com\","
                     "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\",qop=auth,"
                     "nc=00000001,cnonce=\"0a4f113b\",response=\"6629fae49393a05397450978507c4ef1\","
                     "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
}

// RFC 7616's example, once per algorithm it gives.
TEST(HttpDigest, GivesTheRfc7616ExampleResponsesForMd5AndSha256)
{
    struct Case
    {
        const char *algorithm;
        const char *response;
    } const cases[] = {
        {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.algorithm);
        // Written out instead of taken from requestDetails(), because this password has a small
        // "of" and the other a capital one; either spelling in the wrong example gives another
        // hash.
        DigestDetails details = {
            {"username", "Mufasa"}, {"pwd", "Circle of Life"}, {"uri", "/dir/index.html"}, {"method", "GET"}};
        const std::string challenge = std::string("realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                                                  "algorithm=") +
                                      c.algorithm +
                                      ", nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                                      "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
        std::string out;
        ASSERT_TRUE(kxonvif::parseDetails(challenge, details));
        ASSERT_TRUE(
            kxonvif::buildDigestAuthorization(details, "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", out));
        DigestDetails fields = parsedAuthorization(out);
        EXPECT_EQ(fields["response"], c.response);
        // The algorithm of the challenge is sent back, so the server knows which hash to compare.
        EXPECT_EQ(fields["algorithm"], c.algorithm);
    }
}

// Without qop the response is MD5(HA1:nonce:HA2), with neither count nor client nonce in it. The
// client nonce passed in must therefore leave no trace: qop, cnonce and nc are absent from the
// header.
TEST(HttpDigest, UsesTheRfc2069FormWhenTheServerOffersNoQop)
{
    bool ok = false;
    const std::string value = authorizationFor(
        "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", algorithm=MD5",
        "unused", ok);
    ASSERT_TRUE(ok);
    DigestDetails fields = parsedAuthorization(value);
    EXPECT_EQ(fields["response"], "670fd8c2df070c60b045671b8b24ff02");
    EXPECT_EQ(fields["algorithm"], "MD5");
    EXPECT_EQ(fields.count("qop"), 0u);
    EXPECT_EQ(fields.count("cnonce"), 0u);
    EXPECT_EQ(fields.count("nc"), 0u);
}

TEST(HttpDigest, RefusesChallengesItCannotAnswer)
{
    struct Case
    {
        const char *why;
        const char *challenge;
    };
    // The last row lacks the comma between its two parameters. Such a list is refused as a whole,
    // not used up to the point where it breaks.
    const Case cases[] = {
        {"no Digest scheme", "Basic realm=\"cam\""},
        {"only auth-int offered", "Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\""},
        {"another algorithm", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=SHA-512-256"},
        {"malformed list", "Digest realm=\"r\" nonce=\"n\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A value set beforehand shows that a refused challenge leaves the output alone.
        std::string out = "kept";
        DigestDetails details;
        EXPECT_FALSE(kxonvif::challenge2auth(c.challenge, "u", "p", "cam", "/snap.jpg", "GET", out, details));
        EXPECT_EQ(out, "kept");
    }
}

TEST(HttpDigest, EachValueHasAFreshClientNonceAndTheCallersRequestWins)
{
    // The challenge carries a uri and a username of its own. Neither may replace what the caller
    // passed, or a server could steer which request gets signed.
    const std::string challenge =
        "Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\", uri=\"/other\", username=\"x\"";
    std::string first, second;
    DigestDetails d1, d2;
    ASSERT_TRUE(kxonvif::challenge2auth(challenge, "admin", "pw", "cam", "/snap.jpg", "GET", first, d1));
    ASSERT_TRUE(kxonvif::challenge2auth(challenge, "admin", "pw", "cam", "/snap.jpg", "GET", second, d2));
    DigestDetails a = parsedAuthorization(first), b = parsedAuthorization(second);
    EXPECT_EQ(a["uri"], "/snap.jpg");
    EXPECT_EQ(a["username"], "admin");
    EXPECT_EQ(a["cnonce"].size(), 36u);
    EXPECT_NE(a["cnonce"], b["cnonce"]);
    EXPECT_NE(a["response"], b["response"]);
    // The response depends on the client nonce, so both fields must differ between the two values.
    // With them removed the rest has to be equal, nc included: a second answer to the same
    // challenge does not count up.
    a.erase("cnonce"), a.erase("response"), b.erase("cnonce"), b.erase("response");
    EXPECT_EQ(a, b);
    // The response is the one the RFC formula gives for that client nonce.
    bool ok = false;
    // Builds the header again from plain details and the client nonce found in first. Equality of
    // the full text shows that challenge2auth() adds nothing beyond that nonce.
    DigestDetails again = {{"username", "admin"}, {"pwd", "pw"}, {"uri", "/snap.jpg"}, {"method", "GET"}};
    std::string rebuilt;
    ok = kxonvif::parseDetails("realm=\"cam\", nonce=\"abc\", qop=\"auth\"", again) &&
         kxonvif::buildDigestAuthorization(again, parsedAuthorization(first)["cnonce"], rebuilt);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rebuilt, first);
}

TEST(HttpDigest, ParsesParameterLists)
{
    struct Case
    {
        const char *why;
        const char *text;
        bool ok;
        DigestDetails expected;
    };
    // Blanks around a value go while inner ones stay: "x=a b ,y=c" gives "a b" and "c". The first
    // equals sign separates name and value, so "nonce=YWJj==" keeps its two at the end. A trailing
    // comma and an open quote are tolerated; a bad character in a name, token or quote fails the
    // list.
    const Case cases[] = {
        {"empty list", "", true, {}},
        {"quoted and token values", " realm=\"a b\" ,\tqop=auth", true, {{"realm", "a b"}, {"qop", "auth"}}},
        {"escaped quote kept, backslash dropped",
         "realm=\"say \\\"hi\\\"\"",
         true,
         {{"realm", "say \"hi\""}}},
        {"token keeps inner blanks up to the comma", "x=a b ,y=c", true, {{"x", "a b"}, {"y", "c"}}},
        {"first value of a name wins", "n=1,n=2", true, {{"n", "1"}}},
        {"trailing comma", "n=1,", true, {{"n", "1"}}},
        {"equals sign inside a token", "nonce=YWJj==", true, {{"nonce", "YWJj=="}}},
        {"unterminated quote ends at the end", "realm=\"open", true, {{"realm", "open"}}},
        {"at sign in a name", "re@lm=\"x\"", false, {}},
        {"missing equals", "realm \"x\"", false, {}},
        {"empty name", "=x", false, {}},
        {"separator in a token", "qop=a/b", false, {}},
        {"control byte in a quote", "realm=\"a\x01\"", false, {}},
        {"high byte in a token", "realm=caf\xc3\xa9", false, {}},
        {"garbage after a quote", "realm=\"x\"y", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DigestDetails details;
        EXPECT_EQ(kxonvif::parseDetails(c.text, details), c.ok);
        // After a failed parse the content of the map is left unchecked, so callers should not
        // count on it being empty.
        if (c.ok) {
            EXPECT_EQ(details, c.expected);
        }
    }
}

// The RFC 2617 example request after its Authorization was built with client nonce 0a4f113b and count nc.
DigestDetails answeredRequest(const std::string &nc)
{
    // Returns the map and not the header text, because Auth_Info() needs the details of the
    // request that was sent to check the server's digest.
    DigestDetails details = requestDetails();
    std::string out;
    // Set before the build, so the header is made with this count and not with a first one. Every
    // rspauth value below belongs to one particular count.
    details["nc"] = nc;
    EXPECT_TRUE(kxonvif::parseDetails(std::string(kRfcChallenge).substr(7), details));
    EXPECT_TRUE(kxonvif::buildDigestAuthorization(details, "0a4f113b", out));
    return details;
}

// rspauth values computed outside this code: MD5(HA1:nonce:nc:cnonce:auth:MD5(":/dir/index.html")).
TEST(HttpDigest, AuthenticationInfoWithTheRightDigestKeepsTheNonceForTheNextRequest)
{
    kxonvif::clearAuthInfoCache();
    struct Case
    {
        const char *why;
        // Eight hex digits: 0000001F is 31, so the next request gets 00000020, which is 32. A
        // request already sent with 00000020 is still accepted, but its nonce is not kept.
        std::string nc;
        std::string line;
        bool accepted;
        const char *keptCount; // nullptr: nothing kept for the host
    } const cases[] = {
        {"right digest", "00000001", "Authentication-Info: rspauth=\"376602cfd2f4e8e5e78b948a85263e85\"", true,
         "00000002"},
        {"count in hex, written upper-case", "0000001F",
         "Authentication-Info: qop=auth, rspauth=\"c6a95d1dbe6ef265c0fd9c74d1357caf\"", true, "00000020"},
        {"nonce used up after 32 requests", "00000020",
         "Authentication-Info: rspauth=\"9eb948385b8959e799153518e735f45c\"", true, nullptr},
        {"wrong digest", "00000001", "Authentication-Info: rspauth=\"00000000000000000000000000000000\"", false,
         nullptr},
        {"no digest", "00000001", "Authentication-Info: nextnonce=\"x\"", false, nullptr},
        {"no colon", "00000001", "rspauth=\"376602cfd2f4e8e5e78b948a85263e85\"", false, nullptr},
        {"malformed list", "00000001", "Authentication-Info: rspauth=\"376602cfd2f4e8e5e78b948a85263e85\" x", false,
         nullptr},
    };
    // The cache is not cleared between cases: a kept nonce is taken out again within its own case,
    // and the other cases keep nothing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DigestDetails details = answeredRequest(c.nc);
        EXPECT_EQ(kxonvif::Auth_Info(c.line, "cam", details), c.accepted);

        std::string reused;
        DigestDetails used;
        // With an empty challenge the call can succeed only from the cache, so its result tells
        // whether Auth_Info() kept the nonce.
        const bool fromCache = kxonvif::challenge2auth("", "Mufasa", "Circle Of Life", "cam", "/next.jpg", "GET",
                                                       reused, used);
        ASSERT_EQ(fromCache, c.keptCount != nullptr) << reused;
        if (!fromCache)
            continue;
        DigestDetails sent = parsedAuthorization(reused);
        EXPECT_EQ(sent["nc"], c.keptCount);
        EXPECT_EQ(sent["nonce"], "dcd98b7102dd2f0e8b11d0f600bfb0c093");
        EXPECT_EQ(sent["uri"], "/next.jpg");
        // rspauth came from the server's line and must not slip into the next request along with
        // the kept details.
        EXPECT_EQ(sent.count("rspauth"), 0u);
        // Taken once: the next request needs a new challenge or a new confirmation.
        EXPECT_FALSE(kxonvif::challenge2auth("", "Mufasa", "Circle Of Life", "cam", "/next.jpg", "GET", reused,
                                             used));
    }
}

TEST(HttpDigest, KeptNoncesBelongToTheirHostAndAreUsedOldestFirst)
{
    kxonvif::clearAuthInfoCache();
    // Both share one nonce, so the count is what tells the two kept entries apart: 1 becomes
    // 00000002 and 1F becomes 00000020.
    DigestDetails first = answeredRequest("00000001"), second = answeredRequest("0000001F");
    ASSERT_TRUE(kxonvif::Auth_Info("Authentication-Info: rspauth=\"376602cfd2f4e8e5e78b948a85263e85\"", "cam",
                                   first));
    ASSERT_TRUE(kxonvif::Auth_Info("Authentication-Info: rspauth=\"c6a95d1dbe6ef265c0fd9c74d1357caf\"", "cam",
                                   second));
    std::string out;
    DigestDetails used;
    // Another host gets nothing, and asking for it does not use up the entries of cam, which the
    // loop below still finds.
    EXPECT_FALSE(kxonvif::challenge2auth("", "Mufasa", "Circle Of Life", "other", "/a", "GET", out, used));
    EXPECT_TRUE(out.empty());
    // The order in which they were confirmed. Each call takes one entry out, so after two calls
    // the last check finds none.
    for (const char *nc : {"00000002", "00000020"}) {
        out.clear();
        ASSERT_TRUE(kxonvif::challenge2auth("", "Mufasa", "Circle Of Life", "cam", "/a", "GET", out, used));
        EXPECT_EQ(parsedAuthorization(out)["nc"], nc);
        EXPECT_EQ(used["nc"], nc);
    }
    EXPECT_FALSE(kxonvif::challenge2auth("", "Mufasa", "Circle Of Life", "cam", "/a", "GET", out, used));
}

TEST(HttpDigest, LowerCasesOnlyAsciiLetters)
{
    // A writable array, because the text is changed in place. The byte C4 is a capital letter in
    // Latin-1, which a conversion that follows the locale might change; here it has to stay, as do
    // digits and punctuation.
    char text[] = "HTTP://Cam-01/Snap\xC4.JPG?A=Z";
    kxonvif::tolower(text);
    EXPECT_STREQ(text, "http://cam-01/snap\xC4.jpg?a=z");
}
