// Remote tests: the request payload of each form as the device receives it, the answers as JSON, and
// every answer reaching the callback of the request that asked for it.
#include "CParamRemoteTest.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <kxcommon/TimeScale.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

using namespace kxwrap_test;

namespace {

// A WiFi entry of the 420 answer.
Bytes wifiEntry(const std::string &ssid, int32_t rssi)
{
    // The zero fill ends a text shorter than its field. A name of 36 characters fills its field
    // right up to byte 36 and has no zero byte; a longer one would run into the next text.
    Bytes e(236, 0);
    std::memcpy(e.data(), ssid.data(), ssid.size());
    std::memcpy(e.data() + 36, "00:11:22", 8);
    std::memcpy(e.data() + 68, "WPA2", 4);
    std::memcpy(e.data() + 196, &rssi, 4);
    return e;
}

// Collects the answers of requests that carry this object as their user pointer, so it has to
// outlive them. The mutex lets a test poll count() while answers arrive.
struct Received
{
    std::mutex lock;
    std::vector<std::pair<int, Json::Value>> answers;
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return answers.size();
    }
    static void on(int id, const char *json, void *user)
    {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->answers.emplace_back(id, parseJson(json));
    }
};

class RemoteTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bytes wifi = wifiEntry("home", -40);
        const Bytes second = wifiEntry("office-with-a-name-of-36-characters!", -71);
        wifi.insert(wifi.end(), second.begin(), second.end());
        // The 309 answer is the bytes 0, 0x32 and 1, read as HddNO 0, Process 50 and State 1; the
        // 420 answer is two entries back to back.
        device.writeStore("{\"raw\": {\"309/0\": \"003201\", \"420/0\": \"" + hexOf(wifi) + "\"}}");
        ASSERT_TRUE(device.start());
    }
    // The payload the device received for main type test.
    Bytes sent(uint32_t test)
    {
        // The last request of that number counts. An empty result means no request yet or one
        // without payload, written as "-", so callers wait for requests() first.
        const std::vector<std::string> lines = device.requests(test);
        if (lines.empty())
            return {};
        const std::string hex = lines.back().substr(lines.back().rfind(' ') + 1);
        return hex == "-" ? Bytes() : bytesOf(hex);
    }
    LoggedInDevice device;
};

TEST_F(RemoteTests, PayloadsAsTheDeviceReceivesThem)
{
    struct Case
    {
        uint32_t test;
        const char *request;
        size_t size;
        std::vector<std::pair<size_t, uint8_t>> bytes; // offset, value
    };
    // Numbers are little-endian: 2021 is 0x07E5, so E5 07, and channel 258 is 0x0102, so 02 01.
    // Forms 422, 329 and 334 begin with their own size. The 37-character HostName starts at byte 1
    // and is cut after 36, which leaves '5' at byte 36 and zero at 37. In 337, ReqSubType has a
    // single byte, so 258 keeps only its low part, 2.
    const Case cases[] = {
        {309, R"({"HddBitmap": 1})", 20, {{0, 1}, {4, 0}}},
        {710, R"({"startTime": "2021-07-05", "alarmType": 2, "channel": 258})", 24,
         {{0, 0xE5}, {1, 0x07}, {2, 7}, {3, 5}, {16, 2}, {20, 2}, {21, 1}}},
        {422, R"({"channel": -2})", 24, {{0, 24}, {4, 0xFE}, {7, 0xFF}}},
        {301, R"({"RecvEmail": "a", "Port": 465, "TestType": 3})", 308,
         {{2, 0xD1}, {3, 1}, {76, 'a'}, {164, 'a'}, {200, 0}, {236, 0}, {148, 3}}},
        {427, R"({"RecvEmail": "b", "username": "u"})", 1044, {{260, 'b'}, {532, 'b'}, {916, 'u'}}},
        {329, R"({"ChannelMask": 5, "ChannelMask_EX": [1, 2, 3, 4, 5, 6, 7, 8]})", 48,
         {{0, 48}, {4, 5}, {16, 1}, {44, 8}}},
        {334, R"({"mode": 1, "caption": "x", "EquipMaintain": 4, "MaintainRes": 9})", 144,
         {{0, 144}, {4, 1}, {8, 'x'}, {136, 4}, {137, 9}}},
        {302, R"({"HostName": "012345678901234567890123456789012345X"})", 252, {{1, '0'}, {36, '5'}, {37, 0}}},
        {303, "{}", 0, {}},
        {323, R"({"FtpIpAddr": "ftp", "FtpPort": 2121, "FtpLoginPwd": "pw"})", 128,
         {{0, 'f'}, {3, 0}, {36, 0x49}, {37, 0x08}, {40, 0}, {76, 'p'}, {77, 'w'}}},
        {337, R"({"ReqType": 2, "ReqSubType": 258})", 32, {{0, 2}, {1, 2}, {2, 0}}},
        {365, R"({"IP": "10.0.0.1"})", 72, {{0, 0}, {8, '1'}, {15, '1'}}},
        {421, R"({"ssid": "s", "pskValue": "k"})", 236, {{0, 's'}, {200, 'k'}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.test);
        ASSERT_EQ(kx_remote_test(device.handle(), c.test, c.request, nullptr, nullptr), KX_OK);
        // The call can return before the device has the request, so the payload is read only once
        // it shows up there.
        ASSERT_TRUE(kxtest::eventually([&] { return !device.requests(c.test).empty(); }));
        const Bytes payload = sent(c.test);
        ASSERT_EQ(payload.size(), c.size);
        for (const auto &b : c.bytes)
            EXPECT_EQ(payload[b.first], b.second) << "byte " << b.first;
    }
}

TEST_F(RemoteTests, AnswersReachTheirOwnCallbacks)
{
    // One recorder per request, with both requests sent before any wait, so an answer given to the
    // wrong callback would land in the wrong list.
    Received disk, wifi;
    ASSERT_EQ(kx_remote_test(device.handle(), 309, R"({"HddBitmap": 1})", Received::on, &disk), KX_OK);
    ASSERT_EQ(kx_remote_test(device.handle(), 420, "{}", Received::on, &wifi), KX_OK);
    // count() takes the lock after the answer was added, and no further answer is expected, so the
    // reads below go without it.
    ASSERT_TRUE(kxtest::eventually([&] { return disk.count() == 1 && wifi.count() == 1; }));
    EXPECT_EQ(disk.answers[0].first, 309);
    EXPECT_EQ(disk.answers[0].second, parseJson(R"({"HddNO": 0, "Process": 50, "State": 1})"));
    EXPECT_EQ(wifi.answers[0].first, 420);
    const Json::Value &w = wifi.answers[0].second;
    EXPECT_EQ(w["COUNT"], 2);
    EXPECT_EQ(w["DATA"][0]["ssid"], "home");
    EXPECT_EQ(w["DATA"][0]["rssi"], -40);
    EXPECT_EQ(w["DATA"][0]["security"], "WPA2");
    EXPECT_EQ(w["DATA"][1]["ssid"], "office-with-a-name-of-36-characters!") << "a full field has no zero byte";
    EXPECT_EQ(kxwrap::pendingRemoteTests(), 0u);
}

TEST_F(RemoteTests, RefusedRequests)
{
    struct Case
    {
        kx_device_handle device;
        uint32_t test;
        const char *request;
        int result;
    };
    // Wrong types at several depths, down to a text inside an array of objects. The last case has
    // valid JSON, so only the null device can refuse it.
    const Case cases[] = {
        {device.handle(), 309, "not json", KX_PARSE_JSON_ERROR},
        {device.handle(), 309, R"({"HddBitmap": "all"})", KX_PARSE_JSON_ERROR},
        {device.handle(), 365, R"({"IP": 5})", KX_PARSE_JSON_ERROR},
        {device.handle(), 436, R"({"subType": 1, "type": 1, "modeParam": [{"type": "x"}]})", KX_PARSE_JSON_ERROR},
        {nullptr, 309, "{}", KX_NULL_DEVICE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(kx_remote_test(c.device, c.test, c.request, nullptr, nullptr), c.result);
    }
    // A number with no request of its own sends an empty one; nothing waits for its answer.
    EXPECT_EQ(kx_remote_test(device.handle(), 304, "{}", Received::on, nullptr), KX_OK);
    // With subType 2 the number 436 goes out as an empty request too. The user pointer is null, so
    // Received::on could not survive an answer.
    EXPECT_EQ(kx_remote_test(device.handle(), 436, R"({"subType": 2})", Received::on, nullptr), KX_OK);
    // Both empty requests are counted under number 0. Without this wait, the list for 304 could be
    // empty just because nothing had arrived yet.
    ASSERT_TRUE(kxtest::eventually([&] { return device.requests(0).size() == 2; }));
    EXPECT_TRUE(device.requests(304).empty());
    EXPECT_EQ(kxwrap::pendingRemoteTests(), 0u);
}

// Requests leave the registry at their time-out (60 s for the mail test, which otherwise waits for
// reports until it is stopped); what still comes then reaches nobody, and nothing is reported.
TEST_F(RemoteTests, RequestsLeaveAtTheirTimeOut)
{
    // The destructor puts the divisor back even when an ASSERT leaves the test early, so later
    // tests keep their normal time-outs.
    struct Scale
    {
        Scale() { kxcommon::setTimeScaleDivisor(600); } // 60 s become 100 ms
        ~Scale() { kxcommon::setTimeScaleDivisor(1); }
    } scale;
    Received mail, disk;
    ASSERT_EQ(kx_remote_test(device.handle(), 301, R"({"RecvEmail": "a"})", Received::on, &mail), KX_OK);
    ASSERT_EQ(kx_remote_test(device.handle(), 413, R"({"RecvEmail": "b"})", Received::on, &mail), KX_OK);
    ASSERT_TRUE(kxtest::eventually(
        [&] { return device.requests(301).size() == 1 && device.requests(413).size() == 1; }));
    EXPECT_TRUE(kxtest::eventually([] { return kxwrap::pendingRemoteTests() == 0; }));
    EXPECT_EQ(mail.count(), 0u) << "a time-out is not reported";

    // Answered within its time, a request is answered as before.
    kxcommon::setTimeScaleDivisor(1);
    // With the divisor still at 600, this request could run out before its answer came.
    ASSERT_EQ(kx_remote_test(device.handle(), 309, R"({"HddBitmap": 1})", Received::on, &disk), KX_OK);
    ASSERT_TRUE(kxtest::eventually([&] { return disk.count() == 1; }));
}

TEST(RemoteTestAnswers, FormsReadWithinTheAnswer)
{
    // A short answer reads as zeros; records and texts never run past the bytes given.
    EXPECT_EQ(kxwrap::remoteTestAnswer(309, nullptr, 0), parseJson(R"({"HddNO": 0, "Process": 0, "State": 0})"));
    const Json::Value noWifi = kxwrap::remoteTestAnswer(420, nullptr, 0);
    EXPECT_EQ(noWifi["COUNT"].asInt(), 0);
    EXPECT_FALSE(noWifi.isMember("DATA"));
    // 300 bytes hold one entry of 236 and 64 bytes over, so the count is 1.
    const uint8_t notAll[300] = {};
    EXPECT_EQ(kxwrap::remoteTestAnswer(420, notAll, 300)["COUNT"].asInt(), 1) << "a partial entry is no entry";

    Bytes pir(600, 0);
    // The first four bytes give the record size, little-endian: 44 + 1 * 256 = 300. The flag sits
    // at byte 280 of a record, so the second one is at 300 + 280 = 580.
    pir[0] = 44, pir[1] = 1; // records of 300 bytes
    pir[280] = 1, pir[580] = 0;
    EXPECT_EQ(kxwrap::remoteTestAnswer(723, pir.data(), 600)["PirFlag"], parseJson("[1, 0]"));
    // A record size of zero has to give no records; used as a step or divisor it would never move
    // on or divide by zero.
    pir[0] = 0, pir[1] = 0;
    EXPECT_EQ(kxwrap::remoteTestAnswer(723, pir.data(), 600)["PirFlag"], parseJson("[]"));
    pir[0] = 0xFF, pir[1] = 0xFF, pir[2] = 0xFF, pir[3] = 0xFF;
    EXPECT_EQ(kxwrap::remoteTestAnswer(723, pir.data(), 600)["PirFlag"], parseJson("[]"));

    // Four bytes of number and twelve letters make the 16 bytes passed. The literal's own zero is
    // left out, so only the length ends the text.
    const char message[] = "\x05\x00\x00\x00unterminated";
    const Json::Value other = kxwrap::remoteTestAnswer(999, reinterpret_cast<const uint8_t *>(message), 16);
    EXPECT_EQ(other["RetVal"], 5);
    EXPECT_EQ(other["RetMsg"], "unterminated");

    // Signed and unsigned fields at their own positions: an answer of all one bits, with a text (and its
    // zero byte) written in.
    struct Case
    {
        uint32_t test;
        size_t textAt;
        const char *text;
        const char *answer;
    };
    // All ones read as -1 in a signed 32-bit field, 4294967295 in an unsigned one and 255 in an
    // unsigned byte. In 403 the text covers bytes 0 to 3 and ErrCode is still -1, so that field
    // lies elsewhere.
    const Case cases[] = {
        {321, 4, "ok", R"({"ErrCode": -1, "InfoFlag": -1, "RetMsg": "ok"})"},
        {337, 0, nullptr, R"({"MainType": 255, "SubType": 255, "RetValue": -1})"},
        {365, 0, nullptr, R"({"ipValid": 4294967295})"},
        {367, 0, nullptr, R"({"RetVal": -1})"},
        {403, 0, "abc", R"({"ErrCode": -1, "RetMsg": "abc"})"},
        {438, 0, nullptr, R"({"RetVal": 4294967295})"},
        {626, 0, nullptr, R"({"status": -1})"},
        {366, 0, nullptr, "{}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.test);
        // The zero byte copied with the text matters here: without it the text would run on into
        // the 0xFF bytes.
        Bytes answer(512, 0xFF);
        if (c.text)
            std::memcpy(answer.data() + c.textAt, c.text, std::strlen(c.text) + 1);
        // As written for the caller: a parsed number's signedness is the reader's, not the field's.
        EXPECT_EQ(kxwrap::remoteTestAnswer(c.test, answer.data(), uint32_t(answer.size())).toStyledString(),
                  parseJson(c.answer).toStyledString());
    }
    // A 64-bit little-endian value at byte 8. Only its fifth byte is set, so reading just the low
    // four would give 0. A double holds 2^32 exactly.
    uint8_t band[24] = {};
    band[8] = 0, band[9] = 0, band[10] = 0, band[11] = 0, band[12] = 1; // 2^32
    EXPECT_EQ(kxwrap::remoteTestAnswer(425, band, 24)["TotalBandWidth"].asDouble(), 4294967296.0);
}

} // namespace
