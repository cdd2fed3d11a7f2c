// The live-control page (message 715) against devsim's store, which keeps one element per channel: the
// answers of both query forms, and a one-channel save that changes its channel's switches and nothing else.
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <json/writer.h>

using namespace kxwrap_test;

namespace {

// Channels run from 0 to 40, so 40 is the last one a request can name and 41, which is kChannels
// itself, is the first that must be refused.
constexpr int kChannels = 41; // channel 40's selector is not a bit

// Every byte its own value, so a field read from or written to the wrong offset shows.
Bytes liveElement(int channel)
{
    // Bytes count up by one within an element and shift by 3 from one channel to the next, so byte
    // 13 is 19 for channel 2 and 22 for channel 3. The highest value is 3 * 40 + 63 = 183, so
    // nothing wraps and no value repeats among the pattern bytes.
    Bytes e(64);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(3 * channel + i);
    // The first four bytes hold the element's own length, 64, as a little-endian word. The save
    // test expects to find it there again.
    e[0] = 64;
    e[1] = e[2] = e[3] = 0;
    return e;
}

uint32_t word(const Bytes &b, size_t offset)
{
    // Lowest byte first: bytes 8, 9, 10, 11 give 0x0B0A0908. The top byte is widened to unsigned
    // before the shift, because a value of 128 or more moved up by 24 would reach the sign bit of
    // an int.
    return uint32_t(b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t(b[offset + 3]) << 24);
}

std::string storeText()
{
    std::string list;
    // Elements are listed in channel order, since stored() finds a channel by its position in this
    // array.
    for (int channel = 0; channel < kChannels; ++channel)
        list += (list.empty() ? "\"" : ", \"") + hexOf(liveElement(channel)) + "\"";
    return "{\"params\": {\"715\": {\"struct\": \"04000000\", \"elements\": [" + list + "]}}}";
}

std::string query(kx_device_handle device, const std::string &request, int *result)
{
    // The buffer starts without a single zero byte, so the end of the text has to come from the
    // call and not from the initial contents. After a failure the text is dropped and only the
    // result code counts.
    std::vector<char> buffer(65536, '#');
    *result = kx_query_param(device, request.c_str(), buffer.data(), int(buffer.size()));
    return *result == KX_OK ? std::string(buffer.data()) : std::string();
}

std::string channelRequest(int channel)
{
    return R"({"message": 715, "type": )" + std::to_string(channel) + "}";
}

// The test framework builds a new fixture for each test, so a save in one test can't be seen by
// another. Every test calls givenDevice first, then compares stored() with liveElement() to tell
// which bytes a save changed.
class LiveParamPage : public ::testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        device.writeStore(storeText());
        ASSERT_TRUE(device.start(extra));
    }
    Bytes stored(int channel) const
    {
        return bytesOf(device.store()["params"]["715"]["elements"][channel].asString());
    }
    void expectUntouchedBut(int saved) const
    {
        // Passing -1 matches no channel, so all 41 elements are compared.
        for (int channel = 0; channel < kChannels; ++channel) {
            if (channel != saved) {
                EXPECT_EQ(stored(channel), liveElement(channel)) << "channel " << channel;
            }
        }
    }
    LoggedInDevice device;
};

// The keys a query answers, as the element's bytes give them.
void expectQueried(const Json::Value &o, int channel)
{
    const Bytes e = liveElement(channel);
    EXPECT_EQ(o["chn"], channel);
    // For channel 7 the bytes 8 to 11 are 29, 30, 31, 32, which read as 0x201F1E1D.
    EXPECT_EQ(o["IntCrossSwitch"].asUInt(), word(e, 8));
    const std::pair<const char *, size_t> bytes[] = {
        {"PreviewAudioEnable", 12}, {"FloodLightMode", 13}, {"FloodLightValue", 14}, {"AudioAlarmSwitch", 15},
        {"FlashLight", 16},         {"LineOutVolume", 17},  {"FlashFrequency", 18}};
    for (const auto &b : bytes)
        EXPECT_EQ(o[b.first], e[b.second]) << b.first;
    // These keys belong to saves only: a save puts OperBtn in byte 22 and SnapFlag in byte 23, but
    // a query must not report them.
    EXPECT_FALSE(o.isMember("OperBtn"));
    EXPECT_FALSE(o.isMember("SnapFlag"));
    EXPECT_FALSE(o.isMember("ch"));
}

TEST_F(LiveParamPage, QueriesAnswerEveryChannelOrOne)
{
    givenDevice();
    int r = 0;
    const std::string text = query(device.handle(), R"({"message": 715, "type": 900, "data": ""})", &r);
    // This has to stop the test on failure, because query() then returns an empty string and
    // back() needs at least one character.
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(text.back(), '\n');
    const Json::Value all = parseJson(text);
    ASSERT_TRUE(all.isArray());
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int channel : {0, 1, 40}) {
        SCOPED_TRACE(channel);
        expectQueried(all[channel], channel);
    }
    for (int channel : {7, 0, 40}) {
        SCOPED_TRACE(channel);
        const Json::Value one = parseJson(query(device.handle(), channelRequest(channel), &r));
        ASSERT_EQ(r, KX_OK);
        ASSERT_TRUE(one.isObject());
        expectQueried(one, channel);
    }

    struct Case
    {
        const char *why;
        std::string request;
        int result;
    };
    const Case cases[] = {
        {"no full query without a text", R"({"message": 715, "type": 1000})", KX_FAILED},
        {"no defaults", R"({"message": 715, "type": 1200})", KX_FAILED},
        {"a channel the device does not have", channelRequest(kChannels), KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        query(device.handle(), c.request, &r);
        EXPECT_EQ(r, c.result);
    }
}

TEST_F(LiveParamPage, SaveOneWritesItsChannelsSwitches)
{
    givenDevice();
    struct Case
    {
        const char *why;
        int channel;
        const char *data;
        uint32_t selector;
        std::vector<std::pair<size_t, uint8_t>> bytes; // offset, value expected
    };
    // Each case uses a channel of its own, because the saves add up in one store and liveElement()
    // describes a channel only before its first save. The selector is one bit for low channels, 1
    // << 5 = 32 for channel 5. Channel 40 has no bit in a 32-bit word, so its number goes in the
    // low half under 0xFFFF, giving 0xFFFF0028. An oversized value keeps its low byte: 300 becomes
    // 44.
    const Case cases[] = {
        {"light on, siren off, operated by the light button",
         2,
         R"({"chn": 2, "FloodLightMode": 1, "FloodLightValue": 80, "AudioAlarmSwitch": 0, "FlashLight": 1,
             "LineOutVolume": 300, "OperBtn": 2})",
         1u << 2,
         {{13, 1}, {14, 80}, {15, 0}, {16, 1}, {17, 300 & 0xFF}, {22, 2}}},
        {"missing keys write 0, a null guarded key keeps the device's byte",
         5,
         R"({"AudioAlarmSwitch": 1, "OperBtn": null, "FlashFrequency": null})",
         32,
         {{13, 0}, {14, 0}, {15, 1}, {16, 0}, {17, 0}, {18, uint8_t(3 * 5 + 18)}, {22, uint8_t(3 * 5 + 22)}}},
        {"channel 40 and the guarded keys given",
         40,
         R"({"FlashFrequency": 9, "OperBtn": 1, "SnapFlag": 4})",
         0xFFFF0000u + 40,
         {{18, 9}, {22, 1}, {23, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The query the save belongs after, as the live view does it.
        int r = 0;
        query(device.handle(), channelRequest(c.channel), &r);
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(kx_set_param(device.handle(), channelRequest(c.channel).c_str(), c.data), KX_OK);
        const Bytes sent = stored(c.channel);
        const Bytes before = liveElement(c.channel);
        ASSERT_EQ(sent.size(), 64u);
        EXPECT_EQ(word(sent, 0), 64u);
        EXPECT_EQ(word(sent, 4), c.selector);
        EXPECT_EQ(word(sent, 8), 0u) << "a missing IntCrossSwitch writes 0";
        for (const auto &b : c.bytes)
            EXPECT_EQ(sent[b.first], b.second) << "byte " << b.first;
        // Byte 12 is answered by queries as PreviewAudioEnable, yet it must survive these saves,
        // none of which sends that key.
        for (size_t i : {12, 19, 20, 21, 24, 40, 63})
            EXPECT_EQ(sent[i], before[i]) << "byte " << i << " no key covers";
    }

    // IntCrossSwitch keeps the 32 bits of a signed value.
    ASSERT_EQ(kx_set_param(device.handle(), channelRequest(5).c_str(), R"({"IntCrossSwitch": -2})"), KX_OK);
    EXPECT_EQ(word(stored(5), 8), 0xFFFFFFFEu);
    // Neighbours of the saved channels 2, 5 and 40 are checked, where a selector or index off by
    // one would land.
    for (int channel : {0, 1, 3, 4, 39})
        EXPECT_EQ(stored(channel), liveElement(channel)) << "channel " << channel;
}

TEST_F(LiveParamPage, SaveOfAnotherChannelKeepsThatChannelsOwnBytes)
{
    givenDevice();
    int r = 0;
    // Reading channel 1 first gives the wrapper another channel's bytes to mix up. Byte 12 is 15
    // for channel 1 and 21 for channel 3, so a save built on the wrong element shows.
    query(device.handle(), channelRequest(1), &r);
    ASSERT_EQ(r, KX_OK);
    // Channel 3 was never read: what it sends back besides the keys is channel 3's, not channel 1's.
    ASSERT_EQ(kx_set_param(device.handle(), channelRequest(3).c_str(), R"({"FloodLightMode": 1})"), KX_OK);
    const Bytes sent = stored(3);
    const Bytes own = liveElement(3);
    EXPECT_EQ(sent[13], 1);
    for (size_t i : {12, 18, 22, 23, 30, 63})
        EXPECT_EQ(sent[i], own[i]) << "byte " << i;
    expectUntouchedBut(3);
}

TEST_F(LiveParamPage, BadSavesAndRefusalsReachNoDevice)
{
    givenDevice();
    int r = 0;
    query(device.handle(), channelRequest(0), &r);
    ASSERT_EQ(r, KX_OK);
    // Counted after the query and compared once all cases have run. The store alone would not
    // reveal a save that was sent but refused, or one that wrote back equal bytes.
    const size_t setsBefore = device.requests(216).size();
    struct Case
    {
        const char *why;
        std::string request;
        const char *data;
        int result;
    };
    const Case cases[] = {
        {"null", channelRequest(0), "null", KX_FAILED},
        {"not JSON", channelRequest(0), "{light", KX_FAILED},
        {"an array", channelRequest(0), "[]", KX_FAILED},
        {"a text where a number goes", channelRequest(0), R"({"FloodLightMode": "on"})", KX_FAILED},
        {"a channel the device does not have", channelRequest(kChannels), R"({"FloodLightMode": 1})",
         KX_FAILED},
        {"no save of every channel: success without the device", R"({"message": 715, "type": 2000})", "[]",
         KX_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kx_set_param(device.handle(), c.request.c_str(), c.data), c.result);
    }
    EXPECT_EQ(device.requests(216).size(), setsBefore);
    expectUntouchedBut(-1);
}

TEST_F(LiveParamPage, RefusedUserGivesNoRight)
{
    // Channel 0 exists and the save's data is well formed, so the refusal set up here is the only
    // reason for the calls to fail. Both query forms and the save must report it as KX_NO_RIGHT,
    // not as the general KX_FAILED.
    givenDevice({"--param-result", "715=50"});
    int r = 0;
    query(device.handle(), channelRequest(0), &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    query(device.handle(), R"({"message": 715, "type": 900})", &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    EXPECT_EQ(kx_set_param(device.handle(), channelRequest(0).c_str(), R"({"FloodLightMode": 1})"),
              KX_NO_RIGHT);
}

} // namespace
