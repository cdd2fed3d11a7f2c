/*
 * Registers the alarms subsystem in a fixed order: the service, the pop-up, the configuration
 * page, then dock and gauge hooks.
 */
#include "KXAlarmsHooks.h"

#include "KXAlarmConfigRegistration.h"
#include "KXAlarmService.h"
#include "KXAlarmViews.h"
#include "shell/KXExtensionTable.h"
#include "Widget_Cpu.h"

void registerAlarms(KXExtensionTable &table)
{
    registerAlarmService(table);
    installAlarmPopup(); // over the service
    registerAlarmConfig(table);
    table.registerAlarmsHooks({&makeAlarmDock, cpuGaugeMaker()});
}
