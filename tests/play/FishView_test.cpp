// Dewarped pictures as the X server gets them: a fisheye picture of a grid, made by ffmpeg with an
// orthographic lens of 75 degrees at the circle's edge, shown in PTZ modes; the grid lines must lie
// where the dewarping projection (mesh, pan, tilt and zoom) puts them, computed here independently.
#include "support/FisheyeFixture.h"
#include "support/GlViewFixture.h"
#include "support/PlayLogCapture.h"

#include "decoder/CFFmpegDecoder.h"
#include "fisheye/FishEyeApi.h"
#include "fisheye/FishLog.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"

#include "kxplatform/GlView.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using glviewtest::Rgba;
using glviewtest::TestWindow;

namespace {

using fishtest::kFlatHalfFovDeg;
using fishtest::kFlatSide;
using fishtest::kGridStep;
using fishtest::kLensEdgeDeg;
using fishtest::Picture;
constexpr double kLineCentre = 0.0;
constexpr double kLineHalf = fishtest::kLineHalfWidth;
constexpr double kMeshPi = 3.1415925;

/** What the dewarper's projection makes of one PTZ window: for each pixel of the window image, the
 *  point of the flat grid picture it shows (NaN where nothing or outside the lens circle). */
struct Prediction
{
    int width = 0, height = 0;
    std::vector<double> gx, gy;
    double at(const std::vector<double> &g, int x, int y) const
    {
        return g[static_cast<size_t>(y) * width + x];
    }
};

struct Window
{
    int vx, vy, vw, vh; // GL viewport, origin bottom-left
    double pan, tilt, zoom;
};

// Ry with the sign of the dewarper's maths, then Rz: M = Rz(pan) . Ry(tilt).
void turn(double pan, double tilt, const double in[3], double out[3])
{
    const double t = tilt * M_PI / 180.0, p = pan * M_PI / 180.0;
    const double a[3] = {std::cos(t) * in[0] - std::sin(t) * in[2], in[1],
                         std::sin(t) * in[0] + std::cos(t) * in[2]};
    out[0] = std::cos(p) * a[0] - std::sin(p) * a[1];
    out[1] = std::sin(p) * a[0] + std::cos(p) * a[1];
    out[2] = a[2];
}

// The flat picture's point for a texture coordinate of the fisheye picture; false outside the lens.
bool flatPoint(double u, double v, double &gx, double &gy)
{
    const double X = 2.0 * u - 1.0, Y = 2.0 * v - 1.0; // picture axes, y down
    const double r = std::hypot(X, Y);
    if (r > 0.95)
        return false;
    const double theta = std::asin(r * std::sin(kLensEdgeDeg * M_PI / 180.0));
    const double k =
        r < 1e-12 ? 1.0 / std::tan(kFlatHalfFovDeg * M_PI / 180.0) * std::sin(kLensEdgeDeg * M_PI / 180.0)
                  : std::tan(theta) / std::tan(kFlatHalfFovDeg * M_PI / 180.0) / r;
    const double fx = X * k, fy = Y * k;
    if (std::fabs(fx) > 0.97 || std::fabs(fy) > 0.97)
        return false;
    gx = (fx + 1.0) / 2.0 * kFlatSide;
    gy = (fy + 1.0) / 2.0 * kFlatSide;
    return true;
}

// Draws the window's mesh in software: every grid vertex placed by the PTZ projection, its texture
// coordinate from the turned lens point, interpolated linearly over each triangle as GL does.
Prediction predict(const Window &w, int imageW, int imageH)
{
    constexpr int kCols = 101, kRows = 100; // the drawn part of the mesh
    struct Vtx
    {
        double x, y, u, v;
    };
    std::vector<Vtx> vertices(static_cast<size_t>(kRows) * kCols);
    for (int r = 0; r < kRows; ++r) {
        const double am = r / 100.0 * kMeshPi / 2.0 * 5.0 / 6.0;
        for (int c = 0; c < kCols; ++c) {
            const double b = (c - 50) * 2.0 / 100.0 * kMeshPi;
            const double a = 1.2 * am;
            const double X = w.zoom * 2.0 * std::tan(a) * std::cos(b);
            const double Y = -w.zoom * 2.0 * std::tan(a) * std::sin(b); // the world's half turn about x
            const double map[3] = {std::sin(b) * std::sin(am) / 0.966, std::cos(b) * std::sin(am) / 0.966,
                                   std::cos(am)};
            double t[3];
            turn(w.pan, w.tilt, map, t);
            Vtx &v = vertices[static_cast<size_t>(r) * kCols + c];
            v.x = w.vx + (X + 1.0) / 2.0 * w.vw;
            v.y = imageH - (w.vy + (Y + 1.0) / 2.0 * w.vh); // image rows top-down
            v.u = (t[0] + 1.0) / 2.0;
            v.v = 1.0 - (t[1] + 1.0) / 2.0;
        }
    }
    Prediction p;
    p.width = imageW;
    p.height = imageH;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> U(static_cast<size_t>(imageW) * imageH, nan), V = U;
    const int x0 = std::max(0, w.vx), x1 = std::min(imageW, w.vx + w.vw);
    const int y0 = std::max(0, imageH - (w.vy + w.vh)), y1 = std::min(imageH, imageH - w.vy);
    auto clampTo = [](double v, int lo, int hi) {
        return static_cast<int>(std::min<double>(std::max<double>(v, lo), hi));
    };
    auto triangle = [&](const Vtx &a, const Vtx &b, const Vtx &c) {
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::fabs(area) < 1e-12)
            return;
        const int minX = clampTo(std::floor(std::min({a.x, b.x, c.x})), x0, x1);
        const int maxX = clampTo(std::ceil(std::max({a.x, b.x, c.x})), x0 - 1, x1 - 1);
        const int minY = clampTo(std::floor(std::min({a.y, b.y, c.y})), y0, y1);
        const int maxY = clampTo(std::ceil(std::max({a.y, b.y, c.y})), y0 - 1, y1 - 1);
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double l1 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
                const double l2 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
                const double l3 = 1.0 - l1 - l2;
                if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9)
                    continue;
                const size_t i = static_cast<size_t>(y) * imageW + x;
                U[i] = l1 * a.u + l2 * b.u + l3 * c.u;
                V[i] = l1 * a.v + l2 * b.v + l3 * c.v;
            }
    };
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kCols; ++c) {
            const Vtx &v00 = vertices[static_cast<size_t>(r) * kCols + c];
            const Vtx &v10 = vertices[static_cast<size_t>(r + 1) * kCols + c];
            const Vtx &v11 = vertices[static_cast<size_t>(r + 1) * kCols + c + 1];
            const Vtx &v01 = vertices[static_cast<size_t>(r) * kCols + c + 1];
            triangle(v00, v10, v11);
            triangle(v00, v11, v01);
        }
    p.gx.assign(U.size(), nan);
    p.gy.assign(U.size(), nan);
    for (size_t i = 0; i < U.size(); ++i) {
        double gx, gy;
        if (!std::isnan(U[i]) && flatPoint(U[i], V[i], gx, gy)) {
            p.gx[i] = gx;
            p.gy[i] = gy;
        }
    }
    return p;
}

double luma(const Rgba &img, int x, int y)
{
    const uint8_t *p = img.at(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

// Distance in flat pixels from g to the centre of the nearest grid line, and that line's number.
double lineDistance(double g, int *line = nullptr)
{
    const double k = std::round((g - kLineCentre) / kGridStep);
    if (line)
        *line = static_cast<int>(k);
    return std::fabs(g - kLineCentre - k * kGridStep);
}

struct Agreement
{
    long darkPixels = 0, darkOffLine = 0;    // dark pixels, and those farther than 1.5 px from any line
    long centrePixels = 0, centreMissed = 0; // predicted line centres, and those with no dark pixel near
    double worstCentreResidual = 0.0;        // straightness of the line through the window's centre
    long centreLinePoints = 0;
};

// Compares what the window shows in a cell with the prediction, 4 pixels clear of the cell's edges.
Agreement compare(const Rgba &shown, const Prediction &p, const Window &w, bool checkCentreLine)
{
    Agreement a;
    const int H = shown.height;
    const int x0 = std::max(0, w.vx) + 4, x1 = std::min(shown.width, w.vx + w.vw) - 4;
    const int y0 = std::max(0, H - (w.vy + w.vh)) + 4, y1 = std::min(H, H - w.vy) - 4;
    // Gradient of one grid coordinate over the window's pixels (flat pixels per screen pixel).
    auto gradient = [&](const std::vector<double> &g, int x, int y) {
        const double gx = (p.at(g, x + 1, y) - p.at(g, x - 1, y)) / 2.0;
        const double gy = (p.at(g, x, y + 1) - p.at(g, x, y - 1)) / 2.0;
        return std::hypot(gx, gy);
    };
    std::vector<std::pair<double, double>> centreLine;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            bool valid = true;
            for (int dy = -2; dy <= 2 && valid; ++dy)
                for (int dx = -2; dx <= 2 && valid; ++dx)
                    valid = !std::isnan(p.at(p.gx, x + dx, y + dy));
            if (!valid)
                continue;
            const double sx = gradient(p.gx, x, y), sy = gradient(p.gy, x, y);
            int lineX = 0;
            const double dX = lineDistance(p.at(p.gx, x, y), &lineX) / sx; // screen pixels
            const double dY = lineDistance(p.at(p.gy, x, y)) / sy;
            const double halfX = kLineHalf / sx, halfY = kLineHalf / sy;
            const bool dark = luma(shown, x, y) < 128.0;
            if (dark) {
                ++a.darkPixels;
                if (dX > halfX + 1.5 && dY > halfY + 1.5)
                    ++a.darkOffLine;
            }
            // A line centre clear of crossings: some pixel within 1.5 px must be dark.
            const bool centreX = dX < 0.5 && dY > halfY + 4.0;
            const bool centreY = dY < 0.5 && dX > halfX + 4.0;
            if (centreX || centreY) {
                ++a.centrePixels;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = luma(shown, x + dx, y + dy) < 128.0;
                if (!found)
                    ++a.centreMissed;
            }
            // The flat picture's middle column passes through the window's centre here.
            if (checkCentreLine && dark && lineX == 8 && dX <= halfX + 1.5 && dY > halfY + 4.0)
                centreLine.emplace_back(x + 0.5, y + 0.5);
        }
    if (checkCentreLine && centreLine.size() > 20) {
        // Principal direction, then the mean offset across the line per step along it: a straight line
        // gives offsets on one straight line.
        double mx = 0, my = 0;
        for (const auto &q : centreLine) {
            mx += q.first;
            my += q.second;
        }
        mx /= static_cast<double>(centreLine.size());
        my /= static_cast<double>(centreLine.size());
        double sxx = 0, syy = 0, sxy = 0;
        for (const auto &q : centreLine) {
            sxx += (q.first - mx) * (q.first - mx);
            syy += (q.second - my) * (q.second - my);
            sxy += (q.first - mx) * (q.second - my);
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
        const double ux = std::cos(angle), uy = std::sin(angle);
        std::map<long, std::pair<double, int>> bins;
        for (const auto &q : centreLine) {
            const double along = (q.first - mx) * ux + (q.second - my) * uy;
            const double across = -(q.first - mx) * uy + (q.second - my) * ux;
            auto &bin = bins[std::lround(along)];
            bin.first += across;
            bin.second += 1;
        }
        for (const auto &bin : bins) {
            if (bin.second.second < 2)
                continue;
            ++a.centreLinePoints;
            a.worstCentreResidual =
                std::max(a.worstCentreResidual, std::fabs(bin.second.first / bin.second.second));
        }
    }
    return a;
}

class FishView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLVIEW_NEEDS_DISPLAY();
        kxplay::CFFmpegDecoder::LoadDll(nullptr);
        kxplay::UseFishEyeDewarper();
        m_xErrorsBefore = kxplatform::glViewXErrorTotal();
    }

    void TearDown() override
    {
        kxplay::SetGlDewarperMaker(nullptr);
        if (IsSkipped())
            return;
        EXPECT_EQ(m_xErrorsBefore, kxplatform::glViewXErrorTotal()) << "X errors on the views' connection";
        EXPECT_EQ(0u, glviewtest::recordedXErrors());
    }

    unsigned m_xErrorsBefore = 0;
};

/** A renderer of one application type with the GL surface it draws on. */
struct Shown
{
    std::unique_ptr<kxplay::CBaseRender> render;
    std::shared_ptr<kxplatform::GlView> view;
};

Shown makeRenderer(int appType, const TestWindow &window)
{
    Shown s;
    void *native = reinterpret_cast<void *>(window.id());
    if (appType == 4) {
        auto *render = new kxplay::CAppleRender(native);
        if (render->HasView())
            s.view = render->View()->glView();
        s.render.reset(render);
    } else {
        auto *render = new kxplay::CSafariRender(native, true);
        s.view = render->glView();
        s.render.reset(render);
    }
    return s;
}

Rgba drawAndCapture(Shown &s, __KX_DEC_FRAME_S__ &frame)
{
    s.view->requestCapture();
    EXPECT_EQ(0, s.render->Update(&frame));
    kxplatform::GlImage image;
    EXPECT_TRUE(s.view->waitCapture(image, 10000));
    Rgba out;
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(image.rgba);
    return out;
}

kxplay::kxFISHEYE_ATTR_S liveParam()
{
    kxplay::kxFISHEYE_ATTR_S a{};
    const std::vector<void *> live = kxplay::fishEyeLiveHandles();
    EXPECT_EQ(1u, live.size());
    if (!live.empty()) {
        EXPECT_TRUE(kxplay::fishEyeGetParam(live.front(), &a));
    }
    return a;
}

} // namespace

TEST_F(FishView, PtzWindowsShowTheGridWhereTheProjectionPutsIt)
{
    glviewtest::TempDir dir;
    Picture fisheye;
    ASSERT_TRUE(fishtest::MakeFisheyeGrid(dir.file("fisheye.h264"), 640, 2));
    ASSERT_TRUE(fishtest::DecodeFirst(dir.file("fisheye.h264"), fisheye));
    struct Case
    {
        int appType, mode, width, height;
    };
    const Case cases[] = {{4, 5, 640, 320}, {4, 6, 600, 600}, {0, 5, 640, 320}, {0, 6, 600, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE("application type " + std::to_string(c.appType) + ", mode " + std::to_string(c.mode));
        TestWindow window(c.width, c.height);
        Shown s = makeRenderer(c.appType, window);
        ASSERT_TRUE(s.view);
        ASSERT_EQ(0, s.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(c.mode)));
        drawAndCapture(s, fisheye.frame); // the dewarper is made on the first frame
        const Rgba shown = drawAndCapture(s, fisheye.frame);
        ASSERT_EQ(c.width, shown.width);
        const kxplay::kxFISHEYE_ATTR_S set = liveParam();
        ASSERT_EQ(kxplay::fishEyeGetChn(c.mode), set.count);
        for (int i = 0; i < set.count; ++i) {
            SCOPED_TRACE("window " + std::to_string(i));
            const kxplay::kxFISHEYE_VIEW_S &v = set.views[i];
            const Window w{static_cast<int>(v.cell[0] * c.width),
                           static_cast<int>(v.cell[1] * c.height),
                           static_cast<int>(v.cell[2] * c.width),
                           static_cast<int>(v.cell[3] * c.height),
                           v.roam.first,
                           v.roam.second,
                           v.roam.zoom};
            const Prediction p = predict(w, c.width, c.height);
            const Agreement a = compare(shown, p, w, c.mode == 5);
            EXPECT_GT(a.centrePixels, 200) << "the window shows grid lines to check";
            EXPECT_LT(static_cast<double>(a.darkOffLine), 0.002 * static_cast<double>(a.darkPixels))
                << a.darkOffLine << " of " << a.darkPixels << " dark pixels are off the predicted lines";
            EXPECT_LT(static_cast<double>(a.centreMissed), 0.01 * static_cast<double>(a.centrePixels))
                << a.centreMissed << " of " << a.centrePixels << " predicted line centres show no line";
            if (c.mode == 5) {
                EXPECT_GT(a.centreLinePoints, 40) << "the line through the window's centre is seen";
                EXPECT_LE(a.worstCentreResidual, 1.0) << "and it is straight";
            }
        }
    }
}

// Flat modes draw the whole picture, mirrored left to right and upright: against ffmpeg's RGB of the
// same frame turned over and scaled to the window.
TEST_F(FishView, FlatModeShowsThePictureMirrored)
{
    glviewtest::TempDir dir;
    const std::string stream = dir.file("in.h264");
    ASSERT_TRUE(glviewtest::runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=size=320x240:rate=25", "-frames:v", "2", "-c:v", "libx264",
                                        "-pix_fmt", "yuv420p", "-bf", "0", "-y", stream}));
    Picture picture;
    ASSERT_TRUE(fishtest::DecodeFirst(stream, picture));
    struct Case
    {
        int appType, mode;
    };
    const Case cases[] = {{4, 0}, {4, 13}, {0, 0}, {0, 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE("application type " + std::to_string(c.appType) + ", mode " + std::to_string(c.mode));
        TestWindow window(400, 300);
        Shown s = makeRenderer(c.appType, window);
        ASSERT_TRUE(s.view);
        ASSERT_EQ(0, s.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(c.mode)));
        drawAndCapture(s, picture.frame);
        const Rgba shown = drawAndCapture(s, picture.frame);
        const auto reference = [&](const char *flip) {
            const std::string out = dir.file(std::string("ref") + flip + ".rgb");
            EXPECT_TRUE(glviewtest::runProgram(
                {"ffmpeg", "-v", "error", "-i", stream, "-frames:v", "1", "-vf",
                 std::string(flip) + "scale=400:300:flags=bilinear+full_chroma_int+accurate_rnd", "-pix_fmt",
                 "rgb24", "-f", "rawvideo", "-y", out}));
            return glviewtest::readFile(out);
        };
        const double mirrored = glviewtest::psnrRgb(shown, reference("hflip,"));
        if (c.appType == 0) {
            // Before any mode the fisheye view draws the picture as it comes.
            TestWindow plainWindow(400, 300);
            Shown plain = makeRenderer(c.appType, plainWindow);
            ASSERT_TRUE(plain.view);
            EXPECT_GE(glviewtest::psnrRgb(drawAndCapture(plain, picture.frame), reference("")), 28.0);
        }
        const double upright = glviewtest::psnrRgb(shown, reference(""));
        EXPECT_GE(mirrored, 28.0);
        EXPECT_LT(upright, 20.0) << "not the picture as it comes";
        RecordProperty("psnr_mirrored_mode" + std::to_string(c.mode), std::to_string(mirrored));
    }
}

// Each dewarper keeps its GL objects in its own view's context: closing one of two fisheye views leaves
// the other drawing the same picture, with no GL or X error.
TEST_F(FishView, ClosingOneOfTwoFisheyeViewsLeavesTheOtherDrawing)
{
    glviewtest::TempDir dir;
    Picture fisheye;
    ASSERT_TRUE(fishtest::MakeFisheyeGrid(dir.file("fisheye.h264"), 320, 2));
    ASSERT_TRUE(fishtest::DecodeFirst(dir.file("fisheye.h264"), fisheye));
    for (int appType : {4, 0}) {
        SCOPED_TRACE("application type " + std::to_string(appType));
        TestWindow first(240, 240), second(240, 240);
        Shown a = makeRenderer(appType, first);
        Shown b = makeRenderer(appType, second);
        ASSERT_TRUE(a.view && b.view);
        ASSERT_EQ(0, a.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
        ASSERT_EQ(0, b.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
        drawAndCapture(a, fisheye.frame);
        drawAndCapture(b, fisheye.frame);
        const Rgba before = drawAndCapture(b, fisheye.frame);
        EXPECT_EQ(2u, kxplay::fishEyeLiveHandles().size());

        a.view.reset();
        a.render.reset();
        first.destroy();
        EXPECT_EQ(1u, kxplay::fishEyeLiveHandles().size());
        const Rgba after = drawAndCapture(b, fisheye.frame);
        EXPECT_EQ(before.pixels, after.pixels);
        EXPECT_EQ(0u, b.view->glErrorCount());
        EXPECT_EQ(0u, b.view->xErrorCount());
    }
}

// The outlines of the PTZ windows show on the panorama once the mouse moved, each in its window's
// colour, and the moved window gets a border of its colour; none before.
TEST_F(FishView, OutlinesShowOnThePanoramaAfterAMouseMove)
{
    glviewtest::TempDir dir;
    Picture fisheye;
    ASSERT_TRUE(fishtest::MakeFisheyeGrid(dir.file("fisheye.h264"), 320, 2));
    ASSERT_TRUE(fishtest::DecodeFirst(dir.file("fisheye.h264"), fisheye));
    TestWindow window(480, 480);
    Shown s = makeRenderer(4, window);
    ASSERT_TRUE(s.view);
    ASSERT_EQ(0, s.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(8)));
    drawAndCapture(s, fisheye.frame);
    // Pixels of a pure colour in [x0, x1) x [y0, y1): the grid picture itself is grey only.
    const auto count = [](const Rgba &img, int x0, int y0, int x1, int y1, int r, int g, int b) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += glviewtest::near(img.at(x, y), r, g, b, 40);
        return n;
    };
    Rgba shown = drawAndCapture(s, fisheye.frame);
    EXPECT_EQ(0, count(shown, 240, 0, 480, 240, 255, 0, 0) + count(shown, 240, 0, 480, 240, 0, 255, 0));

    // Press and drag in window 0 (bottom-left quarter).
    _FISH_CONTROL_REQ_S_ req{};
    req.Kind = 1;
    req.SubKind = 2;
    req.X = 0.25f;
    req.Y = 0.75f;
    ASSERT_EQ(0, s.render->FishControl(&req));
    req.SubKind = 0;
    req.X = 0.26f;
    ASSERT_EQ(0, s.render->FishControl(&req));
    req.SubKind = 3;
    ASSERT_EQ(0, s.render->FishControl(&req));
    shown = drawAndCapture(s, fisheye.frame);
    EXPECT_GT(count(shown, 240, 0, 480, 240, 255, 0, 0), 30) << "window 0's outline (red) on the panorama";
    EXPECT_GT(count(shown, 240, 0, 480, 240, 0, 255, 0), 30) << "window 1's (green)";
    EXPECT_GT(count(shown, 240, 0, 480, 240, 0, 0, 255), 30) << "window 2's (blue)";
    EXPECT_GT(count(shown, 0, 240, 240, 480, 255, 0, 0), 100) << "the moved window's red border";
}

// The flat path's per-frame line goes to the trace writer only while the trace is on.
TEST_F(FishView, FlatFrameTraceOnlyWhenSwitchedOn)
{
    glviewtest::TempDir dir;
    Picture fisheye;
    ASSERT_TRUE(fishtest::MakeFisheyeGrid(dir.file("fisheye.h264"), 160, 2));
    ASSERT_TRUE(fishtest::DecodeFirst(dir.file("fisheye.h264"), fisheye));
    TestWindow window(160, 160);
    Shown s = makeRenderer(4, window);
    ASSERT_TRUE(s.view);
    ASSERT_EQ(0, s.render->FishSetMode(KXFISHEYE_CEILING_DISC));
    const std::string log = dir.file("trace.log");
    ASSERT_TRUE(kxplay::FishTraceWriter().open(log));
    PlayLogCapture playLog;
    drawAndCapture(s, fisheye.frame);
    EXPECT_TRUE(glviewtest::readFile(log).empty()) << "off by default";
    kxplay::SetFishTrace(true);
    drawAndCapture(s, fisheye.frame);
    kxplay::SetFishTrace(false);
    const std::string out = playLog.text();
    kxplay::FishTraceWriter().close();
    const std::vector<uint8_t> bytes = glviewtest::readFile(log);
    EXPECT_NE(std::string::npos,
              std::string(bytes.begin(), bytes.end()).find("(s32Location[0],s32Location[1]) is"));
    EXPECT_EQ(std::string::npos, out.find("s32Location")) << "nothing per frame in the player's log";
}

// With the initial-angle record enabled the frame shows only the calibration disc, in the record's
// rectangle (pixels from the top-left).
TEST_F(FishView, CalibrationViewDrawsTheDiscInItsRectangle)
{
    glviewtest::TempDir dir;
    Picture fisheye;
    ASSERT_TRUE(fishtest::MakeFisheyeGrid(dir.file("fisheye.h264"), 320, 2));
    ASSERT_TRUE(fishtest::DecodeFirst(dir.file("fisheye.h264"), fisheye));
    TestWindow window(320, 240);
    Shown s = makeRenderer(4, window);
    ASSERT_TRUE(s.view);
    ASSERT_EQ(0, s.render->FishSetMode(static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
    drawAndCapture(s, fisheye.frame);
    const std::vector<void *> live = kxplay::fishEyeLiveHandles();
    ASSERT_EQ(1u, live.size());
    kxplay::kxFISHEYE_INITANGLE_S angle{};
    angle.enable = 1;
    angle.x = 40;
    angle.y = 30;
    angle.w = 120;
    angle.h = 120;
    ASSERT_TRUE(kxplay::fishSetInitAngle(live.front(), &angle));
    const Rgba shown = drawAndCapture(s, fisheye.frame);
    int insideBright = 0, outsideLit = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const bool inside = x >= 40 && x < 160 && y >= 30 && y < 150;
            const uint8_t *p = shown.at(x, y);
            if (inside)
                insideBright += p[0] > 200;
            else
                outsideLit += p[0] > 20 || p[1] > 20 || p[2] > 20;
        }
    EXPECT_GT(insideBright, 120 * 120 / 4) << "the disc in the rectangle";
    EXPECT_EQ(0, outsideLit) << "nothing else";

    PlayLogCapture playLog;
    angle.w = -1;
    EXPECT_TRUE(kxplay::fishSetInitAngle(live.front(), &angle));
    EXPECT_NE(std::string::npos, playLog.text().find("Set InitAngle Illegal Para!"));
}
