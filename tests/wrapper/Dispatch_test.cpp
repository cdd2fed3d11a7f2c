// The vendor dispatch: every row answers each vendor as its group says; vendor 3 reaches its entries.
#include "DeviceSdk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The answer of a row for a vendor: the row's call with NULL or empty arguments.
int answer(const std::string &name, VendorType v)
{
    char buffer[8];
    simple_command_param command{890, 610, nullptr, 0};
    if (name == "create_device")
        return qt_create_device(v) ? 1 : 0;
    if (name == "destroy_device")
        return qt_destroy_device(v, nullptr);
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
    if (name == "modify_device")
        return qt_modify_device(v, "not json");
    if (name == "start_upgrade")
        return qt_start_upgrade(v, nullptr, "{}", nullptr, nullptr) ? 1 : 0;
    if (name == "stop_upgrade")
        return qt_stop_upgrade(v, nullptr);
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
    ADD_FAILURE() << "no test call for row " << name;
    return 99;
}

TEST(Dispatch, EveryRowAnswersEachVendorAsItsGroupSays)
{
    // What vendor 0 reaches (the own layer's answer to NULL arguments), and what the others get.
    struct Expect
    {
        const char *name;
        int own;
    };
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
                          {"stop_talk", -5}};
    size_t count = 0;
    const kxdevicesdk::FunctionRow *rows = kxdevicesdk::functionRows(count);
    ASSERT_EQ(count, sizeof own / sizeof own[0]) << "a new row needs its case here";
    for (size_t i = 0; i < count; ++i) {
        const std::string name = rows[i].name;
        SCOPED_TRACE(name);
        ASSERT_EQ(name, own[i].name);
        int made = answer(name, kVendorOwn);
        EXPECT_EQ(made, own[i].own);
        EXPECT_TRUE(kxdevicesdk::isServed(kVendorOwn, name.c_str()));
        const int unserved = rows[i].group == 'I' ? 0 : name == "create_device" ? 0 : -1;
        for (VendorType v : {1, 2, 3, 7, -1}) {
            SCOPED_TRACE(v);
            EXPECT_EQ(answer(name, v), unserved);
            EXPECT_FALSE(kxdevicesdk::isServed(v, name.c_str()));
        }
    }
}

int g_onvifCalls = 0;
int onvifChannels(kx_device_handle)
{
    ++g_onvifCalls;
    return 16;
}
int onvifInit(const char *)
{
    ++g_onvifCalls;
    return 0;
}

TEST(Dispatch, OnvifEntriesAreUsedOnlyWhereTheGroupServesVendor3)
{
    kxdevicesdk::OnvifEntries entries;
    entries.get_channel_number = onvifChannels; // group A: served
    entries.sdk_wrapper_init = onvifInit;       // group H: vendor 0 only
    kxdevicesdk::setOnvifEntries(entries);
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, nullptr), 16);
    EXPECT_TRUE(kxdevicesdk::isServed(kVendorOnvif, "get_channel_number"));
    EXPECT_EQ(qt_sdk_wrapper_init(kVendorOnvif, "{}"), -1);
    EXPECT_FALSE(kxdevicesdk::isServed(kVendorOnvif, "sdk_wrapper_init"));
    EXPECT_EQ(qt_get_device_type(kVendorOnvif, nullptr), -1) << "an entry left empty is not served";
    EXPECT_EQ(g_onvifCalls, 1);
    kxdevicesdk::setOnvifEntries({});
}

} // namespace
