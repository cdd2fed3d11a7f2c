// Thumbnails of local record files (kind 7): one picture per request, the one shown at the requested
// time (decoded from the key frame at or before it), compared with ffmpeg's picture at that time.
#include "support/LocalFileFixtures.h"

#include "kxplay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

namespace {

using namespace kxtest;

constexpr uint64_t kStart = kLocalStart;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

class LocalFileThumbnailChecks : public LocalFileTest
{
protected:
    /** Requests, served in order, get the pictures shown at their times, with those times. */
    void checkEachRequest(const std::vector<Frame> &frames);
};
using LocalFileThumbnail = LocalFileThumbnailChecks;

TEST_F(LocalFileThumbnail, EachRequestGetsThePictureShownAtItsTime)
{
    struct Stream
    {
        const char *why;
        std::vector<Frame> frames;
    } const streams[] = {{"without B frames", LocalStream(100, 25, kStart)},
                         {"with B frames, held back by the decoder", LocalStream(100, 25, kStart, 3)}};
    for (const Stream &stream : streams) {
        SCOPED_TRACE(stream.why);
        checkEachRequest(stream.frames);
    }
}

void LocalFileThumbnailChecks::checkEachRequest(const std::vector<Frame> &frames)
{
    const std::string source = dir.file("source.h264");
    std::vector<uint8_t> bytes;
    for (const Frame &f : frames)
        bytes.insert(bytes.end(), f.begin() + KX_FRAME_HEAD_SIZE, f.end());
    ASSERT_TRUE(WriteFileBytes(source, bytes));
    const std::vector<uint8_t> reference = FfmpegDecode(source, "rgb24");
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(reference.size(), frames.size() * pictureBytes);

    struct Request
    {
        uint64_t time;
        int frame; // the picture expected: the first frame at or after the time; -1: none
    };
    // Key frames every 25 frames; 30, 35 and 40 lie between those of 25 and 50.
    const std::vector<Request> requests = {
        {TimeOf(frames[30]), 30},     {TimeOf(frames[35]), 35}, {TimeOf(frames[40]), 40},
        {TimeOf(frames[60]), 60},     {TimeOf(frames[35]), 35}, // asked again after a later time
        {TimeOf(frames[30]) + 1, 31},                           // between two frames: the next one
        {kStart - 1000000, 0},                                  // before the first frame: the first
        {TimeOf(frames[99]) + 1, -1},                           // past the last frame: none
    };
    struct Source
    {
        const char *name;
        bool olderList; // opened as a one-entry list of the older layout
    } const sources[] = {{"rec.kx", false}, {"rec.avi", false}, {"rec.avi", true}};
    for (const Source &s : sources) {
        SCOPED_TRACE(std::string(s.name) + (s.olderList ? " in an older list" : ""));
        const std::string path = dir.file(s.name);
        ASSERT_TRUE(WriteRecordFile(path, frames));
        PlayPtr thumbs(KXPlayCreatePlayInstance(KXPLAY_KIND_FILE_THUMBNAIL));
        ASSERT_TRUE(thumbs);
        EXPECT_EQ(KXPlayStartPlay(thumbs.get()), -1) << "no file open";
        KXPlayFileListEntry entry{};
        std::snprintf(entry.Path, sizeof entry.Path, "%s", path.c_str());
        ASSERT_EQ(s.olderList ? OpenOlderList(thumbs.get(), {entry})
                              : KXPlayOpenPlayFile(thumbs.get(), path.c_str()),
                  0);
        LocalSink sink;
        ASSERT_EQ(KXPlaySetCapturePictureCallback(thumbs.get(), 1, &LocalSink::onCapture, &sink), 0);
        // Requests made before the start wait for it; the stop serves every queued one first.
        for (const Request &r : requests)
            ASSERT_EQ(KXPlaySetCurPlayedTime(thumbs.get(), r.time), 0);
        ASSERT_EQ(KXPlayStartPlay(thumbs.get()), 0);
        ASSERT_EQ(KXPlayStopPlay(thumbs.get()), 0);

        std::vector<uint64_t> expectedTimes;
        std::vector<int> expectedFrames;
        for (const Request &r : requests) {
            if (r.frame >= 0) {
                expectedTimes.push_back(r.time);
                expectedFrames.push_back(r.frame);
            }
        }
        ASSERT_EQ(sink.imageTimes, expectedTimes);
        for (size_t i = 0; i < sink.images.size(); ++i) {
            SCOPED_TRACE(expectedFrames[i]);
            const std::string png = dir.file("thumb.png");
            ASSERT_TRUE(
                WriteFileBytes(png, std::vector<uint8_t>(sink.images[i].begin(), sink.images[i].end())));
            DecodedImage image;
            std::string error;
            ASSERT_TRUE(ReadImageWithPil(png, image, &error)) << error;
            ASSERT_EQ(image.format, "PNG");
            ASSERT_EQ(image.width, kWidth);
            ASSERT_EQ(image.height, kHeight);
            const uint8_t *expected = reference.data() + size_t(expectedFrames[i]) * pictureBytes;
            EXPECT_GE(Psnr(image.rgb.data(), expected, pictureBytes), 30.0);
            // Told apart from another key frame's picture and, between key frames, from that of the key
            // frame before.
            const uint8_t *other = reference.data() + size_t((expectedFrames[i] + 25) % 100) * pictureBytes;
            EXPECT_LT(Psnr(image.rgb.data(), other, pictureBytes), 30.0);
            if (expectedFrames[i] % 25 >= 5) {
                const uint8_t *key = reference.data() + size_t(expectedFrames[i] / 25 * 25) * pictureBytes;
                EXPECT_LT(Psnr(image.rgb.data(), key, pictureBytes), 30.0);
            }
        }
    }
}

TEST_F(LocalFileThumbnail, ToolWritesOnePicturePerPointInEachFormat)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    const std::string path = dir.file("rec.avi");
    ASSERT_TRUE(WriteRecordFile(path, LocalStream(100, 25, kStart)));
    struct Case
    {
        const char *format;
        const char *identified;
    } const cases[] = {{"png", "PNG 160 120"}, {"jpg", "JPEG 160 120"}, {"bmp", "BMP3 160 120"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        TempDir out;
        // 1.1 and 1.2 s follow the key frame at 1 s: each has a picture of its own.
        const CommandResult r = RunCommand(
            {tool, "thumbs", path, "--at", "0,1.1,1.2,2.5", "--out", out.path(), "--format", c.format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("4 picture(s)"), std::string::npos) << r.out;
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(IdentifyImage(out.file("thumb-" + std::to_string(i) + "." + c.format)), c.identified);
    }
    EXPECT_EQ(RunCommand({tool, "thumbs", path, "--at", "1,x", "--out", dir.path()}).exitCode, 2);
    EXPECT_EQ(
        RunCommand({tool, "thumbs", dir.file("missing.avi"), "--at", "1", "--out", dir.path()}).exitCode, 1);
}

// A real clip made by ffmpeg (a seconds counter and a moving gradient, 10 fps, a key frame every 2 s),
// cut into frames and stored in each record format: the picture the tool writes for a point, in whatever
// order the points come, is ffmpeg's picture at that point of the clip (an accurate seek). A point past
// the end gets no picture; it is named and the exit status says so, while the others are still written.
struct Clip
{
    const char *why;
    int bframes;
};
void PrintTo(const Clip &c, std::ostream *out)
{
    *out << c.why;
}
class ToolThumbnails : public LocalFileTest, public ::testing::WithParamInterface<Clip>
{
};
INSTANTIATE_TEST_SUITE_P(LocalFileThumbnail, ToolThumbnails,
                         ::testing::Values(Clip{"without B frames", 0},
                                           Clip{"with B frames, reordered by the decoder", 2}),
                         [](const ::testing::TestParamInfo<Clip> &info) {
                             return info.param.bframes ? std::string("WithBFrames")
                                                       : std::string("WithoutBFrames");
                         });

TEST_P(ToolThumbnails, PicturesAreThoseAtTheirPoints)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    constexpr int kFps = 10;
    constexpr int kFrames = 100;
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
    struct Case
    {
        const char *at;
        std::vector<double> points;
        std::vector<double> missing; // past the end
    } const cases[] = {
        {"1", {1}, {}},     // between the key frames at 0 and 2 s
        {"3", {3}, {}},     // between 2 and 4 s
        {"2.5", {2.5}, {}}, // in the same span, not on a whole second
        {"3,9,57,1,2,2.5", {3, 9, 57, 1, 2, 2.5}, {57}},
    };
    const Clip &clip = GetParam();
    SCOPED_TRACE(clip.why);
    const std::string mp4 = dir.file("clip" + std::to_string(clip.bframes) + ".mp4");
    const std::string annexB = dir.file("clip" + std::to_string(clip.bframes) + ".h264");
    CommandResult made = RunCommand({"ffmpeg",
                                     "-hide_banner",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=160x120:rate=" + std::to_string(kFps),
                                     "-frames:v",
                                     std::to_string(kFrames),
                                     "-c:v",
                                     "libx264",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-g",
                                     std::to_string(2 * kFps),
                                     "-sc_threshold",
                                     "0",
                                     "-bf",
                                     std::to_string(clip.bframes),
                                     mp4});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    made = RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", mp4, "-c",
                       "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", annexB});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<Frame> frames = CutStream(annexB, "h264");
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (size_t i = 0; i < frames.size(); ++i) {
        __KX_FRAME_S__ *head = HeadOf(frames[i]);
        head->Time = head->Timestamp = kStart + i * (1000000 / kFps);
        head->FrameNo = uint32_t(i);
        head->Video.FrameRate = kFps;
    }

    // ffmpeg's own picture at a second of its clip.
    std::map<double, std::vector<uint8_t>> reference;
    auto pictureAt = [&](double second) -> const std::vector<uint8_t> & {
        std::vector<uint8_t> &picture = reference[second];
        if (picture.empty()) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", second);
            const CommandResult r =
                RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-ss", text, "-i",
                            mp4, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
            picture.assign(r.out.begin(), r.out.end());
        }
        return picture;
    };
    // The fixture shows the fault: between key frames, the picture at a point is not that of either
    // key frame around it.
    for (double second : {1.0, 2.5, 3.0, 9.0}) {
        SCOPED_TRACE(second);
        ASSERT_EQ(pictureAt(second).size(), pictureBytes);
        const double before = 2 * std::floor(second / 2);
        EXPECT_LT(Psnr(pictureAt(second), pictureAt(before)), 30.0);
        if (before + 2 < kFrames / kFps) {
            EXPECT_LT(Psnr(pictureAt(second), pictureAt(before + 2)), 30.0);
        }
    }

    for (const char *name : {"rec.kx", "rec.avi", "rec.mp4"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(WriteRecordFile(path, frames)) << name;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " at " + c.at);
            TempDir out;
            const CommandResult r = RunCommand({tool, "thumbs", path, "--at", c.at, "--out", out.path()});
            EXPECT_EQ(r.exitCode, c.missing.empty() ? 0 : 1) << r.err;
            std::string expectedErr;
            for (double second : c.missing) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "kxplay-tool: no picture at %.3f s: past the end of the recording\n", second);
                expectedErr += line;
            }
            EXPECT_EQ(r.err, expectedErr);
            size_t written = 0;
            for (size_t i = 0; i < c.points.size(); ++i) {
                const double second = c.points[i];
                SCOPED_TRACE(second);
                const std::string file = out.file("thumb-" + std::to_string(i + 1) + ".png");
                char line[64];
                std::snprintf(line, sizeof line, "/thumb-%zu.png at %.3f s\n", i + 1, second);
                const bool past = std::find(c.missing.begin(), c.missing.end(), second) != c.missing.end();
                struct stat st;
                if (past) {
                    EXPECT_NE(stat(file.c_str(), &st), 0) << "no picture past the end";
                    EXPECT_EQ(r.out.find(line), std::string::npos) << r.out;
                    continue;
                }
                ++written;
                EXPECT_NE(r.out.find(out.path() + line), std::string::npos) << r.out;
                DecodedImage image;
                std::string error;
                ASSERT_TRUE(ReadImageWithPil(file, image, &error)) << error;
                ASSERT_EQ(image.rgb.size(), pictureBytes);
                EXPECT_GE(Psnr(image.rgb, pictureAt(second)), 30.0);
                ASSERT_EQ(stat(file.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u) << "pictures are the user's only, like the recordings";
            }
            EXPECT_NE(r.out.find(std::to_string(written) + " picture(s)\n"), std::string::npos) << r.out;
        }
    }
}

} // namespace
