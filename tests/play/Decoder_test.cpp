// Decoders, the decode wrapper, the H.265 kit and the stream reader, against ffmpeg's own decoding of
// streams encoded at test time.
#include "decoder/CElementaryStreamReader.h"
#include "decoder/CFFmpegDecoder.h"
#include "decoder/DecodeElementaryStream.h"
#include "decoder/VideoDecodeWrapper.h"
#include "render/PictureRecord.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"
#include "support/PlayLogCapture.h"

#include "kxplatform/HW265D.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

namespace {

using namespace kxtest;
using kxplay::VideoDecodeWrapper;

// Streams are encoded once per test process, on first use.
TempDir &Dir()
{
    static TempDir dir;
    return dir;
}

// The file name alone decides whether a stream is encoded again, so the spec is ignored once the
// file is there. A name must therefore stand for one spec throughout these tests, which is why the
// key frame every 10 frames variant is called "h264_gop10" and not "h264". An encoding failure
// throws, which ends the calling test.
std::string Stream(const std::string &name, const StreamSpec &spec)
{
    const std::string path = Dir().file(name + "." + StreamExtension(spec.codec));
    if (!std::filesystem::exists(path)) {
        std::string error;
        if (!MakeElementaryStream(spec, path, &error))
            throw std::runtime_error("ffmpeg could not make " + name + ": " + error);
    }
    return path;
}

// Tests that rely on the place of key frames or on a picture coming out at once pass gop and
// bframes themselves. With 20 frames, gop 10 and no B frames, the key frames are at index 0 and
// 10.
StreamSpec Spec(VideoCodec codec, int frames, int gop = 0, int bframes = -1)
{
    StreamSpec spec;
    spec.codec = codec;
    spec.frames = frames;
    spec.gop = gop;
    spec.bframes = bframes;
    return spec;
}

// Packs the planes without padding, Y then U then V, so the result can be compared byte for byte
// with raw ffmpeg output. Rows are copied one at a time because a stride may be wider than the
// picture. A 320 by 240 picture adds 76800 luma bytes and two times 19200 chroma bytes, 115200 in
// all.
void AppendI420(std::vector<uint8_t> &out, const __KX_DEC_FRAME_S__ &p)
{
    const uint32_t cw = kxplay::ChromaSize(p.Width);
    const uint32_t ch = kxplay::ChromaSize(p.Height);
    for (uint32_t y = 0; y < p.Height; ++y)
        out.insert(out.end(), p.Y + size_t(y) * p.YStride, p.Y + size_t(y) * p.YStride + p.Width);
    for (const uint8_t *plane : {p.U, p.V})
        for (uint32_t y = 0; y < ch; ++y)
            out.insert(out.end(), plane + size_t(y) * p.UVStride, plane + size_t(y) * p.UVStride + cw);
}

// The picture the decoder kit hands out, in the player's picture record.
__KX_DEC_FRAME_S__ KitPicture(const IH265DEC_OUTARGS &out)
{
    // The record is filled by position, so the values must stay in the order of its fields. Only
    // the plane pointers are taken over, not the pixels; callers copy the picture out before their
    // next call to the kit. U and V share one stride.
    return {out.pucOutYUV[0],
            out.pucOutYUV[1],
            out.pucOutYUV[2],
            nullptr,
            out.uiDecWidth,
            out.uiDecHeight,
            out.uiYStride,
            out.uiUVStride,
            0,
            0,
            0};
}

// Decodes frames through one wrapper, draining at the end; results per frame in `results`.
std::vector<uint8_t> DecodeFrames(VideoDecodeWrapper &wrapper, std::vector<Frame> &frames,
                                  std::vector<int> *results = nullptr)
{
    // Pictures are appended in the order the decoder gives them out, which with B frames need not
    // be the picture of the frame just passed in. The results have one entry per input frame;
    // drained pictures add none.
    std::vector<uint8_t> out;
    __KX_DEC_FRAME_S__ picture{};
    for (Frame &frame : frames) {
        // With true the decoder may hold pictures back and answer kDecodeNoPicture for a frame it
        // accepted. The still picture test passes false instead.
        const int ret = wrapper.DecodeVideoFrame(HeadOf(frame), &picture, true);
        if (results)
            results->push_back(ret);
        // The pixels are copied before the next call because the same picture record is filled
        // again for each frame.
        if (ret == kxplay::kDecodeOk)
            AppendI420(out, picture);
    }
    // Held back pictures come out one per call; the first result other than kDecodeOk ends the
    // loop. Without this step a stream with B frames would come out short of its last pictures.
    while (wrapper.DrainVideoFrame(&picture) == kxplay::kDecodeOk)
        AppendI420(out, picture);
    return out;
}

class Decoders : public ::testing::Test
{
protected:
    // Runs before each test of this fixture, so the decoding library is loaded before a wrapper is
    // used. Tests outside the fixture that decode with a wrapper have to make this call
    // themselves.
    void SetUp() override { kxplay::CFFmpegDecoder::LoadDll(nullptr); }
};

// Each row is cut into frames, labelled with its codec value, decoded through one wrapper and
// compared with ffmpeg's decoding of the same file. Rows with the same stream name share one file,
// so they differ only in the value that picks the decoder.
TEST_F(Decoders, MatchFfmpegForEveryCodecValue)
{
    struct Case
    {
        const char *why;
        const char *name;
        StreamSpec spec;
        const char *codec;
        int encodeType;
        bool exact; // byte-identical; otherwise at least 40 dB
    };
    // The 4:2:2 stream needs its own name, since Stream would otherwise hand back the 4:2:0 file
    // already made as "mjpeg".
    StreamSpec mjpeg422 = Spec(VideoCodec::Mjpeg, 12);
    mjpeg422.extraArgs = {"-pix_fmt", "yuvj422p"};
    const Case cases[] = {
        {"H.264 with B frames, codec 2", "h264", Spec(VideoCodec::H264, 40), "h264", 2, true},
        {"H.264 as codec 9 is codec 2", "h264", Spec(VideoCodec::H264, 40), "h264", 9, true},
        {"H.264 from the ONVIF client, codec 1", "h264", Spec(VideoCodec::H264, 40), "h264", 1, true},
        {"H.265 with B frames, codec 8", "h265", Spec(VideoCodec::H265, 40), "h265", 8, true},
        {"H.265 as codec 10 is codec 8", "h265", Spec(VideoCodec::H265, 40), "h265", 10, true},
        {"H.265 through the decoder kit, codec 7", "h265", Spec(VideoCodec::H265, 40), "h265", 7, true},
        {"Motion JPEG 4:2:0 full range, codec 4", "mjpeg", Spec(VideoCodec::Mjpeg, 12), "mjpeg", 4, false},
        {"Motion JPEG as codec 5", "mjpeg", Spec(VideoCodec::Mjpeg, 12), "mjpeg", 5, false},
        {"Motion JPEG 4:2:2 comes out 4:2:0", "mjpeg422", mjpeg422, "mjpeg", 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = Stream(c.name, c.spec);
        std::vector<Frame> frames = CutStream(path, c.codec, c.encodeType);
        ASSERT_EQ(frames.size(), size_t(c.spec.frames));
        VideoDecodeWrapper wrapper;
        std::vector<int> results;
        const std::vector<uint8_t> ours = DecodeFrames(wrapper, frames, &results);
        // kDecodeNoPicture is expected while the decoder waits to put B frames in display order.
        // kDecodeFailed on any frame of an undamaged stream is an error.
        for (int r : results)
            EXPECT_TRUE(r == kxplay::kDecodeOk || r == kxplay::kDecodeNoPicture) << r;
        const std::vector<uint8_t> reference = FfmpegDecode(path);
        ASSERT_FALSE(reference.empty());
        // The sizes must agree before the contents are compared. For the 40 frame streams at 320
        // by 240 that is 40 times 115200, or 4608000 bytes, so one lost or doubled picture shows
        // here and not as a poor PSNR.
        ASSERT_EQ(ours.size(), reference.size()) << "every picture, 4:2:0, at the stream's size";
        if (c.exact)
            EXPECT_TRUE(ours == reference) << "PSNR " << Psnr(ours, reference);
        else
            EXPECT_GE(Psnr(ours, reference), 40.0);
        // The decoder has to last for the whole stream, because a new one would start without the
        // reference pictures of the old one.
        EXPECT_EQ(wrapper.DecodersMade(), 1u);
    }
}

// Pictures handed on by reference (no copy of the pixels) keep their own pixels while the decoder goes
// on: what a renderer holds is the picture it was given, also when the decoder converts its pictures.
TEST_F(Decoders, PicturesHandedOnByReferenceOutliveLaterDecodes)
{
    struct Case
    {
        const char *why;
        const char *name;
        StreamSpec spec;
        const char *codec;
        bool exact;
    };
    StreamSpec mjpeg422 = Spec(VideoCodec::Mjpeg, 12);
    mjpeg422.extraArgs = {"-pix_fmt", "yuvj422p"};
    const Case cases[] = {
        {"H.264: the decoder's own frames", "h264", Spec(VideoCodec::H264, 40), "h264", true},
        {"Motion JPEG 4:2:2: converted pictures", "mjpeg422", mjpeg422, "mjpeg", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = Stream(c.name, c.spec);
        // Encode type 0 leaves the choice to the codec name. It cannot end up in the frame heads,
        // as frames with codec value 0 do not decode.
        std::vector<Frame> frames = CutStream(path, c.codec, 0);
        VideoDecodeWrapper wrapper;
        std::vector<__KX_PICTURE_S__ *> held;
        __KX_DEC_FRAME_S__ picture{};
        // Takes a reference on the wrapper's current picture and keeps it in a record, so it must
        // run straight after a successful decode or drain. The assertion leaves only the lambda,
        // not the test. The first frame's head serves for all records because only the Dec part is
        // read back.
        auto hold = [&] {
            void *ref = wrapper.RefPicture();
            ASSERT_NE(ref, nullptr);
            held.push_back(kxplay::ReferencePictureRecord(*HeadOf(frames.front()), picture, ref));
        };
        for (Frame &frame : frames) {
            if (wrapper.DecodeVideoFrame(HeadOf(frame), &picture, true) == kxplay::kDecodeOk)
                hold();
        }
        while (wrapper.DrainVideoFrame(&picture) == kxplay::kDecodeOk)
            hold();
        wrapper.Reset(); // the pictures outlive their decoder too
        std::vector<uint8_t> ours;
        // Pixels are read only now, after all decoding and the reset. Had the decoder reused a
        // held buffer, an early record would show the pixels of a later picture and the comparison
        // below would fail.
        for (__KX_PICTURE_S__ *record : held) {
            AppendI420(ours, record->Dec);
            // The record is freed after its picture is copied, since the planes in Dec belong to
            // the reference it holds.
            kxplay::FreePictureRecord(record);
        }
        const std::vector<uint8_t> reference = FfmpegDecode(path);
        ASSERT_EQ(ours.size(), reference.size());
        if (c.exact)
            EXPECT_TRUE(ours == reference) << "PSNR " << Psnr(ours, reference);
        else
            EXPECT_GE(Psnr(ours, reference), 40.0);
    }
}

// The check is made on the decoded output: the 8 pictures must come out complete, in display order
// and identical to ffmpeg's. At 1920 by 1080 each one is 3110400 bytes.
TEST_F(Decoders, KitRunsFrameThreadsOnLargeFastStreams)
{
    StreamSpec spec = Spec(VideoCodec::H265, 8);
    spec.width = 1920;
    spec.height = 1080;
    spec.extraArgs = {"-preset", "ultrafast"};
    const std::string path = Stream("h265_1080p", spec);
    std::vector<Frame> frames = CutStream(path, "h265", 7);
    ASSERT_EQ(frames.size(), 8u);
    VideoDecodeWrapper wrapper;
    EXPECT_TRUE(DecodeFrames(wrapper, frames) == FfmpegDecode(path));
}

// Splits each whole-picture frame into one frame per slice, the units before a slice going with it, as
// the ONVIF client delivers pictures; frame numbers run on per slice.
std::vector<Frame> OneFramePerSlice(std::vector<Frame> &pictures, bool hevc, int encodeType)
{
    std::vector<Frame> out;
    uint32_t number = 0;
    for (Frame &picture : pictures) {
        const __KX_FRAME_S__ *head = HeadOf(picture);
        const uint8_t *p = picture.data() + KX_FRAME_HEAD_SIZE;
        const size_t size = head->FrameSize;
        std::vector<size_t> starts;
        // Looking for the four-byte form alone is enough, because the stream reader leaves no
        // three-byte start codes inside the frames it cuts. The bound keeps p[i + 3] inside the
        // payload.
        for (size_t i = 0; i + 4 <= size; ++i)
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1)
                starts.push_back(i);
        // The end of the payload serves as one more start, so the last unit is closed like the
        // others. With starts 0, 30, 40 and 900 there are three units: 0 to 30, 30 to 40 and 40 to
        // 900.
        starts.push_back(size);
        std::vector<uint8_t> payload;
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            payload.insert(payload.end(), p + starts[k], p + starts[k + 1]);
            // The unit header is the byte right after the four-byte start code.
            const uint8_t nal = p[starts[k] + 4];
            // H.265 keeps the unit type in bits 1 to 6, and types 0 to 31 are slices: 0x26 gives
            // 19, a slice, while 0x40 gives 32, a parameter set. H.264 keeps it in the low five
            // bits, where 1 and 5 are slices: 0x65 gives 5, while 0x67 gives 7, a parameter set.
            const bool slice = hevc ? ((nal >> 1) & 0x3F) <= 31 : ((nal & 0x1F) == 1 || (nal & 0x1F) == 5);
            // Other units stay in the payload until a slice follows, so parameter sets travel with
            // the first slice of their picture. The payload starts empty for each picture, so
            // units behind its last slice go into no frame.
            if (!slice)
                continue;
            // Every slice takes over the frame type of its picture, and the numbers start at 1 and
            // rise by one. A gap in them would make the wrapper refuse frames until the next key
            // frame.
            out.push_back(MakeVideoFrame(head->FrameType, encodeType, ++number, payload, head->Video.Width,
                                         head->Video.Height));
            payload.clear();
        }
    }
    return out;
}

// The wrapper has to put the slices together again and give out each picture once. With four
// slices, 80 frames make 20 pictures, so at least 60 of the calls must answer kDecodeNoPicture.
TEST_F(Decoders, PictureSentAsOneFramePerSliceDecodesWhole)
{
    struct Case
    {
        const char *why;
        VideoCodec codec;
        const char *cut;
        int encodeType;
        std::vector<std::string> slices;
    };
    const Case cases[] = {
        {"H.264, four slices, codec 1", VideoCodec::H264, "h264", KX_ENC_H264_ONVIF, {"-x264-params", "slices=4"}},
        {"H.265, four slices, codec 7", VideoCodec::H265, "h265", KX_ENC_H265_KIT, {"-x265-params", "slices=4"}},
        {"H.265, one slice, codec 7", VideoCodec::H265, "h265", KX_ENC_H265_KIT, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StreamSpec spec = Spec(c.codec, 20, 10, 0);
        spec.extraArgs = c.slices;
        // The number of extra arguments is part of the name because the two H.265 rows use
        // different specs: "slices_h2652" has four slices per picture and "slices_h2650" has one.
        const std::string path = Stream(std::string("slices_") + c.cut + std::to_string(c.slices.size()), spec);
        std::vector<Frame> pictures = CutStream(path, c.cut);
        ASSERT_EQ(pictures.size(), 20u);
        std::vector<Frame> frames = OneFramePerSlice(pictures, c.codec == VideoCodec::H265, c.encodeType);
        // This also confirms that the encoder really made four slices per picture; otherwise the
        // test would pass without trying what it is meant to try.
        ASSERT_EQ(frames.size(), c.slices.empty() ? 20u : 80u);
        VideoDecodeWrapper wrapper;
        std::vector<int> results;
        const std::vector<uint8_t> ours = DecodeFrames(wrapper, frames, &results);
        for (int r : results)
            EXPECT_TRUE(r == kxplay::kDecodeOk || r == kxplay::kDecodeNoPicture) << r;
        const std::vector<uint8_t> reference = FfmpegDecode(path);
        ASSERT_EQ(ours.size(), reference.size()) << "every picture once";
        EXPECT_TRUE(ours == reference) << "PSNR " << Psnr(ours, reference);
    }
}

TEST_F(Decoders, RefuseWhatIsNotAVideoFrame)
{
    const std::string jpegPath = Stream("mjpeg", Spec(VideoCodec::Mjpeg, 12));
    std::vector<Frame> jpegs = CutStream(jpegPath, "mjpeg");
    const std::string h264Path = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    std::vector<Frame> h264 = CutStream(h264Path, "h264");

    Frame wrongTag = h264[0];
    // Differs from the real tag "KXFm" only in the case of the last letter, so the comparison of
    // the tag has to be exact.
    std::memcpy(wrongTag.data(), "KXFM", 4);
    Frame threeByteStart = h264[0];
    // Leaving out the first payload byte turns 00 00 00 01 into 00 00 01. The new payload is a
    // separate vector, so SetPayload does not read from the frame it is changing.
    SetPayload(threeByteStart,
               std::vector<uint8_t>(threeByteStart.begin() + KX_FRAME_HEAD_SIZE + 1, threeByteStart.end()));
    Frame empty = h264[0];
    SetPayload(empty, {});
    Frame jpegAsH264 = jpegs[0];
    // Only the label changes. The payload still opens with the JPEG marker FF D8, where H.264
    // needs a start code.
    HeadOf(jpegAsH264)->EncodeType = KX_ENC_H264;

    struct Case
    {
        const char *why;
        Frame frame;
        int expected;
    };
    const Case cases[] = {
        {"a block without the frame tag", wrongTag, kxplay::kDecodeFailed},
        {"H.264 opening with a three-byte start code", threeByteStart, kxplay::kDecodeFailed},
        {"a video frame without payload", empty, kxplay::kDecodeFailed},
        {"a JPEG labelled H.264", jpegAsH264, kxplay::kDecodeFailed},
        {"Motion JPEG needs no start code", jpegs[0], kxplay::kDecodeOk},
        {"a whole H.264 I frame", h264[0], kxplay::kDecodeOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets a new wrapper, so a refusal in one row cannot leave the next one waiting
        // for a key frame.
        VideoDecodeWrapper wrapper;
        Frame frame = c.frame;
        __KX_DEC_FRAME_S__ picture{};
        EXPECT_EQ(wrapper.DecodeVideoFrame(HeadOf(frame), &picture, true), c.expected);
    }
}

// Follows the wrapper through both ways of waiting for a key frame: at the start and after a
// missing number. Indexes start at 0 and frame numbers at 1, so f[3] is frame 4.
TEST_F(Decoders, AwaitKeyFrameAfterAGapInFrameNumbers)
{
    const std::string path = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    std::vector<Frame> f = CutStream(path, "h264");
    ASSERT_EQ(HeadOf(f[0])->FrameType, KX_FRAME_I);
    ASSERT_EQ(HeadOf(f[10])->FrameType, KX_FRAME_I);
    // A copy of the second key frame, relabelled as a V frame. Its payload can be decoded without
    // earlier pictures, so only the label decides whether the wrapper takes it while it is
    // waiting.
    Frame v = f[10];
    HeadOf(v)->FrameType = KX_FRAME_V;

    VideoDecodeWrapper wrapper;
    __KX_DEC_FRAME_S__ picture{};
    auto feed = [&](Frame &frame) { return wrapper.DecodeVideoFrame(HeadOf(frame), &picture, true); };
    EXPECT_EQ(feed(f[1]), kxplay::kDecodeFailed) << "a P frame first: no key frame seen yet";
    EXPECT_EQ(wrapper.DecodersMade(), 0u) << "refused before any decoder is made";
    EXPECT_EQ(feed(f[0]), kxplay::kDecodeOk);
    EXPECT_EQ(feed(f[1]), kxplay::kDecodeOk);
    EXPECT_EQ(feed(f[3]), kxplay::kDecodeFailed) << "frame 4 after frame 2";
    // Frames 5 to 10 follow one another without a gap and are refused all the same: once the
    // wrapper waits, numbers in order do not end the wait.
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(feed(f[i]), kxplay::kDecodeFailed) << "P frame " << i + 1 << " until the next key frame";
    EXPECT_EQ(feed(v), kxplay::kDecodeOk) << "a V frame is never refused";
    // Frame 12 is a P frame, so its success shows that the V frame, number 11, ended the wait and
    // counted as the frame before it.
    EXPECT_EQ(feed(f[11]), kxplay::kDecodeOk);
}

TEST_F(Decoders, DamagedFrameSkipsTheRestOfItsGroup)
{
    const std::string path = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    std::vector<Frame> f = CutStream(path, "h264");
    // Only the payload is replaced. The frame keeps its number, so the frames after it are refused
    // because of the failed decode and not because of a gap.
    SetPayload(f[2], UndecodableSlice(false, false));

    VideoDecodeWrapper wrapper;
    std::vector<int> results;
    DecodeFrames(wrapper, f, &results);
    ASSERT_EQ(results.size(), 20u);
    EXPECT_EQ(results[0], kxplay::kDecodeOk);
    EXPECT_EQ(results[1], kxplay::kDecodeOk);
    EXPECT_EQ(results[2], kxplay::kDecodeFailed) << "the damaged frame";
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(results[i], kxplay::kDecodeFailed) << "frame " << i + 1 << " waits for the key frame";
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(results[i], kxplay::kDecodeOk) << "frame " << i + 1 << " after the key frame";

    struct Case
    {
        const char *why;
        int encodeType;
    };
    for (const Case &c : {Case{"damaged I frame, FFmpeg H.264", 2}, Case{"damaged I frame, FFmpeg H.265", 8},
                          Case{"damaged I frame, H.265 kit", 7}}) {
        SCOPED_TRACE(c.why);
        VideoDecodeWrapper fresh;
        // The first argument is true for the H.265 values 8 and 7 and false for 2, so that the
        // payload fits the decoder it is sent to.
        Frame bad = MakeVideoFrame('I', c.encodeType, 1, UndecodableSlice(c.encodeType != 2, true));
        __KX_DEC_FRAME_S__ picture{};
        EXPECT_EQ(fresh.DecodeVideoFrame(HeadOf(bad), &picture, true), kxplay::kDecodeFailed);
    }
}

TEST_F(Decoders, LibavMessagesGoToThePlayersLogNotTheTerminal)
{
    const std::string path = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    std::vector<Frame> f = CutStream(path, "h264");
    // An undamaged stream may give libav nothing to say; the damaged frame makes it write a
    // message that can be looked for.
    SetPayload(f[2], UndecodableSlice(false, false));
    PlayLogCapture playLog;
    ASSERT_TRUE(playLog.opened());
    VideoDecodeWrapper wrapper;
    // The capture must start before the first decode and is ended by GetCapturedStderr, so the two
    // calls have to stay a pair around the decoding.
    testing::internal::CaptureStderr();
    DecodeFrames(wrapper, f, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the terminal sees nothing";
    EXPECT_NE(playLog.text().find("libav: "), std::string::npos) << playLog.text();
}

TEST_F(Decoders, CorruptedPayloadsNeverCrash)
{
    struct Case
    {
        const char *name;
        StreamSpec spec;
        const char *codec;
        int encodeType;
    };
    const Case cases[] = {
        {"h264", Spec(VideoCodec::H264, 40), "h264", 2},
        {"h265", Spec(VideoCodec::H265, 40), "h265", 8},
        {"h265", Spec(VideoCodec::H265, 40), "h265", 7},
        {"mjpeg", Spec(VideoCodec::Mjpeg, 12), "mjpeg", 4},
    };
    // The fixed seed gives the same damage on every run, so a failure can be repeated. The
    // generator runs on through all the rows, so adding or moving a row changes the damage in
    // those after it.
    std::mt19937 random(1234);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " codec " + std::to_string(c.encodeType));
        std::vector<Frame> frames = CutStream(Stream(c.name, c.spec), c.codec, c.encodeType);
        for (Frame &frame : frames) {
            const size_t payload = frame.size() - KX_FRAME_HEAD_SIZE;
            // The first four payload bytes are left alone, so that the start code survives and the
            // damage gets as far as the decoder. With a payload of 1000 bytes the offsets run from
            // 4 to 999. The mask lies between 1 and 255 and never 0, so each hit changes its byte.
            for (int k = 0; k < 8 && payload > 8; ++k)
                frame[KX_FRAME_HEAD_SIZE + 4 + random() % (payload - 4)] ^=
                    static_cast<uint8_t>(1 + random() % 255);
            // About one frame in four is also cut short. Of 1000 payload bytes between 4 and 999
            // are kept, so the start code remains and at least one byte is lost.
            if (random() % 4 == 0 && payload > 4) {
                const size_t kept = 4 + random() % (payload - 4);
                SetPayload(frame, std::vector<uint8_t>(frame.begin() + KX_FRAME_HEAD_SIZE,
                                                       frame.begin() + KX_FRAME_HEAD_SIZE + kept));
            }
        }
        VideoDecodeWrapper wrapper;
        std::vector<int> results;
        // The result of each call may be any of the three known values; what counts is that
        // decoding and the drain at the end return at all.
        DecodeFrames(wrapper, frames, &results);
        for (int r : results)
            EXPECT_TRUE(r == kxplay::kDecodeOk || r == kxplay::kDecodeFailed || r == kxplay::kDecodeNoPicture)
                << r;
    }
}

TEST_F(Decoders, UnknownCodecFailsEveryFrame)
{
    std::vector<Frame> f = CutStream(Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0)), "h264");
    for (int codec : {0, 3, 6, 11, 200}) {
        SCOPED_TRACE(codec);
        VideoDecodeWrapper wrapper;
        for (int i = 0; i < 3; ++i) {
            Frame frame = f[0];
            HeadOf(frame)->EncodeType = static_cast<uint8_t>(codec);
            __KX_DEC_FRAME_S__ picture{};
            EXPECT_EQ(wrapper.DecodeVideoFrame(HeadOf(frame), &picture, true), kxplay::kDecodeFailed);
        }
        EXPECT_EQ(wrapper.DecodersMade(), 1u) << "the decoder stays and tries again";
    }
}

TEST_F(Decoders, RenewDecoderWhenPictureSizeChanges)
{
    StreamSpec small = Spec(VideoCodec::H264, 10, 5, 0);
    small.width = 160;
    small.height = 120;
    const std::string first = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    const std::string second = Stream("h264_small", small);
    std::vector<Frame> frames = CutStream(first, "h264");
    std::vector<Frame> more = CutStream(second, "h264");
    // The second stream's numbers carry on from the first, whose last frame is 20: its frames
    // become 21, 22 and so on. The change of size is then the only break between the two streams.
    for (size_t i = 0; i < more.size(); ++i)
        HeadOf(more[i])->FrameNo = HeadOf(frames.back())->FrameNo + 1 + static_cast<uint32_t>(i);
    ASSERT_EQ(HeadOf(more[0])->Video.Width, 160);
    frames.insert(frames.end(), more.begin(), more.end());

    VideoDecodeWrapper wrapper;
    // The expected output is simply both decodings one after the other, so renewing the decoder
    // must not lose pictures from the end of the first stream or the start of the second.
    std::vector<uint8_t> expected = FfmpegDecode(first);
    const std::vector<uint8_t> tail = FfmpegDecode(second);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_TRUE(DecodeFrames(wrapper, frames) == expected);
    EXPECT_EQ(wrapper.DecodersMade(), 2u);
}

TEST_F(Decoders, CodecValuePairsShareOneDecoderWhileKitAndFfmpegDoNot)
{
    // With gop 1 every frame is a key frame, so a decoder made in the middle of the stream can
    // start at any frame. Otherwise the alternation of 7 and 8 could not give the full output.
    StreamSpec intra = Spec(VideoCodec::H265, 8, 1, 0);
    const std::string path = Stream("h265_intra", intra);
    struct Case
    {
        const char *why;
        int even, odd;
        unsigned decoders;
    };
    // The 8 frames alternate between the two values. With 8 and 10 the first decoder serves them
    // all; with 7 and 8 each of the 7 changes makes another one, which gives 8 in total.
    const Case cases[] = {
        {"8 and 10 alternate on one decoder", 8, 10, 1},
        {"7 and 8 alternate by renewing it", 7, 8, 8},
    };
    const std::vector<uint8_t> reference = FfmpegDecode(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<Frame> frames = CutStream(path, "h265");
        // The names even and odd refer to the position of the frame, not to the codec value.
        for (size_t i = 0; i < frames.size(); ++i)
            HeadOf(frames[i])->EncodeType = static_cast<uint8_t>(i % 2 ? c.odd : c.even);
        VideoDecodeWrapper wrapper;
        EXPECT_TRUE(DecodeFrames(wrapper, frames) == reference);
        EXPECT_EQ(wrapper.DecodersMade(), c.decoders);
    }
    // This stream has P frames, which need the pictures before them. Output equal to ffmpeg's is
    // possible only if frames labelled 2 and 9 reach the same decoder.
    std::vector<Frame> h264 = CutStream(Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0)), "h264");
    for (size_t i = 0; i < h264.size(); ++i)
        HeadOf(h264[i])->EncodeType = i % 2 ? KX_ENC_H264_ALT : KX_ENC_H264;
    VideoDecodeWrapper wrapper;
    EXPECT_TRUE(DecodeFrames(wrapper, h264) ==
                FfmpegDecode(Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0))));
    EXPECT_EQ(wrapper.DecodersMade(), 1u) << "2 and 9 alternate on one decoder";
}

TEST_F(Decoders, ResetAwaitsAKeyFrameAndANewDecoder)
{
    std::vector<Frame> f = CutStream(Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0)), "h264");
    VideoDecodeWrapper wrapper;
    __KX_DEC_FRAME_S__ picture{};
    ASSERT_EQ(wrapper.DecodeVideoFrame(HeadOf(f[0]), &picture, true), kxplay::kDecodeOk);
    wrapper.Reset();
    // Frame 2 follows frame 1 without a gap and would have been accepted before; only the reset
    // makes the wrapper refuse it.
    EXPECT_EQ(wrapper.DecodeVideoFrame(HeadOf(f[1]), &picture, true), kxplay::kDecodeFailed);
    EXPECT_EQ(wrapper.DecodeVideoFrame(HeadOf(f[0]), &picture, true), kxplay::kDecodeOk);
    // The count goes on across Reset: one decoder before it and one after. The refused P frame
    // made none.
    EXPECT_EQ(wrapper.DecodersMade(), 2u);
}

TEST_F(Decoders, SingleStillPictureDecodeGivesTheFramesOwnPicture)
{
    // With B frames the decoder holds pictures back; the still-picture path must still show this frame.
    const std::string path = Stream("h265", Spec(VideoCodec::H265, 40));
    std::vector<Frame> frames = CutStream(path, "h265", 7);
    VideoDecodeWrapper wrapper;
    __KX_DEC_FRAME_S__ picture{};
    // False asks for the picture of this very frame. With true, a stream with B frames could
    // answer kDecodeNoPicture here.
    ASSERT_EQ(wrapper.DecodeVideoFrame(HeadOf(frames[0]), &picture, false), kxplay::kDecodeOk);
    std::vector<uint8_t> ours;
    AppendI420(ours, picture);
    const std::vector<uint8_t> reference = FfmpegDecode(path);
    // The reference must be at least as long as our one picture, because std::equal reads that
    // many bytes from it without a check of its own.
    ASSERT_GE(reference.size(), ours.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin())) << "the first picture";
}

TEST(FFmpegDecoderLimits, HardwareDecodeLimitIsStoredNotNegative)
{
    // A negative limit comes back as 0; other values, up to INT_MAX, come back unchanged.
    EXPECT_EQ(kxplay::CFFmpegDecoder::SetMaxHardwareDecodeNumber(-5), 0);
    EXPECT_EQ(kxplay::CFFmpegDecoder::SetMaxHardwareDecodeNumber(3), 3);
    EXPECT_EQ(kxplay::CFFmpegDecoder::SetMaxHardwareDecodeNumber(INT_MAX), INT_MAX);
}

// ---- The H.265 kit's calls -------------------------------------------------------------------

struct KitMemory
{
    // The counters are static because the kit calls its allocator through plain function pointers
    // that have no object to count in. A test that checks them has to set them to 0 first.
    static int allocations;
    static int frees;
    // The kit's first argument is not used. Memory from here must go back through release, which
    // is why the kit is given the two functions as a pair.
    static void *alloc(uint32_t, uint32_t size)
    {
        ++allocations;
        return std::malloc(size);
    }
    static void release(uint32_t, void *p)
    {
        ++frees;
        std::free(p);
    }
};
int KitMemory::allocations = 0;
int KitMemory::frees = 0;

// Gives a set of parameters that the kit accepts; fields not named here stay 0. The refusal test
// changes one field at a time, so each refusal has one cause.
IHW265D_INIT_PARAM KitParams(int width, int height)
{
    IHW265D_INIT_PARAM p{};
    p.iMaxWidth = width;
    p.iMaxHeight = height;
    p.iMaxRefNum = 4;
    p.iMaxVPSNum = 16;
    p.iMaxSPSNum = 16;
    p.iMaxPPSNum = 64;
    p.iBitDepth = 8;
    p.MallocFxn = &KitMemory::alloc;
    p.FreeFxn = &KitMemory::release;
    return p;
}

TEST(HW265DKit, RefusesBadCreationParameters)
{
    struct Case
    {
        const char *why;
        IHW265D_INIT_PARAM param;
    };
    IHW265D_INIT_PARAM zeroWidth = KitParams(0, 240);
    IHW265D_INIT_PARAM tenBit = KitParams(320, 240);
    tenBit.iBitDepth = 10;
    IHW265D_INIT_PARAM decodeOrder = KitParams(320, 240);
    decodeOrder.eOutputOrder = IH265D_DECODE_ORDER;
    IHW265D_INIT_PARAM onlyMalloc = KitParams(320, 240);
    onlyMalloc.FreeFxn = nullptr;
    for (const Case &c : {Case{"width 0", zeroWidth}, Case{"10-bit", tenBit},
                          Case{"decode order", decodeOrder}, Case{"malloc without free", onlyMalloc}}) {
        SCOPED_TRACE(c.why);
        // The handle starts as a non-null value on purpose: finding nullptr afterwards proves that
        // a failed creation clears it.
        IH265DEC_HANDLE handle = reinterpret_cast<IH265DEC_HANDLE>(1);
        EXPECT_EQ(IHW265D_Create(&handle, &c.param), IHW265D_INVALID_ARGUMENT);
        EXPECT_EQ(handle, nullptr);
    }
    // Valid parameters are used here, so the missing place for the handle is the only reason to
    // refuse.
    IHW265D_INIT_PARAM ok = KitParams(320, 240);
    EXPECT_EQ(IHW265D_Create(nullptr, &ok), IHW265D_INVALID_ARGUMENT);
    EXPECT_EQ(IHW265D_Delete(nullptr), IHW265D_INVALID_ARGUMENT);
    IHWVIDEO_ALG_VERSION_STRU version{};
    EXPECT_EQ(IHW265D_GetVersion(&version), IHW265D_OK);
    EXPECT_NE(std::strstr(version.cVersionChar, "libavcodec"), nullptr);
}

TEST(HW265DKit, ReportsStatusConsumedBytesAndDrainsAtTheEnd)
{
    const std::string path = Stream("h265", Spec(VideoCodec::H265, 40));
    std::vector<Frame> frames = CutStream(path, "h265", 7);
    // Other tests in the same process use the same allocator, so the counters are set back before
    // this one relies on them.
    KitMemory::allocations = KitMemory::frees = 0;
    IHW265D_INIT_PARAM param = KitParams(320, 240);
    IH265DEC_HANDLE handle = nullptr;
    ASSERT_EQ(IHW265D_Create(&handle, &param), IHW265D_OK);
    EXPECT_EQ(KitMemory::allocations, 1) << "the decoder's own block comes from the caller's allocator";

    std::vector<uint8_t> decoded;
    int withheld = 0;
    for (int round = 0; round < 2; ++round) {
        // The second round feeds the stream again after the drain: the kit takes a new stream.
        decoded.clear();
        withheld = 0;
        for (Frame &frame : frames) {
            // The kit gets the bare stream, so the pointer skips the frame head, and FrameSize
            // counts the payload without that head.
            IH265DEC_INARGS in{KX_FRAME_HEAD_SIZE + frame.data(), HeadOf(frame)->FrameSize, 0};
            IH265DEC_OUTARGS out{};
            const int32_t ret = IHW265D_DecodeFrame(handle, &in, &out);
            ASSERT_TRUE(ret == IHW265D_OK || ret == IHW265D_NEED_MORE_BITS) << ret;
            // The whole input counts as used even when no picture comes out, so the caller has
            // nothing left over to send again.
            EXPECT_EQ(out.uiBytsConsumed, in.uiStreamLen);
            // The decode status, not the return value, tells whether the output holds a picture.
            if (out.eDecodeStatus == IH265D_GETDISPLAY) {
                AppendI420(decoded, KitPicture(out));
            } else {
                EXPECT_EQ(out.eDecodeStatus, IH265D_NEED_MORE_BITS);
                // Counts the input frames that gave no picture. The drain below takes one off for
                // each picture, so if 3 frames gave none, exactly 3 pictures have to follow to
                // reach 0.
                ++withheld;
            }
        }
        for (;;) {
            // An empty input asks for held back pictures, one per call. IH265D_NO_PICTURE then
            // says that none are left, and the same handle can take a stream from its start again.
            IH265DEC_INARGS in{nullptr, 0, 0};
            IH265DEC_OUTARGS out{};
            ASSERT_EQ(IHW265D_DecodeFrame(handle, &in, &out), IHW265D_OK);
            if (out.eDecodeStatus == IH265D_NO_PICTURE)
                break;
            ASSERT_EQ(out.eDecodeStatus, IH265D_GETDISPLAY);
            --withheld;
            AppendI420(decoded, KitPicture(out));
        }
        EXPECT_EQ(withheld, 0) << "every picture held back comes out at the end";
        EXPECT_TRUE(decoded == FfmpegDecode(path)) << "round " << round;
    }
    EXPECT_EQ(IHW265D_Delete(handle), IHW265D_OK);
    // One block was allocated at creation and one is freed by the deletion, with no further frees
    // during the two rounds.
    EXPECT_EQ(KitMemory::frees, 1);
}

TEST(HW265DKit, RefusesPicturesLargerThanItsMaximum)
{
    std::vector<Frame> frames = CutStream(Stream("h265", Spec(VideoCodec::H265, 40)), "h265", 7);
    // The maximum is half the width and height of the 320 by 240 stream. Creation succeeds because
    // the picture size is known only once the stream is read, so the refusal comes from the first
    // decode call.
    IHW265D_INIT_PARAM param = KitParams(160, 120);
    IH265DEC_HANDLE handle = nullptr;
    ASSERT_EQ(IHW265D_Create(&handle, &param), IHW265D_OK);
    IH265DEC_INARGS in{KX_FRAME_HEAD_SIZE + frames[0].data(), HeadOf(frames[0])->FrameSize, 0};
    IH265DEC_OUTARGS out{};
    EXPECT_EQ(IHW265D_DecodeAU(handle, &in, &out), IHW265D_UNSUPPORTED);
    EXPECT_EQ(out.pucOutYUV[0], nullptr);
    IHW265D_Delete(handle);
}

// ---- Cutting streams into frames -----------------------------------------------------------------

TEST(StreamReader, CutsAnnexBStreamsIntoAccessUnitsWithHeads)
{
    struct Case
    {
        const char *name;
        StreamSpec spec;
        const char *codec;
        int encodeType;
    };
    const Case cases[] = {
        {"h264", Spec(VideoCodec::H264, 40), "h264", KX_ENC_H264},
        {"h265", Spec(VideoCodec::H265, 40), "h265", KX_ENC_H265},
        {"mjpeg", Spec(VideoCodec::Mjpeg, 12), "mjpeg", KX_ENC_MJPEG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kxplay::CElementaryStreamReader::Codec codec;
        ASSERT_TRUE(kxplay::CElementaryStreamReader::CodecFromName(c.codec, codec));
        kxplay::CElementaryStreamReader::Options options;
        // A start time and a channel other than 0 make sure that the values in the frame heads
        // come from the options and are not left at zero.
        options.startTimeUs = 1000000;
        options.channel = 5;
        kxplay::CElementaryStreamReader reader(codec, options);
        ASSERT_TRUE(reader.Open(Stream(c.name, c.spec)));
        Frame frame;
        uint32_t n = 0;
        while (reader.NextFrame(frame)) {
            const __KX_FRAME_S__ *head = HeadOf(frame);
            EXPECT_EQ(std::memcmp(head->FrameTag, "KXFm", 4), 0);
            EXPECT_EQ(head->EncodeType, c.encodeType);
            EXPECT_EQ(head->Channel, 5);
            EXPECT_EQ(head->FrameNo, n + 1);
            EXPECT_EQ(head->FrameSize + KX_FRAME_HEAD_SIZE, frame.size());
            // At 25 frames per second the times are 40000 microseconds apart: the first frame is
            // at 1000000, and the third, with n equal to 2, at 1080000.
            EXPECT_EQ(head->Time, 1000000u + 40000u * n);
            EXPECT_EQ(head->Timestamp, head->Time);
            EXPECT_EQ(head->Video.Width, 320);
            EXPECT_EQ(head->Video.Height, 240);
            EXPECT_EQ(head->Video.FrameRate, 25);
            if (n == 0 || codec == kxplay::CElementaryStreamReader::Codec::Mjpeg) {
                EXPECT_EQ(head->FrameType, KX_FRAME_I);
            }
            if (codec != kxplay::CElementaryStreamReader::Codec::Mjpeg) {
                static const uint8_t start[4] = {0, 0, 0, 1};
                EXPECT_EQ(std::memcmp(frame.data() + KX_FRAME_HEAD_SIZE, start, 4), 0);
                // Record writers split units on 00 00 00 01: no three-byte start code may remain inside.
                const uint8_t *p = frame.data() + KX_FRAME_HEAD_SIZE;
                // A 00 00 01 is allowed only behind another 0, as part of the four-byte form.
                // Starting at 1 keeps p[i - 1] inside the payload and still accepts the opening
                // start code, found at i equal to 1 with p[0] equal to 0.
                for (size_t i = 1; i + 2 < head->FrameSize; ++i) {
                    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
                        ASSERT_EQ(p[i - 1], 0) << "three-byte start code at " << i << " of frame " << n;
                    }
                }
            }
            ++n;
        }
        // The count includes the last frame, which in H.264 and H.265 is closed by the end of the
        // file and not by a following start code.
        EXPECT_EQ(n, uint32_t(c.spec.frames));
        EXPECT_EQ(reader.FramesCut(), n);
    }
}

// Start codes and JPEG markers are split over several Feed calls here, so the reader has to
// recognise them across the borders of its input. Whole frames are compared, heads included.
TEST(StreamReader, FeedingByteByByteCutsTheSameFrames)
{
    const std::string path = Stream("h264", Spec(VideoCodec::H264, 40));
    const std::vector<Frame> whole = CutStream(path, "h264");
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    for (const char *codecName : {"h264", "mjpeg"}) {
        SCOPED_TRACE(codecName);
        const bool jpeg = std::strcmp(codecName, "mjpeg") == 0;
        const std::string source = jpeg ? Stream("mjpeg", Spec(VideoCodec::Mjpeg, 12)) : path;
        const std::vector<Frame> expected = jpeg ? CutStream(source, "mjpeg") : whole;
        const std::vector<uint8_t> data = jpeg ? ReadFileBytes(source) : bytes;
        kxplay::CElementaryStreamReader::Codec codec;
        kxplay::CElementaryStreamReader::CodecFromName(codecName, codec);
        kxplay::CElementaryStreamReader::Options options;
        // The start time is taken from the first expected frame, because the times are part of the
        // heads and would otherwise make equal frames differ.
        options.startTimeUs = HeadOf(const_cast<Frame &>(expected[0]))->Time;
        kxplay::CElementaryStreamReader reader(codec, options);
        std::vector<Frame> got;
        Frame frame;
        for (uint8_t b : data) {
            reader.Feed(&b, 1);
            // Complete frames are fetched after every byte. A false result here only means that
            // more input is needed.
            while (reader.NextFrame(frame))
                got.push_back(frame);
        }
        // Finish tells the reader that no more input follows, so it can release the last H.264
        // frame, which has no start code behind it.
        reader.Finish();
        while (reader.NextFrame(frame))
            got.push_back(frame);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == expected[i]) << "frame " << i;
    }
}

TEST(StreamReader, RewritesThreeByteStartCodes)
{
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    const std::string path = Stream("h264_gop10", Spec(VideoCodec::H264, 20, 10, 0));
    std::vector<Frame> frames = CutStream(path, "h264");
    std::vector<uint8_t> shortCodes;
    // Leaves out the head and the first zero of each frame, so only the start code that opens a
    // frame gets shorter. The reader must still find the same frame borders and write the
    // four-byte form again, without which the wrapper would refuse the frames.
    for (const Frame &f : frames)
        shortCodes.insert(shortCodes.end(), f.begin() + KX_FRAME_HEAD_SIZE + 1, f.end()); // 00 00 01 ...
    const std::string rewritten = Dir().file("short_start_codes.h264");
    ASSERT_TRUE(WriteFileBytes(rewritten, shortCodes));
    std::vector<Frame> cut = CutStream(rewritten, "h264");
    ASSERT_EQ(cut.size(), frames.size());
    VideoDecodeWrapper wrapper;
    EXPECT_TRUE(DecodeFrames(wrapper, cut) == FfmpegDecode(path));
}

// Input without frame boundaries (no start code, a picture that never ends) is refused at the network
// client's frame limit instead of being held in memory for ever.
TEST(StreamReader, RefusesFramesLongerThanTheFrameLimit)
{
    // One MiB more than the limit, so the reader meets the limit before it meets the end of the
    // file.
    const size_t junk = kxplay::CElementaryStreamReader::kMaxFrameBytes + (1u << 20);
    std::vector<uint8_t> neverEndingJpeg(junk, 0x42);
    // FF D8 opens a JPEG picture. The filler 0x42 never forms a marker, so the end of the image
    // does not come.
    neverEndingJpeg[0] = 0xFF;
    neverEndingJpeg[1] = 0xD8;
    struct Case
    {
        const char *why;
        kxplay::CElementaryStreamReader::Codec codec;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"H.264 of zeros", kxplay::CElementaryStreamReader::Codec::H264, std::vector<uint8_t>(junk, 0)},
        {"H.265 without a start code", kxplay::CElementaryStreamReader::Codec::H265,
         std::vector<uint8_t>(junk, 0x42)},
        {"a JPEG picture that never ends", kxplay::CElementaryStreamReader::Codec::Mjpeg, neverEndingJpeg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = Dir().file("junk.bin");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        kxplay::CElementaryStreamReader reader(c.codec);
        ASSERT_TRUE(reader.Open(path));
        Frame frame;
        EXPECT_FALSE(reader.NextFrame(frame));
        EXPECT_TRUE(reader.Failed());
        EXPECT_NE(reader.Error().find("16 MiB"), std::string::npos) << reader.Error();
        // A refusal is final: the reader does not search on behind the rejected bytes.
        EXPECT_FALSE(reader.NextFrame(frame)) << "nothing more once refused";
    }
}

TEST(StreamReader, JpegEndsOnlyAtItsOwnEndOfImage)
{
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    const std::string path = Stream("mjpeg", Spec(VideoCodec::Mjpeg, 12));
    std::vector<Frame> jpegs = CutStream(path, "mjpeg");
    ASSERT_EQ(jpegs.size(), 12u);
    const std::vector<uint8_t> first(jpegs[0].begin() + KX_FRAME_HEAD_SIZE, jpegs[0].end());
    const std::vector<uint8_t> second(jpegs[1].begin() + KX_FRAME_HEAD_SIZE, jpegs[1].end());

    // An APP1 segment carrying a whole thumbnail JPEG (with its own end-of-image marker).
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    // The second picture serves as the thumbnail, so a reader that stops at the first end-of-image
    // marker would cut the outer picture inside this segment.
    app1.insert(app1.end(), second.begin(), second.end());
    // The segment length counts its own two bytes but not the two of the marker, and it is stored
    // high byte first. With 9010 bytes in app1 it is 9008, written as 0x23 0x30. It has to fit
    // into 16 bits.
    const size_t segment = app1.size() - 2;
    app1[2] = static_cast<uint8_t>(segment >> 8);
    app1[3] = static_cast<uint8_t>(segment);
    // The segment goes right behind the two-byte start-of-image marker, and the rest of the first
    // picture follows unchanged.
    std::vector<uint8_t> withThumbnail(first.begin(), first.begin() + 2);
    withThumbnail.insert(withThumbnail.end(), app1.begin(), app1.end());
    withThumbnail.insert(withThumbnail.end(), first.begin() + 2, first.end());

    const std::vector<uint8_t> junk = {'j', 'u', 'n', 'k'};
    const std::vector<uint8_t> between = {0x00, 0x13, 0x37}; // bytes between pictures
    // The last 100 bytes include the end-of-image marker, so only the end of the file closes this
    // picture.
    const std::vector<uint8_t> cutShort(second.begin(),
                                        second.end() - 100); // the stream ends inside a picture
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t> *part : std::initializer_list<const std::vector<uint8_t> *>{
             &junk, &withThumbnail, &between, &first, &cutShort})
        stream.insert(stream.end(), part->begin(), part->end());
    const std::string file = Dir().file("thumbnail.mjpeg");
    ASSERT_TRUE(WriteFileBytes(file, stream));

    std::vector<Frame> cut = CutStream(file, "mjpeg");
    // Three frames are expected: the picture with its thumbnail in one piece, the plain first
    // picture, and the one cut short. The bytes before and between the pictures belong to none of
    // them.
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_TRUE(std::vector<uint8_t>(cut[0].begin() + KX_FRAME_HEAD_SIZE, cut[0].end()) == withThumbnail);
    EXPECT_TRUE(std::vector<uint8_t>(cut[1].begin() + KX_FRAME_HEAD_SIZE, cut[1].end()) == first);
    EXPECT_EQ(cut[2].size() - KX_FRAME_HEAD_SIZE, second.size() - 100);
    VideoDecodeWrapper wrapper;
    __KX_DEC_FRAME_S__ picture{};
    EXPECT_EQ(wrapper.DecodeVideoFrame(HeadOf(cut[0]), &picture, true), kxplay::kDecodeOk);
    EXPECT_EQ(picture.Width, 320u);
    // How much of an incomplete picture the decoder accepts is left open, so both success and
    // failure will do.
    const int last = wrapper.DecodeVideoFrame(HeadOf(cut[2]), &picture, true);
    EXPECT_TRUE(last == kxplay::kDecodeOk || last == kxplay::kDecodeFailed) << last;
}

// ---- kxplay-tool decode ---------------------------------------------------------------------------

TEST(KxplayToolDecode, WritesWhatFfmpegDecodes)
{
    struct Case
    {
        const char *why;
        const char *name;
        StreamSpec spec;
        std::vector<std::string> options;
        bool exact;
    };
    const Case cases[] = {
        {"H.264", "h264", Spec(VideoCodec::H264, 40), {"--codec", "h264"}, true},
        {"H.265", "h265", Spec(VideoCodec::H265, 40), {"--codec", "h265"}, true},
        {"H.265 through the kit",
         "h265",
         Spec(VideoCodec::H265, 40),
         {"--codec", "h265", "--encode-type", "7"},
         true},
        {"Motion JPEG", "mjpeg", Spec(VideoCodec::Mjpeg, 12), {"--codec", "mjpeg"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string in = Stream(c.name, c.spec);
        // The two H.265 rows write to the same output file, one after the other. Each row reads
        // its output back before the next one runs.
        const std::string out = Dir().file(std::string(c.name) + "_tool.yuv");
        std::vector<std::string> argv = {BuiltProgram("tools/kxplay-tool/kxplay-tool"), "decode"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {in, out});
        const CommandResult r = RunCommand(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<uint8_t> ours = ReadFileBytes(out);
        const std::vector<uint8_t> reference = FfmpegDecode(in);
        // Comparing sizes first shows whether the tool also wrote the pictures held back until the
        // end of the stream.
        ASSERT_EQ(ours.size(), reference.size());
        if (c.exact)
            EXPECT_TRUE(ours == reference);
        else
            EXPECT_GE(Psnr(ours, reference), 40.0);
    }
}

TEST(KxplayToolDecode, ReportsBadArgumentsAndUndecodableInput)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    const std::string out = Dir().file("bad.yuv");
    const std::string garbage = Dir().file("garbage.h264");
    // 4096 bytes of 0x42 contain no start code and stay far below the frame limit, so this input
    // fails because nothing in it decodes and not because a frame is too long.
    ASSERT_TRUE(WriteFileBytes(garbage, std::vector<uint8_t>(4096, 0x42)));
    struct Case
    {
        const char *why;
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 2 stands for a command line the tool cannot use, and 1 for a proper command that
    // fails while running.
    const Case cases[] = {
        {"unknown codec", {"decode", "--codec", "vp9", garbage, out}, 2},
        {"no output path", {"decode", "--codec", "h264", garbage}, 2},
        {"missing input", {"decode", "--codec", "h264", Dir().file("none.h264"), out}, 1},
        {"nothing decodes", {"decode", "--codec", "h264", garbage, out}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunCommand(argv).exitCode, c.exitCode);
    }
}

// The tool stops on input without frame boundaries, with a message and a failure exit, instead of growing
// without bound.
TEST(KxplayToolDecode, RefusesInputWithoutFrameBoundaries)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    const std::string zeros = Dir().file("zeros.h264");
    // The file is 65536 bytes longer than the limit and holds only zeros. A start code needs a 1
    // after its zeros, so no frame can begin.
    ASSERT_TRUE(WriteFileBytes(zeros, std::vector<uint8_t>(kxplay::CElementaryStreamReader::kMaxFrameBytes + 65536, 0)));
    const CommandResult result = RunCommand({tool, "decode", "--codec", "h264", zeros, Dir().file("zeros.yuv")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("16 MiB"), std::string::npos) << result.err;
}

} // namespace
