#include "preview/CPreviewReceiver.h"
#include "support/NetTestSupport.h"
#include "support/PreviewFrames.h"

#include <gtest/gtest.h>

#include <string>

using namespace kxnet;
using namespace kxnet_test;

namespace {

struct Delivered
{
    std::vector<uint8_t> bytes;
    bool first;
};

class Recorder : public CPreviewReceiver::Events
{
public:
    void deliverFrame(uint8_t *frame, uint32_t size, bool first) override
    {
        frames.push_back({std::vector<uint8_t>(frame, frame + size), first});
    }
    void frameLost(uint32_t frameNo) override { lost.push_back(frameNo); }

    std::vector<Delivered> frames;
    std::vector<uint32_t> lost;
};

class PreviewReceiver : public testing::Test
{
protected:
    void whenFrameArrives(char type, uint32_t frameNo, uint32_t payload = 3000)
    {
        for (const PackBuf &pack : packsOf(liveFrame(type, frameNo, payload)))
            receiver.onPack(pack, recorder);
    }
    std::string deliveredTypes() const
    {
        std::string types;
        for (const Delivered &d : recorder.frames)
            types += char(d.bytes[4]);
        return types;
    }
    static bool noDisplay(const Delivered &d) { return (get16(d.bytes.data() + 6) & 0x100) != 0; }

    CPreviewReceiver receiver;
    Recorder recorder;
};

} // namespace

// A frame is handed on when the first pack of the next frame arrives, whole and unchanged.
TEST_F(PreviewReceiver, DeliversEachFrameOnePackLate)
{
    receiver.startOpen();
    whenFrameArrives('I', 1);
    EXPECT_TRUE(recorder.frames.empty());
    const std::vector<PackBuf> second = packsOf(liveFrame('P', 2, 3000));
    receiver.onPack(second[0], recorder);
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0].bytes, liveFrame('I', 1, 3000));
    EXPECT_TRUE(recorder.frames[0].first);
    for (size_t i = 1; i < second.size(); ++i)
        receiver.onPack(second[i], recorder);
    whenFrameArrives('P', 3);
    ASSERT_EQ(recorder.frames.size(), 2u);
    EXPECT_EQ(recorder.frames[1].bytes, liveFrame('P', 2, 3000));
    EXPECT_FALSE(recorder.frames[1].first);

    // A new open forgets the frame that was waiting and counts the first frame again.
    receiver.startOpen();
    whenFrameArrives('I', 10);
    whenFrameArrives('P', 11);
    ASSERT_EQ(recorder.frames.size(), 3u);
    EXPECT_EQ(recorder.frames[2].bytes[4], 'I');
    EXPECT_TRUE(recorder.frames[2].first);
}

// An I frame that the following V frame skips by two or more is marked not to be shown.
TEST_F(PreviewReceiver, MarksAnIFrameThatAVFrameSkips)
{
    struct Case
    {
        char next;
        uint32_t nextNo;
        bool marked;
    };
    const Case cases[] = {{'V', 105, true}, {'V', 102, true}, {'V', 101, false}, {'P', 105, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.next << c.nextNo);
        CPreviewReceiver fresh;
        Recorder seen;
        for (const PackBuf &pack : packsOf(liveFrame('I', 100, 500)))
            fresh.onPack(pack, seen);
        fresh.onPack(packsOf(liveFrame(c.next, c.nextNo, 500))[0], seen);
        ASSERT_EQ(seen.frames.size(), 1u);
        EXPECT_EQ(noDisplay(seen.frames[0]), c.marked);
        EXPECT_EQ(get16(seen.frames[0].bytes.data() + 6) & ~0x100, 0) << "other bits untouched";
    }
}

// A P frame that skips a number is reported lost, as are the P frames after it until an I frame; every one
// of them is still delivered.
TEST_F(PreviewReceiver, ReportsLostPFramesUntilTheNextIFrame)
{
    whenFrameArrives('I', 1);
    whenFrameArrives('P', 2);
    whenFrameArrives('P', 4);
    whenFrameArrives('P', 5);
    whenFrameArrives('A', 9);
    whenFrameArrives('P', 6);
    whenFrameArrives('I', 7);
    whenFrameArrives('P', 8);
    whenFrameArrives('P', 9);
    EXPECT_EQ(deliveredTypes(), "IPPPAPIP");
    EXPECT_EQ(recorder.lost, (std::vector<uint32_t>{4, 5, 6}));
}

// A broken frame is not delivered, and the P frames after it are dropped until the next key frame.
TEST_F(PreviewReceiver, DropsABrokenFrameAndWhatDependsOnIt)
{
    whenFrameArrives('I', 1);
    whenFrameArrives('P', 2);
    std::vector<PackBuf> broken = packsOf(liveFrame('P', 3, 5000));
    broken.erase(broken.begin() + 1);
    for (const PackBuf &pack : broken)
        receiver.onPack(pack, recorder);
    whenFrameArrives('P', 4);
    whenFrameArrives('P', 5);
    whenFrameArrives('I', 6);
    whenFrameArrives('P', 7);
    whenFrameArrives('P', 8);
    EXPECT_EQ(deliveredTypes(), "IPIP");
    ASSERT_EQ(recorder.frames.size(), 4u);
    EXPECT_EQ(recorder.frames[2].bytes, liveFrame('I', 6, 3000));
}
