// CFishCorrect: one dewarped video surface. It keeps the parameter set of every display mode, which
// sub-view models each mode shows, the movement state (auto scan, PTZ commands, morphs between modes),
// the initial-angle record, the GL objects of its renderer and the control object that turns mouse and
// PTZ input into parameter changes.
#pragma once
#include "fisheye/FishTypes.h"

#include <memory>
#include <mutex>

namespace kxplay {

class CFishEyeCtrl;

/** Mount of a display mode; FISH_MOUNT_INVALID (and a logged line) outside 0-40. */
kxFISHEYE_MOUNT_MODE_E fishCombType2MountMode(int mode);
/** Sub-views of each model per display mode: 41 rows of 11 counts. */
using FishModelTable = int8_t[kFishModeCount][FISH_MODEL_COUNT];
void fishCreateModelTable(FishModelTable &table);
/** Sub-view count of a display mode 0-40 (the row sum of the model table); 0 outside. */
int fishGetChn(int mode);
/** True for the modes that show the whole picture undewarped: 0, 13, 25 and 33. */
bool fishIsFlatMode(int mode);

class CFishCorrect
{
public:
    /** Plain data only: no GL here. Starts the control object's inertia thread. */
    CFishCorrect();
    /** Stops the control object, then releases the GL objects when a context is current (they belong
     *  to the context the dewarper was initialised in). */
    ~CFishCorrect();
    CFishCorrect(const CFishCorrect &) = delete;
    CFishCorrect &operator=(const CFishCorrect &) = delete;

    /** Builds the GL objects and meshes in the current context and sets mode without a morph. */
    bool fishCorrectInit(const kxFISH_INTRIC_PARA_S *intric, int mode);
    /** Switches the display mode (0-40; anything else is refused with false). */
    bool fishSetMode(int mode);
    /** Copies the parameter set of the current mode out (false without a mode). */
    bool fishGetParam(kxFISHEYE_ATTR_S *out) const;
    /** Validates, clamps and stores a parameter set of the current mode. False (nothing stored) for a
     *  set of another mode, mount or sub-view count. Thread: any (takes the dewarper's lock). */
    bool fishSetParam(const kxFISHEYE_ATTR_S *in);
    /** One frame's auto-scan and PTZ movement on set, seconds since the last mode change or press. */
    void fishControlMove(kxFISHEYE_ATTR_S &set, double seconds);
    /** Draws one frame of the current mode into the current context over range. */
    void fishCorrect(const kxIMAGE_S *image, kxFISH_OUT_INFO_S *out, const kxFISH_RENDER_RANGE_S *range);

    bool fishSetInitAngle(const kxFISHEYE_INITANGLE_S *angle);
    void fishGetInitAngle(kxFISHEYE_INITANGLE_S *angle) const;
    void fishGetEglInfo(kxEGL_INFO_S *info) const;

    void fishSetCruise(bool on);
    bool fishGetCruise() const { return m_cruise; }
    void fishSetSleep();
    void fishCorrectMatrix(kxFISHEYE_ATTR_S *set);

    void fishSetRenderWindow(int width, int height);
    int fishGetChnNums() const;
    int fishGetSelectScreenNum() const;
    int mode() const;
    /** Restarts the period fishControlMove counts from (a press, a wheel step). */
    void fishSetStartTime();

    CFishEyeCtrl &control() { return *m_ctrl; }

private:
    void fishParamDefault(int mode);
    bool setParamLocked(const kxFISHEYE_ATTR_S *in);
    /** The movement of one frame on set; true when it moved anything. */
    bool moveStep(kxFISHEYE_ATTR_S &set, double seconds);

    timeval m_startTime{};
    timeval m_frameTime{};
    int m_prevMount = FISH_MOUNT_INVALID;
    int m_mount = FISH_MOUNT_INVALID;
    int m_prevMode = KXFISHEYE_MODE_NONE;
    int m_mode = KXFISHEYE_MODE_NONE;
    kxFISHEYE_ATTR_S m_attr[kFishModeCount]{};
    FishModelTable m_models{};
    kxFISHEYE_INITANGLE_S m_initAngle{};
    kxFISH_INTRIC_PARA_S m_intric{};
    kxEGL_INFO_S m_egl;
    kxFISH_SAHDER_S m_gl;
    bool m_glBuilt = false;
    std::unique_ptr<CFishEyeCtrl> m_ctrl;
    mutable std::mutex m_lock;
    uint64_t m_version = 0; // counts stores, so a frame drawn from a copy knows whether it may write back
    bool m_flat = false;
    bool m_cruise = false;
    bool m_prevCruise = false;
    bool m_sleeping = false;
    float m_sleepLength = 0.0f;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_cruiseView = 0;
    int m_cruiseNextView = 0;
    timeval m_sleepStart{};
};

} // namespace kxplay
