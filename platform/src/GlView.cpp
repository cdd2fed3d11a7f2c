#include "kxplatform/GlView.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kxplatform {

struct GlView::ErrorSink
{
    unsigned long parent = 0;
    unsigned long window = 0;
    std::atomic<unsigned> xErrors{0};
    std::atomic<unsigned> glErrors{0};
    std::atomic<bool> parentGone{false};
};

struct GlView::FrameImage
{
    XShmSegmentInfo segment{};
    XImage *image = nullptr;
    GC gc = nullptr;
};

namespace {

// Views draw through a few X connections ("lanes"), each view on one of them for its life. Each connection
// costs the GL driver a screen of its own (with llvmpipe a set of rasteriser threads), and a grid has
// dozens of cells, so there are few. One is not enough: llvmpipe's texture upload and swap walk the pending
// scenes of every context of their screen, which the contexts' own threads change without a lock, so the
// frames of one connection must take turns (unguarded, 16 windows playing crashed there now and then); with
// a single connection the views would draw one at a time. Connections stay open once opened: a grid that
// changes layout closes and opens all its views at once, and setting the driver up again each time would
// cost more than an idle connection.
struct Lane
{
    // Held for a whole frame, and for every call that finds, adds or drops a drawable or context of the
    // connection: GLX keeps the drawables of a connection in a table it neither locks nor leaves alone
    // on a look-up. Taken after a view's own lock.
    std::mutex gl;
    Display *display = nullptr; // opened under the lanes' lock, then never changed
    int views = 0;              // under the lanes' lock
};

constexpr int kMaxLanes = 4;

struct Lanes
{
    std::mutex lock;
    Lane lane[kMaxLanes];
    std::atomic<Display *> displays[kMaxLanes]{};
};

Lanes &lanes()
{
    static Lanes *all = new Lanes; // lives for the process, like Xlib's own state
    return *all;
}

int laneCount()
{
    // Each lane's rasteriser uses every core on its own; a few lanes keep the cores busy while one
    // lane's frame waits for its swap.
    static const int count =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 1, kMaxLanes);
    return count;
}

bool isViewDisplay(Display *display)
{
    for (const auto &known : lanes().displays)
        if (known.load() == display)
            return display != nullptr;
    return false;
}

std::atomic<unsigned> g_xErrorTotal{0};
XErrorHandler g_previousHandler = nullptr;

std::mutex g_sinkLock; // never held across an Xlib call: the handler runs inside Xlib
std::vector<std::shared_ptr<GlView::ErrorSink>> g_sinks;

// Errors on our own connection are counted and tied to the view whose window they name; a view whose
// parent went away stops drawing instead of the whole process ending in Xlib's default handler.
int onXError(Display *display, XErrorEvent *event)
{
    if (!isViewDisplay(display))
        return g_previousHandler ? g_previousHandler(display, event) : 0;
    g_xErrorTotal.fetch_add(1);
    std::lock_guard<std::mutex> guard(g_sinkLock);
    for (const auto &sink : g_sinks) {
        if (event->resourceid != sink->parent && event->resourceid != sink->window)
            continue;
        sink->xErrors.fetch_add(1);
        if (event->error_code == BadWindow || event->error_code == BadDrawable)
            sink->parentGone.store(true);
    }
    return 0;
}

// A broken connection is fatal to Xlib, and its default handler (Qt's ends in it too) calls exit() on the
// thread that noticed: for the views, a render thread in the middle of a frame. exit() then runs the static
// destructors there while the other threads go on: the player's handle table stops the player that very
// thread draws for and waits for its frame to end (the process never ends), and the GUI thread paints with
// objects already destroyed (it crashes). The process ends at once instead.
int onConnectionLost(Display *display)
{
    char line[200];
    // Worded as the tools say it of their own connection: the process-wide handler set here replaces theirs.
    const int length = std::snprintf(line, sizeof line, "%s: the X display was lost (%s); the process ends\n",
                                     program_invocation_short_name, DisplayString(display));
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    }
    ::_exit(1);
}

void registerSink(const std::shared_ptr<GlView::ErrorSink> &sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sinks.push_back(sink);
}

void unregisterSink(const std::shared_ptr<GlView::ErrorSink> &sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sinks.erase(std::remove(g_sinks.begin(), g_sinks.end(), sink), g_sinks.end());
}

// Sizes of the windows views are created in, kept from the structure events the server sends about
// them: asking the server each frame costs a round trip per picture. One record per window, since
// several views may sit in one window and the events come once per connection.
struct WatchedParent
{
    Display *display = nullptr; // each connection gets the events it selected
    unsigned long window = 0;
    int users = 0;
    int width = 1;
    int height = 1;
    bool gone = false;
};

std::mutex g_parentsLock; // held across Xlib calls, never taken inside one
std::vector<WatchedParent> g_parents;

WatchedParent *findParentLocked(Display *display, unsigned long window)
{
    for (WatchedParent &parent : g_parents)
        if (parent.display == display && parent.window == window)
            return &parent;
    return nullptr;
}

// Applies the queued structure events of the parent to its record (none of them waits for the server).
void takeParentEventsLocked(Display *display, WatchedParent &parent)
{
    XEvent event;
    while (XCheckWindowEvent(display, parent.window, StructureNotifyMask, &event)) {
        if (event.type == ConfigureNotify && event.xconfigure.window == static_cast<Window>(parent.window)) {
            parent.width = std::max(1, event.xconfigure.width);
            parent.height = std::max(1, event.xconfigure.height);
        } else if (event.type == DestroyNotify &&
                   event.xdestroywindow.window == static_cast<Window>(parent.window)) {
            parent.gone = true;
        }
    }
}

// The lane with the fewest views, its connection opened if it is not yet.
Lane *acquireLane(std::string *error)
{
    Lanes &all = lanes();
    std::lock_guard<std::mutex> guard(all.lock);
    Lane *chosen = &all.lane[0];
    for (int i = 1; i < laneCount(); ++i)
        if (all.lane[i].views < chosen->views)
            chosen = &all.lane[i];
    if (!chosen->display) {
        // A server busy with many clients connecting at once refuses a connection now and then.
        for (int attempt = 0; attempt < 5 && !chosen->display; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
            chosen->display = XOpenDisplay(nullptr);
        }
        if (!chosen->display) {
            if (error)
                *error = "cannot open the X display";
            return nullptr;
        }
        all.displays[chosen - all.lane].store(chosen->display);
        // Here, not with XInitThreads: Qt's xcb connection, opened between the two, puts in a handler
        // of its own, which exits.
        XSetIOErrorHandler(onConnectionLost);
    }
    ++chosen->views;
    return chosen;
}

void releaseLane(Lane *lane)
{
    std::lock_guard<std::mutex> guard(lanes().lock);
    --lane->views;
}

bool hasExtension(const char *list, const char *name)
{
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Double-buffered RGB with a 24-bit depth buffer on an opaque 24-bit visual (a 32-bit visual would let
// a compositor show the desktop through the picture).
GLXFBConfig chooseConfig(Display *display, int screen)
{
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              GLX_DOUBLEBUFFER,
                              True,
                              None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs)
        return nullptr;
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        XVisualInfo *visual = glXGetVisualFromFBConfig(display, configs[i]);
        if (visual && visual->depth == 24)
            chosen = configs[i];
        if (visual)
            XFree(visual);
    }
    if (!chosen && count > 0)
        chosen = configs[0];
    XFree(configs);
    return chosen;
}

GLXContext createContext(Display *display, int screen, GLXFBConfig config, GlProfile profile)
{
    const char *extensions = glXQueryExtensionsString(display, screen);
    auto createAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXCreateContextAttribsARB")));
    const bool arb = createAttribs && hasExtension(extensions, "GLX_ARB_create_context") &&
                     hasExtension(extensions, "GLX_ARB_create_context_profile");
    if (profile == GlProfile::Core32) {
        if (!arb)
            return nullptr;
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  2,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  GLX_CONTEXT_FLAGS_ARB,
                                  GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                  None};
        return createAttribs(display, config, nullptr, True, attributes);
    }
    if (arb) {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  2,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  1,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                  None};
        if (GLXContext context = createAttribs(display, config, nullptr, True, attributes))
            return context;
    }
    return glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
}

void setSwapInterval(Display *display, GLXDrawable drawable, int interval)
{
    const char *extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (hasExtension(extensions, "GLX_EXT_swap_control")) {
        auto fn = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXSwapIntervalEXT")));
        if (fn) {
            fn(display, drawable, interval);
            return;
        }
    }
    if (hasExtension(extensions, "GLX_MESA_swap_control")) {
        auto fn = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXSwapIntervalMESA")));
        if (fn)
            fn(static_cast<unsigned>(interval));
    }
}

// Both with the view's lane held.
bool makeCurrent(Display *display, GLXDrawable drawable, GLXContext context)
{
    return glXMakeContextCurrent(display, drawable, drawable, context);
}

void releaseCurrent(Display *display)
{
    glXMakeContextCurrent(display, None, None, nullptr);
}

} // namespace

void initX11Threads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_previousHandler = XSetErrorHandler(onXError);
    });
}

bool x11DisplayReachable()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

unsigned glViewXErrorTotal()
{
    return g_xErrorTotal.load();
}

std::unique_ptr<GlView> GlView::create(unsigned long parentWindow, const GlViewConfig &config,
                                       std::string *error)
{
    initX11Threads();
    std::unique_ptr<GlView> view(new GlView);
    view->m_config = config;
    std::lock_guard<std::mutex> guard(view->m_lock);
    if (!view->openLocked(parentWindow, error))
        return nullptr; // openLocked left nothing behind
    return view;
}

bool GlView::openLocked(unsigned long parentWindow, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error)
            *error = why;
        closeLocked();
        return false;
    };
    Lane *lane = acquireLane(error);
    if (!lane) {
        m_closed.store(true);
        return false;
    }
    m_lane = lane;
    Display *display = lane->display;
    m_display = display;
    m_parent = parentWindow;
    m_errors = std::make_shared<ErrorSink>();
    m_errors->parent = parentWindow;
    registerSink(m_errors);

    if (parentWindow == 0)
        return fail("no such window");
    XWindowAttributes parentAttributes;
    bool readable = false;
    {
        // Events asked for before the size is read: a change after it is seen; the ones before it are
        // queued by the time its reply comes and are older than it.
        std::lock_guard<std::mutex> guard(g_parentsLock);
        WatchedParent *parent = findParentLocked(display, parentWindow);
        if (!parent) {
            XSelectInput(display, parentWindow, StructureNotifyMask);
            g_parents.push_back(WatchedParent{display, parentWindow});
            parent = &g_parents.back();
        }
        ++parent->users;
        m_watchingParent = true;
        readable = XGetWindowAttributes(display, parentWindow, &parentAttributes) != 0;
        if (readable) {
            takeParentEventsLocked(display, *parent);
            parent->width = std::max(1, parentAttributes.width);
            parent->height = std::max(1, parentAttributes.height);
            parent->gone = false;
        }
    }
    if (!readable)
        return fail("no such window");
    const int screen = XScreenNumberOfScreen(parentAttributes.screen);

    int major = 0, minor = 0;
    if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3))
        return fail("GLX 1.3 is not available");
    GLXFBConfig config = chooseConfig(display, screen);
    if (!config)
        return fail("no double-buffered RGB configuration with a depth buffer");
    XVisualInfo *visual = glXGetVisualFromFBConfig(display, config);
    if (!visual)
        return fail("the configuration has no visual");

    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, parentWindow, visual->visual, AllocNone);
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask; // the picture is gone from parts the server exposes
    m_colormap = attributes.colormap;
    m_width = std::max(1, parentAttributes.width);
    m_height = std::max(1, parentAttributes.height);
    m_window = XCreateWindow(display, parentWindow, 0, 0, static_cast<unsigned>(m_width),
                             static_cast<unsigned>(m_height), 0, visual->depth, InputOutput, visual->visual,
                             CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    m_visual = visual->visual; // the display's, valid as long as the connection
    m_depth = visual->depth;
    XFree(visual);
    m_errors->window = m_window;
    // The pointer passes through to the parent: Qt learns that the pointer entered a cell only from the
    // crossing events of the cell's own window, never from those of a window it does not know.
    int shapeEvent = 0, shapeError = 0;
    if (XShapeQueryExtension(display, &shapeEvent, &shapeError))
        XShapeCombineRectangles(display, m_window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XMapWindow(display, m_window);
    XSync(display, False);
    if (m_errors->xErrors.load() != 0)
        return fail("the child window could not be created");

    GLXContext context = nullptr;
    {
        std::lock_guard<std::mutex> gl(lane->gl);
        context = createContext(display, screen, config, m_config.profile);
        // An explicit GL window: the implicit drawable of a bare X window would be made afresh at every
        // frame's binding and freed at its release.
        if (context)
            m_glxWindow = glXCreateWindow(display, config, m_window, nullptr);
        XSync(display, False);
    }
    if (!context)
        return fail(m_config.profile == GlProfile::Core32 ? "no OpenGL 3.2 core context"
                                                          : "no OpenGL compatibility context");
    m_context = context;
    if (!m_glxWindow || m_errors->xErrors.load() != 0)
        return fail("no GL window for the child window");
    return true;
}

GlView::~GlView()
{
    close();
}

void GlView::close()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        closeLocked();
    }
    std::lock_guard<std::mutex> guard(m_captureLock);
    m_captureReady.notify_all();
}

void GlView::closeLocked()
{
    if (m_closed.load())
        return;
    m_closed.store(true);
    Display *display = static_cast<Display *>(m_display);
    if (!display)
        return;
    Lane *lane = static_cast<Lane *>(m_lane);
    {
        std::lock_guard<std::mutex> gl(lane->gl);
        if (m_glxWindow)
            glXDestroyWindow(display, m_glxWindow);
        if (m_context)
            glXDestroyContext(display, static_cast<GLXContext>(m_context));
    }
    releaseImageLocked();
    if (m_window && !m_errors->parentGone.load()) // else it went with its parent
        XDestroyWindow(display, m_window);
    if (m_colormap)
        XFreeColormap(display, m_colormap);
    if (m_watchingParent) {
        std::lock_guard<std::mutex> guard(g_parentsLock);
        WatchedParent *parent = findParentLocked(display, m_parent);
        if (parent && --parent->users == 0) {
            takeParentEventsLocked(display, *parent); // none stays queued for a window no view watches
            if (!parent->gone && !m_errors->parentGone.load())
                XSelectInput(display, m_parent, NoEventMask);
            g_parents.erase(g_parents.begin() + (parent - g_parents.data()));
        }
        m_watchingParent = false;
    }
    // Errors of what came before are reported against this view while it is still registered.
    XSync(display, False);
    takeExposuresLocked(); // none is left queued on the shared connection for a window that is gone
    unregisterSink(m_errors);
    releaseLane(lane);
    // The ids stay readable (without a lock) for the view's life; m_closed tells they are gone.
    m_context = nullptr;
    m_glxWindow = 0;
    m_colormap = 0;
}

bool GlView::parentGeometryLocked(int &w, int &h)
{
    std::lock_guard<std::mutex> guard(g_parentsLock);
    Display *display = static_cast<Display *>(m_display);
    WatchedParent *parent = findParentLocked(display, m_parent);
    if (parent)
        takeParentEventsLocked(display, *parent);
    if (!parent || parent->gone) {
        m_errors->parentGone.store(true);
        return false;
    }
    w = parent->width;
    h = parent->height;
    return true;
}

bool GlView::wantsFrame()
{
    bool capture;
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        capture = m_captureWanted;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    int w = 0, h = 0;
    if (m_closed.load() || m_errors->parentGone.load() || !parentGeometryLocked(w, h))
        return false;
    if (takeExposuresLocked())
        m_exposed = true;
    return capture || m_exposed || w != m_width || h != m_height;
}

bool GlView::takeExposuresLocked()
{
    Display *display = static_cast<Display *>(m_display);
    XEvent event;
    bool any = false;
    while (m_window && XCheckTypedWindowEvent(display, m_window, Expose, &event))
        any = true;
    return any;
}

bool GlView::followParentSizeLocked()
{
    Display *display = static_cast<Display *>(m_display);
    int w = 0, h = 0;
    if (!parentGeometryLocked(w, h))
        return false;
    if (w != m_width || h != m_height) {
        XResizeWindow(display, m_window, static_cast<unsigned>(w), static_cast<unsigned>(h));
        // The exposure the resize causes is answered by the frame that follows it.
        XSync(display, False);
        m_width = w;
        m_height = h;
    }
    return true;
}

bool GlView::beginFrame()
{
    m_lock.lock();
    if (m_closed.load() || m_errors->parentGone.load() || !followParentSizeLocked()) {
        m_lock.unlock();
        return false;
    }
    Display *display = static_cast<Display *>(m_display);
    Lane *lane = static_cast<Lane *>(m_lane);
    lane->gl.lock();
    if (!makeCurrent(display, m_glxWindow, static_cast<GLXContext>(m_context))) {
        lane->gl.unlock();
        m_lock.unlock();
        return false;
    }
    m_frameThread.store(std::this_thread::get_id());
    if (!m_swappedSinceBinding && (m_driverWidth != m_width || m_driverHeight != m_height)) {
        // A GL frame would be drawn at the old size and cover only part of the window. A black swap makes
        // the driver read the size again; the frame's own picture covers it.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glXSwapBuffers(display, m_glxWindow);
        m_swappedSinceBinding = true;
    }
    if (m_swappedSinceBinding) {
        m_driverWidth = m_width;
        m_driverHeight = m_height;
        m_swappedSinceBinding = false;
    }
    takeExposuresLocked(); // this frame covers them
    m_exposed = false;
    if (!m_prepared) {
        setSwapInterval(display, m_glxWindow, m_config.swapInterval);
        glDisable(GL_DITHER);
        const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
        m_software.store(renderer &&
                         (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                          std::strstr(renderer, "Software Rasterizer")));
        m_prepared = true;
    }
    return true;
}

void GlView::endFrame(bool swap)
{
    Display *display = static_cast<Display *>(m_display);
    bool captured = false;
    if (swap) {
        {
            std::lock_guard<std::mutex> guard(m_captureLock);
            if (m_captureWanted) {
                GlImage image;
                if (readPixels(image)) {
                    m_capture = std::move(image);
                    m_captureWanted = false;
                    m_captureDone = true;
                    captured = true;
                }
            }
        }
        glXSwapBuffers(display, m_glxWindow);
        m_swappedSinceBinding = true;
    }
    finishFrame(captured);
}

void GlView::finishFrame(bool captured)
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i)
        m_errors->glErrors.fetch_add(1);
    releaseCurrent(static_cast<Display *>(m_display));
    m_frameThread.store(std::thread::id());
    static_cast<Lane *>(m_lane)->gl.unlock();
    m_lock.unlock();
    if (captured) {
        std::lock_guard<std::mutex> guard(m_captureLock);
        m_captureReady.notify_all();
    }
}

bool GlView::makeImageLocked()
{
    Display *display = static_cast<Display *>(m_display);
    if (!XShmQueryExtension(display))
        return false;
    auto made = std::make_unique<FrameImage>();
    XImage *image = XShmCreateImage(display, static_cast<Visual *>(m_visual), static_cast<unsigned>(m_depth),
                                    ZPixmap, nullptr, &made->segment, static_cast<unsigned>(m_width),
                                    static_cast<unsigned>(m_height));
    if (!image)
        return false;
    made->image = image;
    auto drop = [&] {
        image->data = nullptr; // the segment's, not Xlib's to free
        XDestroyImage(image);
        if (made->segment.shmaddr)
            shmdt(made->segment.shmaddr);
        return false;
    };
    // The callers write B, G, R, x bytes: anything else (another depth, a big-endian server) stays on GL.
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xff0000 ||
        image->green_mask != 0xff00 || image->blue_mask != 0xff)
        return drop();
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    made->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (made->segment.shmid < 0)
        return drop();
    void *address = shmat(made->segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(made->segment.shmid, IPC_RMID, nullptr);
        return drop();
    }
    made->segment.shmaddr = image->data = static_cast<char *>(address);
    made->segment.readOnly = False;
    // A server on another machine refuses the attach with an error, which only the sync brings back.
    const unsigned errorsBefore = g_xErrorTotal.load();
    const bool sent = XShmAttach(display, &made->segment);
    XSync(display, False);
    // Removed now, so that the segment goes with the last detach even if the process dies.
    shmctl(made->segment.shmid, IPC_RMID, nullptr);
    if (!sent || g_xErrorTotal.load() != errorsBefore)
        return drop();
    made->gc = XCreateGC(display, m_window, 0, nullptr);
    m_image = std::move(made);
    return true;
}

void GlView::releaseImageLocked()
{
    if (!m_image)
        return;
    Display *display = static_cast<Display *>(m_display);
    XShmDetach(display, &m_image->segment);
    if (m_image->gc)
        XFreeGC(display, m_image->gc);
    XSync(display, False); // the server lets go of the segment before it goes
    m_image->image->data = nullptr;
    XDestroyImage(m_image->image);
    shmdt(m_image->segment.shmaddr);
    m_image.reset();
}

uint8_t *GlView::frameImage(int *stride, bool *fresh)
{
    if (!inFrameOnThisThread() || m_imageRefused || !stride || !fresh)
        return nullptr;
    if (m_image && (m_image->image->width != m_width || m_image->image->height != m_height))
        releaseImageLocked();
    *fresh = false;
    if (!m_image) {
        if (!makeImageLocked()) {
            m_imageRefused = true;
            return nullptr;
        }
        *fresh = true;
    }
    *stride = m_image->image->bytes_per_line;
    return reinterpret_cast<uint8_t *>(m_image->image->data);
}

void GlView::endFrameShowingImage()
{
    if (!m_image) { // frameImage() was not called or refused: nothing to show but the back buffer
        endFrame(true);
        return;
    }
    Display *display = static_cast<Display *>(m_display);
    XImage *image = m_image->image;
    XShmPutImage(display, m_window, m_image->gc, image, 0, 0, 0, 0, static_cast<unsigned>(image->width),
                 static_cast<unsigned>(image->height), False);
    // The server has read the segment once the sync returns: the next frame may write it.
    XSync(display, False);
    m_imageFrames.fetch_add(1);
    bool captured = false;
    {
        std::lock_guard<std::mutex> guard(m_captureLock);
        if (m_captureWanted) {
            const int w = image->width, h = image->height;
            m_capture.width = w;
            m_capture.height = h;
            m_capture.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            for (int y = 0; y < h; ++y) {
                const auto *from = reinterpret_cast<const uint8_t *>(image->data) +
                                   static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
                uint8_t *to = m_capture.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
                for (int x = 0; x < w; ++x, from += 4, to += 4) {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                    to[3] = 255;
                }
            }
            m_captureWanted = false;
            m_captureDone = true;
            captured = true;
        }
    }
    finishFrame(captured);
}

bool GlView::inFrameOnThisThread() const
{
    return m_frameThread.load() == std::this_thread::get_id();
}

bool GlView::readPixels(GlImage &out) const
{
    if (!inFrameOnThisThread())
        return false;
    const int w = m_width, h = m_height;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(h));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    out.width = w;
    out.height = h;
    out.rgba.resize(bottomUp.size());
    for (int row = 0; row < h; ++row)
        std::memcpy(out.rgba.data() + static_cast<size_t>(row) * rowBytes,
                    bottomUp.data() + static_cast<size_t>(h - 1 - row) * rowBytes, rowBytes);
    return true;
}

void GlView::requestCapture()
{
    std::lock_guard<std::mutex> guard(m_captureLock);
    m_captureWanted = true;
    m_captureDone = false;
}

bool GlView::waitCapture(GlImage &out, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_captureLock);
    const bool done = m_captureReady.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                              [this] { return m_captureDone || m_closed.load(); });
    if (!done || !m_captureDone)
        return false;
    out = std::move(m_capture);
    m_captureDone = false;
    return true;
}

bool GlView::runWithContext(const std::function<void()> &fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed.load() || m_errors->parentGone.load())
        return false;
    Display *display = static_cast<Display *>(m_display);
    std::lock_guard<std::mutex> gl(static_cast<Lane *>(m_lane)->gl);
    if (!makeCurrent(display, m_glxWindow, static_cast<GLXContext>(m_context)))
        return false;
    m_frameThread.store(std::this_thread::get_id());
    fn();
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i)
        m_errors->glErrors.fetch_add(1);
    releaseCurrent(display);
    m_frameThread.store(std::thread::id());
    return true;
}

unsigned GlView::glErrorCount() const
{
    return m_errors ? m_errors->glErrors.load() : 0;
}

unsigned GlView::xErrorCount() const
{
    return m_errors ? m_errors->xErrors.load() : 0;
}

} // namespace kxplatform
