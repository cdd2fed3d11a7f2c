// kxclient: the desktop client. Start-up only: the subsystems register what they add to the shell, and
// the shell runs the process.
#include "KXClientExtensions.h"
#include "shell/KXClientStartup.h"

int main(int argc, char **argv)
{
    return kxClientMain(argc, argv, registerClientExtensions);
}
