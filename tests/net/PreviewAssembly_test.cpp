#include "preview/CFrameAssembler.h"
#include "support/NetTestSupport.h"
#include "support/PreviewFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// Feeds every pack; returns how many of them completed a frame (the last completion stays readable).
int feed(CFrameAssembler &assembler, const std::vector<PackBuf> &packs, bool checking = true)
{
    int completed = 0;
    for (const PackBuf &pack : packs)
        completed += assembler.addPack(pack, checking) ? 1 : 0;
    return completed;
}

std::vector<uint8_t> completedFrame(CFrameAssembler &assembler)
{
    return std::vector<uint8_t>(assembler.frame(), assembler.frame() + assembler.frameSize());
}

} // namespace

TEST(PreviewAssembly, RebuildsFramesOfEverySizeAndUnit)
{
    struct Case
    {
        uint32_t payload;
        uint32_t unit;
        int32_t capacity; // 64 KiB steps
    };
    const Case cases[] = {
        {0 + 1, 1400, 65536},
        {1360, 1400, 65536},
        {1361, 1400, 65536},
        {100000, 1400, 131072},
        {100000, 8192, 131072},
        {3000000, 8192, 3014656},
        {16777216 - 1400 * 16 - 40, 1400, 16777216},
    };
    uint32_t frameNo = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload << " bytes, unit " << c.unit);
        CFrameAssembler assembler;
        const std::vector<uint8_t> frame = liveFrame('I', ++frameNo, c.payload);
        const std::vector<PackBuf> packs = packsOf(frame, c.unit);
        for (size_t i = 0; i + 1 < packs.size(); ++i)
            EXPECT_FALSE(assembler.addPack(packs[i], true)) << "completed before the last piece";
        ASSERT_TRUE(assembler.addPack(packs.back(), true));
        EXPECT_EQ(completedFrame(assembler), frame);
        EXPECT_EQ(assembler.capacity(), c.capacity);
    }
}

// The buffer grows to the largest frame and keeps that size for smaller ones.
TEST(PreviewAssembly, BufferGrowsAndIsKept)
{
    CFrameAssembler assembler;
    ASSERT_EQ(feed(assembler, packsOf(liveFrame('I', 1, 200000))), 1);
    EXPECT_EQ(assembler.capacity(), 262144);
    ASSERT_EQ(feed(assembler, packsOf(liveFrame('P', 2, 500))), 1);
    EXPECT_EQ(assembler.capacity(), 262144);
    EXPECT_EQ(completedFrame(assembler), liveFrame('P', 2, 500));
}

// Every broken frame is refused without a write outside the buffer (the sanitizer watches), the P frame
// after it is dropped and the next I frame is whole again.
TEST(PreviewAssembly, RefusesHostileAndBrokenFrames)
{
    using Packs = std::vector<PackBuf>;
    const std::vector<uint8_t> small = liveFrame('P', 7, 2000); // two pieces of 1,400
    const Packs good = packsOf(small);
    struct Case
    {
        const char *why;
        std::function<Packs()> packs;
    };
    const Case cases[] = {
        {"PackNum grows within a frame and PackNo points far past the buffer",
         [&] {
             return Packs{good[0], craftPack(1000, 999, 1400, 7, &small)};
         }},
        {"PackNum shrinks within a frame",
         [&] {
             return Packs{good[0], craftPack(1, 0, 1400, 7, &small)};
         }},
        {"PackSize beyond the 1,400-byte unit",
         [&] {
             return Packs{craftPack(2, 0, 8192, 7, &small), good[1]};
         }},
        {"last piece larger than the unit ends past the frame",
         [&] {
             return Packs{good[0], craftPack(2, 1, 8000, 7, &small)};
         }},
        {"unit switches to 8,192 within a frame",
         [&] {
             return Packs{good[0], craftPack(2, 1, 600, 7, &small, 1400, 1)};
         }},
        {"PackNo not below PackNum",
         [&] {
             return Packs{good[0], craftPack(2, 2, 600, 7, &small)};
         }},
        {"PackNum zero", [&] { return Packs{craftPack(0, 0, 1400, 7, &small)}; }},
        {"frame larger than 16 MiB", [&] { return Packs{craftPack(12000, 11999, 1400, 7, &small)}; }},
        {"frame of 65,535 large pieces", [&] { return Packs{craftPack(65535, 0, 8192, 7, &small, 0, 1)}; }},
        {"middle piece missing",
         [&] {
             const Packs three = packsOf(liveFrame('P', 7, 3000));
             return Packs{three[0], three[2]};
         }},
        {"the same piece twice in place of a missing one",
         [&] {
             return Packs{good[0], good[0]};
         }},
        {"FrameSize claims more than the pieces carry",
         [&] {
             std::vector<uint8_t> frame = small;
             setFrameSize(frame, 2001);
             return packsOf(frame);
         }},
        {"FrameSize near 4 GiB",
         [&] {
             std::vector<uint8_t> frame = small;
             setFrameSize(frame, 0xFFFFFFF0u);
             return packsOf(frame);
         }},
        {"head only, no payload", [&] { return packsOf(liveFrame('P', 7, 0)); }},
        {"no frame tag",
         [&] {
             std::vector<uint8_t> frame = small;
             frame[0] = 'X';
             return packsOf(frame);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CFrameAssembler assembler;
        ASSERT_EQ(feed(assembler, packsOf(liveFrame('I', 5, 5000))), 1);
        ASSERT_EQ(feed(assembler, packsOf(liveFrame('P', 6, 100))), 1);
        EXPECT_EQ(feed(assembler, c.packs()), 0);
        EXPECT_EQ(feed(assembler, packsOf(liveFrame('P', 8, 3000))), 0) << "P frame after a broken one";
        EXPECT_TRUE(assembler.waitingForKey());
        ASSERT_EQ(feed(assembler, packsOf(liveFrame('I', 9, 4000))), 1);
        EXPECT_EQ(completedFrame(assembler), liveFrame('I', 9, 4000));
        EXPECT_FALSE(assembler.waitingForKey());
        EXPECT_EQ(assembler.lastKeyFrameNo(), 9u);
    }
}

// A frame whose last piece never came, because the next frame began: the pictures after it wait for a
// key frame; a V frame ends the wait like an I frame.
TEST(PreviewAssembly, NextFrameBeforeTheLastPieceWaitsForKey)
{
    for (char lostType : {'I', 'P', 'V'}) {
        SCOPED_TRACE(lostType);
        CFrameAssembler assembler;
        ASSERT_EQ(feed(assembler, packsOf(liveFrame('I', 1, 100))), 1);
        const std::vector<PackBuf> lost = packsOf(liveFrame(lostType, 2, 3000));
        EXPECT_EQ(feed(assembler, {lost[0], lost[1]}), 0);
        EXPECT_EQ(feed(assembler, packsOf(liveFrame('P', 3, 100))), 0);
        EXPECT_TRUE(assembler.waitingForKey());
        EXPECT_EQ(feed(assembler, packsOf(liveFrame('V', 4, 100))), 1);
        EXPECT_EQ(assembler.lastKeyFrameNo(), 4u);
        EXPECT_EQ(feed(assembler, packsOf(liveFrame('P', 5, 100))), 1);
    }
}

// An audio frame that lost its last piece does not hold up the pictures.
TEST(PreviewAssembly, IncompleteAudioFrameDoesNotWaitForKey)
{
    CFrameAssembler assembler;
    const std::vector<PackBuf> audio = packsOf(liveFrame('A', 1, 3000));
    EXPECT_EQ(feed(assembler, {audio[0]}), 0);
    EXPECT_EQ(feed(assembler, packsOf(liveFrame('P', 2, 100))), 1);
    EXPECT_FALSE(assembler.waitingForKey());
}

// A notice pack (PackType non-zero) ends the current frame and makes the stream wait for a key frame.
TEST(PreviewAssembly, NoticePackEndsTheFrameAndWaitsForKey)
{
    CFrameAssembler assembler;
    const std::vector<PackBuf> frame = packsOf(liveFrame('I', 1, 2000));
    EXPECT_FALSE(assembler.addPack(frame[0], true));
    EXPECT_FALSE(assembler.addPack(craftPack(0, 0, 0, 0, nullptr, 0, 0, 2), true));
    EXPECT_TRUE(assembler.waitingForKey());
    EXPECT_FALSE(assembler.addPack(frame[1], true)) << "the rest of the ended frame starts nothing whole";
    EXPECT_EQ(feed(assembler, packsOf(liveFrame('I', 3, 2000))), 1);
}

// Without checking the last piece completes the frame as stored, and nothing waits for a key frame.
TEST(PreviewAssembly, WithoutCheckingTheLastPieceCompletes)
{
    CFrameAssembler assembler;
    std::vector<uint8_t> frame = liveFrame('P', 1, 2000);
    setFrameSize(frame, 9999);
    ASSERT_EQ(feed(assembler, packsOf(frame), false), 1);
    EXPECT_EQ(assembler.frameSize(), frame.size());
    EXPECT_EQ(completedFrame(assembler), frame);
    EXPECT_FALSE(assembler.waitingForKey());
    // The bounds hold in this mode too.
    EXPECT_FALSE(assembler.addPack(craftPack(2, 0, 1400, 2, &frame), false));
    EXPECT_FALSE(assembler.addPack(craftPack(1000, 999, 1400, 2, &frame), false));
    EXPECT_FALSE(assembler.addPack(craftPack(2, 0, 1400, 3, &frame), false));
    EXPECT_FALSE(assembler.addPack(craftPack(2, 1, 8000, 3, &frame), false));
}
