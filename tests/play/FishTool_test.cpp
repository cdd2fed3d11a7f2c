// kxplay-tool view with an application type and a fisheye mode: the screenshot of a dewarped stream
// against the same picture dewarped in this process, and the options' refusals.
#include "support/FisheyeFixture.h"
#include "support/GlViewFixture.h"

#include "decoder/CFFmpegDecoder.h"
#include "fisheye/FishEyeApi.h"
#include "render/gl/CSafariRender.h"
#include "render/gl/GlDewarper.h"

#include "kxplatform/GlView.h"

#include <string>

namespace {

// Runs the viewer program as a child process and judges it from outside, by its exit code and the
// PNG it writes. The first test gives one generated stream both to the program and to a renderer
// in this process, then compares the two pictures by PSNR, with the helpers bringing the PNG into
// the pixel layout that comparison takes. The second test asks for no display and expects exit
// code 2 for each malformed option.
const std::string kTool = std::string(KX_BINARY_DIR) + "/tools/kxplay-tool/kxplay-tool";

// Width and height come from the caller because raw video has no header to read them from. If
// ffmpeg fails, the image stays empty and the caller's size check catches it.
glviewtest::Rgba pngToRgba(const glviewtest::TempDir &dir, const std::string &png, int width, int height)
{
    const std::string raw = dir.file("shot.rgb");
    glviewtest::Rgba out;
    if (!glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", png, "-pix_fmt", "rgba", "-f",
                                 "rawvideo", "-y", raw}))
        return out;
    out.width = width;
    out.height = height;
    out.pixels = glviewtest::readFile(raw);
    return out;
}

std::vector<uint8_t> rgbOf(const glviewtest::Rgba &image)
{
    std::vector<uint8_t> rgb;
    // Copies three bytes of every four and drops alpha, so 320x320 pixels shrink from 409600 to
    // 307200 bytes. The i + 3 bound keeps a cut-off last pixel from being read past the end.
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
        rgb.insert(rgb.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
    return rgb;
}

} // namespace

TEST(FishTool, ScreenshotOfADewarpedStreamMatchesTheInProcessPicture)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TempDir dir;
    const std::string stream = dir.file("fisheye.h264");
    ASSERT_TRUE(
        fishtest::MakeFisheyeGrid(stream, 320, 75)); // three seconds: frames still come after the shot
    kxplay::CFFmpegDecoder::LoadDll(nullptr);
    fishtest::Picture picture;
    ASSERT_TRUE(fishtest::DecodeFirst(stream, picture));
    kxplay::UseFishEyeDewarper();

    for (int appType : {4, 0}) {
        SCOPED_TRACE("application type " + std::to_string(appType));
        const std::string shot = dir.file("shot" + std::to_string(appType) + ".png");
        ASSERT_EQ(0, glviewtest::runProgramExitCode({kTool, "view", "--codec", "h264", stream, "--size",
                                                     "320x320", "--app-type", std::to_string(appType),
                                                     "--fisheye", "6", "--screenshot", shot, "--at", "0.5"}));
        const glviewtest::Rgba tool = pngToRgba(dir, shot, 320, 320);
        ASSERT_EQ(320u * 320u * 4u, tool.pixels.size());

        // The same picture dewarped here, in a window of the same size.
        glviewtest::TestWindow window(320, 320);
        kxplay::CSafariRender render(reinterpret_cast<void *>(window.id()), true);
        ASSERT_TRUE(render.HasView());
        ASSERT_EQ(0, render.FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
        kxplatform::GlImage here;
        // The dewarper is made on the first frame, so the picture compared is the second capture,
        // which replaces the first. Each capture is requested before the Update that draws it.
        for (int i = 0; i < 2; ++i) {
            render.glView()->requestCapture();
            ASSERT_EQ(0, render.Update(&picture.frame));
            ASSERT_TRUE(render.glView()->waitCapture(here, 10000));
        }
        glviewtest::Rgba ours;
        ours.width = here.width;
        ours.height = here.height;
        ours.pixels = here.rgba;
        EXPECT_GE(glviewtest::psnrRgb(ours, rgbOf(tool)), 35.0);
    }
    // Clears the process-wide maker installed above, so that later tests do not inherit it.
    kxplay::SetGlDewarperMaker(nullptr);
}

TEST(FishTool, RefusesBadFisheyeOptions)
{
    glviewtest::TempDir dir;
    // Never created, so no case can get as far as playing a stream.
    const std::string missing = dir.file("missing.h264");
    const struct
    {
        const char *why;
        std::vector<std::string> args;
    } cases[] = {
        {"mode past 40", {"--fisheye", "41"}},
        {"negative mode", {"--fisheye", "-1"}},
        {"mode not a number", {"--fisheye", "six"}},
        {"application type not a number", {"--app-type", "x"}},
        {"application type without a value", {"--app-type"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = {kTool, "view", "--codec", "h264", missing};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(2, glviewtest::runProgramExitCode(argv));
    }
}
