#pragma once

class KXExtensionTable;

/** Registers the logs subsystem: the log writer behind KXLog::instance(), the log page (kind 3), the repair
 *  that adds the log tables to an older database and the lock logger of the title bar. */
void registerLogs(KXExtensionTable &table);
