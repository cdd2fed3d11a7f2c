/*
 * Exercises the splitting of frames into packs in both directions, first against a devsim process
 * and then with crafted bytes on a local socket pair. On the way out, SendFrame cuts a frame and
 * the device answers with the pack headers it saw and the frame it rebuilt. On the way in,
 * RecvPack is called until the last pack and the test joins the pieces itself. The final test
 * feeds single packs to an adopted socket and checks which are accepted.
 */
#include "KXSyncSocketWrapper.h"
#include "support/DevsimProcess.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// Builds a 40-byte header followed by dataLen bytes. The data depends on frameNo as well as on the
// length, so bytes left over from another frame would not compare equal.
std::vector<uint8_t> frameOf(uint32_t dataLen, uint32_t frameNo)
{
    std::vector<uint8_t> frame(40 + dataLen, 0);
    std::memcpy(frame.data(), "KXFm", 4);
    frame[4] = 'P';
    put32(frame.data() + 8, frameNo);
    put32(frame.data() + 12, dataLen);
    std::vector<uint8_t> data = pattern(dataLen, frameNo);
    std::copy(data.begin(), data.end(), frame.begin() + 40);
    return frame;
}

std::vector<uint8_t> packBytes(uint8_t type, uint16_t num, uint16_t no, uint16_t size, uint8_t flags = 0)
{
    // The upper six bits of flags are the length in bytes of an extension between header and data,
    // so 0xFC adds 252 bytes and flags 0 adds none.
    std::vector<uint8_t> b(12 + (flags & 0xFC) + size, 0x5A);
    b[0] = flags;
    b[1] = type;
    put16(b.data() + 2, num);
    put32(b.data() + 4, 99);
    put16(b.data() + 8, no);
    put16(b.data() + 10, size);
    return b;
}

} // namespace

// The simulated device reassembles what SendFrame sent and reports every pack header.
TEST(Pack, FramesAreCutIntoPiecesOf1400Bytes)
{
    DevsimProcess sim({"--port", "0"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    struct Case
    {
        uint32_t dataLen;
        std::vector<uint16_t> sizes;
    };
    // The sizes count the 40-byte frame header too. Data of 1361 bytes makes a 1401-byte frame,
    // hence 1400 and 1, while 8760 makes 8800, six full packs and 400.
    const Case cases[] = {{0, {40}},
                          {1360, {1400}},
                          {1361, {1400, 1}},
                          {4000, {1400, 1400, 1240}},
                          {8760, {1400, 1400, 1400, 1400, 1400, 1400, 400}}};
    auto answer = std::make_unique<MsgBuf>();
    uint32_t frameNo = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dataLen);
        std::vector<uint8_t> request = args32({1});
        ASSERT_TRUE(socket.SendMsg(diagHead(kFrameSink, 4), request.data()));
        std::vector<uint8_t> frame = frameOf(c.dataLen, ++frameNo);
        ASSERT_TRUE(socket.SendFrame(frame.data()));
        ASSERT_TRUE(socket.RecvMsg(*answer));
        const uint8_t *p = answer->payload();
        const uint32_t packs = get32(p);
        ASSERT_EQ(packs, c.sizes.size());
        for (uint32_t i = 0; i < packs; ++i) {
            // The answer holds a pack count, then one 12-byte header per pack, then the rebuilt
            // frame.
            const uint8_t *h = p + 4 + 12 * i;
            EXPECT_EQ(h[0], 0);
            EXPECT_EQ(h[1], 0) << "PackType";
            EXPECT_EQ(get16(h + 2), packs) << "PackNum";
            EXPECT_EQ(get32(h + 4), frameNo);
            EXPECT_EQ(get16(h + 8), i) << "PackNo";
            EXPECT_EQ(get16(h + 10), c.sizes[i]) << "PackSize";
        }
        const uint8_t *data = p + 4 + 12 * packs;
        EXPECT_EQ(std::vector<uint8_t>(data, p + answer->head.size), frame);
    }
}

TEST(Pack, ReceivesTheDevicesPacks)
{
    DevsimProcess sim({"--port", "0"});
    KXSyncSocketWrapper socket;
    ASSERT_TRUE(connectTo(socket, sim.port()));
    std::vector<uint8_t> request = args32({5000, 77});
    ASSERT_TRUE(socket.SendMsg(diagHead(kFrameSource, 8), request.data()));
    std::vector<uint8_t> frame;
    auto pack = std::make_unique<PackBuf>();
    do {
        ASSERT_TRUE(socket.RecvPack(*pack));
        EXPECT_EQ(pack->head.FrameNo, 77u);
        // Packs before the last carry 1400 bytes, so the pack number fixes the offset. A lost or
        // reordered pack fails here.
        EXPECT_EQ(pack->head.PackNo * 1400u, frame.size());
        frame.insert(frame.end(), pack->data(), pack->data() + pack->head.PackSize);
    } while (pack->head.PackNo + 1 < pack->head.PackNum);
    ASSERT_EQ(frame.size(), 5040u);
    EXPECT_EQ(get32(frame.data() + 12), 5000u);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 40, frame.end()), pattern(5000, 77));
}

TEST(Pack, ChecksEveryPack)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        bool stream;
        bool accepted;
    };
    // The header still says 100 data bytes, but only 99 remain.
    std::vector<uint8_t> sizeMismatch = packBytes(0, 2, 0, 100);
    sizeMismatch.pop_back();
    // The 8192 limit applies to PackSize alone, so a full pack with a 252-byte extension passes.
    // Type 5 passes with PackNo equal to PackNum, which type 0 does not.
    const Case cases[] = {
        {"last piece", packBytes(0, 3, 2, 1400), true, true},
        {"PackNo equal to PackNum", packBytes(0, 3, 3, 1400), true, false},
        {"PackNum zero", packBytes(0, 0, 0, 10), true, false},
        {"PackSize 8192", packBytes(0, 1, 0, 8192), true, true},
        {"PackSize 8193", packBytes(0, 1, 0, 8193), true, false},
        {"notice with any numbers", packBytes(5, 3, 3, 100), true, true},
        {"with extension", packBytes(0, 1, 0, 8192, 0xFC), true, true},
        {"datagram", packBytes(0, 2, 1, 100), false, true},
        {"datagram shorter than its PackSize", sizeMismatch, false, false},
        {"datagram PackSize 8193", packBytes(0, 1, 0, 8193), false, false},
        {"datagram shorter than a header", std::vector<uint8_t>(8, 0), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        SocketPair pair(c.stream);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.client, c.stream);
        ASSERT_TRUE(pair.writePeer(c.bytes));
        if (c.stream)
            pair.closePeer(); // a refused header must not wait for data that will not come
        auto pack = std::make_unique<PackBuf>();
        EXPECT_EQ(socket.RecvPack(*pack), c.accepted);
    }
}
