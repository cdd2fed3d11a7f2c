#pragma once

class KXExtensionTable;

/** Registers the alarm configuration parts: the linkage page and the repair that adds the
 *  strategy tables to an older database. */
void registerAlarmConfig(KXExtensionTable &table);
