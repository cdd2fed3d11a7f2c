// kxplay-tool: runs one registered sub-command, or prints the usage listing them.
#include "ToolCommand.h"

#include <cstdio>
#include <cstring>

namespace {

void printUsage(FILE *out)
{
    std::fprintf(out, "usage: kxplay-tool <command> [arguments]\n\ncommands:\n");
    for (const kxtool::Command &command : kxtool::registeredCommands()) {
        char head[64];
        std::snprintf(head, sizeof head, "%s %s", command.name, command.usage);
        std::fprintf(out, "  %-28s %s\n", head, command.summary);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    const kxtool::Command *command = kxtool::findCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "kxplay-tool: unknown command \"%s\"\n\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    return command->run(argc - 2, argv + 2);
}
