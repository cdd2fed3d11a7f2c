// Steering dewarped views through KXPlayFishControl on a live instance that shows a fisheye stream:
// drags with and without inertia, PTZ start and stop, the wheel, double-clicks and mode changes,
// read back from the dewarper and seen in the pictures the window shows.
#include "support/FisheyeFixture.h"
#include "support/FrameBuilder.h"
#include "support/GlViewFixture.h"

#include "fisheye/CFishCorrect.h"
#include "fisheye/CFishEyeCtrl.h"
#include "fisheye/FishEyeApi.h"
#include "render/VideoRenderWrapper.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/MacRenderImplView.h"

#include "kxplatform/GlView.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using glviewtest::Rgba;
using glviewtest::TestWindow;

namespace {

// Runs a live play instance in a 480 x 480 window and steers its dewarped views through the
// control call. SetUp starts a feeder thread that loops a short fisheye stream into the instance,
// then waits until a frame of the wanted mode is drawn. From there mouse() and ptz() send
// requests, param() reads the view angles back from the one live dewarper, and shot() captures the
// window for comparison quarter by quarter. Inertia and PTZ motion go on between these calls, so a
// test waits for a state before it reads a value that should hold.
constexpr int kSide = 480;
constexpr int kTimeoutMs = 60000; // deadlines only: under load a dewarped frame can take long

// The feeder thread shares m_handle, m_frames and m_stop with the test thread. It starts after the
// first two are set and is joined before the instance is destroyed, so only m_stop has to be
// atomic.
class FishControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GLVIEW_NEEDS_DISPLAY();
        const std::string path = m_dir.file("fisheye.h264");
        ASSERT_TRUE(fishtest::MakeFisheyeGrid(path, 320, 25, true));
        m_frames = kxtest::CutStream(path, "h264");
        ASSERT_EQ(25u, m_frames.size());
        for (kxtest::Frame &f : m_frames)
            kxtest::HeadOf(f)->Video.FishEye = 1;

        m_window = std::make_unique<TestWindow>(kSide, kSide);
        ASSERT_EQ(0, KXPlayInitPlayLib(4, 0, nullptr));
        m_handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
        ASSERT_NE(nullptr, m_handle);
        ASSERT_EQ(0, KXPlaySetPlayWnd(m_handle, reinterpret_cast<void *>(m_window->id())));
        ASSERT_EQ(0, KXPlayStartPlay(m_handle));
        // Feeding has to begin before waitMode(), which passes only once a frame has been drawn in
        // the new mode.
        m_feeder = std::thread([this] { feed(); });
        ASSERT_EQ(0, KXPlayFishSetMode(m_handle, static_cast<kxFISHEYE_COMB_TYPE_E>(6)));
        ASSERT_TRUE(waitMode(6));
    }

    void TearDown() override
    {
        // The feeder calls into the instance, so it is joined before the instance is destroyed.
        // The joinable and null checks cover a SetUp that ended early.
        m_stop.store(true);
        if (m_feeder.joinable())
            m_feeder.join();
        if (m_handle) {
            KXPlayStopPlay(m_handle);
            KXPlayDestroyPlayInstance(m_handle);
        }
        KXPlayDeinitPlayLib();
        kxplay::SetGlDewarperMaker(nullptr);
        kxplay::VideoRenderWrapper::SetRenderFactory(nullptr);
    }

    // The stream over and over at its own pace, numbered and timed on.
    void feed()
    {
        uint32_t number = 0;
        uint64_t time = 1700000000000000ull;
        while (!m_stop.load()) {
            // Each frame is a copy, so the heads in m_frames stay as SetUp left them while number
            // and time run on across the repeats.
            for (kxtest::Frame f : m_frames) {
                if (m_stop.load())
                    return;
                kxtest::HeadOf(f)->FrameNo = ++number;
                // 40000 microseconds match the 40 ms sleep below. A refused frame is not sent
                // again: the loop goes on to the next one, which leaves a gap in the numbers.
                kxtest::HeadOf(f)->Time = kxtest::HeadOf(f)->Timestamp = (time += 40000);
                // -1: the queue is filling (a loaded machine draws slowly); let it drain before more.
                const bool filling =
                    KXPlayInputNetFrame(m_handle, kxtest::HeadOf(f), static_cast<int>(f.size())) < 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(filling ? 1000 : 40));
            }
        }
    }

    kxplay::CFishCorrect *dewarper()
    {
        const std::vector<void *> live = kxplay::fishEyeLiveHandles();
        // With several live dewarpers nothing here tells which one draws this window, so the
        // answer is null, as it is with none. param() then returns a zeroed set.
        return live.size() == 1 ? static_cast<kxplay::CFishCorrect *>(live.front()) : nullptr;
    }

    kxplay::kxFISHEYE_ATTR_S param()
    {
        kxplay::kxFISHEYE_ATTR_S a{};
        kxplay::CFishCorrect *f = dewarper();
        if (f)
            f->fishGetParam(&a);
        return a;
    }

    // The mode is applied and a frame of it drawn (the render area is known).
    bool waitMode(int mode)
    {
        return glviewtest::waitFor(
            [&] {
                kxplay::CFishCorrect *f = dewarper();
                if (!f || f->mode() != mode)
                    return false;
                kxplay::kxEGL_INFO_S egl;
                f->fishGetEglInfo(&egl);
                return egl.width == kSide;
            },
            kTimeoutMs);
    }

    // Kind 1 is a mouse request; the tests use sub-kinds 0 for move, 1 wheel, 2 press, 3 release
    // and 4 double-click. Positions are sent as fractions of the window counted from the top-left,
    // so (120, 360) becomes (0.25, 0.75), a point in the bottom-left cell.
    int mouse(int subKind, double xPixels, double yPixels, float wheel = 0.0f)
    {
        _FISH_CONTROL_REQ_S_ req{};
        req.Kind = 1;
        req.SubKind = subKind;
        req.X = static_cast<float>(xPixels / kSide);
        req.Y = static_cast<float>(yPixels / kSide);
        std::memcpy(req.Data, &wheel, sizeof wheel);
        const int rc = KXPlayFishControl(m_handle, &req);
        EXPECT_EQ(kSide, req.Width);
        return rc;
    }

    // The request names no view: it acts on the current one, so a test first presses the mouse in
    // the cell it wants to move.
    int ptz(int op, bool start, float speed = 1.0f)
    {
        _FISH_CONTROL_REQ_S_ req{};
        req.Kind = 0;
        req.SubKind = op;
        req.X = speed;
        req.Y = 1.0f;
        req.Data[0] = start ? 1 : 0;
        return KXPlayFishControl(m_handle, &req);
    }

    // The whole distance is covered in one move, followed at once by the release. A failed ASSERT
    // here leaves only this helper, and the calling test runs on.
    void drag(double x, double y, double dx)
    {
        ASSERT_EQ(0, mouse(2, x, y));
        ASSERT_EQ(0, mouse(0, x + dx, y));
        ASSERT_EQ(0, mouse(3, x + dx, y));
    }

    Rgba shot()
    {
        kxplatform::GlImage image;
        EXPECT_TRUE(kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(m_window->id()),
                                                                   image, kTimeoutMs));
        Rgba out;
        out.width = image.width;
        out.height = image.height;
        out.pixels = std::move(image.rgba);
        return out;
    }

    // PSNR of one quarter of two shots (quarter 0 bottom-left, 1 bottom-right, 2 top-left, 3 top-right:
    // the cells of the four-window mode).
    static double quarterPsnr(const Rgba &a, const Rgba &b, int quarter)
    {
        const int h = kSide / 2;
        // Rows count from the top, so the two bottom quarters start at row 240: quarter 1 is at
        // (240, 240) and quarter 3 at (240, 0).
        const int x0 = (quarter % 2) * h, y0 = quarter < 2 ? h : 0;
        double se = 0;
        long n = 0;
        // A border of 4 pixels is left out on each side, so that the edges between cells do not
        // count.
        for (int y = y0 + 4; y < y0 + h - 4; ++y)
            for (int x = x0 + 4; x < x0 + h - 4; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double d = double(a.at(x, y)[c]) - b.at(x, y)[c];
                    se += d * d;
                    ++n;
                }
        // Identical pictures would divide by zero, so they score a fixed 99. A mean squared error
        // of 650.25 gives 20 dB and one of 65.025 gives 30 dB, the two limits the tests use.
        return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (se / static_cast<double>(n)));
    }

    glviewtest::TempDir m_dir;
    std::vector<kxtest::Frame> m_frames;
    std::unique_ptr<TestWindow> m_window;
    KXPlayHandle m_handle = nullptr;
    // TearDown has to join this thread, because destroying a std::thread that is still joinable
    // ends the process.
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
};

} // namespace

TEST_F(FishControl, DragKeepsTheWindowTurningAfterTheReleaseThenStops)
{
    // Cell 0 is the bottom-left quarter.
    const float panBefore = param().views[0].roam.first;
    const Rgba before = shot();
    drag(120, 360, 20);
    kxplay::CFishCorrect *f = dewarper();
    ASSERT_NE(nullptr, f);
    // Read straight after the release: one inertia step early on is about 2 degrees, far more than
    // the 1e-3 allowed below.
    const float panAtRelease = param().views[0].roam.first;
    EXPECT_NEAR(panBefore + 0.2f * 20, panAtRelease, 1e-3f) << "the drag itself turns by 0.2 degree a pixel";
    EXPECT_TRUE(
        glviewtest::waitFor([&] { return param().views[0].roam.first > panAtRelease + 1.0f; }, kTimeoutMs))
        << "still turning after the release";
    ASSERT_TRUE(glviewtest::waitFor([&] { return !f->control().inertiaRunning(); }, kTimeoutMs));
    const float panStopped = param().views[0].roam.first;
    // About 0.1 dx (1 - k/100) degrees for each of 100 steps: 99 degrees in all for dx = 20.
    EXPECT_NEAR(panAtRelease + 99.0f, panStopped, 3.0f);
    shot(); // a frame begun before the stop may still show an earlier turn
    const Rgba after = shot();
    const Rgba later = shot();
    EXPECT_EQ(panStopped, param().views[0].roam.first) << "stopped";
    EXPECT_LT(quarterPsnr(before, after, 0), 20.0) << "the dragged window shows another part";
    EXPECT_GT(quarterPsnr(before, after, 1), 30.0) << "the others stay";
    EXPECT_GT(quarterPsnr(after, later, 0), 30.0) << "and it has come to rest";
}

// 1.5 pixels at 0.2 degree each turn the view by 0.3 degree. The two shots give any leftover
// motion time to show before the same angle is checked again.
TEST_F(FishControl, SmallDragStartsNoInertia)
{
    kxplay::CFishCorrect *f = dewarper();
    ASSERT_NE(nullptr, f);
    const float panBefore = param().views[0].roam.first;
    drag(120, 360, 1.5);
    EXPECT_FALSE(f->control().inertiaRunning());
    EXPECT_NEAR(panBefore + 0.3f, param().views[0].roam.first, 1e-3f);
    shot();
    shot();
    EXPECT_NEAR(panBefore + 0.3f, param().views[0].roam.first, 1e-3f);
}

TEST_F(FishControl, PtzStartMovesTheWindowAndStopHoldsIt)
{
    ASSERT_EQ(0, mouse(2, 360, 120)); // cell 3 (top-right) becomes the current view
    ASSERT_EQ(0, mouse(3, 360, 120));
    const float before = param().views[3].roam.first;
    // At 0.1 degree a frame, the one degree waited for below takes about ten drawn frames.
    ASSERT_EQ(0, ptz(1, true)); // right, 0.1 degree a frame
    EXPECT_TRUE(
        glviewtest::waitFor([&] { return param().views[3].roam.first >= before + 1.0f; }, kTimeoutMs));
    ASSERT_EQ(0, ptz(1, false));
    shot(); // a frame after the stop
    const float stopped = param().views[3].roam.first;
    shot();
    shot();
    EXPECT_EQ(stopped, param().views[3].roam.first);
    // PTZ views count from 1 in this field, so 0 means that no view is moving.
    EXPECT_EQ(0, param().move.ptzView);
}

TEST_F(FishControl, WheelZoomStopsAtFour)
{
    ASSERT_EQ(0, mouse(2, 120, 120)); // cell 2
    ASSERT_EQ(0, mouse(3, 120, 120));
    // Added to the starting zoom of 1 these steps reach 7, multiplied about 5.06; both pass 4, so
    // the test pins the limit and not the rule for a step.
    const float steps[] = {1.5f, 1.5f, 1.5f, 1.5f};
    for (float s : steps)
        ASSERT_EQ(0, mouse(1, 120, 120, s));
    EXPECT_FLOAT_EQ(4.0f, param().views[2].roam.zoom);
    EXPECT_FLOAT_EQ(1.0f, param().views[0].roam.zoom);
}

TEST_F(FishControl, DoubleClickShowsOneCellAloneAndASecondRestoresTheGrid)
{
    const Rgba grid = shot();
    ASSERT_EQ(0, mouse(4, 360, 360)); // cell 1, bottom-right
    EXPECT_EQ(1, param().views[1].maximized);
    // This shot is thrown away, since it may still show a frame begun before the double-click.
    shot();
    const Rgba alone = shot();
    EXPECT_LT(quarterPsnr(grid, alone, 2), 20.0) << "the top-left quarter no longer shows its own window";
    // The point lies in what was cell 2 of the grid, yet it is cell 1 that has to give up the full
    // window.
    ASSERT_EQ(0, mouse(4, 100, 100));
    EXPECT_EQ(0, param().views[1].maximized);
    shot();
    const Rgba back = shot();
    for (int q = 0; q < 4; ++q)
        EXPECT_GT(quarterPsnr(grid, back, q), 30.0) << "quarter " << q;
}

TEST_F(FishControl, ModeChangeStopsInertia)
{
    kxplay::CFishCorrect *f = dewarper();
    ASSERT_NE(nullptr, f);
    drag(120, 360, 20);
    // Without inertia still running at this point, the checks after the mode change would prove
    // nothing.
    ASSERT_TRUE(f->control().inertiaRunning());
    ASSERT_EQ(0, KXPlayFishSetMode(m_handle, static_cast<kxFISHEYE_COMB_TYPE_E>(5)));
    ASSERT_TRUE(waitMode(5));
    // The countdown has to be at zero already, while the running flag may drop a little later and
    // is therefore waited for. Both are read through the pointer taken before the change.
    EXPECT_EQ(0, f->control().inertiaStepsLeft()) << "the mode change ended the countdown";
    EXPECT_TRUE(glviewtest::waitFor([&] { return !f->control().inertiaRunning(); }, kTimeoutMs));
}
