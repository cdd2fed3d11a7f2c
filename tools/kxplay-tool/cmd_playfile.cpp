// kxplay-tool playfile and syncplay: play record files through local play instances, as one time line
// (playfile, one instance with the files as a list) or side by side on one time line (syncplay, a sync
// group with one instance and one cell per file). In the window space pauses, "." shows one frame and
// the arrows seek 10 s (playfile); with --no-window each shown picture is printed.
#include "kxtool/ToolCommand.h"

#include "LocalPlay.h"

#include <cstdio>

namespace {

const char kOptions[] = " [--speed 1/16..16] [--seek SECONDS] [--step N] [--screenshot OUT --at SECONDS]"
                        " [--no-window]\n";

template <bool Sync> int runLocalFiles(int argc, char **argv)
{
    kxplaytool::LocalPlayOptions o;
    if (!kxplaytool::parseLocalPlayOptions(argc, argv, Sync ? 2 : 1, o)) {
        std::fprintf(stderr, "usage: kxplay-tool %s%s", Sync ? "syncplay FILE FILE..." : "playfile FILE...",
                     kOptions);
        return kxtool::kExitUsage;
    }
    return kxplaytool::runLocalPlay(o, Sync);
}

const kxtool::CommandRegistrar playfile("playfile", "FILE... [--speed S] [--seek S] [--step N] [--no-window]",
                                        "play record files as one time line", &runLocalFiles<false>);
const kxtool::CommandRegistrar syncplay("syncplay", "FILE FILE... [--speed S] [--seek S] [--no-window]",
                                        "play record files side by side on one time line",
                                        &runLocalFiles<true>);

} // namespace
