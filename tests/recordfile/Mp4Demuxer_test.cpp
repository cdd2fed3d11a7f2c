/*
 * Checks the reading side of MP4 records through CKXMP4RecordFile. The damage tests write a short
 * record with the project's own writer, patch size, count or offset fields in a byte copy, put
 * that copy in a scratch directory and compare the answers of Open and ReadFrame with the expected
 * codes. The remaining tests read intact or cut-off records and check write order, seeking,
 * key-frame counts and the time range. ReadFrame takes the buffer's capacity in its size argument
 * and hands the frame's size back in it, so the argument must be set again before a read that
 * needs the whole buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "CKXMP4RecordFile.h"
#include "Mp4Boxes.h"
#include "RecordHelpers.h"
#include "mp4/mp4_demuxer.h"

using namespace kxtest;
using kxplay::CKXMP4RecordFile;

namespace {

// Small H.264 record: real frames, key frames typed by letter ('I', 'V' or 'P' keep the payload of
// the real frame at that place), FrameNo counting frames, a V referring to the last I.
std::vector<Frame> typedStream(const std::string &types)
{
    StreamSpec spec;
    spec.gop = 5;
    std::vector<Frame> real = cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height);
    std::vector<Frame> frames;
    uint32_t lastI = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // at() throws when the string has more letters than the stream has frames, so a string
        // that is too long fails the test instead of reading past the vector.
        Frame frame = real.at(i);
        __KX_FRAME_S__ head = frame.head();
        head.FrameType = uint8_t(types[i]);
        if (types[i] == 'I')
            lastI = uint32_t(i);
        if (types[i] == 'V')
            head.Video.RefDistance = uint16_t(i - lastI) & 0x7FF;
        frame.setHead(head);
        frames.push_back(frame);
    }
    return frames;
}

// The sample-table box of that type of the file's track number n (0: the first "trak").
BoxRef sampleTableBox(const std::vector<uint8_t> &file, const std::string &type, size_t n = 0)
{
    // n counts the boxes found, not the tracks. The two differ for a type that some tracks lack:
    // "stss" is written for video alone, so its box 0 is the video's wherever that track stands.
    // at() throws when there is no such box.
    return findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", type}).at(n);
}

std::vector<Frame> avStream()
{
    // The audio is generated for the same number of seconds as the video, so both tracks run to
    // the end of the record and damage to either one hits a table with many samples.
    StreamSpec spec;
    const std::vector<Frame> video = cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height);
    return interleave(video, cutAlaw(alawStream(spec.seconds)));
}

// The bytes of an MP4 record of the frames, written in dir.
std::vector<uint8_t> recordBytes(TempDir &dir, const std::vector<Frame> &frames)
{
    const std::string path = dir.file("good.mp4");
    writeRecord(path, frames);
    // Callers patch this copy and write it under another name, so offsets looked up in the valid
    // bytes stay right for the patched ones as long as a patch keeps the length.
    return readFile(path);
}

// Tally of the answers of ReadFrame. An answer other than 0, kRecordSkipped or -1 raises none of
// the counts but still uses up one of the allowed reads.
struct ReadCounts
{
    size_t read = 0;    // frames
    size_t skipped = 0; // kRecordSkipped answers
    bool ended = false; // -1 came within the reads allowed
};

// Reads the damaged bytes from the start until -1, at most maxReads times.
ReadCounts readDamaged(TempDir &dir, const std::vector<uint8_t> &bytes, size_t maxReads)
{
    const std::string damaged = dir.file("damaged.mp4");
    writeFile(damaged, bytes);
    CKXMP4RecordFile file;
    ReadCounts counts;
    // EXPECT and not ASSERT, because GoogleTest allows ASSERT only in functions that return void.
    // After a failed Open the loop still runs, and the failure is already recorded.
    EXPECT_EQ(file.Open(damaged.c_str(), true, nullptr, false, nullptr), 0);
    std::vector<uint8_t> buffer(kReadCapacity);
    // The bound turns a reader that hands out the same sample forever into a failed check on ended
    // instead of a test that hangs.
    for (size_t i = 0; i < maxReads && !counts.ended; ++i) {
        // Set anew in each round, since the call before may have left the size of a smaller frame
        // here.
        int size = kReadCapacity;
        const int rc = file.ReadFrame(buffer.data(), size);
        counts.read += rc == 0;
        counts.skipped += rc == kxplay::kRecordSkipped;
        counts.ended = rc == -1;
    }
    int size = kReadCapacity;
    if (counts.ended) {
        EXPECT_EQ(file.ReadFrame(buffer.data(), size), -1) << "the end stays the end";
    }
    return counts;
}

} // namespace

// Open tells several failures apart: -5 for a foreign tag in the leading bytes, -6 for a file that
// is too short or lacks the tail tag, -1 for one that has the tail tag but no frame-head box, and
// -2 when the path cannot be opened. Callers see these numbers, so a reordered check that changes
// one shows up here.
TEST(Mp4Demuxer, RefusesFilesItDidNotWrite)
{
    TempDir dir;
    const std::string ours = dir.file("ours.mp4");
    writeRecord(ours, typedStream("IPPPPIPPPP"));
    const std::vector<uint8_t> valid = readFile(ours);
    StreamSpec spec;
    const std::string theirs = dir.file("theirs.mp4");
    ASSERT_EQ(
        runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", elementaryStream(spec), "-c", "copy", theirs}),
        0);
    const std::vector<uint8_t> foreign = readFile(theirs);
    // The frame heads live in the last top-level box. Its offset is needed for the renaming below,
    // so the test stops if another box comes last.
    const BoxRef heads = topBoxes(valid).back();
    ASSERT_EQ(heads.type, "free");

    // Takes the bytes by value, so foreign itself stays without the tag for the case that expects
    // -6. The two cases differ by these 16 bytes alone, which move the answer from -6 to -1.
    auto withTail = [](std::vector<uint8_t> bytes) {
        // A box of another type whose bytes hold the tail tag.
        const std::vector<uint8_t> skip = {0, 0, 0, 16, 's', 'k', 'i', 'p', 'K', 'X', 'F', 'm', 0, 0, 0, 0};
        bytes.insert(bytes.end(), skip.begin(), skip.end());
        return bytes;
    };
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"another maker's tag in the first 64 bytes, tail tag too",
         [&] {
             auto b = valid;
             // Offset 20 is the second entry of the brand list, which starts at 16, so no box size
             // changes. The tail tag is still in place: -5 shows that the foreign tag decides even
             // then.
             std::memcpy(b.data() + 20, "IMKH", 4);
             return b;
         }(),
         -5},
        {"shorter than 64 bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 63), -6},
        {"an ordinary MP4 of other origin", foreign, -6},
        {"an MP4 of other origin with the tag but no frame-head box", withTail(foreign), -1},
        {"our file with its frame-head box renamed",
         [&] {
             auto b = valid;
             // The type field follows the 4-byte size. Size and contents stay, so the tail tag is
             // still found and the answer is -1 rather than -6.
             std::memcpy(b.data() + heads.offset + 4, "skip", 4);
             return b;
         }(),
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file("case.mp4");
        writeFile(path, c.bytes);
        CKXMP4RecordFile file;
        EXPECT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), c.result);
        std::vector<uint8_t> buffer(kReadCapacity);
        int size = kReadCapacity;
        // A refused file leaves nothing to read: the object answers like one that stands at its
        // end.
        EXPECT_EQ(file.ReadFrame(buffer.data(), size), -1);
    }
    // One object goes through all three calls: a failed open for reading, a failed open for
    // writing, where the directory is missing, and then a good one. State left over from a failure
    // would break the last call.
    CKXMP4RecordFile file;
    EXPECT_EQ(file.Open(dir.file("missing.mp4").c_str(), true, nullptr, false, nullptr), -2);
    EXPECT_EQ(file.Open(dir.file("no/such/dir.mp4").c_str(), false, nullptr, false, nullptr), -2);
    EXPECT_EQ(file.Open(ours.c_str(), true, nullptr, false, nullptr), 0) << "usable again after failures";
}

// Every length in the file is checked against the file: a damaged or hostile file is refused with -1,
// never a crash or an allocation the file cannot back.
TEST(Mp4Demuxer, DamagedFilesAreRefused)
{
    TempDir dir;
    const std::vector<Frame> frames = avStream();
    const std::vector<uint8_t> valid = recordBytes(dir, frames);
    // Looks in the valid bytes, not in the copy being patched, so a mutation that has already
    // changed a size cannot mislead the search.
    auto box = [&](const std::string &type, size_t n = 0) { return sampleTableBox(valid, type, n); };
    // The box holds an entry count at +0 and its first entry at +8: track ID, sample count, length
    // of the heads and, at +16 of the entry, its own file offset. ID 77 matches neither track. The
    // second entry begins at payload + 32 + length of the first heads; writing 960 as its length
    // leaves 20 heads of 48 bytes, fewer than the audio samples.
    const BoxRef heads = topBoxes(valid).back();
    const BoxRef moov = findBoxes(valid, {"moov"}).at(0);
    const BoxRef mdat = findBoxes(valid, {"mdat"}).at(0);

    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    // In the tables an entry count sits at +4 of the payload, behind version and flags; "stsz" has
    // a common sample size there and its count at +8. The patched counts overflow 32 bits when
    // multiplied by the entry size: 0x40000000 entries of 4 bytes, or 0x20000000 of 8 in "stts",
    // make 4 GiB, which a 32-bit product would turn into 0 and let pass.
    struct Case
    {
        const char *why;
        Mutation mutate;
    } const cases[] = {
        {"box smaller than its header", [&](auto &b) { setBe32(b, moov.offset, 7); }},
        {"child box running past its parent", [&](auto &b) { setBe32(b, box("stsz").offset, 0x00FFFFFF); }},
        {"huge sample count without a table",
         [&](auto &b) {
             // Box 1 belongs to the audio track. Its samples are equally long, so the box stores
             // one size and no table, and the box length puts no bound on the count. Something
             // else has to refuse 0xFFFFFFF0 before memory is reserved for it.
             const BoxRef stsz = box("stsz", 1);
             setBe32(b, stsz.payload() + 8, 0xFFFFFFF0u);
         }},
        {"sample table count above its bytes",
         [&](auto &b) { setBe32(b, box("stsz").payload() + 8, 0x40000000); }},
        {"stts entry count above its bytes",
         [&](auto &b) { setBe32(b, box("stts").payload() + 4, 0x20000000); }},
        {"stsc entry count above its bytes",
         [&](auto &b) { setBe32(b, box("stsc").payload() + 4, 0x20000000); }},
        {"stss entry count above its bytes",
         [&](auto &b) { setBe32(b, box("stss").payload() + 4, 0x40000000); }},
        {"stco entry count above its bytes",
         [&](auto &b) { setBe32(b, box("stco").payload() + 4, 0x40000000); }},
        {"frame-head entry running past the box",
         [&](auto &b) { setBe32(b, heads.payload() + 16, 0x7FFFFFFF); }},
        {"frame-head entry count above the box", [&](auto &b) { setBe32(b, heads.payload(), 0x7FFFFFFF); }},
        {"a track without its stored heads", [&](auto &b) { setBe32(b, heads.payload() + 8, 77); }},
        {"fewer stored heads than samples",
         [&](auto &b) { setBe32(b, heads.payload() + 32 + be32(b, heads.payload() + 16) + 8, 960); }},
        {"short tkhd",
         [&](auto &b) {
             // Size 12 leaves 4 bytes behind the header, while the track ID lies at +12 of the
             // payload.
             setBe32(b, findBoxes(valid, {"moov", "trak", "tkhd"}).at(0).offset, 12);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = valid;
        c.mutate(bytes);
        const std::string damaged = dir.file("damaged.mp4");
        writeFile(damaged, bytes);
        CKXMP4RecordFile file;
        EXPECT_EQ(file.Open(damaged.c_str(), true, nullptr, false, nullptr), -1);
    }

    // A movie box that runs past the end is what a file cut inside it shows: its whole media data is read
    // by the sample records (Mp4Truncated has the cut files themselves).
    const Case cutLike[] = {
        {"movie box running past the end", [&](auto &b) { setBe32(b, moov.offset, uint32_t(valid.size())); }},
        {"64-bit size that does not fit",
         [&](auto &b) {
             // A size of 1 announces a 64-bit size right behind the type. The next write fills its
             // upper half, which makes the box far longer than the file.
             setBe32(b, moov.offset, 1);
             setBe32(b, moov.offset + 8, 0x7FFFFFFF);
         }},
    };
    for (const Case &c : cutLike) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = valid;
        c.mutate(bytes);
        const std::string damaged = dir.file("cutlike.mp4");
        writeFile(damaged, bytes);
        auto file = openRecord(damaged);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    }

    {
        SCOPED_TRACE("mdat of size 0, as a writer that died leaves it: read by the sample records");
        std::vector<uint8_t> bytes = valid;
        // In the MP4 format a size of 0 lets a box run to the end of the file, so the movie box
        // behind it counts as media data and its tables are out of reach.
        setBe32(bytes, mdat.offset, 0);
        const std::string unsized = dir.file("unsized.mp4");
        writeFile(unsized, bytes);
        auto file = openRecord(unsized);
        ASSERT_TRUE(file);
        EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    }

    SCOPED_TRACE("boxes nested deeper than any file of ours");
    std::vector<uint8_t> deep(valid.begin(), valid.begin() + long(mdat.offset));
    const size_t depth = 100000; // far too deep for the stack without a limit
    for (size_t i = 0; i < depth; ++i) {
        const std::vector<uint8_t> head = {0, 0, 0, 0, 'm', 'o', 'o', 'v'};
        deep.insert(deep.end(), head.begin(), head.end());
    }
    // The boxes all end where the file ends: box i starts 8 * i further on and is 8 * i shorter.
    // The outermost is 800,064 bytes long and the innermost 72, so no size check refuses the file
    // and the depth has to.
    for (size_t i = 0; i < depth; ++i)
        setBe32(deep, mdat.offset + 8 * i, uint32_t(8 * (depth - i) + 64));
    deep.insert(deep.end(), 64, 0);
    // With the tail tag in place the file passes for one of ours. Without it Open could refuse the
    // file before it walks the boxes, and the nesting would go untested.
    std::memcpy(deep.data() + deep.size() - 48, "KXFm", 4);
    const std::string nested = dir.file("nested.mp4");
    writeFile(nested, deep);
    CKXMP4RecordFile file;
    EXPECT_EQ(file.Open(nested.c_str(), true, nullptr, false, nullptr), -1);
}

// A sample that cannot be read is passed over once (-7) and reading goes on; it is never given twice,
// so a reader that reads until the end always gets there.
TEST(Mp4Demuxer, SamplesThatCannotBeReadArePassedOverOnce)
{
    TempDir dir;
    const std::vector<Frame> frames = avStream();
    const std::vector<uint8_t> valid = recordBytes(dir, frames);
    const BoxRef videoSizes = sampleTableBox(valid, "stsz");
    const BoxRef videoChunks = sampleTableBox(valid, "stco");
    // The sample count is at +8 and the sizes follow from +12, 4 bytes each, so the last size is
    // at 12 + 4 * (count - 1). With more than two samples the first and the last are different
    // ones.
    const uint32_t videoSamples = be32(valid, videoSizes.payload() + 8);
    ASSERT_GT(videoSamples, 2u);

    using Mutation = std::function<void(std::vector<uint8_t> &)>;
    struct Case
    {
        const char *why;
        Mutation mutate;
        size_t lost; // frames that do not come back
    } const cases[] = {
        {"first video sample of size 0", [&](auto &b) { setBe32(b, videoSizes.payload() + 12, 0); }, 1},
        {"last video sample of size 0",
         [&](auto &b) { setBe32(b, videoSizes.payload() + 12 + 4 * (videoSamples - 1), 0); }, 1},
        {"last video sample running past the end",
         [&](auto &b) { setBe32(b, videoSizes.payload() + 12 + 4 * (videoSamples - 1), 0x00F00000); }, 1},
        {"first video chunk past the end",
         [&](auto &b) { setBe32(b, videoChunks.payload() + 8, 0xFFFFFF00u); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = valid;
        c.mutate(bytes);
        // A reader that moves on at each call needs far fewer than four reads per frame. One that
        // returns to the bad sample runs into this limit.
        const ReadCounts counts = readDamaged(dir, bytes, 4 * frames.size() - 1);
        ASSERT_TRUE(counts.ended) << "the reader does not get to the end";
        EXPECT_GE(counts.skipped, 1u);
        // A lost value of 0 marks the case without an exact count: a chunk offset may cover
        // several samples, so the test asks just that others come back.
        if (c.lost > 0)
            EXPECT_EQ(counts.read, frames.size() - c.lost);
        else
            EXPECT_GT(counts.read, 0u) << "the samples of the other chunks are read";
    }
}

// Tables that promise samples the file does not hold are cut: reading ends a few steps after the last
// frame there is, the loss reported once. A sample said to start where the file ends is not found again
// and again at the end.
TEST(Mp4Demuxer, SamplesTheFileDoesNotHoldEndReadingReportedOnce)
{
    TempDir dir;
    const std::vector<Frame> frames = avStream();
    const std::vector<uint8_t> valid = recordBytes(dir, frames);
    const BoxRef audioChunks = sampleTableBox(valid, "stco", 1);
    const BoxRef audioPerChunk = sampleTableBox(valid, "stsc", 1);
    const uint32_t chunks = be32(valid, audioChunks.payload() + 4);
    const uint32_t entries = be32(valid, audioPerChunk.payload() + 4);
    ASSERT_GT(chunks, 1u);
    // Entries of "stsc" are 12 bytes: first chunk, samples per chunk, description index. The last
    // entry holds for the last chunk, so the field at +4 of that entry tells how many audio frames
    // vanish when the chunk is moved away.
    const size_t lastChunkSamples = be32(valid, audioPerChunk.payload() + 8 + 12 * (entries - 1) + 4);
    auto lastAudioChunkAt = [&](uint32_t offset) {
        std::vector<uint8_t> bytes = valid;
        setBe32(bytes, audioChunks.payload() + 8 + 4 * (chunks - 1), offset);
        return bytes;
    };

    // Holds whole files rather than mutations, because two cases come from stored test data and
    // two are patched here.
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
        size_t read; // frames that come back
    } const cases[] = {
        {"audio table of 1,835-byte samples whose first ends the file",
         readFile(KX_RECORDFILE_TEST_DATA "/audio-table-past-end.mp4"), 1},
        {"nine audio samples of which five are in the file",
         readFile(KX_RECORDFILE_TEST_DATA "/samples-past-end.mp4"), 5},
        {"last audio chunk starting where the file ends", lastAudioChunkAt(uint32_t(valid.size())),
         frames.size() - lastChunkSamples},
        {"last audio chunk far past the end", lastAudioChunkAt(0xFFFFFF00u),
         frames.size() - lastChunkSamples},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The frames, one skip and the end: a read or two more than the frames at most.
        const ReadCounts counts = readDamaged(dir, c.bytes, c.read + 3);
        ASSERT_TRUE(counts.ended) << "no end after " << c.read + 3 << " reads";
        EXPECT_EQ(counts.read, c.read);
        // One skip stands for the whole loss: with five of nine samples present, the four missing
        // ones are not reported one by one.
        EXPECT_EQ(counts.skipped, 1u);
    }
}

TEST(Mp4Demuxer, FrameLargerThanTheBufferIsReportedWithItsSizeAndCanBeReadOrSkipped)
{
    TempDir dir;
    const std::string path = dir.file("f.mp4");
    const std::vector<Frame> frames = typedStream("IPPPP");
    writeRecord(path, frames);
    CKXMP4RecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    std::vector<uint8_t> buffer(kReadCapacity);
    // One byte short. The call must refuse without moving on and put the needed size into the
    // argument, which then serves as an exactly fitting capacity for the second try.
    int size = frames[0].size() - 1;
    EXPECT_EQ(file.ReadFrame(buffer.data(), size), kxplay::kRecordFrameTooLarge);
    EXPECT_EQ(size, frames[0].size());
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), 0) << "the frame stays next";
    EXPECT_EQ(size, frames[0].size());
    EXPECT_TRUE(std::equal(frames[0].bytes.begin(), frames[0].bytes.end(), buffer.begin()));

    size = frames[1].size() - 1;
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), kxplay::kRecordFrameTooLarge);
    // SkipFrame passes over the frame that was refused, so a caller with a fixed buffer can go on
    // without ever holding that frame.
    ASSERT_EQ(file.SkipFrame(), 0);
    size = kReadCapacity;
    ASSERT_EQ(file.ReadFrame(buffer.data(), size), 0);
    EXPECT_TRUE(std::equal(frames[2].bytes.begin(), frames[2].bytes.end(), buffer.begin()))
        << "the frame after the skipped one";
}

TEST(Mp4Demuxer, InterleavedFramesComeBackInWriteOrder)
{
    TempDir dir;
    const std::string path = dir.file("av.mp4");
    const std::vector<Frame> frames = avStream();
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    std::vector<uint8_t> buffer(kReadCapacity);
    int size = kReadCapacity;
    EXPECT_EQ(file->ReadFrame(buffer.data(), size), -1) << "the end stays the end";
    // The assignment yields size itself, so it can be passed by reference while the capacity is
    // restored in the same expression.
    EXPECT_EQ(file->ReadFrame(buffer.data(), size = kReadCapacity), -1);
}

// Key frames stand at 0, 5 and 10. A seek goes forward to the next of them, never back: a time one
// microsecond past frame 0 lands on frame 5, and a time past frame 10 finds none and fails.
TEST(Mp4Demuxer, SeekByTimeLandsOnTheFirstKeyFrameAtOrAfterTheTime)
{
    TempDir dir;
    const std::string path = dir.file("seek.mp4");
    const std::vector<Frame> frames = typedStream("IPPPPIPPPPIPPPP");
    writeRecord(path, frames);
    CKXMP4RecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    EXPECT_EQ(file.GetKeyFrameCount(), 3);
    struct Case
    {
        const char *why;
        uint64_t time;
        int result;
        size_t expectedFrame;
    } const cases[] = {
        {"before the first key frame: the first", frames[0].time() - 10000000, 0, 0},
        {"exactly a key frame", frames[5].time(), 0, 5},
        {"between key frames: the next one", frames[6].time(), 0, 10},
        {"one microsecond after a key frame", frames[0].time() + 1, 0, 5},
        {"after the last key frame: none", frames[11].time(), -1, 3},
    };
    // A failed seek leaves the position where it was: reading continues with frame 3.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.result != 0) {
            // Seeks to frame 0 and reads three frames, so frame 3 is next when the failing seek
            // comes; the case expects frames 3 and 4 after it.
            ASSERT_EQ(file.SeekByTime(frames[0].time()), 0);
            readAllFrames(file, 3);
        }
        EXPECT_EQ(file.SeekByTime(c.time), c.result);
        const auto read = readAllFrames(file, 2);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0], frames[c.expectedFrame].bytes);
        EXPECT_EQ(read[1], frames[c.expectedFrame + 1].bytes);
    }
    EXPECT_EQ(file.SeekByKeyFrameIndex(2), 0);
    EXPECT_EQ(readAllFrames(file, 1).at(0), frames[10].bytes);
    // Indexes count from 0, so 3 is the first one past the three key frames.
    EXPECT_EQ(file.SeekByKeyFrameIndex(3), -1);
    EXPECT_EQ(file.SeekByKeyFrameIndex(-1), -1);
}

TEST(Mp4Demuxer, VFramesAreKeyFramesReachedThroughTheirReference)
{
    TempDir dir;
    const std::string path = dir.file("v.mp4");
    const std::vector<Frame> frames = typedStream("IVPPPVPPPIPPP");
    writeRecord(path, frames);
    CKXMP4RecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    EXPECT_EQ(file.GetKeyFrameCount(), 4);

    ASSERT_EQ(file.SeekByTime(frames[5].time()), 0);
    auto read = readAllFrames(file, 3);
    ASSERT_EQ(read.size(), 3u);
    // The reference comes back with NoDisplay set in its head, so it goes through sameFrame
    // instead of a comparison of raw bytes.
    EXPECT_TRUE(sameFrame(read[0], frames[0].bytes));
    EXPECT_TRUE(headOf(read[0]).NoDisplay) << "the reference frame is decoded, not shown";
    EXPECT_EQ(read[1], frames[5].bytes);
    EXPECT_EQ(read[2], frames[6].bytes);

    // The second frame is a V frame: the range starts there and seeking to it skips the first entry.
    uint64_t begin = 0, end = 0;
    ASSERT_EQ(file.GetTimeRange(begin, end), 0);
    EXPECT_EQ(begin, frames[1].time());
    EXPECT_EQ(end, frames.back().time());
    ASSERT_EQ(file.SeekByTime(begin), 0);
    read = readAllFrames(file, 3);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(headOf(read[0]).NoDisplay);
    EXPECT_TRUE(sameFrame(read[0], frames[0].bytes));
    EXPECT_EQ(read[1], frames[1].bytes);
    EXPECT_EQ(read[2], frames[2].bytes);
}

TEST(Mp4Demuxer, AudioOnlyFileHasNoTimeRangeButItsFrames)
{
    TempDir dir;
    const std::string path = dir.file("a.mp4");
    std::vector<Frame> audio = cutAlaw(alawStream(2));
    audio.resize(10);
    kxplay::mp4_muxer muxer;
    ASSERT_EQ(muxer.open(path.c_str()), 0);
    for (const Frame &frame : audio)
        ASSERT_EQ(muxer.WriteFrame(frame.bytes.data(), frame.size()), 0);
    ASSERT_EQ(muxer.close(), 0);
    CKXMP4RecordFile file;
    ASSERT_EQ(file.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    uint64_t begin = 1, end = 1;
    // Time range, key-frame count and seeking rest on video frames. Without them the calls fail or
    // answer 0, while plain reading still works.
    EXPECT_EQ(file.GetTimeRange(begin, end), -1);
    EXPECT_EQ(file.GetKeyFrameCount(), 0);
    EXPECT_EQ(file.SeekByTime(0), -1);
    EXPECT_EQ(readAllFrames(file), frameBytes(audio));
}

// A writer killed in the middle of its work leaves a file (no movie box, no frame-head box) that reads back
// up to its last whole frame, with its time range and seeking.
TEST(Mp4Demuxer, FileOfAKilledWriterReadsUpToItsLastWholeFrame)
{
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    TempDir dir;
    const std::string path = dir.file("killed.mp4");
    ASSERT_EQ(recordUntilKilled(path, frames, 3 * 1024 * 1024), "");
    EXPECT_TRUE(findBoxes(readFile(path), {"moov"}).empty()) << "the writer did not get to its movie box";

    auto file = openRecord(path);
    ASSERT_TRUE(file);
    std::vector<uint8_t> buffer(kReadCapacity);
    size_t count = 0;
    uint64_t lastVideo = 0;
    int last = 0;
    for (;;) {
        int size = kReadCapacity;
        last = file->ReadFrame(buffer.data(), size);
        if (last != 0)
            break;
        // The buffer is larger than the frame, so the comparison takes the head plus the payload
        // length that the head states.
        const std::vector<uint8_t> read(buffer.begin(),
                                        buffer.begin() + KX_FRAME_HEAD_SIZE + long(headOf(buffer).FrameSize));
        ASSERT_EQ(read, killedRecordingFrame(frames, count)) << "frame " << count;
        if (headOf(read).FrameType != 'A')
            lastVideo = headOf(read).Time;
        ++count;
    }
    // More frames than one round of the stream must have survived, because the seek below goes to
    // the start of the second round.
    ASSERT_GT(count, frames.size());
    // Both endings are legal, depending on where the kill fell: inside a frame the reader first
    // reports the cut and then the end, between frames the end comes at once.
    if (last == kxplay::kRecordCutShort) {
        int size = kReadCapacity;
        EXPECT_EQ(file->ReadFrame(buffer.data(), size), -1) << "after the frame cut short comes the end";
    } else {
        EXPECT_EQ(last, -1);
    }
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    EXPECT_EQ(begin, frames.front().time());
    // The range ends at the last video frame that was read; audio after it does not extend the
    // range.
    EXPECT_EQ(end, lastVideo);
    ASSERT_EQ(file->SeekByTime(frames.front().time() + kKilledRoundUs), 0);
    int size = kReadCapacity;
    ASSERT_EQ(file->ReadFrame(buffer.data(), size), 0);
    const std::vector<uint8_t> first(buffer.begin(),
                                     buffer.begin() + KX_FRAME_HEAD_SIZE + long(headOf(buffer).FrameSize));
    EXPECT_EQ(first, killedRecordingFrame(frames, frames.size()))
        << "the first key frame of the second round";

    // Cut inside its last sample, the same file gives every whole frame and says it was cut short.
    std::vector<uint8_t> bytes = readFile(path);
    const std::string cut = dir.file("cut.mp4");
    bytes.resize(bytes.size() - 3);
    writeFile(cut, bytes);
    auto shorter = openRecord(cut);
    ASSERT_TRUE(shorter);
    size_t whole = 0;
    int result = 0;
    while ((result = shorter->ReadFrame(buffer.data(), size = kReadCapacity)) == 0)
        ++whole;
    EXPECT_EQ(result, kxplay::kRecordCutShort);
    // Losing 3 bytes costs the last frame if it was whole, giving count - 1. If the kill had
    // already left a partial frame there, the cut may fall inside that one and the count stays the
    // same.
    EXPECT_GE(whole + 1, count);
    EXPECT_LE(whole, count);
}
