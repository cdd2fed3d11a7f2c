// kxnet-cli's sub-commands register in the shared tool table under the tool's own namespace.
#pragma once
#include "kxtool/ToolCommand.h"

namespace kxnetcli {

using kxtool::Command;
using kxtool::CommandFunction;
using kxtool::CommandRegistrar;
using kxtool::findCommand;
using kxtool::registeredCommands;

/** Exit codes shared by the commands. */
enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1, // the device or the network said no; the status is printed
    kExitUsage = kxtool::kExitUsage,
    kExitTimedOut = 3 // no outcome within the command's time limit
};

} // namespace kxnetcli
