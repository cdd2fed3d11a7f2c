#pragma once

namespace kxtest {

/** Where the X server has put the top-left corner of window on the screen ($DISPLAY's root), in *x and *y.
 *  A loaded machine can leave a toolkit's own idea of a window's place behind the window manager's moves;
 *  a script that clicks must aim at where the window is. False when the display or the window is gone. */
bool screenPlace(unsigned long window, int *x, int *y);

} // namespace kxtest
