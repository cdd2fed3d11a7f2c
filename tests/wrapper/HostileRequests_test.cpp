// The hostile-JSON table against the request calls: each answers its refusal and sends nothing.
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxwrap_test;

namespace {

// Crosses a table of bad request texts with a table of calls and expects KX_PARSE_JSON_ERROR from
// each pair that applies. The texts are built anew for each call, because a value of the wrong
// type only tests something when it sits under a key that call reads. One logged-in device serves
// the whole run. Its request log is read once at the end, so a request of a listed main type fails
// the test even if the call returned the right code.
struct Hostile
{
    const char *why;
    std::string text;
    // True for the rows that put a bad value under numberKey, which the test skips for a call that
    // reads no number.
    bool aboutNumbers;
};

// With numberKey "channel" the fifth text is {"channel":"12"}. 2^64 is one more than an unsigned
// 64-bit integer can hold, and 1e300 is valid JSON far beyond every integer type.
std::vector<Hostile> hostileTexts(const std::string &numberKey, const std::string &textKey)
{
    return {
        {"not JSON", "{\"a\":", false},
        {"an array", "[1,2]", false},
        {"a bare number", "7", false},
        {"100,000 nested brackets", std::string(100000, '[') + std::string(100000, ']'), false},
        {"text for a number", "{\"" + numberKey + "\":\"12\"}", true},
        {"1e300 for a number", "{\"" + numberKey + "\":1e300}", true},
        {"2^64 for a number", "{\"" + numberKey + "\":18446744073709551616}", true},
        {"a fraction", "{\"" + numberKey + "\":1.5}", true},
        {"an object for a text", "{\"" + textKey + "\":{\"x\":1}}", false},
        {"an array for a text", "{\"" + textKey + "\":[\"x\"]}", false},
    };
}

TEST(HostileRequests, EachCallRefusesAndSendsNothing)
{
    LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    const kx_device_handle d = device.handle();
    char buffer[256];
    using Call = std::function<int(const char *)>;
    // Turns a null session handle into the parse error code, so calls that return a handle fit the
    // int result of Call. It shows that no session was opened, not which error was reported.
    auto session = [](kx_session_handle s) { return s ? KX_OK : KX_PARSE_JSON_ERROR; };
    struct Case
    {
        const char *name;
        Call call;
        const char *numberKey; // "" when the call reads no number
        const char *textKey;
    };
    const Case cases[] = {
        {"query_param", [&](const char *j) { return kx_query_param(d, j, buffer, sizeof buffer); }, "message", "data"},
        {"set_param", [&](const char *j) { return kx_set_param(d, j, "[]"); }, "type", "message"},
        {"remote_test 309", [&](const char *j) { return kx_remote_test(d, 309, j, nullptr, nullptr); }, "HddBitmap",
         "HddBitmap"},
        {"remote_test 365", [&](const char *j) { return kx_remote_test(d, 365, j, nullptr, nullptr); }, "", "IP"},
        {"ptz_control", [&](const char *j) { return kx_ptz_control(d, j); }, "channel", "operation"},
        {"new_ptz_control", [&](const char *j) { return kx_new_ptz_control(d, j); }, "channel", "ptz type"},
        {"capture_picture_from_device", [&](const char *j) { return kx_capture_picture_from_device(d, j); },
         "channel", "picture name"},
        {"search_device", [&](const char *j) { return kx_search_device(j, nullptr, nullptr); }, "", "start ip"},
        {"modify_device", [&](const char *j) { return kx_modify_device(j); }, "media port", "netmask"},
        {"start_upgrade", [&](const char *j) { return session(kx_start_upgrade(d, j, nullptr, nullptr)); },
         "sleep time", "file name"},
        {"start_talk_to_channel",
         [&](const char *j) { return session(kx_start_talk_to_channel(d, j, nullptr, nullptr)); }, "channel",
         "talk mode"},
    };
    for (const Case &c : cases)
        for (const Hostile &h : hostileTexts(c.numberKey, c.textKey)) {
            // An empty numberKey starts with the terminating zero, so such a call gets six of the
            // ten texts.
            if (h.aboutNumbers && !*c.numberKey)
                continue;
            SCOPED_TRACE(std::string(c.name) + ": " + h.why);
            EXPECT_EQ(c.call(h.text.c_str()), KX_PARSE_JSON_ERROR);
        }
    for (uint32_t main : {101u, 211u, 216u, 309u, 365u})
        EXPECT_TRUE(device.requests(main).empty()) << "main type " << main << " was sent";
}

} // namespace
