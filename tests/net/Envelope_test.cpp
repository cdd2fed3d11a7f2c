// Envelopes on a local socket pair, checked against AES-128-OFB and SHA-1 computed here with OpenSSL.
// Without an SRP login the socket's key and IV are all zero, which the test uses as well.
#include "KXSyncSocketWrapper.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kxnet;
using namespace kxnet_test;

namespace {

const uint8_t kZero[16] = {};

// Gives each test its own stream socket pair, with the wrapper on the client end and the test
// acting as the peer. The MsgBuf lives on the heap because it carries kInlineSize bytes of storage
// inside itself.
struct Envelope : ::testing::Test
{
    SocketPair pair;
    KXSyncSocketWrapper socket;
    std::unique_ptr<MsgBuf> buf = std::make_unique<MsgBuf>();
    void SetUp() override
    {
        ASSERT_GE(pair.client, 0);
        socket.adopt(pair.client, true);
    }
};

MsgHeadWrap innerHead(uint32_t size, uint32_t seq)
{
    MsgHeadWrap h;
    h.mainType = 211;
    h.subType = 723;
    h.size = size;
    h.seq = seq;
    return h;
}

// The defaults describe a valid envelope, and each field spoils one property of it, so a refusal
// can be traced to a single cause.
struct EnvelopeSpec
{
    uint32_t recordLen = 400;
    uint32_t innerSizeClaim = 0; // 0: the real inner size
    bool breakCheck = false;
};

// Outer wire bytes of an envelope around an inner message, made by the test.
std::vector<uint8_t> envelopeBytes(const std::vector<uint8_t> &innerPayload, const EnvelopeSpec &spec)
{
    // A claim changes only the size in the inner header; the payload bytes stay as they are.
    MsgHeadWrap ih = innerHead(spec.innerSizeClaim ? spec.innerSizeClaim : uint32_t(innerPayload.size()), 42);
    std::vector<uint8_t> inner = wireMessage(ih, innerPayload);
    // The record is laid out with 400 bytes unless a shorter valid length is asked; L is written as given.
    const size_t laidOut = spec.recordLen >= 144 && spec.recordLen < 400 ? spec.recordLen : 400;
    // Lengths of 143 and 100000 both get 400 real bytes here, so only the length field is false
    // and the rest of the envelope stays well formed.
    std::vector<uint8_t> record(laidOut, 0);
    put32(record.data(), spec.recordLen);
    // The same number goes into the outer header's seq below, as it does in the envelopes the
    // socket seals.
    put32(record.data() + 4, 5);
    // The check covers the first 8 bytes of the record, the record from 144 on and the inner
    // message in clear. Bytes 8 to 143 are left out because the check text itself is written
    // there.
    std::vector<uint8_t> covered(record.begin(), record.begin() + 8);
    covered.insert(covered.end(), record.begin() + 144, record.end());
    covered.insert(covered.end(), inner.begin(), inner.end());
    std::string check = sha1Upper(covered);
    // Swaps one character for another digit, so the text keeps its length and form and only the
    // comparison can fail. It has to happen before the encryption below.
    if (spec.breakCheck)
        check[17] = check[17] == '0' ? '1' : '0';
    std::memcpy(record.data() + 8, check.data(), check.size());
    std::vector<uint8_t> payload = record;
    payload.insert(payload.end(), inner.begin(), inner.end());
    // Record and inner message are encrypted as one run, after the check text is in place; the
    // outer header is added afterwards and stays readable.
    ofbInPlace(kZero, kZero, payload);
    MsgHeadWrap outer;
    outer.mainType = 10003;
    outer.size = uint32_t(payload.size());
    outer.seq = 5;
    return wireMessage(outer, payload);
}

} // namespace

TEST_F(Envelope, SealedMessageHasTheOuterHeaderRecordAndCheckText)
{
    std::vector<uint8_t> dummy = pattern(4, 0);
    ASSERT_TRUE(socket.SendMsg(innerHead(4, 1), dummy.data())); // the first message is never enveloped
    // Takes the 16 + 4 bytes of the first message off the wire, so that the next read starts at
    // the envelope.
    ASSERT_EQ(pair.readPeer(20).size(), 20u);

    socket.setProtMode(ProtMode::Envelope);
    std::vector<uint8_t> payload = pattern(300, 1);
    MsgHeadWrap h = innerHead(300, 77);
    // Set on purpose: the inner header is compared below with one that has no such bits.
    h.setProtBits(2);
    ASSERT_TRUE(socket.SendMsg(h, payload.data()));
    std::vector<uint8_t> wire = pair.readPeer(16 + 400 + 16 + 300);
    ASSERT_EQ(wire.size(), 16u + 400 + 16 + 300);

    EXPECT_EQ(wire[0], 0);
    EXPECT_EQ(get16(wire.data() + 2), 0);
    EXPECT_EQ(get16(wire.data() + 4), 10003);
    EXPECT_EQ(get16(wire.data() + 6), 0);
    EXPECT_EQ(get32(wire.data() + 8), 400u + 16 + 300);
    EXPECT_EQ(get32(wire.data() + 12), socket.envelopeCounter());
    // The first, plain message counted as 1, so this envelope is number 2, both in the outer
    // header and in the record.
    EXPECT_EQ(socket.envelopeCounter(), 2u);

    ofbInPlace(kZero, kZero, wire, 16);
    const uint8_t *record = wire.data() + 16;
    EXPECT_EQ(get32(record), 400u);
    EXPECT_EQ(get32(record + 4), 2u);
    std::vector<uint8_t> inner(wire.begin() + 416, wire.end());
    EXPECT_EQ(inner, wireMessage(innerHead(300, 77), payload)) << "inner protection bits must be cleared";
    std::vector<uint8_t> covered(record, record + 8);
    covered.insert(covered.end(), record + 144, record + 400);
    covered.insert(covered.end(), inner.begin(), inner.end());
    // Building the string from a plain pointer stops at the first zero byte, so this also shows
    // that the text is terminated inside the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(record + 8)), sha1Upper(covered));
    EXPECT_EQ(std::vector<uint8_t>(record + 144, record + 400), std::vector<uint8_t>(256, 0));
}

TEST_F(Envelope, OpensAnEnvelopeIntoItsInnerMessage)
{
    for (size_t size : {size_t(0), size_t(1000), size_t(150000)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> payload = pattern(size, 3);
        ASSERT_TRUE(pair.writePeer(envelopeBytes(payload, {})));
        ASSERT_TRUE(socket.RecvMsg(*buf));
        EXPECT_EQ(buf->head.mainType, 211);
        EXPECT_EQ(buf->head.subType, 723);
        EXPECT_EQ(buf->head.seq, 42u);
        ASSERT_EQ(buf->head.size, size);
        EXPECT_EQ(std::vector<uint8_t>(buf->payload(), buf->payload() + size), payload);
        // The 416 bytes are the 400-byte record and the inner header. Whether the heap is used
        // depends on the outer payload, not on the smaller inner size.
        EXPECT_EQ(buf->heap != nullptr, size + 416 > MsgBuf::kInlineSize);
    }
}

TEST_F(Envelope, RefusesBrokenEnvelopes)
{
    struct Case
    {
        const char *why;
        EnvelopeSpec spec;
        bool printsSrpError;
    };
    // The payload here is 400 + 16 + 200 = 616 bytes. A record of 143 ends before offset 144, one
    // of 100000 runs past the 616, and an inner size of 500 exceeds the 200 bytes present. These
    // three log the size error; a wrong check text is refused without it.
    const Case cases[] = {
        {"check text differs in one character", {400, 0, true}, false},
        {"record shorter than its check text", {143, 0, false}, true},
        {"record longer than the payload", {100000, 0, false}, true},
        {"inner message past the payload", {400, 500, false}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new connection for each case, so nothing left by a refused envelope reaches the next
        // one.
        SocketPair p;
        KXSyncSocketWrapper s;
        s.adopt(p.client, true);
        ASSERT_TRUE(p.writePeer(envelopeBytes(pattern(200, 4), c.spec)));
        TempLog netLog;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(s.RecvMsg(*buf));
        // This call also ends the capture, which gtest needs before the next round may start
        // another. The check above is therefore an EXPECT, which does not leave the loop.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing on the terminal";
        std::string out = netLog.text();
        EXPECT_EQ(out.find("===tarvo srp error:size:") != std::string::npos, c.printsSrpError) << out;
    }
}
