// ptz: one PTZ command through a device session (the library's command numbers or their names).
#include "CliOptions.h"
#include "SessionWait.h"
#include "kxtool/ToolCommand.h"

#include <cstdlib>
#include <cstring>

namespace {

// Sends a single PTZ command and exits. The command word is looked up in this table or, failing
// that, read as a decimal number, so a command without a name can still be sent. Options are
// checked in full before the session is opened; then one request carries the speed and either a
// preset number or the stop flag. Names must be unique, as the lookup keeps the last match, and no
// entry may use 0, which means "not found".
const std::pair<const char *, unsigned> kCommands[] = {
    {"up", 1},         {"down", 2},        {"left", 3},       {"right", 4},      {"up-left", 5},
    {"up-right", 6},   {"down-left", 7},   {"down-right", 8}, {"zoom-in", 11},   {"zoom-out", 12},
    {"focus-near", 13}, {"focus-far", 14}, {"scan", 21},      {"tour", 51},      {"set-preset", 91},
    {"remove-preset", 92}, {"goto-preset", 93},
};

const char kUsage[] =
    "usage: kxonvif-cli ptz CMD --host H --port P [--user U] [--password W | --password-file F]\n"
    "                       [--speed 0-100] [--preset N] [--stop]\n"
    "  CMD: up down left right up-left up-right down-left down-right zoom-in zoom-out focus-near focus-far\n"
    "       scan tour set-preset remove-preset goto-preset, or a command number.\n";

// Returns 0 when the library reports the command done, 1 when connecting or the command fails, and
// a usage code for bad arguments.
int runPtz(int argc, char **argv)
{
    kxonvifcli::Options options;
    // The positional argument comes first; --help (or a misplaced option) is answered by the reader.
    if (argc < 1 || argv[0][0] == '-') {
        options.parse(argc, argv, {"--host", "--port", "--user", "--password", "--password-file", "--speed", "--preset"}, {"--stop"});
        return kxtool::usageExit(options, kUsage);
    }
    if (!options.parse(argc - 1, argv + 1,
                       {"--host", "--port", "--user", "--password", "--password-file", "--speed", "--preset"},
                       {"--stop"}) ||
        !options.has("--host") || !options.has("--port"))
        return kxtool::usageExit(options, kUsage);
    // Zero means that no name matched and sends the word on to the numeric reading below.
    unsigned command = 0;
    for (const auto &row : kCommands)
        if (std::strcmp(argv[0], row.first) == 0)
            command = row.second;
    char *end = nullptr;
    if (!command) {
        const unsigned long number = std::strtoul(argv[0], &end, 10);
        // The whole word must be digits: "51" passes, "51x" does not. The upper limit is tested
        // before narrowing, since unsigned long may be wider than unsigned and would be cut
        // silently.
        if (!*argv[0] || *end || number > 0xFFFFFFFFul)
            return kxtool::usageExit(options, kUsage);
        command = unsigned(number);
    }
    uint64_t port = 0, speed = 50, preset = 0;
    std::string password;
    // Out-of-range values are refused rather than clamped; without --speed the request carries 50.
    if (!options.number("--port", 1, 65535, 80, port) || !options.number("--speed", 0, 100, 50, speed) ||
        !options.number("--preset", 0, 0xFFFFFFFFull, 0, preset) || !options.password(password))
        return kxtool::kExitUsage;
    // Both options go into the same request field, so only one of them can be sent.
    if (options.has("--stop") && options.has("--preset"))
        return kxtool::usageExit(options, kUsage);

    // Nothing is sent to the camera until the arguments above have been accepted.
    kxonvifcli::SessionWait session(options.text("--host"), unsigned(port), options.text("--user"), password);
    if (!session.waitConnected())
        return 1;
    PTZControlReq request{};
    // "--preset 3" sends 3, "--stop" sends 1 and neither sends 0. "--preset 1" therefore puts the
    // same value in the field as "--stop", and only the command number tells them apart.
    request.stop_or_preset = options.has("--preset") ? uint32_t(preset) : options.has("--stop") ? 1 : 0;
    request.speed = uint32_t(speed);
    // The library's nonzero result means success, the reverse of the exit code returned below.
    const int done = KXOnvifPTZControl(session.device(), command, &request);
    std::printf("ptz %u: %s\n", command, done ? "done" : "failed");
    return done ? 0 : 1;
}

// Makes runPtz available under the name "ptz" when static objects are constructed.
const kxtool::CommandRegistrar kPtz("ptz", "CMD --host H --port P [--user U] [--speed S] [--preset N] [--stop]",
                                    "one PTZ command through a device session (password also from KXONVIF_PASSWORD)",
                                    runPtz, kxtool::CommandHelp::Own);

} // namespace
