#pragma once

class MainWindow;
struct KXAlarmDockParts;

/** Makes the alarm pop-up dialog the live alarm model's pop-up, until the application quits. Call after
 *  registerAlarmService. */
void installAlarmPopup();

/** The alarm dock of window: the status bar over the alarm list in a KxDockWidget, wired to the window,
 *  the live alarm model and the message distributor. */
KXAlarmDockParts makeAlarmDock(MainWindow *window);
