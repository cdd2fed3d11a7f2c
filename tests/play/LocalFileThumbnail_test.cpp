// Thumbnails of local record files (kind 7): one picture per request, of the key frame the request's
// seek lands on and carrying that frame's time, compared with ffmpeg's decode of that frame.
#include "support/LocalFileFixtures.h"

#include "kxplay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

using namespace kxtest;

constexpr uint64_t kStart = kLocalStart;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

class LocalFileThumbnailChecks : public LocalFileTest
{
protected:
    /** Requests, served in order, get the pictures of their key frames with those frames' times. */
    void checkEachRequest(const std::vector<Frame> &frames);
};
using LocalFileThumbnail = LocalFileThumbnailChecks;

TEST_F(LocalFileThumbnail, EachRequestGetsThePictureOfItsKeyFrame)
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
        int keyFrame; // the picture expected, -1: none
    };
    const std::vector<Request> requests = {
        {TimeOf(frames[30]), 25},     {TimeOf(frames[35]), -1}, // same key frame: no picture
        {TimeOf(frames[40]), -1},     {TimeOf(frames[60]), 50},
        {kStart - 1000000, 0}, // before the first key frame: the first
        {TimeOf(frames[99]) + 1, 75},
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
        ASSERT_EQ(s.olderList ? OpenOlderList(thumbs.get(), {entry}) : KXPlayOpenPlayFile(thumbs.get(), path.c_str()),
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
            if (r.keyFrame >= 0) {
                expectedTimes.push_back(TimeOf(frames[size_t(r.keyFrame)]));
                expectedFrames.push_back(r.keyFrame);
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
            // A picture of another key frame is told apart.
            const uint8_t *other = reference.data() + size_t((expectedFrames[i] + 25) % 100) * pictureBytes;
            EXPECT_LT(Psnr(image.rgb.data(), other, pictureBytes), 30.0);
        }
    }
}

TEST_F(LocalFileThumbnail, ToolWritesOnePicturePerKeyFrameAsked)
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
        // 1.1 and 1.2 s land on the key frame at 1 s: one picture for both.
        const CommandResult r = RunCommand(
            {tool, "thumbs", path, "--at", "0,1.1,1.2,2.5", "--out", out.path(), "--format", c.format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("3 picture(s)"), std::string::npos) << r.out;
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(IdentifyImage(out.file("thumb-" + std::to_string(i) + "." + c.format)), c.identified);
    }
    EXPECT_EQ(RunCommand({tool, "thumbs", path, "--at", "1,x", "--out", dir.path()}).exitCode, 2);
    EXPECT_EQ(
        RunCommand({tool, "thumbs", dir.file("missing.avi"), "--at", "1", "--out", dir.path()}).exitCode, 1);
}

// The ten seconds of a ten-second file, each exactly on a key frame: ten pictures, each the key frame of
// its own second (not the one before), labelled with that frame's time. In every record format a
// picture's label is its own time: the content is ffmpeg's decode of the frame at that time. (MP4 seeks
// to the key frame at or after a time, so its seconds differ; only the label is checked there.)
TEST_F(LocalFileThumbnail, ToolPicturesAreTheKeyFramesAtTheirSecondsWithTheirOwnTimes)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    const std::vector<Frame> frames = LocalStream(250, 25, kStart);
    const std::string source = dir.file("source.h264");
    std::vector<uint8_t> bytes;
    for (const Frame &f : frames)
        bytes.insert(bytes.end(), f.begin() + KX_FRAME_HEAD_SIZE, f.end());
    ASSERT_TRUE(WriteFileBytes(source, bytes));
    const std::vector<uint8_t> reference = FfmpegDecode(source, "rgb24");
    const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
    ASSERT_EQ(reference.size(), frames.size() * pictureBytes);

    struct Case
    {
        const char *at;
        std::vector<int> seconds; // of the pictures expected from the key frame at or before each point
    } const cases[] = {
        {"0,1,2,3,4,5,6,7,8,9", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"0.5,2.999,3,3.5,9.96", {0, 2, 3, 9}}, // 3.5 lands on the key frame of 3 s again
    };
    for (const char *name : {"rec.kx", "rec.avi", "rec.mp4"}) {
        const std::string path = dir.file(name);
        const bool atOrBefore = std::strstr(name, ".mp4") == nullptr;
        ASSERT_TRUE(WriteRecordFile(path, frames)) << name;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + " at " + c.at);
            TempDir out;
            const CommandResult r = RunCommand({tool, "thumbs", path, "--at", c.at, "--out", out.path()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            if (atOrBefore) {
                std::string expected;
                for (size_t i = 0; i < c.seconds.size(); ++i) {
                    char line[64];
                    std::snprintf(line, sizeof line, "/thumb-%zu.png at %d.000 s\n", i + 1, c.seconds[i]);
                    expected += out.path() + line;
                }
                EXPECT_EQ(r.out, expected + std::to_string(c.seconds.size()) + " picture(s)\n");
            }
            std::istringstream lines(r.out);
            std::string line;
            int pictures = 0;
            while (std::getline(lines, line) && line.find(" at ") != std::string::npos) {
                SCOPED_TRACE(line);
                ++pictures;
                const double label = std::stod(line.substr(line.find(" at ") + 4));
                const size_t frame = size_t(label * 25 + 0.5);
                ASSERT_LT(frame, frames.size());
                DecodedImage image;
                std::string error;
                ASSERT_TRUE(ReadImageWithPil(out.file("thumb-" + std::to_string(pictures) + ".png"), image, &error))
                    << error;
                ASSERT_EQ(image.rgb.size(), pictureBytes);
                struct stat st;
                ASSERT_EQ(stat(out.file("thumb-" + std::to_string(pictures) + ".png").c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u) << "pictures are the user's only, like the recordings";
                EXPECT_GE(Psnr(image.rgb.data(), reference.data() + frame * pictureBytes, pictureBytes), 30.0);
                const size_t before = frame >= 25 ? frame - 25 : 225;
                EXPECT_LT(Psnr(image.rgb.data(), reference.data() + before * pictureBytes, pictureBytes), 30.0)
                    << "told apart from the key frame a second earlier";
            }
            EXPECT_GT(pictures, 0);
        }
    }
}

} // namespace
