// The SPS size parser against SPS units written field by field and against real encoder output.
#include "stream/ParseStreamInfo.h"
#include "support/MediaFixtures.h"
#include "support/SpsWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

using namespace kxtest;
using kxonvif::ParseStreamInfo;

// An SPS followed by a PPS, as it opens a key frame.
std::vector<uint8_t> KeyFrameStart(const std::vector<uint8_t> &sps, bool h265)
{
    const std::vector<uint8_t> pps = h265 ? std::vector<uint8_t>{0x44, 0x01, 0xC1, 0x72} : std::vector<uint8_t>{0x68, 0xEE, 0x3C, 0x80};
    return AnnexB({sps, pps});
}

TEST(ParseStreamInfo, ReadsH264PictureSizes)
{
    struct Case
    {
        const char *why;
        H264Sps sps;
        int width, height;
    };
    H264Sps hd;
    H264Sps d1;
    d1.widthMbs = 45;
    d1.heightMapUnits = 38;
    H264Sps baseline;
    baseline.profile = 66;
    baseline.widthMbs = 40;
    baseline.heightMapUnits = 30;
    H264Sps poc1 = d1;
    poc1.pocType = 1;
    poc1.refOffsets = 256;
    H264Sps scaling = hd;
    scaling.scalingMatrix = true;
    H264Sps vui = hd;
    vui.vui = true;
    vui.hrdSchedules = 32;
    const Case cases[] = {
        {"1080 rows coded as 68 macroblock rows", hd, 1920, 1080},
        {"600 rows coded as 38 macroblock rows", d1, 720, 600},
        {"baseline profile has no chroma format fields", baseline, 640, 480},
        {"order counts with the full 256 reference offsets", poc1, 720, 600},
        {"High profile with every scaling list", scaling, 1920, 1080},
        {"VUI with 32 HRD schedules", vui, 1920, 1080},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> bytes = KeyFrameStart(MakeH264Sps(c.sps), false);
        int width = 0;
        int height = 0;
        ASSERT_EQ(ParseStreamInfo(bytes.data(), bytes.size(), width, height, kxonvif::kSpsH264), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(ParseStreamInfo, RefusesH264SpsItCannotReadSafely)
{
    H264Sps offsets;
    offsets.pocType = 1;
    offsets.refOffsets = 257;
    H264Sps schedules;
    schedules.vui = true;
    schedules.hrdSchedules = 33;
    struct Case
    {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> sps = MakeH264Sps(H264Sps{});
    std::vector<uint8_t> brokenEmulation = KeyFrameStart(sps, false);
    brokenEmulation.insert(brokenEmulation.begin() + 6, {0, 0, 3, 9});
    const Case cases[] = {
        {"257 reference offsets", KeyFrameStart(MakeH264Sps(offsets), false)},
        {"33 HRD schedules", KeyFrameStart(MakeH264Sps(schedules), false)},
        {"the SPS is the last unit: its end is unknown", AnnexB({sps})},
        {"no SPS at all", AnnexB({{0x68, 0xEE, 0x3C, 0x80}, {0x65, 0x88, 0x84}})},
        {"an H.265 SPS asked for as H.264", KeyFrameStart(MakeH265Sps(1920, 1080), true)},
        {"00 00 03 followed by a byte above 3", brokenEmulation},
        {"an SPS of zero bytes only", AnnexB({{0x67, 0, 0, 0}, {0x68}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        int width = 0;
        int height = 0;
        EXPECT_EQ(ParseStreamInfo(c.bytes.data(), c.bytes.size(), width, height, kxonvif::kSpsH264), -1);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(ParseStreamInfo, ReadsH265PictureSizes)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> sps;
        int heldWidth;
        int result, width, height;
    };
    const Case cases[] = {
        {"1088 rows read as 1080", MakeH265Sps(1920, 1088), 0, 0, 1920, 1080},
        {"1080 rows stay", MakeH265Sps(1920, 1080), 0, 0, 1920, 1080},
        {"three sub-layers with profile and level", MakeH265Sps(1280, 720, 3), 0, 0, 1280, 720},
        {"more than seven sub-layers: size 0 0", MakeH265Sps(1280, 720, 7), 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> bytes = KeyFrameStart(c.sps, true);
        int width = c.heldWidth;
        int height = 0;
        EXPECT_EQ(ParseStreamInfo(bytes.data(), bytes.size(), width, height, kxonvif::kSpsH265), c.result);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    // Without a readable SPS a size already held stays and counts as success.
    const std::vector<uint8_t> noSps = AnnexB({{0x26, 0x01, 0xAF}});
    int width = 704;
    int height = 576;
    EXPECT_EQ(ParseStreamInfo(noSps.data(), noSps.size(), width, height, kxonvif::kSpsH265), 0);
    EXPECT_EQ(width, 704);
    EXPECT_EQ(height, 576);
    width = 0;
    EXPECT_EQ(ParseStreamInfo(noSps.data(), noSps.size(), width, height, kxonvif::kSpsH265), -1);
}

TEST(ParseStreamInfo, AgreesWithEncoderOutput)
{
    struct Case
    {
        const char *why;
        VideoCodec codec;
        int width, height;
        int spsCodec;
        int expectedHeight;
    };
    const Case cases[] = {
        {"x264 1920x1080", VideoCodec::H264, 1920, 1080, kxonvif::kSpsH264, 1080},
        {"x264 720x600", VideoCodec::H264, 720, 600, kxonvif::kSpsH264, 600},
        {"x265 1920x1080", VideoCodec::H265, 1920, 1080, kxonvif::kSpsH265, 1080},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StreamSpec spec;
        spec.codec = c.codec;
        spec.width = c.width;
        spec.height = c.height;
        spec.frames = 1;
        spec.extraArgs = {"-preset", "ultrafast"};
        const std::string path = dir.file("sps." + StreamExtension(c.codec));
        std::string error;
        ASSERT_TRUE(MakeElementaryStream(spec, path, &error)) << error;
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        int width = 0;
        int height = 0;
        ASSERT_EQ(ParseStreamInfo(bytes.data(), bytes.size(), width, height, c.spsCodec), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.expectedHeight);
    }
}

TEST(ParseStreamInfo, RandomBytesNeverReadOutsideTheBuffer)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes{0, 0, 1, uint8_t(round % 2 ? 0x67 : 0x42)};
        const size_t length = random() % 64;
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(uint8_t(random()));
        bytes.insert(bytes.end(), {0, 0, 1, 0x68});
        int width = 0;
        int height = 0;
        const int result = ParseStreamInfo(bytes.data(), bytes.size(), width, height, round % 2 ? 0 : 1);
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_LE(width, 65535);
    }
}

} // namespace
