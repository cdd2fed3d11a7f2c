#include "WSuserToken.h"
#include "support/MediaFixtures.h"
#include "support/OnvifSim.h"

#include "soapH.h"
#include "smdevp.h"
#include "wsseapi.h"

#include <openssl/err.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

using kxonvif::CameraTime;
using kxonvif::WSuserToken;

namespace {

const char kBase64BinaryUri[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// A context whose Security header is what a request would carry (the same structures gSOAP would
// read back from the wire).
struct Context
{
    soap *ctx = soap_new();
    ~Context()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
};

std::string hostNowText()
{
    const time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    return CameraTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec}
        .text();
}

// Whole seconds a creation text ("2031-07-04T01:02:03Z") is ahead of the host's clock now.
int64_t aheadOfHost(const std::string &created)
{
    tm t{};
    if (!strptime(created.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t))
        return INT64_MIN;
    return int64_t(timegm(&t)) - int64_t(time(nullptr));
}

} // namespace

TEST(CameraTime, AddsWholeSecondsAcrossCalendarBoundaries)
{
    struct Case
    {
        const char *why;
        CameraTime base;
        int64_t elapsedNs;
        const char *expected;
    };
    const Case cases[] = {
        {"2.9 s counts as 2 s", {2026, 3, 1, 8, 5, 9}, 2'900'000'000, "2026-03-01T08:05:11Z"},
        {"under a second changes nothing", {2026, 3, 1, 8, 5, 9}, 999'999'999, "2026-03-01T08:05:09Z"},
        {"midnight", {2026, 6, 14, 23, 59, 58}, 3'000'000'000, "2026-06-15T00:00:01Z"},
        {"month end", {2026, 4, 30, 23, 59, 59}, 1'000'000'000, "2026-05-01T00:00:00Z"},
        {"leap day", {2024, 2, 28, 23, 59, 59}, 1'000'000'000, "2024-02-29T00:00:00Z"},
        {"no leap day in 2100", {2100, 2, 28, 23, 59, 59}, 1'000'000'000, "2100-03-01T00:00:00Z"},
        {"year end", {2025, 12, 31, 23, 0, 0}, 3'600'000'000'000, "2026-01-01T00:00:00Z"},
        {"days later", {2026, 1, 1, 0, 0, 0}, int64_t(40) * 86400 * 1'000'000'000, "2026-02-10T00:00:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(WSuserToken::createdAfter(c.base, c.elapsedNs), c.expected);
    }
}

TEST(CameraTime, RefusesDatesThatDoNotExist)
{
    struct Case
    {
        const char *why;
        CameraTime time;
        bool valid;
    };
    const Case cases[] = {
        {"ordinary", {2026, 12, 13, 10, 0, 0}, true},
        {"leap day", {2024, 2, 29, 0, 0, 0}, true},
        {"first year", {1400, 1, 1, 0, 0, 0}, true},
        {"February 29 of a common year", {2026, 2, 29, 0, 0, 0}, false},
        {"February 29 of 1900", {1900, 2, 29, 0, 0, 0}, false},
        {"April 31", {2026, 4, 31, 0, 0, 0}, false},
        {"month 13", {2026, 13, 1, 0, 0, 0}, false},
        {"day 0", {2026, 1, 0, 0, 0, 0}, false},
        {"year 0", {0, 1, 1, 0, 0, 0}, false},
        {"year 10000", {10000, 1, 1, 0, 0, 0}, false},
        {"hour 24", {2026, 1, 1, 24, 0, 0}, false},
        {"negative minute", {2026, 1, 1, 0, -1, 0}, false},
        {"second 60", {2026, 1, 1, 0, 0, 60}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.time.isValid(), c.valid);
    }
}

TEST(WSuserToken, TokenIsAcceptedByGsoapsOwnCheckOnlyWithTheRightPassword)
{
    WSuserToken token;
    const std::string created = hostNowText();
    for (const char *tried : {"Secret-42", "secret-42", ""}) {
        SCOPED_TRACE(tried);
        Context c;
        ASSERT_TRUE(token.soap_wsse_userToken(c.ctx, created, "urn:uuid:1", "admin", "Secret-42"));
        const bool right = std::string(tried) == "Secret-42";
        EXPECT_STREQ(soap_wsse_get_Username(c.ctx), "admin");
        EXPECT_EQ(soap_wsse_verify_Password(c.ctx, tried) == SOAP_OK, right);
    }
}

TEST(WSuserToken, NonceIsFreshBase64BinaryAndCreatedIsAsGiven)
{
    WSuserToken token;
    std::set<std::string> nonces;
    for (int i = 0; i < 20; ++i) {
        Context c;
        ASSERT_TRUE(token.soap_wsse_userToken(c.ctx, "2031-07-04T01:02:03Z", "urn:uuid:2", "admin", "pw"));
        const _wsse__UsernameToken *t = c.ctx->header->wsse__Security->UsernameToken;
        ASSERT_TRUE(t && t->Nonce && t->Password);
        EXPECT_STREQ(t->Nonce->EncodingType, kBase64BinaryUri);
        EXPECT_STREQ(t->wsu__Created, "2031-07-04T01:02:03Z");
        EXPECT_STREQ(t->wsu__Id, "urn:uuid:2");
        EXPECT_EQ(std::strlen(t->Password->__item), 28u);
        int length = 0;
        const char *raw = soap_base642s(c.ctx, t->Nonce->__item, nullptr, 0, &length);
        ASSERT_TRUE(raw);
        EXPECT_EQ(length, 20);
        // The digest is over the decoded nonce, the creation time and the password.
        EXPECT_EQ(t->Password->__item, WSuserToken::passwordDigest(std::string(raw, std::size_t(length)),
                                                                   "2031-07-04T01:02:03Z", "pw"));
        nonces.insert(t->Nonce->__item);
    }
    EXPECT_EQ(nonces.size(), 20u);
}

TEST(WSuserToken, AddsNothingWithoutACreationTime)
{
    WSuserToken token;
    Context c;
    EXPECT_FALSE(token.soap_wsse_userToken(c.ctx, "", "urn:uuid:3", "admin", "pw"));
    EXPECT_TRUE(!c.ctx->header || !c.ctx->header->wsse__Security);
}

TEST(WSuserToken, ClockBehindDigestIsReadWithTheAccountElseTheOffsetLastKnownStandsIn)
{
    // A camera two hours ahead whose web server wants Digest on every request, the clock read included.
    kxtest::TempDir dir;
    auto sim = std::make_unique<kxtest::OnvifSim>(
        dir.path(), std::vector<std::string>{"--user", "admin", "--password", "Secret-42", "--soap-auth",
                                             "both", "--clock-offset", "7200"});
    const int port = sim->port();
    struct Case
    {
        const char *why;
        int port; // 0: the camera's
        const char *password;
        bool cameraGone;
        int64_t aheadSeconds;
    };
    // In order: each row sees what the ones before left known.
    const Case cases[] = {
        {"refused read, nothing known yet: the host's time", 0, "Wrong-7", false, 0},
        {"the account answers the challenge: the camera's time", 0, "Secret-42", false, 7200},
        {"refused read: the offset last read", 0, "Wrong-7", false, 7200},
        {"no camera any more: the offset last read", 0, "Secret-42", true, 7200},
        {"nothing listens and nothing was known there: the host's time", 1, "Secret-42", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.cameraGone)
            sim.reset();
        WSuserToken token;
        token.setHttpAccount("admin", c.password);
        std::string created;
        ASSERT_TRUE(token.get_created(created, "127.0.0.1", c.port ? c.port : port, false));
        EXPECT_NEAR(double(aheadOfHost(created)), double(c.aheadSeconds), 60.0) << created;
    }
    EXPECT_EQ(WSuserToken::lastClockOffset("127.0.0.1", 1), 0);
}

TEST(WSuserToken, TimestampIsOneGsoapAcceptsWithTheAskedLifetime)
{
    struct Case
    {
        time_t lifetime;
        bool expires;
    } const cases[] = {{60, true}, {0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lifetime);
        Context ctx;
        ASSERT_EQ(WSuserToken::soap_wsse_add_Timestamp(ctx.ctx, "Time", c.lifetime), SOAP_OK);
        const _wsu__Timestamp *stamp = soap_wsse_Timestamp(ctx.ctx);
        ASSERT_NE(stamp, nullptr);
        EXPECT_STREQ(stamp->wsu__Id, "Time");
        ASSERT_NE(stamp->Created, nullptr);
        time_t created = 0, expires = 0;
        ASSERT_EQ(soap_s2dateTime(ctx.ctx, stamp->Created, &created), SOAP_OK);
        EXPECT_LE(std::abs(created - time(nullptr)), 5);
        ASSERT_EQ(stamp->Expires != nullptr, c.expires);
        if (c.expires) {
            ASSERT_EQ(soap_s2dateTime(ctx.ctx, stamp->Expires, &expires), SOAP_OK);
            EXPECT_EQ(expires - created, c.lifetime);
        }
        EXPECT_EQ(soap_wsse_verify_Timestamp(ctx.ctx), SOAP_OK);
    }
}

TEST(WSuserToken, FailedDigestStepBecomesAReceiverFaultWithOpensslsText)
{
    Context ctx;
    soap_smd_data data;
    ASSERT_EQ(soap_smd_init(ctx.ctx, &data, SOAP_SMD_DGST_SHA1, nullptr, 0), SOAP_OK);
    ASSERT_NE(data.ctx, nullptr);
    EXPECT_EQ(WSuserToken::soap_smd_check(ctx.ctx, &data, 1, "not used"), SOAP_OK);
    EXPECT_NE(data.ctx, nullptr) << "a positive result leaves the digest running";

    ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
    EXPECT_EQ(WSuserToken::soap_smd_check(ctx.ctx, &data, 0, "digest step failed"), SOAP_SSL_ERROR);
    EXPECT_EQ(data.ctx, nullptr);
    EXPECT_EQ(ctx.ctx->error, SOAP_SSL_ERROR);
    const char **text = soap_faultstring(ctx.ctx);
    ASSERT_TRUE(text && *text);
    EXPECT_STREQ(*text, "digest step failed");
    EXPECT_NE(std::string(ctx.ctx->msgbuf).find("passed a null parameter"), std::string::npos) << ctx.ctx->msgbuf;
    EXPECT_EQ(ERR_peek_error(), 0u) << "the queue is emptied";
}
