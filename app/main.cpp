// kxclient: the desktop client. Start-up only: the subsystems built so far register what they add to the
// shell, and the shell runs the process.
#include "KXClientStartup.h"
#include "KXExtensionTable.h"

int main(int argc, char **argv)
{
    return kxClientMain(argc, argv, [](KXExtensionTable &) {});
}
