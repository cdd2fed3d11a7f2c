/*
 * Merges the old database into the current one first and the settings only after that succeeded,
 * so a failed database merge ends the run before any settings are touched. Row counts per table go
 * to stdout as tab-separated lines, failures to stderr.
 */
#include "MergeCommand.h"

#include <QTextStream>

#include "settings/CMergerCfgAndDatabase.h"

int runMergeCommand(const QStringList &arguments)
{
    QTextStream errors(stderr);
    if (arguments.size() != 4) {
        errors << "usage: kxdb-tool merge CURRENT.ini OLD.ini CURRENT.db OLD.db\n";
        return 2;
    }
    const QString &currentIni = arguments.at(0);
    const QString &oldIni = arguments.at(1);
    const QString &currentDb = arguments.at(2);
    const QString &oldDb = arguments.at(3);
    // The same order as at start-up: the settings follow the database they belong to.
    QVector<CMergerCfgAndDatabase::TableMerge> tables;
    if (!CMergerCfgAndDatabase::MergerDatabase(currentDb, oldDb, false, &tables)) {
        errors << "kxdb-tool: " << oldDb << " was not merged; " << currentDb << " and " << currentIni
               << " are unchanged\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "# merged\ntable\tinserted\talready present\n";
    for (const CMergerCfgAndDatabase::TableMerge &table : tables)
        out << table.table << '\t' << table.inserted << '\t' << table.alreadyPresent << '\n';
    // Flushed before the settings merge starts, so the counts are out ahead of any settings error.
    // Exit code 1 after this table means the database merge went through but the settings merge
    // did not.
    out.flush();
    if (!CMergerCfgAndDatabase::MergerConfig(currentIni, oldIni, false)) {
        errors << "kxdb-tool: the settings of " << oldIni << " were not merged\n";
        return 1;
    }
    return 0;
}
