// capture: a snapshot through a device session: the session asks the camera for its snapshot address
// and downloads the picture into FILE in the background; the command waits for the file.
#include "CliOptions.h"
#include "SessionWait.h"
#include "kxtool/ToolCommand.h"

#include <kxonvif.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

const char kUsage[] =
    "usage: kxonvif-cli capture FILE --host H --port P [--user U] [--password W | --password-file F]\n";

int runCapture(int argc, char **argv)
{
    kxonvifcli::Options options;
    // The positional argument comes first; --help (or a misplaced option) is answered by the reader.
    if (argc < 1 || argv[0][0] == '-') {
        options.parse(argc, argv, {"--host", "--port", "--user", "--password", "--password-file"}, {});
        return kxtool::usageExit(options, kUsage);
    }
    if (!options.parse(argc - 1, argv + 1, {"--host", "--port", "--user", "--password", "--password-file"}, {}) ||
        !options.has("--host") || !options.has("--port"))
        return kxtool::usageExit(options, kUsage);
    const std::string path = argv[0];
    uint64_t port = 0;
    std::string password;
    if (!options.number("--port", 1, 65535, 80, port) || !options.password(password))
        return kxtool::kExitUsage;
    KXNetDevCaptureParam capture{};
    if (path.size() >= sizeof capture.path) {
        std::fprintf(stderr, "kxonvif-cli: the file name is too long\n");
        return kxtool::kExitUsage;
    }
    std::memcpy(capture.path, path.c_str(), path.size() + 1);
    std::remove(path.c_str());

    kxonvifcli::SessionWait session(options.text("--host"), unsigned(port), options.text("--user"), password);
    const bool connected = session.waitConnected();
    int exitCode = 1;
    if (!connected) {
    } else if (!KXOnvifAsyncCapture(session.device(), &capture))
        std::fprintf(stderr, "kxonvif-cli: the camera gave no snapshot address\n");
    else {
        // Nothing reports the end of the download: the file appears whole when the picture arrived.
        struct stat st{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(35);
        while (stat(path.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stat(path.c_str(), &st) == 0) {
            std::printf("capture: %lld bytes\n", (long long)st.st_size);
            exitCode = 0;
        } else
            std::fprintf(stderr, "kxonvif-cli: no picture arrived\n");
    }
    return exitCode;
}

const kxtool::CommandRegistrar
    kCapture("capture", "FILE --host H --port P [--user U] [--password-file F]",
             "a camera's snapshot through a device session into FILE (password also from KXONVIF_PASSWORD)",
             runCapture, kxtool::CommandHelp::Own);

} // namespace
