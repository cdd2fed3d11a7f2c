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
    /** Handles the events that are there; false once the window was closed. */
    bool pump();
    /** The oldest key pressed in the window since the last call (an X keysym); false when none. */
    bool takeKey(KeySym &key);

private:
    Display *m_display;
    Window m_window;
    Atom m_deleteAtom;
    bool m_mapped = false;
    bool m_closed = false;
    std::deque<KeySym> m_keys;
};

/** Writes image as ".jpg"/".jpeg" (JPEG), ".bmp" (BMP) or anything else (PNG). */
bool writeScreenshot(const std::string &path, const kxplatform::GlImage &image);

} // namespace kxtool
