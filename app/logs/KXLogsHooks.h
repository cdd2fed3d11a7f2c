#pragma once

#include <functional>

class KXExtensionTable;

/** Writes the "client locked" entry of the current account to the system log. */
using KXLockLogger = std::function<void()>;

/** What the shell takes from the logs subsystem; an unset member is absent. */
struct KXLogsHooks
{
    KXLockLogger lockLogger;
};

/** Registers the logs subsystem: the log writer behind KXLog::instance(), the log page, the repair that
 *  adds the log tables to an older database and the lock logger of the title bar. */
void registerLogs(KXExtensionTable &table);
