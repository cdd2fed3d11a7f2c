/*
 * Checks AVI recordings from both ends: frames are written through the recorder, then read back
 * with our own reader, probed and decoded with ffprobe and ffmpeg, or compared with the expected
 * bytes. The tests share one file shape: a header area of 2048 bytes, chunks with the frame head
 * stored behind the video data, an idx1 index and a JUNK chunk of time stamps. Later tests break
 * that shape by killing the writer, limiting the file size or patching bytes, and check which
 * frames survive and what is reported. Several find the index by counting back from the end, so
 * they depend on the tail's layout.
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

#include "CKXAVIRecordFile.h"
#include "RecordHelpers.h"
#include "avi/KXAviFile.h"

using namespace kxtest;
using kxplay::CKXAVIRecordFile;

namespace {

// blockAudio puts these bytes in front of the audio and audioDataOf skips as many, so the two must
// agree on the length of four.
constexpr uint8_t kBlockHeader[4] = {0x00, 0x01, 0xA0, 0x00};

// Put together byte by byte, so the result is the little-endian value on any host and at any
// alignment. The four bytes from at on must lie inside b.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Four bytes as text, to compare a chunk tag with a literal; at + 4 must not pass the end of b.
std::string tagAt(const std::vector<uint8_t> &b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at + 4));
}

// G.711 frames as devices send them: one block of a 4-byte block header and 320 bytes of audio.
std::vector<Frame> blockAudio(uint8_t encodeType, int seconds)
{
    std::vector<Frame> frames = cutAudio(alawStream(seconds), encodeType, kAudioFrameBytes);
    for (Frame &frame : frames) {
        __KX_FRAME_S__ head = frame.head();
        // The size has to grow before PackLen is taken from it: 320 + 4 gives 324 for both, so the
        // whole payload is exactly one block.
        head.FrameSize += 4;
        head.Audio.PackLen = uint16_t(head.FrameSize);
        // Inserted behind the frame head, which keeps its place at the front for setHead to write
        // to.
        frame.bytes.insert(frame.bytes.begin() + KX_FRAME_HEAD_SIZE, kBlockHeader, kBlockHeader + 4);
        frame.setHead(head);
    }
    return frames;
}

// The sound bytes a player should get: all payloads joined, each without its 4-byte block header.
// This holds only for frames of a single block, as blockAudio makes them; the header of a second
// block would stay in the data.
std::string audioDataOf(const std::vector<Frame> &frames)
{
    std::string data;
    for (const Frame &frame : frames)
        data.append(reinterpret_cast<const char *>(frame.payload()) + 4, frame.payloadSize() - 4);
    return data;
}

// One recording to make and what ffprobe should say about it. codec picks the source stream, while
// encodeType is the code its frames are cut with, so one codec can be tried under two codes, such
// as 2 and 9 for H.264.
struct AviCase
{
    const char *name;
    VideoCodec codec;
    uint8_t encodeType;
    uint8_t audioType; // 0: no audio
    const char *codecName;
    const char *audioName;
};

// GoogleTest finds this function through the namespace of AviCase and prints the name instead of
// the raw bytes of the struct, so the two must stay in the same namespace.
void PrintTo(const AviCase &c, std::ostream *out)
{
    *out << c.name;
}

} // namespace

class AviFromStream : public ::testing::TestWithParam<AviCase>
{
};

// Other players read what we write: ffprobe sees the stream, ffmpeg decodes the same pictures and copies
// the same sound bytes, and our own reader gets every frame back byte for byte.
TEST_P(AviFromStream, OtherPlayersAndOurReaderSeeTheSourceStream)
{
    const AviCase &c = GetParam();
    StreamSpec spec;
    spec.codec = c.codec;
    const std::string source = elementaryStream(spec);
    const std::vector<Frame> video = cutVideo(source, c.codec, c.encodeType, spec.width, spec.height);
    const std::vector<Frame> audio =
        c.audioType ? blockAudio(c.audioType, spec.seconds) : std::vector<Frame>{};
    const std::vector<Frame> frames = interleave(video, audio);

    TempDir dir;
    const std::string path = dir.file("out.avi");
    // One result per frame, in order; a single refused frame fails the test here, before the
    // players are asked.
    ASSERT_EQ(writeRecord(path, frames), std::vector<int>(frames.size(), 0));

    EXPECT_EQ(probeStream(path, "v:0", "codec_name"), c.codecName);
    EXPECT_EQ(probeStream(path, "v:0", "width"), "320");
    EXPECT_EQ(probeStream(path, "v:0", "height"), "240");
    // The first count comes from reading the packets, the second from what the header states, so a
    // wrong header is noticed even when the chunks are right.
    EXPECT_EQ(probeStream(path, "v:0", "nb_read_packets", true), std::to_string(video.size()));
    EXPECT_EQ(probeStream(path, "v:0", "nb_frames"), std::to_string(video.size()));
    // The source decoded directly is the reference. Its count is checked first, so that two
    // decodes that lose the same pictures cannot pass as equal.
    const std::vector<std::string> expected = frameMd5(source, "0:v");
    ASSERT_EQ(expected.size(), video.size());
    EXPECT_EQ(frameMd5(path, "0:v"), expected);

    if (c.audioType) {
        EXPECT_EQ(probeStream(path, "a:0", "codec_name"), c.audioName);
        EXPECT_EQ(probeStream(path, "a:0", "sample_rate"), "8000");
        EXPECT_EQ(probeStream(path, "a:0", "channels"), "1");
        std::string copied;
        // With "-c copy" the stored sound comes out undecoded, so a difference means other bytes
        // in the file and not the rounding of a codec.
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy",
                              "-f", c.audioType == KX_AENC_G711A ? "alaw" : "mulaw", "-"},
                             &copied),
                  0);
        // Compared as a bool, so that a mismatch does not print the whole sound data.
        EXPECT_TRUE(copied == audioDataOf(audio)) << "the audio data behind the block headers";
    } else {
        EXPECT_EQ(probeStream(path, "a", "codec_name"), "");
    }

    int rc = 0;
    auto file = openRecord(path, &rc);
    ASSERT_TRUE(file) << rc;
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    // Only video counts for the range: audio is interleaved with it, yet begin and end are the
    // times of the first and the last video frame.
    EXPECT_EQ(begin, video.front().time());
    EXPECT_EQ(end, video.back().time());
}

// The lambda makes each row's name part of the test name, so names must be unique and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Streams, AviFromStream,
    ::testing::Values(AviCase{"H264", VideoCodec::H264, 2, 0, "h264", ""},
                      AviCase{"H264WithAlaw", VideoCodec::H264, 2, KX_AENC_G711A, "h264", "pcm_alaw"},
                      AviCase{"H264Code9WithMulaw", VideoCodec::H264, 9, KX_AENC_G711U, "h264", "pcm_mulaw"},
                      AviCase{"H265", VideoCodec::H265, 8, 0, "hevc", ""},
                      AviCase{"H265Code10WithAlaw", VideoCodec::H265, 10, KX_AENC_G711A, "hevc", "pcm_alaw"}),
    [](const ::testing::TestParamInfo<AviCase> &info) { return std::string(info.param.name); });

// The skeleton other readers rely on: one key frame closed at once.
TEST(AviRecordFile, OneKeyFrameFileIsLaidDownAsRiffAvi)
{
    const Frame frame = syntheticStream("I").front();
    TempDir dir;
    const std::string path = dir.file("one.avi");
    ASSERT_EQ(writeRecord(path, {frame}), std::vector<int>{0});
    const std::vector<uint8_t> b = readFile(path);
    const uint32_t payload = frame.payloadSize();
    // The header area, 8 bytes of tag and length, the data, the 40-byte frame head and a pad byte
    // where the sum is odd. A payload of 101 gives 141, so the chunk would end at 2048 + 8 + 141 +
    // 1 = 2198.
    const size_t chunkEnd = 2048 + 8 + payload + 40 + ((payload + 40) & 1);
    // Behind the chunk come idx1, with an 8-byte head and one 16-byte entry, and JUNK, with an
    // 8-byte head and one 8-byte time stamp: 40 bytes in all.
    ASSERT_EQ(b.size(), chunkEnd + 8 + 16 + 8 + 8);
    EXPECT_EQ(tagAt(b, 0), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    // The list's content starts at 20, so it ends at 20 + 192 = 212, where the filling JUNK chunk
    // has to begin.
    EXPECT_EQ(le32(b, 16), 192u) << "hdrl without audio";
    EXPECT_EQ(le32(b, 44), 0x00010030u) << "finished, with index";
    EXPECT_EQ(le32(b, 48), 1u) << "total frames";
    EXPECT_EQ(le32(b, 56), 1u) << "one stream";
    EXPECT_EQ(tagAt(b, 112), "H264");
    EXPECT_EQ(tagAt(b, 212), "JUNK");
    // The length leaves out the filler's own 8-byte head: 212 + 8 + 1816 = 2036, the start of the
    // movi list.
    EXPECT_EQ(le32(b, 216), 2028u - 212u);
    EXPECT_EQ(tagAt(b, 2036), "LIST");
    // Counted from the list type at 2044 to the end of the chunk, pad byte included.
    EXPECT_EQ(le32(b, 2040), chunkEnd - 2044);
    EXPECT_EQ(tagAt(b, 2048), "00db");
    EXPECT_EQ(le32(b, 2052), payload) << "the length counts the data only";
    EXPECT_TRUE(std::equal(frame.bytes.begin(), frame.bytes.begin() + 40, b.begin() + long(2056 + payload)))
        << "the frame head follows the data";
    EXPECT_EQ(tagAt(b, chunkEnd), "idx1");
    EXPECT_EQ(le32(b, chunkEnd + 4), 16u);
    EXPECT_EQ(tagAt(b, chunkEnd + 8), "00db");
    // 0x10 is the key frame flag of an index entry.
    EXPECT_EQ(le32(b, chunkEnd + 12), 0x10u);
    // The offset counts from the start of the file, not from the movi list; the damage test
    // further down relies on this to find its chunks.
    EXPECT_EQ(le32(b, chunkEnd + 16), 2048u);
    EXPECT_EQ(le32(b, chunkEnd + 20), payload);
    EXPECT_EQ(tagAt(b, chunkEnd + 24), "JUNK");
    EXPECT_EQ(le32(b, chunkEnd + 28), 8u);
    // Only the low half of the 8-byte time stamp is compared.
    EXPECT_EQ(le32(b, chunkEnd + 32), uint32_t(frame.time()));
}

// Audio frames are stored block by block; a remainder is dropped and blocks without data are refused.
TEST(AviRecordFile, AudioFramesAreWrittenAsWholeBlocks)
{
    // bytes is the payload's size and block the PackLen in its head, which includes the 4-byte
    // block header. 300 bytes at 164 hold one whole block, and the other 136 are dropped. chunks
    // lists the data sizes expected in the index, 164 - 4 = 160 for each block.
    struct Case
    {
        const char *why;
        uint32_t bytes;
        uint16_t block;
        int result;
        std::vector<uint32_t> chunks;
    } const cases[] = {
        {"two blocks", 328, 164, 0, {160, 160}},
        {"a remainder is not written", 300, 164, 0, {160}},
        {"a block of only its header", 8, 4, -1, {}},
        {"a block length of zero", 8, 0, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Frame key = syntheticStream("I").front();
        Frame audio = makeFrame('A', KX_AENC_G711A, 0, key.time() + 1, std::vector<uint8_t>(c.bytes, 0x55));
        __KX_FRAME_S__ head = audio.head();
        head.Audio.PackLen = c.block;
        head.Audio.SampleRate = 8000;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        audio.setHead(head);
        TempDir dir;
        const std::string path = dir.file("a.avi");
        // A refused audio frame must not spoil the key frame before it: the file still has to be
        // closed with an index, which then holds one entry.
        EXPECT_EQ(writeRecord(path, {key, audio}), (std::vector<int>{0, c.result}));
        const std::vector<uint8_t> b = readFile(path);
        std::vector<uint32_t> chunks;
        // Counted back from the end: JUNK with a single time stamp, as audio adds none, then idx1
        // with one entry for the key frame and one for each audio chunk. Two chunks make 16 + 8 +
        // 48 = 72 bytes.
        const size_t index = b.size() - (8 + 8) - (8 + 16 * (1 + c.chunks.size()));
        ASSERT_EQ(tagAt(b, index), "idx1");
        // Starts behind the idx1 head and the key frame's entry. The end comes from the length in
        // the file and not from the expected count, so a surplus entry would show up.
        for (size_t at = index + 8 + 16; at < index + 8 + le32(b, index + 4); at += 16) {
            EXPECT_EQ(tagAt(b, at), "01wb");
            chunks.push_back(le32(b, at + 12));
        }
        EXPECT_EQ(chunks, c.chunks);
        if (c.chunks.size() == 2) {
            // Chunk by chunk through the AVI layer: the second chunk, then nothing past the last.
            kxplay::AviHandle *avi = kxplay::AVI_open_input_file(path.c_str(), 1);
            ASSERT_NE(avi, nullptr);
            long length = 0;
            // Chunk numbers start at 0, so 2 is one past the last. The order of these calls
            // matters: the read below uses up chunk 1, which is why chunk 0 is refused after it.
            EXPECT_EQ(kxplay::AVI_set_audio_frame(avi, 2, &length), -1) << "not a chunk";
            EXPECT_EQ(kxplay::AVI_set_audio_frame(avi, 1, &length), 160);
            EXPECT_EQ(length, 160);
            std::vector<uint8_t> bytes(400);
            // 400 bytes are asked for, but the read stops where the last chunk ends.
            EXPECT_EQ(kxplay::AVI_read_audio(avi, bytes.data(), long(bytes.size())), 160);
            EXPECT_EQ(kxplay::AVI_set_audio_frame(avi, 0, &length), -1) << "already past the last chunk";
            kxplay::AVI_close(avi);
        }
        if (!c.chunks.empty()) {
            auto file = openRecord(path);
            ASSERT_TRUE(file);
            const auto read = readAllFrames(*file);
            ASSERT_EQ(read.size(), 1 + c.chunks.size());
            // The size is 164 again and not the stored 160, so the block header is back in the
            // frame.
            EXPECT_EQ(headOf(read[1]).FrameSize, c.block) << "a block comes back as a frame of its own";
            EXPECT_EQ(le32(b, 32 + 24), 2u) << "two streams";
        }
    }
}

// Seeking lands on the last key frame at or before the time; a 'V' frame comes after its 'I' frame,
// unshown.
TEST(AviRecordFile, SeekByTimeLandsOnTheLastKeyFrameAtOrBeforeTheTime)
{
    const std::vector<Frame> frames = syntheticStream("IPPVPPVPPIPP");
    TempDir dir;
    const std::string path = dir.file("rec.avi");
    writeRecord(path, frames);
    struct Case
    {
        const char *why;
        uint64_t time;
        std::vector<size_t> expected; // frames read after the seek
        bool firstUnshown;
    } const cases[] = {
        {"before the second frame: the first", frames[1].time(), {0, 1, 2}, false},
        {"long before the file", 0, {0, 1}, false},
        {"after a V frame: its I first, then the V", frames[7].time(), {0, 6, 7}, true},
        {"just before a V frame's time: the key frame before it", frames[6].time() - 1, {0, 3, 4}, true},
        {"on a V frame's time: that V frame", frames[6].time(), {0, 6, 7}, true},
        {"on an I frame's time: that I frame", frames[9].time(), {9, 10, 11}, false},
        {"after the last I frame", frames[11].time() + 1, {9, 10, 11}, false},
    };
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    // The file has key frames, but an AVI recording offers no list of them: the count stays 0, the
    // seek by index fails, and only the seek by time works.
    EXPECT_EQ(file->GetKeyFrameCount(), 0);
    EXPECT_EQ(file->SeekByKeyFrameIndex(0), -1);
    // All cases share one reader, so each seek must work from wherever the last one stopped,
    // backwards as well as forwards.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(file->SeekByTime(c.time), 0);
        const auto read = readAllFrames(*file, int(c.expected.size()));
        ASSERT_EQ(read.size(), c.expected.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(sameFrame(read[i], frames[c.expected[i]].bytes)) << i;
        EXPECT_EQ(bool(headOf(read[0]).NoDisplay), c.firstUnshown);
        EXPECT_FALSE(headOf(read[1]).NoDisplay);
    }
}

// A file that starts with an 'I' frame serving only the 'V' frame after it begins at the 'V' frame.
TEST(AviRecordFile, FileStartingWithIThenVBeginsAtTheVFrame)
{
    const std::vector<Frame> frames = syntheticStream("IVPPPIPP");
    TempDir dir;
    const std::string path = dir.file("rec.avi");
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    // Frame 0 serves only as a reference, so the range starts at frame 1, the first one that is
    // shown.
    EXPECT_EQ(begin, frames[1].time());
    EXPECT_EQ(end, frames.back().time());
    auto read = readAllFrames(*file, 2);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(headOf(read[0]).NoDisplay);
    EXPECT_EQ(read[1], frames[1].bytes);
    file->SeekByTime(frames[1].time());
    read = readAllFrames(*file, 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(headOf(read[0]).NoDisplay) << "back at the start the reference frame is not shown";
}

// A frame larger than the caller's buffer is reported with its size and can be read or stepped over.
TEST(AviRecordFile, FrameLargerThanTheBufferIsReportedAndCanBeSkipped)
{
    const std::vector<Frame> frames = syntheticStream("IPP");
    TempDir dir;
    const std::string path = dir.file("rec.avi");
    writeRecord(path, frames);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    std::vector<uint8_t> buffer(1000);
    // A capacity of 50 is claimed although the buffer has 1000 bytes, to get the frame refused.
    // size goes in as the capacity and comes out as the frame's length, so it has to be set anew
    // before each read.
    int size = 50;
    EXPECT_EQ(file->ReadFrame(buffer.data(), size), kxplay::kRecordFrameTooLarge);
    EXPECT_EQ(size, frames[0].size());
    size = int(buffer.size());
    ASSERT_EQ(file->ReadFrame(buffer.data(), size), 0) << "the frame stayed next";
    EXPECT_EQ(size, frames[0].size());
    // Steps over frame 1 without a buffer, so the next read has to give frame 2.
    EXPECT_EQ(file->SkipFrame(), 0);
    size = int(buffer.size());
    ASSERT_EQ(file->ReadFrame(buffer.data(), size), 0);
    EXPECT_TRUE(std::equal(frames[2].bytes.begin(), frames[2].bytes.end(), buffer.begin()));
}

// A writer killed in the middle of its work leaves a file whose frames read back to the last whole one,
// with its time range and seeking; the repair gives it an index that ffprobe uses.
TEST(AviRecordFile, FileOfAKilledWriterReadsUpToItsLastWholeFrame)
{
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    TempDir dir;
    const std::string path = dir.file("killed.avi");
    ASSERT_EQ(recordUntilKilled(path, frames, 3 * 1024 * 1024), "");
    // Against the 0x00010030 of a finished file the bit 0x10 is missing, which says that there is
    // no index.
    EXPECT_EQ(le32(readFile(path), 44), 0x00010020u) << "the header of an unfinished file";

    // The source is recorded round after round until the writer dies, so frame i of the file is
    // frame i % frames.size() of the source, expected as it was written in its round.
    auto expectedFrame = [&frames](size_t i) { return killedRecordingFrame(frames, i); };
    size_t count = 0;
    uint64_t lastVideo = 0;
    {
        auto file = openRecord(path);
        ASSERT_TRUE(file);
        const auto read = readAllFrames(*file);
        // More frames than one round holds, or the seek into the second round below would have
        // nothing to find.
        ASSERT_GT(read.size(), frames.size());
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(read[i], expectedFrame(i)) << "frame " << i;
            // Audio times are left out, because the end of the range is that of the last video
            // frame.
            if (headOf(read[i]).FrameType != 'A')
                lastVideo = headOf(read[i]).Time;
        }
        count = read.size();
        uint64_t begin = 0, end = 0;
        file->GetTimeRange(begin, end);
        EXPECT_EQ(begin, frames.front().time());
        EXPECT_EQ(end, lastVideo);
        // Seeking works without the index: to the first second of the second round.
        file->SeekByTime(frames.front().time() + kKilledRoundUs + 1);
        // The time is 1 past the start of the second round, so the key frame opening that round is
        // the last one at or before it. Its number in the file is frames.size().
        const auto after = readAllFrames(*file, 1);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0], expectedFrame(frames.size()));
    }

    // The block above has closed its reader, so nothing else holds the file during the repair. The
    // repaired file is measured against the count and last time found before it.
    ASSERT_EQ(kxplay::AVI_repair(path.c_str()), 0);
    const std::vector<uint8_t> repaired = readFile(path);
    EXPECT_EQ(le32(repaired, 44), 0x00010030u);
    size_t videoCount = 0;
    for (size_t i = 0; i < count; ++i)
        videoCount += frames[i % frames.size()].type() != 'A';
    EXPECT_EQ(probeStream(path, "v:0", "nb_read_packets", true), std::to_string(videoCount));
    EXPECT_EQ(le32(repaired, 48), videoCount);
    auto file = openRecord(path);
    ASSERT_TRUE(file);
    const auto read = readAllFrames(*file);
    ASSERT_EQ(read.size(), count);
    EXPECT_EQ(read.back(), expectedFrame(count - 1));
    uint64_t begin = 0, end = 0;
    file->GetTimeRange(begin, end);
    EXPECT_EQ(end, lastVideo) << "the repair writes the time-stamp table";
    EXPECT_EQ(kxplay::AVI_repair(path.c_str()), 0);
    EXPECT_EQ(readFile(path), repaired) << "a finished file is left alone";
}

// Write failures are never success: a chunk that cannot be written, and an index that cannot be.
TEST(AviRecordFile, WriteAndIndexFailuresAreReported)
{
    const std::vector<Frame> frames = streamWithAudio(VideoCodec::H264, 2);
    // Room for the header area and all chunks. The pad byte is counted for each video frame,
    // needed or not, so that the limit made from this sum stops no frame. The 64 bytes added below
    // are far fewer than the 16 bytes of index that each chunk needs.
    uint64_t dataBytes = 2048;
    for (const Frame &frame : frames)
        dataBytes +=
            frame.type() == 'A' ? 8 + frame.payloadSize() - 4 + 48 : 8 + frame.payloadSize() + 40 + 1;
    struct Case
    {
        const char *why;
        rlimit limit;
        int expected; // exit code of the child
    } const cases[] = {
        {"a chunk that does not fit", {64 * 1024, 64 * 1024}, 10},
        {"the frames fit, the index does not", {dataBytes + 64, dataBytes + 64}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const std::string path = dir.file("limited.avi");
        // The limit is set in a child because it holds for a whole process, and a lowered hard
        // limit cannot be raised again without privileges.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Passing the limit raises this signal, which would end the child. With it ignored,
            // the write fails with an error that the recorder has to report.
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &c.limit);
            CKXAVIRecordFile file;
            if (file.Open(path.c_str(), false, nullptr, false, nullptr) != 0)
                _exit(3);
            for (const Frame &original : frames) {
                // WriteFrame takes a writable buffer and a size it may change, so it gets a copy
                // and the source frame stays as it was.
                Frame frame = original;
                int size = frame.size();
                if (file.WriteFrame(frame.bytes.data(), size) == -1)
                    _exit(10);
            }
            // 20 stands for a failed close, where the index is written; 10 for a refused frame and
            // 3 for a failed open. _exit leaves out the exit handlers and destructors that the
            // child has copied from the test run.
            _exit(file.Close() == -1 ? 20 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.expected) << "1: every write and the close answered success";
    }
}

// Damaged files are refused or read past the damage; lengths and offsets from the file are checked. A
// chunk walk that meets an unknown or damaged chunk goes on at the next whole one and reports the loss
// once where it lies, so the frames after it are all there.
TEST(AviRecordFile, DamagedFilesAreRefusedOrReadPastTheDamage)
{
    const std::vector<Frame> frames = syntheticStream("IPPVPPIPP");
    const size_t n = frames.size();
    TempDir dir;
    const std::string good = dir.file("good.avi");
    writeRecord(good, frames);
    const std::vector<uint8_t> original = readFile(good);
    // Counted back from the end, with nine frames: the JUNK head 8, its time stamps 72, the idx1
    // head 8 and its entries 144, together 232 bytes.
    const size_t index = original.size() - 8 - n * 8 - 8 - n * 16;
    ASSERT_EQ(tagAt(original, index), "idx1");
    auto setLe32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Reads the offset field of entry k in the undamaged file, so it stays usable after a case has
    // cut off or changed the index. Once bytes are inserted, the chunks behind them no longer lie
    // at these offsets.
    auto chunkAt = [&](size_t k) { return size_t(le32(original, index + 8 + 16 * k + 8)); };
    // Makes what a killed writer leaves: index and time stamps are cut off and the index flag is
    // cleared.
    auto unfinished = [&](std::vector<uint8_t> &b) {
        b.resize(index);
        b[44] &= uint8_t(~0x10);
    };
    // A well-formed chunk with an unknown tag: an 8-byte head, 5 bytes of data and a pad byte. Its
    // 14 bytes keep the chunks behind it on even offsets.
    const std::vector<uint8_t> junk = {'a', 'b', 'c', 'd', 5, 0, 0, 0, 1, 2, 3, 4, 5, 0};
    // Eleven bytes, so the chunks behind them start at odd offsets, where the writer's padding
    // never puts one.
    const std::vector<uint8_t> garbage = {0x00, 0x30, 0x30, 0x64, 0x63, 0xFF, 0xFF, 0xFF, 0x7F, 0x11, 0x22};
    // damage changes a copy of the good file. A damaged index or time stamp table costs no frame
    // and reports no loss, so those cases have n and 0; damage among the chunks is reported
    // exactly once, even where no frame is lost.
    struct Case
    {
        const char *why;
        std::function<void(std::vector<uint8_t> &)> damage;
        bool opens;
        size_t lost;  // the frame not read back; n for none
        int losses;   // reads that report a loss
        int lastLoss; // what the last of them says
    };
    const Case cases[] = {
        {"not RIFF", [](std::vector<uint8_t> &b) { b[0] = 'X'; }, false, n, 0, 0},
        {"cut inside the header", [](std::vector<uint8_t> &b) { b.resize(100); }, false, n, 0, 0},
        {"hdrl longer than the file", [&](std::vector<uint8_t> &b) { setLe32(b, 16, 0x7FFFFFF0); }, false, n,
         0, 0},
        {"idx1 longer than the file", [&](std::vector<uint8_t> &b) { setLe32(b, index + 4, 0x7FFFFFF0); },
         true, n, 0, 0},
        {"an index entry past the end: the walk finds the frame",
         [&](std::vector<uint8_t> &b) { setLe32(b, index + 8 + 16 * 2 + 8, 0x7FFFFFF0); }, true, n, 0, 0},
        {"table longer than the file",
         [&](std::vector<uint8_t> &b) { setLe32(b, b.size() - n * 8 - 4, 0x7FFFFFF0); }, true, n, 0, 0},
        {"a chunk's tag changed",
         [&](std::vector<uint8_t> &b) { std::memcpy(b.data() + chunkAt(4), "0Xdc", 4); }, true, 4, 1,
         kxplay::kRecordSkipped},
        {"a chunk's tag changed to another stream's",
         [&](std::vector<uint8_t> &b) { std::memcpy(b.data() + chunkAt(5), "07dc", 4); }, true, 5, 1,
         kxplay::kRecordSkipped},
        {"the head behind a chunk damaged",
         [&](std::vector<uint8_t> &b) { b[chunkAt(2) + 8 + le32(b, chunkAt(2) + 4)] = 'X'; }, true, 2, 1,
         kxplay::kRecordSkipped},
        {"an unknown chunk inserted",
         [&](std::vector<uint8_t> &b) { b.insert(b.begin() + long(chunkAt(3)), junk.begin(), junk.end()); },
         true, n, 1, kxplay::kRecordSkipped},
        {"an unknown chunk inserted, RIFF and movi lengths grown: the index is found, its offsets stale",
         [&](std::vector<uint8_t> &b) {
             b.insert(b.begin() + long(chunkAt(2)), junk.begin(), junk.end());
             // Both lengths grow by the 14 inserted bytes, so idx1 is found where they say, but
             // its entries from frame 2 on point 14 bytes too early.
             setLe32(b, 4, le32(b, 4) + uint32_t(junk.size()));
             setLe32(b, 2040, le32(b, 2040) + uint32_t(junk.size()));
         },
         true, n, 1, kxplay::kRecordSkipped},
        {"odd garbage inserted",
         [&](std::vector<uint8_t> &b) {
             b.insert(b.begin() + long(chunkAt(6)), garbage.begin(), garbage.end());
         },
         true, n, 1, kxplay::kRecordSkipped},
        {"unfinished, a chunk's tag changed",
         [&](std::vector<uint8_t> &b) {
             unfinished(b);
             std::memcpy(b.data() + chunkAt(1), "\x01\x02\x03\x04", 4);
         },
         true, 1, 1, kxplay::kRecordSkipped},
        {"unfinished, the first chunk's length past the end",
         [&](std::vector<uint8_t> &b) {
             unfinished(b);
             setLe32(b, 2048 + 4, 0x7FFFFFF0);
         },
         true, 0, 1, kxplay::kRecordSkipped},
        {"unfinished, cut inside its last chunk",
         [&](std::vector<uint8_t> &b) {
             unfinished(b);
             // Leaves the 8-byte chunk head and 12 bytes behind it.
             b.resize(chunkAt(n - 1) + 20);
         },
         true, n - 1, 1, kxplay::kRecordCutShort},
        {"unfinished, cut inside the last chunk's header",
         [&](std::vector<uint8_t> &b) {
             unfinished(b);
             // Leaves the tag and one byte of the length, so not even the chunk's size can be
             // known.
             b.resize(chunkAt(n - 1) + 5);
         },
         true, n - 1, 1, kxplay::kRecordCutShort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        const std::string path = dir.file("bad.avi");
        writeFile(path, bytes);
        int rc = 0;
        auto file = openRecord(path, &rc);
        EXPECT_EQ(bool(file), c.opens) << rc;
        if (!file)
            continue;
        std::vector<std::vector<uint8_t>> read;
        std::vector<uint8_t> buffer(kReadCapacity);
        int losses = 0, lastLoss = 0;
        // Reading goes on after a loss, so the rounds are limited: a reader that reported the same
        // loss forever would fail on the counts instead of hanging the test.
        for (int guard = 0; guard < 100; ++guard) {
            int size = kReadCapacity;
            const int result = file->ReadFrame(buffer.data(), size);
            if (result == kxplay::kRecordSkipped || result == kxplay::kRecordCutShort) {
                ++losses;
                lastLoss = result;
                continue;
            }
            // Any other result, the end of the file included, stops the reading; a stop that comes
            // too early shows as missing frames.
            if (result != 0)
                break;
            read.emplace_back(buffer.begin(),
                              buffer.begin() + KX_FRAME_HEAD_SIZE + long(headOf(buffer).FrameSize));
        }
        std::vector<std::vector<uint8_t>> expected = frameBytes(frames);
        if (c.lost < n)
            expected.erase(expected.begin() + long(c.lost));
        // A file that starts at its second frame marks the reference it begins with as not shown.
        if (c.lost == 0 && !read.empty())
            read.front()[7] &= uint8_t(~0x01);
        EXPECT_TRUE(read == expected) << read.size() << " frames read, " << expected.size() << " expected";
        EXPECT_EQ(losses, c.losses);
        EXPECT_EQ(lastLoss, c.lastLoss);
        // Frame 6 is a key frame; a loss right before it is not between the frames read after a seek there.
        auto again = openRecord(path);
        // A fresh reader, since the first has run to its end. No case loses frame 6, so the first
        // read after the seek must give it, also where the garbage lies directly before it.
        ASSERT_TRUE(again);
        EXPECT_EQ(again->SeekByTime(frames[6].time() + 1), 0);
        int size = kReadCapacity;
        EXPECT_EQ(again->ReadFrame(buffer.data(), size), 0);
        EXPECT_EQ(headOf(buffer).FrameNo, 6u);
    }
}
