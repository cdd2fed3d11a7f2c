// What the tools that show video share: a plain top-level X11 window whose closing ends the play, and
// writing a screenshot read back from the GL view to a picture file chosen by its extension.
#pragma once
#include <X11/Xlib.h>

#include <deque>
#include <string>

namespace kxplatform {
struct GlImage;
}

namespace kxtool {

/** Makes the loss of the X server end the program at once: a message naming program on standard error and
 *  exit code 1, with no static destructors (they would wait on threads that wait on the dead display).
 *  Errors of requests on display (the tool's own connection) are counted instead of ending the program;
 *  errors on other connections go to the handler that was there before. Call after initX11Threads and
 *  after opening display. */
void endOnDisplayLoss(Display *display, const char *program);

class ToolWindow
{
public:
    ToolWindow(Display *display, int width, int height, const char *title);
    ~ToolWindow();
    ToolWindow(const ToolWindow &) = delete;
    ToolWindow &operator=(const ToolWindow &) = delete;

    Window id() const { return m_window; }
    /** Waits up to timeoutMs for the window to be mapped; false on time-out or when it was closed. */
    bool waitMapped(int timeoutMs);
    /** Handles the events that are there; false once the window was closed (asked to close by the
     *  window manager, or destroyed by another client). */
    bool pump();
    /** The oldest key pressed in the window since the last call (an X keysym); false when none. */
    bool takeKey(KeySym &key);

private:
    Display *m_display;
    Window m_window;
    Atom m_deleteAtom;
    bool m_mapped = false;
    bool m_closed = false;
    bool m_destroyed = false;
    std::deque<KeySym> m_keys;
};

/** Writes image as ".jpg"/".jpeg" (JPEG), ".bmp" (BMP) or anything else (PNG). */
bool writeScreenshot(const std::string &path, const kxplatform::GlImage &image);

} // namespace kxtool
