#pragma once

class MainWindow;

/** The live-view layout kept from one run to the next (account-login mode only; device-login mode neither
 *  writes nor reads it). Thread: GUI thread. */
namespace KXWindowsStatus {

/** Writes the windows that hold live-view pages, with those pages' grids, to the status file. Leaves the
 *  file as it is when no live-view page is open. */
void saveWindowsStatus(MainWindow *window);

/** Opens the remembered live-view pages through the registered live-view maker, in the main window or in
 *  new sub-windows (hidden until the main window shows them) at their saved geometry. Without a live-view
 *  maker nothing is opened. Call before the registry opens any page. */
void restoreWindowsStatus(MainWindow *window);

} // namespace KXWindowsStatus
