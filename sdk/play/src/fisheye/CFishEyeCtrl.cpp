/*
 * Turns mouse events into view angles, zoom and selection, and passes PTZ commands on to the
 * owner. A handler that edits the parameter set holds m_copyLock, refreshes m_attr from the owner,
 * changes it and stores it back. A press picks m_curView, whose geometry interprets the drag, and
 * m_targetView, whose angles the drag changes. Moves then work on the difference from the previous
 * event, and a release leaves the last difference to the inertia thread, which keeps panning the
 * target with falling speed. Thread helpers built on pthreads close the file.
 */
#include "fisheye/CFishEyeCtrl.h"

#include "fisheye/CFishCorrect.h"
#include "fisheye/FishLog.h"
#include "fisheye/FishMath.h"

#include <chrono>
#include <cmath>
#include <sys/time.h>
#include <thread>

namespace kxplay {

namespace {

constexpr double kPi = 3.141592653589793;
// With a 10 ms tick, 100 steps make a full glide last about one second.
constexpr int kInertiaSteps = 100;
constexpr auto kIdlePoll = std::chrono::milliseconds(100);
constexpr auto kInertiaTick = std::chrono::milliseconds(10);

bool wallOrTilt(int mount)
{
    return mount == FISH_MOUNT_WALL || mount == FISH_MOUNT_TILT;
}

// A cell is left, bottom, width and height as fractions of the window, with v counted from the
// bottom. The upper bounds are exclusive, so neighbouring cells never both claim their common
// edge: {0, 0, 0.5, 0.5} takes u = 0.25 but not u = 0.5.
bool inCell(const float cell[4], float u, float v)
{
    return cell[0] <= u && u < cell[0] + cell[2] && cell[1] <= v && v < cell[1] + cell[3];
}

float degrees(double radians)
{
    return static_cast<float>(radians * 180.0 / kPi);
}

void apply(const Matrix4f &m, const float in[4], float out[4])
{
    m.Apply(in, out);
}

// Whether a point q (on the sphere, in the window's frame) falls inside a PTZ window of zoom z.
bool insideWindow(const float q[4], float zoom)
{
    // tan(asin(d)) turns the distance d from the window's axis into a distance on a flat plane at
    // depth 1. The min keeps rounding errors above 1 from making asin return NaN.
    const double rho =
        std::tan(std::asin(std::min(1.0, std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1]))));
    const double psi = std::atan2(q[1], q[0]);
    // The half size shrinks with zoom: 0.5 (about 26.6 degrees) at zoom 1, 0.125 (about 7.1
    // degrees) at zoom 4.
    return std::fabs(rho * std::cos(psi)) <= 0.5 / zoom && std::fabs(rho * std::sin(psi)) <= 0.5 / zoom;
}

// Which PTZ window of the set, if any, the point (nx, ny) of the overlay view shows; -1 when none.
// py is the vertical position in the overlay cell from its bottom (0..1).
int hitPtzWindow(const kxFISHEYE_ATTR_S &a, float nx, float ny, float py)
{
    // The caller must have checked that overlayView is below count, as it is used as an index
    // here. If windows overlap, the lowest index wins.
    const int overlay = a.overlayView;
    const int model = a.views[overlay].model;
    // With nine views the hit test is a fixed box around the projected centre of a window, so zoom
    // plays no part. Otherwise the clicked point is rotated into the window's frame and tested
    // against its zoomed extent.
    const bool nine = a.count == 9;
    const bool wall = wallOrTilt(a.mount);
    const bool desktop = a.mount == FISH_MOUNT_DESKTOP;
    for (int k = 0; k < a.count; ++k) {
        if (k == overlay || a.views[k].model != FISH_MODEL_PTZ)
            continue;
        const float p = a.views[k].roam.first, t = a.views[k].roam.second, z = a.views[k].roam.zoom;
        const float axis[4] = {0, 0, 1, 1};
        float c[4], q[4];
        Matrix4f R;
        if (model == FISH_MODEL_FISHEYE) {
            // Lifts the point of the flat disc onto the unit sphere: r = 0.6 gives a height of
            // 0.8, and r of 1 or more gives height 0. The minus on ny flips the vertical axis to
            // match the rotations below.
            const double r = std::sqrt(double(nx) * nx + double(ny) * ny);
            const double phi = std::atan2(-ny, nx);
            const float P[4] = {static_cast<float>(r * std::cos(phi)), static_cast<float>(r * std::sin(phi)),
                                static_cast<float>(std::cos(std::asin(std::min(r, 1.0)))), 1.0f};
            if (nine) {
                if (wall)
                    R.InitRotateTransform(p, t, -90);
                else if (desktop)
                    R.InitRotateTransform(0, t, p);
                else
                    R.InitRotateTransform(0, -t, 180 - p);
                apply(R, axis, c);
                // The box reaches 0.125 to each side of the centre, so it is an eighth of the
                // disc's width of 2.
                if (std::fabs(P[0] - c[0]) <= 0.125f && std::fabs(P[1] - c[1]) <= 0.125f)
                    return k;
            } else {
                if (wall)
                    R.InitRotateTransformRE(-p, -t, 90);
                else if (desktop)
                    R.InitRotateTransform(0, -t, -p);
                else
                    R.InitRotateTransform(0, 180 - t, p);
                apply(R, P, q);
                if (insideWindow(q, z))
                    return k;
            }
        } else if (model == FISH_MODEL_PANORAMA_180) {
            if (nine) {
                R.InitRotateTransform(p, t, -90);
                apply(R, axis, c);
                // Dividing by sqrt(1 - y * y) stretches the centre's row to full width, as the
                // panorama does. The 1e-6 floor avoids a division by zero at the poles.
                if (std::fabs(c[0] / std::sqrt(std::max(1e-6f, 1.0f - c[1] * c[1])) - nx) <= 0.125f &&
                    std::fabs(c[1] + ny) <= 0.125f)
                    return k;
            } else {
                // The factor is sin(1), so ny = 1 gives -1 radian and ny = -1 gives +1. The cosine
                // below then narrows rows away from the middle.
                const double g = std::asin(-ny * 0.8414709848078965);
                const double aa = nx * std::cos(g);
                const double phi = std::atan2(g, aa), r = std::sqrt(aa * aa + g * g);
                const float P[4] = {static_cast<float>(r * std::cos(phi)),
                                    static_cast<float>(r * std::sin(phi)),
                                    static_cast<float>(std::cos(std::asin(std::min(r, 1.0)))), 1.0f};
                R.InitRotateTransformRE(-p, -t, 90);
                apply(R, P, q);
                if (insideWindow(q, z))
                    return k;
            }
        } else if (model == FISH_MODEL_PANORAMA_360) {
            // The cell's width covers one full turn, running backwards: nx = -1 gives 3*pi/2, nx =
            // 0 gives pi/2 and nx = 1 gives -pi/2.
            const double lambda = 3.0 * kPi / 2.0 - kPi * (nx + 1.0);
            // Angle from the sphere's axis, 0 at one edge of the cell and 90 degrees at the other;
            // py = 0.5 gives 30 degrees. Desktop mounts count from the opposite edge.
            const double mu = std::asin(std::min(1.0f, std::max(-1.0f, desktop ? 1.0f - py : py)));
            if (nine) {
                // Brings lambda into the range of atan2 used in the comparison below, for example
                // 3*pi/2 becomes -pi/2.
                const double l2 = lambda < kPi ? lambda : lambda - 2.0 * kPi;
                R.InitRotateTransform(0, t, p);
                apply(R, axis, c);
                // The tolerance is 5.625 degrees from the axis and 22.5 degrees around it.
                if (std::fabs(mu - std::acos(std::min(1.0f, std::max(-1.0f, c[2])))) <= kPi / 32.0 &&
                    std::fabs(l2 - std::atan2(c[1], c[0])) <= kPi / 8.0)
                    return k;
            } else {
                const float P[4] = {static_cast<float>(std::cos(lambda) * std::sin(mu)),
                                    static_cast<float>(std::sin(lambda) * std::sin(mu)),
                                    static_cast<float>(std::cos(mu)), 1.0f};
                R.InitRotateTransformRE(0, -t, -p);
                apply(R, P, q);
                if (insideWindow(q, z))
                    return k;
            }
        }
    }
    return -1;
}

timeval now()
{
    timeval t{};
    gettimeofday(&t, nullptr);
    return t;
}

} // namespace

CFishEyeCtrl::CFishEyeCtrl(CFishCorrect *owner) : m_owner(owner)
{
    MouseReleaseThreadInit();
}

// The thread uses this object's members and the owner, so it has to be joined before either goes
// away.
CFishEyeCtrl::~CFishEyeCtrl()
{
    MouseReleaseThreadDeInit();
}

// Call with m_copyLock held: m_attr is a single working copy shared by the event handlers and the
// inertia thread.
void CFishEyeCtrl::refresh()
{
    m_owner->fishGetParam(&m_attr);
}

// Call with m_copyLock held. The owner takes its own lock inside, so the order is m_copyLock
// first; code that already holds the owner's lock must not wait for m_copyLock.
void CFishEyeCtrl::store()
{
    m_owner->fishSetParam(&m_attr);
}

void CFishEyeCtrl::resetSelection()
{
    m_curView.store(0);
}

// Starts a drag, or ends one when the event is null or not a press. The selection made here stays
// in force for later moves, the release and the glide.
void CFishEyeCtrl::mousePressEvent(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info || info->pressed != 1) {
        m_pressed.store(false);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    refresh();
    m_lastX = info->x;
    m_lastY = info->y;
    m_pressed.store(true);
    // Window y grows downwards while cells count from the bottom, so y = 100 in a height of 400
    // becomes v = 0.75.
    const float u = info->x / info->width, v = 1.0f - info->y / info->height;
    // A maximized view takes the press wherever it lands, before any cell is tested, and nothing
    // is stored.
    for (int i = 0; i < m_attr.count; ++i) {
        if (m_attr.views[i].maximized) {
            m_curView.store(i);
            m_targetView = i;
            return;
        }
    }
    // mouseMoveEvent reads this copy to decide whether the drag turns the initial angle or moves a
    // view.
    m_owner->fishGetInitAngle(&m_initAngle);
    if (m_initAngle.enable) {
        const kxFISHEYE_INITANGLE_S &r = m_initAngle;
        // The rectangle is in window pixels; a press outside it cancels the drag.
        if (!(r.x <= info->x && info->x < r.x + r.w && r.y <= info->y && info->y < r.y + r.h)) {
            m_pressed.store(false);
            return;
        }
    } else {
        // A press that hits no cell leaves the earlier view selected.
        for (int i = 0; i < m_attr.count; ++i) {
            if (inCell(m_attr.views[i].cell, u, v)) {
                m_curView.store(i);
                break;
            }
        }
        m_targetView = m_curView.load();
        const int cur = m_curView.load();
        // Pressing a PTZ window shown in the overlay view aims the drag at that window, while
        // m_curView stays on the overlay so that movement is still measured in the overlay's
        // geometry.
        if (cur == m_attr.overlayView && m_attr.overlayModel != kFishNoOverlayModel && cur < m_attr.count) {
            const float *cell = m_attr.views[cur].cell;
            const float nx = 2.0f * (u - cell[0]) / cell[2] - 1.0f;
            const float ny = 2.0f * (v - cell[1]) / cell[3] - 1.0f;
            const int hit = hitPtzWindow(m_attr, nx, ny, (v - cell[1]) / cell[3]);
            if (hit >= 0)
                m_targetView = hit;
        }
    }
    m_attr.overlayShown = 1;
    m_attr.selectedScreen = static_cast<uint8_t>(m_targetView);
    m_attr.lastMove = now();
    store();
}

// Applies the movement since the previous event, not since the press. m_dx and m_dy are kept as
// members because the release derives the glide from the last pair.
void CFishEyeCtrl::mouseMoveEvent(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info || !m_pressed.load())
        return;
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    refresh();
    m_dx = info->x - m_lastX;
    m_dy = info->y - m_lastY;
    if (m_initAngle.enable) {
        const kxFISHEYE_INITANGLE_S &r = m_initAngle;
        const float cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f;
        // Measures the pointer's angle around the rectangle's centre, counter-clockwise because y
        // is negated. Dragging from the right of the centre to straight above it adds 90 degrees
        // to the record.
        const double before = std::atan2(-(m_lastY - cy) / r.w * 2.0, (m_lastX - cx) / r.w * 2.0);
        const double after = std::atan2(-(info->y - cy) / r.w * 2.0, (info->x - cx) / r.w * 2.0);
        kxFISHEYE_INITANGLE_S record;
        m_owner->fishGetInitAngle(&record);
        record.angle += degrees(after - before);
        m_owner->fishSetInitAngle(&record);
        m_initAngle = record;
        // A zero m_dx keeps the release from starting a glide after the initial angle was turned.
        m_dx = 0.0f;
        m_lastX = info->x;
        m_lastY = info->y;
        return;
    }
    const int cur = m_curView.load();
    // The mode may have changed since the press, which can leave either index beyond the new view
    // count.
    if (cur >= m_attr.count || m_targetView >= m_attr.count)
        return;
    const kxFISHEYE_VIEW_S &view = m_attr.views[cur];
    kxFISH_ROAM_PARA_S &target = m_attr.views[m_targetView].roam;
    const float W = info->width, H = info->height;
    const float cx0 = view.cell[0], cy0 = view.cell[1], cw = view.cell[2], ch = view.cell[3];
    // Maps a window position to -1..1 inside the cell, with ny growing downwards: -1 at the top
    // edge, 1 at the bottom. The press handler uses the opposite vertical sense.
    const auto n = [&](float x, float y, float &nx, float &ny) {
        nx = 2.0f * (x / W - cx0) / cw - 1.0f;
        ny = -(2.0f * ((1.0f - y / H) - cy0) / ch - 1.0f);
    };
    const bool wall = wallOrTilt(m_attr.mount);
    switch (view.model) {
    case FISH_MODEL_PTZ:
    case FISH_MODEL_CYLINDER:
    case FISH_MODEL_VR:
        // The gain is 0.2 degrees per pixel, so 50 pixels turn the view by 10 degrees. Wall and
        // tilt mounts reverse the vertical sense except in a VR view.
        target.first += 0.2f * m_dx;
        if (wall)
            target.second += (view.model == FISH_MODEL_VR ? 0.2f : -0.2f) * m_dy;
        else if (!(view.model == FISH_MODEL_CYLINDER && 0.2f * std::fabs(m_dx) > 4.0f))
            target.second += 0.2f * m_dy;
        break;
    case FISH_MODEL_PANORAMA_360: {
        // Positions are fractions of the cell here, so its full width stands for 360 degrees and
        // its height for 90. Moving right by a quarter of the width changes the first angle by
        // -90.
        const float m0x = (m_lastX / W - cx0) / cw, m1x = (info->x / W - cx0) / cw;
        const float m0y = -((1.0f - m_lastY / H) - cy0) / ch, m1y = -((1.0f - info->y / H) - cy0) / ch;
        target.second += (m_attr.mount == FISH_MOUNT_DESKTOP ? 90.0f : -90.0f) * (m1y - m0y);
        target.first += -360.0f * (m1x - m0x);
        break;
    }
    case FISH_MODEL_PANORAMA_180:
    case FISH_MODEL_FISHEYE: {
        float n0x, n0y, n1x, n1y;
        n(m_lastX, m_lastY, n0x, n0y);
        n(info->x, info->y, n1x, n1y);
        // Coordinates span 2 units across the cell, so a drag over its full width changes the
        // angle by 180 degrees.
        if (view.model == FISH_MODEL_PANORAMA_180 || wall) {
            target.first -= 90.0f * (n1x - n0x);
            target.second += 90.0f * (n1y - n0y);
        } else {
            // The picture is treated as a disc: moving outwards changes the second angle, 90
            // degrees from centre to rim, and moving around the centre changes the first, with the
            // sign reversed for ceiling mounts.
            target.second += 90.0f * (std::hypot(n1x, n1y) - std::hypot(n0x, n0y));
            const float swept = degrees(std::atan2(n1y, n1x) - std::atan2(n0y, n0x));
            target.first += m_attr.mount == FISH_MOUNT_CEILING ? -swept : swept;
        }
        break;
    }
    default:
        break;
    }
    m_lastX = info->x;
    m_lastY = info->y;
    m_attr.overlayShown = 1;
    m_attr.selectedScreen = static_cast<uint8_t>(m_targetView);
    m_attr.lastMove = now();
    store();
}

void CFishEyeCtrl::mouseReleaseEvent(kxFISHEYE_CTRL_INFO_S *)
{
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    m_pressed.store(false);
    m_keptDx = std::fabs(m_dx);
    m_keptDy = std::fabs(m_dy);
    // The glide starts at half the drag's gain of 0.2. A last move of 10 pixels gives speed 1.0,
    // which the thread lowers by 0.01 per step, for roughly 49.5 degrees in total.
    m_speed = 0.1f * m_keptDx;
    m_countdown.store(kInertiaSteps);
    const int cur = m_curView.load();
    const int model = cur < m_attr.count ? m_attr.views[cur].model : FISH_MODEL_NONE;
    const bool turns = model == FISH_MODEL_PTZ || model == FISH_MODEL_PANORAMA_360 ||
                       model == FISH_MODEL_CYLINDER || model == FISH_MODEL_VR;
    // Set after speed and countdown, since this flag wakes the thread. Moves under 2 pixels do not
    // glide, nor do fisheye and 180-degree panorama views.
    m_inertia.store(m_keptDx >= 2.0f && turns);
}

void CFishEyeCtrl::mouseDoubleClickEvent(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info || info->doubleClick != 1)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    refresh();
    const float nx = 2.0f * info->x / info->width - 1.0f;
    const float ny = 2.0f * (1.0f - info->y / info->height) - 1.0f;
    // A VR view does not toggle between cell and full window. It fills in a start and an end state
    // for a morph that zooms to the clicked point or back home; the view's own angles are left
    // alone here.
    if (m_attr.count > 0 && m_attr.views[0].model == FISH_MODEL_VR) {
        kxFISHEYE_VIEW_S &vr = m_attr.views[0];
        vr.maximized = 1;
        kxFISHEYE_DYNAMIC_S &d = m_attr.dynamic;
        d.from = d.to = vr;
        kxFISH_ROAM_PARA_S &to = d.to.roam;
        const kxFISH_ROAM_PARA_S &from = d.from.roam;
        // Cuts to whole degrees within one turn and keeps the sign: -370.5 becomes -10.
        const auto wrap = [](double deg) { return static_cast<float>(static_cast<int>(deg) % 360); };
        if (m_attr.mount == FISH_MOUNT_TILT) {
            if (from.zoom != 1.0f) {
                to = {0.0f, 0.0f, 1.0f};
            } else {
                to.zoom = 4.0f;
                // Distance and direction are taken from the bottom centre of the window. A click
                // at nx = 1, ny = 0 adds about 14.1 to the second angle and turns the first by
                // -45.
                to.second =
                    static_cast<float>(10.0 * std::sqrt((ny + 1.0) * (ny + 1.0) + nx * nx)) + from.second;
                to.first = wrap(std::atan2(nx, ny + 1.0) / -kPi * 180.0 + from.first);
            }
        } else if (m_attr.mount == FISH_MOUNT_WALL) {
            if (from.zoom != 1.0f || from.first != 0.0f || from.second != 0.0f) {
                to = {0.0f, 0.0f, 1.0f};
            } else {
                to.zoom = 4.0f;
                to.first = from.first - 55.0f * nx;
                to.second = from.second + 55.0f * ny;
            }
        } else if (from.zoom == 1.0f && from.second == 0.0f) {
            const double r = std::sqrt(double(nx) * nx + double(ny) * ny), theta = std::atan2(nx, ny);
            to.zoom = 4.0f;
            // Desktop tilts the other way and measures direction from the bottom: a click at the
            // top centre turns by -180 here but by 0 in the other branch.
            if (m_attr.mount == FISH_MOUNT_DESKTOP) {
                to.second = static_cast<float>(from.second - 55.0 * r);
                to.first = wrap((kPi - theta) / kPi * -180.0 + from.first);
            } else {
                to.second = static_cast<float>(from.second + 55.0 * r);
                to.first = wrap(theta / -kPi * 180.0 + from.first);
            }
        } else {
            // Returns to a whole number of turns instead of to 0, so the morph does not unwind
            // earlier turns: 400 goes to 360.
            to.first = from.first - wrap(from.first);
            to.second = 0.0f;
            to.zoom = 1.0f;
        }
        store();
        return;
    }
    int maximized = -1;
    for (int i = 0; i < m_attr.count; ++i)
        if (m_attr.views[i].maximized)
            maximized = i;
    // A second double click anywhere restores the maximized view; otherwise the view under the
    // pointer is maximized. A click outside all cells returns without storing.
    if (maximized >= 0) {
        m_attr.views[maximized].maximized = 0;
    } else {
        const float u = info->x / info->width, v = 1.0f - info->y / info->height;
        int hit = -1;
        for (int i = 0; i < m_attr.count && hit < 0; ++i)
            if (inCell(m_attr.views[i].cell, u, v))
                hit = i;
        if (hit < 0)
            return;
        m_attr.views[hit].maximized = 1;
    }
    store();
}

void CFishEyeCtrl::wheelEvent(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    refresh();
    for (int i = 0; i < m_attr.count; ++i)
        if (m_attr.views[i].maximized)
            m_targetView = i;
    if (m_targetView >= m_attr.count)
        return;
    // Zoom steps multiply, so two steps of 1.1 give 1.21. No range is applied here; fishSetParam
    // does the clamping.
    m_attr.views[m_targetView].roam.zoom *= info->wheel;
    store();
}

// ptzView counts from 1, while m_curView counts from 0. kFishNoView stands for the current view,
// so view index 2 is sent as 3. A non-zero ptzView keeps the scanView already in force, and 0
// clears it.
void CFishEyeCtrl::ptzEvent(kxFISH_MOVE_S move)
{
    std::lock_guard<std::recursive_mutex> guard(m_copyLock);
    refresh();
    const int cur = m_curView.load();
    m_attr.selected = static_cast<uint8_t>(cur);
    if (move.ptzView == kFishNoView)
        move.ptzView = static_cast<uint8_t>(cur + 1);
    if (move.ptzView != 0)
        move.scanView = m_attr.move.scanView;
    else
        move.scanView = 0;
    move.inertia = m_inertia.load() ? 1 : 0;
    m_attr.move = move;
    store();
}

void CFishEyeCtrl::SetWallInitAngle(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info)
        return;
    FishLog("InitAngle state=%d", info->initAngle.enable);
    m_owner->fishSetInitAngle(&info->initAngle);
}

void CFishEyeCtrl::GetWallInitAngle(kxFISHEYE_CTRL_INFO_S *info)
{
    if (info)
        m_owner->fishGetInitAngle(&info->initAngle);
}

void CFishEyeCtrl::SelectFishEyeType(kxFISHEYE_CTRL_INFO_S *info)
{
    if (!info)
        return;
    // The glide is stopped before the switch so that its remaining speed does not turn a view of
    // the new mode.
    m_keptDx = 0.0f;
    mouseSpeedClear();
    m_owner->fishSetMode(info->mode);
}

// A countdown of 0 makes the inertia loop leave at its next check, and the thread then clears
// m_inertia itself.
void CFishEyeCtrl::mouseSpeedClear()
{
    m_keptDx = 0.0f;
    m_countdown.store(0);
    m_speed = 0.0f;
}

void CFishEyeCtrl::MouseReleaseThreadInit()
{
    if (m_threadRunning.load())
        return;
    // The flag goes up before the thread exists because inertiaLoop ends as soon as it reads
    // false. It is taken back on failure so that the deinit does not join a thread that was never
    // created.
    m_threadRunning.store(true);
    if (FishEye::CreateThread(&CFishEyeCtrl::inertiaThread, this, &m_thread, 0) != 0)
        m_threadRunning.store(false);
}

void CFishEyeCtrl::MouseReleaseThreadDeInit()
{
    // The exchange lets a single caller do the join. Do not call this with m_copyLock held: the
    // thread may be waiting for that lock and would never reach its exit check.
    if (!m_threadRunning.exchange(false))
        return;
    FishEye::JoinThread(m_thread);
}

void *CFishEyeCtrl::inertiaThread(void *self)
{
    static_cast<CFishEyeCtrl *>(self)->inertiaLoop();
    return nullptr;
}

void CFishEyeCtrl::inertiaLoop()
{
    while (m_threadRunning.load()) {
        if (!m_inertia.load()) {
            // Short naps so that a closing view is not held up by a whole idle period.
            for (int i = 0; i < 10 && m_threadRunning.load() && !m_inertia.load(); ++i)
                std::this_thread::sleep_for(kIdlePoll / 10);
            continue;
        }
        float sign, step;
        {
            // Direction and step are fixed once per glide. A 360-degree panorama turns against the
            // pointer while dragged, so its sign is flipped to carry on the same way.
            std::lock_guard<std::recursive_mutex> guard(m_copyLock);
            sign = m_dx > 0 ? 1.0f : -1.0f;
            const int cur = m_curView.load();
            if (cur < m_attr.count && m_attr.views[cur].model == FISH_MODEL_PANORAMA_360)
                sign = -sign;
            step = m_speed / static_cast<float>(kInertiaSteps);
        }
        // A new press ends the glide at once. The lock is taken per step and released for the
        // sleep, so event handlers can run in between.
        while (m_threadRunning.load() && m_countdown.load() > 0 && !m_pressed.load()) {
            {
                std::lock_guard<std::recursive_mutex> guard(m_copyLock);
                // mouseSpeedClear may have zeroed the countdown since the loop test; without this
                // check the decrement would take it below 0.
                if (m_countdown.load() <= 0)
                    break;
                const int left = m_countdown.fetch_sub(1) - 1;
                m_speed = m_speed - step > 0.0f ? m_speed - step : 0.0f;
                if (left == 1 && m_speed - step < 0.0f)
                    m_countdown.store(0);
                // Fetching the set again at each step keeps changes that others stored since the
                // last one.
                refresh();
                if (m_targetView < m_attr.count) {
                    m_attr.views[m_targetView].roam.first += m_speed * sign;
                    store();
                }
            }
            std::this_thread::sleep_for(kInertiaTick);
        }
        std::lock_guard<std::recursive_mutex> guard(m_copyLock);
        // Clearing the differences keeps a later press and release without movement from repeating
        // this glide.
        m_dx = m_dy = 0.0f;
        m_countdown.store(0);
        m_speed = 0.0f;
        m_inertia.store(false);
    }
}

namespace FishEye {

// Creates a joinable thread and returns 0 or -1. A priority of 0 or less means default scheduling;
// a positive one is clamped to the SCHED_RR range, so 150 becomes 99 on Linux.
int CreateThread(void *(*function)(void *), void *argument, pthread_t *thread, int priority)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool custom = false;
    if (priority > 0) {
        // Real-time scheduling only where the process is allowed it; otherwise the default.
        const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
        sched_param param{};
        param.sched_priority = priority < lo ? lo : (priority > hi ? hi : priority);
        // Without PTHREAD_EXPLICIT_SCHED the new thread would inherit its creator's scheduling and
        // the policy and priority set here would be ignored.
        custom = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
                 pthread_attr_setschedpolicy(&attr, SCHED_RR) == 0 &&
                 pthread_attr_setschedparam(&attr, &param) == 0;
    }
    int rc = pthread_create(thread, &attr, function, argument);
    // pthread_create fails when the process may not use real-time scheduling, so a second try is
    // made with fresh default attributes.
    if (rc != 0 && custom) {
        pthread_attr_destroy(&attr);
        pthread_attr_init(&attr);
        rc = pthread_create(thread, &attr, function, argument);
    }
    pthread_attr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

// The thread is detached: its resources are freed when it ends, and its id must not be passed to
// JoinThread. The thread argument may be null when the id is not wanted.
int CreateNormalThread(void *(*function)(void *), void *argument, pthread_t *thread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t id;
    const int rc = pthread_create(&id, &attr, function, argument);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        FishLog("-----------CreateNormalThread failed.");
        return -1;
    }
    if (thread)
        *thread = id;
    return 0;
}

int JoinThread(pthread_t thread)
{
    return pthread_join(thread, nullptr) == 0 ? 0 : -1;
}

} // namespace FishEye

} // namespace kxplay
