#pragma once

/** Waits ms milliseconds while the GUI keeps running: events are handled as they come.
 *  Thread: GUI thread. */
void my_sleep(int ms);
