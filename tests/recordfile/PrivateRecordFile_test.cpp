/*
 * Checks the private record format from both ends: frames go in through writeRecord and come back
 * through CKXPrivateRecordFile, while the bytes in between are inspected or altered by offset. The
 * le and setLe helpers state the layout without using the reader under test. Several tests record
 * a good file first, derive a cut, retagged or damaged one from its bytes, and open that. The last
 * two turn to writers in trouble: one reads what a killed process left behind, the other makes the
 * system refuse writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CKXPrivateRecordFile.h"
#include "RecordHelpers.h"

using namespace kxtest;
using kxplay::CKXPrivateRecordFile;

namespace {

// Joins the bytes least significant first, so the result does not hang on the machine's byte order
// or alignment rules: 10 00 00 00 in hex gives 16. Nothing is range checked, so at + 3 must lie
// inside b.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The upper half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
// undefined.
uint64_t le64(const std::vector<uint8_t> &b, size_t at)
{
    return uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32;
}
// Overwrites four bytes in place and never grows the vector. The value 0x7FFFFFF0 is stored as F0
// FF FF 7F.
void setLe32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// Eight-byte form of setLe32. A value of 1 << 40 sets the byte at at + 5 to 1 and clears the other
// seven.
void setLe64(std::vector<uint8_t> &b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void setLe16(std::vector<uint8_t> &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A finished file made unfinished the way a dead writer leaves it: no tail, state "Data".
std::vector<uint8_t> unfinished(const std::vector<uint8_t> &finished, bool keepTimes)
{
    std::vector<uint8_t> bytes = finished;
    // Must be read before the field is zeroed below. It marks where the frames end, so cutting
    // there drops the index and also a backup block behind it.
    const uint64_t tail = le64(bytes, 16);
    bytes.resize(size_t(tail));
    std::memcpy(bytes.data() + 12, "Data", 4);
    setLe64(bytes, 16, 0);
    // Zeroed times force the reader to find the range in the frames; kept times stand for a writer
    // that got as far as storing them.
    if (!keepTimes) {
        setLe64(bytes, 40, 0);
        setLe64(bytes, 48, 0);
    }
    return bytes;
}

// Frames back to back with their padding but without the 56-byte head, so the first frame tag is
// at offset 0.
std::vector<uint8_t> rawStream(const std::vector<Frame> &frames)
{
    std::vector<uint8_t> bytes;
    for (const Frame &frame : frames) {
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
        // resize fills the padding with zero bytes. The length is taken over the whole stream so
        // far, so the next frame starts at a padded offset.
        bytes.resize(size_t(kxplay::PaddedFrameLength(bytes.size())));
    }
    return bytes;
}

} // namespace

// The pair is handed unchanged to streamWithAudio: the codec and the byte that goes with it.
class PrivateRoundTrip : public ::testing::TestWithParam<std::pair<VideoCodec, uint8_t>>
{
};

TEST_P(PrivateRoundTrip, FramesComeBackByteIdenticalInTheirOrder)
{
    const std::vector<Frame> frames = streamWithAudio(GetParam().first, GetParam().second);
    // Keeps the test from passing on a nearly empty generated stream.
    ASSERT_GE(frames.size(), 100u);
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    const std::vector<int> results = writeRecord(path, frames);
    ASSERT_EQ(results.size(), frames.size());
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](int r) { return r == 0; }));

    int rc = 0;
    auto file = openRecord(path, &rc);
    ASSERT_TRUE(file) << rc;
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));

    size_t keys = 0;
    uint64_t lastKey = 0;
    for (const Frame &frame : frames) {
        if (frame.type() == 'I') {
            ++keys;
            lastKey = frame.time();
        }
    }
    EXPECT_EQ(file->GetKeyFrameCount(), int(keys));
    uint64_t begin = 0, end = 0;
    EXPECT_EQ(file->GetTimeRange(begin, end), 0);
    EXPECT_EQ(begin, frames.front().time());
    EXPECT_EQ(end, lastKey);
}

// The lambda turns the parameter into the name suffix, so a failure shows H264 or H265 instead of
// 0 or 1.
INSTANTIATE_TEST_SUITE_P(Codecs, PrivateRoundTrip,
                         ::testing::Values(std::make_pair(VideoCodec::H264, uint8_t(2)),
                                           std::make_pair(VideoCodec::H265, uint8_t(8))),
                         [](const auto &info) {
                             return info.param.first == VideoCodec::H264 ? "H264" : "H265";
                         });

TEST(PrivateRecordFile, WritesTheHeadInfoTailAndBackupBlockAsLaidDown)
{
    const std::vector<Frame> frames = syntheticStream("IPPPIPPVPIPP");
    backupspecialinfo_t backup;
    std::memset(&backup, 0, sizeof backup);
    // Two different fill bytes tell the caller areas apart: 0x11 has to turn up at offset 16 of
    // the block, 0x22 at offset 128.
    std::memset(backup.CallerData, 0x11, sizeof backup.CallerData);
    std::memset(backup.CallerDataEx, 0x22, sizeof backup.CallerDataEx);
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, frames, &backup);
    const std::vector<uint8_t> bytes = readFile(path);

    ASSERT_GT(bytes.size(), 56u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "ALKXFile");
    EXPECT_EQ(le32(bytes, 8), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "Full");
    EXPECT_EQ(le64(bytes, 40), frames[0].time());
    EXPECT_EQ(le64(bytes, 48), frames[9].time()) << "end time: the last key frame written";
    EXPECT_EQ(std::string(bytes.begin() + 56, bytes.begin() + 60), "KXFm") << "first frame at 56";

    // The head holds the absolute offset of the index. The assert below keeps the unchecked reads
    // of the index's 16-byte head inside the file.
    const uint64_t tail = le64(bytes, 16);
    ASSERT_LT(tail + 16, bytes.size());
    EXPECT_EQ(std::memcmp(bytes.data() + tail, "ListIdx\0", 8), 0);
    // Two 16-bit fields follow the tag: a skip count, here 0, and the size of one entry, here 16.
    // The body length comes after them at offset 12.
    EXPECT_EQ(bytes[tail + 8] | bytes[tail + 9] << 8, 0);
    EXPECT_EQ(bytes[tail + 10] | bytes[tail + 11] << 8, 16);
    const uint32_t body = le32(bytes, size_t(tail) + 12);
    ASSERT_EQ(body, 4u * 16u) << "entries for I, I, V, I";
    // Recomputes where each frame should start: 56 for the first, then onward by padded lengths.
    // An entry holds the frame's time and then this offset. Ending exactly at the tail proves that
    // nothing lies between the last frame and the index.
    uint64_t offset = 56;
    size_t entry = 0;
    for (const Frame &frame : frames) {
        if (frame.type() == 'I' || frame.type() == 'V') {
            const size_t at = size_t(tail) + 16 + entry * 16;
            EXPECT_EQ(le64(bytes, at), frame.time());
            EXPECT_EQ(le64(bytes, at + 8), offset);
            ++entry;
        }
        offset += kxplay::PaddedFrameLength(uint64_t(frame.size()));
    }
    EXPECT_EQ(offset, tail);

    // The backup block follows the last index entry directly, and its 512 bytes end the file.
    const size_t block = size_t(tail) + 16 + body;
    ASSERT_EQ(bytes.size(), block + 512);
    EXPECT_EQ(std::string(bytes.begin() + long(block), bytes.begin() + long(block) + 8), "BackInfo");
    EXPECT_EQ(le32(bytes, block + 8), 512u);
    EXPECT_EQ(le32(bytes, block + 12), 5u) << "channel of the first key frame";
    EXPECT_EQ(bytes[block + 16], 0x11);
    EXPECT_EQ(le64(bytes, block + 112), frames[0].time());
    EXPECT_EQ(le64(bytes, block + 120), frames[9].time());
    EXPECT_EQ(bytes[block + 128], 0x22);

    auto file = openRecord(path);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->HasBackupInfo());
    EXPECT_EQ(file->BackupInfo().Channel, 5u);
    // Index 383 is the last byte of the block, as 128 + 383 = 511, so the area was read to its
    // end.
    EXPECT_EQ(file->BackupInfo().CallerDataEx[383], 0x22);
}

TEST(PrivateRecordFile, SeekByTimeLandsOnTheLastKeyFrameNotAfterTheTime)
{
    // Key frames stand at 0, 4, 8 and 12, and every expected landing point below is one of them.
    const std::vector<Frame> frames = syntheticStream("IPPPIPPPIPPPIPP");
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    const uint64_t t0 = frames[0].time();
    struct Case
    {
        const char *why;
        uint64_t time;
        size_t expectedFrame;
    } const cases[] = {
        {"before every key frame: the first", t0 - 5000000, 0},
        {"exactly a key frame", frames[4].time(), 4},
        {"between key frames: the one before", frames[10].time(), 8},
        {"one microsecond before a key frame", frames[8].time() - 1, 4},
        {"after the last key frame: the last", frames.back().time() + 60000000, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(file->SeekByTime(c.time), 0);
        // The first frame shows where the seek landed, the second that reading goes on in file
        // order. The same open file serves all cases, so each later seek starts from wherever the
        // previous read stopped.
        const auto read = readAllFrames(*file, 2);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0], frames[c.expectedFrame].bytes);
        EXPECT_EQ(read[1], frames[c.expectedFrame + 1].bytes);
    }
    EXPECT_EQ(file->GetKeyFrameCount(), 4);
    // Key frames are numbered from 0, so index 2 means frame 8.
    EXPECT_EQ(file->SeekByKeyFrameIndex(2), 0);
    EXPECT_EQ(readAllFrames(*file, 1).at(0), frames[8].bytes);
    EXPECT_EQ(file->SeekByKeyFrameIndex(3), -1) << "the last key frame cannot be chosen";
    EXPECT_EQ(file->SeekByKeyFrameIndex(-1), -1);
}

TEST(PrivateRecordFile, SeekToAVFrameDeliversItsReferenceFirstUnshown)
{
    const std::vector<Frame> frames = syntheticStream("IPPVPPVPPIPP");
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->SeekByTime(frames[7].time()), 0);
    const auto read = readAllFrames(*file, 3);
    ASSERT_EQ(read.size(), 3u);
    // sameFrame rather than a plain comparison, because the head handed out carries the NoDisplay
    // mark.
    EXPECT_TRUE(sameFrame(read[0], frames[0].bytes));
    EXPECT_TRUE(headOf(read[0]).NoDisplay) << "the reference frame is decoded, not shown";
    EXPECT_EQ(read[1], frames[6].bytes);
    EXPECT_EQ(read[2], frames[7].bytes);
}

TEST(PrivateRecordFile, FileStartingWithIThenVBeginsAtTheVFrame)
{
    const std::vector<Frame> frames = syntheticStream("IVPPPIPP");
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, frames);

    // Finished and unfinished files agree.
    const std::string cut = dir.file("cut.kx");
    // With the index gone and the times zeroed, the reader has to reach the same range from the
    // frames alone.
    writeFile(cut, unfinished(readFile(path), false));
    for (const std::string &p : {path, cut}) {
        SCOPED_TRACE(p);
        auto file = openRecord(p);
        ASSERT_TRUE(file);
        uint64_t begin = 0, end = 0;
        file->GetTimeRange(begin, end);
        EXPECT_EQ(begin, frames[1].time());
        EXPECT_EQ(end, frames[5].time());
        const auto read = readAllFrames(*file);
        ASSERT_EQ(read.size(), frames.size());
        EXPECT_TRUE(headOf(read[0]).NoDisplay);
        EXPECT_TRUE(sameFrame(read[0], frames[0].bytes));
        EXPECT_FALSE(headOf(read[1]).NoDisplay);
        for (size_t i = 1; i < read.size(); ++i)
            EXPECT_EQ(read[i], frames[i].bytes) << i;
    }
}

TEST(PrivateRecordFile, WriterDropsFramesUntilAKeyFrameAndAfterABrokenVReference)
{
    std::vector<Frame> frames = syntheticStream("PPIPPVPPVPPIPP");
    // Frame 8 claims the I frame numbered 1 as its reference, which was never written.
    __KX_FRAME_S__ head = frames[8].head();
    head.Video.RefDistance = 7;
    frames[8].setHead(head);
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i : {2, 3, 4, 5, 6, 7, 11, 12, 13})
        expected.push_back(frames[i].bytes);
    EXPECT_EQ(readAllFrames(*file), expected);
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    EXPECT_EQ(begin, frames[2].time()) << "the begin stays with the first frame in the file";
    // V frames count as key frames too: 2, 5 and 11.
    EXPECT_EQ(file->GetKeyFrameCount(), 3);
}

TEST(PrivateRecordFile, EmptyRecordingStaysInStateDataAndDoesNotOpen)
{
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, syntheticStream("PPP"));
    const std::vector<uint8_t> bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "Data");
    int rc = 0;
    EXPECT_FALSE(openRecord(path, &rc));
    EXPECT_EQ(rc, -1);
}

TEST(PrivateRecordFile, UnfinishedFilesAreRecoveredByScanning)
{
    TempDir dir;
    const std::string full = dir.file("full.kx");
    const std::vector<Frame> frames = syntheticStream("IPPPIPPPIPP");
    writeRecord(full, frames);
    const std::vector<uint8_t> finished = readFile(full);
    const std::string oneKey = dir.file("one.kx");
    writeRecord(oneKey, syntheticStream("IPPP"));

    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        bool opens;
    } const cases[] = {
        {"writer died: no tail, zero times", unfinished(finished, false), true},
        {"Close wrote the times but died before \"Full\"", unfinished(finished, true), true},
        {"only one key frame", unfinished(readFile(oneKey), false), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file("case.kx");
        writeFile(path, c.bytes);
        int rc = 0;
        auto file = openRecord(path, &rc);
        ASSERT_EQ(bool(file), c.opens) << rc;
        if (!file)
            continue;
        uint64_t begin = 0, end = 0;
        file->GetTimeRange(begin, end);
        EXPECT_EQ(begin, frames[0].time());
        EXPECT_EQ(end, frames[8].time());
        // All 11 frames come back: losing the index costs no frame.
        EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    }
}

TEST(PrivateRecordFile, RawFrameStreamOpensFromOffsetZero)
{
    TempDir dir;
    const std::vector<Frame> frames = syntheticStream("IPPIPP");
    const std::string path = dir.file("raw.dat");
    // The file starts with a frame tag instead of a file head, so the reader has neither a tail
    // offset nor stored times to go by.
    writeFile(path, rawStream(frames));
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    EXPECT_EQ(begin, frames[0].time());
    EXPECT_EQ(end, frames[3].time());
    ASSERT_EQ(file->SeekByTime(frames[4].time()), 0);
    EXPECT_EQ(readAllFrames(*file, 1).at(0), frames[3].bytes);

    writeFile(path, rawStream(syntheticStream("IPPPP")));
    int rc = 0;
    EXPECT_FALSE(openRecord(path, &rc)) << "one key frame is not enough";
    EXPECT_EQ(rc, -1);
}

TEST(PrivateRecordFile, CustomerVariantNeedsAPasswordWhenAsked)
{
    TempDir dir;
    const std::string path = dir.file("rec.kx");
    writeRecord(path, syntheticStream("IPPIPP"));
    std::vector<uint8_t> bytes = readFile(path);
    // Swaps the eight tag bytes and leaves the rest alone, so the refusal below can come from
    // nothing else in the file.
    std::memcpy(bytes.data(), "DURNFile", 8);
    writeFile(path, bytes);
    CKXPrivateRecordFile file;
    // The refusal leaves the object closed, which lets the next call open the same object again.
    EXPECT_EQ(file.Open(path.c_str(), true, nullptr, true, nullptr), -4);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(path.c_str(), true, "secret", false, nullptr), 0);
    EXPECT_EQ(readAllFrames(file).size(), 6u);
}

// Every length in the file is checked against the file: damaged or hostile files are refused (or
// read up to the damage), never a crash or an allocation the file cannot back.
TEST(PrivateRecordFile, DamagedFilesAreRefusedOrReadUpToTheDamage)
{
    TempDir dir;
    const std::string good = dir.file("good.kx");
    backupspecialinfo_t backup;
    std::memset(&backup, 0, sizeof backup);
    const std::vector<Frame> frames = syntheticStream("IPPPIPPPIPP");
    writeRecord(good, frames, &backup);
    const std::vector<uint8_t> valid = readFile(good);
    // Offsets used by the mutations: the index head takes 16 bytes, then come entries of time and
    // offset. The first entry's offset field is thus at tail + 16 + 8 and the second's at tail +
    // 32 + 8.
    const size_t tail = size_t(le64(valid, 16));
    const size_t backupAt = valid.size() - 512;
    // Start of frame 1, a P frame. Its size field, damaged further down, is 12 bytes into the
    // frame.
    const size_t secondFrame = 56 + size_t(kxplay::PaddedFrameLength(uint64_t(frames[0].size())));

    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    struct Case
    {
        const char *why;
        Mutation mutate;
        int openResult;
        int framesReadable; // -1: not checked
        bool backupKept;
    } const cases[] = {
        {"info length past the end", [](auto &b) { setLe32(b, 8, 0xFFFFFFF0u); }, -1, -1, false},
        {"info length below 16", [](auto &b) { setLe32(b, 8, 8); }, -1, -1, false},
        {"tail offset past the end", [](auto &b) { setLe64(b, 16, uint64_t(1) << 40); }, -1, -1, false},
        {"tail offset zero", [](auto &b) { setLe64(b, 16, 0); }, -1, -1, false},
        {"index body longer than the file", [&](auto &b) { setLe32(b, tail + 12, 0x7FFFFFF0u); }, -1, -1,
         false},
        {"entry size 32", [&](auto &b) { setLe16(b, tail + 10, 32); }, -1, -1, false},
        {"entry size 8", [&](auto &b) { setLe16(b, tail + 10, 8); }, -1, -1, false},
        {"skip count above the body", [&](auto &b) { setLe16(b, tail + 8, 0xFFFF); }, -1, -1, false},
        {"foreign block whose body runs past the end",
         [&](auto &b) {
             // Without its tag the block is no index any more, and its claimed length is the only
             // way past it.
             b[tail] = 'X';
             setLe32(b, tail + 12, 0x7FFFFFF0u);
         },
         -1, -1, false},
        // An index that does not agree with its frames gives way to the scan, which finds them all.
        {"index entry pointing past the end", [&](auto &b) { setLe64(b, tail + 16 + 8, uint64_t(1) << 50); },
         0, 11, true},
        {"index entry pointing at a P frame", [&](auto &b) { setLe64(b, tail + 16 + 8, secondFrame); }, 0, 11,
         true},
        {"indexed I frame with a damaged head", [&](auto &b) { b[size_t(le64(valid, tail + 32 + 8))] = 'X'; }, 0,
         4, true},
        {"backup block claiming more than 512 bytes", [&](auto &b) { setLe32(b, backupAt + 8, 0xFFFF); }, 0,
         11, false},
        {"backup block claiming less than its own head", [&](auto &b) { setLe32(b, backupAt + 8, 4); }, 0, 11,
         false},
        {"backup block cut short", [&](auto &b) { b.resize(backupAt + 100); }, 0, 11, false},
        {"frame size past the end in a finished file",
         [&](auto &b) { setLe32(b, secondFrame + 12, 0xFFFFFFF0u); }, 0, 1, true},
        // The damaged frame is passed over; reading stops there once, then goes on.
        {"unfinished file with a frame size past the end",
         [&](auto &b) {
             // Cutting at the tail also removes the backup block, hence backupKept is false in
             // this row.
             b = unfinished(b, false);
             setLe32(b, secondFrame + 12, 0xFFFFFFF0u);
         },
         0, 1, false},
        {"file shorter than a head", [](auto &b) { b.resize(30); }, -1, -1, false},
        {"empty file", [](auto &b) { b.clear(); }, -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts from a fresh copy, so damage does not add up from row to row.
        std::vector<uint8_t> bytes = valid;
        c.mutate(bytes);
        const std::string path = dir.file("damaged.kx");
        writeFile(path, bytes);
        CKXPrivateRecordFile file;
        ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), c.openResult);
        if (c.openResult != 0) {
            EXPECT_FALSE(file.IsOpen());
            continue;
        }
        EXPECT_EQ(file.HasBackupInfo(), c.backupKept);
        if (c.framesReadable >= 0) {
            EXPECT_EQ(int(readAllFrames(file).size()), c.framesReadable);
        }
    }
}

// A writer killed in the middle of its work leaves a file that reads back up to its last whole frame.
TEST(PrivateRecordFile, FileOfAKilledWriterReadsUpToItsLastWholeFrame)
{
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    TempDir dir;
    const std::string path = dir.file("killed.kx");
    // Large enough for the writer to go through the stream more than once, which the comparison of
    // frame counts below relies on.
    const uint64_t target = 3 * 1024 * 1024;
    // An empty string stands for success; other text would be shown as the failure.
    ASSERT_EQ(recordUntilKilled(path, frames, target), "");

    const std::vector<uint8_t> bytes = readFile(path);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "Data");
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    const auto read = readAllFrames(*file);
    ASSERT_GT(read.size(), frames.size());
    // Follows the end of the last frame read: 56 plus the padded length of every frame so far.
    uint64_t end = 56;
    for (size_t i = 0; i < read.size(); ++i) {
        const std::vector<uint8_t> expected = killedRecordingFrame(frames, i);
        ASSERT_EQ(read[i], expected) << "frame " << i;
        end += kxplay::PaddedFrameLength(expected.size());
    }
    // What follows the last frame read is not a whole frame.
    const Frame &next = frames[read.size() % frames.size()];
    EXPECT_LT(bytes.size(), end + uint64_t(next.size())) << "a whole frame was left unread";
}

// Write failures are reported, not hidden: a full disk and a file size limit.
TEST(PrivateRecordFile, WriteErrorsAreReported)
{
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    {
        SCOPED_TRACE("/dev/full");
        CKXPrivateRecordFile file;
        // On Linux this device can be opened for writing but answers writes with "no space left",
        // so the error can show up only once buffered data is pushed out.
        ASSERT_EQ(file.Open("/dev/full", false, nullptr, false, nullptr), 0) << "the head is only buffered";
        int failures = 0;
        for (const Frame &original : frames) {
            // The recorded frames are const, so WriteFrame is given the bytes of a copy.
            Frame frame = original;
            int size = frame.size();
            failures += file.WriteFrame(frame.bytes.data(), size) == -1;
        }
        // Asks for at least one failure, not for a certain frame, since buffering decides which
        // call meets the error.
        EXPECT_GT(failures, 0);
    }
    {
        SCOPED_TRACE("file size limit");
        TempDir dir;
        const std::string path = dir.file("limited.kx");
        // The limit applies to a whole process, so it is set in a child and the test run itself
        // keeps writing freely.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default this signal ends the process at the limit. Ignored, it lets the write
            // fail with an error the writer can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {64 * 1024, 64 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            CKXPrivateRecordFile file;
            if (file.Open(path.c_str(), false, nullptr, false, nullptr) != 0)
                _exit(3);
            for (const Frame &original : frames) {
                Frame frame = original;
                int size = frame.size();
                // The child answers through its exit code: 0 for a reported failure, 1 when no
                // write failed, 3 when Open did. _exit skips destructors and exit handlers, which
                // belong to the parent's test run.
                if (file.WriteFrame(frame.bytes.data(), size) == -1)
                    _exit(0);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Checked first, because the exit code means something only if the child ended by itself
        // and not through a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: every write answered success";
    }
}
