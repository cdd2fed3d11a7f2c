/*
 * Keeps a mutex-guarded list of living CFishCorrect objects and lets callers reach them through
 * plain pointers used as handles. A call looks its handle up in the list and, when found, passes
 * the work to the object; mouse and PTZ requests are first turned into events for the object's
 * CFishEyeCtrl. A handle has to be created, then initialised with the GL context current, before
 * it can draw frames. The lock covers the list and not the work that follows, so a release must
 * not overlap another call on the same handle. CFishDewarper wraps one handle for the GL views.
 */
#include "fisheye/FishEyeApi.h"

#include "fisheye/CFishCorrect.h"
#include "fisheye/CFishEyeCtrl.h"
#include "fisheye/FishLog.h"

#include "render/gl/GlDewarper.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kxplay {

namespace {

// Handles alive now: a stale handle is refused instead of being read after its release.
std::mutex g_liveLock;
std::vector<CFishCorrect *> g_live;

// The pointer is compared with the list entries and not dereferenced, so a handle whose object has
// already been deleted can be tested too.
CFishCorrect *live(void *handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_liveLock);
    auto *f = static_cast<CFishCorrect *>(handle);
    return std::find(g_live.begin(), g_live.end(), f) != g_live.end() ? f : nullptr;
}

// The dewarper of a GL view: one CFishCorrect in the view's context.
class CFishDewarper : public CGlDewarper
{
public:
    CFishDewarper() : m_handle(fishEyeCreate()) {}
    ~CFishDewarper() override { fishEyeRealese(&m_handle); }
    // fishEyeCreate returns null when memory runs out, so makeFishDewarper tests this before it
    // hands the object on. The destructor copes with a null handle because fishEyeRealese refuses
    // it.
    bool valid() const { return m_handle != nullptr; }

    bool init(kxFISHEYE_COMB_TYPE_E mode) override
    {
        const kxFISH_INTRIC_PARA_S intric{1.0f, 1.0f, 1.0f, 0.0f, 0};
        return fishEyeInit(m_handle, &intric, mode);
    }
    void setMode(kxFISHEYE_COMB_TYPE_E mode) override { fishEyeSetMode(m_handle, mode); }
    void correct(const uint32_t planeTextures[3], int pictureWidth, int pictureHeight, int viewWidth,
                 int viewHeight) override
    {
        kxIMAGE_S image{};
        // Texture names are copied, not pixels.
        std::memcpy(image.planeTextures, planeTextures, sizeof image.planeTextures);
        image.width = pictureWidth;
        image.height = pictureHeight;
        kxFISH_OUT_INFO_S out{};
        const kxFISH_RENDER_RANGE_S range{0.0f, 0.0f, static_cast<float>(viewWidth),
                                          static_cast<float>(viewHeight)};
        fishEyeCorrect(m_handle, &image, &out, &range);
    }
    bool control(_FISH_CONTROL_REQ_S_ &request) override { return fishEyeUIControl(m_handle, request); }

private:
    void *m_handle;
};

std::unique_ptr<CGlDewarper> makeFishDewarper()
{
    auto dewarper = std::make_unique<CFishDewarper>();
    if (!dewarper->valid())
        return nullptr;
    return dewarper;
}

} // namespace

int fishEyeGetChn(int mode)
{
    return fishGetChn(mode);
}

void *fishEyeCreate()
{
    CFishCorrect *f = new (std::nothrow) CFishCorrect;
    if (!f)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_liveLock);
    g_live.push_back(f);
    return f;
}

bool fishEyeRealese(void **handle)
{
    if (!handle || !*handle)
        return false;
    CFishCorrect *f = nullptr;
    {
        // The entry leaves the list before the object is destroyed, so a later look-up of this
        // handle fails. The delete runs outside the lock because it joins the inertia thread,
        // which would hold up calls on other handles.
        std::lock_guard<std::mutex> guard(g_liveLock);
        auto it = std::find(g_live.begin(), g_live.end(), static_cast<CFishCorrect *>(*handle));
        if (it == g_live.end())
            return false;
        f = *it;
        g_live.erase(it);
    }
    delete f;
    *handle = nullptr;
    return true;
}

bool fishEyeInit(void *handle, const kxFISH_INTRIC_PARA_S *intric, int mode)
{
    CFishCorrect *f = live(handle);
    return f && f->fishCorrectInit(intric, mode);
}

bool fishEyeSetMode(void *handle, int mode)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    // An inertia step still to come would otherwise turn a view of the new mode.
    f->control().mouseSpeedClear();
    f->fishSetMode(mode);
    return true;
}

bool fishEyeGetParam(void *handle, kxFISHEYE_ATTR_S *attr)
{
    CFishCorrect *f = live(handle);
    return f && f->fishGetParam(attr);
}

bool fishEyeSetParam(void *handle, const kxFISHEYE_ATTR_S *attr)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    f->fishSetParam(attr);
    return true;
}

bool fishEyeCorrect(void *handle, const kxIMAGE_S *image, kxFISH_OUT_INFO_S *out,
                    const kxFISH_RENDER_RANGE_S *range)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    f->fishCorrect(image, out, range);
    return true;
}

bool fishGetImage(void *handle, kxIMAGE_S *)
{
    return live(handle) != nullptr;
}

bool fishSetInitAngle(void *handle, const kxFISHEYE_INITANGLE_S *angle)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    f->fishSetInitAngle(angle);
    return true;
}

bool fishGetInitAngle(void *handle, kxFISHEYE_INITANGLE_S *angle)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    f->fishGetInitAngle(angle);
    return true;
}

bool ChnSelectEvent(void *handle, uint8_t &selected)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    selected = static_cast<uint8_t>(f->control().currentView());
    return true;
}

bool SnapShotEvent(void *handle, int index, const uint8_t *path, int kind)
{
    CFishCorrect *f = live(handle);
    if (!f || !path || index < 0 || index >= kFishMaxViews)
        return false;
    kxFISHEYE_ATTR_S set;
    if (!f->fishGetParam(&set))
        return false;
    // The request also makes index the selected sub-view. The change is made on a copy of the set
    // and handed back through fishSetParam.
    set.selected = static_cast<uint8_t>(index);
    kxFISH_EVENT_SLOT_S &slot = set.events[index];
    slot.snapshotPending = 1;
    slot.snapshotKind = kind;
    // A fixed number of bytes is copied whatever the length of the text, so path must point to at
    // least sizeof slot.path readable bytes. A longer text is cut off by the terminator below.
    std::memcpy(slot.path, path, sizeof slot.path);
    slot.path[sizeof slot.path - 1] = '\0';
    f->fishSetParam(&set);
    return true;
}

bool PreivewControlEvent(void *handle, int, bool)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    kxFISHEYE_ATTR_S set;
    // The flag flips at each call, 0 to 1 and 1 back to 0, for the sub-view selected in the set.
    if (f->fishGetParam(&set) && set.selected < kFishMaxViews) {
        set.events[set.selected].previewToggle ^= 1;
        f->fishSetParam(&set);
    }
    return true;
}

bool fishEyeUIControl(void *handle, _FISH_CONTROL_REQ_S_ &req)
{
    CFishCorrect *f = live(handle);
    if (!f)
        return false;
    // Only the upper end is capped. This runs before Kind is looked at, so it also limits the
    // amounts of a PTZ command, and the caller sees the capped values in its request.
    req.X = std::min(req.X, 1.0f);
    req.Y = std::min(req.Y, 1.0f);
    kxEGL_INFO_S egl;
    f->fishGetEglInfo(&egl);
    req.Width = egl.width;
    req.Height = egl.height;
    const float W = static_cast<float>(egl.width), H = static_cast<float>(egl.height);
    if (W < 1.0f || H < 1.0f)
        FishLog("Render Windows (width,height)->(%f,%f),Error!", static_cast<double>(W),
                static_cast<double>(H));
    kxFISHEYE_CTRL_INFO_S info{};
    info.width = W;
    info.height = H;
    // Fractions of the render size become pixels from the area's corner: width 800, offset 100 and
    // X 0.25 give 200 - 100 = 100.
    info.x = W * req.X - static_cast<float>(egl.x);
    info.y = H * req.Y - static_cast<float>(egl.y);
    info.index = req.Index;
    CFishEyeCtrl &ctrl = f->control();
    switch (req.Kind) {
    case 2:
        if (req.SubKind == 0) {
            // The snapshot kind travels as the raw bits of an integer in Y. The cap above leaves
            // small kinds intact: the bits of 3 read as a float are far below 1.
            int32_t kind;
            std::memcpy(&kind, &req.Y, sizeof kind);
            SnapShotEvent(handle, req.Index, req.Data, kind);
        } else if (req.SubKind == 1) {
            PreivewControlEvent(handle, 0, false);
        } else if (req.SubKind == 2) {
            req.Selected = static_cast<uint8_t>(ctrl.currentView());
        }
        return false;
    case 1:
        // Runs for every mouse request before its SubKind is examined.
        if (f->fishGetCruise())
            f->fishSetSleep();
        switch (req.SubKind) {
        case 0:
            ctrl.mouseMoveEvent(&info);
            return true;
        case 1:
            f->fishSetStartTime();
            // The wheel amount is a float stored in the first bytes of Data.
            std::memcpy(&info.wheel, req.Data, sizeof info.wheel);
            ctrl.wheelEvent(&info);
            return true;
        case 2:
            f->fishSetStartTime();
            info.pressed = 1;
            ctrl.mousePressEvent(&info);
            return true;
        case 3:
            ctrl.mouseReleaseEvent(&info);
            return true;
        case 4:
            info.doubleClick = 1;
            ctrl.mouseDoubleClickEvent(&info);
            return true;
        case 5:
            f->fishSetStartTime();
            return true;
        default:
            return false;
        }
    case 0: {
        kxFISH_MOVE_S move{};
        move.op = req.SubKind;
        move.k = req.Y;
        // Here X and Y are amounts, not positions: X 0.5 gives a step of 0.05, and the cap above
        // limits the step to 0.1.
        move.step = req.X * 0.1f;
        move.scanView = 0;
        move.ptzView = req.Data[0] == 1 ? kFishNoView : 0;
        ctrl.ptzEvent(move);
        return true;
    }
    default:
        return false;
    }
}

std::vector<void *> fishEyeLiveHandles()
{
    // The result is a copy, so a handle in it may be released after the return.
    std::lock_guard<std::mutex> guard(g_liveLock);
    return std::vector<void *>(g_live.begin(), g_live.end());
}

void UseFishEyeDewarper()
{
    SetGlDewarperMaker(&makeFishDewarper);
}

} // namespace kxplay
