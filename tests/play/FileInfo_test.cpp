// The file-information query against record files made by kxplay-tool and by the record-file writer: the
// time range the tool's dump shows, the information block of a private file, and refusals.
#include "kxplay.h"

#include "RecordFileFactory.h"
#include "support/FrameBuilder.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kxtest;

const std::string &Tool()
{
    static const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    return tool;
}

// What `kxplay-tool dump` shows: its first line (the reader's time range, as UTC text) and its frame rows.
struct Dumped
{
    std::string rangeLine;
    size_t frames = 0;
};

bool Dump(const std::string &path, Dumped &dumped)
{
    const CommandResult dump = RunCommand({Tool(), "dump", path});
    if (dump.exitCode != 0)
        return false;
    std::istringstream lines(dump.out);
    std::string line;
    std::getline(lines, dumped.rangeLine);
    std::getline(lines, line); // column names
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        size_t index = 0;
        std::string type;
        unsigned codec = 0, number = 0;
        uint64_t time = 0;
        if (!(cells >> index >> type >> codec >> number >> time))
            break; // the closing count
        ++dumped.frames;
    }
    return true;
}

std::string UtcText(uint64_t micros)
{
    const time_t seconds = time_t(micros / 1000000);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06u", unsigned(micros % 1000000));
    return text;
}

// An H.264 stream of `frames` pictures with a key frame every 10, written into dir.
std::string MakeStream(const TempDir &dir, int frames)
{
    StreamSpec spec;
    spec.frames = frames;
    spec.gop = 10;
    spec.extraArgs = {"-sc_threshold", "0"}; // key frames exactly every gop pictures
    const std::string path = dir.file("in.h264");
    return MakeElementaryStream(spec, path) ? path : std::string();
}

KXPlayGetFileInfoParam InfoParam(const std::string &path)
{
    KXPlayGetFileInfoParam param;
    std::memset(&param, 0x5A, sizeof param);
    std::snprintf(param.Path, sizeof param.Path, "%s", path.c_str());
    return param;
}

} // namespace

// Files the tool recorded (private format) and converted (MP4): the query gives the time range of their first
// and last frames, and no information block.
TEST(FileInfo, TimeRangeOfRecordedAndConvertedFiles)
{
    constexpr size_t kFrames = 50;
    TempDir dir;
    const std::string stream = MakeStream(dir, int(kFrames));
    ASSERT_FALSE(stream.empty());
    const std::string recorded = dir.file("rec.kx"), converted = dir.file("conv.mp4"),
                      back = dir.file("back.kx");
    ASSERT_EQ(RunCommand(
                  {Tool(), "record", "--codec", "h264", "--start-time", "1700000000000000", stream, recorded})
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand({Tool(), "convert", recorded, converted}).exitCode, 0);
    ASSERT_EQ(RunCommand({Tool(), "convert", converted, back}).exitCode, 0);

    for (const std::string &path : {recorded, converted, back}) {
        SCOPED_TRACE(path);
        Dumped dumped;
        ASSERT_TRUE(Dump(path, dumped));
        EXPECT_EQ(dumped.frames, kFrames);
        KXPlayGetFileInfoParam param = InfoParam(path);
        ASSERT_EQ(KXPlayGetFileInfo(&param), 0);
        EXPECT_GT(param.EndTime, param.BeginTime);
        EXPECT_EQ(dumped.rangeLine.rfind(
                      "time range " + UtcText(param.BeginTime) + " .. " + UtcText(param.EndTime) + " UTC", 0),
                  0u)
            << dumped.rangeLine;
        EXPECT_EQ(param.Channel, 0u);
        EXPECT_EQ(std::vector<uint8_t>(param.SpecialInfo, param.SpecialInfo + 96),
                  std::vector<uint8_t>(96, 0));
    }
}

// A private file written with an information block: the query hands back its channel and the caller's 96
// bytes.
TEST(FileInfo, PrivateFileGivesItsInformationBlock)
{
    TempDir dir;
    const std::string stream = MakeStream(dir, 20);
    ASSERT_FALSE(stream.empty());
    std::vector<Frame> frames = CutStream(stream, "h264");
    ASSERT_EQ(frames.size(), 20u);
    for (Frame &f : frames)
        HeadOf(f)->Channel = 5;

    backupspecialinfo_t block;
    std::memset(&block, 0, sizeof block);
    for (size_t i = 0; i < sizeof block.CallerData; ++i)
        block.CallerData[i] = uint8_t(0xC0 ^ i);
    const std::string path = dir.file("with_block.kx");
    {
        std::unique_ptr<kxplay::CBaseRecordFile> writer = kxplay::CreateRecordFile(path.c_str());
        ASSERT_TRUE(writer);
        ASSERT_EQ(writer->Open(path.c_str(), false, nullptr, false, &block), 0);
        for (Frame &f : frames) {
            int size = int(f.size());
            ASSERT_GE(writer->WriteFrame(f.data(), size), 0);
        }
        writer->Close();
    }

    KXPlayGetFileInfoParam param = InfoParam(path);
    ASSERT_EQ(KXPlayGetFileInfo(&param), 0);
    // The private format's range runs from the first to the last key frame.
    uint64_t lastKey = 0;
    for (Frame &f : frames)
        if (HeadOf(f)->FrameType == KX_FRAME_I)
            lastKey = HeadOf(f)->Time;
    EXPECT_EQ(param.BeginTime, HeadOf(frames.front())->Time);
    EXPECT_EQ(param.EndTime, lastKey);
    EXPECT_NE(lastKey, HeadOf(frames.front())->Time) << "a second key frame";
    EXPECT_EQ(param.Channel, 5u);
    EXPECT_EQ(std::memcmp(param.SpecialInfo, block.CallerData, sizeof param.SpecialInfo), 0);
    EXPECT_EQ(param.Reserved, 0x5A5A5A5Au) << "not written";
}

// Missing files, folders and files whose head is no record format's are refused with the record file's
// own code, whatever their name says.
TEST(FileInfo, RefusesMissingAndForeignFiles)
{
    TempDir dir;
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 151 + 7);
    ASSERT_TRUE(WriteFileBytes(dir.file("noise.kx"), noise));
    ASSERT_TRUE(WriteFileBytes(dir.file("noise.mp4"), noise));
    std::vector<uint8_t> claims(noise);
    std::memcpy(claims.data(), "KXFm", 4); // a frame head whose size runs far past the file
    claims[12] = claims[13] = claims[14] = 0xFF;
    ASSERT_TRUE(WriteFileBytes(dir.file("claims.kx"), claims));

    struct Case
    {
        const char *why;
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"missing private file", dir.file("missing.kx"), -2},
        {"missing MP4 file", dir.file("missing.mp4"), -2},
        {"noise named like a private file", dir.file("noise.kx"), -10},
        {"noise named like an MP4 file", dir.file("noise.mp4"), -10},
        {"frame head claiming more than the file holds", dir.file("claims.kx"), -1},
        {"a folder", dir.path() + "/.", -11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXPlayGetFileInfoParam param = InfoParam(c.path);
        EXPECT_EQ(KXPlayGetFileInfo(&param), c.result);
    }
}
