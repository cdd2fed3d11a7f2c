/*
 * Checks the preview protocol's helper functions by direct calls with literal values, with no
 * device involved. The tables cover how refusals become statuses, which parameters belong to a
 * stream's identity and which answers count as accepting a request; the last two copy a base value
 * for each row and change one thing, so a failing row points at one field. Payload layouts are
 * compared byte by byte. The bit-rate counter reads a real clock, so its test accepts more than
 * one result.
 */
#include "CStreamConnection.h"
#include "preview/CBitRateCounter.h"
#include "preview/PreviewWire.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

using namespace kxnet;
using namespace kxnet_test;

// Neighbours of mapped codes, such as 66 beside 65 and 407 beside 408, must give 0, so matching by
// range would fail here. Two results may share a status: 408 and 50 both give 309.
TEST(PreviewWire, RefusedOpensMapToTheirStatus)
{
    const struct
    {
        uint16_t result;
        uint32_t status;
    } cases[] = {{65, 208}, {322, 306}, {68, 308}, {408, 309}, {50, 309},  {409, 323},
                 {0, 0},    {1, 0},     {66, 0},   {407, 0},   {0xFFFF, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(previewRefusalStatus(c.result), c.status);
    }
}

TEST(PreviewWire, RequestPayloadLayouts)
{
    KXNetPreviewParam p{};
    // Four different bytes make the byte order visible: the low byte comes first, so the payload
    // starts 4, 3, 2, 1.
    p.channel = 0x01020304;
    p.stream_type = 1;
    p.content = 5;
    p.time_pos = 6;
    // The payload's eighth byte is expected to be 0, so a reserved byte copied from the parameters
    // would show up as 0xEE.
    p.reserved0 = 0xEE;
    const auto open = previewOpenPayload(p, 0xA1B2C3D4);
    EXPECT_EQ(std::vector<uint8_t>(open.begin(), open.end()),
              (std::vector<uint8_t>{4, 3, 2, 1, 1, 5, 6, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
    const auto join = joinKeyFramePayload(p);
    EXPECT_EQ(std::vector<uint8_t>(join.begin(), join.end()), (std::vector<uint8_t>{4, 3, 2, 1, 1, 5, 6, 0}));
    const auto force = forceKeyFramePayload(7, 2);
    EXPECT_EQ(std::vector<uint8_t>(force.begin(), force.end()),
              (std::vector<uint8_t>{7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    uint8_t answer[64];
    // Bytes 1 to 64 are all different, so a shifted or shortened copy of the answer fails the
    // comparison.
    for (int i = 0; i < 64; ++i)
        answer[i] = uint8_t(i + 1);
    const auto dgram = datagramJoinPayload(answer, p);
    EXPECT_TRUE(std::equal(answer, answer + 64, dgram.begin()));
    EXPECT_EQ(std::vector<uint8_t>(dgram.begin() + 64, dgram.end()),
              (std::vector<uint8_t>{4, 3, 2, 1, 1, 5, 6, 0}));
}

TEST(PreviewWire, StreamKeyIgnoresCallbacksButNotReconnect)
{
    KXNetPreviewParam base{};
    base.channel = 3;
    struct Case
    {
        const char *why;
        void (*change)(KXNetPreviewParam &);
        bool same;
    };
    const Case cases[] = {
        {"other user pointer", [](KXNetPreviewParam &p) { p.user_param = &p; }, true},
        {"silent", [](KXNetPreviewParam &p) { p.silent = 1; }, true},
        {"reserved byte", [](KXNetPreviewParam &p) { p.reserved0 = 9; }, true},
        {"auto reconnect", [](KXNetPreviewParam &p) { p.auto_reconnect = 1; }, false},
        {"channel", [](KXNetPreviewParam &p) { p.channel = 4; }, false},
        {"stream type", [](KXNetPreviewParam &p) { p.stream_type = 1; }, false},
        {"content", [](KXNetPreviewParam &p) { p.content = 1; }, false},
        {"time position", [](KXNetPreviewParam &p) { p.time_pos = 1; }, false},
        {"protocol", [](KXNetPreviewParam &p) { p.protocol = 1; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh copy for each row keeps an earlier row's change from deciding a later one.
        KXNetPreviewParam other = base;
        c.change(other);
        EXPECT_EQ(sameStreamKey(base, other), c.same);
    }
}

TEST(PreviewWire, OpenIsAcceptedOnlyByItsOwnAnswer)
{
    const MsgHeadWrap request = previewRequestHead(kMainPreviewOpen, 12, 2);
    EXPECT_EQ(request.protBits(), 2);
    EXPECT_EQ(request.size, 12u);
    struct Case
    {
        const char *why;
        void (*change)(MsgHeadWrap &);
        bool accepted;
    };
    const Case cases[] = {
        {"echo", [](MsgHeadWrap &) {}, true},
        {"result 65", [](MsgHeadWrap &h) { h.result = 65; }, false},
        {"other main type", [](MsgHeadWrap &h) { h.mainType = 72; }, false},
        {"other sub type", [](MsgHeadWrap &h) { h.subType = 1; }, false},
        {"other sequence number", [](MsgHeadWrap &h) { ++h.seq; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        MsgHeadWrap answer = request;
        // The request announced 12 bytes and this answer has none, yet the echo row must still be
        // accepted: a different size is no ground for refusal.
        answer.size = 0;
        c.change(answer);
        EXPECT_EQ(CStreamConnection::accepts(request, answer), c.accepted);
    }
}

// Within one second the elapsed time counts as one second; reading restarts the measurement.
TEST(PreviewBitRate, DividesByAtLeastOneSecondAndRestarts)
{
    CBitRateCounter counter;
    counter.restart();
    counter.add(1000);
    counter.add(250);
    // 1250 bytes are 10000 bits: 10000 per second over one second, 5000 over two.
    const uint64_t first = counter.take();
    EXPECT_TRUE(first == 10000 || first == 5000) << first; // 0 or 1 s elapsed, 2 s if the clock just ticked
    // No bytes were added since the last reading, so the result is 0 however much time has passed.
    EXPECT_EQ(counter.take(), 0u);
}
