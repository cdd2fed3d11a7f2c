// Sub-commands of kxnet-cli: each cmd_<name>.cpp defines one and registers it with a static
// CommandRegistrar, so adding a command never touches main.cpp.
#pragma once
#include <vector>

namespace kxnetcli {

/** Runs the command with the arguments after its name; returns the process exit code. */
using CommandFunction = int (*)(int argc, char **argv);

struct Command
{
    const char *name;    // as typed on the command line
    const char *usage;   // arguments, e.g. "--host H --port P"; "" for none
    const char *summary; // one line for the usage text
    CommandFunction run;
};

/** Every registered command, sorted by name. */
std::vector<Command> registeredCommands();
/** The command named name, or nullptr. */
const Command *findCommand(const char *name);

class CommandRegistrar
{
public:
    CommandRegistrar(const char *name, const char *usage, const char *summary, CommandFunction run);
};

/** Exit codes shared by the commands. */
enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1, // the device or the network said no; the status is printed
    kExitUsage = 2,
    kExitTimedOut = 3 // no outcome within the command's time limit
};

} // namespace kxnetcli
