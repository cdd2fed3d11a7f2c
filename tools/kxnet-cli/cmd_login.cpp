// kxnet-cli login: logs in to a device, printing each status with its name as it arrives.
#include "CliLogin.h"
#include "CliSupport.h"
#include "ToolCommand.h"

#include "CStatusNames.h"

#include <cstdio>

namespace {

// Turns the options into connection parameters, waits for one login to finish, and maps the
// outcome to an exit code. Option and password errors return before KXNetInit, so nothing needs
// undoing on those paths. From there on each exit calls KXNetRelease, and a started session is
// stopped before it.
const char kUsage[] = "usage: kxnet-cli login --host H --port P --user U [--password W | --password-file F]\n"
                      "                      [--kind K] [--server S] [--variant N] [--protect] [--timeout-ms MS]\n";

int runLogin(int argc, char **argv)
{
    kxnetcli::Options options;
    if (!kxnetcli::parseLoginOptions(options, argc, argv, {"--kind", "--server", "--variant"}, {}))
        return kxnetcli::usageExit(options, kUsage);
    std::string password;
    if (!options.password(password))
        return kxnetcli::kExitUsage;
    // Each range fits the narrower field it is cast to below: at most 65535 for the port, 255 for
    // the variant.
    uint64_t port = 0, kind = 0, variant = 0, timeoutMs = 0;
    if (!options.number("--port", 0, 65535, 0, port) || !options.number("--kind", 0, 0xFFFFFFFFu, 0, kind) ||
        !options.number("--variant", 0, 255, 0, variant) ||
        !options.number("--timeout-ms", 1, 3600000, 120000, timeoutMs))
        return kxnetcli::kExitUsage;

    KXNetInit();
    // These strings stay as named locals because param keeps only their c_str pointers, which must
    // remain valid while the session uses them.
    const std::string host = options.text("--host"), user = options.text("--user"),
                      server = options.text("--server");
    KXNetSetEncription(options.has("--protect") ? 1 : 0);
    KXNetConnectionParamEx param{};
    param.ip_or_id = host.c_str();
    param.port = uint32_t(port);
    param.user = user.c_str();
    param.password = password.c_str();
    param.p2p_type = uint32_t(kind);
    param.ddns_id_server_addr = server.c_str();
    param.oem_type = uint8_t(variant);

    kxnetcli::PrintedSession session;
    if (!session.start(param)) {
        std::fprintf(stderr, "kxnet-cli: the connection did not start\n");
        KXNetRelease();
        return kxnetcli::kExitFailed;
    }
    bool timedOut = false;
    const bool loggedIn = session.waitLoggedIn(timeoutMs, timedOut);
    // The status is read while the session is still running, before stop and KXNetRelease, and
    // kept for the failure line.
    const uint32_t last = session.lastStatus();
    session.stop();
    KXNetRelease();
    if (loggedIn) {
        std::printf("logged in\n");
        return kxnetcli::kExitOk;
    }
    // A timeout has its own exit code, so a script can tell a device that gave no result in time
    // from a login that failed.
    std::printf("login failed: %u %s%s\n", last, kxnet::statusName(last), timedOut ? " (timed out)" : "");
    return timedOut ? kxnetcli::kExitTimedOut : kxnetcli::kExitFailed;
}

const kxnetcli::CommandRegistrar registrar("login", "--host H --port P --user U [--password-file F]",
                                           "log in to a device; prints each status with its name, exits 0 "
                                           "once logged in",
                                           &runLogin, kxtool::CommandHelp::Own);

} // namespace
