// kxplay-tool view: a real stream played through a live instance into an X11 window; its screenshot
// compared with ffmpeg's picture of the same frame, converted back from PNG by ffmpeg.
#include "support/GlViewFixture.h"

#include <string>

namespace {

// Runs the built command-line tool as a separate process and judges it by its exit code and the
// PNG it writes. Each picture test encodes a still H.264 stream into its own temporary directory,
// has the tool take a screenshot at a given time, and turns the PNG into raw RGB and then RGBA.
// The result is compared with ffmpeg's decode of the same stream or probed at chosen pixels. The
// refusal test looks at exit codes alone.
const std::string kTool = std::string(KX_BINARY_DIR) + "/tools/kxplay-tool/kxplay-tool";

// Two seconds of one picture (testsrc2's first frame, repeated), so whichever frame a screenshot shows, it
// is the same picture.
std::string makeStillStream(const glviewtest::TempDir &dir)
{
    const std::string path = dir.file("still.h264");
    // The loop filter repeats the first frame 49 times after the original, giving 50 frames, which
    // at 25 per second last two seconds.
    const bool ok =
        glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=25", "-vf", "loop=loop=49:size=1:start=0",
                                "-frames:v", "50", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", path});
    // An empty path means the encoder failed; callers assert on it before going on.
    return ok ? path : std::string();
}

std::vector<uint8_t> pngToRgb(const glviewtest::TempDir &dir, const std::string &png)
{
    // The name is fixed, so a second call with the same directory overwrites the first result; the
    // bytes are read back before that can happen.
    const std::string raw = dir.file("shot.rgb");
    if (!glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", png, "-pix_fmt", "rgb24", "-f",
                                 "rawvideo", "-y", raw}))
        return {};
    return glviewtest::readFile(raw);
}

glviewtest::Rgba asRgba(const std::vector<uint8_t> &rgb, int width, int height)
{
    glviewtest::Rgba out;
    out.width = width;
    out.height = height;
    // Filling with 255 makes alpha opaque and also leaves any pixel the input doesn't cover white,
    // so an empty conversion gives a white picture, not a black one.
    out.pixels.resize(static_cast<size_t>(width) * height * 4, 255);
    // The second condition stops at the last whole RGB triple, so short input is never read past
    // its end.
    for (size_t i = 0; i < static_cast<size_t>(width) * height && i * 3 + 2 < rgb.size(); ++i)
        for (int c = 0; c < 3; ++c)
            out.pixels[i * 4 + c] = rgb[i * 3 + c];
    return out;
}

} // namespace

TEST(GlViewTool, ScreenshotMatchesFfmpegsPictureOfTheSameFrame)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TempDir dir;
    const std::string stream = makeStillStream(dir);
    ASSERT_FALSE(stream.empty());
    const std::string reference = dir.file("ref.rgb"), shot = dir.file("shot.png");
    // The size stays 320x240, so the scale flags matter for how the subsampled chroma is brought
    // up to full resolution for RGB.
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", stream, "-frames:v", "1",
                                        "-vf", "scale=320:240:flags=bilinear+full_chroma_int+accurate_rnd",
                                        "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", reference}));

    ASSERT_EQ(0, glviewtest::runProgramExitCode(
                     {kTool, "view", "--codec", "h264", stream, "--screenshot", shot, "--at", "1"}));
    const std::vector<uint8_t> rgb = pngToRgb(dir, shot);
    // Checked before the comparison because asRgba would silently pad a short buffer with white.
    ASSERT_EQ(320u * 240u * 3u, rgb.size()) << "a 320 x 240 PNG";
    const double psnr = glviewtest::psnrRgb(asRgba(rgb, 320, 240), glviewtest::readFile(reference));
    // With the usual definition and a peak of 255, 30 dB is a mean squared error of about 65, or
    // roughly 8 levels per channel.
    EXPECT_GE(psnr, 30.0);
    RecordProperty("psnr", std::to_string(psnr));
}

// A screenshot asked for after the stream's last picture gets that picture drawn again, whatever view
// draws it: the plain and the dewarping views of other application types as well as the desktop's.
TEST(GlViewTool, ScreenshotAfterTheLastPictureComesInEveryView)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TempDir dir;
    const std::string stream = makeStillStream(dir); // two seconds
    ASSERT_FALSE(stream.empty());
    struct Case
    {
        const char *why;
        std::vector<std::string> view;
        const char *scaling; // how ffmpeg scales the view's picture alike; null: not compared (a flat
                             // dewarp mirrors it)
    } const cases[] = {
        {"application type 4", {"--app-type", "4"}, "bilinear+full_chroma_int+accurate_rnd"},
        {"application type 0", {"--app-type", "0"}, "neighbor+full_chroma_int+accurate_rnd"},
        {"application type 0, flat dewarp", {"--app-type", "0", "--fisheye", "0"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string shot = dir.file("shot.png");
        // All cases write to the same path; without this, a run that wrote no file could pass on
        // the previous case's screenshot.
        std::remove(shot.c_str());
        // Second 3 lies one second past the end of the stream, so no new picture arrives to
        // trigger the screenshot.
        std::vector<std::string> argv = {kTool, "view", "--codec", "h264", stream, "--screenshot", shot, "--at", "3"};
        argv.insert(argv.end(), c.view.begin(), c.view.end());
        ASSERT_EQ(0, glviewtest::runProgramExitCode(argv));
        const std::vector<uint8_t> rgb = pngToRgb(dir, shot);
        ASSERT_EQ(320u * 240u * 3u, rgb.size()) << "a 320 x 240 PNG";
        // Without a reference, the case still proves that a screenshot of the right size was
        // written.
        if (c.scaling) {
            const std::string reference = dir.file("ref.rgb");
            ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", stream, "-frames:v",
                                                "1", "-vf", std::string("scale=320:240:flags=") + c.scaling,
                                                "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", reference}));
            EXPECT_GE(glviewtest::psnrRgb(asRgba(rgb, 320, 240), glviewtest::readFile(reference)), 30.0);
        }
    }
}

TEST(GlViewTool, ScreenshotOfALetterboxedWindow)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TempDir dir;
    const std::string stream = makeStillStream(dir);
    ASSERT_FALSE(stream.empty());
    const std::string shot = dir.file("wide.png");
    ASSERT_EQ(0,
              glviewtest::runProgramExitCode({kTool, "view", "--codec", "h264", stream, "--size", "400x200",
                                              "--fit", "1", "--screenshot", shot, "--at", "0.5"}));
    // No size check is needed first: a failed conversion comes back all white, and the black bar
    // checks below then fail.
    const glviewtest::Rgba shown = asRgba(pngToRgb(dir, shot), 400, 200);
    // The 4:3 picture is 266 wide in a 400 x 200 window: black bars of 67 on both sides.
    for (int y : {20, 100, 180}) {
        EXPECT_TRUE(glviewtest::near(shown.at(30, y), 0, 0, 0, 4)) << "left bar, row " << y;
        EXPECT_TRUE(glviewtest::near(shown.at(370, y), 0, 0, 0, 4)) << "right bar, row " << y;
    }
    int lit = 0;
    // Samples x = 70 to 320, 26 points that stay inside the picture. The sum is compared before it
    // is added, so each point counts 0 or 1, and at least 16 must be brighter than 60 out of 765.
    for (int x = 70; x < 330; x += 10)
        lit += shown.at(x, 100)[0] + shown.at(x, 100)[1] + shown.at(x, 100)[2] > 60;
    EXPECT_GT(lit, 15) << "the picture fills the middle";
}

TEST(GlViewTool, RefusesBadArgumentsAndAMissingDisplay)
{
    glviewtest::TempDir dir;
    // This file is never created. Bad arguments must give 2 even so, which sets them apart from
    // the last case, where only the input is at fault and the code is 1.
    const std::string missing = dir.file("missing.h264");
    struct Case
    {
        const char *why;
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {"no input", {"view", "--codec", "h264"}, 2},
        {"unknown codec", {"view", "--codec", "vp9", missing}, 2},
        {"screenshot without a time",
         {"view", "--codec", "h264", missing, "--screenshot", dir.file("a.png")},
         2},
        {"negative time",
         {"view", "--codec", "h264", missing, "--screenshot", dir.file("a.png"), "--at", "-1"},
         2},
        {"input that does not open", {"view", "--codec", "h264", missing}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv{kTool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(c.exitCode, glviewtest::runProgramExitCode(argv));
    }
    // A playable stream is used here so that exit code 1 can't come from an input that fails to
    // open, as it does in the table's last case.
    const std::string stream = makeStillStream(dir);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(1, glviewtest::runProgramExitCode({kTool, "view", "--codec", "h264", stream}, true))
        << "no display: a clear failure";
}
