// The operator's pointer and keys on the test's display, driven with xdotool: what reaches a window this
// way goes through the X server and the window manager as a real click does.
#pragma once

#include <QPoint>
#include <QStringList>

class QWidget;

namespace kxtest {

/** Runs xdotool with these arguments; whether it succeeded. */
bool xdotool(const QStringList &arguments);
/** A left click at a global point, once the pointer is there. */
bool clickAt(const QPoint &global);
/** A left click on the middle of the widget. */
bool clickOn(const QWidget *widget);

} // namespace kxtest
