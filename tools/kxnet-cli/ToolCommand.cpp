/*
 * Holds the table of sub-commands, which registrars fill as they are constructed and which the
 * lookup and the sorted listing read.
 */
#include "ToolCommand.h"

#include <algorithm>
#include <cstring>

namespace kxnetcli {
namespace {

// Function-local so that registrars in other files may run first during static initialisation.
std::vector<Command> &commandTable()
{
    static std::vector<Command> table;
    return table;
}

} // namespace

CommandRegistrar::CommandRegistrar(const char *name, const char *usage, const char *summary,
                                   CommandFunction run)
{
    commandTable().push_back(Command{name, usage, summary, run});
}

std::vector<Command> registeredCommands()
{
    std::vector<Command> sorted = commandTable();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

// Points into the table itself, so a later registration may move the entries and leave the pointer
// dangling. An unknown name gives null; among duplicates the first registered wins.
const Command *findCommand(const char *name)
{
    for (const Command &command : commandTable()) {
        if (std::strcmp(command.name, name) == 0)
            return &command;
    }
    return nullptr;
}

} // namespace kxnetcli
