// Framing on a local socket pair: the test writes and reads the wire bytes itself.
#include "COutgoingQueue.h"
#include "CScramble.h"
#include "KXSyncSocketWrapper.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// Gives each test a connected stream pair: the wrapper under test holds the client end, and the
// test reads or writes raw bytes at the peer end. As adopt() has just run, the first SendMsg() of
// a test is the first message of a connection, which several tests depend on.
struct Framing : ::testing::Test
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

// The flags carry the extension length: 8 stands for an extension of 8 bytes. The size argument
// counts the payload alone, without header or extension.
MsgHeadWrap head(uint16_t main, uint16_t sub, uint32_t size, uint32_t seq, uint8_t flags = 0)
{
    MsgHeadWrap h;
    h.flags = flags;
    h.mainType = main;
    h.subType = sub;
    h.size = size;
    h.seq = seq;
    return h;
}

// Marks the header with protection bits 2 and then scrambles its bytes 2 to 15. The first two
// bytes and the payload stay readable.
std::vector<uint8_t> scrambledMessage(const MsgHeadWrap &h, const std::vector<uint8_t> &payload)
{
    MsgHeadWrap s = h;
    s.setProtBits(2);
    std::vector<uint8_t> bytes = wireMessage(s, payload);
    CScramble::scramble(bytes.data() + 2, 14);
    return bytes;
}

} // namespace

TEST_F(Framing, PlainMessageIsHeaderThenPayload)
{
    std::vector<uint8_t> payload = pattern(33, 1);
    ASSERT_TRUE(socket.SendMsg(head(111, 5, 33, 9), payload.data()));
    EXPECT_EQ(socket.protMode(), ProtMode::Plain);
    // Plain messages are counted as well, so an envelope sent next would carry the number 2.
    EXPECT_EQ(socket.envelopeCounter(), 1u);
    EXPECT_EQ(pair.readPeer(16 + 33), wireMessage(head(111, 5, 33, 9), payload));
}

TEST_F(Framing, TrailerGoesOnlyWithTheFirstMessage)
{
    std::vector<uint8_t> payload = pattern(80, 2);
    ASSERT_TRUE(socket.SendMsg(head(31, 0, 80, 1), payload.data(), true));
    std::vector<uint8_t> first = pair.readPeer(16 + 80 + 272);
    ASSERT_EQ(first.size(), 16u + 80 + 272);
    // The header's size takes in the trailer: 80 + 272 = 352.
    EXPECT_EQ(get32(first.data() + 8), 80u + 272);
    const uint8_t *trailer = first.data() + 16 + 80;
    // The trailer starts with its own length, which includes this field: three fields of 4 bytes
    // and 260 zero bytes make 272.
    EXPECT_EQ(get32(trailer), 272u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(trailer + 4), 4), "TEDD");
    EXPECT_EQ(get32(trailer + 8), 3u);
    EXPECT_EQ(std::vector<uint8_t>(trailer + 12, trailer + 272), std::vector<uint8_t>(260, 0));

    // Asks for the trailer again and must not get it. The read below takes just 96 bytes, but an
    // added trailer would still show, because the size in the header would be 352 and not 80.
    ASSERT_TRUE(socket.SendMsg(head(31, 0, 80, 2), payload.data(), true));
    EXPECT_EQ(pair.readPeer(16 + 80), wireMessage(head(31, 0, 80, 2), payload));
}

TEST_F(Framing, FirstMessageAfterConnectIsNeverEnveloped)
{
    // Set while the old connection is in place. After adopt() the first message must go out plain
    // all the same, and the mode must read Plain afterwards.
    socket.setProtMode(ProtMode::Envelope);
    SocketPair next;
    socket.adopt(next.client, true); // a new connection on the same socket object
    std::vector<uint8_t> payload = pattern(10, 3);
    ASSERT_TRUE(socket.SendMsg(head(111, 1, 10, 4), payload.data()));
    EXPECT_EQ(next.readPeer(26), wireMessage(head(111, 1, 10, 4), payload));
    EXPECT_EQ(socket.protMode(), ProtMode::Plain);
}

TEST_F(Framing, MessagesOfSizeZeroAndWithExtensionArriveWhole)
{
    std::vector<uint8_t> ext = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> extAndPayload = ext;
    std::vector<uint8_t> payload = pattern(20, 4);
    extAndPayload.insert(extAndPayload.end(), payload.begin(), payload.end());
    // Both messages are written in one go, so the receiver has to stop at the exact borders: 16
    // bytes for the first, then 16 + 8 + 20 = 44 for the second. Reading too much in the first
    // call would break the second.
    std::vector<uint8_t> bytes = wireMessage(head(32, 0, 0, 7), {});
    std::vector<uint8_t> second = wireMessage(head(111, 2, 20, 8, 8), extAndPayload);
    bytes.insert(bytes.end(), second.begin(), second.end());
    ASSERT_TRUE(pair.writePeer(bytes));

    ASSERT_TRUE(socket.RecvMsg(*buf));
    EXPECT_EQ(buf->head.mainType, 32);
    EXPECT_EQ(buf->head.size, 0u);
    ASSERT_TRUE(socket.RecvMsg(*buf));
    EXPECT_EQ(buf->head.seq, 8u);
    EXPECT_EQ(buf->head.extLen(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buf->ext(), buf->ext() + 8), ext);
    EXPECT_EQ(std::vector<uint8_t>(buf->payload(), buf->payload() + 20), payload);
}

TEST_F(Framing, RefusesOversizeAndShortMessages)
{
    TempLog netLog;
    // 16777217 is one more than 16 MiB. Only the header is sent, so the refusal has to come from
    // the size field without waiting for a payload. It also leaves the stream empty for the second
    // half of the test.
    ASSERT_TRUE(pair.writePeer(wireMessage(head(111, 3, 16777217, 5), {})));
    EXPECT_FALSE(socket.RecvMsg(*buf));
    std::string out = netLog.text();
    EXPECT_NE(out.find("Msgbuf is not big enough, and data is too big(16777217), type:111, sub type:3"),
              std::string::npos)
        << out;

    // The peer closes in the middle of the payload.
    std::vector<uint8_t> bytes = wireMessage(head(111, 3, 100, 6), pattern(40, 0));
    // The header promises 100 bytes and 40 follow, so after the close the receiver meets the end
    // of the stream with 60 still to come.
    ASSERT_TRUE(pair.writePeer(bytes));
    pair.closePeer();
    EXPECT_FALSE(socket.RecvMsg(*buf));
}

TEST_F(Framing, ChunkedAndRawSendsArriveWhole)
{
    std::vector<uint8_t> payload = pattern(5000, 5);
    // The message of 5,016 bytes is longer than four pieces of 1,024, so it has to be split, yet
    // the peer must see the same bytes as for a single send.
    ASSERT_TRUE(socket.SendMsg(head(111, 4, 5000, 1), payload.data(), false, 1024, 1));
    EXPECT_EQ(pair.readPeer(16 + 5000), wireMessage(head(111, 4, 5000, 1), payload));
    // A piece size larger than the message is allowed too, and must neither pad it nor read past
    // its end.
    ASSERT_TRUE(socket.SendMsg(head(111, 4, 5000, 2), payload.data(), false, 100000, 1));
    EXPECT_EQ(pair.readPeer(16 + 5000), wireMessage(head(111, 4, 5000, 2), payload));

    std::vector<uint8_t> a = pattern(12, 6), b = pattern(4096, 7);
    // Raw sends add no header: the peer sees the 12 bytes and right behind them the 4,096.
    ASSERT_TRUE(socket.SendRaw(a.data(), 12, b.data(), 4096));
    std::vector<uint8_t> joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(pair.readPeer(joined.size()), joined);
}

// Datagrams: every size in the header must lie inside the bytes received.
TEST(FramingDatagram, RefusesSizesPastTheDatagram)
{
    std::vector<uint8_t> ext8(8, 0xEE);
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    std::vector<uint8_t> withExt = ext8;
    std::vector<uint8_t> payload = pattern(30, 9);
    withExt.insert(withExt.end(), payload.begin(), payload.end());
    // The false sizes probe different checks. 31 is one byte more than is there. 0xFFFFFFF0 plus
    // the 16-byte header wraps to 0 in 32 bits, so a sum of that width would look small. 0xFC asks
    // for an extension of 252 bytes where 30 are present. In the scrambled case the true size is
    // known only after the header has been unscrambled.
    const Case cases[] = {
        {"whole message", wireMessage(head(111, 1, 30, 1), payload), true},
        {"with extension", wireMessage(head(111, 1, 30, 1, 8), withExt), true},
        {"shorter than a header", std::vector<uint8_t>(10, 0), false},
        {"size past the end", wireMessage(head(111, 1, 31, 1), payload), false},
        {"huge size", wireMessage(head(111, 1, 0xFFFFFFF0u, 1), payload), false},
        {"extension past the end", wireMessage(head(111, 1, 0, 1, 0xFC), payload), false},
        {"scrambled, size past the end", scrambledMessage(head(111, 1, 1000, 1), payload), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The false asks for a datagram pair, and adopt() below is told the same; a new pair per
        // case keeps one datagram from affecting the next.
        SocketPair pair(false);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.client, false);
        auto buf = std::make_unique<MsgBuf>();
        ASSERT_TRUE(pair.writePeer(c.bytes));
        bool ok = socket.RecvMsg(*buf);
        EXPECT_EQ(ok, c.accepted);
        // Both accepted cases end in the same 30 bytes, so one comparison serves them; a refused
        // buffer is not looked at.
        if (ok) {
            EXPECT_EQ(std::vector<uint8_t>(buf->payload(), buf->payload() + 30), payload);
        }
    }
}

TEST(FramingDatagram, EmptyDatagramFails)
{
    SocketPair pair(false);
    KXSyncSocketWrapper socket;
    socket.adopt(pair.client, false);
    auto buf = std::make_unique<MsgBuf>();
    // On a datagram socket a send of no bytes still delivers an empty datagram, so RecvMsg() wakes
    // with nothing in hand and must report failure.
    ASSERT_EQ(::send(pair.peer, "", 0, 0), 0);
    EXPECT_FALSE(socket.RecvMsg(*buf));
}

TEST(FramingDatagram, DatagramSocketTalksToTheResolvedAddress)
{
    int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    // Ten seconds at most, so a message that does not arrive fails the test and does not hang it.
    timeval tv{10, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // The port was left at 0 for the bind, so the system picked one; this reads it back for
    // create().
    getsockname(peer, reinterpret_cast<sockaddr *>(&addr), &len);

    KXSyncSocketWrapper socket;
    ASSERT_TRUE(socket.create("127.0.0.1", ntohs(addr.sin_port), false));
    ASSERT_TRUE(socket.setTimeout(SO_RCVTIMEO, 10000));
    std::vector<uint8_t> payload = pattern(500, 11);
    ASSERT_TRUE(socket.SendMsg(head(111, 7, 500, 3), payload.data()));
    // Larger than the expected 516 bytes, so a datagram that is too long shows in the count and is
    // not cut to fit.
    std::vector<uint8_t> got(2000);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(peer, got.data(), got.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
    ASSERT_EQ(n, 516);
    got.resize(516);
    EXPECT_EQ(got, wireMessage(head(111, 7, 500, 3), payload));

    // The reply goes to the address recvfrom() reported, which is how the test learns the
    // wrapper's port.
    std::vector<uint8_t> reply = wireMessage(head(111, 7, 500, 3), pattern(500, 12));
    ASSERT_EQ(::sendto(peer, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLen),
              ssize_t(reply.size()));
    auto buf = std::make_unique<MsgBuf>();
    ASSERT_TRUE(socket.RecvMsg(*buf));
    EXPECT_EQ(std::vector<uint8_t>(buf->payload(), buf->payload() + 500), pattern(500, 12));
    ::close(peer);
}

// A relayed peer takes a large message only in small pieces with pauses; everything else leaves at once.
TEST_F(Framing, OutgoingQueueSendsLargeMessagesInPortionsWhenAsked)
{
    constexpr uint32_t kPayload = 200000;
    const std::vector<uint8_t> payload = pattern(kPayload, 7);
    for (const bool portions : {false, true}) {
        SCOPED_TRACE(portions ? "in portions" : "at once");
        COutgoingQueue queue;
        queue.sendInPortions(portions);
        queue.open();
        ASSERT_TRUE(queue.push(head(283, 0, kPayload, 1), payload.data()));
        const auto start = std::chrono::steady_clock::now();
        // Sends on a second thread because 200,016 bytes may not fit into the socket's buffers:
        // the send can then finish only while this thread is reading.
        std::thread sender([&] { EXPECT_EQ(queue.sendOne(socket, 5000), COutgoingQueue::Step::Sent); });
        const std::vector<uint8_t> received = pair.readPeer(16 + kPayload);
        sender.join();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(received, wireMessage(head(283, 0, kPayload, 1), payload));
        // Only the slow mode has a time limit to check, and only a lower one, so a busy machine
        // cannot fail the test. The clock is read after join(), which brings the whole send into
        // the measured time.
        if (portions) {
            // 196 pieces of 1,024 bytes with 5 ms between them cannot take less than 975 ms.
            const size_t pieces =
                (16 + kPayload + COutgoingQueue::kPortionBytes - 1) / COutgoingQueue::kPortionBytes;
            EXPECT_GE(elapsed, std::chrono::milliseconds((pieces - 1) * COutgoingQueue::kPortionPauseMs));
        }
        queue.close();
    }
}
