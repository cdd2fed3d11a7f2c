#pragma once

#include <functional>

class KXExtensionTable;
class MainWindow;
class QWidget;

/** The alarm dock's parts, made for a main window: the dock (object name "alarm", a child of the window)
 *  whose title bar widget is the status bar and whose content is the alarm list, and the urgent alarm
 *  dialog (account-login mode; may be null). The alarm subsystem connects the status bar's buttons to the
 *  window's slots itself. The three functions answer for the status bar. */
struct KXAlarmDockParts
{
    QWidget *dock = nullptr;
    QWidget *statusBar = nullptr;
    QWidget *alarmList = nullptr;
    QWidget *urgentDialog = nullptr;
    std::function<void(bool visible)> setButtonVisiable;
    std::function<bool()> isHide;
    std::function<void(bool inTab)> setInTab;
};
using KXAlarmDockMaker = std::function<KXAlarmDockParts(MainWindow *window)>;

/** The host CPU gauge of a title bar, and whether its tool-tip window is showing. */
struct KXCpuGaugeMaker
{
    std::function<QWidget *(QWidget *titleBar)> make;
    std::function<bool(QWidget *gauge)> isToolTipShow;
};

/** What the shell's windows take from the alarms subsystem; an unset member is absent (no dock, no
 *  gauge). */
struct KXAlarmsHooks
{
    KXAlarmDockMaker alarmDock;
    KXCpuGaugeMaker cpuGauge;
};

/** Registers the alarms subsystem: its service and linkage load, the alarm configuration page, the alarm
 *  dock and pop-up, the CPU gauge. Register it before the devices: its linkage load goes first. */
void registerAlarms(KXExtensionTable &table);
