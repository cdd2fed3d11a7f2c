#pragma once

class KXExtensionTable;
class MainWindow;
struct KXAlarmDockParts;

/** Registers the alarm bar as the shell's alarm dock and the alarm pop-up dialog as the live alarm model's
 *  pop-up. Call after registerAlarms. */
void registerAlarmViews(KXExtensionTable &table);

/** The alarm dock of window: the status bar over the alarm list in a KxDockWidget, wired to the window,
 *  the live alarm model and the message distributor. */
KXAlarmDockParts makeAlarmDock(MainWindow *window);
