// kxclient: the desktop client. Start-up only: the subsystems built so far register what they add to the
// shell, and the shell runs the process.
#include "KXClientStartup.h"
#include "KXExtensionTable.h"
#include "kxDevWrap.h"

int main(int argc, char **argv)
{
    return kxClientMain(argc, argv, [](KXExtensionTable &table) {
        // The parameter-request worker: the close stops it, and the closing screen waits for its thread.
        table.registerWorker({QStringLiteral("device parameters"), &kxDevWrap::stop, &kxDevWrap::isRunning});
    });
}
