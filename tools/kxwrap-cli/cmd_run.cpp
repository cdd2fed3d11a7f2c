// run SCRIPT|-: the calls of a script file (or standard input), one JSON object a line.
#include "ScriptRunner.h"

#include "devicesdk/DeviceSdk.h"

#include "kxtool/Password.h"
#include "kxtool/ToolCommand.h"

#include <kxplay.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// The environment variable's name, shared by the password lookup and the help text so that the two
// agree.
constexpr char kPasswordVariable[] = "KXWRAP_PASSWORD";

// The grammar of a script, printed by "run --help" (standard output) and after a usage error (standard error).
void usage(std::FILE *out)
{
    // The adjacent literals form one printf format with a single conversion, filled by
    // kPasswordVariable. A percent sign added to the text has to be doubled. The names listed are
    // matched elsewhere by string comparison, so a call that is added or renamed has to be changed
    // here by hand.
    std::fprintf(
        out,
        "usage: kxwrap-cli run SCRIPT|- [--password-file F]\n"
        "  Each line is one JSON object (blank lines and lines starting with # are skipped):\n"
        "    {\"call\": NAME, \"device\": D, \"session\": S, \"as\": NEW, \"json\": VALUE | \"text\": TEXT,\n"
        "     \"vendor\": N, ...the call's own members}\n"
        "      \"json\" is written out as the call's JSON argument, \"text\" is passed as it is (neither: NULL);\n"
        "      \"as\" names the device or session a call makes, \"device\"/\"session\" name one made before;\n"
        "      \"vendor\" goes through the qt_* dispatch (0 own devices, 3 ONVIF cameras); a result the\n"
        "      dispatch did not serve carries \"note\": \"not served\".\n"
        "    {\"wait\": KIND, \"device\": D, \"session\": S, \"key\": K, \"type\": T, \"status\": S,\n"
        "     \"timeout ms\": N (10000)}: until a callback of KIND matches (status alarm binary p2p web trace\n"
        "      search upgrade picture thumbnail capture progress talk async \"face report\" \"face param\")\n"
        "    {\"sleep\": MS}\n"
        "    {\"window\": W, \"width\": N, \"height\": N}: a window a start names with \"window\": W\n"
        "    {\"screenshot\": W, \"file\": F, \"timeout ms\": N}: what it shows (PNG, or JPEG/BMP by extension)\n"
        "  Calls, with their own members:\n"
        "    devices: create_device (as), destroy_device, device_login or device_login_ex (\"json\": the\n"
        "      login request; without \"password\" it gets the one of --password-file or %s),\n"
        "      device_logout, reset_connection, get_login_rsp (\"buffer size\"), get_device_type,\n"
        "      get_channel_number, get_analogy_channel_number, has_authority, has_ability,\n"
        "      send_simple_command (\"main\", \"sub\", \"data\": hex), cms_register_callback (waits: web)\n"
        "    library: sdk_wrapper_init, sdk_wrapper_uninit, init_log, init_log_ex (waits: trace),\n"
        "      check_p2p_status and register_p2p_process_callback (waits: p2p),\n"
        "      destroy_p2p_resource_enter_background\n"
        "    requests: query_param (\"buffer size\"), set_param (\"data\"; a refusal naming channels prints\n"
        "      KX_CHANNELS_REFUSED and \"refused channels\"), remote_test (\"test\"; waits: web),\n"
        "      start_async_query_json and start_async_set_json (as, \"message type\" (429), \"flag\" (1);\n"
        "      waits: async), stop_async_json (session), ptz_control, new_ptz_control,\n"
        "      capture_picture_from_device, search_device (waits: search), search_device_stop (vendor only),\n"
        "      modify_device, start_upgrade (as; waits: upgrade), stop_upgrade, start_talk_to_device and\n"
        "      start_talk_to_channel (as; waits: talk), stop_talk, start_human_face_alarm_report and\n"
        "      start_human_face_param (as; waits: face report, face param), send_human_face_param,\n"
        "      stop_human_face_alarm_report, stop_human_face_param\n"
        "    streams (as, \"window\", \"pictures\", \"picture file\"; waits: status, picture): start_preview,\n"
        "      start_remote_playback, start_local_playback, start_sync_playback (\"members\": [S...]),\n"
        "      sync_playback_add_session and sync_playback_del_session (\"member\": S), stop_preview,\n"
        "      stop_playback; search_record_by_month, search_record_by_day (waits: search),\n"
        "      stop_search_record; start_download_by_file, start_download_by_time, stop_download;\n"
        "      start_playback_thumbnails (waits: search), stop_playback_thumbnails;\n"
        "      start_local_playback_thumbnails (waits: thumbnail), input_local_playback_time (\"time\": ms),\n"
        "      stop_local_playback_thumbnails; start_convert_file (waits: progress), stop_convert_file\n"
        "    session controls (session): open_sound, close_sound, set_volume (\"value\"), get_volume,\n"
        "      set_mute_on, set_mute_off, start_record, stop_record, stop_record_ex, manual_switch_record,\n"
        "      capture_picture, capture_picture_to_buf (\"value\"; waits: capture), seek_by_time,\n"
        "      seek_by_key_frame_index (\"value\"), switch_stream_type, set_play_mode,\n"
        "      set_video_proportion, set_fishsye_mode (\"value\"), fisheye_mouse_control,\n"
        "      fisheye_ptz_control, window_in_zoom_status, get_current_time, get_current_time_millisecond,\n"
        "      get_frame_width_and_height, get_picture_counts, get_decoded_frame, adjust_render_frame_rect\n"
        "      (\"rect\")\n"
        "    overlays (session; drawn in each frame for draw_rect and set_color): set_color (\"color\": [r, g,\n"
        "      b]), draw_rect, draw_line, draw_hollow_circle, draw_solid_rect (\"rect\": [l, t, r, b],\n"
        "      \"alpha\"), draw_text, upload_picture_from_memory (\"file\": PNG), draw_picture (\"picture\"),\n"
        "      delete_picture (\"value\")\n"
        "    files: get_file_time, get_file_key_frame_count (\"file\")\n"
        "    ONVIF cameras only (\"vendor\": 3, outside the dispatch): get_device_pages, alarm_subcribe (\"value\")\n"
        "  Output: one JSON line per result (\"code\" and \"name\") and per callback (\"callback\"), never a\n"
        "  request. A member of the wrong type is a bad line (\"\\\"test\\\" must be an unsigned number\").\n"
        "  Exit 0 when the script ran through, 1 when a wait timed out, 2 for a bad line.\n",
        kPasswordVariable);
}

// Reads the arguments, finds the password, brings up the player and the ONVIF adapter, then lets a
// ScriptRunner work through the script. argv holds just the command's own arguments, which is why
// the loop starts at 0. Bad arguments, a failed password lookup and an unreadable script return
// kExitUsage; otherwise the runner's result is the exit status.
int runScript(int argc, char **argv)
{
    const char *script = nullptr, *passwordFile = nullptr;
    for (int i = 0; i < argc; ++i) {
        // Arguments are taken from left to right, so help is printed if nothing before it was
        // wrong: "a --help" prints it, while "a b --help" already fails at b, the second script.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        // As the last argument the option has no value to take. It then falls through to the usage
        // error, because it starts with a dash and is not "-" itself.
        if (!std::strcmp(argv[i], "--password-file") && i + 1 < argc) {
            // The index moves on, so the value is not read again as a script name, and it may
            // itself start with a dash. If the option is repeated, the last file counts.
            passwordFile = argv[++i];
        } else if (!script && (argv[i][0] != '-' || !std::strcmp(argv[i], "-"))) {
            // A lone "-" is accepted although it starts with a dash: it stands for standard input.
            // A second script name does not get in here and ends as a usage error.
            script = argv[i];
        } else {
            usage(stderr);
            return kxtool::kExitUsage;
        }
    }
    if (!script) {
        usage(stderr);
        return kxtool::kExitUsage;
    }
    std::string password, error;
    // Done before the player and the adapter are brought up, so a failure here can return with
    // nothing to release.
    if (!kxtool::findPassword(nullptr, passwordFile, kPasswordVariable, password, error)) {
        std::fprintf(stderr, "kxwrap-cli: %s\n", error.c_str());
        return kxtool::kExitUsage;
    }
    // The player is the application's to bring up, as the desktop client does before any session.
    KXPlayInitPlayLib(4, 0, nullptr);
    // Vendor 3 lines reach ONVIF cameras through the adapter, as in the client; it is released after the
    // runner has ended what the script left.
    kxdevicesdk::installOnvifAdapter();
    // Locals are destroyed in reverse order, so this object has to be declared before the runner
    // to be released after it. Being a destructor, it also covers the early return for an
    // unreadable script.
    struct OnvifRelease
    {
        ~OnvifRelease() { kxdevicesdk::releaseOnvifAdapter(); }
    } onvifRelease;
    // Holds the password for login lines that bring none of their own. It is made before the
    // script is opened, so both input paths below share it.
    kxwrapcli::ScriptRunner runner(password);
    // Standard input is read as it comes, so another program can write lines one at a time and
    // react to the output.
    if (!std::strcmp(script, "-"))
        return runner.run(std::cin);
    std::ifstream in(script);
    // A path that cannot be opened is reported on standard error, which keeps standard output to
    // the result lines.
    if (!in) {
        std::fprintf(stderr, "kxwrap-cli: cannot read %s\n", script);
        return kxtool::kExitUsage;
    }
    return runner.run(in);
}

// A constant at namespace scope, constructed before main, which is how the command becomes known
// without being named elsewhere in this code. CommandHelp::Own goes with the --help handling in
// runScript; the two have to be changed together.
const kxtool::CommandRegistrar
    kRun("run", "SCRIPT|- [--password-file F]",
         "JSON API calls, one JSON object a line (password also from KXWRAP_PASSWORD)", runScript,
         kxtool::CommandHelp::Own);

} // namespace
