// OpenGL surface inside a native X11 window: a child window that covers its parent, with a GLX context
// that the render thread makes current for one frame at a time.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxplatform {

/** Makes Xlib safe for several threads (XInitThreads). Call at start, before any window exists;
 *  later calls do nothing. GlView::create calls it too.
 *  Thread: any. */
void initX11Threads();

/** Whether the X display named by DISPLAY (nullptr: none set) accepts a connection; opens and closes one.
 *  Thread: any. */
bool x11DisplayReachable();

/** X errors raised on the connection the GL views share, since the process began (view or not). */
unsigned glViewXErrorTotal();

enum class GlProfile
{
    Core32,       // OpenGL 3.2 core: the shader views
    Compatibility // fixed-function drawing
};

struct GlViewConfig
{
    GlProfile profile = GlProfile::Core32;
    int swapInterval = 1; // 0: swaps never wait for the display's refresh
};

/** A picture read back from a GL surface: rows top-down, 4 bytes per pixel in R, G, B, A order. */
struct GlImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class GlView
{
public:
    /** Creates a child window of parentWindow (an X11 window id) of the parent's size and a GLX
     *  context for it; both live until close().
     *  Returns the view, or null when no display, no such window or no context of the profile could
     *  be had (the cause in *error when given).
     *  The first view opens the connection all views share and from then on a connection to the X
     *  server that breaks ends the process at once with status 1, without the static destructors
     *  Xlib's default exit() would run on the thread that noticed (a render thread, say).
     *  Thread: the GUI thread. */
    static std::unique_ptr<GlView> create(unsigned long parentWindow, const GlViewConfig &config = {},
                                          std::string *error = nullptr);

    /** Closes the view (see close()). */
    ~GlView();
    GlView(const GlView &) = delete;
    GlView &operator=(const GlView &) = delete;

    /** Destroys the context and the child window. Waits for a frame in progress to end; frames
     *  begun later fail. A second call does nothing.
     *  Thread: the GUI thread (any thread outside a frame of this view). */
    void close();

    /** Starts a frame on the calling thread: takes the view lock, resizes the child window to the
     *  parent's size (as the server's events on it tell) and makes the context current. Every true
     *  result is paired with endFrame() on the same thread.
     *  Returns false (and holds nothing) once the view is closed or its parent window is gone. */
    bool beginFrame();

    /** Ends the frame: fills a pending capture from the back buffer and swaps when swap is true,
     *  counts GL errors, releases the context and the view lock. */
    void endFrame(bool swap);

    /** Inside a frame: a picture of the drawable's size in memory the X server shares with this process
     *  (rows *stride bytes apart, top-down, 4 bytes per pixel B, G, R and one unused), for a frame that
     *  endFrameShowingImage() puts on the window instead of swapping the GL back buffer. A software
     *  rasteriser then draws nothing for the frame. The picture keeps what the last such frame of the same
     *  size left in it; *fresh tells it is new (all zero). Null when the server cannot share memory with
     *  this process or the window's pixels have another layout; the view then keeps to GL. */
    uint8_t *frameImage(int *stride, bool *fresh);

    /** Ends the frame as endFrame(true) does, with the picture of frameImage() in place of the back buffer
     *  (on the window and in a pending capture). */
    void endFrameShowingImage();
    /** Frames endFrameShowingImage() has put on the window so far. */
    unsigned imageFrameCount() const { return m_imageFrames.load(); }

    /** True when a new frame is due although the picture did not change: the parent window's size
     *  differs from the drawable size of the last frame, the server exposed part of the view since the
     *  last frame, or a capture waits for the next frame. False
     *  once the view is closed or the parent is gone.
     *  Thread: any, not inside a frame of this view. */
    bool wantsFrame();

    /** True when the calling thread is between beginFrame() and endFrame() of this view. */
    bool inFrameOnThisThread() const;

    /** True when the context draws with a software rasteriser (Mesa's llvmpipe, softpipe or swrast), as
     *  known from the first frame on; false before it. */
    bool softwareRenderer() const { return m_software.load(); }

    /** Drawable size in pixels as of the last beginFrame(). */
    int width() const { return m_width; }
    int height() const { return m_height; }

    /** Reads the back buffer as it stands. Thread: inside a frame only; false elsewhere. */
    bool readPixels(GlImage &out) const;

    /** Asks for a copy of the next frame that is swapped to the window, taken just before its swap.
     *  One requester at a time per view. */
    void requestCapture();

    /** Waits up to timeoutMs for the capture asked for by requestCapture(); false on time-out or when
     *  the view closes first. */
    bool waitCapture(GlImage &out, int timeoutMs);

    /** Runs fn with the context current on the calling thread, under the view lock (for creating or
     *  deleting GL objects outside a frame). Returns false, without running fn, once the view is closed.
     *  Thread: any, not inside a frame of this view. */
    bool runWithContext(const std::function<void()> &fn);

    /** The child window and the window it was created in (after close() the ids of windows that are gone). */
    unsigned long window() const { return m_window; }
    unsigned long parentWindow() const { return m_parent; }
    GlProfile profile() const { return m_config.profile; }
    /** The X connection (Display*) the view draws through: one for all views, open until the process
     *  ends. */
    void *nativeDisplay() const { return m_display; }

    /** GL errors seen at the end of frames, and X errors raised on this view's windows. */
    unsigned glErrorCount() const;
    unsigned xErrorCount() const;

    struct ErrorSink; // shared with the X error handler

private:
    GlView() = default;
    bool openLocked(unsigned long parentWindow, std::string *error);
    void closeLocked();
    bool followParentSizeLocked();
    bool parentGeometryLocked(int &width, int &height);
    /** Removes the queued exposures of the view's window; true when there were any. */
    bool takeExposuresLocked();
    bool makeImageLocked();
    void releaseImageLocked();
    /** The end of every frame: GL errors counted, context and locks released, a capture announced. */
    void finishFrame(bool captured);

    struct FrameImage;

    GlViewConfig m_config;
    unsigned long m_parent = 0;
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    unsigned long m_glxWindow = 0; // the GL drawable of m_window, kept for the view's life
    void *m_display = nullptr;     // Display*, shared with the other views of its lane
    void *m_lane = nullptr;        // the connection's record, which the lane's frames take turns on
    void *m_context = nullptr;     // GLXContext
    void *m_visual = nullptr;      // Visual* of m_window
    int m_depth = 0;
    std::unique_ptr<FrameImage> m_image; // made by the first frameImage() call, remade on a resize
    bool m_imageRefused = false;         // the server or the window cannot take it: GL only
    std::atomic<unsigned> m_imageFrames{0};
    // The drawable size the GL driver draws at: it reads the window's size at the first binding after a
    // swap, so frames shown from the image (which do not swap) leave it behind a resize.
    int m_driverWidth = 0;
    int m_driverHeight = 0;
    bool m_swappedSinceBinding = true;
    int m_width = 0;
    int m_height = 0;
    bool m_prepared = false;       // per-context settings done on the first frame
    bool m_exposed = false;        // an exposure was seen and no frame has been drawn since
    bool m_watchingParent = false; // counted among the users of the parent's size record
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_software{false};

    mutable std::mutex m_lock; // stands in for the platform's GL context lock
    std::atomic<std::thread::id> m_frameThread{};
    std::shared_ptr<ErrorSink> m_errors;

    std::mutex m_captureLock;
    std::condition_variable m_captureReady;
    bool m_captureWanted = false;
    bool m_captureDone = false;
    GlImage m_capture;
};

} // namespace kxplatform
