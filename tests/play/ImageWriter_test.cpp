// Image writers of the platform layer and `kxplay-tool capture`, checked with readers nobody here wrote
// (ImageMagick's identify, Python's PIL) and against ffmpeg's own RGB of the same frame.
#include "support/MediaFixtures.h"

#include "kxplatform/ImageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kxtest;
using kxplatform::ImageFileFormat;
using kxplatform::RgbImage;

// The function-local static is built on the first call and every later call returns the same
// object, so the tests in this file share one folder. File names therefore have to differ between
// tests, as "picture", "replace", "capture" and "short" do.
TempDir &Dir()
{
    static TempDir dir;
    return dir;
}

// A smooth colour gradient with a sharp edge, of a width whose rows need padding in a BMP.
std::vector<uint8_t> Gradient(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &rgb[(size_t(y) * width + x) * 3];
            // Dividing by width - 1 lets the ramp reach 255 in the last column: with width 37, x =
            // 18 gives 127 and x = 36 gives 255. Width and height must both be at least 2, or the
            // division is by zero.
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = x < width / 2 ? 40 : 200;
        }
    return rgb;
}

TEST(ImageWriter, FilesOpenInStandardReadersWithTheirColours)
{
    // 37 pixels take 111 bytes, which is not a multiple of 4, so the BMP case also goes through
    // row padding.
    const int w = 37, h = 23;
    const std::vector<uint8_t> rgb = Gradient(w, h);
    // Rows farther apart than width * 3: the writers must honour the stride.
    std::vector<uint8_t> padded(size_t(w * 3 + 5) * h, 0xEE);
    // Each row of 111 bytes is followed by 5 bytes left at 0xEE, a stride of 116. A writer that
    // assumed packed rows would drift 5 bytes further with each row, and the comparison with the
    // packed gradient would show it.
    for (int y = 0; y < h; ++y)
        std::copy(rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3, padded.begin() + y * (w * 3 + 5));
    const RgbImage image{padded.data(), w, h, w * 3 + 5};

    struct Case
    {
        const char *name;
        ImageFileFormat format;
        const char *identify;
        const char *pilFormat;
        double minPsnr; // infinity: lossless
    };
    // PSNR is infinite only when the error is zero, so this bound demands that every sample comes
    // back unchanged.
    const double lossless = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"picture.png", ImageFileFormat::Png, "PNG 37 23", "PNG", lossless},
        {"picture.jpg", ImageFileFormat::Jpeg, "JPEG 37 23", "JPEG", 30.0},
        {"picture.bmp", ImageFileFormat::Bmp, "BMP3 37 23", "BMP", lossless},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Dir().file(c.name);
        ASSERT_TRUE(kxplatform::WriteImageFile(path, image, c.format));
        EXPECT_EQ(IdentifyImage(path), c.identify);
        DecodedImage decoded;
        std::string error;
        ASSERT_TRUE(ReadImageWithPil(path, decoded, &error)) << error;
        EXPECT_EQ(decoded.format, c.pilFormat);
        EXPECT_FALSE(decoded.progressive) << "baseline only";
        EXPECT_GE(Psnr(decoded.rgb, rgb), c.minPsnr);
    }
    // A baseline JPEG has a baseline frame header (SOF0) and no progressive one (SOF2).
    const std::vector<uint8_t> jpeg = ReadFileBytes(Dir().file("picture.jpg"));
    // Scanning the raw bytes works because entropy-coded JPEG data follows a 0xFF byte with 0x00
    // or a restart marker, so picture data cannot look like a frame header. Writing the bound as i
    // + 1 < size also keeps an empty file from wrapping the unsigned size.
    const auto has = [&](uint8_t marker) {
        for (size_t i = 0; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
                return true;
        return false;
    };
    EXPECT_TRUE(has(0xC0));
    EXPECT_FALSE(has(0xC2));
}

TEST(ImageWriter, BmpRowsArePaddedToFourBytes)
{
    struct Case
    {
        int width;
        size_t stride;
    };
    // The strides are width * 3 rounded up to a multiple of 4: 111 becomes 112, 12 stays 12, 3
    // becomes 4 and 6 becomes 8.
    for (const Case &c : {Case{37, 112}, Case{4, 12}, Case{1, 4}, Case{2, 8}}) {
        SCOPED_TRACE(c.width);
        const std::vector<uint8_t> rgb(size_t(c.width) * 3 * 5, 0x7F);
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(kxplatform::EncodeBmp(RgbImage{rgb.data(), c.width, 5, c.width * 3}, bmp));
        // The pixels follow a 14-byte file header and a 40-byte info header, so width 37 gives 54
        // + 112 * 5 = 614 bytes. This has to be an ASSERT because the checks below index into the
        // header.
        ASSERT_EQ(bmp.size(), 54 + c.stride * 5);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[28], 24);
        // The size fields are 32-bit little-endian, but the largest file here has 614 bytes, so
        // the two low bytes hold the whole value: 0x66 | 0x02 << 8.
        EXPECT_EQ(bmp[2] | bmp[3] << 8, static_cast<int>(bmp.size()));
        EXPECT_EQ(bmp[34] | bmp[35] << 8, static_cast<int>(c.stride * 5));
    }
}

TEST(ImageWriter, EncodersRefuseInvalidPictures)
{
    const std::vector<uint8_t> rgb(64 * 64 * 3, 1);
    struct Case
    {
        const char *why;
        RgbImage image;
    };
    // Each entry breaks one rule. Eight pixels need 24 bytes, so a stride of 23 is one short. The
    // last entry describes 300000 bytes over a buffer of 12288, so it must be refused before any
    // pixel is read.
    const Case cases[] = {
        {"no pixels", {nullptr, 8, 8, 24}},
        {"zero width", {rgb.data(), 0, 8, 24}},
        {"negative height", {rgb.data(), 8, -8, 24}},
        {"rows shorter than the width", {rgb.data(), 8, 8, 23}},
        {"larger than any video picture", {rgb.data(), 100000, 1, 300000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The output starts non-empty so that finding it empty proves the encoder cleared it on
        // refusal.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(kxplatform::EncodePng(c.image, out));
        EXPECT_TRUE(out.empty());
        out = {1};
        EXPECT_FALSE(kxplatform::EncodeJpeg(c.image, 90, out));
        EXPECT_TRUE(out.empty());
        out = {1};
        EXPECT_FALSE(kxplatform::EncodeBmp(c.image, out));
        EXPECT_TRUE(out.empty());
    }
    std::vector<uint8_t> out;
    // The picture itself is valid here, which leaves the quality as the only reason to refuse.
    EXPECT_FALSE(kxplatform::EncodeJpeg(RgbImage{rgb.data(), 8, 8, 24}, 0, out)) << "quality 0";
}

TEST(ImageWriter, FailedWritesLeaveNoFileAndKeepTheOldOne)
{
    const std::vector<uint8_t> rgb = Gradient(16, 16);
    const RgbImage good{rgb.data(), 16, 16, 48};
    // Only the pixel pointer differs from the good picture, so the failure comes from the picture
    // and not from the path.
    const RgbImage bad{nullptr, 16, 16, 48};
    // A folder of its own keeps other tests' files out of the entry count at the end, where
    // shot.png must be the only entry.
    const std::string folder = Dir().file("replace");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/shot.png";

    ASSERT_TRUE(WriteFileBytes(path, {'o', 'l', 'd'}));
    EXPECT_FALSE(kxplatform::WriteImageFile(path, bad, ImageFileFormat::Png));
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}))
        << "a failed write keeps the old file";
    EXPECT_TRUE(kxplatform::WriteImageFile(path, good, ImageFileFormat::Png));
    EXPECT_EQ(IdentifyImage(path), "PNG 16 16") << "a good write replaces it";

    EXPECT_FALSE(kxplatform::WriteImageFile(folder + "/missing/shot.png", good, ImageFileFormat::Png));
    EXPECT_FALSE(kxplatform::WriteImageFile(folder, good, ImageFileFormat::Bmp)) << "a folder is not a file";
    EXPECT_FALSE(kxplatform::WriteImageFile("", good, ImageFileFormat::Jpeg));
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary files are left behind";
}

// ---- kxplay-tool capture ---------------------------------------------------------------------------

TEST(KxplayToolCapture, PicturesShowTheColoursFfmpegShows)
{
    struct Stream
    {
        VideoCodec codec;
        const char *name;
    };
    const Stream streams[] = {
        {VideoCodec::H264, "h264"}, {VideoCodec::H265, "h265"}, {VideoCodec::Mjpeg, "mjpeg"}};
    struct Format
    {
        const char *extension;
        const char *identify;
        double minPsnr;
    };
    // PNG and BMP lose nothing, yet their bound is finite: two conversions from YUV to RGB are
    // compared, and those need not round alike. JPEG adds its own loss and gets a lower bound.
    const Format formats[] = {{"png", "PNG", 40.0}, {"jpg", "JPEG", 30.0}, {"bmp", "BMP3", 40.0}};
    // The number counts from 0, so this is the sixth of the eight frames.
    const int picture = 5;
    for (const Stream &s : streams) {
        StreamSpec spec;
        spec.codec = s.codec;
        spec.frames = 8;
        const std::string in = Dir().file(std::string("capture.") + StreamExtension(s.codec));
        ASSERT_TRUE(MakeElementaryStream(spec, in));
        const std::vector<uint8_t> all = FfmpegDecode(in, "rgb24");
        const size_t bytes = 320 * 240 * 3;
        // The slice below starts at 5 * 230400 = 1152000 bytes, so a short decode has to stop the
        // test before the iterators run past the end.
        ASSERT_EQ(all.size(), bytes * 8);
        const std::vector<uint8_t> reference(all.begin() + bytes * picture,
                                             all.begin() + bytes * (picture + 1));
        for (const Format &f : formats) {
            SCOPED_TRACE(std::string(s.name) + " to " + f.extension);
            const std::string out = Dir().file(std::string("capture_") + s.name + "." + f.extension);
            const CommandResult r =
                RunCommand({BuiltProgram("tools/kxplay-tool/kxplay-tool"), "capture", "--codec", s.name,
                            "--frame", std::to_string(picture), in, out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(IdentifyImage(out), std::string(f.identify) + " 320 240");
            DecodedImage image;
            std::string error;
            ASSERT_TRUE(ReadImageWithPil(out, image, &error)) << error;
            EXPECT_GE(Psnr(image.rgb, reference), f.minPsnr);
        }
    }
}

TEST(KxplayToolCapture, ReportsPicturesItCannotSave)
{
    StreamSpec spec;
    // Three frames are numbered 0 to 2, which makes "3" the first number past the end. The codec
    // stays at the spec's default and must match the h264 given to the tool.
    spec.frames = 3;
    const std::string in = Dir().file("short.h264");
    ASSERT_TRUE(MakeElementaryStream(spec, in));
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    struct Case
    {
        const char *why;
        std::string frame;
        std::string out;
        int exitCode;
    };
    // Exit code 1 stands for a capture that was tried and failed, 2 for an argument that is
    // refused. Each case has its own output name, so the check for a leftover file concerns that
    // case alone.
    const Case cases[] = {
        {"a picture after the last", "3", Dir().file("late.png"), 1},
        {"a folder that does not exist", "0", Dir().file("none/shot.png"), 1},
        {"a negative picture number", "-1", Dir().file("negative.png"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RunCommand({tool, "capture", "--codec", "h264", "--frame", c.frame, in, c.out}).exitCode,
                  c.exitCode);
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
}

} // namespace
