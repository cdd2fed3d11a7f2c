// CFishEyeCtrl: turns mouse gestures (press, drag, release, wheel, double-click) and PTZ commands into
// changes of the current parameter set of its CFishCorrect, and keeps a dragged view turning for a
// moment after the release on a thread of its own.
#pragma once
#include "fisheye/FishTypes.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

namespace kxplay {

class CFishCorrect;

/** One mouse event: sizes and positions in pixels of the render area, from its left and top. */
struct kxFISHEYE_CTRL_INFO_S
{
    float width;
    float height;
    float x;
    float y;
    float wheel;
    int32_t index;
    uint8_t pressed;
    uint8_t doubleClick;
    int32_t mode;
    kxFISHEYE_INITANGLE_S initAngle;
};

class CFishEyeCtrl
{
public:
    /** Starts the inertia thread. */
    explicit CFishEyeCtrl(CFishCorrect *owner);
    /** Stops and joins the inertia thread. */
    ~CFishEyeCtrl();
    CFishEyeCtrl(const CFishEyeCtrl &) = delete;
    CFishEyeCtrl &operator=(const CFishEyeCtrl &) = delete;

    void mousePressEvent(kxFISHEYE_CTRL_INFO_S *info);
    void mouseMoveEvent(kxFISHEYE_CTRL_INFO_S *info);
    void mouseReleaseEvent(kxFISHEYE_CTRL_INFO_S *info);
    void mouseDoubleClickEvent(kxFISHEYE_CTRL_INFO_S *info);
    void wheelEvent(kxFISHEYE_CTRL_INFO_S *info);
    void ptzEvent(kxFISH_MOVE_S move);
    void SetWallInitAngle(kxFISHEYE_CTRL_INFO_S *info);
    void GetWallInitAngle(kxFISHEYE_CTRL_INFO_S *info);
    void SelectFishEyeType(kxFISHEYE_CTRL_INFO_S *info);
    /** Stops any inertia at its next step. */
    void mouseSpeedClear();
    void MouseReleaseThreadInit();
    void MouseReleaseThreadDeInit();

    int currentView() const { return m_curView.load(); }
    bool inertiaRunning() const { return m_inertia.load(); }
    /** Inertia steps still to come (0 once stopped). */
    int inertiaStepsLeft() const { return m_countdown.load(); }
    /** A mode change: the first sub-view is current again. */
    void resetSelection();

private:
    static void *inertiaThread(void *self);
    void inertiaLoop();
    void refresh();
    void store();

    std::atomic<int> m_curView{0};
    std::atomic<bool> m_inertia{false};
    std::atomic<bool> m_pressed{false};
    int m_targetView = 0;
    CFishCorrect *m_owner;
    // The working copy is shared by the caller's thread and the inertia thread.
    std::recursive_mutex m_copyLock;
    kxFISHEYE_ATTR_S m_attr{};
    kxFISHEYE_INITANGLE_S m_initAngle{};
    std::atomic<bool> m_threadRunning{false};
    pthread_t m_thread{};
    float m_lastX = 0.0f, m_lastY = 0.0f;
    float m_dx = 0.0f, m_dy = 0.0f;
    float m_keptDx = 0.0f, m_keptDy = 0.0f;
    std::atomic<int> m_countdown{0};
    float m_speed = 0.0f;
};

namespace FishEye {
/** A joinable thread; priority > 0 asks for round-robin real-time scheduling when the process may have
 *  it (otherwise default scheduling). Returns 0 or -1. */
int CreateThread(void *(*function)(void *), void *argument, pthread_t *thread, int priority);
/** A detached thread. Returns 0 or -1. */
int CreateNormalThread(void *(*function)(void *), void *argument, pthread_t *thread);
/** Joins thread. Returns 0 or -1. */
int JoinThread(pthread_t thread);
} // namespace FishEye

} // namespace kxplay
