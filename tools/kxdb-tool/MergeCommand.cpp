#include "MergeCommand.h"

#include <QTextStream>

#include "CMergerCfgAndDatabase.h"

int runMergeCommand(const QStringList &arguments)
{
    QTextStream errors(stderr);
    if (arguments.size() != 4) {
        errors << "usage: kxdb-tool merge CURRENT.ini OLD.ini CURRENT.db OLD.db\n";
        return 2;
    }
    const bool settingsMerged = CMergerCfgAndDatabase::MergerConfig(arguments.at(0), arguments.at(1), false);
    if (!settingsMerged)
        errors << "kxdb-tool: the settings of " << arguments.at(1) << " were not merged\n";
    QVector<CMergerCfgAndDatabase::TableMerge> tables;
    if (!CMergerCfgAndDatabase::MergerDatabase(arguments.at(2), arguments.at(3), false, &tables)) {
        errors << "kxdb-tool: " << arguments.at(3) << " was not merged; " << arguments.at(2)
               << " is unchanged\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "# merged\ntable\tinserted\talready present\n";
    for (const CMergerCfgAndDatabase::TableMerge &table : tables)
        out << table.table << '\t' << table.inserted << '\t' << table.alreadyPresent << '\n';
    return settingsMerged ? 0 : 1;
}
