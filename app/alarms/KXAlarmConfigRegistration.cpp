#include "KXAlarmConfigRegistration.h"

#include "KXChannelAlarmStrategyTable.h"
#include "KXExtensionTable.h"

void registerAlarmConfig(KXExtensionTable &table)
{
    table.registerSchemaRepair({QStringLiteral("alarm strategy tables"), &repairAlarmStrategyTables});
}
