// The vendor dispatch: every row answers each vendor as its group says; vendor 3 reaches its entries.
#include "devicesdk/DeviceSdk.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The answer of a row for a vendor: the row's call with NULL or empty arguments.
int answer(const std::string &name, VendorType v)
{
    // One 8-byte scratch area serves the calls that fill in text, each given its real size.
    // stop_async_json receives it as a plain non-null pointer with no size.
    char buffer[8];
    simple_command_param command{890, 610, nullptr, 0};
    // A handle result is folded to 1 or 0 here. The check of the other vendors therefore has a
    // special case for create_device, since a null handle reads as 0 and not as the -1 of the
    // plain int rows.
    if (name == "create_device")
        return qt_create_device(v) ? 1 : 0;
    if (name == "destroy_device")
        return qt_destroy_device(v, nullptr);
    // The row name and the function differ: device_login_ex is exercised through qt_device_login.
    // No row carries the shorter name, so the header test has to add device_login by hand.
    if (name == "device_login_ex")
        return qt_device_login(v, nullptr, "{}", nullptr, nullptr, nullptr, nullptr);
    if (name == "device_logout")
        return qt_device_logout(v, nullptr);
    if (name == "get_login_rsp")
        return qt_get_login_rsp(v, nullptr, buffer, sizeof buffer);
    if (name == "get_device_type")
        return qt_get_device_type(v, nullptr);
    if (name == "get_channel_number")
        return qt_get_channel_number(v, nullptr);
    if (name == "get_analogy_channel_number")
        return qt_get_analogy_channel_number(v, nullptr);
    if (name == "send_simple_command")
        return qt_send_simple_command(v, nullptr, &command);
    if (name == "sdk_wrapper_init")
        return qt_sdk_wrapper_init(v, "not json");
    if (name == "sdk_wrapper_uninit")
        return qt_sdk_wrapper_uninit(v, "not json");
    if (name == "init_log")
        return qt_init_log(v, "not json");
    if (name == "init_log_ex")
        return qt_init_log_ex(v, nullptr);
    // A result of 0 is turned into 100 and any other into -1. Vendor 0's success then shows as 100
    // in the table, and another vendor that also got 0 would read 100 and fail against its
    // expected 0 or -1.
    if (name == "destroy_p2p_resource_enter_background")
        return qt_destroy_p2p_resource_enter_background(v) == 0 ? 100 : -1;
    if (name == "reset_connection")
        return qt_reset_connection(v, nullptr);
    if (name == "cms_register_callback")
        return qt_cms_register_callback(v, nullptr, nullptr);
    if (name == "has_authority")
        return qt_has_authority(v, nullptr, "{\"term\":\"preview\"}");
    if (name == "has_ability")
        return qt_has_ability(v, nullptr, "{\"term\":\"main stream\"}");
    // requests
    if (name == "query_param")
        return qt_query_param(v, nullptr, "{\"message\":508,\"type\":1000}", buffer, sizeof buffer);
    if (name == "set_param")
        return qt_set_param(v, nullptr, "{\"message\":508,\"type\":2000}", "[]");
    // A start call mapped to 1 or 0 can satisfy the other vendors' check only where 0 is expected,
    // which the loop does for group I. Moving such a row to another group means mapping null to -1
    // instead, as several stream rows do.
    if (name == "start_async_query_json")
        return qt_start_async_query_json(v, nullptr, nullptr) ? 1 : 0;
    if (name == "start_async_set_json")
        return qt_start_async_set_json(v, nullptr, nullptr) ? 1 : 0;
    if (name == "stop_async_json")
        return qt_stop_async_json(v, nullptr, buffer);
    if (name == "remote_test")
        return qt_remote_test(v, nullptr, 309, "{}", nullptr, nullptr);
    if (name == "ptz_control")
        return qt_ptz_control(v, nullptr, "{}");
    if (name == "capture_picture_from_device")
        return qt_capture_picture_from_device(v, nullptr, "{}");
    if (name == "search_device")
        return qt_search_device(v, "not json", nullptr, nullptr);
    if (name == "search_device_stop")
        return qt_search_device_stop(v);
    if (name == "modify_device")
        return qt_modify_device(v, "not json");
    if (name == "start_upgrade")
        return qt_start_upgrade(v, nullptr, "{}", nullptr, nullptr) ? 1 : 0;
    if (name == "stop_upgrade")
        return qt_stop_upgrade(v, nullptr);
    // Empty braces leave no field indeterminate, so the two start calls get the address of a real
    // struct with nothing filled in.
    human_face_alarm_report_param report{};
    human_face_param faceParam{};
    if (name == "start_human_face_alarm_report")
        return qt_start_human_face_alarm_report(v, &report) ? 1 : 0;
    if (name == "start_human_face_param")
        return qt_start_human_face_param(v, &faceParam) ? 1 : 0;
    if (name == "send_human_face_param")
        return qt_send_human_face_param(v, nullptr, "{}", 2);
    if (name == "stop_human_face_alarm_report")
        return qt_stop_human_face_alarm_report(v, nullptr);
    if (name == "stop_human_face_param")
        return qt_stop_human_face_param(v, nullptr);
    if (name == "start_talk_to_device")
        return qt_start_talk_to_device(v, nullptr, "{}", nullptr, nullptr) ? 1 : 0;
    if (name == "start_talk_to_channel")
        return qt_start_talk_to_channel(v, nullptr, "{}", nullptr, nullptr) ? 1 : 0;
    if (name == "stop_talk")
        return qt_stop_talk(v, nullptr);
    // streams: handle results and the unsigned time map to -1 for null and 0, as the group answers read.
    kx_rect rect{0, 0, 1, 1};
    kx_color color{1, 0, 0};
    // Used by the two calls that take a file and no session. The path has to stay absent from the
    // machine, because the table's -8 for get_file_time and -100 for the key frame count are the
    // answers for a file that is not there.
    const char *missing = "/nonexistent/record.mp4";
    if (name == "start_preview") {
        // With only json set, the own layer gives null, read as -1. An unserved vendor's null
        // reads as -1 too, so for this row it is the isServed check in the test that tells the two
        // apart.
        _preview_param_ p{};
        p.json = "{}";
        return qt_start_preview(v, &p) ? 1 : -1;
    }
    if (name == "search_record_by_month")
        return qt_search_record_by_month(v, nullptr, "{}", nullptr, nullptr) ? 1 : -1;
    if (name == "search_record_by_day")
        return qt_search_record_by_day(v, nullptr, "{}", nullptr, nullptr) ? 1 : -1;
    if (name == "start_download_by_file")
        return qt_start_download_by_file(v, nullptr, "{}", nullptr, nullptr) ? 1 : -1;
    if (name == "start_download_by_time")
        return qt_start_download_by_time(v, nullptr, "{}", nullptr, nullptr) ? 1 : -1;
    if (name == "start_remote_playback") {
        remote_playback_param p{};
        p.json = "{}";
        return qt_start_remote_playback(v, &p) ? 1 : -1;
    }
    if (name == "start_local_playback") {
        _local_playback_param_ p{};
        // The file does not exist, so the own layer's start fails and leaves no playback session
        // that would have to be stopped.
        p.json = R"({"file name":"/nonexistent/record.mp4"})";
        return qt_start_local_playback(v, &p) ? 1 : -1;
    }
    if (name == "start_convert_file")
        return qt_start_convert_file(v, R"({"source file":"/nonexistent/a.mp4","target file":"/tmp/x.avi"})",
                                     nullptr, nullptr)
                   ? 1
                   : 0;
    if (name == "start_local_playback_thumbnails")
        return qt_start_local_playback_thumbnails(v, R"({"file name":"/nonexistent/a.mp4"})", nullptr, nullptr) ? 1
                                                                                                                : 0;
    if (name == "start_sync_playback") {
        sync_playback_param p{};
        return qt_start_sync_playback(v, &p) ? 1 : 0;
    }
    // A real time of any size reads as 1, so a large value cannot be cut to an int that happens to
    // equal an expected answer.
    if (name == "get_current_time_millisecond")
        return qt_get_current_time_millisecond(v, nullptr) == 0 ? -1 : 1;
    if (name == "get_file_key_frame_count") {
        const int frames = qt_get_file_key_frame_count(v, missing);
        return frames == 0 ? -100 : frames; // the own layer's 0 for a missing file, apart from the -1
    }
    // The results of these calls are used as ints without any mapping, so a table takes the place
    // of one branch each. The lambdas capture locals by reference, which holds because the table
    // lives no longer than this call. A row that returns a handle needs a branch of its own
    // instead.
    const std::pair<const char *, std::function<int()>> streamCalls[] = {
        {"stop_preview", [&] { return qt_stop_preview(v, nullptr); }},
        {"open_sound", [&] { return qt_open_sound(v, nullptr); }},
        {"close_sound", [&] { return qt_close_sound(v, nullptr); }},
        {"set_volume", [&] { return qt_set_volume(v, nullptr, 50); }},
        {"start_record", [&] { return qt_start_record(v, nullptr, "{}"); }},
        {"capture_picture", [&] { return qt_capture_picture(v, nullptr, "{}"); }},
        {"switch_stream_type", [&] { return qt_switch_stream_type(v, nullptr, "{}"); }},
        {"stop_search_record", [&] { return qt_stop_search_record(v, nullptr); }},
        {"stop_download", [&] { return qt_stop_download(v, nullptr); }},
        {"stop_playback", [&] { return qt_stop_playback(v, nullptr); }},
        {"get_volume", [&] { return qt_get_volume(v, nullptr); }},
        {"seek_by_time", [&] { return qt_seek_by_time(v, nullptr, "2020-01-01 00:00:00"); }},
        {"set_play_mode", [&] { return qt_set_play_mode(v, nullptr, "{}"); }},
        {"get_file_time", [&] { return qt_get_file_time(v, missing, buffer, sizeof buffer); }},
        {"get_current_time", [&] { return qt_get_current_time(v, nullptr, buffer, sizeof buffer); }},
        {"set_color", [&] { return qt_set_color(v, nullptr, &color); }},
        {"draw_rect", [&] { return qt_draw_rect(v, nullptr, &rect, 1); }},
        {"adjust_render_frame_rect", [&] { return qt_adjust_render_frame_rect(v, nullptr, &rect); }},
        {"get_picture_counts", [&] { return qt_get_picture_counts(v, nullptr, nullptr); }},
        {"set_mute_on", [&] { return qt_set_mute_on(v, nullptr); }},
        {"set_mute_off", [&] { return qt_set_mute_off(v, nullptr); }},
        {"capture_picture_to_buf", [&] { return qt_capture_picture_to_buf(v, nullptr, nullptr); }},
        {"seek_by_key_frame_index", [&] { return qt_seek_by_key_frame_index(v, nullptr, 0); }},
        {"set_video_proportion", [&] { return qt_set_video_proportion(v, nullptr, "{}"); }},
        {"set_fishsye_mode", [&] { return qt_set_fishsye_mode(v, nullptr, KXFISHEYE_CEILING_DISC); }},
        {"fisheye_mouse_control", [&] { return qt_fisheye_mouse_control(v, nullptr, "{}"); }},
        {"fisheye_ptz_control", [&] { return qt_fisheye_ptz_control(v, nullptr, "{}"); }},
        {"draw_line", [&] { return qt_draw_line(v, nullptr, &rect, 1); }},
        {"draw_solid_rect", [&] { return qt_draw_solid_rect(v, nullptr, &rect, 1, 0.5f); }},
        {"draw_hollow_circle", [&] { return qt_draw_hollow_circle(v, nullptr, &rect, 1); }},
        {"draw_text", [&] { return qt_draw_text(v, nullptr, "x", &rect); }},
        {"delete_picture", [&] { return qt_delete_picture(v, nullptr, 1); }},
        {"draw_picture", [&] { return qt_draw_picture(v, nullptr, 1, &rect, 0.5f); }},
        {"get_frame_width_and_height", [&] { return qt_get_frame_width_and_height(v, nullptr, nullptr, nullptr); }},
        {"manual_switch_record", [&] { return qt_manual_switch_record(v, nullptr, "{}"); }},
        {"stop_convert_file", [&] { return qt_stop_convert_file(v, nullptr); }},
        {"input_local_playback_time", [&] { return qt_input_local_playback_time(v, nullptr, 1000); }},
        {"stop_local_playback_thumbnails", [&] { return qt_stop_local_playback_thumbnails(v, nullptr); }},
        {"window_in_zoom_status", [&] { return qt_window_in_zoom_status(v, nullptr); }},
        {"upload_picture_from_memory", [&] { return qt_upload_picture_from_memory(v, nullptr, "x", 1); }},
    };
    // Building the table calls nothing; just the entry whose name matches is run. The names must
    // equal the row names letter for letter, odd spellings such as set_fishsye_mode included.
    for (const auto &[callName, call] : streamCalls)
        if (name == callName)
            return call();
    // end of streams
    if (name == "get_decoded_frame") {
        // Both starting values of the flag: an unserved vendor leaves each as it was.
        bool fromTrue = true, fromFalse = false;
        // Starting from true shows a call that clears the flag, starting from false one that sets
        // it. A single start from false could not tell a cleared flag from one left alone.
        void *frame = qt_get_decoded_frame(v, nullptr, &fromTrue);
        // The second call is made only when the first gave no frame, since one frame is enough for
        // the answer 1.
        frame = frame ? frame : qt_get_decoded_frame(v, nullptr, &fromFalse);
        if (frame)
            return 1;
        return fromTrue && !fromFalse ? 0 : !fromTrue && !fromFalse ? -5 : -3;
    }
    if (name == "start_playback_thumbnails")
        return qt_start_playback_thumbnails(v, nullptr, "{}", nullptr, nullptr) ? 1 : 0;
    if (name == "stop_playback_thumbnails")
        return qt_stop_playback_thumbnails(v, nullptr);
    // A row without a branch is reported by name while the remaining rows still run. 99 is neither
    // in the table nor an unserved answer, so it cannot pass as a match.
    ADD_FAILURE() << "no test call for row " << name;
    return 99;
}

TEST(Dispatch, EveryRowAnswersEachVendorAsItsGroupSays)
{
    // What vendor 0 reaches (the own layer's answer to NULL arguments), and what the others get.
    struct Expect
    {
        // Must be the name of the row at the same index, as the table is matched by position and
        // not searched.
        const char *name;
        // The value after answer() has mapped it, which is not always the raw result: 100 stands
        // for a returned 0, -100 for a frame count of 0 and 1 for a handle that was made.
        int own;
    };
    // The order is that of functionRows, so a new case goes at the place of its row and not simply
    // at the end.
    const Expect own[] = {{"create_device", 1},
                          {"destroy_device", 0},
                          {"device_login_ex", -4},
                          {"device_logout", -4},
                          {"get_login_rsp", -4},
                          {"get_device_type", -1},
                          {"get_channel_number", -1},
                          {"get_analogy_channel_number", -1},
                          {"send_simple_command", -4},
                          {"sdk_wrapper_init", -3},
                          {"sdk_wrapper_uninit", 0},
                          {"init_log", -3},
                          {"init_log_ex", -1},
                          {"destroy_p2p_resource_enter_background", 100},
                          {"reset_connection", -4},
                          {"cms_register_callback", -5},
                          {"has_authority", 0},
                          {"has_ability", 0},
                          // requests
                          {"query_param", -4},
                          {"set_param", -4},
                          {"start_async_query_json", 0},
                          {"start_async_set_json", 0},
                          {"stop_async_json", -5},
                          {"remote_test", -4},
                          {"ptz_control", -4},
                          {"capture_picture_from_device", -4},
                          {"search_device", -3},
                          {"search_device_stop", -1}, // the own devices' search ends by itself
                          {"modify_device", -3},
                          {"start_upgrade", 0},
                          {"stop_upgrade", -5},
                          {"start_human_face_alarm_report", 0},
                          {"start_human_face_param", 0},
                          {"send_human_face_param", -5},
                          {"stop_human_face_alarm_report", -5},
                          {"stop_human_face_param", -5},
                          {"start_talk_to_device", 0},
                          {"start_talk_to_channel", 0},
                          {"stop_talk", -5},
                          // streams
                          {"start_preview", -1},
                          {"stop_preview", -5},
                          {"open_sound", -5},
                          {"close_sound", -5},
                          {"set_volume", -5},
                          {"start_record", -5},
                          {"capture_picture", -5},
                          {"switch_stream_type", -5},
                          {"search_record_by_month", -1},
                          {"search_record_by_day", -1},
                          {"stop_search_record", -5},
                          {"start_download_by_file", -1},
                          {"start_download_by_time", -1},
                          {"stop_download", -5},
                          {"start_remote_playback", -1},
                          {"stop_playback", -5},
                          {"start_local_playback", -1},
                          {"get_volume", -5},
                          {"seek_by_time", -5},
                          {"set_play_mode", -5},
                          {"get_file_time", -8},
                          {"get_current_time", -5},
                          {"set_color", -5},
                          {"draw_rect", -5},
                          {"adjust_render_frame_rect", -5},
                          {"get_current_time_millisecond", -1},
                          {"get_picture_counts", -5},
                          {"set_mute_on", -5},
                          {"set_mute_off", -5},
                          {"capture_picture_to_buf", -5},
                          {"get_file_key_frame_count", -100},
                          {"seek_by_key_frame_index", -5},
                          {"set_video_proportion", -5},
                          {"set_fishsye_mode", -5},
                          {"fisheye_mouse_control", -5},
                          {"fisheye_ptz_control", -5},
                          {"draw_line", -5},
                          {"draw_solid_rect", -5},
                          {"draw_hollow_circle", -5},
                          {"draw_text", -5},
                          {"delete_picture", -5},
                          {"draw_picture", -5},
                          {"get_frame_width_and_height", -5},
                          {"manual_switch_record", -5},
                          {"stop_convert_file", -5},
                          {"start_convert_file", 0},
                          {"input_local_playback_time", -5},
                          {"stop_local_playback_thumbnails", -5},
                          {"start_local_playback_thumbnails", 0},
                          {"start_sync_playback", 0},
                          {"window_in_zoom_status", 0},
                          {"upload_picture_from_memory", 0},
                          // decoded frames: a null session gives null with the flag false
                          {"get_decoded_frame", -5},
                          // thumbnails of device records
                          {"start_playback_thumbnails", 0},
                          {"stop_playback_thumbnails", -5}};
    size_t count = 0;
    const kxdevicesdk::FunctionRow *rows = kxdevicesdk::functionRows(count);
    // This has to end the test: the loop indexes own with the row number, and with more rows than
    // cases it would read past the end of the array.
    ASSERT_EQ(count, sizeof own / sizeof own[0]) << "a new row needs its case here";
    for (size_t i = 0; i < count; ++i) {
        const std::string name = rows[i].name;
        SCOPED_TRACE(name);
        // Fatal as well, since one row inserted in the middle would shift every later comparison
        // by one and bury the cause under unrelated failures.
        ASSERT_EQ(name, own[i].name);
        int made = answer(name, kVendorOwn);
        EXPECT_EQ(made, own[i].own);
        // Group B is the one group in which vendor 0 must not count as served, whatever answer()
        // gave for the row.
        EXPECT_EQ(kxdevicesdk::isServed(kVendorOwn, name.c_str()), rows[i].group != 'B');
        const int unserved = rows[i].group == 'I' ? 0 : name == "create_device" ? 0 : -1;
        // Vendor 3 belongs in this list only while no ONVIF entries are set. The test that sets
        // them clears them at its end, so the two tests can run in either order. -1 checks that a
        // negative vendor number is answered like the others.
        for (VendorType v : {1, 2, 3, 7, -1}) {
            SCOPED_TRACE(v);
            EXPECT_EQ(answer(name, v), unserved);
            // The answer alone does not settle it, because vendor 0 also gives 0 or -1 to some
            // null arguments. Asking isServed separately shows that the vendor is not counted as
            // served.
            EXPECT_FALSE(kxdevicesdk::isServed(v, name.c_str()));
        }
    }
}

// The qt_* names a client program needs: one per function of the layers' public header, as the routing
// table maps them, read from the header itself so that a function without its row shows.
std::set<std::string> namesTheHeaderCallsFor()
{
    // The path is a macro that has to be defined when the test is compiled. If the file cannot be
    // opened the text stays empty and so does the returned set, which the count in the next test
    // catches.
    std::ifstream header(KX_WRAPPER_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    const std::string all = text.str();
    // Functions the dispatch has no counterpart for: called directly, or through another qt_ function.
    const std::set<std::string> direct = {"new_ptz_control",           "stop_record",
                                          "sync_playback_add_session", "sync_playback_del_session",
                                          "check_p2p_status",          "register_p2p_process_callback"};
    // The ONVIF layer's calls with a qt_ function of their own (the others share the own devices' name).
    const std::set<std::string> onvifOnly = {"search_device_stop"};
    std::set<std::string> names;
    // Excluding ( and ; keeps a match inside one declaration while still letting the return type
    // span lines. A space or star must stand right before the prefix. From "KXWRAP_API int
    // kx_stop_preview(" the two groups are kx and stop_preview.
    const std::regex declared(R"(KXWRAP_API[^(;]*[ *](kx|onvif)_(\w+)\()");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), declared); it != std::sregex_iterator();
         ++it) {
        const std::string layer = (*it)[1], name = (*it)[2];
        // stop_record takes two steps to come out right: the plain name is in direct and is
        // dropped, and stop_record_ex is entered under the name stop_record. The result holds
        // stop_record once and stop_record_ex not at all.
        if (layer == "kx" && !direct.count(name))
            names.insert(name == "stop_record_ex" ? "stop_record" : name);
        if (layer == "onvif" && onvifOnly.count(name))
            names.insert(name);
    }
    return names;
}

// The comparison works both ways: a header function without a row and a row without a header
// function each make the sets differ.
TEST(Dispatch, HasAFunctionForEveryCallOfTheLayersHeader)
{
    const std::set<std::string> expected = namesTheHeaderCallsFor();
    // A header that was not opened, or a pattern that no longer fits its declarations, would leave
    // few names or none. Stopping here shows that cause instead of a long difference between two
    // sets.
    ASSERT_GT(expected.size(), 90u) << "the header was read";
    // Two names the header calls for that no row carries: the login row is called device_login_ex,
    // and stop_record is not in the row table. Without them the sets could not match.
    std::set<std::string> made = {"device_login", "stop_record"};
    size_t count = 0;
    const kxdevicesdk::FunctionRow *rows = kxdevicesdk::functionRows(count);
    for (size_t i = 0; i < count; ++i)
        made.insert(rows[i].name);
    EXPECT_EQ(made, expected);
}

// This looks at the built library and not at the row list, so a function that is declared but not
// exported shows up. An extra exported name that starts with qt_ fails the comparison too.
TEST(Dispatch, SharedBuildExportsEveryQtFunction)
{
    std::set<std::string> expected;
    for (const std::string &name : namesTheHeaderCallsFor())
        expected.insert("qt_" + name);
    // For a defined symbol nm prints address, type and name, so the third field is the name. awk
    // may cut a demangled parameter list at its first space, which does not matter because the
    // name ends before the parenthesis. The single quotes keep a library path with spaces in one
    // piece.
    std::istringstream listed(kxtest::commandOutput(std::string("nm -D --defined-only -C '") +
                                                    KX_DISPATCH_LIBRARY + "' | awk '{print $3}'"));
    std::set<std::string> exported;
    // A symbol shown as qt_stop_talk(int, void*) arrives as "qt_stop_talk(int," and is cut to
    // qt_stop_talk. Without a parenthesis find gives npos, and substr then keeps the whole line.
    for (std::string line; std::getline(listed, line);)
        if (line.rfind("qt_", 0) == 0)
            exported.insert(line.substr(0, line.find('(')));
    EXPECT_EQ(exported, expected);
}

// Both stubs count here, so the total of 1 at the end of the test also proves that onvifInit was
// not run.
int g_onvifCalls = 0;
// 16 marks an answer as coming from this stub, since an unserved vendor gets -1 for the same call.
int onvifChannels(kx_device_handle)
{
    ++g_onvifCalls;
    return 16;
}
// Returns 0 so that reaching this stub would differ from the -1 the test expects.
int onvifInit(const char *)
{
    ++g_onvifCalls;
    return 0;
}

// The entries outlast the local variable they were set from and apply to later qt_ calls, so
// setting, calling and clearing have to stay in this order within the one test.
TEST(Dispatch, OnvifEntriesAreUsedOnlyWhereTheGroupServesVendor3)
{
    kxdevicesdk::OnvifEntries entries;
    entries.get_channel_number = onvifChannels; // group A: served
    entries.sdk_wrapper_init = onvifInit;       // group H: vendor 0 only
    kxdevicesdk::setOnvifEntries(entries);
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, nullptr), 16);
    EXPECT_TRUE(kxdevicesdk::isServed(kVendorOnvif, "get_channel_number"));
    // The entry is filled in and still not used: the row's group decides, and a filled entry
    // cannot widen it.
    EXPECT_EQ(qt_sdk_wrapper_init(kVendorOnvif, "{}"), -1);
    EXPECT_FALSE(kxdevicesdk::isServed(kVendorOnvif, "sdk_wrapper_init"));
    EXPECT_EQ(qt_get_device_type(kVendorOnvif, nullptr), -1) << "an entry left empty is not served";
    // The one call is the one made through qt_get_channel_number. isServed must answer without
    // running an entry, or the count would be higher.
    EXPECT_EQ(g_onvifCalls, 1);
    // Takes the stubs out again. Otherwise vendor 3 would stay served for get_channel_number, and
    // the test over every row would fail if it ran afterwards.
    kxdevicesdk::setOnvifEntries({});
}

} // namespace
