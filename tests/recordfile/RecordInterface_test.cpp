/*
 * Tests what the private, MP4 and AVI formats promise in common through the record interface, then
 * the MP4 class on its own. The input comes from avStreamFrom, which gives H.264 video and audio
 * starting at a chosen time, so a test can place a recording across midnight. Expected results are
 * taken from the written frames: what is read back has to match them byte for byte. The MP4 tests
 * call the class directly, because they need to see the answers of single calls while a file is
 * still being written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "CKXMP4RecordFile.h"
#include "RecordFileFactory.h"
#include "RecordHelpers.h"

using namespace kxtest;

namespace {

// Real H.264 frames with audio, re-timed to start at startUs.
std::vector<Frame> avStreamFrom(uint64_t startUs, int seconds)
{
    // Keeps the defaults for codec and picture size and sets the length alone. The same spec feeds
    // both the encoder and the cutter, so the frame heads agree with the stream.
    StreamSpec spec;
    spec.seconds = seconds;
    const std::vector<Frame> video =
        cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height, startUs);
    // Video and audio get the same start time and length, so they run side by side in the merged
    // stream.
    return interleave(video, cutAlaw(alawStream(seconds), startUs));
}

} // namespace

// A recording passing midnight (UTC calendar) is told to split with 2; the frame itself is written.
// Local midnight of the test's time zone means nothing.
TEST(RecordInterface, MidnightSplitIsReportedByEveryFormat)
{
    // A start at 23:59:54 puts midnight six seconds into a ten-second stream. The rows starting at
    // 18:29:54 reach 18:30 UTC, which is midnight at an offset of five and a half hours, and must
    // not split.
    struct Case
    {
        const char *why;
        const char *name;
        uint64_t start;
        bool crosses;
    } const cases[] = {
        {"private, UTC midnight", "rec.kx", utcMicros(2024, 5, 1, 23, 59, 54), true},
        {"MP4, UTC midnight", "rec.mp4", utcMicros(2024, 5, 1, 23, 59, 54), true},
        {"private, local midnight only", "rec.kx", utcMicros(2024, 5, 1, 18, 29, 54), false},
        {"MP4, local midnight only", "rec.mp4", utcMicros(2024, 5, 1, 18, 29, 54), false},
        {"AVI, UTC midnight", "rec.avi", utcMicros(2024, 5, 1, 23, 59, 54), true},
        {"AVI, local midnight only", "rec.avi", utcMicros(2024, 5, 1, 18, 29, 54), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The day is asked on every fifth key frame (private, AVI: one a second) or frame (MP4).
        const std::vector<Frame> frames = avStreamFrom(c.start, 10);
        TempDir dir;
        const std::string path = dir.file(c.name);
        const std::vector<int> results = writeRecord(path, frames);
        ASSERT_EQ(results.size(), frames.size());
        const uint64_t midnight = c.start + 6000000;
        size_t splits = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i] == 2) {
                ++splits;
                // The day is not looked at on every frame, so the answer may lag behind midnight,
                // but it must never come before it.
                EXPECT_GE(frames[i].time(), midnight) << "a split before midnight";
                EXPECT_LT(frames[i].time(), midnight + 5000000) << "the split comes late";
            } else {
                EXPECT_EQ(results[i], 0);
            }
        }
        // A crossing is reported once. The writer then carries on in the same file, as the full
        // comparison below shows.
        EXPECT_EQ(splits, c.crosses ? 1u : 0u);
        auto file = openRecord(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAllFrames(*file), frameBytes(frames)) << "the split frame is in the file";
    }
}

// Conversion between the formats through the interface keeps every frame.
TEST(RecordInterface, ConversionBetweenFormatsKeepsEveryFrame)
{
    const std::vector<Frame> frames = avStreamFrom(kStreamStartUs, 2);
    TempDir dir;
    const std::string first = dir.file("a.kx");
    writeRecord(first, frames);
    std::string from = first;
    // Starting from a.kx, the chain takes each of the six conversions between two different
    // formats once: kx to mp4, mp4 to kx, kx to avi, avi to mp4, mp4 to avi and avi to kx.
    for (const char *to : {"b.mp4", "c.kx", "d.avi", "e.mp4", "f.avi", "g.kx"}) {
        SCOPED_TRACE(to);
        auto reader = openRecord(from);
        ASSERT_TRUE(reader);
        const std::string target = dir.file(to);
        std::vector<Frame> copied;
        for (const auto &bytes : readAllFrames(*reader)) {
            Frame frame;
            frame.bytes = bytes;
            copied.push_back(frame);
        }
        writeRecord(target, copied);
        auto check = openRecord(target);
        ASSERT_TRUE(check);
        // Compared with the first input and not with the previous file, so a small loss in an
        // early step cannot pass unseen later.
        EXPECT_EQ(readAllFrames(*check), frameBytes(frames));
        from = target;
    }
}

TEST(Mp4RecordFile, WriterStartsAtTheFirstKeyFrame)
{
    std::vector<Frame> frames = avStreamFrom(kStreamStartUs, 2);
    // Three P frames and an audio frame ahead of the first key frame.
    std::vector<Frame> lead;
    // The times lie 100, 99 and 98 ms before the stream, so a lead frame that got into the file
    // would move the begin time. The payload is a start code and the NAL header 0x41, a slice that
    // is not a key picture.
    for (int i = 0; i < 3; ++i)
        lead.push_back(makeFrame('P', 2, 100 + uint32_t(i), kStreamStartUs - 100000 + uint64_t(i) * 1000,
                                 {0, 0, 0, 1, 0x41, 1}));
    lead.push_back(frames[1]); // audio
    TempDir dir;
    const std::string path = dir.file("r.mp4");
    kxplay::CKXMP4RecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), false, nullptr, false, nullptr), 0);
    for (Frame frame : lead) {
        int size = frame.size();
        // Dropped frames are answered with 0 as well, so this result does not tell whether a frame
        // was stored.
        EXPECT_EQ(file.WriteFrame(frame.bytes.data(), size), 0);
    }
    // Set to 1 so that the zeros below prove the call filled them in.
    uint64_t begin = 1, end = 1;
    EXPECT_EQ(file.GetTimeRange(begin, end), 0);
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, 0u);
    for (Frame frame : frames) {
        int size = frame.size();
        EXPECT_EQ(file.WriteFrame(frame.bytes.data(), size), 0);
    }
    EXPECT_EQ(file.GetTimeRange(begin, end), 0);
    EXPECT_EQ(begin, frames.front().time());
    // The end is the last frame of any kind here, while the private format reports its last key
    // frame.
    EXPECT_EQ(end, frames.back().time());

    // A writer reads nothing and has no key frames to offer.
    std::vector<uint8_t> buffer(kReadCapacity);
    int size = kReadCapacity;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), -1);
    EXPECT_EQ(file.SeekByTime(begin), -1);
    EXPECT_EQ(file.GetKeyFrameCount(), 0);
    EXPECT_EQ(file.SeekByKeyFrameIndex(0), 0);
    // Closed before the same path is opened for reading.
    file.Close();

    auto reader = openRecord(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAllFrames(*reader), frameBytes(frames));
}

TEST(Mp4RecordFile, ReaderRefusesToWriteAndWriterClosedEarlyLeavesAnEmptyFile)
{
    TempDir dir;
    const std::string path = dir.file("r.mp4");
    const std::vector<Frame> frames = avStreamFrom(kStreamStartUs, 2);
    writeRecord(path, frames);
    kxplay::CKXMP4RecordFile reader;
    ASSERT_EQ(reader.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    Frame p = frames[2];
    int size = p.size();
    // A frame that is no key frame is dropped before the question of writing comes up, so even a
    // reader answers 0. Only the key frame below brings out the -1.
    EXPECT_EQ(reader.WriteFrame(p.bytes.data(), size), 0) << "still waiting for a key frame";
    Frame key = frames[0];
    size = key.size();
    EXPECT_EQ(reader.WriteFrame(key.bytes.data(), size), -1);

    const std::string empty = dir.file("empty.mp4");
    {
        // The inner scope destroys the writer, and so ends its work, before the size is checked.
        kxplay::CKXMP4RecordFile writer;
        ASSERT_EQ(writer.Open(empty.c_str(), false, nullptr, false, nullptr), 0);
        size = p.size();
        EXPECT_EQ(writer.WriteFrame(p.bytes.data(), size), 0);
    }
    EXPECT_EQ(fileSize(empty), 0u);
    kxplay::CKXMP4RecordFile again;
    // An empty file gets its own code, -6, and not the general -1.
    EXPECT_EQ(again.Open(empty.c_str(), true, nullptr, false, nullptr), -6);

    kxplay::CKXMP4RecordFile closed;
    // Uses a key frame again, since another frame would be dropped with 0 and show nothing.
    size = key.size();
    EXPECT_EQ(closed.WriteFrame(key.bytes.data(), size), -1) << "nothing open: nothing can be recorded";
}
