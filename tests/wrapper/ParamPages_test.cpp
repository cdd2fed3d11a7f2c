// Parameter pages against devsim's parameter store: the request codes, the colour page's channel forms,
// the JSON pass-through page with its asynchronous save, and each device keeping its own page objects.
#include "ParamPageTable.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>

using namespace kxwrap_test;

namespace {

// A colour element with every byte its own value, so a field read from the wrong offset shows.
Bytes colourElement(uint8_t seed)
{
    // The value of byte i is seed + i kept to 8 bits, so a test can name the byte behind a field:
    // with seed 10, Brightness 19 can only be byte 9. With seed 150, byte 110 less than a full
    // turn on wraps past 255 to low values.
    Bytes e(96);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(seed + i);
    // Bytes 0 to 3 hold 96, low byte first, which is the element's own length.
    e[0] = 96;
    e[1] = e[2] = e[3] = 0;
    // The times replace the running pattern because it gives no clock values: with seed 10, byte
    // 88 would be 98, which is no hour.
    e[88] = 6, e[89] = 15, e[90] = 30; // sunrise 06:15:30
    e[92] = 19, e[93] = 45, e[94] = 5; // sunset 19:45:05
    return e;
}

// Each channel's colour element has a seed of its own, so values read from another channel show.
uint8_t seedOf(int channel)
{
    // Neighbouring channels lie 40 apart, and the sum is cut to 8 bits: channel 2 gives 90,
    // channel 3 gives 130, and channel 40 gives 1610, kept as 74. Expected values elsewhere need
    // the same uint8_t cast.
    return uint8_t(10 + 40 * channel);
}

// The position in the list is the channel number, and storeWith keeps that order, so a channel's
// element can always be worked out again from seedOf alone.
std::vector<Bytes> channelColours(int channels)
{
    std::vector<Bytes> elements;
    for (int channel = 0; channel < channels; ++channel)
        elements.push_back(colourElement(seedOf(channel)));
    return elements;
}

// Joins the elements as quoted hex strings for the inside of a JSON array. An empty list gives an
// empty string, which still makes a valid empty array in storeWith.
std::string hexList(const std::vector<Bytes> &elements)
{
    std::string list;
    for (const Bytes &e : elements)
        list += (list.empty() ? "\"" : ", \"") + hexOf(e) + "\"";
    return list;
}

// Page 508 with one element per channel, in channel order.
std::string storeWith(const std::vector<Bytes> &elements, const Bytes &defaults)
{
    // The defaults hold a single element whatever the number of channels. Net is the page the JSON
    // tests read and save; its Mtu of 1500 is the value they compare against when a save must not
    // have arrived.
    return "{\"params\": {\"508\": {\"struct\": \"04000000\", \"elements\": [" + hexList(elements) +
           "]}}, \"defaults\": {\"508\": {\"struct\": \"04000000\", \"elements\": [" + hexList({defaults}) +
           "]}}, \"pages\": {\"Net\": {\"Dhcp\": 1, \"Mtu\": 1500}}}";
}

// The empty indentation makes jsoncpp write the value on one line, with no line breaks or padding.
std::string writePage(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The colour element devsim holds now for a channel.
Bytes storedColour(const LoggedInDevice &device, int channel = 0)
{
    // The store is fetched anew at each call, so a copy taken before a save can be compared with
    // one taken after it.
    return bytesOf(device.store()["params"]["508"]["elements"][channel].asString());
}

// The element of the last colour save as the wrapper sent it (the device acts on the restore byte and does not
// store it); a one-channel save sends one element, last in the payload.
Bytes lastSentColour(const LoggedInDevice &device)
{
    // Each recorded request is a line with the code 216, the page and the payload in hex. An empty
    // result means that there was no save, that the last one was for another page, or that its
    // payload was under 96 bytes. Callers check the size before they index it.
    const std::vector<std::string> sets = device.requests(216);
    if (sets.empty() || sets.back().rfind("216 508 ", 0) != 0)
        return {};
    const Bytes payload = bytesOf(sets.back().substr(std::strlen("216 508 ")));
    return payload.size() < 96 ? Bytes{} : Bytes(payload.end() - 96, payload.end());
}

// Returns the answer text, or an empty string when the call fails, with the code in result either
// way. The buffer is filled with '#' rather than zeros, so the end of the text has to come from
// the wrapper's own terminator.
std::string query(kx_device_handle device, const std::string &request, int *result, int size = 4096)
{
    std::vector<char> buffer(size_t(size), '#');
    *result = kx_query_param(device, request.c_str(), buffer.data(), size);
    return *result == KX_OK ? std::string(buffer.data()) : std::string();
}

// Fixture with one simulated device per test. Nothing is started until givenDevice runs, so a test
// can first take paths from the device and turn them into start arguments.
class ParamPages : public ::testing::Test
{
protected:
    // Writes the store before the start, so the device comes up with known elements. The extra
    // strings are passed to start as arguments. It returns void because gtest's ASSERT macros need
    // that; a failed ASSERT leaves only this helper, not the test that called it.
    void givenDevice(std::vector<std::string> extra = {}, int channels = kChannels)
    {
        device.writeStore(storeWith(channelColours(channels), colourElement(100)));
        ASSERT_TRUE(device.start(extra));
    }
    static constexpr int kChannels = 4;
    LoggedInDevice device;
};

// A type below the channel count answers one object, 1000 an array of all channels and 1200 the
// defaults. The table at the end holds types and texts that must be refused, each with its own
// result code.
TEST_F(ParamPages, QueryCodesReachTheirOperations)
{
    givenDevice();
    int r = 0;
    const Json::Value all = parseJson(query(device.handle(), R"({"message": 508, "type": 1000})", &r));
    ASSERT_EQ(r, KX_OK);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int channel = 0; channel < kChannels; ++channel)
        EXPECT_EQ(all[channel]["Brightness"], uint8_t(seedOf(channel) + 9)) << "channel " << channel;
    // Channel 0 has seed 10, so each number gives its byte away: 18 is byte 8, 23 is byte 13, 26
    // is byte 16 and 31 is byte 21.
    EXPECT_EQ(all[0]["Chroma"], 18);
    EXPECT_EQ(all[0]["Brightness"], 19);
    EXPECT_EQ(all[0]["Sharpness"], 23);
    EXPECT_EQ(all[0]["Gamma"], 26);
    EXPECT_EQ(all[0]["Sharpness2"], 31);
    // The rule is four bits inside byte 14, above the two bits of ColorMode. Byte 14 is 24 here,
    // so the shift gives 6 and the mask leaves it at 6.
    EXPECT_EQ(all[0]["DisplayRule"], (24 >> 2) & 15);
    EXPECT_EQ(all[0]["SunRiseTime"]["Second"], 30);
    EXPECT_EQ(all[0]["SunSetTime"]["Hour"], 19);
    EXPECT_FALSE(all[0].isMember("ch"));

    const Json::Value defaults = parseJson(query(device.handle(), R"({"message": 508, "type": 1200})", &r));
    ASSERT_EQ(r, KX_OK);
    // The defaults were built with seed 100, so byte 9 is 109; channel 0's current value would be
    // 19.
    EXPECT_EQ(defaults[0]["Brightness"], 109);

    // Each channel's own element, whichever was asked before.
    for (int channel : {3, 0, 2, 1}) {
        SCOPED_TRACE(channel);
        const std::string request = R"({"message": 508, "type": )" + std::to_string(channel) + "}";
        const Json::Value one = parseJson(query(device.handle(), request, &r));
        ASSERT_EQ(r, KX_OK);
        // One channel comes back as a bare object, not as an array with one entry.
        EXPECT_TRUE(one.isObject());
        EXPECT_EQ(one["contrast"], uint8_t(seedOf(channel) + 10));
        EXPECT_EQ(one["ColorMode"], (seedOf(channel) + 14) & 3);
        EXPECT_TRUE(one.isMember("sound"));
    }

    struct Case
    {
        const char *request;
        int result;
    };
    const Case cases[] = {
        {R"({"message": 508, "type": 900})", KX_FAILED},   // no query shaped by text
        {R"({"message": 508, "type": 1300})", KX_FAILED},  // no second form
        {R"({"message": 508, "type": 1100})", KX_FAILED},
        {R"({"message": 508, "type": 400})", KX_FAILED},   // by type: no page has it
        {R"({"message": 508, "type": 255})", KX_FAILED},   // between channels and types
        {R"({"message": 508, "type": 4})", KX_FAILED},     // a channel the device does not have
        {R"({"message": 508, "type": -1})", KX_FAILED},
        {R"({"message": 999, "type": 1000})", KX_NO_PARAM_PAGE},
        {R"({"message": "508", "type": 1000})", KX_PARSE_JSON_ERROR},
        {R"({"message": 508, "type": 1000, "data": 5})", KX_PARSE_JSON_ERROR},
        {"not json", KX_PARSE_JSON_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        query(device.handle(), c.request, &r);
        EXPECT_EQ(r, c.result);
    }
    char buffer[8];
    // The null device is what gets reported, although 8 bytes would also be too few for a page.
    EXPECT_EQ(kx_query_param(nullptr, R"({"message": 508, "type": 1000})", buffer, 8), KX_NULL_DEVICE);
}

TEST_F(ParamPages, AnswerFitsOnlyAByteShorterThanTheBuffer)
{
    givenDevice();
    int r = 0;
    const std::string text = query(device.handle(), R"({"message": 508, "type": 1000})", &r);
    ASSERT_EQ(r, KX_OK);
    ASSERT_EQ(text.back(), '\n');
    // The extra byte is for the terminator: a text of n characters needs a buffer of n + 1.
    const int exact = int(text.size()) + 1;
    EXPECT_EQ(query(device.handle(), R"({"message": 508, "type": 1000})", &r, exact), text);
    EXPECT_EQ(r, KX_OK);
    std::vector<char> buffer(text.size(), '#');
    EXPECT_EQ(kx_query_param(device.handle(), R"({"message": 508, "type": 1000})", buffer.data(),
                             int(buffer.size())),
              KX_BUFFER_TOO_SMALL);
    // A refused answer must leave the buffer as it was, with no cut-off text in it, so every '#'
    // is still there.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(text.size(), '#'));
}

// Every channel but the saved one keeps its element, and a one-channel query reads each channel's own.
void expectOthersKept(const LoggedInDevice &device, int channels, int saved)
{
    // Compares the stored 96 bytes first and then what a query returns, so a mix-up in the device
    // and one in the wrapper show up apart. It expects the original seeds, so it has to run before
    // a second channel is saved.
    int r = 0;
    for (int channel = 0; channel < channels; ++channel) {
        if (channel == saved)
            continue;
        SCOPED_TRACE(channel);
        EXPECT_EQ(storedColour(device, channel), colourElement(seedOf(channel)));
        const std::string request = R"({"message": 508, "type": )" + std::to_string(channel) + "}";
        const Json::Value back = parseJson(query(device.handle(), request, &r));
        ASSERT_EQ(r, KX_OK);
        EXPECT_EQ(back["Brightness"], uint8_t(seedOf(channel) + 9));
    }
}

TEST_F(ParamPages, SaveOneChangesOnlyItsSettingAndTheTimes)
{
    // 41 channels: channel 40's selector is not a bit.
    constexpr int kMany = 41;
    givenDevice({}, kMany);
    // The seed of channel 2 is 90, so its sunrise seconds are 30 and its sunset hour 19, the two
    // values the save below has to leave alone.
    const Bytes before = colourElement(seedOf(2));
    // Channel 3 read last; channel 2 not queried before: the save reads its own element first.
    int r = 0;
    query(device.handle(), R"({"message": 508, "type": 3})", &r);
    ASSERT_EQ(r, KX_OK);
    // The key names the one setting to save, here the brightness. The times go along with it, and
    // a part that the text leaves out, such as the seconds, keeps its old value.
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 2})",
                           R"({"key": 1, "Brightness": 300, "SunRiseTime": {"Hour": 7, "Minute": 5}})"),
              KX_OK);
    // Bytes 4 to 7 are the channel selector and byte 12 the restore flag. The save sets both
    // itself, so they are not compared with the old element.
    Bytes sent = storedColour(device, 2);
    ASSERT_EQ(sent.size(), 96u);
    EXPECT_EQ(sent[9], 44) << "the low 8 bits of 300";
    EXPECT_EQ(sent[4], 4) << "channel 2's selector bit";
    EXPECT_EQ(sent[12], 0) << "restore flag cleared";
    EXPECT_EQ(sent[88], 7);
    EXPECT_EQ(sent[89], 5);
    EXPECT_EQ(sent[90], before[90]) << "seconds are kept";
    EXPECT_EQ(sent[92], before[92]) << "a save without the sunset keeps it";
    // These bytes show whose element was sent: byte 8 is 98 in channel 2's element and 138 in
    // channel 3's, the one read just before.
    for (size_t i : {8, 10, 11, 13, 14, 15, 16, 17, 22, 50, 87})
        EXPECT_EQ(sent[i], before[i]) << "byte " << i;

    const Json::Value back = parseJson(query(device.handle(), R"({"message": 508, "type": 2})", &r));
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(back["Brightness"], 44);
    expectOthersKept(device, kMany, 2);
    // The helper's last query was for channel 40, so this also shows that reading other channels
    // after a save does not write anything.
    EXPECT_EQ(storedColour(device, 2), sent) << "reading the others changed nothing";

    // Channel 40's selector, restore defaults, and the load-balancing bits of the mode word.
    const Bytes before40 = colourElement(seedOf(40));
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 40})", R"({"key": 6})"), KX_OK);
    sent = lastSentColour(device);
    ASSERT_EQ(sent.size(), 96u);
    // The four bytes are put together low byte first. The low half of the result, 0x0028, is
    // channel 40, where channel 2 had the single bit 4. The cast keeps the shift by 24 out of the
    // sign bit of an int.
    EXPECT_EQ(sent[4] | sent[5] << 8 | sent[6] << 16 | uint32_t(sent[7]) << 24, 0xFFFF0028u);
    EXPECT_EQ(sent[12], 1);
    EXPECT_EQ(storedColour(device, 40)[12], 0) << "the device acts on the restore and does not keep it";
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 40})",
                           R"({"key": 8, "LoadBalancing": 7})"),
              KX_OK);
    sent = storedColour(device, 40);
    EXPECT_EQ(sent[12], 0);
    // Only two bits are the setting's, so 7 is cut to 3 and the rest of the byte stays: 89 becomes
    // 88 with those bits cleared, then 91.
    EXPECT_EQ(sent[15], (before40[15] & ~3) | 3);
    EXPECT_EQ(sent[14], before40[14]);
    EXPECT_EQ(storedColour(device, 2)[9], 44) << "channel 2 keeps its save";
    EXPECT_EQ(storedColour(device, 39), colourElement(seedOf(39)));
    // Channels count from 0, so 41 is the first number past the end of 41 channels.
    EXPECT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 41})", R"({"key": 1, "Brightness": 1})"),
              KX_FAILED)
        << "no channel 41 to save";
}

TEST_F(ParamPages, SaveAllWritesTheQueriedElementsBack)
{
    givenDevice();
    int r = 0;
    // The query comes first because the save lays the array's values over the elements that were
    // read; the answer is edited and handed back in the same shape.
    Json::Value all = parseJson(query(device.handle(), R"({"message": 508, "type": 1000})", &r));
    ASSERT_EQ(r, KX_OK);
    all[1]["saturation"] = 77;
    all[1]["SunSetTime"]["Minute"] = 1;
    all.append(all[1]); // an entry past the queried elements has nowhere to go
    // The array now has five entries for four elements. The save still succeeds, and the element
    // count checked below stays at 4.
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 2000})", writePage(all).c_str()),
              KX_OK);
    const Bytes sent = storedColour(device, 1);
    EXPECT_EQ(device.store()["params"]["508"]["elements"].size(), unsigned(kChannels));
    EXPECT_EQ(sent[11], 77);
    EXPECT_EQ(sent[93], 1);
    EXPECT_EQ(sent[14], colourElement(seedOf(1))[14]) << "the mode word is not the save's";
    for (int channel : {0, 2, 3})
        EXPECT_EQ(storedColour(device, channel), colourElement(seedOf(channel))) << "channel " << channel;

    struct Case
    {
        const char *request;
        const char *data;
        int result;
    };
    const Case cases[] = {
        {R"({"message": 508, "type": 2000})", "null", KX_FAILED},
        {R"({"message": 508, "type": 2000})", "[{\"Brightness\": \"high\"}]", KX_FAILED},
        {R"({"message": 508, "type": 2000})", "not json", KX_FAILED},
        {R"({"message": 508, "type": 800})", "{}", KX_OK}, // no password on this page: nothing done
        {R"({"message": 508, "type": 3000})", "[]", KX_FAILED},
        {R"({"message": 999, "type": 2000})", "[]", KX_NO_PARAM_PAGE},
        {R"({"message": 508})", "[]", KX_FAILED}, // channel 0, but an array names no setting
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.request) + c.data);
        EXPECT_EQ(kx_set_param(device.handle(), c.request, c.data), c.result);
    }
    // Channel 1 still holds the 77 and the changed minute from the good save, which neither the
    // failed calls nor the password call may disturb.
    EXPECT_EQ(storedColour(device, 1), sent) << "no failed save reached the device";
}

TEST_F(ParamPages, RefusedUserGivesNoRightOnBothCalls)
{
    // The argument makes devsim answer page 508 with result 50, which has to come out as
    // KX_NO_RIGHT from a query of all channels, a query of one and a save.
    givenDevice({"--param-result", "508=50"});
    int r = 0;
    query(device.handle(), R"({"message": 508, "type": 1000})", &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    query(device.handle(), R"({"message": 508, "type": 0})", &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    EXPECT_EQ(kx_set_param(device.handle(), R"({"message": 508, "type": 0})", R"({"key": 1})"), KX_NO_RIGHT);
}

// Guards g_web, which onWeb fills while a test is still polling it. The list is shared by all
// tests, so each one clears it before it counts messages.
std::mutex g_webLock;
std::vector<std::pair<int, Json::Value>> g_web;
void onWeb(int id, const char *json, void *user)
{
    // A null text is stored as a JSON null, which jsoncpp turns into an object when "to" is set.
    // The number behind user tells which registration was called, and it is read at every message,
    // so it has to outlive them.
    std::lock_guard<std::mutex> guard(g_webLock);
    Json::Value v = parseJson(json ? json : "null");
    v["to"] = *static_cast<int *>(user);
    g_web.emplace_back(id, v);
}

TEST_F(ParamPages, JsonPagePassesTextBothWays)
{
    givenDevice();
    int r = 0;
    const Json::Value got =
        parseJson(query(device.handle(), R"({"message": 429, "type": 900, "data": "{\"msgType\": \"getNet\"}"})", &r));
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(got["data"]["Mtu"], 1500);
    for (const char *request : {R"({"message": 429, "type": 900})", R"({"message": 429, "type": 900, "data": "x{"})",
                                R"({"message": 429, "type": 1000})"}) {
        SCOPED_TRACE(request);
        query(device.handle(), request, &r);
        EXPECT_EQ(r, KX_FAILED);
    }
    EXPECT_EQ(device.requests(429).size(), 1u) << "only the good query reached the device";

    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 429, "type": 2000})",
                           R"({"msgType": "setNet", "Async": false, "data": {"Mtu": 1400}})"),
              KX_OK);
    // With Async false the call returns after the answer, so the store can be read at once without
    // polling.
    EXPECT_EQ(device.store()["pages"]["Net"]["Mtu"], 1400);
}

TEST_F(ParamPages, AsyncSaveAnswersAsMessage35)
{
    givenDevice();
    int who = 1;
    cms_register_callback_param cms{onWeb, &who};
    ASSERT_EQ(kx_cms_register_callback(device.handle(), &cms), KX_OK);
    {
        // The guard has a block of its own: onWeb needs the same lock, and so does the polling
        // below, which would otherwise lock a mutex this thread already holds.
        std::lock_guard<std::mutex> guard(g_webLock);
        g_web.clear();
    }
    EXPECT_EQ(kx_set_param(device.handle(), R"({"message": 429, "type": 2000})",
                           R"({"msgType": "setNet", "Async": true, "data": {"Mtu": 1280}})"),
              KX_FAILED)
        << "the outcome follows as a message";
    ASSERT_TRUE(kxtest::eventually([] {
        std::lock_guard<std::mutex> guard(g_webLock);
        return !g_web.empty();
    }));
    std::lock_guard<std::mutex> guard(g_webLock);
    EXPECT_EQ(g_web[0].first, 35);
    EXPECT_EQ(g_web[0].second["Page"], 429);
    EXPECT_EQ(g_web[0].second["ParamData"]["msgType"], "setNet");
    // jsoncpp compares types as well as values, so a missing result, which is null, would not pass
    // as 0.
    EXPECT_EQ(g_web[0].second["ParamData"]["result"], Json::Value(0));
    EXPECT_EQ(device.store()["pages"]["Net"]["Mtu"], 1280);
}

std::mutex g_asyncLock;
std::vector<std::string> g_async;
void onAsync(const void *data, uint32_t length, void *user, uint32_t)
{
    // The text is taken by its length, without relying on a terminator. It is stored before the
    // counter goes up, both under one lock, so a test that sees the count can read its text from
    // g_async.back().
    std::lock_guard<std::mutex> guard(g_asyncLock);
    g_async.emplace_back(static_cast<const char *>(data), length);
    ++*static_cast<int *>(user);
}

// Returns a copy made under the lock, so a test can look through the messages while onWeb goes on
// adding more.
std::vector<std::pair<int, Json::Value>> webMessages()
{
    std::lock_guard<std::mutex> guard(g_webLock);
    return g_web;
}

// Waits for at least count messages since the last clear, not for new ones, so a caller that loops
// has to raise the number each time.
bool webMessageCount(size_t count)
{
    return kxtest::eventually([count] { return webMessages().size() >= count; });
}

void listenToWeb(kx_device_handle device, int *who)
{
    // The block is static so that it stays in place after this function returns. The next call
    // overwrites it, so it serves one listener at a time.
    static cms_register_callback_param cms;
    cms = cms_register_callback_param{onWeb, who};
    kx_cms_register_callback(device, &cms);
    std::lock_guard<std::mutex> guard(g_webLock);
    g_web.clear();
}

// The JSON texts of the page's requests devsim has read, in order.
std::vector<Json::Value> jsonRequests(const LoggedInDevice &device)
{
    std::vector<Json::Value> texts;
    for (const std::string &line : device.requests(429)) {
        // The payload is the hex after the last space of the line; it is turned back into bytes
        // and then parsed as text.
        const Bytes bytes = bytesOf(line.substr(line.rfind(' ') + 1));
        texts.push_back(parseJson(std::string(bytes.begin(), bytes.end())));
    }
    return texts;
}

// An asynchronous JSON query that a devsim started with --json-hold keeps unanswered, and with it everything
// sent on the connection after it, until the hold file exists; answers counts its answer.
void *holdConnection(kx_device_handle device, int *answers)
{
    // The query block only points at this text, and the query is still open when the function
    // returns, so the text is static. The caller owns the returned handle and ends it with
    // kx_stop_async_json; null means the query did not start.
    static const std::string get = R"({"msgType": "getNet"})";
    async_query_json_param query{429, get.data(), uint32_t(get.size()), onAsync, answers, 1};
    return kx_start_async_query_json(device, &query);
}

// An asynchronous save sent behind a held query stays unanswered until the test lets the query go.
TEST_F(ParamPages, PendingAsyncSaveRefusesLaterSavesUntilItsAnswer)
{
    const std::string release = device.path("release");
    givenDevice({"--json-hold", release});
    int who = 1;
    listenToWeb(device.handle(), &who);
    int held = 0;
    void *heldQuery = holdConnection(device.handle(), &held);
    ASSERT_NE(heldQuery, nullptr);

    const char *request = R"({"message": 429, "type": 2000})";
    EXPECT_EQ(kx_set_param(device.handle(), request, R"({"msgType": "setNet", "Async": true, "data": {"Mtu": 1280}})"),
              KX_FAILED)
        << "started: its outcome follows as a message";
    // Synchronous, it would wait for the held connection; refused, it returns at once and sends nothing.
    EXPECT_EQ(kx_set_param(device.handle(), request, R"({"msgType": "setNet", "data": {"Mtu": 1000}})"), KX_FAILED);
    EXPECT_EQ(kx_set_param(device.handle(), request, R"({"msgType": "setNet", "Async": true, "data": {"Mtu": 900}})"),
              KX_FAILED);
    EXPECT_TRUE(webMessages().empty());

    // The temporary stream creates the file and closes it at the end of the statement, which lets
    // the held answer go, and the save's answer after it.
    std::ofstream(release).put('1');
    ASSERT_TRUE(webMessageCount(1));
    const std::vector<std::pair<int, Json::Value>> web = webMessages();
    EXPECT_EQ(web[0].first, 35);
    EXPECT_EQ(web[0].second["Page"], 429);
    EXPECT_EQ(web[0].second["ParamData"]["msgType"], "setNet");
    EXPECT_EQ(web[0].second["ParamData"]["result"], Json::Value(0));
    EXPECT_EQ(device.store()["pages"]["Net"]["Mtu"], 1280);
    std::vector<Json::Value> sent = jsonRequests(device);
    // Started and refused saves both return KX_FAILED, so the requests devsim has read are what
    // tells them apart: the values 1000 and 900 must not be among them.
    ASSERT_EQ(sent.size(), 2u) << "the held query and the first save only";
    EXPECT_EQ(sent[1]["data"]["Mtu"], 1280);

    // The answer released the page: the next save goes through.
    EXPECT_EQ(kx_set_param(device.handle(), request, R"({"msgType": "setNet", "data": {"Mtu": 1000}})"), KX_OK);
    EXPECT_EQ(device.store()["pages"]["Net"]["Mtu"], 1000);
    EXPECT_EQ(jsonRequests(device).size(), 3u);
    EXPECT_EQ(webMessages().size(), 1u) << "a synchronous save sends no message";
    EXPECT_EQ(kx_stop_async_json(device.handle(), heldQuery), KX_OK);
}

// A device answer that is no JSON text still reaches the web pages, and it ends the pending save too.
TEST_F(ParamPages, AsyncSaveAnswerWithoutJsonSaysSo)
{
    givenDevice({"--param-result", "429=5"});
    int who = 1;
    listenToWeb(device.handle(), &who);
    const char *request = R"({"message": 429, "type": 2000})";
    const char *save = R"({"msgType": "setNet", "Async": true, "data": {"Mtu": 1280}})";
    // The second round shows that the first answer ended the pending save. A refused save would
    // return KX_FAILED too but bring no message, and the wait for a second one would fail.
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(kx_set_param(device.handle(), request, save), KX_FAILED);
        ASSERT_TRUE(webMessageCount(round));
        const Json::Value message = webMessages().back().second;
        EXPECT_EQ(message["ParamData"], "JsonPage json parse err.");
        EXPECT_EQ(message["Page"], 429);
    }
    EXPECT_EQ(device.store()["pages"]["Net"]["Mtu"], 1500);
}

// Two devices alternating on one page: a save sends only what its own device's query read, and an
// asynchronous save reports to its own device.
TEST(ParamPagesPerDevice, EachDeviceKeepsItsOwnValues)
{
    LoggedInDevice a, b;
    a.writeStore(storeWith({colourElement(10)}, colourElement(10)));
    b.writeStore(storeWith({colourElement(150)}, colourElement(150)));
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    int r = 0;
    Json::Value fromA = parseJson(query(a.handle(), R"({"message": 508, "type": 1000})", &r));
    ASSERT_EQ(r, KX_OK);
    // B is read between A's query and A's save, so a page shared by both would now hold B's
    // element. Byte 50 is 60 in A's element and 200 in B's.
    query(b.handle(), R"({"message": 508, "type": 1000})", &r);
    ASSERT_EQ(r, KX_OK);
    fromA[0]["Gamma"] = 3;
    ASSERT_EQ(kx_set_param(a.handle(), R"({"message": 508, "type": 2000})", writePage(fromA).c_str()), KX_OK);
    Bytes expected = colourElement(10);
    expected[16] = 3;
    EXPECT_EQ(storedColour(a), expected) << "A's untouched bytes are A's";
    EXPECT_EQ(storedColour(b), colourElement(150));

    int whoA = 1, whoB = 2;
    cms_register_callback_param cmsA{onWeb, &whoA}, cmsB{onWeb, &whoB};
    kx_cms_register_callback(a.handle(), &cmsA);
    kx_cms_register_callback(b.handle(), &cmsB);
    {
        std::lock_guard<std::mutex> guard(g_webLock);
        g_web.clear();
    }
    EXPECT_EQ(kx_set_param(b.handle(), R"({"message": 429, "type": 2000})",
                           R"({"msgType": "setNet", "Async": true, "data": {}})"),
              KX_FAILED);
    ASSERT_TRUE(kxtest::eventually([] {
        std::lock_guard<std::mutex> guard(g_webLock);
        return !g_web.empty();
    }));
    std::lock_guard<std::mutex> guard(g_webLock);
    ASSERT_EQ(g_web.size(), 1u);
    // The 2 is whoB: the save went to B, so only B's registration may be called, although A has
    // the same function registered.
    EXPECT_EQ(g_web[0].second["to"], 2);

    EXPECT_EQ(kxwrap::paramPageCount(), 3u) << "508 of each device, 429 of B";
    kx_sdk_wrapper_uninit(nullptr);
    // The uninit call drops the pages of both devices while the two are still in scope.
    EXPECT_EQ(kxwrap::paramPageCount(), 0u);
}

// The pending save is the device's own: a device whose asynchronous save waits blocks no other device's saves.
TEST(ParamPagesPerDevice, PendingSaveHoldsOnlyItsDevice)
{
    LoggedInDevice held, free;
    const std::string release = held.path("release");
    for (LoggedInDevice *device : {&held, &free})
        device->writeStore(storeWith({colourElement(10)}, colourElement(10)));
    ASSERT_TRUE(held.start({"--json-hold", release}));
    ASSERT_TRUE(free.start());
    int answers = 0;
    void *heldQuery = holdConnection(held.handle(), &answers);
    ASSERT_NE(heldQuery, nullptr);
    const char *request = R"({"message": 429, "type": 2000})";
    EXPECT_EQ(kx_set_param(held.handle(), request, R"({"msgType": "setNet", "Async": true, "data": {"Mtu": 1280}})"),
              KX_FAILED);
    // This save is synchronous and must succeed while the other device still has one waiting, so
    // the rule of one pending save cannot be kept in a place both share.
    EXPECT_EQ(kx_set_param(free.handle(), request, R"({"msgType": "setNet", "data": {"Mtu": 1000}})"), KX_OK);
    EXPECT_EQ(free.store()["pages"]["Net"]["Mtu"], 1000);
    std::ofstream(release).put('1');
    // No message callback is registered in this test, so the store is polled to see the held save
    // arrive.
    ASSERT_TRUE(kxtest::eventually([&] { return held.store()["pages"]["Net"]["Mtu"] == 1280; }));
    EXPECT_EQ(kx_stop_async_json(held.handle(), heldQuery), KX_OK);
}

TEST_F(ParamPages, AsyncJsonQueryRoundTrip)
{
    givenDevice();
    const std::string request = R"({"msgType": "getNet"})";
    int answers = 0;
    async_query_json_param block{429, request.data(), uint32_t(request.size()), onAsync, &answers, 1};
    void *handle = kx_start_async_query_json(device.handle(), &block);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(kxtest::eventually([&] {
        std::lock_guard<std::mutex> guard(g_asyncLock);
        return answers == 1;
    }));
    {
        std::lock_guard<std::mutex> guard(g_asyncLock);
        EXPECT_EQ(parseJson(g_async.back())["data"]["Dhcp"], 1);
    }
    // The handle stays valid after its answer has come, and still has to be stopped.
    EXPECT_EQ(kx_stop_async_json(device.handle(), handle), KX_OK);
    block.callback = nullptr;
    EXPECT_EQ(kx_start_async_query_json(device.handle(), &block), nullptr) << "a query needs its callback";
    EXPECT_EQ(kx_start_async_query_json(nullptr, &block), nullptr);
    EXPECT_EQ(kx_stop_async_json(device.handle(), nullptr), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_async_json(nullptr, handle), KX_NULL_SESSION);
}

// devsim holds the first answer until the test lets it go; the connection answers in order, so the second
// query's answer shows the first one's has reached the client by then.
TEST_F(ParamPages, StoppedAsyncJsonQueryGetsNoAnswer)
{
    const std::string release = device.path("release");
    givenDevice({"--json-hold", release});
    const std::string request = R"({"msgType": "getNet"})";
    // Both queries send the same text and get the same kind of answer, so only the separate
    // counters tell whose callback was called.
    int stoppedAnswers = 0;
    int laterAnswers = 0;
    async_query_json_param stopped{429, request.data(), uint32_t(request.size()), onAsync, &stoppedAnswers, 1};
    void *held = kx_start_async_query_json(device.handle(), &stopped);
    ASSERT_NE(held, nullptr);
    // The stop comes before the release file exists, so it has to succeed while the answer is
    // still outstanding.
    EXPECT_EQ(kx_stop_async_json(device.handle(), held), KX_OK);

    std::ofstream(release).put('1');
    async_query_json_param later{429, request.data(), uint32_t(request.size()), onAsync, &laterAnswers, 1};
    void *next = kx_start_async_query_json(device.handle(), &later);
    ASSERT_NE(next, nullptr);
    // Were the handle the same, the first query's late answer could be taken for the second one's.
    ASSERT_NE(next, held);
    ASSERT_TRUE(kxtest::eventually([&] {
        std::lock_guard<std::mutex> guard(g_asyncLock);
        return laterAnswers == 1;
    }));
    std::lock_guard<std::mutex> guard(g_asyncLock);
    EXPECT_EQ(stoppedAnswers, 0);
    EXPECT_EQ(parseJson(g_async.back())["data"]["Dhcp"], 1);
}

} // namespace
