/*
 * Opens a plain X11 window for a tool, tracks its state from X events, and writes captured images
 * to disk. pump is the only place that reads events; it sets the mapped, closed and destroyed
 * marks and fills the key queue, which waitMapped, takeKey and the destructor rely on. So a caller
 * must keep calling pump to notice a close or a key. endOnDisplayLoss sets process-wide Xlib
 * handlers, separately from any window.
 */
#include "kxtool/ToolWindow.h"

#include "kxplatform/GlView.h"
#include "kxplatform/ImageWriter.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace kxtool {

namespace {
std::atomic<Display *> g_toolDisplay{nullptr};
const char *g_program = "tool";
XErrorHandler g_previousErrorHandler = nullptr;

int onIoError(Display *)
{
    // Xlib ends the process after this handler; exit() would run static destructors that stop players
    // whose threads wait on the display that is gone, so the program would never end.
    const char text[] = ": the X display was lost\n";
    // write is used because it does not buffer: _exit flushes no stdio streams, so text left in
    // one would be lost.
    ssize_t ignored = write(STDERR_FILENO, g_program, std::strlen(g_program));
    ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}

int onError(Display *display, XErrorEvent *event)
{
    // A window destroyed by another client makes our requests on it fail; that is no reason to end.
    if (display == g_toolDisplay.load())
        return 0;
    return g_previousErrorHandler ? g_previousErrorHandler(display, event) : 0;
}
} // namespace

// Keeps the program pointer rather than a copy, so the string must stay valid until the process
// ends. A second call replaces the display whose request errors are ignored.
void endOnDisplayLoss(Display *display, const char *program)
{
    g_program = program;
    g_toolDisplay.store(display);
    XErrorHandler previous = XSetErrorHandler(onError);
    // On a repeated call Xlib returns onError itself as the previous handler. Storing that would
    // make onError call itself without end for errors on other displays.
    if (previous != onError)
        g_previousErrorHandler = previous;
    XSetIOErrorHandler(onIoError);
}

ToolWindow::ToolWindow(Display *display, int width, int height, const char *title) : m_display(display)
{
    const int screen = DefaultScreen(display);
    m_window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, m_window, title);
    // Registering this atom makes the window manager send a ClientMessage on close, which pump
    // turns into the closed mark, instead of cutting the client's connection.
    m_deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, m_window, &m_deleteAtom, 1);
    // Events are selected before the window is mapped, otherwise the MapNotify that waitMapped
    // needs could be missed.
    XSelectInput(display, m_window, StructureNotifyMask | KeyPressMask); // MapNotify, DestroyNotify, keys
    XMapWindow(display, m_window);
    XFlush(display);
}

ToolWindow::~ToolWindow()
{
    // After a DestroyNotify the window id is no longer valid, so it must not be destroyed again.
    if (!m_destroyed)
        XDestroyWindow(m_display, m_window);
    XSync(m_display, False);
}

bool ToolWindow::waitMapped(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // pump has to come before poll: Xlib may already have read events into its own queue, where
    // poll on the socket cannot see them. The time left is worked out anew each round, so
    // unrelated events do not extend the timeout.
    while (pump() && !m_mapped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
    return m_mapped && !m_closed;
}

bool ToolWindow::pump()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // The marks are never cleared here, and the loop drains the whole queue even after a
        // close. Keys are looked up at index 0, the unshifted symbol, so Shift+A gives the same
        // key as A.
        if (event.type == MapNotify)
            m_mapped = true;
        else if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == m_deleteAtom)
            m_closed = true;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == m_window)
            m_closed = m_destroyed = true;
        else if (event.type == KeyPress)
            m_keys.push_back(XLookupKeysym(&event.xkey, 0));
    }
    return !m_closed;
}

bool ToolWindow::takeKey(KeySym &key)
{
    if (m_keys.empty())
        return false;
    key = m_keys.front();
    m_keys.pop_front();
    return true;
}

bool writeScreenshot(const std::string &path, const kxplatform::GlImage &image)
{
    // "shot.JPG" gives "jpg" and so JPEG. A path without a dot, or with an unknown ending, is
    // written as PNG.
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const kxplatform::ImageFileFormat format = ext == "jpg" || ext == "jpeg"
                                                   ? kxplatform::ImageFileFormat::Jpeg
                                               : ext == "bmp" ? kxplatform::ImageFileFormat::Bmp
                                                              : kxplatform::ImageFileFormat::Png;
    // Alpha is dropped: pixel 1 is copied from rgba bytes 4 to 6 into rgb bytes 3 to 5. The image
    // must hold four bytes for each pixel, and the rows are packed without padding, hence the
    // stride of width * 3.
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0, n = rgb.size() / 3; i < n; ++i)
        std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
    kxplatform::RgbImage picture{rgb.data(), image.width, image.height, image.width * 3};
    return kxplatform::WriteImageFile(path, picture, format);
}

} // namespace kxtool
