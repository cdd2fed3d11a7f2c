/*
 * Gives the extension table two functions: a maker that builds the linkage page under a given
 * parent, and the strategy tables' repair.
 */
#include "KXAlarmConfigRegistration.h"

#include "KXChannelAlarmStrategyTable.h"
#include "shell/KXExtensionTable.h"
#include "Widget_AlarmConfig.h"

void registerAlarmConfig(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::AlarmConfig,
                            [](QWidget *parent) { return new Widget_AlarmConfig(parent); });
    table.registerSchemaRepair({QStringLiteral("alarm strategy tables"), &repairAlarmStrategyTables});
}
