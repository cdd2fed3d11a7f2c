/*
 * Checks the files that the MP4 writer produces, from three sides: ffprobe and ffmpeg must see the
 * source's streams, pictures and sounds, the boxes must hold the expected fields at their byte
 * positions, and the project's own reader must return the frames unchanged. Most records go
 * through writeRecord; tests that need audio in front of the video drive kxplay::mp4_muxer
 * themselves with open, WriteFrame and close. The file is complete once the writer is closed, so
 * boxes are inspected after that. The last tests cover failing writes and a record of more than 4
 * GiB.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CKXMP4RecordFile.h"
#include "Mp4Boxes.h"
#include "RecordHelpers.h"
#include "mp4/mp4_muxer.h"

using namespace kxtest;

namespace {

// One stream variant together with what ffprobe should say about it. The numeric code goes into
// the frame heads, and several codes lead to the same codec: 2 and 9 to H.264, 7, 8 and 10 to
// H.265.
struct Mp4Case
{
    // Also becomes the suffix of the test's name, so it has to be unique and made of letters,
    // digits or underscores, as GoogleTest demands.
    const char *name;
    VideoCodec codec;
    uint8_t encodeType;
    bool audio;
    const char *codecName;
    const char *tag;
};

// GoogleTest finds this function through the namespace of its argument and uses it for parameters
// in messages; without it the struct would be printed as raw bytes.
void PrintTo(const Mp4Case &c, std::ostream *out)
{
    *out << c.name;
}

std::string md5Of(const std::string &data)
{
    // A cheap fingerprint is enough to compare two decodes of the same audio.
    uint64_t h = 1469598103934665603ull;
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended into the
    // upper bits of the hash. The product wraps modulo 2^64.
    for (unsigned char c : data)
        h = (h ^ c) * 1099511628211ull;
    // The length is appended, so a cut decode differs from a full one even if the hashes met.
    return std::to_string(h) + "/" + std::to_string(data.size());
}

// Takes ffmpeg's input arguments instead of a path, because raw A-law needs its format, rate and
// channel count stated before "-i" while an MP4 carries them itself. Both come out as 16-bit PCM
// and can be compared.
std::string decodedAudio(const std::vector<std::string> &input)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), {"-map", "0:a", "-f", "s16le", "-"});
    std::string out;
    if (runProgram(argv, &out) != 0)
        return "error";
    return md5Of(out);
}

std::vector<Frame> videoFrames(VideoCodec codec, uint8_t encodeType, const StreamSpec &base = {})
{
    // Works on a copy of base, so a caller can set other properties of the stream while codec and
    // code stay consistent with each other.
    StreamSpec spec = base;
    spec.codec = codec;
    return cutVideo(elementaryStream(spec), codec, encodeType, spec.width, spec.height);
}

} // namespace

// Empty on purpose of the parameter mechanism: it carries the Mp4Case into the test body and has
// no state of its own.
class Mp4FromStream : public ::testing::TestWithParam<Mp4Case>
{
};

// Other players read what we write: ffprobe sees the right stream, ffmpeg decodes the same pictures
// and sounds as from the source, and our own reader gets every frame back byte for byte.
TEST_P(Mp4FromStream, OtherPlayersAndOurReaderSeeTheSourceStream)
{
    const Mp4Case &c = GetParam();
    StreamSpec spec;
    spec.codec = c.codec;
    const std::string source = elementaryStream(spec);
    const std::vector<Frame> video = cutVideo(source, c.codec, c.encodeType, spec.width, spec.height);
    const std::vector<Frame> audio = c.audio ? cutAlaw(alawStream(spec.seconds)) : std::vector<Frame>{};
    const std::vector<Frame> frames = interleave(video, audio);

    TempDir dir;
    const std::string path = dir.file("out.mp4");
    const std::vector<int> results = writeRecord(path, frames);
    // One result per frame. Comparing the whole vector shows the position of a refused frame, not
    // just that there was one.
    ASSERT_EQ(results, std::vector<int>(frames.size(), 0));

    EXPECT_EQ(probeStream(path, "v:0", "codec_name"), c.codecName);
    EXPECT_EQ(probeStream(path, "v:0", "codec_tag_string"), c.tag);
    EXPECT_EQ(probeStream(path, "v:0", "width"), "320");
    EXPECT_EQ(probeStream(path, "v:0", "height"), "240");
    EXPECT_EQ(probeStream(path, "v:0", "nb_read_packets", true), std::to_string(video.size()));
    // The 50 frames lie 40 ms apart, which gives 49 gaps or 1.96 s. The last sample repeats the
    // delta before it, and that brings the track to the full 2 seconds.
    EXPECT_EQ(probeStream(path, "v:0", "duration"), "2.000000");

    // Decoded pictures are compared, not packets, so the way the stream is packed in the container
    // does not matter.
    const std::vector<std::string> expected = frameMd5(source, "0:v");
    ASSERT_EQ(expected.size(), video.size());
    EXPECT_EQ(frameMd5(path, "0:v"), expected);

    if (c.audio) {
        EXPECT_EQ(probeStream(path, "a:0", "codec_name"), "pcm_alaw");
        EXPECT_EQ(probeStream(path, "a:0", "sample_rate"), "8000");
        EXPECT_EQ(probeStream(path, "a:0", "channels"), "1");
        EXPECT_EQ(probeStream(path, "a:0", "nb_read_packets", true), std::to_string(audio.size()));
        EXPECT_EQ(probeStream(path, "a:0", "duration"), "2.000000");
        EXPECT_EQ(decodedAudio({"-i", path}),
                  decodedAudio({"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", alawStream(spec.seconds)}));
    } else {
        // Selecting an audio stream in a record without one yields no output; an empty audio track
        // would show up here.
        EXPECT_EQ(probeStream(path, "a", "codec_name"), "");
    }

    int rc = 0;
    auto file = openRecord(path, &rc);
    ASSERT_TRUE(file) << rc;
    // The other players see the pictures; this comparison also covers the private 48-byte heads,
    // which they ignore.
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Mp4FromStream,
    ::testing::Values(Mp4Case{"H264", VideoCodec::H264, 2, false, "h264", "avc1"},
                      Mp4Case{"H264WithG711", VideoCodec::H264, 2, true, "h264", "avc1"},
                      Mp4Case{"H264Code9", VideoCodec::H264, 9, false, "h264", "avc1"},
                      Mp4Case{"H265", VideoCodec::H265, 8, false, "hevc", "hvc1"},
                      Mp4Case{"H265WithG711", VideoCodec::H265, 8, true, "hevc", "hvc1"},
                      Mp4Case{"H265Code10WithG711", VideoCodec::H265, 10, true, "hevc", "hvc1"},
                      Mp4Case{"H265Code7", VideoCodec::H265, 7, false, "hevc", "hvc1"}),
    [](const ::testing::TestParamInfo<Mp4Case> &info) { return std::string(info.param.name); });

// Pictures of a stream with B-frames are decoded in another order than they are shown: the file gives
// each its presentation time, so other players show the source's pictures in the source's order.
TEST(Mp4Muxer, ReorderedPicturesKeepTheirPresentationOrder)
{
    struct Case
    {
        const char *why;
        VideoCodec codec;
        uint8_t encodeType;
        int bframes;
        // Whether a "ctts" box is expected. That box holds the offset from decoding time to
        // presentation time, so it appears when the two orders differ and is left out otherwise.
        bool reordered;
    };
    const Case cases[] = {
        {"H.264 with B-frames", VideoCodec::H264, 2, 2, true},
        {"H.265 with B-frames", VideoCodec::H265, 8, 3, true},
        {"H.264 without B-frames: written as before", VideoCodec::H264, 2, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StreamSpec spec;
        spec.codec = c.codec;
        spec.bframes = c.bframes;
        const std::string source = elementaryStream(spec);
        const std::vector<Frame> video = cutVideo(source, c.codec, c.encodeType, spec.width, spec.height);
        TempDir dir;
        const std::string path = dir.file("out.mp4");
        ASSERT_EQ(writeRecord(path, video), std::vector<int>(video.size(), 0));

        const std::vector<std::string> expected = frameMd5(source, "0:v");
        ASSERT_EQ(expected.size(), video.size());
        EXPECT_EQ(frameMd5(path, "0:v"), expected);

        // Frames come out of the decoder in presentation order; their times must rise with it.
        std::string out;
        ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts",
                              "-of", "csv=p=0", path},
                             &out),
                  0);
        std::istringstream lines(out);
        std::vector<long long> pts;
        // Blank lines are passed over because std::stoll throws on an empty string.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                pts.push_back(std::stoll(line));
        ASSERT_EQ(pts.size(), video.size());
        // Times must rise strictly: two pictures with the same time would be as wrong as a swapped
        // pair.
        for (size_t i = 1; i < pts.size(); ++i)
            EXPECT_LT(pts[i - 1], pts[i]) << "frame " << i;
        EXPECT_EQ(pts.front(), 0) << "the first picture shown starts the track";
        EXPECT_EQ(findBoxes(readFile(path), {"moov", "trak", "mdia", "minf", "stbl", "ctts"}).size(),
                  c.reordered ? 1u : 0u);
    }
}

// Each "stts" delta is the time to the next sample of the track; the last repeats the one before.
TEST(Mp4Muxer, SampleDeltasRunToTheNextSample)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    video.resize(8);
    // Seven gaps for eight frames, so the loop adds a gap after frames 0 to 6 and the last frame
    // has none of its own.
    const uint64_t gapsMs[] = {40, 40, 80, 20, 40, 100, 40};
    uint64_t t = kStreamStartUs;
    for (size_t i = 0; i < video.size(); ++i) {
        __KX_FRAME_S__ head = video[i].head();
        // Time and Timestamp are set together so that the head does not hold two different times.
        head.Time = head.Timestamp = t;
        video[i].setHead(head);
        if (i < 7)
            t += gapsMs[i] * 1000;
    }
    std::vector<Frame> audio = cutAlaw(alawStream(2));
    audio.resize(4);
    TempDir dir;
    const std::string path = dir.file("gaps.mp4");
    writeRecord(path, interleave(video, audio));
    const std::vector<uint8_t> file = readFile(path);

    const auto stts = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stts"});
    ASSERT_EQ(stts.size(), 2u);
    // Video counts in units of 1/90000 s, so 1 ms is 90 units: 40 ms give 3600, 80 give 7200, 20
    // give 1800 and 100 give 9000. The eighth value is the repeated one.
    EXPECT_EQ(sttsDeltas(file, stts[0]),
              (std::vector<uint32_t>{3600, 3600, 7200, 1800, 3600, 9000, 3600, 3600}));
    // Audio counts in samples at 8000 Hz, where 40 ms are 320.
    EXPECT_EQ(sttsDeltas(file, stts[1]), (std::vector<uint32_t>{320, 320, 320, 320}));

    // ffprobe places each packet at its frame's time.
    std::string out;
    ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts",
                          "-of", "csv=p=0", path},
                         &out),
              0);
    // These are the running sums of the deltas: 7200 + 7200 = 14400, then + 1800 = 16200, + 3600 =
    // 19800, + 9000 = 28800 and + 3600 = 32400. The last delta does not show, since no packet
    // follows it.
    EXPECT_EQ(out, "0\n3600\n7200\n14400\n16200\n19800\n28800\n32400\n");
}

// The step from 80 to 60 ms would give a negative delta, which "stts" cannot hold, so the 3600
// before it is used again. The track's clock then runs apart from the heads: the frame stamped 100
// ms is placed at 4 * 3600 = 14400 units, or 160 ms. Our reader takes the times from the stored
// heads and is not affected.
TEST(Mp4Muxer, TimeGoingBackwardsRepeatsThePreviousDelta)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    video.resize(5);
    const int64_t offsetsMs[] = {0, 40, 80, 60, 100};
    for (size_t i = 0; i < video.size(); ++i) {
        __KX_FRAME_S__ head = video[i].head();
        head.Time = head.Timestamp = kStreamStartUs + uint64_t(offsetsMs[i]) * 1000;
        video[i].setHead(head);
    }
    TempDir dir;
    const std::string path = dir.file("back.mp4");
    writeRecord(path, video);
    const std::vector<uint8_t> file = readFile(path);
    const auto stts = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stts"});
    ASSERT_EQ(stts.size(), 1u);
    EXPECT_EQ(sttsDeltas(file, stts[0]), (std::vector<uint32_t>{3600, 3600, 3600, 3600, 3600}));
    auto reader = openRecord(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAllFrames(*reader), frameBytes(video)) << "the frames keep their own times";
}

// The brand list stands at the start of the file and is settled by the track that comes first.
// H.265 in front drops "avc1"; audio in front keeps it, even when the video that follows is H.265.
TEST(Mp4Muxer, BrandsFollowTheCodecOfTheFirstTrack)
{
    const std::vector<Frame> h264 = videoFrames(VideoCodec::H264, 2);
    const std::vector<Frame> h265 = videoFrames(VideoCodec::H265, 10);
    std::vector<Frame> audioFirst = cutAlaw(alawStream(2));
    audioFirst.resize(3);
    for (Frame &frame : audioFirst) {
        __KX_FRAME_S__ head = frame.head();
        // 200 ms cover the three audio frames of 40 ms, so they sort in front of the first video
        // frame.
        head.Time -= 200000; // ahead of the video
        frame.setHead(head);
    }
    struct Case
    {
        const char *why;
        std::vector<Frame> frames;
        std::vector<std::string> brands;
        const char *codecName;
    } const cases[] = {
        {"H.264", h264, {"isom", "iso2", "avc1", "mp41"}, "h264"},
        {"H.265 (code 10)", h265, {"isom", "iso2", "mp41"}, "hevc"},
        {"audio first, then H.265", interleave(h265, audioFirst), {"isom", "iso2", "avc1", "mp41"}, "hevc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const std::string path = dir.file("b.mp4");
        std::vector<Frame> frames = c.frames;
        // The interface waits for an I frame; audio leads only when written through the muxer itself.
        kxplay::mp4_muxer muxer;
        ASSERT_EQ(muxer.open(path.c_str()), 0);
        for (const Frame &frame : frames)
            ASSERT_EQ(muxer.WriteFrame(frame.bytes.data(), frame.size()), 0);
        ASSERT_EQ(muxer.close(), 0);
        const std::vector<uint8_t> file = readFile(path);
        const auto ftyp = findBoxes(file, {"ftyp"});
        ASSERT_EQ(ftyp.size(), 1u);
        // Layout of "ftyp": size and type in bytes 0 to 7, major brand at 8, minor version at 12,
        // then the compatible brands from 16 to the end of the box, 4 bytes each.
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "isom");
        EXPECT_EQ(be32(file, 12), 0x200u);
        std::vector<std::string> brands;
        for (size_t at = 16; at < ftyp[0].end(); at += 4)
            brands.emplace_back(file.begin() + long(at), file.begin() + long(at) + 4);
        EXPECT_EQ(brands, c.brands);
        EXPECT_EQ(probeStream(path, "v:0", "codec_name"), c.codecName);
    }
}

// The reader depends on this box to rebuild the frames, so its layout is pinned down field by
// field. An entry is 24 bytes of fields followed by its track's 48-byte heads; 8 bytes, starting
// with the entry count, come before the first entry.
TEST(Mp4Muxer, FrameHeadBoxEndsTheFileWithTheHeadsOfEveryTrack)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    std::vector<Frame> audio = cutAlaw(alawStream(2));
    TempDir dir;
    {
        SCOPED_TRACE("video only");
        const std::string path = dir.file("v.mp4");
        writeRecord(path, video);
        const std::vector<uint8_t> file = readFile(path);
        const Frame &last = video.back();
        EXPECT_TRUE(std::equal(file.end() - 48, file.end(), last.bytes.begin()))
            << "last 48 bytes: the last head";
        const auto top = topBoxes(file);
        ASSERT_EQ(top.back().type, "free");
        EXPECT_EQ(top.back().end(), file.size());
        EXPECT_EQ(be32(file, top.back().payload()), 1u) << "one entry";
        EXPECT_EQ(be32(file, top.back().payload() + 8), 1u) << "track ID";
        EXPECT_EQ(be32(file, top.back().payload() + 12), uint32_t(video.size()));
        EXPECT_EQ(be32(file, top.back().payload() + 16), uint32_t(video.size() * 48));
        // The entry records its own position in the file, here right behind the 8 leading bytes of
        // the payload.
        EXPECT_EQ(be64(file, top.back().payload() + 24), uint64_t(top.back().payload() + 8));
        const auto mvhd = findBoxes(file, {"moov", "mvhd"});
        ASSERT_EQ(mvhd.size(), 1u);
        // The next free track ID is the last field of "mvhd": one track used ID 1, so 2 follows.
        EXPECT_EQ(be32(file, mvhd[0].end() - 4), 2u) << "next track ID";
        std::vector<std::string> order;
        for (const BoxRef &box : top)
            order.push_back(box.type);
        // The "free" box before "mdat" keeps room for a 64-bit size: in a record past 4 GiB the
        // "mdat" header takes over its 8 bytes as well.
        EXPECT_EQ(order, (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "free"}));
    }
    {
        SCOPED_TRACE("audio first, then video");
        // Moves the audio 100 ms ahead, so its track is created first and gets ID 1. This
        // separates the order of the entries from the order of the IDs, which the video-only
        // record cannot show.
        for (Frame &frame : audio) {
            __KX_FRAME_S__ head = frame.head();
            head.Time -= 100000;
            frame.setHead(head);
        }
        const std::string path = dir.file("av.mp4");
        kxplay::mp4_muxer muxer;
        ASSERT_EQ(muxer.open(path.c_str()), 0);
        for (const Frame &frame : interleave(video, audio))
            ASSERT_EQ(muxer.WriteFrame(frame.bytes.data(), frame.size()), 0);
        ASSERT_EQ(muxer.close(), 0);
        const std::vector<uint8_t> file = readFile(path);
        const BoxRef heads = topBoxes(file).back();
        ASSERT_EQ(heads.type, "free");
        EXPECT_EQ(be32(file, heads.payload()), 2u);
        EXPECT_EQ(be32(file, heads.payload() + 8), 2u) << "video first, with the ID it got second";
        // Skips the 8 leading bytes, the video entry's 24 bytes of fields and its heads.
        const size_t audioEntry = heads.payload() + 8 + 24 + video.size() * 48;
        EXPECT_EQ(be32(file, audioEntry), 1u) << "audio made the first track";
        EXPECT_EQ(be64(file, audioEntry + 16), uint64_t(audioEntry));
        // 16 is the box header plus the 8 leading bytes, and 48 is two entries of 24 bytes. With
        // 50 video and 50 audio frames the box is 16 + 48 + 4800 = 4864 bytes long.
        EXPECT_EQ(be32(file, heads.offset), uint32_t(16 + 48 + (video.size() + audio.size()) * 48));

        const auto tkhd = findBoxes(file, {"moov", "trak", "tkhd"});
        ASSERT_EQ(tkhd.size(), 2u);
        // Behind version, flags and two 4-byte dates the track ID is at +12 of the "tkhd" payload.
        EXPECT_EQ(be32(file, tkhd[0].payload() + 12), 1u) << "traks in the order they were made";
        EXPECT_EQ(be32(file, tkhd[1].payload() + 12), 2u);
        EXPECT_EQ(probeStream(path, "a:0", "codec_name"), "pcm_alaw");
    }
}

TEST(Mp4Muxer, SampleTablesDescribeTheSamples)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    std::vector<Frame> audio = cutAlaw(alawStream(2));
    TempDir dir;
    const std::string path = dir.file("t.mp4");
    writeRecord(path, interleave(video, audio));
    const std::vector<uint8_t> file = readFile(path);
    const auto stsz = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    ASSERT_EQ(stsz.size(), 2u);
    EXPECT_EQ(be32(file, stsz[0].payload() + 4), 0u) << "video sizes differ: a table";
    EXPECT_EQ(be32(file, stsz[0].payload() + 8), uint32_t(video.size()));
    // 8 bytes of header, 12 of fields and 4 for a sample: 50 samples make 220 bytes. A common size
    // in the field at +4 makes the table needless, which leaves the audio box at 20.
    EXPECT_EQ(stsz[0].size, 20u + 4 * video.size());
    EXPECT_EQ(be32(file, stsz[1].payload() + 4), kAudioFrameBytes) << "equal audio sizes: no table";
    EXPECT_EQ(stsz[1].size, 20u);

    const auto stss = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stss"});
    ASSERT_EQ(stss.size(), 1u) << "video only";
    // Two key frames, listed by sample numbers that count from 1: frames 0 and 25 become 1 and 26.
    // The audio track has no such box, which in MP4 means that its samples can all be started
    // from.
    EXPECT_EQ(be32(file, stss[0].payload() + 4), 2u);
    EXPECT_EQ(be32(file, stss[0].payload() + 8), 1u);
    EXPECT_EQ(be32(file, stss[0].payload() + 12), 26u);

    // Audio and video alternate, so every chunk holds one sample here.
    const auto stco = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stco"});
    ASSERT_EQ(stco.size(), 2u);
    EXPECT_EQ(be32(file, stco[0].payload() + 4), uint32_t(video.size()));
    const auto mdat = findBoxes(file, {"mdat"});
    ASSERT_EQ(mdat.size(), 1u);
    // A chunk offset counts from the start of the file and must point at the sample itself. Were
    // the record in front of it included, other players would decode that record as picture data.
    EXPECT_EQ(be32(file, stco[0].payload() + 8), uint32_t(mdat[0].payload() + kxplay::kSampleRecordLength))
        << "the first sample follows its sample record";
    const auto hdlr = findBoxes(file, {"moov", "trak", "mdia", "hdlr"});
    ASSERT_EQ(hdlr.size(), 2u);
    // The fixed part of "hdlr" takes 32 bytes, so 45 leaves 13 for the handler's name with its
    // closing zero.
    EXPECT_EQ(hdlr[0].size, 45u);
    const auto mdhd = findBoxes(file, {"moov", "trak", "mdia", "mdhd"});
    ASSERT_EQ(mdhd.size(), 2u);
    EXPECT_EQ(be32(file, mdhd[0].payload() + 12), 90000u);
    EXPECT_EQ(be32(file, mdhd[1].payload() + 12), 8000u);
    // The language is three letters of 5 bits, counted from a = 1: u = 21, n = 14 and d = 4 give
    // 21 * 1024 + 14 * 32 + 4 = 21956, or 0x55C4.
    EXPECT_EQ((file[mdhd[0].payload() + 20] << 8) | file[mdhd[0].payload() + 21], 0x55C4) << "und";
}

TEST(Mp4Muxer, ConfigurationRecordsMatchFfmpegs)
{
    struct Case
    {
        const char *why;
        VideoCodec codec;
        uint8_t encodeType;
        const char *box;
    } const cases[] = {
        {"avcC", VideoCodec::H264, 2, "avcC"},
        {"hvcC", VideoCodec::H265, 8, "hvcC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StreamSpec spec;
        spec.codec = c.codec;
        const std::string source = elementaryStream(spec);
        TempDir dir;
        const std::string ours = dir.file("ours.mp4");
        const std::string theirs = dir.file("theirs.mp4");
        writeRecord(ours, cutVideo(source, c.codec, c.encodeType, spec.width, spec.height));
        const std::string entry = c.codec == VideoCodec::H264 ? "avc1" : "hvc1";
        // The tag is passed to ffmpeg so that both files use the same entry type; for H.265 ffmpeg
        // would otherwise choose another one and the box path would not match.
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", source, "-c", "copy", "-tag:v",
                              entry, theirs}),
                  0);
        const std::vector<uint8_t> a = readFile(ours), b = readFile(theirs);
        const auto ra = findBoxes(a, {"moov", "trak", "mdia", "minf", "stbl", "stsd", entry});
        const auto rb = findBoxes(b, {"moov", "trak", "mdia", "minf", "stbl", "stsd", entry});
        ASSERT_EQ(ra.size(), 1u);
        ASSERT_EQ(rb.size(), 1u);
        // The configuration box follows the 86-byte entry fields.
        const size_t ca = ra[0].offset + 86, cb = rb[0].offset + 86;
        ASSERT_EQ(std::string(a.begin() + long(ca) + 4, a.begin() + long(ca) + 8), c.box);
        ASSERT_EQ(std::string(b.begin() + long(cb) + 4, b.begin() + long(cb) + 8), c.box);
        // Takes the contents of the configuration box without its 8-byte header; the box's size
        // field gives the end.
        std::vector<uint8_t> recordA(a.begin() + long(ca) + 8, a.begin() + long(ca + be32(a, ca)));
        std::vector<uint8_t> recordB(b.begin() + long(cb) + 8, b.begin() + long(cb + be32(b, cb)));
        if (c.codec == VideoCodec::H264) {
            // ffmpeg adds the high-profile fields after the PPS; the rest is the same.
            ASSERT_LE(recordA.size(), recordB.size());
            // The check above it makes sure that this shortens the reference. A larger size would
            // pad it with zeros and compare made-up bytes.
            recordB.resize(recordA.size());
        } else {
            // Arrays: we mark parameter-set arrays complete, ffmpeg does not.
            size_t at = 23;
            // In an "hvcC" record the number of arrays is byte 22 and the arrays begin at 23. The
            // walk follows our record's lengths and clears the same positions in both; if the
            // layouts differ, the final comparison fails.
            for (int array = 0; array < recordA[22] && at < recordA.size() && at < recordB.size(); ++array) {
                // The mask drops the completeness flag and the reserved bit beside it and keeps
                // the 6-bit type of the units.
                recordA[at] &= 0x3F;
                recordB[at] &= 0x3F;
                const uint32_t units = uint32_t(recordA[at + 1] << 8 | recordA[at + 2]);
                // Passes the type byte and the 2-byte unit count. Each unit after that has a
                // 2-byte length in front of its data.
                at += 3;
                for (uint32_t u = 0; u < units && at + 2 <= recordA.size(); ++u)
                    at += 2 + size_t(recordA[at] << 8 | recordA[at + 1]);
            }
        }
        EXPECT_EQ(recordA, recordB);
    }
}

TEST(Mp4Muxer, KeyFrameWithoutParameterSetsGivesAnEntryWithoutConfiguration)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    video.resize(5);
    // Keep only the slices of the key frame.
    Frame &key = video[0];
    std::vector<uint8_t> payload;
    const uint8_t *p = key.payload();
    const size_t n = key.payloadSize();
    // Walks the units, which are set apart by the 4-byte start code 00 00 00 01: i stands on a
    // start code and j looks for the next one behind it.
    for (size_t i = 0; i + 4 < n;) {
        size_t j = i + 4;
        while (j + 4 <= n && !(p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 0 && p[j + 3] == 1))
            ++j;
        // No further start code fits, so the last unit reaches to the end of the payload.
        if (j + 4 > n)
            j = n;
        const int type = p[i + 4] & 0x1F;
        // Type 5 is a slice of a key picture. Parameter sets, types 7 and 8, are dropped by this,
        // which leaves the writer nothing to build a configuration from.
        if (type == 5)
            payload.insert(payload.end(), p + i, p + j);
        i = j;
    }
    key = makeFrame('I', 2, 0, key.time(), payload);
    TempDir dir;
    const std::string path = dir.file("noparams.mp4");
    writeRecord(path, video);
    const std::vector<uint8_t> file = readFile(path);
    const auto entry = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stsd", "avc1"});
    ASSERT_EQ(entry.size(), 1u);
    // 86 bytes are the entry's header and fixed fields; an "avcC" box would make it longer. In the
    // "stsd" box 16 more bytes come first: header, version with flags, and the entry count.
    EXPECT_EQ(entry[0].size, 86u);
    const auto stsd = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stsd"});
    EXPECT_EQ(stsd.at(0).size, 16u + 86u);
    auto reader = openRecord(path);
    ASSERT_TRUE(reader) << "our reader does not need the configuration";
    EXPECT_EQ(readAllFrames(*reader).size(), 5u);
}

TEST(Mp4Muxer, OnePacketWithItsHeaderIsStoredWithoutIt)
{
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    video.resize(3);
    std::vector<Frame> audio;
    for (int i = 0; i < 3; ++i) {
        // A 4-byte packet header whose third byte is half the data length: 80 for 160 bytes here,
        // 40 for 80 bytes in the frame with two packets.
        std::vector<uint8_t> payload = {0x00, 0x01, 80, 0x00};
        for (int k = 0; k < 160; ++k)
            payload.push_back(uint8_t(i * 31 + k));
        Frame frame = makeFrame('A', KX_AENC_G711A, uint32_t(i),
                                kStreamStartUs + uint64_t(i) * kFrameIntervalUs, payload);
        __KX_FRAME_S__ head = frame.head();
        head.Audio.SampleRate = 8000;
        head.Audio.Channels = 1;
        head.Audio.BitsPerSample = 16;
        // PackLen counts the header too: 4 + 160 = 164, the whole payload, so the frame holds
        // exactly one packet.
        head.Audio.PackLen = 164;
        frame.setHead(head);
        audio.push_back(frame);
    }
    // Two packets in one frame are stored whole.
    std::vector<uint8_t> twoPackets;
    for (int packet = 0; packet < 2; ++packet) {
        twoPackets.insert(twoPackets.end(), {0x00, 0x01, 40, 0x00});
        twoPackets.insert(twoPackets.end(), 80, uint8_t(packet));
    }
    // Keeps the head and replaces the payload by hand, so FrameSize and PackLen must be brought in
    // line below: 168 bytes in packets of 84.
    audio[2].bytes.resize(KX_FRAME_HEAD_SIZE);
    audio[2].bytes.insert(audio[2].bytes.end(), twoPackets.begin(), twoPackets.end());
    __KX_FRAME_S__ head = audio[2].head();
    head.FrameSize = uint32_t(twoPackets.size());
    head.Audio.PackLen = 84;
    audio[2].setHead(head);

    const std::vector<Frame> frames = interleave(video, audio);
    TempDir dir;
    const std::string path = dir.file("packets.mp4");
    writeRecord(path, frames);
    const std::vector<uint8_t> file = readFile(path);
    const auto stsz = findBoxes(file, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    ASSERT_EQ(stsz.size(), 2u);
    // The stored sizes differ, so there is a table: the first sample is 164 - 4 = 160 bytes, and
    // the third, at 12 + 4 * 2 = 20, keeps its 168.
    EXPECT_EQ(be32(file, stsz[1].payload() + 4), 0u);
    EXPECT_EQ(be32(file, stsz[1].payload() + 12), 160u);
    EXPECT_EQ(be32(file, stsz[1].payload() + 20), 168u);

    auto reader = openRecord(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAllFrames(*reader), frameBytes(frames)) << "the header comes back";
}

// G.726 is decoded to 16-bit PCM before it is stored; the result plays in other players.
TEST(Mp4Muxer, G726AudioIsStoredAsPcm)
{
    TempDir dir;
    const std::string g726 = dir.file("a.g726");
    ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "sine=frequency=300:sample_rate=8000", "-t", "1", "-c:a", "g726le", "-b:a", "32k",
                          "-f", "g726le", g726}),
              0);
    std::vector<Frame> video = videoFrames(VideoCodec::H264, 2);
    video.resize(25);
    const size_t frameBytes = 160; // 40 ms at 32 kbit/s
    const std::vector<Frame> audio = cutAudio(g726, KX_AENC_G726_32_RTP, frameBytes);
    const std::string path = dir.file("g726.mp4");
    writeRecord(path, interleave(video, audio));
    EXPECT_EQ(probeStream(path, "a:0", "codec_name"), "pcm_s16le");
    std::string ours, reference;
    ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-"},
                         &ours),
              0);
    ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "g726le", "-code_size", "4", "-ar",
                          "8000", "-i", g726, "-f", "s16le", "-"},
                         &reference),
              0);
    // At 32 kbit/s a sample takes 4 bits, so one byte holds two samples and becomes 4 bytes of
    // PCM: 160 bytes turn into 640.
    ASSERT_EQ(ours.size(), audio.size() * frameBytes * 4);
    // Two independent G.726 decoders: the same signal, allowing the rounding of either.
    double energy = 0, error = 0;
    // The reference covers the whole source while the record covers the frames cut from it, so the
    // comparison stops at the shorter one.
    const size_t samples = std::min(ours.size(), reference.size()) / 2;
    for (size_t i = 0; i < samples; ++i) {
        // Builds a little-endian sample. The casts to uint8_t keep a negative char from spreading
        // its sign over the high byte.
        const int16_t a = int16_t(uint8_t(ours[2 * i]) | uint8_t(ours[2 * i + 1]) << 8);
        const int16_t b = int16_t(uint8_t(reference[2 * i]) | uint8_t(reference[2 * i + 1]) << 8);
        energy += double(b) * b;
        error += double(a - b) * (a - b);
    }
    // The squared difference must stay below 1 % of the signal's energy, a distance of 20 dB. A
    // shift by one sample or swapped nibbles would go far beyond it.
    EXPECT_LT(error, energy * 0.01);

    auto reader = openRecord(path);
    ASSERT_TRUE(reader);
    const auto read = readAllFrames(*reader);
    size_t audioFrames = 0;
    for (const auto &frame : read) {
        const __KX_FRAME_S__ head = headOf(frame);
        if (head.FrameType != 'A')
            continue;
        ++audioFrames;
        EXPECT_EQ(head.EncodeType, 0) << "PCM comes back as code 0";
        // The length in the head has to follow the decoded data; with the old 160 a reader would
        // use a quarter of the frame.
        EXPECT_EQ(head.FrameSize, frameBytes * 4) << "and its head says how long it is";
    }
    EXPECT_EQ(audioFrames, audio.size());
}

// A full disk or a file size limit is reported by WriteFrame, never hidden.
TEST(Mp4Muxer, WriteErrorsAreReported)
{
    const std::vector<Frame> frames = videoFrames(VideoCodec::H264, 2);
    auto writeUntilFailure = [&frames](const char *path, uint64_t maxBytes) {
        // Answers 0 once a write reports -1, 1 if maxBytes went through without an error and 3 if
        // the file did not open. The numbers also serve as the child's exit code below. Writing
        // goes on for many frames because buffering can delay the error.
        kxplay::CKXMP4RecordFile file;
        if (file.Open(path, false, nullptr, false, nullptr) != 0)
            return 3;
        uint64_t written = 0;
        for (uint64_t round = 0; written < maxBytes; ++round) {
            for (const Frame &original : frames) {
                Frame frame = original;
                __KX_FRAME_S__ head = frame.head();
                // Moves each round on by the stream's 2 seconds, so that times keep rising while
                // the same frames are written again.
                head.Time += round * 2000000;
                frame.setHead(head);
                int size = frame.size();
                if (file.WriteFrame(frame.bytes.data(), size) == -1)
                    return 0;
                written += uint64_t(frame.size());
            }
        }
        return 1;
    };
    EXPECT_EQ(writeUntilFailure("/dev/full", 4 * 1024 * 1024), 0) << "/dev/full";

    TempDir dir;
    const std::string path = dir.file("limited.mp4");
    // The size limit would stay in force for the whole process and hit later tests, so it is set
    // in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past the limit the system sends SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with an error instead, and that error is what the writer has to pass on.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit leaves without running destructors or exit handlers, which belong to the parent:
        // the child must not clean up the shared directory or print a second test report.
        _exit(writeUntilFailure(path.c_str(), 8 * 1024 * 1024));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: every write past the limit answered success";
}

// Past 4 GiB the chunk offsets become "co64" and "mdat" gets a 64-bit size; other players still read it.
TEST(Mp4Muxer, FileLargerThan4GiBUsesCo64)
{
    // Memory-backed when there is room: the same test on a disk spends most of its time writing.
    auto freeBytes = [](const std::string &path) {
        struct statvfs info;
        // f_bavail counts the blocks open to ordinary users. A path that cannot be examined counts
        // as having no room, which leads on to the next choice.
        return statvfs(path.c_str(), &info) == 0 ? uint64_t(info.f_bavail) * info.f_frsize : 0;
    };
    const uint64_t gib = 1ull << 30;
    std::string base;
    if (freeBytes("/dev/shm") >= 8 * gib)
        base = "/dev/shm";
    else if (freeBytes(KX_BINARY_DIR) >= 12 * gib)
        base = std::string(KX_BINARY_DIR) + "/tests/recordfile/tmp";
    else
        GTEST_SKIP() << "needs 8 GiB free in /dev/shm or 12 GiB in the build tree";
    TempDir dir(base);

    StreamSpec spec;
    const std::string source = elementaryStream(spec);
    const std::vector<Frame> video = cutVideo(source, spec.codec, 2, spec.width, spec.height);
    // The P frames of the first group carry filler data units (type 12), which decoders skip, so that
    // the second group lies past 4 GiB.
    const size_t fillerBytes = 185 * 1024 * 1024;
    std::vector<uint8_t> filler = {0, 0, 0, 1, 0x0C};
    // 185 MiB in each of the 24 P frames makes 4440 MiB, above the 4096 MiB where 32-bit offsets
    // end. The unit is its start code, type 12, bytes of 0xFF and a closing 0x80.
    filler.resize(5 + fillerBytes, 0xFF);
    filler.push_back(0x80);
    // The file crosses 4 GiB before frame 25, which must be a key frame so that decoding and
    // seeking can start there.
    ASSERT_EQ(video[25].type(), 'I');

    const std::string path = dir.file("large.mp4");
    {
        // The inner scope ends the writer's life before the size is taken, so that its tables are
        // on disk.
        kxplay::CKXMP4RecordFile file;
        ASSERT_EQ(file.Open(path.c_str(), false, nullptr, false, nullptr), 0);
        std::vector<uint8_t> frame;
        // Reserves room for the largest frame once; assigning the next frame to the vector then
        // reuses the memory instead of allocating 185 MiB again.
        frame.reserve(fillerBytes + 1024 * 1024);
        for (size_t i = 0; i < video.size(); ++i) {
            frame = video[i].bytes;
            if (i > 0 && i < 25) {
                frame.insert(frame.end(), filler.begin(), filler.end());
                __KX_FRAME_S__ head = video[i].head();
                head.FrameSize = uint32_t(frame.size() - KX_FRAME_HEAD_SIZE);
                // The head lies at the front of the frame's bytes and must state the enlarged
                // payload, or the filler would not belong to the frame.
                std::memcpy(frame.data(), &head, sizeof head);
            }
            int size = int(frame.size());
            ASSERT_EQ(file.WriteFrame(frame.data(), size), 0);
        }
    }
    ASSERT_GT(fileSize(path), 1ull << 32);
    std::vector<uint8_t> head(64);
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
        std::fclose(f);
    }
    const size_t mdat = 32; // after "ftyp" with the "avc1" brand
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, so it is read from
    // mdat + 8.
    EXPECT_EQ(be32(head, mdat), 1u) << "64-bit mdat size over the 16 leading bytes";
    EXPECT_EQ(std::string(head.begin() + mdat + 4, head.begin() + mdat + 8), "mdat");
    const uint64_t mdatSize = be64(head, mdat + 8);
    std::vector<uint8_t> moovHead(8);
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        // Reads the movie box alone, since the whole file would need more than 4 GiB of memory.
        // fseeko takes an off_t, which can hold a position that far out.
        ASSERT_EQ(fseeko(f, off_t(mdat + mdatSize), SEEK_SET), 0);
        ASSERT_EQ(std::fread(moovHead.data(), 1, 8, f), 8u);
        std::vector<uint8_t> moov(be32(moovHead, 0));
        ASSERT_GT(moov.size(), 8u);
        // The 8 header bytes were read before, so the rest goes in behind them and the vector's
        // first 8 bytes stay zero.
        ASSERT_EQ(std::fread(moov.data() + 8, 1, moov.size() - 8, f), moov.size() - 8);
        std::fclose(f);
        EXPECT_EQ(std::string(moovHead.begin() + 4, moovHead.end()), "moov") << "mdat size leads to moov";
        const std::string text(moov.begin(), moov.end());
        EXPECT_NE(text.find("co64"), std::string::npos);
        // One table replaces the other: a record with both kinds of chunk offsets for its single
        // track would be ambiguous.
        EXPECT_EQ(text.find("stco"), std::string::npos);
    }

    std::string out;
    ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,nb_frames", "-of",
                          "csv=p=0", path},
                         &out),
              0);
    EXPECT_EQ(out, "h264," + std::to_string(video.size()) + "\n");
    // The second group, read from past 4 GiB, decodes to the source's pictures.
    const std::vector<std::string> all = frameMd5(source, "0:v");
    ASSERT_EQ(all.size(), video.size());
    // Frame 25 is shown at 25 * 40 ms = 1.0 s, so the seek lands on the first picture past the
    // filler.
    EXPECT_EQ(frameMd5(path, "0:v", {"-ss", "1.0"}), std::vector<std::string>(all.begin() + 25, all.end()));

    kxplay::CKXMP4RecordFile reader;
    ASSERT_EQ(reader.Open(path.c_str(), true, nullptr, false, nullptr), 0);
    // Our reader has to reach the same place through its own seek. The first group is not
    // compared, as its frames were enlarged and differ from the source.
    ASSERT_EQ(reader.SeekByTime(video[25].time()), 0);
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 25; i < video.size(); ++i)
        expected.push_back(video[i].bytes);
    EXPECT_EQ(readAllFrames(reader), expected);
}
