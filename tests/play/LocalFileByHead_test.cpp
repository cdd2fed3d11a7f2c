// Local file play takes a record file by its head whatever its name, plays an MP4 cut short up to its last
// whole frame, and refuses what is no record file - at the start and when asked for the file's times.
#include "support/LocalFileFixtures.h"

#include "kxplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace kxtest;
using namespace std::chrono_literals;

constexpr uint64_t kStart = kLocalStart;

class LocalFileByHead : public LocalFileTest
{
protected:
    // Plays path to its end; the times of the pictures shown, or nothing when it did not open.
    std::vector<uint64_t> playToTheEnd(const std::string &path, uint64_t expectedLast)
    {
        LocalSink sink;
        PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
        EXPECT_TRUE(play);
        const PictureCallbackParam param = sink.param();
        KXPlayRegisterPictureCallback(play.get(), &param);
        KXPlaySetCallbackMessageEx(play.get(), &LocalSink::onMessage, &sink);
        const int opened = KXPlayOpenPlayFile(play.get(), path.c_str());
        EXPECT_EQ(opened, 0);
        if (opened != 0)
            return {};
        EXPECT_EQ(KXPlayStartPlay(play.get()), 0);
        EXPECT_TRUE(sink.waitForMessage(KXPLAY_MSG_STREAM_END, 60s)) << "the end of the file comes";
        EXPECT_TRUE(sink.waitFor(
            [&] { return !sink.pictures.empty() && sink.pictures.back() == expectedLast; }, 60s));
        KXPlayStopPlay(play.get());
        return sink.shown();
    }
};

std::vector<uint64_t> TimesOf(const std::vector<Frame> &frames, size_t count)
{
    std::vector<uint64_t> times;
    for (size_t i = 0; i < count; ++i)
        times.push_back(TimeOf(frames[i]));
    return times;
}

} // namespace

// A file of each format under the other formats' names, and under a name without an extension, opens in its
// own format: every picture is shown, its times are the file's.
TEST_F(LocalFileByHead, RenamedFilesPlayInTheirOwnFormat)
{
    const std::vector<Frame> frames = LocalStream(50, 25, kStart);
    const std::vector<uint64_t> all = TimesOf(frames, frames.size());
    struct Case
    {
        const char *written;
        const char *renamed;
    } const cases[] = {
        {"rec.kx", "private-as.mp4"}, {"rec.kx", "private-as.avi"}, {"rec.kx", "private-without-extension"},
        {"rec.mp4", "mp4-as.avi"},    {"rec.mp4", "mp4-as.kx"},     {"rec.avi", "avi-as.mp4"},
        {"rec.avi", "avi-as.kx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renamed);
        ASSERT_TRUE(WriteRecordFile(dir.file(c.written), frames));
        KXPlayGetFileInfoParam named{};
        std::snprintf(named.Path, sizeof named.Path, "%s", dir.file(c.written).c_str());
        ASSERT_EQ(KXPlayGetFileInfo(&named), 0);
        const std::string path = dir.file(c.renamed);
        ASSERT_EQ(std::rename(dir.file(c.written).c_str(), path.c_str()), 0);
        EXPECT_EQ(playToTheEnd(path, all.back()), all);

        // Its information is what it was under its own name.
        KXPlayGetFileInfoParam info{};
        std::snprintf(info.Path, sizeof info.Path, "%s", path.c_str());
        ASSERT_EQ(KXPlayGetFileInfo(&info), 0);
        EXPECT_EQ(info.BeginTime, all.front());
        EXPECT_EQ(info.BeginTime, named.BeginTime);
        EXPECT_EQ(info.EndTime, named.EndTime);
    }
}

// A recording cut at half its size (its index never written) plays every picture whose frame is wholly in
// the file, as ffprobe places the frames in the whole file, and then ends.
TEST_F(LocalFileByHead, Mp4CutShortPlaysUpToItsLastWholeFrame)
{
    const std::vector<Frame> frames = LocalStream(100, 25, kStart);
    const std::string whole = dir.file("whole.mp4");
    ASSERT_TRUE(WriteRecordFile(whole, frames));
    const CommandResult probe = RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                            "-show_entries", "packet=pos,size", "-of", "default", whole});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    const std::vector<uint8_t> bytes = ReadFileBytes(whole);
    // Where ffprobe places each frame: (pos, size).
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "[PACKET]")
            placed.emplace_back(0, 0);
        else if (line.rfind("pos=", 0) == 0 && !placed.empty())
            placed.back().first = std::stoull(line.substr(4));
        else if (line.rfind("size=", 0) == 0 && !placed.empty())
            placed.back().second = std::stoull(line.substr(5));
    }
    ASSERT_EQ(placed.size(), frames.size());
    for (const size_t cut : {bytes.size() / 2, bytes.size() / 5}) {
        SCOPED_TRACE(cut);
        size_t present = 0;
        for (const auto &p : placed)
            present += p.first + p.second <= cut;
        ASSERT_GT(present, 1u);
        ASSERT_LT(present, frames.size());

        const std::string path = dir.file("cut.mp4");
        ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))));
        const std::vector<uint64_t> expected = TimesOf(frames, present);
        EXPECT_EQ(playToTheEnd(path, expected.back()), expected);
    }
}

// What is no record file is refused by the start of local play and by the question for its times, with the
// reason's code; nothing hangs and the instance stays usable for a good file.
TEST_F(LocalFileByHead, WhatIsNoRecordFileIsRefused)
{
    ASSERT_TRUE(WriteFileBytes(dir.file("zeros.mp4"), std::vector<uint8_t>(256 * 1024, 0)));
    ASSERT_TRUE(WriteFileBytes(dir.file("zeros.kx"), std::vector<uint8_t>(4096, 0)));
    ASSERT_TRUE(WriteFileBytes(dir.file("empty.kx"), {}));
    ASSERT_EQ(mkdir(dir.file("folder.mp4").c_str(), 0700), 0);
    const std::vector<Frame> frames = LocalStream(25, 25, kStart);
    ASSERT_TRUE(WriteRecordFile(dir.file("good.kx"), frames));
    struct Case
    {
        const char *why;
        std::string path;
        int result;
    } const cases[] = {
        {"zeros named as MP4", dir.file("zeros.mp4"), -10},
        {"zeros named as private", dir.file("zeros.kx"), -10},
        {"empty", dir.file("empty.kx"), -10},
        {"a folder", dir.file("folder.mp4"), -11},
        {"the test's own folder", dir.path(), -11},
        {"missing", dir.file("missing.mp4"), -2},
    };
    PlayPtr play(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
    ASSERT_TRUE(play);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KXPlayOpenPlayFile(play.get(), c.path.c_str()), c.result);
        uint64_t begin = 1, end = 1;
        EXPECT_NE(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), 0);
        KXPlayGetFileInfoParam info{};
        std::snprintf(info.Path, sizeof info.Path, "%s", c.path.c_str());
        EXPECT_EQ(KXPlayGetFileInfo(&info), c.result);
        EXPECT_EQ(info.BeginTime, 0u);
        EXPECT_EQ(info.EndTime, 0u);
    }
    ASSERT_EQ(KXPlayOpenPlayFile(play.get(), dir.file("good.kx").c_str()), 0);
    uint64_t begin = 0, end = 0;
    EXPECT_EQ(KXPlayGetPlayFileTimeRange(play.get(), &begin, &end), 0);
    EXPECT_EQ(begin, TimeOf(frames.front()));
}
