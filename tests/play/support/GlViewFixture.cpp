/*
 * Gives GL view tests their own X connection and window, reads back what the server shows, and
 * runs helper programs. Each TestWindow enters its connection in a shared set, which the
 * process-wide error handler consults to tell the tests' errors from those of other connections.
 * Requests that change a window end in XSync, so their effect and their errors have arrived when
 * the call returns. The remaining helpers build YUV input, compare pixels and manage temporary
 * folders.
 */
#include "support/GlViewFixture.h"

#include "../../support/Eventually.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace glviewtest {

namespace {

std::mutex g_displaysLock;
// Connections whose errors are counted, guarded by g_displaysLock because the handler can run on
// another thread than the one opening a window.
std::set<Display *> g_testDisplays;
std::atomic<unsigned> g_recorded{0};
XErrorHandler g_previous = nullptr;

// Returning instead of exiting keeps the process alive, since Xlib's default handler ends it on a
// protocol error. The set's lock is released before the previous handler is called, so that
// handler never runs under it.
int recordError(Display *display, XErrorEvent *event)
{
    bool ours = false;
    {
        std::lock_guard<std::mutex> guard(g_displaysLock);
        ours = g_testDisplays.count(display) != 0;
    }
    if (!ours)
        return g_previous ? g_previous(display, event) : 0;
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text - 1);
    std::fprintf(stderr, "X error on the test's connection: %s (request %d)\n", text, event->request_code);
    g_recorded.fetch_add(1);
    return 0;
}

// Many test processes connect at once under ctest -j; the server refuses a connection now and then.
Display *openDisplay()
{
    // Twenty tries with 50 ms between them give a busy server about one second before null is
    // returned.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display *display = XOpenDisplay(nullptr))
            return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// Counts the zero bits below a channel mask, so 0xFF00 gives 8. The test for a zero mask is what
// ends the loop when no bit is set.
int shift(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

} // namespace

YuvPicture::YuvPicture(int w, int h, uint8_t y, uint8_t u, uint8_t v)
    : width(w), height(h), Y(static_cast<size_t>(w) * h, y), U(static_cast<size_t>(w / 2) * (h / 2), u),
      V(static_cast<size_t>(w / 2) * (h / 2), v)
{}

void YuvPicture::fill(int x0, int y0, int x1, int y1, uint8_t y, uint8_t u, uint8_t v)
{
    for (int row = y0; row < y1; ++row)
        std::fill(Y.begin() + row * width + x0, Y.begin() + row * width + x1, y);
    // Chroma has half the columns and rows: luma columns 10 to 20 become chroma columns 5 to 10.
    // Odd bounds would round down and shift the colour against the luma.
    const int half = width / 2;
    for (int row = y0 / 2; row < y1 / 2; ++row) {
        std::fill(U.begin() + row * half + x0 / 2, U.begin() + row * half + x1 / 2, u);
        std::fill(V.begin() + row * half + x0 / 2, V.begin() + row * half + x1 / 2, v);
    }
}

__KX_DEC_FRAME_S__ YuvPicture::frame()
{
    __KX_DEC_FRAME_S__ f{};
    f.Y = Y.data();
    f.U = U.data();
    f.V = V.data();
    f.Width = static_cast<uint32_t>(width);
    f.Height = static_cast<uint32_t>(height);
    f.YStride = static_cast<uint32_t>(width);
    f.UVStride = static_cast<uint32_t>(width / 2);
    return f;
}

bool displaySet()
{
    const char *name = std::getenv("DISPLAY");
    return name && *name;
}

bool haveDisplay()
{
    if (!displaySet())
        return false;
    // The server is probed once per process and the answer kept, so a server that fails later
    // still counts as reachable.
    static const bool reachable = [] {
        Display *display = openDisplay();
        if (display)
            XCloseDisplay(display);
        return display != nullptr;
    }();
    return reachable;
}

void recordXErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // XInitThreads has to come before other Xlib calls in the process, which is why recording
        // must start before any view exists.
        XInitThreads();
        g_previous = XSetErrorHandler(recordError);
    });
}

unsigned recordedXErrors()
{
    return g_recorded.load();
}

TestWindow::TestWindow(int width, int height)
{
    recordXErrors();
    Display *display = openDisplay();
    m_display = display;
    if (!display)
        return;
    {
        // The connection is registered before its first window request, so an error from creating
        // the window is already counted.
        std::lock_guard<std::mutex> guard(g_displaysLock);
        g_testDisplays.insert(display);
    }
    const int screen = DefaultScreen(display);
    m_window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                   WhitePixel(display, screen));
    XMapWindow(display, m_window);
    XSync(display, False);
}

TestWindow::~TestWindow()
{
    Display *display = static_cast<Display *>(m_display);
    if (!display)
        return;
    // The window goes while the connection is still open, and the connection leaves the set only
    // after closing, so errors that surface during the close are still recorded.
    destroy();
    XCloseDisplay(display);
    std::lock_guard<std::mutex> guard(g_displaysLock);
    g_testDisplays.erase(display);
}

void TestWindow::resize(int width, int height)
{
    Display *display = static_cast<Display *>(m_display);
    XResizeWindow(display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

void TestWindow::raise()
{
    Display *display = static_cast<Display *>(m_display);
    XRaiseWindow(display, m_window);
    XSync(display, False);
}

void TestWindow::destroy()
{
    Display *display = static_cast<Display *>(m_display);
    // A zero id means already destroyed or never created, which makes a second call harmless and
    // keeps a null display from being used.
    if (!m_window)
        return;
    XDestroyWindow(display, m_window);
    XSync(display, False);
    m_window = 0;
}

int TestWindow::childCount()
{
    Display *display = static_cast<Display *>(m_display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // -1 sets a failed query apart from a window that has no children.
    if (!XQueryTree(display, m_window, &root, &parent, &children, &count))
        return -1;
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

unsigned long TestWindow::firstChild()
{
    Display *display = static_cast<Display *>(m_display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, m_window, &root, &parent, &children, &count))
        return 0;
    // Xlib lists children from the bottom of the stack to the top, so this is the lowest one. It
    // is read before the list is freed.
    const unsigned long first = count > 0 ? children[0] : 0;
    if (children)
        XFree(children);
    return first;
}

void TestWindow::expose(unsigned long window)
{
    Display *display = static_cast<Display *>(m_display);
    // Zero width and height reach to the window's far edges, and True asks the server for Expose
    // events.
    XClearArea(display, window, 0, 0, 0, 0, True);
    XSync(display, False);
}

bool TestWindow::geometry(unsigned long window, int &width, int &height)
{
    Display *display = static_cast<Display *>(m_display);
    // Only this window's own subtree is searched: other test processes share the server and destroy their
    // windows at any time, so querying theirs would record their windows' ends as our errors.
    XWindowAttributes attributes;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, m_window, &root, &parent, &children, &count))
        return false;
    bool found = window == m_window;
    std::vector<Window> pending(children, children + count);
    if (children)
        XFree(children);
    // Walks the subtree with an explicit stack, so a view nested several levels deep is found too.
    // A window whose query fails is passed over, and its children pointer is not touched.
    while (!found && !pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        if (w == window) {
            found = true;
            break;
        }
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            pending.insert(pending.end(), children, children + count);
            if (children)
                XFree(children);
        }
    }
    if (!found || !XGetWindowAttributes(display, window, &attributes))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

Rgba TestWindow::grab(unsigned long window, void *otherDisplay)
{
    // Requests from two connections have no order between them. Syncing the drawing one first
    // makes sure its output has been processed before the image is read.
    if (otherDisplay)
        XSync(static_cast<Display *>(otherDisplay), False);
    Display *display = static_cast<Display *>(m_display);
    Rgba out;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return out;
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
    // The masks say where each channel sits: with a red mask of 0xFF0000 the shift is 16, and
    // pixel 0x123456 yields red 0x12. Values are not rescaled, so comparisons on 0 to 255 need
    // 8-bit channels.
    const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t *d = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
            d[0] = static_cast<uint8_t>((p & image->red_mask) >> rs);
            d[1] = static_cast<uint8_t>((p & image->green_mask) >> gs);
            d[2] = static_cast<uint8_t>((p & image->blue_mask) >> bs);
            d[3] = 255;
        }
    XDestroyImage(image);
    return out;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return kxtest::eventually(condition, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(2));
}

int runProgramExitCode(const std::vector<std::string> &argv, bool withoutDisplay)
{
    std::vector<char *> args;
    // The array borrows the strings' own buffers, so argv must stay unchanged until the program
    // has been started. Both arrays need a closing null pointer.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    // The comparison includes the equals sign, so a variable whose name merely begins with DISPLAY
    // is kept.
    for (char **e = environ; *e; ++e)
        if (!withoutDisplay || std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool runProgram(const std::vector<std::string> &argv)
{
    return runProgramExitCode(argv) == 0;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kxglview-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, hence a mutable, null-terminated
    // buffer. On failure the path stays empty and the destructor removes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        m_path = buffer.data();
}

TempDir::~TempDir()
{
    if (!m_path.empty()) {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::vector<uint8_t> readFile(const std::string &path)
{
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pictures that are empty or differ in byte count score 0, so they fail a minimum threshold.
// Identical ones get 99 in place of infinity. If every channel is off by 1, the mean square error
// is 1 and the result about 48.1 dB.
double psnrRgb(const Rgba &shown, const std::vector<uint8_t> &rgb)
{
    const size_t count = static_cast<size_t>(shown.width) * shown.height;
    if (count == 0 || rgb.size() != count * 3)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(shown.pixels[i * 4 + c]) - double(rgb[i * 3 + c]);
            sum += d * d;
        }
    const double mse = sum / double(count * 3);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool near(const uint8_t *p, int r, int g, int b, int tolerance)
{
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

} // namespace glviewtest
