// run SCRIPT|-: the calls of a script file (or standard input), one JSON object a line.
#include "ScriptRunner.h"

#include "DeviceSdk.h"

#include "kxtool/Password.h"
#include "kxtool/ToolCommand.h"

#include <kxplay.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

constexpr char kPasswordVariable[] = "KXWRAP_PASSWORD";

void usage()
{
    std::fprintf(
        stderr,
        "usage: kxwrap-cli run SCRIPT|- [--password-file F]\n"
        "  Each line is one JSON object:\n"
        "    {\"call\": NAME, \"device\": D, \"json\": VALUE | \"text\": TEXT, \"as\": D, \"vendor\": N}\n"
        "    {\"wait\": status|alarm|binary|p2p|web|trace|search|upgrade, \"device\": D, \"key\": K, "
        "\"status\": S,\n"
        "     \"type\": T, \"timeout ms\": N}\n"
        "  Request calls (no vendor): query_param (\"buffer size\"), set_param (\"data\"), remote_test\n"
        "  (\"test\"), ptz_control, new_ptz_control, capture_picture_from_device, search_device, modify_device,\n"
        "  start_upgrade (\"as\": U), stop_upgrade (\"session\": U), start_talk_to_device and\n"
        "  start_talk_to_channel (\"as\": T; waits: talk), stop_talk (\"session\": T),\n"
        "  start_human_face_alarm_report and start_human_face_param (\"as\": F; waits: face report, face param),\n"
        "  send_human_face_param (\"session\": F), stop_human_face_alarm_report, stop_human_face_param.\n"
        "    {\"sleep\": MS}\n"
        "    {\"window\": W, \"width\": N, \"height\": N} (a start's \"window\": W draws into it),\n"
        "    {\"screenshot\": W, \"file\": F} (PNG, or JPEG/BMP by extension)\n"
        "  A login request without \"password\" gets the password of --password-file F or of the\n"
        "  environment variable %s. Exit 0 when the script ran through, 1 when a wait timed out,\n"
        "  2 for a bad line.\n",
        kPasswordVariable);
}

int runScript(int argc, char **argv)
{
    const char *script = nullptr, *passwordFile = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--password-file") && i + 1 < argc) {
            passwordFile = argv[++i];
        } else if (!script && (argv[i][0] != '-' || !std::strcmp(argv[i], "-"))) {
            script = argv[i];
        } else {
            usage();
            return kxtool::kExitUsage;
        }
    }
    if (!script) {
        usage();
        return kxtool::kExitUsage;
    }
    std::string password, error;
    if (!kxtool::findPassword(nullptr, passwordFile, kPasswordVariable, password, error)) {
        std::fprintf(stderr, "kxwrap-cli: %s\n", error.c_str());
        return kxtool::kExitUsage;
    }
    // The player is the application's to bring up, as the desktop client does before any session.
    KXPlayInitPlayLib(4, 0, nullptr);
    // Vendor 3 lines reach ONVIF cameras through the adapter, as in the client; it is released after the
    // runner has ended what the script left.
    kxdevicesdk::installOnvifAdapter();
    struct OnvifRelease
    {
        ~OnvifRelease() { kxdevicesdk::releaseOnvifAdapter(); }
    } onvifRelease;
    kxwrapcli::ScriptRunner runner(password);
    if (!std::strcmp(script, "-"))
        return runner.run(std::cin);
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "kxwrap-cli: cannot read %s\n", script);
        return kxtool::kExitUsage;
    }
    return runner.run(in);
}

const kxtool::CommandRegistrar
    kRun("run", "SCRIPT|- [--password-file F]",
         "JSON API calls, one JSON object a line (password also from KXWRAP_PASSWORD)", runScript);

} // namespace
