// GUI-thread hook: the application registers how a task reaches its GUI thread, so the SDK layers
// can run work there without linking the GUI toolkit.
#pragma once
#include <functional>

namespace kxplatform {

using GuiTask = void (*)(void *argument);
/** Runs task(argument) once on the GUI thread, later (a queued call); user is the registration's. */
using GuiDispatcher = void (*)(GuiTask task, void *argument, void *user);

/** Registers the dispatcher (NULL removes it). The dispatcher must run every task it takes exactly
 *  once; it may be called from any thread and must not wait for the GUI thread. A dispatch racing
 *  with the removal may still reach the old dispatcher: remove it only after the SDK layers stopped.
 *  Thread: any. */
void setGuiDispatcher(GuiDispatcher dispatcher, void *user);

/** Hands task(argument) to the registered dispatcher.
 *  Returns false, without running the task, when no dispatcher is registered.
 *  Thread: any; never waits for the GUI thread. */
bool runOnGuiThread(GuiTask task, void *argument);

/** As above for a callable; it is destroyed after it has run (or at once when refused). */
bool runOnGuiThread(std::function<void()> work);

/** True while a dispatcher is registered. */
bool hasGuiDispatcher();

} // namespace kxplatform
