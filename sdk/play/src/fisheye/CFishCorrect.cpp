/*
 * Keeps a parameter set for each fisheye view mode and draws the current mode's sub-views with
 * OpenGL. The constructor fills the sets; control calls read, clamp and store the current one,
 * while fishCorrect moves it by a step, renders a copy outside the lock and merges back what the
 * renderer changed. m_lock covers the sets, the mode, the times and the drawing area, and
 * m_version counts stores so that a frame can tell whether its copy is out of date.
 * fishCorrectInit has to run with a GL context current before fishCorrect draws anything.
 */
#include "fisheye/CFishCorrect.h"

#include "fisheye/CFishEyeCtrl.h"
#include "fisheye/FishGl.h"
#include "fisheye/FishLog.h"
#include "fisheye/FishMesh.h"

#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kxplay {

namespace {

constexpr double kParamPi = 3.1415925;
// For wall and tilt mounts this is the radius of the circle that holds (first, second); for the
// other mounts it is the upper limit of second alone.
constexpr float kPtzMaxRadius = 55.0f;
constexpr float kMaxZoom = 4.0f;

float clampf(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

double secondsBetween(const timeval &from, const timeval &to)
{
    // The microsecond part may be negative: from 1.9 s to 3.1 s gives 2 - 0.8 = 1.2.
    return static_cast<double>(to.tv_sec - from.tv_sec) +
           static_cast<double>(to.tv_usec - from.tv_usec) / 1e6;
}

timeval now()
{
    timeval t{};
    gettimeofday(&t, nullptr);
    return t;
}

// Pulls (x, y) back onto the circle of radius r along its direction when it lies outside.
void pullInside(float &x, float &y, float r)
{
    // With r = 55 the point (60, 80), at distance 100, becomes (33, 44). Points on or inside the
    // circle are left unchanged.
    if (x * x + y * y > r * r) {
        const float a = std::atan2(y, x);
        x = r * std::cos(a);
        y = r * std::sin(a);
    }
}

bool wallOrTilt(int mount)
{
    return mount == FISH_MOUNT_WALL || mount == FISH_MOUNT_TILT;
}

void setCell(kxFISHEYE_VIEW_S &v, float x, float y, float w, float h)
{
    v.cell[0] = x;
    v.cell[1] = y;
    v.cell[2] = w;
    v.cell[3] = h;
}

void swapCells(kxFISHEYE_VIEW_S &a, kxFISHEYE_VIEW_S &b)
{
    // Only the places on screen change hands; model and roam values stay at their index.
    std::swap(a.cell, b.cell);
    std::swap(a.cellWord, b.cellWord);
}

// The scan step of one sub-view (auto scan): the direction turns back at the edges of what the mount
// can show. vrZoomSpan is the zoom divisor of the VR bound.
void scanStep(kxFISHEYE_ATTR_S &set, int i, float vrZoomSpan)
{
    kxFISHEYE_VIEW_S &v = set.views[i];
    // The first view's model selects the cases that concern the whole set, while the PTZ case
    // looks at the view itself, since a set may mix PTZ views with another model.
    const int model = set.views[0].model;
    float &step = set.move.step;
    if (model == FISH_MODEL_VR) {
        if (wallOrTilt(set.mount)) {
            // The radius grows with the zoom: 30 at zoom 1 and, with a span of 3, 55 at zoom 4. e
            // is half the circle's width at the view's height, so zoom 1 with second = 18 allows
            // 24 to each side. The max keeps the root real when second lies outside the circle.
            const float c = (v.roam.zoom - 1.0f) / vrZoomSpan * 25.0f + 30.0f;
            const float e = std::sqrt(std::max(0.0f, c * c - v.roam.second * v.roam.second));
            // The sign is set by the edge rather than flipped, so a view that stays beyond the
            // edge for several steps keeps heading back instead of trembling there.
            if (v.roam.first <= -e)
                step = std::fabs(step);
            else if (v.roam.first >= e)
                step = -std::fabs(step);
        }
        v.roam.first += step;
    } else if (v.model == FISH_MODEL_PTZ) {
        if (wallOrTilt(set.mount)) {
            if (v.roam.first <= -kPtzMaxRadius)
                step = std::fabs(step);
            else if (v.roam.first >= kPtzMaxRadius)
                step = -std::fabs(step);
        }
        v.roam.first += step;
    } else if (model == FISH_MODEL_PANORAMA_360 || model == FISH_MODEL_CYLINDER || model == FISH_MODEL_NONE) {
        v.roam.first += step;
    }
}

} // namespace

kxFISHEYE_MOUNT_MODE_E fishCombType2MountMode(int mode)
{
    // Modes are numbered in blocks by mount: 13 for ceiling, 12 for desktop, then 8 each for wall
    // and tilt.
    if (mode >= 0 && mode <= 12)
        return FISH_MOUNT_CEILING;
    if (mode >= 13 && mode <= 24)
        return FISH_MOUNT_DESKTOP;
    if (mode >= 25 && mode <= 32)
        return FISH_MOUNT_WALL;
    if (mode >= 33 && mode <= 40)
        return FISH_MOUNT_TILT;
    FishLog("Fish Mount Mode is incorrect!");
    return FISH_MOUNT_INVALID;
}

void fishCreateModelTable(FishModelTable &table)
{
    std::memset(table, 0, sizeof table);
    // Ceiling and desktop modes share one layout list; the desktop has no two-PTZ mode.
    struct Row
    {
        // Number of PTZ views, the model of the remaining views and how many of those there are.
        int ptz, other, otherCount;
    };
    const Row ceiling[13] = {
        {0, FISH_MODEL_FISHEYE, 1},      {0, FISH_MODEL_VR, 1},           {0, FISH_MODEL_CYLINDER, 1},
        {0, FISH_MODEL_PANORAMA_360, 1}, {0, FISH_MODEL_PANORAMA_360, 1}, {2, FISH_MODEL_PTZ, 0},
        {4, FISH_MODEL_PTZ, 0},          {1, FISH_MODEL_PANORAMA_360, 1}, {3, FISH_MODEL_PANORAMA_360, 1},
        {6, FISH_MODEL_PANORAMA_360, 1}, {8, FISH_MODEL_PANORAMA_360, 1}, {3, FISH_MODEL_FISHEYE, 1},
        {8, FISH_MODEL_FISHEYE, 1}};
    const Row wall[8] = {{0, FISH_MODEL_FISHEYE, 1},      {0, FISH_MODEL_VR, 1},
                         {0, FISH_MODEL_PANORAMA_180, 1}, {4, FISH_MODEL_PTZ, 0},
                         {3, FISH_MODEL_PANORAMA_180, 1}, {8, FISH_MODEL_PANORAMA_180, 1},
                         {3, FISH_MODEL_FISHEYE, 1},      {8, FISH_MODEL_FISHEYE, 1}};
    auto put = [&](int mode, const Row &r) {
        table[mode][FISH_MODEL_PTZ] = static_cast<int8_t>(r.ptz);
        // Added rather than assigned, because in rows made of PTZ views alone both columns are the
        // same one: {2, PTZ, 0} must stay 2 and not fall to 0.
        table[mode][r.other] = static_cast<int8_t>(table[mode][r.other] + r.otherCount);
    };
    for (int i = 0; i < 13; ++i)
        put(i, ceiling[i]);
    // From i = 5 on the source row is one further, so mode 18 takes row 6, the four-PTZ layout.
    for (int i = 0; i < 12; ++i) // 13-24: ceiling's list without its two-PTZ row
        put(13 + i, ceiling[i < 5 ? i : i + 1]);
    for (int i = 0; i < 8; ++i) {
        put(25 + i, wall[i]);
        put(33 + i, wall[i]);
    }
}

// Gives the number of sub-views without needing an object: mode 9 has six PTZ views and one
// panorama, so 7. A mode out of range gives 0. The table is built once, on the first valid call,
// and the language makes that initialisation safe between threads.
int fishGetChn(int mode)
{
    if (mode < 0 || mode >= kFishModeCount)
        return 0;
    struct Table
    {
        FishModelTable rows;
        Table() { fishCreateModelTable(rows); }
    };
    static const Table table;
    int sum = 0;
    for (int m = 0; m < FISH_MODEL_COUNT; ++m)
        sum += table.rows[mode][m];
    return sum;
}

bool fishIsFlatMode(int mode)
{
    // These are the first modes of the four mount blocks, each a single fisheye view. fishCorrect
    // draws them with KX_FISH_Flip instead of KX_FISH_Render.
    return mode == 0 || mode == 13 || mode == 25 || mode == 33;
}

CFishCorrect::CFishCorrect()
{
    // The model table comes first because fishParamDefault reads it, and the controller comes last
    // because it is handed this object.
    fishCreateModelTable(m_models);
    for (int m = 0; m < kFishModeCount; ++m)
        fishParamDefault(m);
    m_ctrl = std::make_unique<CFishEyeCtrl>(this);
}

CFishCorrect::~CFishCorrect()
{
    m_ctrl.reset(); // stops the inertia thread before the sets go
    // GL objects can be deleted only while a context is current on this thread.
    if (m_glBuilt && glXGetCurrentContext())
        KX_GL_Release(&m_gl);
}

// Builds the starting set of a mode in steps that depend on one another: models and count first,
// then the cells chosen by count, then roam positions, and finally the overlay, which needs to
// know whether a PTZ view was found. The memset supplies zero for whatever no step writes.
void CFishCorrect::fishParamDefault(int mode)
{
    kxFISHEYE_ATTR_S &a = m_attr[mode];
    std::memset(&a, 0, sizeof a);
    a.mount = fishCombType2MountMode(mode);
    a.mode = mode;
    int n = 0;
    // Views end up grouped by model in the order of the model numbers, and the bound on n keeps
    // them inside the array.
    for (int model = 0; model < FISH_MODEL_COUNT; ++model)
        for (int k = 0; k < m_models[mode][model] && n < kFishMaxViews; ++k)
            a.views[n++].model = static_cast<kxFISHEYE_MODEL_E>(model);
    a.count = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i)
        a.views[i].cellWord = i;

    // Cells side by side are about 0.002 larger than their share, such as 0.502 for a half and
    // 0.3353 for a third, so neighbours overlap by a sliver instead of leaving a gap.
    const float third = 0.33533334f;
    switch (n) {
    case 1:
        setCell(a.views[0], 0, 0, 1.002f, 1.002f);
        break;
    case 2:
        // Mode 5 puts its two PTZ views side by side; other two-view modes stack theirs.
        if (mode == 5) {
            setCell(a.views[0], 0, 0, 0.502f, 1.002f);
            setCell(a.views[1], 0.5f, 0, 0.502f, 1.002f);
        } else {
            setCell(a.views[0], 0, 0, 1.002f, 0.502f);
            setCell(a.views[1], 0, 0.5f, 1.002f, 0.502f);
        }
        break;
    case 4:
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l)
                setCell(a.views[k * 2 + l], 0.5f * static_cast<float>(l), 0.5f * static_cast<float>(k),
                        0.502f, 0.502f);
        break;
    case 7:
        setCell(a.views[0], 0, 0, 1, 0.34f);
        for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 3; ++l)
                setCell(a.views[1 + k * 3 + l], static_cast<float>(l) / 3.0f,
                        0.34f + 0.33f * static_cast<float>(k), third, 0.332f);
        // The last view gets the wide strip on top, and the first view takes its place at the
        // lower right.
        swapCells(a.views[0], a.views[6]);
        break;
    case 9:
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
                setCell(a.views[3 * k + l], static_cast<float>(l) / 3.0f, static_cast<float>(k) / 3.0f, third,
                        third);
        // The last view moves to the centre of the grid and the fifth view to the lower right
        // corner.
        swapCells(a.views[4], a.views[8]);
        break;
    default:
        break;
    }

    float d = 0.0f;
    if (n == 2)
        d = 180.0f;
    else if (n == 4)
        d = a.views[3].model == FISH_MODEL_PTZ ? 90.0f : 120.0f;
    else if (n == 7)
        d = 60.0f;
    else if (n == 9)
        d = 45.0f;
    const bool desktop = a.mount == FISH_MOUNT_DESKTOP;
    int h = 0;
    bool anyPtz = false;
    for (int i = 0; i < n; ++i) {
        kxFISHEYE_VIEW_S &v = a.views[i];
        v.roam = {0.0f, 0.0f, 1.0f};
        if (v.model == FISH_MODEL_PTZ) {
            anyPtz = true;
            // h counts PTZ views only, so views of another model leave no gap in the circle. Four
            // PTZ views 90 degrees apart land at 45, 135, 225 and 315; six at 60 degrees start at
            // 30 and end at 330.
            const float angle = static_cast<float>(++h) * d - d / 2.0f;
            // Wall and tilt mounts store a point in the plane, the others an angle and a distance.
            // An angle of 90 becomes about (30, 0) in the first form and (90, 30) in the second.
            if (wallOrTilt(a.mount)) {
                const double r = angle * kParamPi / 180.0;
                v.roam.first = static_cast<float>(30.0 * std::sin(r));
                v.roam.second = static_cast<float>(30.0 * std::cos(r));
            } else {
                v.roam.first = angle;
                v.roam.second = 30.0f;
            }
        }
        switch (v.model) {
        case FISH_MODEL_PTZ:
        case FISH_MODEL_PANORAMA_360:
            v.baseAngle = desktop ? 0.0f : 180.0f;
            break;
        case FISH_MODEL_PANORAMA_180:
        case FISH_MODEL_VR:
        case FISH_MODEL_FISHEYE:
            v.baseAngle = 180.0f;
            break;
        case FISH_MODEL_CYLINDER:
            v.baseAngle = desktop ? 30.0f : 210.0f;
            break;
        default:
            v.baseAngle = 0.0f;
            // Skips the box and depth range below, which stay zero for a model not listed here.
            continue;
        }
        const bool cylinder = v.model == FISH_MODEL_CYLINDER;
        v.box[0] = cylinder ? -1.5f : -1.0f;
        v.box[1] = cylinder ? 1.5f : 1.0f;
        v.box[2] = cylinder ? -1.4f : -1.0f;
        v.box[3] = cylinder ? 1.4f : 1.0f;
        v.nearFar[0] = -10.0f;
        v.nearFar[1] = 100.0f;
    }
    // An overlay needs a PTZ view to mark and an overview picture to mark it on. Sets without PTZ
    // views skip this and keep hasOverlay at 0.
    if (anyPtz) {
        for (int i = 0; i < n; ++i) {
            const int model = a.views[i].model;
            if (model == FISH_MODEL_FISHEYE || model == FISH_MODEL_PANORAMA_360 ||
                model == FISH_MODEL_PANORAMA_180) {
                a.overlayView = static_cast<uint8_t>(i);
                a.hasOverlay = 1;
                a.overlayProgram = model == FISH_MODEL_FISHEYE        ? FISH_PROGRAM_RANGE_FISHEYE
                                   : model == FISH_MODEL_PANORAMA_360 ? FISH_PROGRAM_RANGE_PANORAMA_360
                                                                      : FISH_PROGRAM_RANGE_PANORAMA_180;
                a.overlayModel = model;
            } else {
                a.overlayView = kFishNoView;
                a.overlayModel = kFishNoOverlayModel;
            }
        }
    }
}

// Stores the lens parameters and the mode under the lock, then builds the GL objects outside it.
// The build happens on the first call alone, so a later call changes mode and parameters but
// leaves the meshes as they are. The calling thread needs a current GL context.
bool CFishCorrect::fishCorrectInit(const kxFISH_INTRIC_PARA_S *intric, int mode)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (intric) {
            m_intric = *intric;
            m_initAngle.angle = intric->initAngle;
        }
        // With previous and current equal, the first fishSetMode compares against a real starting
        // mode.
        m_prevMode = m_mode = mode;
        m_prevMount = m_mount = fishCombType2MountMode(mode);
        m_flat = fishIsFlatMode(mode);
        m_startTime = m_frameTime = now();
    }
    if (!m_glBuilt) {
        KX_GL_Build(&m_gl);
        for (int model = 0; model < FISH_MODEL_COUNT; ++model)
            KX_FISHMODE_SET(model, m_gl.vertexBuffers[model], m_gl.indexBuffers[model], &m_intric);
        m_glBuilt = true;
    }
    return true;
}

// Switches to the stored set of another mode. The set left behind keeps its roam values, so coming
// back finds the views where they were, but running moves are stopped in both sets. Choosing the
// current mode again just restarts the clock and raises the version.
bool CFishCorrect::fishSetMode(int mode)
{
    if (mode < 0 || mode >= kFishModeCount)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_startTime = m_frameTime = now();
    m_prevMount = m_mount;
    m_prevMode = m_mode;
    m_mode = mode;
    m_mount = fishCombType2MountMode(mode);
    if (m_mode != m_prevMode) {
        m_cruise = false;
        m_cruiseView = 0;
        kxFISHEYE_ATTR_S &next = m_attr[mode];
        next.move.scanView = next.move.ptzView = 0;
        const bool oldValid = m_prevMode >= 0 && m_prevMode < kFishModeCount;
        if (oldValid)
            m_attr[m_prevMode].move.scanView = m_attr[m_prevMode].move.ptzView = 0;
        // Called with m_lock held, and std::mutex is not recursive: resetSelection must not call
        // back into a method here that takes the lock.
        m_ctrl->resetSelection();
        // A morph needs two single-view modes of the same mount with different models. Going from
        // mode 1 to 2 morphs from VR to cylinder; going from 1 to 14 does not, since the mount
        // changes. Modes 4 and 17 are left out on either side.
        if (oldValid && m_mount == m_prevMount && next.count == 1 && m_attr[m_prevMode].count == 1 &&
            mode != 4 && mode != 17 && m_prevMode != 4 && m_prevMode != 17 &&
            next.views[0].model != m_attr[m_prevMode].views[0].model) {
            kxFISHEYE_DYNAMIC_S &d = next.dynamic;
            d.from = m_attr[m_prevMode].views[0];
            d.to = next.views[0];
            // The morph starts from where the old view was left and ends at the home position with
            // zoom 1.
            d.to.roam = {0.0f, 0.0f, 1.0f};
            d.progress = 0.0f;
            d.keepCullingOff = 1;
            d.running = 1;
        }
    }
    m_flat = fishIsFlatMode(mode);
    // If the mode goes away and back while a frame is being drawn, the mode number alone would
    // look unchanged; the version tells fishCorrect that its copy is old.
    ++m_version;
    return true;
}

bool CFishCorrect::fishGetParam(kxFISHEYE_ATTR_S *out) const
{
    if (!out)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_mode < 0 || m_mode >= kFishModeCount)
        return false;
    *out = m_attr[m_mode];
    return true;
}

bool CFishCorrect::fishSetParam(const kxFISHEYE_ATTR_S *in)
{
    if (!in)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    return setParamLocked(in);
}

// Checks and stores a set; the caller must hold m_lock. A set fetched before a mode change no
// longer matches mode, mount or count and is refused whole, whereas roam values out of range are
// pulled back and accepted. Work is done on a copy, so the caller's set does not show the clamped
// values.
bool CFishCorrect::setParamLocked(const kxFISHEYE_ATTR_S *in)
{
    if (m_mode < 0 || m_mode >= kFishModeCount || in->mode != m_mode || in->mount != m_attr[m_mode].mount ||
        in->count != m_attr[m_mode].count) {
        FishLog("fishSetParam Illegal Parameter Set!");
        return false;
    }
    kxFISHEYE_ATTR_S p = *in;
    const bool wall = wallOrTilt(p.mount);
    for (int i = 0; i < p.count && i < kFishMaxViews; ++i) {
        kxFISHEYE_VIEW_S &v = p.views[i];
        kxFISH_ROAM_PARA_S &r = v.roam;
        switch (v.model) {
        case FISH_MODEL_PTZ:
            // On ceiling and desktop mounts first is an angle and stays unbounded, so a view can
            // keep turning.
            if (wall)
                pullInside(r.first, r.second, kPtzMaxRadius);
            else
                r.second = clampf(r.second, 1.0f, kPtzMaxRadius);
            r.zoom = clampf(r.zoom, 1.0f, kMaxZoom);
            break;
        case FISH_MODEL_PANORAMA_180:
            // This panorama cannot be moved or zoomed; whatever the caller sent is reset.
            r = {0.0f, 0.0f, 1.0f};
            break;
        case FISH_MODEL_PANORAMA_360:
            r.second = 0.0f;
            r.zoom = 1.0f;
            // The modes listed show a single 360-degree panorama and may turn it. In the other
            // layouts it is held at 0.
            if (p.mode != 3 && p.mode != 4 && p.mode != 16 && p.mode != 17)
                r.first = 0.0f;
            break;
        case FISH_MODEL_CYLINDER:
            r.second = clampf(r.second, -40.0f, 0.0f);
            r.zoom = clampf(r.zoom, 1.0f, kMaxZoom);
            break;
        case FISH_MODEL_VR: {
            // The flag works as a one-time request: it is turned into a morph that starts from the
            // first view and then cleared, so storing the set again does not start the morph anew.
            if (v.maximized) {
                kxFISHEYE_DYNAMIC_S &d = p.dynamic;
                d.progress = 0.0f;
                d.running = 1;
                d.keepCullingOff = 0;
                d.from = p.views[0];
                d.from.maximized = 0;
                v.maximized = 0;
                d.to.maximized = 0;
            }
            const float c = (r.zoom - 1.0f) / 3.0f * 25.0f + 30.0f;
            // The mount decides which part of the circle can be reached: all of it on wall and
            // tilt, -c to 0 on the desktop and 0 to c on the ceiling.
            if (wall)
                pullInside(r.first, r.second, c);
            else if (p.mount == FISH_MOUNT_DESKTOP)
                r.second = clampf(r.second, -c, 0.0f);
            else
                r.second = clampf(r.second, 0.0f, c);
            r.zoom = clampf(r.zoom, 1.0f, kMaxZoom);
            break;
        }
        case FISH_MODEL_FISHEYE: {
            // The zoom is limited before the pan range is derived from it, because a zoom below 1
            // would make mx and my negative and turn the limits round. At width 800 a zoom of 1.5
            // allows 400 to each side, and zoom 1 allows none.
            r.zoom = clampf(r.zoom, 1.0f, kMaxZoom);
            const float mx = static_cast<float>(m_egl.width) * (r.zoom - 1.0f);
            const float my = static_cast<float>(m_egl.height) * (r.zoom - 1.0f);
            r.first = clampf(r.first, -mx, mx);
            r.second = clampf(r.second, -my, my);
            break;
        }
        default:
            r.zoom = 1.0f;
            break;
        }
    }
    m_attr[m_mode] = p;
    ++m_version;
    return true;
}

// Must be called without m_lock, because fishSetParam takes it. fishCorrect already holds the lock
// and therefore uses moveStep with setParamLocked.
void CFishCorrect::fishControlMove(kxFISHEYE_ATTR_S &set, double seconds)
{
    if (moveStep(set, seconds))
        fishSetParam(&set);
}

// Advances the caller's copy of a set by one step and tells whether it needs storing. scanView and
// ptzView hold a view index plus one, so 0 means that nothing moves. The step is per call, so the
// speed follows the frame rate.
bool CFishCorrect::moveStep(kxFISHEYE_ATTR_S &set, double seconds)
{
    bool changed = false;
    kxFISH_MOVE_S &mv = set.move;
    if (mv.scanView >= 1) {
        mv.inertia = m_ctrl->inertiaRunning() ? 1 : 0;
        const int i = mv.scanView - 1;
        // Scanning rests while inertia runs. The selected view also waits until a second has
        // passed since m_startTime; other views move at once.
        if (!mv.inertia && (seconds > 1.0 || i != set.selected) && i < set.count) {
            scanStep(set, i, 3.0f);
            changed = true;
        }
    }
    if (mv.ptzView >= 1) {
        const int i = mv.ptzView - 1;
        if (i < set.count) {
            kxFISH_ROAM_PARA_S &r = set.views[i].roam;
            const float s = mv.step;
            switch (mv.op) {
            case FISH_MOVE_LEFT:
                r.first -= s;
                break;
            case FISH_MOVE_RIGHT:
                r.first += s;
                break;
            case FISH_MOVE_UP:
                r.second -= s;
                break;
            case FISH_MOVE_DOWN:
                r.second += s;
                break;
            case FISH_MOVE_UP_LEFT:
                r.first -= s;
                r.second -= s;
                break;
            case FISH_MOVE_UP_RIGHT:
                r.first += s;
                r.second -= s;
                break;
            case FISH_MOVE_DOWN_LEFT:
                r.first -= s;
                r.second += s;
                break;
            case FISH_MOVE_DOWN_RIGHT:
                r.first += s;
                r.second += s;
                break;
            case FISH_MOVE_ZOOM_IN:
                if (mv.k <= 0.0f)
                    FishLog("THIS Case The k must larger than 0!");
                // The direction comes from the sign of k in both zoom cases: k = 0.2 adds 0.1 to
                // the zoom. The limits of 1 to 4 are applied later, when the set is stored.
                r.zoom += mv.k * 0.5f;
                break;
            case FISH_MOVE_ZOOM_OUT:
                if (mv.k >= 0.0f)
                    FishLog("THIS Case The k must smaller than 0!");
                r.zoom += mv.k * 0.5f;
                break;
            case FISH_MOVE_AUTO_SCAN:
                mv.scanView = mv.ptzView;
                mv.inertia = m_ctrl->inertiaRunning() ? 1 : 0;
                if (!mv.inertia && (seconds > 1.0 || mv.ptzView != set.selected + 1))
                    scanStep(set, i, 2.5f);
                break;
            default:
                // Cancels the unknown operation; changed is still set below, so the cancellation
                // is stored and the message does not repeat with each frame.
                mv.ptzView = 0;
                FishLog("This PTZ Type is not exist!");
                break;
            }
            changed = true;
        }
    } else if (mv.ptzView != 0) {
        mv.ptzView = 0;
    }
    return changed;
}

void CFishCorrect::fishCorrect(const kxIMAGE_S *image, kxFISH_OUT_INFO_S *,
                               const kxFISH_RENDER_RANGE_S *range)
{
    bool flat = false;
    {
        // The area and the start time are read by the control calls on the caller's thread.
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_glBuilt || m_mode < 0 || m_mode >= kFishModeCount)
            return;
        // Without a range the area of the previous frame stays in force.
        if (range) {
            m_egl.x = static_cast<int32_t>(range->x);
            m_egl.y = static_cast<int32_t>(range->y);
            m_egl.width = static_cast<int32_t>(range->width);
            m_egl.height = static_cast<int32_t>(range->height);
        }
        m_frameTime = now();
        flat = m_flat;
        // Read, moved and stored in one go: a stop stored meanwhile by the caller's thread is not lost.
        kxFISHEYE_ATTR_S set = m_attr[m_mode];
        if (moveStep(set, secondsBetween(m_startTime, m_frameTime)))
            setParamLocked(&set);
    }
    // Without an image the picture comes from the textures that belong to m_gl.
    const uint32_t *planes = image ? image->planeTextures : m_gl.textures;
    if (flat) {
        kxFISHEYE_ATTR_S flatSet;
        kxEGL_INFO_S area;
        // Both getters take m_lock themselves, so the locked block above has to be closed by now.
        fishGetParam(&flatSet);
        fishGetEglInfo(&area);
        KX_FISH_Flip(&m_gl, &area, &flatSet, planes);
        return;
    }
    // The frame is drawn from a copy: a slow renderer must not hold up the control calls and the
    // inertia thread for a whole frame. What the frame changes (morph progress, the overlay's time-out)
    // goes back afterwards; when the set was stored meanwhile, only those fields.
    kxFISHEYE_ATTR_S drawn;
    kxFISHEYE_INITANGLE_S angle;
    kxEGL_INFO_S area;
    uint64_t version;
    int mode;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        mode = m_mode;
        drawn = m_attr[mode];
        angle = m_initAngle;
        area = m_egl;
        version = m_version;
    }
    // Noted before drawing, since the renderer may end the morph in its copy.
    const bool morphing = drawn.dynamic.running != 0;
    KX_FISH_Render(&m_gl, &area, &drawn, &angle, planes);
    std::lock_guard<std::mutex> guard(m_lock);
    // The result belongs to a mode no longer shown, and writing it into the current set would mix
    // two layouts.
    if (m_mode != mode)
        return;
    kxFISHEYE_ATTR_S &stored = m_attr[mode];
    if (m_version == version) {
        stored = drawn;
        return;
    }
    stored.dynamic = drawn.dynamic;
    stored.overlayShown = drawn.overlayShown;
    // A morph that ended in this frame also hands back the first view as the renderer left it. In
    // other cases the view stored meanwhile by a control call wins.
    if (morphing && !drawn.dynamic.running)
        stored.views[0] = drawn.views[0];
}

bool CFishCorrect::fishSetInitAngle(const kxFISHEYE_INITANGLE_S *r)
{
    if (!r)
        return false;
    if (r->x < 0 || r->y < 0 || r->w < 0 || r->h < 0) {
        FishLog("Set InitAngle Illegal Para!(x,y,w,h)->(%f,%f,%f,%f)", static_cast<double>(r->x),
                static_cast<double>(r->y), static_cast<double>(r->w), static_cast<double>(r->h));
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The state already stored, not the one passed in, decides whether the new angle counts. With
    // any other stored state, an angle of 30 survives a call that brings 90, while the remaining
    // fields are replaced.
    if (m_initAngle.state == 2 || m_initAngle.state == 3) {
        m_initAngle = *r;
    } else {
        const float angle = m_initAngle.angle;
        m_initAngle = *r;
        m_initAngle.angle = angle;
    }
    return true;
}

void CFishCorrect::fishGetInitAngle(kxFISHEYE_INITANGLE_S *angle) const
{
    if (!angle)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    *angle = m_initAngle;
}

void CFishCorrect::fishGetEglInfo(kxEGL_INFO_S *info) const
{
    if (!info)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    *info = m_egl;
}

void CFishCorrect::fishSetCruise(bool on)
{
    // A zero length ends a running pause at the next fishCorrectMatrix call.
    m_sleepLength = 0.0f;
    m_prevCruise = m_cruise;
    m_cruiseView = m_cruiseNextView;
    m_cruise = on;
}

void CFishCorrect::fishSetSleep()
{
    // The three-second pause starts only if the cruising view is also the one last seen as
    // selected.
    if (m_cruiseView == m_cruiseNextView) {
        m_sleepLength = 3.0f;
        m_sleeping = true;
        m_sleepStart = now();
    }
}

// Marks the cruising view in the caller's set and moves it by one step; nothing is stored here, so
// the caller has to do that. During a pause the marks are still updated but no view moves.
void CFishCorrect::fishCorrectMatrix(kxFISHEYE_ATTR_S *set)
{
    if (!set)
        return;
    m_cruiseNextView = set->selectedScreen;
    for (int i = 0; i < set->count; ++i)
        set->views[i].cruising = i == m_cruiseView ? 1 : 0;
    // The loop above marked the old view. When the selection has moved to a valid view and
    // cruising was on before, the mark follows it.
    if (m_cruiseNextView != m_cruiseView && m_prevCruise && m_cruiseNextView < set->count) {
        set->views[m_cruiseView].cruising = 0;
        set->views[m_cruiseNextView].cruising = 1;
        m_cruiseView = m_cruiseNextView;
    }
    if (m_sleeping && secondsBetween(m_sleepStart, now()) < m_sleepLength)
        return;
    m_sleeping = false;
    const bool wall = wallOrTilt(set->mount);
    for (int i = 0; i < set->count; ++i) {
        kxFISHEYE_VIEW_S &v = set->views[i];
        if (!v.cruising)
            continue;
        switch (v.model) {
        case FISH_MODEL_PTZ:
        case FISH_MODEL_CYLINDER:
            v.roam.first += 0.5f;
            break;
        case FISH_MODEL_PANORAMA_360:
            v.roam.first -= 0.5f;
            break;
        case FISH_MODEL_VR:
            if (!wall) {
                v.roam.first += 0.2f;
            } else if (v.roam.zoom != 1.0f) {
                const float bound = (v.roam.zoom - 1.0f) / 3.0f * 55.0f;
                float &step = set->move.step;
                // Only the size of the step is compared, so a step of -0.2 keeps its direction.
                if (std::fabs(step) != 0.2f)
                    step = 0.2f;
                if (v.roam.first >= bound)
                    step = -0.2f;
                else if (v.roam.first <= -bound)
                    step = 0.2f;
                v.roam.first += step;
                // Two steps of slack are allowed past the bound. A view further out, for instance
                // after the zoom was reduced, goes back to the middle.
                if (std::fabs(v.roam.first) > bound + 0.4f)
                    v.roam.first = 0.0f;
            }
            break;
        default:
            break;
        }
    }
}

void CFishCorrect::fishSetRenderWindow(int width, int height)
{
    m_windowWidth = width;
    m_windowHeight = height;
}

int CFishCorrect::mode() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mode;
}

int CFishCorrect::fishGetChnNums() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // fishCorrectInit stores the mode without a range check, so it is tested before it serves as
    // an index.
    return m_mode >= 0 && m_mode < kFishModeCount ? m_attr[m_mode].count : 0;
}

int CFishCorrect::fishGetSelectScreenNum() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mode >= 0 && m_mode < kFishModeCount ? m_attr[m_mode].selectedScreen : 0;
}

void CFishCorrect::fishSetStartTime()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Restarts the one-second wait after which moveStep lets the selected view scan again.
    m_startTime = now();
}

} // namespace kxplay
