#include "ProbeScreenPlace.h"

// Xlib's macros (None, Bool, Status...) collide with Qt's names: this file includes no Qt header.
#include <X11/Xlib.h>

namespace kxtest {

bool screenPlace(unsigned long window, int *x, int *y)
{
    // One connection for the probe's life: a dump asks once per top-level window.
    static Display *display = XOpenDisplay(nullptr);
    if (!display || !window)
        return false;
    Window child = 0;
    // A BadWindow (a window just destroyed) would end the program through Xlib's default handler.
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    const bool placed =
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
    XSetErrorHandler(previous);
    return placed;
}

} // namespace kxtest
