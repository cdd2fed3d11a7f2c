#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

#include "RecordHelpers.h"

using namespace kxtest;

namespace {

std::string toolPath()
{
#ifdef KXPLAY_TOOL
    struct stat st;
    if (stat(KXPLAY_TOOL, &st) == 0)
        return KXPLAY_TOOL;
#endif
    return {};
}

} // namespace

TEST(KxplayTool, ConvertsBetweenFormatsAndDumpsTheFrames)
{
    const std::string tool = toolPath();
    if (tool.empty())
        GTEST_SKIP() << "kxplay-tool is not built";
    StreamSpec spec;
    const std::vector<Frame> frames = interleave(
        cutVideo(elementaryStream(spec), spec.codec, 2, spec.width, spec.height), cutAlaw(alawStream(2)));
    TempDir dir;
    const std::string first = dir.file("a.kx"), mp4 = dir.file("b.mp4"), back = dir.file("c.kx");
    writeRecord(first, frames);
    std::string out;
    ASSERT_EQ(runProgram({tool, "convert", first, mp4}, &out), 0);
    EXPECT_EQ(out, std::to_string(frames.size()) + " frames copied\n");
    ASSERT_EQ(runProgram({tool, "convert", mp4, back}), 0);
    auto file = openRecord(back);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAllFrames(*file), frameBytes(frames));
    EXPECT_EQ(probeStream(mp4, "v:0", "codec_name"), "h264");

    out.clear();
    ASSERT_EQ(runProgram({tool, "dump", mp4}, &out), 0);
    std::istringstream lines(out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_EQ(rows.size(), frames.size() + 3) << out;
    EXPECT_EQ(rows.front().rfind("time range 2023-11-14 22:13:20.000000", 0), 0u) << rows.front();
    // Each row: frame number, type, codec, frame number, time, UTC date and time, size.
    for (size_t i = 0; i < frames.size(); ++i) {
        std::istringstream cells(rows[i + 2]);
        size_t index = 0;
        std::string type, date, clock;
        unsigned codec = 0, number = 0, size = 0;
        uint64_t time = 0;
        cells >> index >> type >> codec >> number >> time >> date >> clock >> size;
        const __KX_FRAME_S__ head = frames[i].head();
        EXPECT_EQ(index, i);
        EXPECT_EQ(type, std::string(1, frames[i].type()));
        EXPECT_EQ(time, head.Time);
        EXPECT_EQ(size, head.FrameSize);
    }
    EXPECT_EQ(rows.back().rfind(std::to_string(frames.size()) + " frames", 0), 0u);

    EXPECT_EQ(runProgram({tool, "dump", dir.file("nodot")}), 1);
    EXPECT_EQ(runProgram({tool, "convert", first, dir.file("missing/x.mp4")}), 1);
    EXPECT_EQ(runProgram({tool, "convert", first}), 2);
}
