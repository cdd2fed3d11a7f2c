// The fixed-function view of the renderer of other application types: colours against ffmpeg's RGB,
// padded rows, the zoom crop, OSD texts, and the renderer swap between it and the fisheye view.
#include "support/FisheyeFixture.h"
#include "support/GlViewFixture.h"

#include "decoder/CFFmpegDecoder.h"
#include "render/VideoRenderWrapper.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"

#include "kxplatform/GlView.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

using glviewtest::Rgba;
using glviewtest::TestWindow;
using glviewtest::YuvPicture;

namespace {

// Every test is bracketed by an X error count taken in SetUp and compared in TearDown, so a test
// whose drawing looks right still fails if its views raised X errors. The static helpers make a
// renderer for a window and read back one drawn frame.
class FixedView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLVIEW_NEEDS_DISPLAY();
        kxplay::CFFmpegDecoder::LoadDll(nullptr);
        m_xErrorsBefore = kxplatform::glViewXErrorTotal();
    }

    void TearDown() override
    {
        // Both hooks are static and outlive the test, so they are reset before the skip check;
        // otherwise a factory installed by one test would serve the next one in the process.
        kxplay::VideoRenderWrapper::SetRenderFactory(nullptr);
        kxplay::SetGlDewarperMaker(nullptr);
        // GoogleTest runs TearDown even when SetUp skipped the test, and then the count to compare
        // with may never have been taken.
        if (IsSkipped())
            return;
        EXPECT_EQ(m_xErrorsBefore, kxplatform::glViewXErrorTotal()) << "X errors on the views' connection";
        EXPECT_EQ(0u, glviewtest::recordedXErrors());
    }

    static std::unique_ptr<kxplay::CSafariRender> makeRender(const TestWindow &window)
    {
        std::string error;
        auto render =
            std::make_unique<kxplay::CSafariRender>(reinterpret_cast<void *>(window.id()), false, &error);
        // ASSERT macros need a void function, so a missing view is only recorded here and the
        // renderer is still returned. That is why each caller asserts HasView() again before
        // drawing.
        EXPECT_TRUE(render->HasView()) << error;
        return render;
    }

    static Rgba drawn(kxplay::CSafariRender &render, __KX_DEC_FRAME_S__ &frame)
    {
        const std::shared_ptr<kxplatform::GlView> view = render.glView();
        // The capture has to be asked for before Update, because the frame drawn by that Update is
        // the one meant to answer it. With the two swapped, waitCapture would be waiting for a
        // further frame that nobody draws.
        view->requestCapture();
        EXPECT_EQ(0, render.Update(&frame));
        kxplatform::GlImage image;
        EXPECT_TRUE(view->waitCapture(image, 10000));
        EXPECT_EQ(0u, view->glErrorCount());
        Rgba out;
        out.width = image.width;
        out.height = image.height;
        out.pixels = std::move(image.rgba);
        return out;
    }

    // The total runs on across the tests of one process, so it is compared with this starting
    // value and not with zero.
    unsigned m_xErrorsBefore = 0;
};

bool is(const Rgba &shown, int x, int y, const glviewtest::Colour &c)
{
    return glviewtest::near(shown.at(x, y), c.r, c.g, c.b);
}

} // namespace

TEST_F(FixedView, PictureMatchesFfmpegsRgbAndPaddedRowsShowTheSame)
{
    glviewtest::TempDir dir;
    const std::string stream = dir.file("in.h264");
    // Without B-frames (-bf 0) decoding order is display order, so the first picture decoded here
    // is the same one that ffmpeg writes as the reference below.
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=25", "-frames:v", "2", "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-bf", "0", "-y", stream}));
    fishtest::Picture picture;
    ASSERT_TRUE(fishtest::DecodeFirst(stream, picture));
    // The decoder's rows are padded; a packed copy is the reference form.
    const uint32_t w = picture.frame.Width, h = picture.frame.Height;
    // The chroma size is evaluated from left to right: 320 / 2 * 240 / 2 = 19200, which is 160 x
    // 120. The row offsets r * w / 2 are exact because the width is even.
    std::vector<uint8_t> py(w * h), pu(w / 2 * h / 2), pv(w / 2 * h / 2);
    for (uint32_t r = 0; r < h; ++r)
        std::memcpy(&py[r * w], picture.frame.Y + r * picture.frame.YStride, w);
    for (uint32_t r = 0; r < h / 2; ++r) {
        std::memcpy(&pu[r * w / 2], picture.frame.U + r * picture.frame.UVStride, w / 2);
        std::memcpy(&pv[r * w / 2], picture.frame.V + r * picture.frame.UVStride, w / 2);
    }
    // Copying the struct keeps the size and the other fields; only planes and strides are
    // replaced. The planes point into the vectors, which therefore have to outlive every draw of
    // this frame.
    __KX_DEC_FRAME_S__ packed = picture.frame;
    packed.Y = py.data();
    packed.U = pu.data();
    packed.V = pv.data();
    packed.YStride = w;
    packed.UVStride = w / 2;

    // The view converts with the chroma of each 2 x 2 block as it is (libyuv), then scales the RGB picture.
    const struct
    {
        // The first size needs no scaling, so it compares the colour conversion alone; the second
        // doubles both sides and adds the bilinear scaling. Both are 4:3 like the picture, so no
        // bars can enter the comparison.
        int w, h;
        const char *flags;
    } sizes[] = {{320, 240, "neighbor+full_chroma_int+accurate_rnd"},
                 {640, 480, "bilinear+full_chroma_int+accurate_rnd"}};
    for (const auto &size : sizes) {
        const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(tag);
        const std::string reference = dir.file("ref" + tag + ".rgb");
        ASSERT_TRUE(glviewtest::runProgram(
            {"ffmpeg", "-v", "error", "-i", stream, "-frames:v", "1", "-vf",
             "scale=" + std::to_string(size.w) + ":" + std::to_string(size.h) + ":flags=" + size.flags,
             "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", reference}));
        TestWindow window(size.w, size.h);
        auto render = makeRender(window);
        ASSERT_TRUE(render->HasView());
        const Rgba shown = drawn(*render, packed);
        // The reference is headerless RGB, 320 * 240 * 3 = 230400 bytes for the first size, so the
        // width must match before pixels are compared by position.
        ASSERT_EQ(size.w, shown.width);
        const double psnr = glviewtest::psnrRgb(shown, glviewtest::readFile(reference));
        // By the usual formula for 8-bit samples, 30 dB is a mean squared error of about 65, or
        // roughly 8 levels per channel. It leaves room for different rounding in the two
        // conversions but not for a wrong colour matrix or swapped chroma planes.
        EXPECT_GE(psnr, 30.0);
        RecordProperty("psnr_" + tag, std::to_string(psnr));

        // The same picture with rows wider than the picture, padded with a colour that must not show.
        const uint32_t yStride = w + 64, uvStride = w / 2 + 40;
        std::vector<uint8_t> y(yStride * h, 255), u(uvStride * h / 2, 0), v(uvStride * h / 2, 255);
        for (uint32_t r = 0; r < h; ++r)
            std::memcpy(&y[r * yStride], picture.frame.Y + r * picture.frame.YStride, w);
        for (uint32_t r = 0; r < h / 2; ++r) {
            std::memcpy(&u[r * uvStride], picture.frame.U + r * picture.frame.UVStride, w / 2);
            std::memcpy(&v[r * uvStride], picture.frame.V + r * picture.frame.UVStride, w / 2);
        }
        __KX_DEC_FRAME_S__ padded = picture.frame;
        padded.Y = y.data();
        padded.U = u.data();
        padded.V = v.data();
        padded.YStride = yStride;
        padded.UVStride = uvStride;
        // Equality is exact here, unlike the comparison with ffmpeg: the renderer, window and
        // picture samples are the same, so only the padding differs and it must not change a
        // single byte.
        EXPECT_EQ(shown.pixels, drawn(*render, padded).pixels);
        EXPECT_EQ(shown.pixels, drawn(*render, picture.frame).pixels) << "the decoder's own padding";
    }
}

TEST_F(FixedView, ZoomCropFillsTheView)
{
    TestWindow window(320, 240);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    // Left half red, right half green; the bottom-right quarter white.
    YuvPicture picture(320, 240, glviewtest::kRed.y, glviewtest::kRed.u, glviewtest::kRed.v);
    picture.fill(160, 0, 320, 240, glviewtest::kGreen.y, glviewtest::kGreen.u, glviewtest::kGreen.v);
    // The order of the fills matters: white is painted over the lower part of the green half.
    picture.fill(160, 120, 320, 240, glviewtest::kWhite.y, glviewtest::kWhite.u, glviewtest::kWhite.v);
    __KX_DEC_FRAME_S__ frame = picture.frame();
    Rgba shown = drawn(*render, frame);
    EXPECT_TRUE(is(shown, 80, 120, glviewtest::kRed));
    EXPECT_TRUE(is(shown, 240, 60, glviewtest::kGreen));

    struct Case
    {
        const char *why;
        // These are picture pixels in the argument order of AdjustViewArea, left, right, top,
        // bottom, which differs from the left, top, right, bottom of a RECT.
        int left, right, top, bottom;
        glviewtest::Colour everywhere;
    };
    const Case cases[] = {
        {"left half", 0, 160, 0, 240, glviewtest::kRed},
        {"top-right quarter", 160, 320, 0, 120, glviewtest::kGreen},
        {"bottom-right quarter", 160, 320, 120, 240, glviewtest::kWhite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The area is not reset between the cases, so each call must replace the one before and
        // count from the whole picture, not from the part already cropped.
        render->AdjustViewArea(c.left, c.right, c.top, c.bottom);
        shown = drawn(*render, frame);
        // The points near the corners catch a crop that is slightly off. With the left half
        // stretched to 320 columns, view column 316 shows picture column 158, just inside the red
        // that ends at 160.
        for (const auto &p : {std::make_pair(3, 3), std::make_pair(316, 3), std::make_pair(160, 120),
                              std::make_pair(3, 236), std::make_pair(316, 236)})
            EXPECT_TRUE(is(shown, p.first, p.second, c.everywhere)) << p.first << "," << p.second;
    }
}

TEST_F(FixedView, OsdTextsShowAtTheirPositionsAndFollowChanges)
{
    TestWindow window(320, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    YuvPicture picture(320, 200, glviewtest::kBlack.y, glviewtest::kBlack.u, glviewtest::kBlack.v);
    __KX_DEC_FRAME_S__ frame = picture.frame();
    // Counts clearly yellow pixels in a box whose right and bottom ends are exclusive. The box is
    // clamped to the image, and dim edge pixels of the letters are not counted.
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
    std::strcpy(info.Text, "CAM 01");
    ASSERT_EQ(0, render->SetOsdString(3, info));
    Rgba shown = drawn(*render, frame);
    // This count is also the yardstick for the longer text further down.
    const int first = yellowIn(shown, 20, 30, 300, 58);
    EXPECT_GT(first, 40) << "the text is drawn at its position";
    // The three bands may overlap because their sum has to be zero. They leave a margin of two
    // pixels above, below and to the left of the box measured before.
    EXPECT_EQ(0, yellowIn(shown, 0, 0, 320, 28) + yellowIn(shown, 0, 60, 320, 200) +
                     yellowIn(shown, 0, 0, 18, 200))
        << "and nowhere else";

    info.Position = RECT{20, 120, 300, 170}; // moved
    // The same id is used again, so the text must be replaced and not added; a leftover at the old
    // position would show in the rows above 118.
    render->SetOsdString(3, info);
    shown = drawn(*render, frame);
    EXPECT_GT(yellowIn(shown, 20, 120, 300, 148), 40);
    EXPECT_EQ(0, yellowIn(shown, 0, 0, 320, 118));

    std::strcpy(info.Text, "CAM 01 - CAM 01 - CAM 01"); // a longer text at the same place shows
    render->SetOsdString(3, info);
    shown = drawn(*render, frame);
    // The new text holds the first one three times. Asking for more than twice its pixels leaves
    // some slack, yet an image kept from the short text would fail.
    EXPECT_GT(yellowIn(shown, 20, 120, 320, 148), first * 2);

    render->RemoveOsdstring(3);
    shown = drawn(*render, frame);
    EXPECT_EQ(0, yellowIn(shown, 0, 0, 320, 200));
}

// Other application types get the fixed-function view without a dewarping mode and the fisheye view
// with one; the wrapper swaps them when the mode changes and keeps the settings.
TEST_F(FixedView, WrapperSwapsViewsOnModeChanges)
{
    kxplay::UseGlRender();
    TestWindow window(160, 120);
    // Type 0 stands for the application types other than 4, which is the one that gets the shader
    // view.
    kxplay::VideoRenderWrapper wrapper(0);
    ASSERT_EQ(0, wrapper.SetPlayWnd(reinterpret_cast<void *>(window.id())));
    ASSERT_EQ(0, wrapper.RenderActualProportion(1));
    ASSERT_TRUE(wrapper.HasRenderer());
    // The view is a child window of the test window, so the child count shows whether a swap
    // removed the old view before or after adding the new one, or left it behind.
    EXPECT_EQ(1, window.childCount());
    EXPECT_EQ(-1, wrapper.FishControl(nullptr)) << "no dewarping mode";
    ASSERT_EQ(0, wrapper.FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
    EXPECT_EQ(1, window.childCount()) << "one view at a time";
    _FISH_CONTROL_REQ_S_ req{};
    req.Kind = 1;
    req.SubKind = 5;
    EXPECT_EQ(0, wrapper.FishControl(&req)) << "the fisheye view has its dewarper";
    ASSERT_EQ(0, wrapper.FishSetMode(KXFISHEYE_MODE_NONE));
    // The very request that succeeded a moment ago is refused now, so the refusal comes from the
    // mode and not from the request.
    EXPECT_EQ(-1, wrapper.FishControl(&req));
    EXPECT_EQ(1, window.childCount());
}

// The draw function runs inside the frame with the view's size and the picture's offset, and what it
// draws shows over the picture.
TEST_F(FixedView, DrawFunctionGetsTheViewAndDrawsOverThePicture)
{
    TestWindow window(400, 200);
    auto render = makeRender(window);
    ASSERT_TRUE(render->HasView());
    ASSERT_EQ(0, render->RenderActualProportion(1)); // 4:3 picture in a 2:1 window: bars left and right
    struct Seen
    {
        unsigned width = 0, height = 0, left = 0, top = 0;
        int calls = 0;
    } seen;
    // Only a lambda without captures converts to a plain function pointer, so the results travel
    // through the user pointer; seen has to live until the last draw.
    ASSERT_EQ(0, render->RegisterDrawFun(
                     [](void *, unsigned w, unsigned h, void *user, unsigned left, unsigned top) {
                         // The old call count is read before the assignment replaces the whole
                         // struct, so the count survives while the other values are those of the
                         // latest call.
                         auto *s = static_cast<Seen *>(user);
                         *s = Seen{w, h, left, top, s->calls + 1};
                         // glClear ignores the viewport but obeys the scissor box; without it the
                         // whole view would turn red. The scissor test and the clear colour are
                         // put back so that they do not leak into later drawing.
                         glEnable(GL_SCISSOR_TEST);
                         // In a view 200 rows high, GL rows 80 to 99 are rows 100 to 119 from the
                         // top, so the point (110, 110) checked below lies in the middle of the
                         // square.
                         glScissor(100, 80, 20, 20); // GL rows from the bottom
                         glClearColor(1, 0, 0, 1);
                         glClear(GL_COLOR_BUFFER_BIT);
                         glDisable(GL_SCISSOR_TEST);
                         glClearColor(0, 0, 0, 1);
                     },
                     &seen, nullptr));
    YuvPicture picture(320, 240, glviewtest::kGreen.y, glviewtest::kGreen.u, glviewtest::kGreen.v);
    __KX_DEC_FRAME_S__ frame = picture.frame();
    const Rgba shown = drawn(*render, frame);
    EXPECT_EQ(1, seen.calls);
    // The callback is given the size of the whole view, not that of the picture inside it.
    EXPECT_EQ(400u, seen.width);
    EXPECT_EQ(200u, seen.height);
    // At the full height of 200 a 4:3 picture is 266 whole columns wide, which leaves (400 - 266)
    // / 2 = 67 on the left and nothing above.
    EXPECT_EQ(67u, seen.left);
    EXPECT_EQ(0u, seen.top);
    EXPECT_TRUE(is(shown, 110, 110, glviewtest::kRed)) << "the callback's drawing";
    EXPECT_TRUE(is(shown, 200, 40, glviewtest::kGreen)) << "the picture around it";
    EXPECT_TRUE(is(shown, 20, 100, glviewtest::kBlack)) << "the bar";
}
