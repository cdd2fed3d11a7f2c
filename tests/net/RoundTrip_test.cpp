// Messages between the client's socket and the simulated device on loopback, in every protection mode.
#include "CLoginExchange.h"
#include "KXSyncSocketWrapper.h"
#include "support/DevsimProcess.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// The helpers wrap one request each and leave its answer in the shared buffer, where the test can
// look further. Protection bits go in with each call, while the socket's mode comes from what the
// device answered or from a login.
struct RoundTrip : ::testing::Test
{
    // Each receive of a test writes here, so a check on one answer must come before the next echo
    // or make.
    std::unique_ptr<MsgBuf> answer = std::make_unique<MsgBuf>();

    // Echo through the device; returns how the device saw the request.
    int echo(KXSyncSocketWrapper &socket, const std::vector<uint8_t> &payload, uint8_t protBits,
             const std::vector<uint8_t> &ext = {})
    {
        MsgHeadWrap h = diagHead(kEcho, uint32_t(payload.size()), protBits);
        // The low two bits stay as diagHead set them; the upper six carry the extension's length.
        // Eight extension bytes on top of bits 2 give 0x0A. The mask drops a remainder, so ext
        // must be a multiple of 4 and at most 252 bytes long, or the head would disagree with the
        // data sent.
        h.flags = uint8_t((h.flags & 3) | (ext.size() & 0xFC));
        std::vector<uint8_t> data = ext;
        data.insert(data.end(), payload.begin(), payload.end());
        // On failure the answer cannot be relied on, so the checks below are skipped and -1
        // reaches the caller's comparison.
        if (!socket.SendAndRecvMsg(h, data.data(), *answer, false))
            return -1;
        // These are EXPECT and not ASSERT because gtest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ(answer->head.mainType, kMainDiag);
        EXPECT_EQ(answer->head.subType, kEcho);
        EXPECT_EQ(answer->head.seq, h.seq);
        EXPECT_EQ(answer->head.size, payload.size());
        EXPECT_EQ(std::vector<uint8_t>(answer->ext(), answer->ext() + answer->head.extLen()), ext);
        EXPECT_EQ(std::vector<uint8_t>(answer->payload(), answer->payload() + answer->head.size), payload);
        return answer->head.flagByte;
    }

    // Asks the device for a message of size pattern bytes.
    bool make(KXSyncSocketWrapper &socket, uint32_t size, uint32_t seed, bool headerOnly = false)
    {
        // Three 32-bit words make up the 12 bytes announced in the head. The same size and seed
        // given to pattern() yield the payload to compare with.
        std::vector<uint8_t> request = args32({size, seed, headerOnly ? 1u : 0u});
        // A failed send skips the receive, which would otherwise wait for an answer to a request
        // that did not go out.
        return socket.SendMsg(diagHead(kMake, 12), request.data()) && socket.RecvMsg(*answer);
    }

    // The socket must be connected first. A failed ASSERT in here leaves only this helper, not the
    // test that called it.
    void srpLogin(KXSyncSocketWrapper &socket, const std::string &password)
    {
        LoginParams params;
        params.user = "admin";
        params.password = password;
        LoginOutcome out = CLoginExchange::run(socket, params);
        ASSERT_EQ(out.step, LoginStep::LoggedIn) << "status " << out.status << " result " << out.result;
        ASSERT_EQ(socket.protMode(), ProtMode::Envelope);
    }
};

// An SRP device of account admin and a socket that speaks for that account.
struct SrpDevice
{
    // Port 0 leaves the choice of port to the system, so tests ask sim.port() for it. The password
    // given here must also be the one passed to srpLogin.
    explicit SrpDevice(const std::string &password)
        : sim({"--port", "0", "--personality", "srp", "--user", "admin", "--password", password}),
          owner("admin", password), socket(&owner)
    {}
    // The order of the members matters: the socket holds a pointer to owner, so owner is built
    // before it and destroyed after it, and the device outlives both.
    DevsimProcess sim;
    TestOwner owner;
    KXSyncSocketWrapper socket;
};

} // namespace

TEST_F(RoundTrip, PlainDevice)
{
    DevsimProcess sim({"--port", "0", "--personality", "plain"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    EXPECT_EQ(echo(socket, pattern(1000, 1), 0), kFormPlain);
    EXPECT_EQ(socket.protMode(), ProtMode::Plain);
    EXPECT_EQ(echo(socket, {}, 0), kFormPlain);
    EXPECT_EQ(echo(socket, pattern(7, 2), 0, {9, 8, 7, 6}), kFormPlain);
}

TEST_F(RoundTrip, ScrambledBothWays)
{
    DevsimProcess sim({"--port", "0", "--personality", "scramble"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    EXPECT_EQ(echo(socket, pattern(5, 3), 2), kFormScrambled);
    EXPECT_EQ(socket.protMode(), ProtMode::Scramble);
    // Scrambling works on groups of three bytes, so 0 to 4 cover no group, a short one, a full
    // one, and a full one with a byte over. 102401 is one byte more than an answer may have
    // without a heap block.
    for (size_t n : {0, 1, 2, 3, 4, 1000, 65537, 102401}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(echo(socket, pattern(n, uint32_t(n)), 2), kFormScrambled);
    }
    // 252 is 0xFC, the longest extension the six length bits can express.
    EXPECT_EQ(echo(socket, pattern(31, 4), 2, std::vector<uint8_t>(252, 0x3C)), kFormScrambled);
    EXPECT_EQ(echo(socket, pattern(31, 5), 2, {1, 2, 3, 4, 5, 6, 7, 8}), kFormScrambled);
}

// A plain request on a fresh socket to a scrambling device: the answer decides the socket's mode.
TEST_F(RoundTrip, FreshSocketTakesTheModeOfTheFirstAnswer)
{
    DevsimProcess sim({"--port", "0", "--personality", "scramble"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    EXPECT_EQ(echo(socket, pattern(40, 6), 0), kFormPlain);
    EXPECT_EQ(socket.protMode(), ProtMode::Scramble);
    EXPECT_EQ(echo(socket, pattern(40, 7), 2), kFormScrambled);
}

TEST_F(RoundTrip, SizeLimits)
{
    DevsimProcess sim({"--port", "0"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    struct Case
    {
        uint32_t size;
        bool heap;
    };
    // Both sides of each border: 102400 is the last size kept out of the heap, and 16777216 (2 to
    // the 24th) the last one accepted.
    for (const Case &c : {Case{102400, false}, Case{102401, true}, Case{16777216, true}}) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(make(socket, c.size, c.size));
        EXPECT_EQ(answer->head.size, c.size);
        EXPECT_EQ(answer->heap != nullptr, c.heap);
        EXPECT_TRUE(std::vector<uint8_t>(answer->payload(), answer->payload() + c.size) ==
                    pattern(c.size, c.size));
    }
    EXPECT_EQ(echo(socket, pattern(16777216, 8), 0), kFormPlain);

    // The log must be captured before the refused receive, which writes the line looked for below.
    TempLog netLog;
    // One byte over the limit. A false result alone could also come from a failed send, so the log
    // text has to show that the size was the cause.
    EXPECT_FALSE(make(socket, 16777217, 0, true));
    std::string out = netLog.text();
    EXPECT_NE(out.find("Msgbuf is not big enough, and data is too big(16777217)"), std::string::npos) << out;
}

TEST_F(RoundTrip, ChunkedMessagesAndRawBlocks)
{
    DevsimProcess sim({"--port", "0"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    std::vector<uint8_t> payload = pattern(10000, 9);
    MsgHeadWrap h = diagHead(kEcho, 10000);
    // 10000 is 9 times 1024 plus 784, so the payload does not divide evenly by the 1024 passed
    // here.
    ASSERT_TRUE(socket.SendMsg(h, payload.data(), false, 1024, 1));
    ASSERT_TRUE(socket.RecvMsg(*answer));
    EXPECT_EQ(std::vector<uint8_t>(answer->payload(), answer->payload() + answer->head.size), payload);

    std::vector<uint8_t> a = pattern(100, 10), b = pattern(3000, 11);
    // The request announces 3100 bytes, the sum of the two raw blocks that follow it without a
    // head of their own. The answer must hold them joined, a before b.
    std::vector<uint8_t> request = args32({3100});
    ASSERT_TRUE(socket.SendMsg(diagHead(kRawSink, 4), request.data()));
    ASSERT_TRUE(socket.SendRaw(a.data(), 100, b.data(), 3000));
    ASSERT_TRUE(socket.RecvMsg(*answer));
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(std::vector<uint8_t>(answer->payload(), answer->payload() + answer->head.size), a);
}

TEST_F(RoundTrip, EnvelopedAfterSrpLogin)
{
    SrpDevice device("s3cret");
    KXSyncSocketWrapper &socket = device.socket;
    ASSERT_TRUE(connectTo(socket, device.sim.port()));
    srpLogin(socket, "s3cret");
    // Both directions open each other's envelopes: client and device hold the same key and IV.
    for (size_t n : {0, 1, 1000, 102401}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(echo(socket, pattern(n, uint32_t(n)), 2), kFormEnveloped);
    }
    // Protection bits 0 still give an envelope: after the login the socket's mode decides, not the
    // bits of the request.
    EXPECT_EQ(echo(socket, pattern(16, 1), 0, {1, 2, 3, 4}), kFormEnveloped);
    ASSERT_TRUE(make(socket, 300000, 3));
    EXPECT_EQ(std::vector<uint8_t>(answer->payload(), answer->payload() + answer->head.size),
              pattern(300000, 3));

    std::vector<uint8_t> payload = pattern(64, 12);
    // The send has to succeed, so that the refusal is known to come from the receiving side.
    EXPECT_TRUE(socket.SendMsg(diagHead(kEchoBadCheck, 64), payload.data()));
    EXPECT_FALSE(socket.RecvMsg(*answer)) << "an envelope with a wrong check text must be refused";
}

TEST_F(RoundTrip, FirstMessageAfterReconnectIsNeverEnveloped)
{
    SrpDevice device("pw");
    KXSyncSocketWrapper &socket = device.socket;
    ASSERT_TRUE(connectTo(socket, device.sim.port()));
    srpLogin(socket, "pw");
    // The same socket connects again without a new login, so the envelope mode that srpLogin
    // asserted must be gone by the next request.
    ASSERT_TRUE(connectTo(socket, device.sim.port()));
    EXPECT_EQ(echo(socket, pattern(20, 13), 0), kFormPlain);
    EXPECT_EQ(socket.protMode(), ProtMode::Plain);
}

// The device sends each answer whole in one send: an enveloped answer split into header and body would
// leave its body waiting for the client's delayed acknowledgement, and every request of an SRP session with
// it. Once the answer's first bytes can be read, all of it can.
TEST_F(RoundTrip, EnvelopedAnswerArrivesInOneSend)
{
    SrpDevice device("pw");
    KXSyncSocketWrapper &socket = device.socket;
    ASSERT_TRUE(connectTo(socket, device.sim.port()));
    srpLogin(socket, "pw");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::vector<uint8_t> payload = pattern(100, uint32_t(round));
        ASSERT_TRUE(socket.SendMsg(diagHead(kEcho, 100), payload.data()));
        ASSERT_TRUE(socket.wait(true, 10000));
        std::vector<uint8_t> wire(4096);
        // Reads past the wrapper, straight from the kernel, and without blocking: only bytes that
        // have already arrived count.
        const ssize_t got = ::recv(socket.fd(), wire.data(), wire.size(), MSG_DONTWAIT);
        ASSERT_GE(got, ssize_t(MsgHeadWrap::kSize));
        // The word at offset 8 is the body's size. Had the head come alone, got would equal kSize
        // and the right side would be 0.
        ASSERT_EQ(get32(wire.data() + 8), uint32_t(got) - MsgHeadWrap::kSize) << "the whole envelope at once";
    }
}
