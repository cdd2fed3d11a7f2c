/*
 * Installs the log writer first, then gives the table a page factory, the schema repair and a lock
 * closure.
 */
#include "KXLogsHooks.h"

#include "shell/KXExtensionTable.h"
#include "KXLogPage.h"
#include "KXLogTables.h"
#include "KXLogWriter.h"

void registerLogs(KXExtensionTable &table)
{
    KXLogWriter::install();
    table.registerPageMaker(KXPage::LocalLog, [](QWidget *parent) { return new KXLogPage(parent); });
    table.registerSchemaRepair({QStringLiteral("log tables"), &repairLogTables});
    // The log is looked up at each call, so the closure does nothing while there is no instance.
    table.registerLogsHooks({[] {
        if (KXLog *log = KXLog::instance())
            log->Lock();
    }});
}
