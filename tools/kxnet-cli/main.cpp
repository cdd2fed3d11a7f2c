// kxnet-cli: runs one registered sub-command, or prints the usage listing them.
#include "ToolCommand.h"

#include <cstdio>
#include <cstring>

namespace {

void printUsage(FILE *out)
{
    std::fprintf(out, "usage: kxnet-cli <command> [arguments]\n\ncommands:\n");
    for (const kxnetcli::Command &command : kxnetcli::registeredCommands())
        std::fprintf(out, "  %s %s\n      %s\n", command.name, command.usage, command.summary);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        printUsage(stderr);
        return kxnetcli::kExitUsage;
    }
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return kxnetcli::kExitOk;
    }
    const kxnetcli::Command *command = kxnetcli::findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "kxnet-cli: unknown command \"%s\"\n\n", argv[1]);
        printUsage(stderr);
        return kxnetcli::kExitUsage;
    }
    return command->run(argc - 2, argv + 2);
}
