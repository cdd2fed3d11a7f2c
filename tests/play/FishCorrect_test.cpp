// The fisheye model without GL: sub-view counts, default layouts, what a parameter store clamps, when a
// mode switch morphs, the PTZ step, and the flat functions' refusals.
#include "fisheye/CFishCorrect.h"
#include "fisheye/CFishEyeCtrl.h"
#include "fisheye/FishEyeApi.h"
#include "fisheye/FishMath.h"
#include "support/PlayLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using kxplay::CFishCorrect;
using kxplay::kxFISHEYE_ATTR_S;

namespace {

// Drives the fisheye model directly, with no window or stream, and checks the parameter sets it
// gives back. paramOf() switches a model to a mode and returns a copy of its set; tests edit the
// copy, store it with fishSetParam() and read it again to see what was kept, clamped or refused.
// Editing the copy alone changes nothing in the model. Further tests step PTZ motion by hand, feed
// mouse events to the control object and call the flat functions that take a handle. A mode has to
// be set first, because a stored set must match the model's mode, mount and view count.
kxFISHEYE_ATTR_S paramOf(CFishCorrect &f, int mode)
{
    EXPECT_TRUE(f.fishSetMode(mode));
    kxFISHEYE_ATTR_S a{};
    EXPECT_TRUE(f.fishGetParam(&a));
    return a;
}

} // namespace

TEST(FishCorrect, SubViewCountsAndLayouts)
{
    // Indexed by mode. The count includes the panorama or disc beside the PTZ windows: mode 9 has
    // six windows and a strip, which makes 7, and mode 12 has eight windows and a disc, which
    // makes 9.
    const int ceiling[13] = {1, 1, 1, 1, 1, 2, 4, 2, 4, 7, 9, 4, 9};
    for (int m = 0; m < 13; ++m)
        EXPECT_EQ(ceiling[m], kxplay::fishEyeGetChn(m)) << "mode " << m;
    // One table serves two mounts: wall modes 25 to 32 and tilt modes 33 to 40. Mode 41 is
    // therefore the first number past the end, and it has no views.
    const int wall[8] = {1, 1, 1, 4, 4, 9, 4, 9};
    for (int m = 0; m < 8; ++m) {
        EXPECT_EQ(wall[m], kxplay::fishEyeGetChn(25 + m)) << "wall mode " << 25 + m;
        EXPECT_EQ(wall[m], kxplay::fishEyeGetChn(33 + m)) << "tilt mode " << 33 + m;
    }
    EXPECT_EQ(4, kxplay::fishEyeGetChn(18)) << "the desktop has no two-window mode";
    EXPECT_EQ(0, kxplay::fishEyeGetChn(41));
    EXPECT_EQ(0, kxplay::fishEyeGetChn(-1));
    // The capture has to exist before the call whose message it is to catch.
    PlayLogCapture playLog;
    EXPECT_EQ(kxplay::FISH_MOUNT_INVALID, kxplay::fishCombType2MountMode(41));
    EXPECT_NE(std::string::npos,
              playLog.text().find("Fish Mount Mode is incorrect!"));

    CFishCorrect f;
    // Four windows a quarter turn apart, at pans of 45, 135, 225 and 315 degrees, all tilted by
    // 30.
    kxFISHEYE_ATTR_S a = paramOf(f, 6);
    EXPECT_EQ(4, a.count);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kxplay::FISH_MODEL_PTZ, a.views[i].model);
        EXPECT_FLOAT_EQ(45.0f + 90.0f * static_cast<float>(i), a.views[i].roam.first);
        EXPECT_FLOAT_EQ(30.0f, a.views[i].roam.second);
    }
    // Cells are fractions of the window counted from the bottom-left, so (0.5, 0.5) puts view 3 in
    // the top-right quarter.
    EXPECT_FLOAT_EQ(0.5f, a.views[3].cell[0]);
    EXPECT_FLOAT_EQ(0.5f, a.views[3].cell[1]);
    EXPECT_EQ(kxplay::kFishNoView, a.overlayView) << "PTZ windows only: no big view";

    a = paramOf(f, 9); // six windows over a panorama strip
    // The strip comes after the six windows, so it is view 6. It starts at the bottom edge and
    // takes 0.34 of the height.
    EXPECT_EQ(kxplay::FISH_MODEL_PANORAMA_360, a.views[6].model);
    EXPECT_FLOAT_EQ(0.0f, a.views[6].cell[1]);
    EXPECT_FLOAT_EQ(0.34f, a.views[6].cell[3]);
    EXPECT_EQ(6, a.overlayView);
    EXPECT_EQ(kxplay::FISH_PROGRAM_RANGE_PANORAMA_360, a.overlayProgram);

    a = paramOf(f, 12); // the disc in the centre of 3 x 3
    EXPECT_EQ(kxplay::FISH_MODEL_FISHEYE, a.views[8].model);
    EXPECT_NEAR(1.0f / 3.0f, a.views[8].cell[0], 1e-6f);
    EXPECT_NEAR(1.0f / 3.0f, a.views[8].cell[1], 1e-6f);
    EXPECT_EQ(8, a.overlayView);

    a = paramOf(f, 28); // wall: windows on a circle of 30 degrees
    // On a wall mount the two angles are offsets along two axes and not pan and tilt: view 0 sits
    // at 45 degrees on the circle, which makes both about 21.21.
    EXPECT_NEAR(30.0f * std::sin(45.0 * M_PI / 180.0), a.views[0].roam.first, 1e-4);
    EXPECT_NEAR(30.0f * std::cos(45.0 * M_PI / 180.0), a.views[0].roam.second, 1e-4);
}

TEST(FishCorrect, StoreClampsEachModel)
{
    struct Case
    {
        const char *why;
        int mode, view;
        float first, second, zoom; // stored
        float wantFirst, wantSecond, wantZoom;
    };
    // A wall window is limited by its distance from the centre: (60, 80) is 100 long, so both
    // parts shrink by 0.55 to (33, 44) and the direction stays. The ceiling rows limit the tilt
    // alone and keep the pan.
    const Case cases[] = {
        {"ceiling PTZ tilt past 55", 6, 0, 10, 70, 1, 10, 55, 1},
        {"ceiling PTZ tilt below 1", 6, 1, 10, 0.5f, 1, 10, 1, 1},
        {"wall PTZ pulled back onto the 55 circle", 28, 0, 60, 80, 1, 33, 44, 1},
        {"zoom past 4", 6, 2, 10, 30, 5, 10, 30, 4},
        {"zoom below 1", 6, 2, 10, 30, 0.5f, 10, 30, 1},
        {"panorama of mode 7 loses its rotation", 7, 1, 25, 9, 3, 0, 0, 1},
        {"panorama of mode 3 keeps its rotation", 3, 0, 25, 9, 3, 25, 0, 1},
        {"180 degree panorama stays put", 27, 0, 25, 9, 3, 0, 0, 1},
        {"cylinder tilt below -40", 2, 0, 10, -50, 2, 10, -40, 2},
        {"cylinder tilt above 0", 2, 0, 10, 5, 2, 10, 0, 2},
        {"ceiling VR tilt bound grows with zoom", 1, 0, 5, 60, 4, 5, 55, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CFishCorrect f;
        // Starting from the mode's own set keeps mode, mount and count valid, so the store is
        // accepted and only the clamping is tested.
        kxFISHEYE_ATTR_S a = paramOf(f, c.mode);
        a.views[c.view].roam = {c.first, c.second, c.zoom};
        ASSERT_TRUE(f.fishSetParam(&a));
        ASSERT_TRUE(f.fishGetParam(&a));
        EXPECT_NEAR(c.wantFirst, a.views[c.view].roam.first, 1e-3);
        EXPECT_NEAR(c.wantSecond, a.views[c.view].roam.second, 1e-3);
        EXPECT_NEAR(c.wantZoom, a.views[c.view].roam.zoom, 1e-6);
    }
}

TEST(FishCorrect, RefusesSetsOfAnotherModeMountOrCount)
{
    CFishCorrect f;
    const kxFISHEYE_ATTR_S stored = paramOf(f, 6);
    // Each entry spoils one field. Mode 18 also has four views, so its set cannot be refused for a
    // wrong count.
    const std::function<void(kxFISHEYE_ATTR_S &)> spoil[] = {
        [](kxFISHEYE_ATTR_S &a) { a.mode = 18; },
        [](kxFISHEYE_ATTR_S &a) { a.mount = kxplay::FISH_MOUNT_WALL; },
        [](kxFISHEYE_ATTR_S &a) { a.count = 3; },
    };
    for (const auto &s : spoil) {
        kxFISHEYE_ATTR_S a = stored;
        // A marker that differs from the stored pan: if a refused set were stored in part, it
        // would show in the check at the end of the loop.
        a.views[0].roam.first = 123.0f;
        s(a);
        PlayLogCapture playLog;
        EXPECT_FALSE(f.fishSetParam(&a));
        EXPECT_NE(std::string::npos,
                  playLog.text().find("fishSetParam Illegal Parameter Set!"));
        kxFISHEYE_ATTR_S now{};
        f.fishGetParam(&now);
        EXPECT_FLOAT_EQ(stored.views[0].roam.first, now.views[0].roam.first);
    }
    // Through the flat function the refusal is not reported back.
    void *handle = kxplay::fishEyeCreate();
    ASSERT_TRUE(kxplay::fishEyeSetMode(handle, 6));
    kxFISHEYE_ATTR_S other = stored;
    other.mode = 5;
    // True although the set is refused; a caller learns of the refusal only by reading the set
    // back, as the next lines do.
    EXPECT_TRUE(kxplay::fishEyeSetParam(handle, &other));
    kxFISHEYE_ATTR_S now{};
    ASSERT_TRUE(kxplay::fishEyeGetParam(handle, &now));
    EXPECT_EQ(6, now.mode);
    ASSERT_TRUE(kxplay::fishEyeRealese(&handle));
    EXPECT_EQ(nullptr, handle);
}

TEST(FishCorrect, ModeSwitchMorphsOnlyBetweenSingleViewsOfOneMount)
{
    struct Case
    {
        const char *why;
        int from, to;
        bool morph;
    };
    // A morph needs one view on each side, the same mount and two different models. Each row with
    // false breaks one of these conditions.
    const Case cases[] = {
        {"disc to VR, both ceiling", 0, 1, true}, {"VR to cylinder", 1, 2, true},
        {"panorama to two strips", 3, 4, false},  {"disc to the desktop's disc: another mount", 0, 13, false},
        {"disc to four windows", 0, 6, false},    {"same model", 3, 16, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        CFishCorrect f;
        // Called only for its mode switch, which gives the next one a mode to start from.
        paramOf(f, c.from);
        const kxFISHEYE_ATTR_S a = paramOf(f, c.to);
        EXPECT_EQ(c.morph, a.dynamic.running != 0);
        if (c.morph) {
            // Compared with a freshly built set, so the test follows whatever starting progress
            // the type declares.
            EXPECT_EQ(kxFISHEYE_ATTR_S{}.dynamic.progress, a.dynamic.progress);
            EXPECT_EQ(static_cast<int>(f.fishGetChnNums()), 1);
            EXPECT_EQ(1.0f, a.dynamic.to.roam.zoom);
        }
    }
    CFishCorrect f;
    EXPECT_FALSE(f.fishSetMode(41)) << "41 only means no mode yet";
    EXPECT_FALSE(f.fishSetMode(-3));
}

TEST(FishCorrect, PtzCommandsMoveEveryFrameUntilStopped)
{
    CFishCorrect f;
    kxFISHEYE_ATTR_S a = paramOf(f, 6);
    kxplay::kxFISH_MOVE_S move{};
    move.op = kxplay::FISH_MOVE_RIGHT;
    move.step = 2.0f;
    // Views count from 1 here because 0 means stop.
    move.ptzView = 2; // sub-view 1
    a.move = move;
    ASSERT_TRUE(f.fishSetParam(&a));
    for (int frame = 0; frame < 3; ++frame) {
        // The set is read back before each move, so every step starts from the angles the model
        // holds now. Three steps of 2 degrees take the pan from 135 to 141; the 0.1 does not scale
        // them.
        f.fishGetParam(&a);
        f.fishControlMove(a, 0.1);
    }
    f.fishGetParam(&a);
    EXPECT_FLOAT_EQ(135.0f + 6.0f, a.views[1].roam.first);

    // Zoom in with a negative k: the step still applies, and the mistake is printed.
    a.move.op = kxplay::FISH_MOVE_ZOOM_IN;
    a.move.k = -1.0f;
    // 3 lies well inside the limits of 1 and 4, so clamping cannot hide the step. With k negative
    // the zoom in works backwards and ends at 2.5.
    a.views[1].roam.zoom = 3.0f;
    ASSERT_TRUE(f.fishSetParam(&a));
    f.fishGetParam(&a);
    PlayLogCapture playLog;
    f.fishControlMove(a, 0.1);
    EXPECT_NE(std::string::npos,
              playLog.text().find("THIS Case The k must larger than 0!"));
    f.fishGetParam(&a);
    EXPECT_FLOAT_EQ(2.5f, a.views[1].roam.zoom);

    // A stop (PTZ view byte 0) leaves the window where it is.
    a.move.ptzView = 0;
    ASSERT_TRUE(f.fishSetParam(&a));
    const float before = a.views[1].roam.first;
    f.fishGetParam(&a);
    f.fishControlMove(a, 0.1);
    f.fishGetParam(&a);
    EXPECT_FLOAT_EQ(before, a.views[1].roam.first);
}

TEST(FishCorrect, FlatFunctionsRefuseNullStaleAndOutOfRangeSlots)
{
    uint8_t path[256] = "/tmp/shot.png";
    EXPECT_FALSE(kxplay::SnapShotEvent(nullptr, 0, path, 1));
    void *handle = kxplay::fishEyeCreate();
    ASSERT_NE(nullptr, handle);
    // Mode 12 has nine views, which makes 8 the last slot a snapshot can ask for.
    ASSERT_TRUE(kxplay::fishEyeSetMode(handle, 12));
    EXPECT_FALSE(kxplay::SnapShotEvent(handle, 9, path, 1)) << "nine slots: 0-8";
    EXPECT_FALSE(kxplay::SnapShotEvent(handle, -1, path, 1));
    // The call only notes the request: it marks the slot as pending, keeps the path and selects
    // the view.
    ASSERT_TRUE(kxplay::SnapShotEvent(handle, 8, path, 1));
    kxFISHEYE_ATTR_S a{};
    ASSERT_TRUE(kxplay::fishEyeGetParam(handle, &a));
    EXPECT_EQ(1, a.events[8].snapshotPending);
    EXPECT_STREQ("/tmp/shot.png", a.events[8].path);
    EXPECT_EQ(8, a.selected);

    // Event requests through the control entry answer false; a null handle does nothing.
    _FISH_CONTROL_REQ_S_ req{};
    req.Kind = 2;
    req.SubKind = 2;
    EXPECT_FALSE(kxplay::fishEyeUIControl(handle, req));
    EXPECT_FALSE(kxplay::fishEyeUIControl(nullptr, req));

    // Release sets the caller's handle to null, so a second copy is needed to try the old value
    // again.
    void *stale = handle;
    ASSERT_TRUE(kxplay::fishEyeRealese(&handle));
    EXPECT_FALSE(kxplay::fishEyeSetMode(stale, 6)) << "a released handle is refused";
    EXPECT_FALSE(kxplay::fishEyeRealese(&stale));
}

// A press on a PTZ window's outline inside the panorama of mode 8 picks that window, so a drag turns it
// and not the panorama; a press elsewhere on the panorama picks the panorama.
TEST(FishCorrect, PressOnAnOutlineInThePanoramaTargetsThatWindow)
{
    CFishCorrect f;
    kxFISHEYE_ATTR_S a = paramOf(f, 8);
    ASSERT_EQ(4, a.count);
    ASSERT_EQ(kxplay::FISH_MODEL_PANORAMA_360, a.views[3].model);
    ASSERT_EQ(3, a.overlayView);
    // Width and height differ, so a mix-up of the two would move the press off its target.
    const float W = 800, H = 600;
    const float *cell = a.views[3].cell; // x, y, w, h from the bottom-left

    // Where window 1's axis lies in the panorama: the inverse of the panorama's mapping of a point.
    const float pan = a.views[1].roam.first, tilt = a.views[1].roam.second;
    kxplay::Matrix4f r;
    // The window's axis is the lens axis (0, 0, 1) tilted and then panned. A tilt of 30 and a pan
    // of 135 degrees would put it at a longitude of -45 degrees.
    r.InitRotateTransform(0, tilt, pan);
    const float axis[4] = {0, 0, 1, 1};
    float c[4];
    r.Apply(axis, c);
    // atan2 answers between -pi and pi. A longitude of -135 degrees lies below the panorama's
    // range and becomes 225, the same direction inside it.
    double lambda = std::atan2(c[1], c[0]);
    if (lambda < -M_PI / 2.0) // the panorama spans 3/2 pi down to -pi/2
        lambda += 2.0 * M_PI;
    // Longitude 3/2 pi maps to -1, the left edge, and -pi/2 to 1, the right edge. The -45 degrees
    // from above give 0.75, seven eighths of the way across the cell.
    const double nx = (1.5 * M_PI - lambda) / M_PI - 1.0;
    // c[2] is the cosine of the tilt, so this is its sine: a tilt of 30 degrees lies half way up
    // the strip.
    const double py = std::sin(std::acos(c[2])); // ceiling: mu = asin(py)
    const float u = cell[0] + static_cast<float>((nx + 1.0) / 2.0) * cell[2];
    const float v = cell[1] + static_cast<float>(py) * cell[3];

    kxplay::kxFISHEYE_CTRL_INFO_S info{};
    info.width = W;
    info.height = H;
    info.x = u * W;
    // Mouse rows count from the top and cells from the bottom, hence the flip.
    info.y = (1.0f - v) * H;
    info.pressed = 1;
    kxplay::CFishEyeCtrl &ctrl = f.control();
    ctrl.mousePressEvent(&info);
    // The current view is the cell under the mouse. The window that the drag turns is kept apart
    // from it, in selectedScreen.
    EXPECT_EQ(3, ctrl.currentView()) << "the press landed on the panorama";
    info.x += 10;
    ctrl.mouseMoveEvent(&info);
    ctrl.mouseReleaseEvent(&info);
    kxFISHEYE_ATTR_S after{};
    f.fishGetParam(&after);
    EXPECT_EQ(1, after.selectedScreen) << "window 1 is the one moved";
    EXPECT_NE(pan, after.views[1].roam.first);
    EXPECT_EQ(a.views[3].roam.first, after.views[3].roam.first) << "the panorama stays";

    // Far from every window's axis (the panorama's bottom edge below window 0): the panorama is the target.
    info.x = (cell[0] + 0.02f) * W;
    info.y = (1.0f - cell[1] - 0.02f) * H;
    info.pressed = 1;
    ctrl.mousePressEvent(&info);
    info.x += 10;
    ctrl.mouseMoveEvent(&info);
    ctrl.mouseReleaseEvent(&info);
    f.fishGetParam(&after);
    EXPECT_EQ(3, after.selectedScreen);
}
