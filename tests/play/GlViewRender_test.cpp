// The shader video view behind CAppleRender, checked by what the X server shows: colours against ffmpeg's
// conversion, fit modes, zoom, overlays from the wrapper draw callback, OSD texts, resizing, the dewarping
// hook and teardown while another thread draws.
#include "support/GlViewFixture.h"

#include "decoder/CElementaryStreamReader.h"
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "render/VideoRenderWrapper.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"
#include "render/gl/SoftwareScaler.h"
#include "render/kx_png.h"

#include "kxplatform/GlView.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using glviewtest::Colour;
using glviewtest::near;
using glviewtest::Rgba;
using glviewtest::TestWindow;
using glviewtest::YuvPicture;
using kxplay::CAppleRender;

namespace {

class GlViewRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLVIEW_NEEDS_DISPLAY();
        kxplay::CFFmpegDecoder::LoadDll(nullptr); // what library start does
        kxplay::kx_png::load_dll(nullptr);
        m_xErrorsBefore = kxplatform::glViewXErrorTotal();
    }

    void TearDown() override
    {
        kxplay::VideoRenderWrapper::SetRenderFactory(nullptr); // process-wide: back to the default
        kxplay::SetGlDewarperMaker(nullptr);
        if (IsSkipped())
            return;
        EXPECT_EQ(m_xErrorsBefore, kxplatform::glViewXErrorTotal()) << "X errors on the views' connection";
        EXPECT_EQ(0u, glviewtest::recordedXErrors());
    }

    std::unique_ptr<CAppleRender> makeRender(const TestWindow &window)
    {
        std::string error;
        auto render = std::make_unique<CAppleRender>(reinterpret_cast<void *>(window.id()), &error);
        EXPECT_TRUE(render->HasView()) << error;
        return render;
    }

    /** Draws frame and returns the frame as it went to the window (read back just before the swap; the
     *  X server's copy of a window may be covered by the windows of tests running beside this one). */
    static Rgba drawn(CAppleRender &render, __KX_DEC_FRAME_S__ &frame)
    {
        const std::shared_ptr<kxplatform::GlView> &view = render.View()->glView();
        view->requestCapture();
        EXPECT_EQ(0, render.Update(&frame));
        kxplatform::GlImage image;
        EXPECT_TRUE(view->waitCapture(image, 5000));
        Rgba out;
        out.width = image.width;
        out.height = image.height;
        out.pixels = std::move(image.rgba);
        return out;
    }

    static Rgba show(TestWindow &, CAppleRender &render, YuvPicture &picture)
    {
        __KX_DEC_FRAME_S__ frame = picture.frame();
        return drawn(render, frame);
    }

    /** Runs overlay calls from inside the wrapper draw callback of the next picture drawn. */
    void onDraw(CAppleRender &render, std::function<void()> draw)
    {
        m_draw = std::move(draw);
        render.SetSdkwrapperDrawCallback(
            [](void *, void *user) { static_cast<GlViewRender *>(user)->m_draw(); }, this);
    }

    std::function<void()> m_draw;
    unsigned m_xErrorsBefore = 0;
};

YuvPicture uniform(int w, int h, const Colour &c)
{
    return YuvPicture(w, h, c.y, c.u, c.v);
}

// Top-left red, top-right green, bottom-left blue, bottom-right white.
YuvPicture quadrants(int w, int h)
{
    YuvPicture p = uniform(w, h, glviewtest::kRed);
    p.fill(w / 2, 0, w, h / 2, glviewtest::kGreen.y, glviewtest::kGreen.u, glviewtest::kGreen.v);
    p.fill(0, h / 2, w / 2, h, glviewtest::kBlue.y, glviewtest::kBlue.u, glviewtest::kBlue.v);
    p.fill(w / 2, h / 2, w, h, glviewtest::kWhite.y, glviewtest::kWhite.u, glviewtest::kWhite.v);
    return p;
}

bool is(const Rgba &shown, int x, int y, const Colour &c, int tolerance = 12)
{
    return near(shown.at(x, y), c.r, c.g, c.b, tolerance);
}

std::string describe(const Rgba &shown, int x, int y)
{
    const uint8_t *p = shown.at(x, y);
    return "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(p[0]) + "," +
           std::to_string(p[1]) + "," + std::to_string(p[2]);
}

/** The frames of a 320 x 240 H.264 stream of `count` pictures made by ffmpeg (empty when it fails). */
std::vector<std::vector<uint8_t>> liveFrames(const glviewtest::TempDir &dir, int count)
{
    const std::string path = dir.file("live.h264");
    std::vector<std::vector<uint8_t>> frames;
    if (!glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc2=size=320x240:rate=25", "-frames:v", std::to_string(count), "-c:v",
                                 "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-y", path}))
        return frames;
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    if (!reader.Open(path))
        return frames;
    std::vector<uint8_t> frame;
    while (reader.NextFrame(frame))
        frames.push_back(frame);
    return frames;
}

uint64_t frameTime(const std::vector<uint8_t> &frame)
{
    uint64_t time = 0;
    std::memcpy(&time, frame.data() + offsetof(__KX_FRAME_S__, Time), sizeof time);
    return time;
}

/** The renderers of every kind of view: the desktop's shader view, and of another application type the
 *  fixed-function view and the dewarping view in a flat mode. */
struct ViewKind
{
    const char *why;
    int appType;
    int fisheyeMode; // -1: no dewarping
};
const ViewKind kViewKinds[] = {
    {"application type 4", 4, -1},
    {"application type 0", 0, -1},
    {"application type 0, flat dewarp", 0, 0},
};

} // namespace

// Pictures decoded from a real H.264 stream, drawn stretched over windows of several sizes, against ffmpeg's
// own decode and RGB conversion of the same frame scaled to the same size: by both drawing paths, scaled and
// converted on the CPU for the software rasteriser (the test server's), and converted per pixel by the
// shader.
TEST_F(GlViewRender, DecodedPictureMatchesFfmpegsColoursInEveryWindowSize)
{
    glviewtest::TempDir dir;
    const std::string stream = dir.file("in.h264");
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=25", "-frames:v", "3", "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-bf", "0", "-y", stream}));
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    ASSERT_TRUE(reader.Open(stream));
    kxplay::VideoDecodeWrapper decoder;
    std::vector<uint8_t> bytes;
    __KX_DEC_FRAME_S__ decoded{};
    int result = kxplay::kDecodeFailed;
    while (result != kxplay::kDecodeOk && reader.NextFrame(bytes))
        result = decoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(bytes.data()), &decoded, true);
    ASSERT_EQ(kxplay::kDecodeOk, result);
    ASSERT_EQ(320u, decoded.Width);

    struct ScalingScope
    {
        ~ScalingScope() { kxplay::SetSoftwareScalingAllowed(true); }
    } restore;
    const struct
    {
        int w, h;
    } sizes[] = {{320, 240}, {640, 480}, {500, 300}, {150, 111}};
    for (const bool software : {true, false}) {
        kxplay::SetSoftwareScalingAllowed(software);
        for (const auto &size : sizes) {
            const std::string tag =
                std::to_string(size.w) + "x" + std::to_string(size.h) + (software ? "_cpu" : "_shader");
            SCOPED_TRACE(tag);
            const std::string reference = dir.file("ref" + tag + ".rgb");
            ASSERT_TRUE(
                glviewtest::runProgram({"ffmpeg", "-v", "error", "-i", stream, "-frames:v", "1", "-vf",
                                        "scale=" + std::to_string(size.w) + ":" + std::to_string(size.h) +
                                            ":flags=bilinear+full_chroma_int+accurate_rnd",
                                        "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", reference}));
            TestWindow window(size.w, size.h);
            auto render = makeRender(window);
            ASSERT_TRUE(render->HasView());
            EXPECT_EQ(0, render->RenderActualProportion(0));
            const Rgba shown = drawn(*render, decoded);
            ASSERT_EQ(size.w, shown.width);
            // The test server draws with Mesa's software rasteriser: the first pass takes the CPU path.
            EXPECT_TRUE(render->View()->glView()->softwareRenderer());
            const double psnr = glviewtest::psnrRgb(shown, glviewtest::readFile(reference));
            EXPECT_GE(psnr, 30.0);
            RecordProperty("psnr_" + tag, std::to_string(psnr));
            EXPECT_EQ(320, render->PictureWidth());
            EXPECT_EQ(240, render->PictureHeight());
        }
    }
}

TEST_F(GlViewRender, PlanesWithPaddedRowsAndBlackPicture)
{
    TestWindow window(128, 96);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    // Rows wider than the picture, as decoders deliver them, padded with a colour that must not show.
    YuvPicture padded(96, 64, glviewtest::kGreen.y, glviewtest::kGreen.u, glviewtest::kGreen.v);
    padded.fill(64, 0, 96, 64, glviewtest::kRed.y, glviewtest::kRed.u, glviewtest::kRed.v);
    __KX_DEC_FRAME_S__ frame = padded.frame();
    frame.Width = 64;
    Rgba shown = drawn(*render, frame);
    EXPECT_TRUE(is(shown, 2, 2, glviewtest::kGreen)) << describe(shown, 2, 2);
    EXPECT_TRUE(is(shown, 125, 93, glviewtest::kGreen)) << describe(shown, 125, 93);

    // The player's black picture: luma 0, chroma 128.
    YuvPicture black(32, 32, 0, 128, 128);
    shown = show(window, *render, black);
    EXPECT_TRUE(is(shown, 64, 48, glviewtest::kBlack, 1)) << describe(shown, 64, 48);

    struct Case
    {
        const char *why;
        std::function<void(__KX_DEC_FRAME_S__ &)> spoil;
    };
    const Case refused[] = {
        {"no V plane (two-plane form)", [](__KX_DEC_FRAME_S__ &f) { f.V = nullptr; }},
        {"luma stride below the width", [](__KX_DEC_FRAME_S__ &f) { f.YStride = f.Width - 1; }},
        {"chroma stride below half the width", [](__KX_DEC_FRAME_S__ &f) { f.UVStride = f.Width / 2 - 1; }},
        {"no rows", [](__KX_DEC_FRAME_S__ &f) { f.Height = 0; }},
        {"an RGBA overlay picture", [](__KX_DEC_FRAME_S__ &f) { f.HasAlpha = 1; }},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        __KX_DEC_FRAME_S__ f = black.frame();
        c.spoil(f);
        EXPECT_EQ(-1, render->Update(&f));
    }
    EXPECT_EQ(-1, render->Update(nullptr));
}

// Fit modes put the picture into the blit rectangle of the renderer, black around it.
TEST_F(GlViewRender, FitModesLetterboxThePicture)
{
    struct Case
    {
        const char *why;
        int mode, windowW, windowH;
        RECT blit; // left, top, right, bottom
    };
    const Case cases[] = {
        {"fill", 0, 400, 200, {0, 0, 400, 200}},
        {"own aspect, wide window: bars left and right", 1, 400, 200, {67, 0, 333, 200}},
        {"own aspect, tall window: bars top and bottom", 1, 200, 400, {0, 125, 200, 275}},
        {"4:3 in a wide window", 2, 400, 200, {67, 0, 333, 200}},
        {"16:9 in a square window", 3, 400, 400, {0, 87, 400, 313}},
        {"unknown mode fills", 7, 300, 100, {0, 0, 300, 100}},
    };
    YuvPicture picture = uniform(320, 240, glviewtest::kRed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TestWindow window(c.windowW, c.windowH);
        auto render = makeRender(window);
        ASSERT_TRUE(render->HasView());
        render->RenderActualProportion(c.mode);
        const Rgba shown = show(window, *render, picture);
        const int midX = (c.blit.left + c.blit.right) / 2, midY = (c.blit.top + c.blit.bottom) / 2;
        EXPECT_TRUE(is(shown, midX, midY, glviewtest::kRed)) << describe(shown, midX, midY);
        // Just inside each edge the picture, just outside black.
        const struct
        {
            int x, y;
            bool inside;
        } probes[] = {{c.blit.left + 2, midY, true},  {c.blit.right - 3, midY, true},
                      {midX, c.blit.top + 2, true},   {midX, c.blit.bottom - 3, true},
                      {c.blit.left - 3, midY, false}, {c.blit.right + 2, midY, false},
                      {midX, c.blit.top - 3, false},  {midX, c.blit.bottom + 2, false}};
        for (const auto &p : probes) {
            if (p.x < 0 || p.y < 0 || p.x >= c.windowW || p.y >= c.windowH)
                continue;
            EXPECT_TRUE(is(shown, p.x, p.y, p.inside ? glviewtest::kRed : glviewtest::kBlack))
                << describe(shown, p.x, p.y);
        }
    }
}

// The view area (digital zoom) fills the view with the chosen part of the picture.
TEST_F(GlViewRender, ZoomToAQuarterShowsThatQuarter)
{
    struct Case
    {
        const char *why;
        int left, right, top, bottom;
        Colour everywhere;
    };
    const Case cases[] = {
        {"top-left quarter", 0, 160, 0, 120, glviewtest::kRed},
        {"top-right quarter", 160, 320, 0, 120, glviewtest::kGreen},
        {"bottom-left quarter", 0, 160, 120, 240, glviewtest::kBlue},
        {"bottom-right quarter", 160, 320, 120, 240, glviewtest::kWhite},
    };
    TestWindow window(320, 240);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    YuvPicture picture = quadrants(320, 240);
    Rgba shown = show(window, *render, picture);
    EXPECT_TRUE(is(shown, 80, 60, glviewtest::kRed));
    EXPECT_TRUE(is(shown, 240, 180, glviewtest::kWhite));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        render->AdjustViewArea(c.left, c.right, c.top, c.bottom);
        shown = show(window, *render, picture);
        for (const auto &p : {std::make_pair(4, 4), std::make_pair(315, 4), std::make_pair(160, 120),
                              std::make_pair(4, 235), std::make_pair(315, 235)})
            EXPECT_TRUE(is(shown, p.first, p.second, c.everywhere)) << describe(shown, p.first, p.second);
    }
    render->AdjustViewArea(0, 320, 0, 240); // the whole picture again
    shown = show(window, *render, picture);
    EXPECT_TRUE(is(shown, 80, 60, glviewtest::kRed));
    EXPECT_TRUE(is(shown, 240, 60, glviewtest::kGreen));
}

// Overlays issued from the wrapper draw callback land at their fractions of the picture area, which in a
// letterboxed view is the blit rectangle (here {67, 0, 333, 200}).
TEST_F(GlViewRender, OverlaysLandInThePictureArea)
{
    TestWindow window(400, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    render->RenderActualProportion(1);
    YuvPicture picture = uniform(320, 240, glviewtest::kRed);
    const kx_color green{0.0f, 1.0f, 0.0f}, blue{0.0f, 0.0f, 1.0f}, white{1.0f, 1.0f, 1.0f};
    std::vector<int> results;
    onDraw(*render, [&] {
        const kx_rect solid{0.25f, 0.25f, 0.75f, 0.75f};
        const kx_rect outline{0.05f, 0.05f, 0.20f, 0.95f};
        const kx_rect half{0.80f, 0.10f, 0.95f, 0.40f};
        const kx_rect line{0.80f, 0.70f, 0.95f, 0.70f};
        results.push_back(render->SetColor(&green));
        results.push_back(render->DrawSolidRect(&solid, 1, 1.0f));
        results.push_back(render->SetColor(&white));
        results.push_back(render->DrawRect(&outline, 1));
        results.push_back(render->DrawLine(&line, 1));
        results.push_back(render->SetColor(&blue));
        results.push_back(render->DrawSolidRect(&half, 1, 0.5f));
        results.push_back(render->DrawHollowCircle(&solid, 1));
        results.push_back(render->DrawText("x", &solid));
        results.push_back(render->DrawRect(&solid, 0));
        results.push_back(render->DrawLine(nullptr, 1));
    });
    const Rgba shown = show(window, *render, picture);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1}), results);

    auto px = [](float fx) { return 67 + int(fx * 266); };
    auto py = [](float fy) { return int(fy * 200); };
    EXPECT_TRUE(near(shown.at(200, 100), 0, 255, 0)) << describe(shown, 200, 100);
    EXPECT_TRUE(near(shown.at(px(0.25f) + 3, py(0.25f) + 3), 0, 255, 0));
    EXPECT_TRUE(near(shown.at(px(0.75f) - 3, py(0.75f) - 3), 0, 255, 0));
    EXPECT_TRUE(is(shown, px(0.25f) - 3, 100, glviewtest::kRed)) << describe(shown, px(0.25f) - 3, 100);
    EXPECT_TRUE(is(shown, 200, py(0.75f) + 3, glviewtest::kRed)) << describe(shown, 200, py(0.75f) + 3);
    // Outline: its left edge is white, its inside keeps the picture.
    bool edge = false;
    for (int x = px(0.05f) - 1; x <= px(0.05f) + 1; ++x)
        edge = edge || near(shown.at(x, 100), 255, 255, 255, 20);
    EXPECT_TRUE(edge) << describe(shown, px(0.05f), 100);
    EXPECT_TRUE(is(shown, (px(0.05f) + px(0.20f)) / 2, 100, glviewtest::kRed));
    // Line across at 70 % of the height.
    bool line = false;
    for (int y = py(0.70f) - 1; y <= py(0.70f) + 1; ++y)
        line = line || near(shown.at(px(0.87f), y), 255, 255, 255, 20);
    EXPECT_TRUE(line) << describe(shown, px(0.87f), py(0.70f));
    // Half-transparent blue over red.
    EXPECT_TRUE(near(shown.at(px(0.87f), py(0.25f)), 128, 0, 128, 16))
        << describe(shown, px(0.87f), py(0.25f));
    // The letterbox bars stay black: overlays do not spill out of the picture area.
    EXPECT_TRUE(is(shown, 30, 100, glviewtest::kBlack));

    // Outside the callback there is no frame to draw into.
    const kx_rect r{0, 0, 1, 1};
    EXPECT_EQ(-1, render->DrawRect(&r, 1));
    EXPECT_EQ(-1, render->DrawSolidRect(&r, 1, 1.0f));
    EXPECT_EQ(-1, render->DrawPicture(1, &r, 1.0f));
}

TEST_F(GlViewRender, DrawsManyRectanglesInOneCall)
{
    TestWindow window(200, 100);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    // 100 thin columns, more than one vertex store holds, each 1/200 wide at every other 1/100.
    std::vector<kx_rect> columns;
    for (int i = 0; i < 100; ++i)
        columns.push_back(kx_rect{i / 100.0f, 0.0f, i / 100.0f + 0.005f, 1.0f});
    const kx_color green{0, 1, 0};
    int result = 0;
    onDraw(*render, [&] {
        render->SetColor(&green);
        result = render->DrawSolidRect(columns.data(), static_cast<int>(columns.size()), 1.0f);
    });
    YuvPicture picture = uniform(200, 100, glviewtest::kRed);
    const Rgba shown = show(window, *render, picture);
    EXPECT_EQ(0, result);
    for (int i : {0, 31, 32, 63, 64, 99}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(shown.at(i * 2, 50), 0, 255, 0)) << describe(shown, i * 2, 50);
        EXPECT_TRUE(is(shown, i * 2 + 1, 50, glviewtest::kRed)) << describe(shown, i * 2 + 1, 50);
    }
}

TEST_F(GlViewRender, DrawsOverlayPicturesWithAlpha)
{
    glviewtest::TempDir dir;
    const std::string opaque = dir.file("green.png"), translucent = dir.file("blue.png");
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "color=c=0x00FF00:s=16x16", "-frames:v", "1", "-y", opaque}));
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "color=c=0x0000FF@0.5:s=16x16,format=rgba", "-frames:v", "1", "-y",
                                        translucent}));
    TestWindow window(200, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    const auto png1 = glviewtest::readFile(opaque), png2 = glviewtest::readFile(translucent);
    const int green =
        render->UploadPictureFromMemory(reinterpret_cast<const char *>(png1.data()), int(png1.size()));
    const int blue =
        render->UploadPictureFromMemory(reinterpret_cast<const char *>(png2.data()), int(png2.size()));
    const char junk[] = "not a png at all";
    const int broken = render->UploadPictureFromMemory(junk, sizeof junk);
    ASSERT_EQ(1, green);
    ASSERT_EQ(2, blue);
    ASSERT_EQ(3, broken);

    float fade = 1.0f;
    std::vector<int> results;
    onDraw(*render, [&] {
        const kx_rect topLeft{0.0f, 0.0f, 0.5f, 0.5f}, bottomRight{0.5f, 0.5f, 1.0f, 1.0f};
        results = {render->DrawPicture(green, &topLeft, fade),  render->DrawPicture(blue, &bottomRight, 1.0f),
                   render->DrawPicture(0, &topLeft, 1.0f),      render->DrawPicture(17, &topLeft, 1.0f),
                   render->DrawPicture(broken, &topLeft, 1.0f), render->DrawPicture(green, nullptr, 1.0f)};
    });
    YuvPicture picture = uniform(200, 200, glviewtest::kRed);
    Rgba shown = show(window, *render, picture);
    EXPECT_EQ((std::vector<int>{0, 0, -1, -1, -1, -1}), results);
    EXPECT_TRUE(near(shown.at(50, 50), 0, 255, 0)) << describe(shown, 50, 50);
    EXPECT_TRUE(near(shown.at(150, 150), 128, 0, 128, 16))
        << "its own alpha blends: " << describe(shown, 150, 150);
    EXPECT_TRUE(is(shown, 150, 50, glviewtest::kRed));

    fade = 0.5f; // the picture's alpha bytes are halved
    shown = show(window, *render, picture);
    EXPECT_TRUE(near(shown.at(50, 50), 128, 128, 0, 16)) << describe(shown, 50, 50);

    // A deleted id that is uploaded again shows the new picture, not the old texture.
    render->DeletePicture(green);
    EXPECT_EQ(green,
              render->UploadPictureFromMemory(reinterpret_cast<const char *>(png2.data()), int(png2.size())));
    fade = 1.0f;
    shown = show(window, *render, picture);
    EXPECT_TRUE(near(shown.at(50, 50), 128, 0, 128, 16)) << describe(shown, 50, 50);
}

TEST_F(GlViewRender, ShowsOsdTextsWhereTheyArePlaced)
{
    TestWindow window(320, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    YuvPicture picture = uniform(320, 200, glviewtest::kBlack);
    auto yellowIn = [](const Rgba &shown, int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(shown.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(shown.width, x1); ++x)
                count += shown.at(x, y)[0] > 128 && shown.at(x, y)[1] > 128 && shown.at(x, y)[2] < 64;
        return count;
    };
    __osd_info_t info{};
    std::strcpy(info.FontName, "Helvetica");
    info.FontSize = 26;
    info.Red = 255;
    info.Green = 255;
    info.Blue = 0;
    info.Position = RECT{20, 30, 300, 80};
    std::strcpy(info.Text, "CAM 01 \xC3\x84");
    ASSERT_EQ(0, render->SetOsdString(5, info));
    Rgba shown = show(window, *render, picture);
    EXPECT_GT(yellowIn(shown, 20, 30, 300, 56), 40) << "the text is drawn at its position";
    EXPECT_EQ(0, yellowIn(shown, 0, 0, 320, 28) + yellowIn(shown, 0, 58, 320, 200) +
                     yellowIn(shown, 0, 0, 18, 200))
        << "and nowhere else";

    info.Position = RECT{20, 30, 40, 80}; // a narrow box clips the text
    render->SetOsdString(5, info);
    shown = show(window, *render, picture);
    EXPECT_GT(yellowIn(shown, 20, 30, 40, 56), 0);
    EXPECT_EQ(0, yellowIn(shown, 41, 0, 320, 200));

    render->RemoveOsdstring(5);
    shown = show(window, *render, picture);
    EXPECT_EQ(0, yellowIn(shown, 0, 0, 320, 200));
}

TEST_F(GlViewRender, ResizingTheParentResizesThePicture)
{
    TestWindow window(320, 240);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    YuvPicture picture = quadrants(320, 240);
    Rgba shown = show(window, *render, picture);
    ASSERT_EQ(320, shown.width);
    EXPECT_TRUE(is(shown, 300, 220, glviewtest::kWhite));

    window.resize(640, 360);
    shown = show(window, *render, picture);
    ASSERT_EQ(640, shown.width);
    ASSERT_EQ(360, shown.height);
    EXPECT_TRUE(is(shown, 630, 350, glviewtest::kWhite)) << describe(shown, 630, 350);
    EXPECT_TRUE(is(shown, 330, 10, glviewtest::kGreen)) << describe(shown, 330, 10);
    EXPECT_TRUE(is(shown, 10, 190, glviewtest::kBlue)) << describe(shown, 10, 190);

    render->RenderActualProportion(1); // the letterbox follows the new size: 480 wide, centred
    window.resize(800, 360);
    shown = show(window, *render, picture);
    EXPECT_TRUE(is(shown, 150, 180, glviewtest::kBlack)) << describe(shown, 150, 180);
    EXPECT_TRUE(is(shown, 170, 10, glviewtest::kRed)) << describe(shown, 170, 10);
    EXPECT_TRUE(is(shown, 630, 350, glviewtest::kWhite)) << describe(shown, 630, 350);
    EXPECT_TRUE(is(shown, 650, 180, glviewtest::kBlack)) << describe(shown, 650, 180);
}

namespace {

// Stands in for the fisheye dewarper: records the calls and fills the view with one colour.
struct RecordingDewarper : kxplay::CGlDewarper
{
    static std::atomic<int> inits, modeSets, corrects, controls, lastMode, lastViewWidth;
    static std::atomic<bool> texturesGiven;
    bool init(kxFISHEYE_COMB_TYPE_E mode) override
    {
        inits++;
        lastMode = mode;
        return true;
    }
    void setMode(kxFISHEYE_COMB_TYPE_E mode) override
    {
        modeSets++;
        lastMode = mode;
    }
    void correct(const uint32_t textures[3], int, int, int viewWidth, int) override
    {
        corrects++;
        lastViewWidth = viewWidth;
        texturesGiven = textures[0] && textures[1] && textures[2];
        glViewport(0, 0, viewWidth, 10000);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    bool control(_FISH_CONTROL_REQ_S_ &request) override
    {
        controls++;
        return request.Kind == 0;
    }
};
std::atomic<int> RecordingDewarper::inits, RecordingDewarper::modeSets, RecordingDewarper::corrects,
    RecordingDewarper::controls, RecordingDewarper::lastMode, RecordingDewarper::lastViewWidth;
std::atomic<bool> RecordingDewarper::texturesGiven;

} // namespace

TEST_F(GlViewRender, DewarpingModesDrawThePlainPictureUntilADewarperExists)
{
    TestWindow window(160, 120);
    YuvPicture picture = uniform(160, 120, glviewtest::kRed);
    int callbacks = 0;
    {
        kxplay::SetGlDewarperMaker(nullptr);
        auto render = makeRender(window);
        ASSERT_TRUE(render->HasView());
        onDraw(*render, [&] { ++callbacks; });
        EXPECT_EQ(0, render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(3)));
        const Rgba shown = show(window, *render, picture);
        EXPECT_TRUE(is(shown, 80, 60, glviewtest::kRed));
        _FISH_CONTROL_REQ_S_ request{};
        EXPECT_EQ(-1, render->FishControl(&request));
        EXPECT_EQ(1, callbacks);
    }

    kxplay::SetGlDewarperMaker(
        []() -> std::unique_ptr<kxplay::CGlDewarper> { return std::make_unique<RecordingDewarper>(); });
    {
        auto render = makeRender(window);
        ASSERT_TRUE(render->HasView());
        callbacks = 0;
        onDraw(*render, [&] { ++callbacks; });
        EXPECT_EQ(0, render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(3)));
        Rgba shown = show(window, *render, picture);
        shown = show(window, *render, picture);
        EXPECT_TRUE(is(shown, 80, 60, glviewtest::kBlue)) << "the dewarper draws the frame";
        EXPECT_EQ(1, RecordingDewarper::inits.load());
        EXPECT_EQ(2, RecordingDewarper::corrects.load());
        EXPECT_EQ(160, RecordingDewarper::lastViewWidth.load());
        EXPECT_TRUE(RecordingDewarper::texturesGiven.load());
        EXPECT_EQ(0, callbacks) << "no wrapper overlays over a dewarped picture";

        render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(5));
        show(window, *render, picture);
        EXPECT_EQ(1, RecordingDewarper::modeSets.load());
        EXPECT_EQ(5, RecordingDewarper::lastMode.load());
        _FISH_CONTROL_REQ_S_ ptz{}, event{};
        event.Kind = 2;
        EXPECT_EQ(0, render->FishControl(&ptz));
        EXPECT_EQ(-1, render->FishControl(&event));

        render->FishSetMode(KXFISHEYE_MODE_NONE); // back to the flat picture, inputs bound again
        shown = show(window, *render, picture);
        EXPECT_TRUE(is(shown, 80, 60, glviewtest::kRed)) << describe(shown, 80, 60);
        EXPECT_EQ(1, callbacks);
    }
}

// Through the render wrapper, as a stream instance drives it: a render thread draws pictures while the
// application's thread replaces the view (a new window) and finally drops it; nothing is reported by GL
// or X, and the sanitizers see nothing.
TEST_F(GlViewRender, ReplacingAndDroppingTheViewWhileAThreadRendersIsClean)
{
    kxplay::UseGlRender();
    TestWindow first(320, 240), second(200, 150);
    YuvPicture planes = quadrants(320, 240);
    __KX_PICTURE_S__ picture{};
    std::memcpy(picture.Head.FrameTag, "KXFm", 4);
    picture.Head.FrameType = 'I';
    picture.Dec = planes.frame();
    {
        kxplay::VideoRenderWrapper wrapper(4);
        ASSERT_EQ(0, wrapper.SetPlayWnd(reinterpret_cast<void *>(first.id())));
        std::atomic<bool> stop{false};
        std::atomic<int> frames{0};
        std::thread render([&] {
            while (!stop.load()) {
                wrapper.Render(&picture);
                frames.fetch_add(1);
            }
        });
        struct Joiner // ends the render thread on every way out of this scope, failed assertions included
        {
            std::atomic<bool> &stop;
            std::thread &thread;
            ~Joiner()
            {
                stop.store(true);
                thread.join();
            }
        } joiner{stop, render};
        for (int round = 0; round < 4; ++round) {
            const int seen = frames.load();
            ASSERT_TRUE(glviewtest::waitFor([&] { return frames.load() >= seen + 3; }, 10000));
            ASSERT_EQ(0, wrapper.SetPlayWnd(reinterpret_cast<void *>((round % 2 ? first : second).id())));
        }
        // The view now in the first window shows the pictures; the one replaced in the second is gone.
        kxplatform::GlImage image;
        ASSERT_TRUE(kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(first.id()),
                                                                   image, 5000));
        ASSERT_EQ(320, image.width);
        EXPECT_TRUE(near(&image.rgba[(10 * 320 + 10) * 4], 255, 0, 0, 12));
        EXPECT_TRUE(near(&image.rgba[(230 * 320 + 310) * 4], 255, 255, 255, 12));
        EXPECT_FALSE(kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(second.id()),
                                                                    image, 100));
        EXPECT_EQ(1, first.childCount());
        EXPECT_EQ(0, second.childCount());
    }
    EXPECT_EQ(0, first.childCount()) << "the last view went with the wrapper";
}

// A live stream instance bound to a window with KXPlaySetPlayWnd draws on its render tasks; stopping and
// destroying it while pictures are being drawn (and frames still arrive) leaves no window, no GL or X error.
TEST_F(GlViewRender, StoppingALiveInstanceWhileItRendersIsClean)
{
    glviewtest::TempDir dir;
    const std::string path = dir.file("live.h264");
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=25", "-frames:v", "75", "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-y", path}));
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    ASSERT_TRUE(reader.Open(path));
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame;
    while (reader.NextFrame(frame))
        frames.push_back(frame);
    ASSERT_EQ(75u, frames.size());

    TestWindow window(320, 240);
    ASSERT_EQ(0, KXPlayInitPlayLib(4, 0, nullptr));
    kxplay::UseGlRender();
    KXPlayHandle handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(0, KXPlaySetPlayWnd(handle, reinterpret_cast<void *>(window.id())));
    EXPECT_EQ(1, window.childCount());
    ASSERT_EQ(0, KXPlayStartPlay(handle));

    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        for (size_t i = 0; i < frames.size() && !stop.load(); ++i) {
            KXPlayInputNetFrame(handle, reinterpret_cast<__KX_FRAME_S__ *>(frames[i].data()),
                                static_cast<int>(frames[i].size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(40)); // the stream's own pace
        }
    });
    struct Joiner
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop.store(true);
            thread.join();
        }
    } joiner{stop, feeder};

    // Pictures reach the window through the instance's render tasks.
    kxplatform::GlImage image;
    ASSERT_TRUE(
        kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(window.id()), image, 10000));
    ASSERT_TRUE(
        kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(window.id()), image, 10000));
    EXPECT_EQ(320, image.width);
    EXPECT_GT(int(image.rgba[(120 * 320 + 160) * 4]) + image.rgba[(120 * 320 + 160) * 4 + 1] +
                  image.rgba[(120 * 320 + 160) * 4 + 2],
              30)
        << "a picture, not the black of an empty view";

    EXPECT_EQ(0, KXPlayStopPlay(handle));
    EXPECT_EQ(0, KXPlayDestroyPlayInstance(handle));
    EXPECT_EQ(0, window.childCount()) << "the view's window went with the instance";
    stop.store(true);
    KXPlayDeinitPlayLib();
}

// A live stream fed at its own pace: each picture is drawn once as soon as it is decoded (no redraw of
// an unchanged picture in between, no picture waiting for one); once the stream stands still, the picture
// is drawn again only when the view needs it: an OSD change, a resize. Every drawn frame of the view ends
// in one swap, with one call of the wrapper draw callback inside it, so the calls count the swaps.
TEST_F(GlViewRender, ALiveStreamSwapsOncePerPictureAndRedrawsOnlyWhenTheViewNeedsIt)
{
    constexpr int kFrames = 50;
    glviewtest::TempDir dir;
    const std::string path = dir.file("steady.h264");
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=25", "-frames:v", std::to_string(kFrames),
                                        "-c:v", "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-y", path}));
    kxplay::CElementaryStreamReader reader(kxplay::CElementaryStreamReader::Codec::H264);
    ASSERT_TRUE(reader.Open(path));
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame;
    while (reader.NextFrame(frame))
        frames.push_back(frame);
    ASSERT_EQ(size_t(kFrames), frames.size());
    uint64_t lastTime = 0;
    std::memcpy(&lastTime, frames.back().data() + offsetof(__KX_FRAME_S__, Time), sizeof lastTime);

    TestWindow window(320, 240);
    ASSERT_EQ(0, KXPlayInitPlayLib(4, 0, nullptr));
    kxplay::UseGlRender();
    KXPlayHandle handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(0, KXPlaySetPlayWnd(handle, reinterpret_cast<void *>(window.id())));
    std::atomic<int> swaps{0};
    ASSERT_EQ(0, KXPlayRegisterSdkwrapperDrawCallback(
                     handle, [](void *, void *user) { static_cast<std::atomic<int> *>(user)->fetch_add(1); },
                     &swaps));
    ASSERT_EQ(0, KXPlayStartPlay(handle));
    for (const std::vector<uint8_t> &f : frames) {
        KXPlayInputNetFrame(handle, reinterpret_cast<__KX_FRAME_S__ *>(const_cast<uint8_t *>(f.data())),
                            static_cast<int>(f.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(40)); // the stream's own pace
    }
    EXPECT_TRUE(glviewtest::waitFor([&] { return KXPlayGetCurPlayedTime(handle) == lastTime; }, 20000));
    EXPECT_TRUE(glviewtest::waitFor([&] { return swaps.load() >= kFrames; }, 10000));
    EXPECT_FALSE(glviewtest::waitFor([&] { return swaps.load() > kFrames; }, 500))
        << "the last picture is not drawn again while nothing changes";
    EXPECT_EQ(kFrames, swaps.load()) << "one swap per picture";

    struct Need
    {
        const char *why;
        std::function<void()> change;
    };
    __osd_info_t osd{};
    std::strcpy(osd.Text, "gate 3");
    osd.FontSize = 16;
    osd.Red = 255;
    const Need needs[] = {
        {"an OSD text is set", [&] { KXPlaySetOsdString(handle, 0, &osd); }},
        {"the window grows", [&] { window.resize(400, 300); }},
    };
    for (const Need &need : needs) {
        SCOPED_TRACE(need.why);
        const int before = swaps.load();
        need.change();
        EXPECT_TRUE(glviewtest::waitFor([&] { return swaps.load() > before; }, 5000));
        EXPECT_FALSE(glviewtest::waitFor([&] { return swaps.load() > before + 1; }, 500)) << "drawn once";
    }

    EXPECT_EQ(0, KXPlayStopPlay(handle));
    EXPECT_EQ(0, KXPlayDestroyPlayInstance(handle));
    KXPlayDeinitPlayLib();
}

// Every renderer, whichever view it draws through, asks for its shown picture to be drawn again when
// the server exposes the view, when the window's size changes and when a capture waits; a frame drawn
// answers each.
TEST_F(GlViewRender, EveryViewAsksForARedrawWhenExposedResizedOrCaptured)
{
    kxplay::UseGlRender();
    YuvPicture picture = quadrants(320, 240);
    for (const ViewKind &kind : kViewKinds) {
        SCOPED_TRACE(kind.why);
        TestWindow window(320, 240);
        std::unique_ptr<kxplay::CBaseRender> render(
            kxplay::MakeGlRender(kind.appType, reinterpret_cast<void *>(window.id()), kind.fisheyeMode >= 0));
        ASSERT_TRUE(render);
        if (kind.fisheyeMode >= 0) {
            ASSERT_EQ(0, render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(kind.fisheyeMode)));
        }
        __KX_DEC_FRAME_S__ frame = picture.frame();
        ASSERT_EQ(0, render->Update(&frame));
        EXPECT_FALSE(render->ViewWantsRedraw()) << "the picture on screen is whole";

        struct Need
        {
            const char *why;
            std::function<void()> change;
        } const needs[] = {
            {"exposed", [&] { window.expose(window.firstChild()); }},
            {"resized", [&] { window.resize(400, 300); }},
            {"a capture waits", [&] { render->glView()->requestCapture(); }},
        };
        for (const Need &need : needs) {
            SCOPED_TRACE(need.why);
            need.change();
            EXPECT_TRUE(glviewtest::waitFor([&] { return render->ViewWantsRedraw(); }, 5000));
            ASSERT_EQ(0, render->Update(&frame));
            EXPECT_FALSE(render->ViewWantsRedraw()) << "answered by the frame drawn";
        }
        kxplatform::GlImage image;
        EXPECT_TRUE(render->glView()->waitCapture(image, 0));
        EXPECT_EQ(400, image.width);
    }
}

// A stream played through an instance, its last picture shown and nothing more to come: a screenshot
// asked for then is answered, and a resized window gets the picture drawn again at its new size, in
// every kind of view.
TEST_F(GlViewRender, TheLastPictureOfAStreamIsDrawnAgainForAScreenshotAndAResize)
{
    glviewtest::TempDir dir;
    std::vector<std::vector<uint8_t>> frames = liveFrames(dir, 10);
    ASSERT_EQ(10u, frames.size());
    for (const ViewKind &kind : kViewKinds) {
        SCOPED_TRACE(kind.why);
        TestWindow window(320, 240);
        void *native = reinterpret_cast<void *>(window.id());
        ASSERT_EQ(0, KXPlayInitPlayLib(kind.appType, 0, nullptr));
        kxplay::UseGlRender();
        KXPlayHandle handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
        ASSERT_NE(nullptr, handle);
        ASSERT_EQ(0, KXPlaySetPlayWnd(handle, native));
        if (kind.fisheyeMode >= 0) {
            ASSERT_EQ(0, KXPlayFishSetMode(handle, static_cast<kxFISHEYE_COMB_TYPE_E>(kind.fisheyeMode)));
        }
        ASSERT_EQ(0, KXPlayStartPlay(handle));
        for (std::vector<uint8_t> &f : frames) {
            __KX_FRAME_S__ *head = reinterpret_cast<__KX_FRAME_S__ *>(f.data());
            head->Video.FishEye = kind.fisheyeMode >= 0;
            KXPlayInputNetFrame(handle, head, static_cast<int>(f.size()));
        }
        const uint64_t last = frameTime(frames.back());
        EXPECT_TRUE(glviewtest::waitFor([&] { return KXPlayGetCurPlayedTime(handle) == last; }, 20000));

        kxplatform::GlImage image;
        EXPECT_TRUE(kxplay::MacRenderImplView::CaptureShownPicture(native, image, 10000) ||
                    kxplay::CSafariRender::CaptureShownPicture(native, image, 10000))
            << "a screenshot after the last picture";
        EXPECT_EQ(320, image.width);
        window.resize(400, 300);
        int width = 0, height = 0;
        EXPECT_TRUE(glviewtest::waitFor(
            [&] {
                return window.geometry(window.firstChild(), width, height) && width == 400 && height == 300;
            },
            10000))
            << "the view follows the window only as it draws; it is " << width << " x " << height;

        EXPECT_EQ(0, KXPlayStopPlay(handle));
        EXPECT_EQ(0, KXPlayDestroyPlayInstance(handle));
        KXPlayDeinitPlayLib();
    }
}

// With a software rasteriser, frames with nothing to draw over the picture go to the window from the view's
// frame image, without GL; an overlay or an OSD text makes that frame a GL frame. Going from one to the
// other, or from one fit mode to another, leaves nothing of the frame before: the bars stay black and an
// overlay is gone with its frame. Checked in the captures and in what the X server shows.
TEST_F(GlViewRender, PlainFramesSkipGlAndLeaveNothingOfTheFrameBefore)
{
    TestWindow window(400, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    const std::shared_ptr<kxplatform::GlView> view = render->View()->glView();
    YuvPicture red = uniform(320, 240, glviewtest::kRed);
    const kx_color green{0.0f, 1.0f, 0.0f};
    bool overlay = false;
    onDraw(*render, [&] {
        const kx_rect middle{0.4f, 0.4f, 0.6f, 0.6f};
        if (overlay) {
            render->SetColor(&green);
            render->DrawSolidRect(&middle, 1, 1.0f);
        }
    });
    __osd_info_t osd{};
    std::strcpy(osd.Text, "gate 3");
    osd.FontSize = 16;
    osd.Red = osd.Green = osd.Blue = 255;
    osd.Position = RECT{4, 4, 120, 30};

    struct Step
    {
        const char *why;
        int mode; // fit mode: 0 fills, 1 keeps the picture's aspect (bars at x < 67 and x >= 333)
        bool overlay, osd;
        bool byImage;       // shown without GL
        bool greenInMiddle; // the overlay shows
    };
    const Step steps[] = {
        {"filled, plain", 0, false, false, true, false},
        {"bars appear over what the filled picture left", 1, false, false, true, false},
        {"an overlay needs GL", 1, true, false, false, true},
        {"the overlay goes with its frame", 1, false, false, true, false},
        {"an OSD text needs GL", 1, false, true, false, false},
        {"filled again", 0, false, false, true, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        render->RenderActualProportion(step.mode);
        overlay = step.overlay;
        if (step.osd)
            ASSERT_EQ(0, render->SetOsdString(0, osd));
        else
            render->RemoveOsdstring(0);
        const unsigned before = view->imageFrameCount();
        const Rgba shown = show(window, *render, red);
        EXPECT_EQ(step.byImage ? before + 1 : before, view->imageFrameCount());
        const bool bars = step.mode == 1;
        EXPECT_TRUE(is(shown, 30, 150, bars ? glviewtest::kBlack : glviewtest::kRed))
            << describe(shown, 30, 150);
        EXPECT_TRUE(is(shown, 380, 150, bars ? glviewtest::kBlack : glviewtest::kRed))
            << describe(shown, 380, 150);
        EXPECT_TRUE(
            near(shown.at(200, 100), step.greenInMiddle ? 0 : 255, step.greenInMiddle ? 255 : 0, 0, 12))
            << describe(shown, 200, 100);
        EXPECT_TRUE(is(shown, 100, 190, glviewtest::kRed)) << describe(shown, 100, 190);
        // The server shows what the capture holds.
        Rgba onServer;
        EXPECT_TRUE(glviewtest::waitFor(
            [&] {
                window.raise();
                onServer = window.grab(view->window(), view->nativeDisplay());
                if (onServer.width != shown.width || onServer.height != shown.height)
                    return false;
                for (size_t i = 0; i < shown.pixels.size(); i += 4) // alpha aside
                    if (std::memcmp(&shown.pixels[i], &onServer.pixels[i], 3) != 0)
                        return false;
                return true;
            },
            5000));
    }
}
