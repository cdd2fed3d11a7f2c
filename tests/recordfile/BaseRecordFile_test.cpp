/*
 * Checks how a path's extension picks the record format, how the base class stores frames as a
 * plain stream, and when it reports a change of day. In that stream each frame is a 40-byte head
 * and its payload, filled up with zeros to a multiple of eight, and reading finds the next frame
 * by that padded length. The tests write with one object and read with another, or lay damaged
 * bytes down themselves, and then follow the result codes up to the -1 at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "RecordHelpers.h"

using namespace kxtest;
using kxplay::CBaseRecordFile;
using kxplay::kRecordCutShort;
using kxplay::kRecordSkipped;
using kxplay::PaddedFrameLength;
using kxplay::RecordFormat;

namespace {

// A pattern that depends on position and seed, so shifted or swapped payloads show up in a
// comparison. Values wrap at 256: seed 1 gives 1, 8, 15 and so on, and repeats only after 256
// bytes.
std::vector<uint8_t> bytesOf(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

} // namespace

TEST(RecordFormatChoice, FollowsTheFirstThreeCharactersOfTheExtension)
{
    // Only the three characters behind the last dot of the file name count, and case matters. Any
    // other extension, a shorter one too, means our own format; only a name without a dot is
    // refused.
    struct Case
    {
        const char *why;
        const char *path;
        int rc;
        RecordFormat format;
    } const cases[] = {
        {"avi", "/x/rec.avi", 0, RecordFormat::Avi},
        {"avi1 is still AVI", "/x/rec.avi1", 0, RecordFormat::Avi},
        {"upper case is not AVI", "/x/rec.AVI", 0, RecordFormat::Private},
        {"mp4", "rec.mp4", 0, RecordFormat::Mp4},
        {"mp4 with a suffix", "rec.mp4x", 0, RecordFormat::Mp4},
        {"our own", "rec.kx", 0, RecordFormat::Private},
        {"last dot counts", "rec.mp4.kx", 0, RecordFormat::Private},
        {"short extension", "rec.mp", 0, RecordFormat::Private},
        {"no dot", "/x/record", -1, RecordFormat::Private},
        {"dot only in a folder name", "/x.mp4/record", -1, RecordFormat::Private},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordFormat format = RecordFormat::Private;
        EXPECT_EQ(kxplay::RecordFormatOfPath(c.path, format), c.rc);
        // On failure the format is not looked at, as there is nothing to choose.
        if (c.rc == 0) {
            EXPECT_EQ(format, c.format);
        }
    }
}

TEST(RecordFormatChoice, NameWithoutDotTouchesNoFile)
{
    TempDir dir;
    const std::string path = dir.file("nodot");
    EXPECT_EQ(kxplay::CreateRecordFile(path.c_str()), nullptr);
    EXPECT_EQ(fileSize(path), 0u);
    EXPECT_NE(kxplay::CreateRecordFile(dir.file("a.kx").c_str()), nullptr);
    EXPECT_NE(kxplay::CreateRecordFile(dir.file("a.mp4").c_str()), nullptr);
}

TEST(RawFrameStream, PadsEachFrameToEightBytesAndReadsItBack)
{
    TempDir dir;
    const std::string path = dir.file("raw.bin");
    // With the head this is 40 + 41 = 81 bytes, padded to 88. The second frame has 40 + 8 = 48,
    // already a multiple of eight, and must get no padding. Together they make the 136 bytes
    // checked below.
    const Frame frame41 = makeFrame('I', 2, 0, 100, bytesOf(41, 1));
    const Frame frame8 = makeFrame('P', 2, 1, 200, bytesOf(8, 2));
    {
        CBaseRecordFile file;
        ASSERT_EQ(file.Open(path.c_str(), false, nullptr, false, nullptr), 0);
        std::vector<uint8_t> copy = frame41.bytes;
        int size = int(copy.size());
        EXPECT_EQ(file.WriteFrame(copy.data(), size), 0);
        // size goes in as the frame's length and comes out as the bytes stored, padding included.
        EXPECT_EQ(size, 88);
        copy = frame8.bytes;
        size = int(copy.size());
        EXPECT_EQ(file.WriteFrame(copy.data(), size), 0);
        EXPECT_EQ(size, 48);
    }
    EXPECT_EQ(fileSize(path), 136u);

    CBaseRecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    // Filled with a value other than 0, so that the check for zeros at 81 to 87 shows that the
    // reader delivered the padding.
    std::vector<uint8_t> buffer(200, 0xEE);
    // Enough for the 81 bytes of the frame but one short of the padded record, and it is the
    // record that counts.
    int size = 87;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), kxplay::kRecordFrameTooLarge)
        << "a capacity below the padded record is refused";
    EXPECT_EQ(size, 88) << "with the bytes the frame needs; the frame stays next";
    size = int(buffer.size());
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), 0);
    EXPECT_EQ(size, 88);
    EXPECT_TRUE(std::equal(frame41.bytes.begin(), frame41.bytes.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 81, buffer.begin() + 88, [](uint8_t b) { return b == 0; }));
    size = int(buffer.size());
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), 0);
    EXPECT_EQ(size, 48);
    size = int(buffer.size());
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), -1) << "the end of the file is no stale frame";

    // A frame too large for the caller can be stepped over.
    ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
    // Passes over the 88 bytes of the first frame, so the next read gives the one of 48.
    EXPECT_EQ(file.SkipFrame(), 0);
    size = int(buffer.size());
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), 0);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(file.SkipFrame(), -1) << "nothing left to step over";
}

TEST(RawFrameStream, RefusesFramesThatAreNotWhole)
{
    TempDir dir;
    const std::string path = dir.file("raw.bin");
    std::vector<uint8_t> bytes = makeFrame('I', 2, 0, 100, bytesOf(100, 3)).bytes;
    // 40 + 100 = 140 bytes, so four more bring the frame to 144, where the next head is expected.
    bytes.resize(bytes.size() + 4); // padding
    std::vector<uint8_t> cut = makeFrame('P', 2, 1, 200, bytesOf(100, 4)).bytes;
    // The head still promises 100 bytes of payload, but only 90 - 40 = 50 are there.
    cut.resize(90); // the writer died inside the payload
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    writeFile(path, bytes);

    CBaseRecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    std::vector<uint8_t> buffer(kReadCapacity);
    int size = kReadCapacity;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), 0);
    size = kReadCapacity;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), kRecordCutShort);
    size = kReadCapacity;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), -1) << "after the cut frame comes the end";
}

// A damaged frame in the middle is passed over: the reader goes on at the next frame head.
TEST(RawFrameStream, PassesOverADamagedFrameToTheNextWholeOne)
{
    TempDir dir;
    const std::string path = dir.file("raw.bin");
    const std::vector<Frame> frames = {makeFrame('I', 2, 0, 100, bytesOf(100, 3)),
                                       makeFrame('P', 2, 1, 200, bytesOf(60, 4)),
                                       makeFrame('P', 2, 2, 300, bytesOf(70, 5))};
    std::vector<uint8_t> bytes;
    for (const Frame &frame : frames) {
        std::vector<uint8_t> padded = frame.bytes;
        // Padded the way the writer does it: 140, 100 and 110 bytes become 144, 104 and 112.
        padded.resize(size_t(PaddedFrameLength(padded.size())));
        bytes.insert(bytes.end(), padded.begin(), padded.end());
    }
    // Each case changes one byte in the head of the second frame. Offset 15 is the top byte of the
    // little-endian size, so a size of 60 turns into 0x7F00003C, far beyond the file.
    struct Case
    {
        const char *why;
        size_t at;      // offset in the second frame's head
        uint8_t value;
    } const cases[] = {{"broken tag", 0, 'X'}, {"size past the end", 15, 0x7F}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> damaged = bytes;
        damaged[PaddedFrameLength(frames[0].size()) + c.at] = c.value;
        writeFile(path, damaged);
        CBaseRecordFile file;
        ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
        std::vector<uint8_t> buffer(kReadCapacity);
        std::vector<int> results;
        // Ten reads are more than the four expected, so a reader that never came to the end would
        // fail the comparison instead of looping on.
        for (int i = 0; i < 10; ++i) {
            int size = kReadCapacity;
            results.push_back(file.ReadFrame(buffer.data(), size));
            if (results.back() == -1)
                break;
        }
        // The loss is a result of its own between two good reads. The last good read was the third
        // frame, so that is what the buffer must still hold after the -1.
        EXPECT_EQ(results, (std::vector<int>{0, kRecordSkipped, 0, -1}));
        EXPECT_TRUE(std::equal(frames[2].bytes.begin(), frames[2].bytes.end(), buffer.begin()));
    }
}

TEST(RawFrameStream, WriterRefusesBlocksThatAreNotWholeFrames)
{
    TempDir dir;
    CBaseRecordFile file;
    ASSERT_EQ(file.Open(dir.file("raw.bin").c_str(), false, nullptr, false, nullptr), 0);
    Frame frame = makeFrame('I', 2, 0, 100, bytesOf(64, 5));
    // One byte less than the 104 of head and payload. The tag is broken only afterwards, so each
    // refusal has a single cause.
    int size = frame.size() - 1;
    EXPECT_EQ(file.WriteFrame(frame.bytes.data(), size), -1) << "shorter than its head says";
    frame.bytes[0] = 'X';
    size = frame.size();
    EXPECT_EQ(file.WriteFrame(frame.bytes.data(), size), -1) << "no frame tag";

    CBaseRecordFile closed;
    size = frame.size();
    EXPECT_EQ(closed.WriteFrame(frame.bytes.data(), size), -1) << "no file open";
}

TEST(RawFrameStream, OpenWritesTheBackupMagicIntoTheBlock)
{
    TempDir dir;
    backupspecialinfo_t info;
    // A visible fill, to tell what Open writes, the magic and the size, from the caller's bytes,
    // which have to stay 0x5A.
    std::memset(&info, 0x5A, sizeof info);
    CBaseRecordFile file;
    ASSERT_EQ(file.Open(dir.file("a.bin").c_str(), false, nullptr, false, &info), 0);
    EXPECT_TRUE(file.HasBackupInfo());
    EXPECT_EQ(std::memcmp(file.BackupInfo().Magic, "BackInfo", 8), 0);
    EXPECT_EQ(file.BackupInfo().Size, 512u);
    EXPECT_EQ(file.BackupInfo().CallerData[0], 0x5A);
    // The same object is opened again without a block: the magic is there as before, but the 0x5A
    // bytes of the first block must not remain.
    ASSERT_EQ(file.Open(dir.file("b.bin").c_str(), false, nullptr, false, nullptr), 0);
    EXPECT_FALSE(file.HasBackupInfo());
    EXPECT_EQ(std::memcmp(file.BackupInfo().Magic, "BackInfo", 8), 0);
    EXPECT_EQ(file.BackupInfo().CallerData[0], 0);
}

TEST(RawFrameStream, ReadWithoutBufferIsACallerError)
{
    CBaseRecordFile file;
    int size = 0;
    uint8_t byte = 0;
    // The buffer is valid and only the size of 0 breaks the rule. In a debug build the assertion
    // has to end the process with this text; in a build without assertions the statement is just
    // run.
    EXPECT_DEBUG_DEATH(file.ReadFrame(&byte, size), "frame && size");
}

// The first decision, on the fifth call, has no earlier day to compare with, so it answers false
// and its day becomes the reference for the tenth call. The calls between answer false whatever
// their day.
TEST(CrossDay, DecidesOnEveryFifthCallInTheUtcCalendar)
{
    struct Step
    {
        uint64_t time;
        bool expected;
    };
    // In the second case 18:29 and 18:31 UTC lie on both sides of midnight in a zone 5:30 ahead of
    // UTC, yet on one UTC day. In the third the day of the year falls from 365 to 1, so a test for
    // a larger day would miss the change.
    struct Case
    {
        const char *why;
        std::vector<Step> steps;
    } const cases[] = {
        {"four calls on different days answer false, the fifth decides",
         {{utcMicros(2024, 1, 1, 12, 0, 0), false},
          {utcMicros(2024, 1, 2, 12, 0, 0), false},
          {utcMicros(2024, 1, 3, 12, 0, 0), false},
          {utcMicros(2024, 1, 4, 12, 0, 0), false},
          {utcMicros(2024, 1, 5, 12, 0, 0), false},
          {utcMicros(2024, 1, 5, 13, 0, 0), false},
          {utcMicros(2024, 1, 5, 13, 0, 0), false},
          {utcMicros(2024, 1, 5, 13, 0, 0), false},
          {utcMicros(2024, 1, 5, 13, 0, 0), false},
          {utcMicros(2024, 1, 6, 0, 0, 1), true}}},
        {"UTC midnight counts, not the local one (TZ is not UTC in the tests)",
         {{utcMicros(2024, 3, 9, 18, 29, 0), false},
          {utcMicros(2024, 3, 9, 18, 29, 0), false},
          {utcMicros(2024, 3, 9, 18, 29, 0), false},
          {utcMicros(2024, 3, 9, 18, 29, 0), false},
          {utcMicros(2024, 3, 9, 18, 29, 0), false},
          {utcMicros(2024, 3, 9, 18, 31, 0), false},
          {utcMicros(2024, 3, 9, 18, 31, 0), false},
          {utcMicros(2024, 3, 9, 18, 31, 0), false},
          {utcMicros(2024, 3, 9, 18, 31, 0), false},
          {utcMicros(2024, 3, 9, 18, 31, 0), false}}},
        {"new year: day of the year wraps",
         {{utcMicros(2023, 12, 31, 23, 59, 0), false},
          {utcMicros(2023, 12, 31, 23, 59, 0), false},
          {utcMicros(2023, 12, 31, 23, 59, 0), false},
          {utcMicros(2023, 12, 31, 23, 59, 0), false},
          {utcMicros(2023, 12, 31, 23, 59, 0), false},
          {utcMicros(2024, 1, 1, 0, 1, 0), false},
          {utcMicros(2024, 1, 1, 0, 1, 0), false},
          {utcMicros(2024, 1, 1, 0, 1, 0), false},
          {utcMicros(2024, 1, 1, 0, 1, 0), false},
          {utcMicros(2024, 1, 1, 0, 1, 0), true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A new object for each case, because the count of calls and the remembered day carry over
        // from call to call.
        CBaseRecordFile file;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(file.CrossDay(c.steps[i].time), c.steps[i].expected) << "call " << i + 1;
    }
}
