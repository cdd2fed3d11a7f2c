/*
 * Keeps the table of a tool's commands and runs the one named by the first argument. Constructing
 * a CommandRegistrar adds an entry, normally during static initialisation, and runToolMain later
 * looks the name up and passes on the arguments after it. Usage listings work on a sorted copy,
 * while lookups go through the table in registration order. The two number parsers accept only
 * text that is a decimal number to its very end.
 */
#include "kxtool/ToolCommand.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxtool {
namespace {

// Function-local so that registrars in other files may run first during static initialisation.
std::vector<Command> &commandTable()
{
    static std::vector<Command> table;
    return table;
}

void printUsage(const char *program, FILE *out)
{
    std::fprintf(out, "usage: %s <command> [arguments]\n\ncommands:\n", program);
    for (const Command &command : registeredCommands())
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
}

bool asksHelp(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

} // namespace

// The strings are kept as pointers, so they must live as long as the table; string literals do.
CommandRegistrar::CommandRegistrar(const char *name, const char *usage, const char *summary,
                                   CommandFunction run, CommandHelp help)
{
    commandTable().push_back(Command{name, usage, summary, run, help});
}

std::vector<Command> registeredCommands()
{
    std::vector<Command> sorted = commandTable();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command &a, const Command &b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

// The pointer leads into the table's vector, so a later registration may invalidate it. If two
// commands share a name, the one registered first is found.
const Command *findCommand(const char *name)
{
    for (const Command &command : commandTable()) {
        if (std::strcmp(command.name, name) == 0)
            return &command;
    }
    return nullptr;
}

// Leading blanks and a sign are accepted here, unlike in parseUnsignedArg. The INT_MIN and INT_MAX
// check matters where long is wider than int: 3000000000 then fits the long but is refused. out is
// written only on success.
bool parseIntArg(const char *text, int &out)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool parseUnsignedArg(const char *text, uint64_t &out)
{
    // strtoull would take a sign or leading blanks and turn "-1" into the largest value.
    if (!text || *text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

int runToolMain(const char *program, int argc, char **argv)
{
    if (argc < 2) {
        printUsage(program, stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0) {
        printUsage(program, stdout);
        return 0;
    }
    const Command *command = findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "%s: unknown command \"%s\"\n\n", program, argv[1]);
        printUsage(program, stderr);
        return kExitUsage;
    }
    // Only Listed commands have their help answered here, and a help word anywhere among their
    // arguments is enough. Other commands receive it in their own arguments.
    if (command->help == CommandHelp::Listed && asksHelp(argc - 2, argv + 2)) {
        std::printf("usage: %s %s %s\n    %s\n", program, command->name, command->usage, command->summary);
        return 0;
    }
    return command->run(argc - 2, argv + 2);
}

} // namespace kxtool
