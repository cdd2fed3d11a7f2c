// Hostile JSON to every JSON call: the documented code, and nothing changed.
#include "CJsonRequest.h"
#include "support/DevsimProcess.h"
#include "support/WrapperSupport.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kxwrap_test;

namespace {

// One text to refuse, with the label that SCOPED_TRACE prints when a check on it fails.
struct Hostile
{
    const char *why;
    std::string text;
};

std::vector<Hostile> hostileTexts(const std::string &numberKey, const std::string &textKey)
{
    // The first five texts are refused for their form, whatever the keys. The other six are
    // well-formed objects with one value of the wrong type or range, so they only test something
    // if the call really reads numberKey as a whole number and textKey as a text.
    return {
        {"not JSON", "{\"a\":"},
        {"an array", "[1,2]"},
        {"a bare number", "7"},
        {"100,000 nested brackets", std::string(100000, '[') + std::string(100000, ']')},
        {"100,000 nested objects",
         [] {
             // Builds 100,000 objects inside each other around a 1, all properly closed, so the
             // depth is the only reason to refuse it.
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += "{\"a\":";
             return s + "1" + std::string(100000, '}');
         }()},
        {"text for a number", "{\"" + numberKey + "\":\"12\"}"},
        {"1e300 for a number", "{\"" + numberKey + "\":1e300}"},
        {"2^64 for a number", "{\"" + numberKey + "\":18446744073709551616}"},
        {"a fraction", "{\"" + numberKey + "\":1.5}"},
        {"an object for a text", "{\"" + textKey + "\":{\"x\":1}}"},
        {"an array for a text", "{\"" + textKey + "\":[\"x\"]}"},
    };
}

// Shows where a refusal arises: parse accepts each text of the table, and a bad value only shows
// once its key is read.
TEST(JsonRequest, ReadsTypedKeysAndRefusesOthers)
{
    struct Case
    {
        const char *why;
        const char *text;
        bool valid;
        uint32_t channel;
    };
    // The values lie on both sides of the limits: 4294967295 is the largest 32-bit number and
    // passes, one more is refused. 3.0 counts as a whole number, 2.5 does not.
    const Case cases[] = {
        {"missing key reads 0", "{}", true, 0},
        {"null reads 0", "{\"channel\":null}", true, 0},
        {"whole number", "{\"channel\":4294967295}", true, 4294967295u},
        {"integral real", "{\"channel\":3.0}", true, 3},
        {"negative for unsigned", "{\"channel\":-1}", false, 0},
        {"past 32 bits", "{\"channel\":4294967296}", false, 0},
        {"text", "{\"channel\":\"3\"}", false, 0},
        {"fraction", "{\"channel\":2.5}", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kxwrap::CJsonRequest request;
        ASSERT_TRUE(request.parse(c.text));
        // The read comes before valid() because it is what finds the wrong type. A refused value
        // reads as 0, just like a missing key, so only valid() tells the two apart.
        EXPECT_EQ(request.unsignedValue("channel"), c.channel);
        EXPECT_EQ(request.valid(), c.valid);
    }
    kxwrap::CJsonRequest request;
    // Null and a top-level array fail in parse itself, before any key can be read.
    EXPECT_FALSE(request.parse(nullptr));
    EXPECT_FALSE(request.parse("[]"));
}

TEST(HostileJson, LibraryCallsAnswerTheirCodeAndSetNothing)
{
    struct Call
    {
        const char *name;
        int (*call)(const char *);
        const char *numberKey;
        const char *textKey;
    };
    // Each row names a number key and a text key that its call reads, so the texts with a wrong
    // type reach that call's own reading.
    const Call calls[] = {
        {"kx_sdk_wrapper_init", kx_sdk_wrapper_init, "jw main server port", "jw main server addr"},
        {"kx_init_log", kx_init_log, "max size", "directory"},
    };
    for (const Call &c : calls)
        for (const Hostile &h : hostileTexts(c.numberKey, c.textKey)) {
            SCOPED_TRACE(std::string(c.name) + ": " + h.why);
            EXPECT_EQ(c.call(h.text.c_str()), KX_PARSE_JSON_ERROR);
        }
    EXPECT_EQ(kx_init_log(nullptr), KX_PARSE_JSON_ERROR);
}

TEST(HostileJson, OverlongTextsAreRefusedNotCut)
{
    const std::string dir(300, 'd');
    // The JSON is well-formed and the value has the right type, so the answer is
    // KX_INVALID_ARGUMENT and not the parse error.
    EXPECT_EQ(kx_init_log(("{\"directory\":\"" + dir + "\"}").c_str()), KX_INVALID_ARGUMENT);
    // Together with the 127 characters accepted below, this fixes the limit of the server address:
    // 128 is the first length refused.
    const std::string address(128, 'a');
    EXPECT_EQ(kx_sdk_wrapper_init(
                  ("{\"jw main server addr\":\"" + address + "\",\"jw main server port\":1}").c_str()),
              KX_INVALID_ARGUMENT);
    EXPECT_EQ(kx_sdk_wrapper_init(("{\"pemra p2p directory\":\"" + std::string(260, 'p') + "\"}").c_str()),
              KX_INVALID_ARGUMENT);
    // One byte shorter than the field fits.
    EXPECT_EQ(kx_sdk_wrapper_init(
                  ("{\"jw main server addr\":\"" + std::string(127, 'a') + "\",\"jw main server port\":1}")
                      .c_str()),
              KX_OK);

    int calls = 0;
    // It captures nothing, so it converts to the plain function pointer the call takes; the
    // counter travels through the user pointer.
    auto count = [](const char *, void *user) { ++*static_cast<int *>(user); };
    const std::string id(64, 'i');
    EXPECT_EQ(
        kx_check_p2p_status(("{\"p2p id\":\"" + id + "\",\"p2p type\":\"tutk\",\"time out\":5}").c_str(),
                            count, &calls),
        KX_INVALID_ARGUMENT);
    // A refused check is reported by the return code alone, and the callback stays uncalled.
    EXPECT_EQ(calls, 0);
}

TEST(HostileJson, P2PCheckCodes)
{
    int calls = 0;
    auto count = [](const char *, void *user) { ++*static_cast<int *>(user); };
    for (const Hostile &h : hostileTexts("time out", "p2p id")) {
        SCOPED_TRACE(h.why);
        EXPECT_EQ(kx_check_p2p_status(h.text.c_str(), count, &calls), KX_PARSE_JSON_ERROR);
    }
    struct Case
    {
        const char *why;
        const char *text;
        int expected;
    };
    // The first three texts parse but fail on their values; a missing type is treated like an
    // empty one. The last passes those checks and gets as far as the check itself, hence
    // KX_FAILED.
    const Case cases[] = {
        {"time out 0", "{\"p2p id\":\"X1\",\"p2p type\":\"tutk\",\"time out\":0}", KX_INVALID_ARGUMENT},
        {"empty id", "{\"p2p id\":\"\",\"p2p type\":\"tutk\",\"time out\":5}", KX_INVALID_ARGUMENT},
        {"empty type", "{\"p2p id\":\"X1\",\"time out\":5}", KX_INVALID_ARGUMENT},
        {"the network client cannot check", "{\"p2p id\":\"X1\",\"p2p type\":\"tutk\",\"time out\":5}",
         KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kx_check_p2p_status(c.text, count, &calls), c.expected);
    }
    // Uses the one text of the table whose arguments are accepted, so the changed code can only
    // come from the null callback.
    EXPECT_EQ(kx_check_p2p_status(cases[3].text, nullptr, nullptr), KX_INVALID_ARGUMENT);
    // Covers the KX_FAILED case too: a check that could not be made does not call back either.
    EXPECT_EQ(calls, 0);
}

TEST(HostileJson, DeviceCallsLeaveTheLoggedInDeviceAsItWas)
{
    // Port 0 leaves the choice of port to the simulator, so the login below has to take it from
    // devsim.port().
    kxnet_test::DevsimProcess devsim(
        {"--port", "0", "--user", "admin", "--password", "Secret-42", "--kind", "ipc", "--channels", "8"});
    ASSERT_NE(devsim.port(), 0);
    kx_device_handle device = kx_create_device();
    LoginRecorder recorder;
    device_login_param param = recorder.param(device, loginJson(devsim.port(), "Secret-42"));
    ASSERT_EQ(kx_device_login_ex(&param), KX_OK);
    ASSERT_TRUE(recorder.waitStatus("success"));
    // Waiting for this alarm first settles the starting state: its count is 1 before any hostile
    // text is sent, which the check at the end relies on.
    ASSERT_TRUE(recorder.waitAlarm("KXSDKChannelStatus"));
    ASSERT_EQ(kx_get_channel_number(device), 8);

    for (const Hostile &h : hostileTexts("media port", "ip or id")) {
        SCOPED_TRACE(h.why);
        // The handle is already logged in, so a refused login must neither replace nor end the
        // login it has.
        EXPECT_EQ(kx_device_login(device, h.text.c_str(), nullptr, nullptr, nullptr), KX_PARSE_JSON_ERROR);
        EXPECT_EQ(kx_has_authority(device, h.text.c_str()), 0);
        EXPECT_EQ(kx_has_ability(device, h.text.c_str()), 0);
    }
    // A second round for kx_has_authority with the keys it does read, so that its wrong-type cases
    // are tested as well.
    for (const Hostile &h : hostileTexts("channel", "term")) {
        SCOPED_TRACE(h.why);
        EXPECT_EQ(kx_has_authority(device, h.text.c_str()), 0);
    }
    // Still the same login: its answer, and its rights.
    EXPECT_EQ(kx_get_channel_number(device), 8);
    // The same call with a proper text answers 1, which shows that the zeros above were refusals
    // and not a lack of rights.
    EXPECT_EQ(kx_has_authority(device, "{\"term\":\"preview\",\"channel\":3}"), 1);
    // Still one: none of the refused logins brought a new channel status.
    EXPECT_EQ(recorder.alarmCount("KXSDKChannelStatus"), 1u);
    kx_destroy_device(device);
}

} // namespace

// ---- streams ----------------------------------------------------------------------------------------

namespace {

TEST(HostileJson, StreamCallsRefuseBeforeASessionExistsAndLeaveARunningOneAsItWas)
{
    KXPlayInitPlayLib(4, 0, nullptr);
    kxnet_test::DevsimProcess devsim({"--port", "0", "--user", "admin", "--password", "Secret-42", "--kind", "nvr",
                                      "--channels", "2", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:00:10"});
    ASSERT_NE(devsim.port(), 0);
    kx_device_handle device = kx_create_device();
    LoginRecorder recorder;
    device_login_param param = recorder.param(device, loginJson(devsim.port(), "Secret-42"));
    ASSERT_EQ(kx_device_login_ex(&param), KX_OK);
    ASSERT_TRUE(recorder.waitStatus("success"));
    // The braces set every other member to zero, so the preview runs without callbacks.
    _preview_param_ live{};
    live.device = device;
    live.json = "{\"channel\":1}";
    // This session stays open through both tables below. The first must not disturb it, and the
    // second sends its texts straight to it.
    kx_session_handle session = kx_start_preview(&live);
    ASSERT_NE(session, nullptr);

    using Start = kx_session_handle (*)(kx_device_handle, const char *);
    // Brings start calls with different parameters under one signature. The lambdas capture
    // nothing, so they convert to Start, and those for calls without a device ignore that
    // argument.
    struct StartCall
    {
        const char *name, *numberKey, *textKey;
        Start start;
    };
    const StartCall starts[] = {
        {"kx_start_preview", "channel", "stream type",
         [](kx_device_handle d, const char *json) {
             _preview_param_ p{};
             p.device = d;
             p.json = json;
             return kx_start_preview(&p);
         }},
        {"kx_search_record_by_month", "record type", "time",
         [](kx_device_handle d, const char *json) { return kx_search_record_by_month(d, json, nullptr, nullptr); }},
        {"kx_search_record_by_day", "count", "begin time",
         [](kx_device_handle d, const char *json) { return kx_search_record_by_day(d, json, nullptr, nullptr); }},
        {"kx_start_download_by_file", "index", "file name",
         [](kx_device_handle d, const char *json) { return kx_start_download_by_file(d, json, nullptr, nullptr); }},
        {"kx_start_download_by_time", "max single file size", "end time",
         [](kx_device_handle d, const char *json) { return kx_start_download_by_time(d, json, nullptr, nullptr); }},
        {"kx_start_remote_playback", "record type", "end time",
         [](kx_device_handle d, const char *json) {
             // Zeroed first, so that device and json are the only members set and the JSON is what
             // decides the outcome.
             remote_playback_param p{};
             p.device = d;
             p.json = json;
             return kx_start_remote_playback(&p);
         }},
        {"kx_start_local_playback", "cached decoded frame", "password",
         [](kx_device_handle, const char *json) {
             _local_playback_param_ p{};
             p.json = json;
             return kx_start_local_playback(&p);
         }},
        {"kx_start_convert_file", "source file", "target file",
         [](kx_device_handle, const char *json) { return kx_start_convert_file(json, nullptr, nullptr); }},
        {"kx_start_playback_thumbnails", "count", "file directory",
         [](kx_device_handle d, const char *json) { return kx_start_playback_thumbnails(d, json, nullptr, nullptr); }},
    };
    for (const StartCall &c : starts)
        for (const Hostile &h : hostileTexts(c.numberKey, c.textKey)) {
            SCOPED_TRACE(std::string(c.name) + ": " + h.why);
            // A null handle is the only sign of refusal, as these calls return no code. It also
            // leaves nothing to stop before the next text.
            EXPECT_EQ(c.start(device, h.text.c_str()), nullptr);
        }

    // numberKey is null for a call that reads only a text.
    struct SessionCall
    {
        const char *name, *numberKey, *textKey;
        int (*call)(kx_session_handle, const char *);
    };
    const SessionCall calls[] = {
        {"kx_switch_stream_type", nullptr, "stream type", kx_switch_stream_type},
        {"kx_start_record", "max single file size", "file name", kx_start_record},
        {"kx_manual_switch_record", "max single file size", "picture name", kx_manual_switch_record},
        {"kx_capture_picture", nullptr, "picture name", kx_capture_picture},
        {"kx_set_video_proportion", nullptr, "proportion", kx_set_video_proportion},
        {"kx_fisheye_mouse_control", "mouse x", "mouse flag", kx_fisheye_mouse_control},
        {"kx_fisheye_ptz_control", "speed", "operation", kx_fisheye_ptz_control},
    };
    // For a call without a number key the text key stands in, because a std::string must not be
    // built from a null pointer. The four number cases are then skipped, which leaves seven of the
    // eleven texts.
    for (const SessionCall &c : calls)
        for (const Hostile &h : hostileTexts(c.numberKey ? c.numberKey : c.textKey, c.textKey)) {
            // A number where only a text is read is no number case for this call.
            if (!c.numberKey && (h.text.find(":1e300") != std::string::npos ||
                                 h.text.find(":18446744073709551616") != std::string::npos ||
                                 h.text.find(":1.5") != std::string::npos || h.text.find(":\"12\"") != std::string::npos))
                continue;
            SCOPED_TRACE(std::string(c.name) + ": " + h.why);
            EXPECT_EQ(c.call(session, h.text.c_str()), KX_PARSE_JSON_ERROR);
        }
    // The preview still plays its main stream.
    EXPECT_EQ(kx_switch_stream_type(session, "{\"stream type\":\"main stream\"}"), KX_OK);
    // The session is stopped before its device is destroyed.
    EXPECT_EQ(kx_stop_preview(session), KX_OK);
    kx_destroy_device(device);
}

} // namespace
