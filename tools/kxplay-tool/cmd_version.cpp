// kxplay-tool version: the player SDK version, read through the exported API.
#include "kxtool/ToolCommand.h"

#include "kxplay.h"

#include <cstdio>

namespace {

int runVersion(int argc, char **)
{
    if (argc != 0) {
        std::fprintf(stderr, "usage: kxplay-tool version\n");
        return 2;
    }
    char version[KXPLAY_SDK_VERSION_SIZE];
    if (KXPlayGetSDKVesion(version) != 0) {
        std::fprintf(stderr, "kxplay-tool: the player gave no version\n");
        return 1;
    }
    std::printf("%s\n", version);
    return 0;
}

const kxtool::CommandRegistrar registrar("version", "", "print the player SDK version", &runVersion);

} // namespace
