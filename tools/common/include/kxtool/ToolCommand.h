// Sub-commands of our command-line tools: each cmd_<name>.cpp defines one and registers it with a
// static CommandRegistrar, so adding a command never touches main().
#pragma once
#include <cstdint>
#include <vector>

namespace kxtool {

/** Runs the command with the arguments after its name; returns the process exit code. */
using CommandFunction = int (*)(int argc, char **argv);

/** Who answers "<command> --help": runToolMain with the registered usage and summary, or the command
 *  itself (it prints a fuller usage to standard output and returns 0). */
enum class CommandHelp
{
    Listed,
    Own
};

struct Command
{
    const char *name;    // as typed on the command line
    const char *usage;   // arguments, e.g. "<file>"; "" for none
    const char *summary; // one line for the usage text
    CommandFunction run;
    CommandHelp help;
};

/** Every registered command, sorted by name. */
std::vector<Command> registeredCommands();
/** The command named name, or nullptr. */
const Command *findCommand(const char *name);

class CommandRegistrar
{
public:
    CommandRegistrar(const char *name, const char *usage, const char *summary, CommandFunction run,
                     CommandHelp help = CommandHelp::Listed);
};

/** Reads a whole decimal number that fits an int; false for anything else ("", "12x", "1e3"). */
bool parseIntArg(const char *text, int &out);
/** Reads a whole decimal number without a sign that fits 64 bits; false for anything else ("-1", " 5"). */
bool parseUnsignedArg(const char *text, uint64_t &out);

/** Exit code of a tool called with unknown or missing arguments. */
constexpr int kExitUsage = 2;

/** The whole main() of a tool: runs the command named by argv[1], or prints the usage listing them
 *  ("help" to standard output with exit 0, anything unknown to standard error with kExitUsage). A command
 *  given --help or -h shows its help on standard output with exit 0. */
int runToolMain(const char *program, int argc, char **argv);

} // namespace kxtool
