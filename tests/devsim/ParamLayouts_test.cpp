// devsim's structure layouts seen from the wire: numbers its store lacks answered from the layout (sizes,
// one element per channel, sample values), per-channel numbers answering the asked channels, and sets whose
// sizes are not the layout's refused and logged.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <kxnet.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kChannels = 3;

// The element-list answer devsim sent: its structure and its elements, each with the stride it came in.
struct ListAnswer
{
    Bytes structure;
    std::vector<Bytes> elements;
    std::vector<uint32_t> strides;
};

// [u32 T][structure][u32 B]{u32 stride}{element}...; false when the bytes do not hold that form.
bool parseListAnswer(const Bytes &raw, ListAnswer &out)
{
    if (raw.size() < 12)
        return false;
    const uint64_t total = uint64_t(get32(raw.data())) + 4;
    const uint32_t structLen = get32(raw.data() + 4);
    if (total > raw.size() || 4 + uint64_t(structLen) + 4 > total)
        return false;
    out.structure.assign(raw.begin() + 4, raw.begin() + 4 + structLen);
    uint64_t pos = 4 + uint64_t(structLen);
    const uint64_t end = pos + 4 + get32(raw.data() + pos);
    if (end != total)
        return false;
    for (pos += 4; pos < end;) {
        const uint32_t stride = get32(raw.data() + pos);
        if (pos + 4 + stride > end || stride < 4)
            return false;
        out.strides.push_back(stride);
        out.elements.emplace_back(raw.begin() + long(pos + 4), raw.begin() + long(pos + 4 + stride));
        pos += 4 + stride;
    }
    return true;
}

// The request of a query: [u32 36][256-bit mask] as it travels, wrapped in its length.
Bytes channelMask(const std::vector<int> &channels)
{
    Bytes out(8 + 32, 0);
    put32(out.data(), 36);
    put32(out.data() + 4, 36);
    for (int c : channels)
        out[8 + c / 8] |= uint8_t(1 << (c % 8));
    return out;
}

std::vector<int> allChannels()
{
    std::vector<int> out;
    for (int c = 0; c < 256; ++c)
        out.push_back(c);
    return out;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Layouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storePath = dir.path() + "/store.json";
        logPath = dir.path() + "/requests.log";
        std::ofstream(storePath) << "{}\n";
        session = std::make_unique<DeviceSession>(
            simArgs("plain", {"--param-store", storePath, "--request-log", logPath, "--channels",
                              std::to_string(kChannels)}));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }

    // The raw answer of a parameter query (main 211) for the channels.
    bool query(uint32_t type, const std::vector<int> &channels, ListAnswer &out)
    {
        const Bytes request = channelMask(channels);
        Bytes raw(256 * 1024, 0);
        KXNetQueryTemporaryParamParam q{};
        q.main_type = 211;
        q.sub_type = type;
        q.req_param = request.data();
        q.req_param_size = uint32_t(request.size());
        q.param = raw.data();
        q.param_size = uint32_t(raw.size());
        return KXNetQueryTemporaryParam(session->handle, &q) == KXNET_OK && parseListAnswer(raw, out);
    }

    int set(uint32_t type, const Bytes *main, const std::vector<Bytes> &elements)
    {
        Bytes list;
        for (const Bytes &e : elements)
            list.insert(list.end(), e.begin(), e.end());
        KXNetSetParamParam s{};
        s.type = type;
        s.param = main ? main->data() : nullptr;
        s.list_param = list.empty() ? nullptr : list.data();
        s.list_param_count = uint32_t(elements.size());
        return KXNetSetParam(session->handle, &s);
    }

    Json::Value store() const
    {
        Json::Value root;
        std::ifstream in(storePath);
        Json::CharReaderBuilder builder;
        std::string errors;
        Json::parseFromStream(builder, in, &root, &errors);
        return root;
    }

    // paramstore.py's reading of the store: one JSON object per line.
    Json::Value decode(uint32_t type, const std::string &channel)
    {
        const std::string command = "python3 " + std::string(KX_PARAMSTORE) + " decode " + storePath + " " +
                                    std::to_string(type) + " " + channel;
        std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
        std::string text;
        std::array<char, 4096> chunk{};
        while (pipe && fgets(chunk.data(), int(chunk.size()), pipe.get()))
            text += chunk.data();
        Json::Value v;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(text);
        Json::parseFromStream(builder, in, &v, &errors);
        return v;
    }

    TempDir dir;
    std::string storePath, logPath;
    std::unique_ptr<DeviceSession> session;
};

Bytes sizedBytes(uint32_t size, uint8_t fill, uint32_t selector = 0)
{
    Bytes out(size, fill);
    put32(out.data(), size);
    if (selector)
        put32(out.data() + 4, selector);
    return out;
}

TEST_F(Layouts, NumbersTheStoreLacksAreAnsweredFromTheirLayout)
{
    struct Case
    {
        uint32_t type, structLen, elementSize;
        size_t elements;
        bool selector;
        bool inMain; // where the sample lies
        uint32_t sampleOffset, sampleWidth, sample;
        uint32_t sampleMask = 0xFFFFFFFF; // the sample's bits of the value read
    };
    const Case cases[] = {
        {508, 4, 96, kChannels, true, false, 9, 1, 128},            // Brightness
        {715, 4, 64, kChannels, true, false, 14, 1, 50},            // FloodLightValue
        {519, 8, 116, kChannels, false, true, 6, 1, 5},             // PreRecordTime of the main structure
        {520, 4, 2268, kChannels, false, false, 348 + 47, 1, 1, 1}, // Normal, day 0 slot 47: bit 0
        {570, 4, 132, kChannels, false, false, 24 + 12, 2, 1280},   // ResolutionWidth of entry 1
        {704, 4, 160, kChannels, false, false, 16, 2, 640},         // rect.w
        {585, 4, 392, kChannels, false, false, 8, 1, 0},            // Smart: no slot
        {702, 4, 32, kChannels, false, false, 4, 4, 1},             // the channel is present
        {505, 48, 272, 2, false, false, 24, 4, 0x696d6461},         // UserName "admi"; two accounts
        // One structure without a list.
        {502, 700, 0, 0, false, true, 40, 4, 7},    // DeviceID
        {803, 208, 0, 0, false, true, 200, 4, 3},   // the low word of the 64-bit feature bits
        {524, 160, 0, 0, false, true, 152, 2, 330}, // TimeZone_EX
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ListAnswer a;
        ASSERT_TRUE(query(c.type, allChannels(), a));
        ASSERT_EQ(a.structure.size(), c.structLen);
        EXPECT_EQ(get32(a.structure.data()), c.structLen);
        ASSERT_EQ(a.elements.size(), c.elements);
        auto sampleOf = [&](const Bytes &holder) {
            uint32_t value = 0;
            for (uint32_t b = 0; b < c.sampleWidth; ++b)
                value |= uint32_t(holder[c.sampleOffset + b]) << (8 * b);
            return value & c.sampleMask;
        };
        if (a.elements.empty()) {
            EXPECT_EQ(sampleOf(a.structure), c.sample);
        }
        for (size_t n = 0; n < a.elements.size(); ++n) {
            const Bytes &e = a.elements[n];
            ASSERT_EQ(e.size(), c.elementSize);
            EXPECT_EQ(get32(e.data()), c.elementSize);
            if (c.selector) {
                EXPECT_EQ(get32(e.data() + 4), 1u << n) << "element " << n << " names its channel";
            }
            EXPECT_EQ(sampleOf(c.inMain ? a.structure : e), c.sample);
        }
    }
    EXPECT_FALSE(store()["params"].isMember("508")) << "answering does not write the store";
}

TEST_F(Layouts, PerChannelNumbersAnswerTheAskedChannelsOnly)
{
    struct Case
    {
        uint32_t type;
        std::vector<int> asked;
        std::vector<uint32_t> selectors; // of the elements answered; empty: the count alone is checked
        size_t count;
    };
    const Case cases[] = {
        {715, {1}, {2}, 1},
        {508, {0, 2}, {1, 4}, 2},
        {570, {1}, {}, kChannels}, // one element per channel, whatever the mask
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ListAnswer a;
        ASSERT_TRUE(query(c.type, c.asked, a));
        ASSERT_EQ(a.elements.size(), c.count);
        for (size_t i = 0; i < c.selectors.size(); ++i)
            EXPECT_EQ(get32(a.elements[i].data() + 4), c.selectors[i]);
    }
    // A channel the device does not have: result 1.
    ListAnswer none;
    EXPECT_FALSE(query(715, {kChannels}, none));
}

TEST_F(Layouts, SetsWhoseSizesAreNotTheLayoutsAreRefusedAndLogged)
{
    const Bytes bare = sizedBytes(4, 0);
    const Bytes main8 = sizedBytes(8, 0x11), main12 = sizedBytes(12, 0x11), main48 = sizedBytes(48, 0x22);
    const Bytes table = sizedBytes(65544, 0x33);
    struct Case
    {
        const char *why;
        uint32_t type;
        const Bytes *main;
        std::vector<Bytes> elements;
        bool refused;
    };
    const Case cases[] = {
        {"elements shorter than the layout's", 570, nullptr, {sizedBytes(100, 7), sizedBytes(100, 7)}, true},
        {"elements longer than the layout's", 702, nullptr, {sizedBytes(36, 7)}, true},
        {"a main structure longer than the layout's", 519, &main12, {sizedBytes(116, 7)}, true},
        {"a main structure where the layout has none",
         508,
         &main8,
         {sizedBytes(96, 7), sizedBytes(96, 7)},
         true},
        {"accounts of another size", 505, &main48, {sizedBytes(200, 7)}, true},
        {"the layout's sizes", 571, nullptr, {sizedBytes(132, 7), sizedBytes(132, 8)}, false},
        {"the layout's sizes with a main structure", 519, &main8, {sizedBytes(116, 9)}, false},
        {"a bare length word for no main structure", 585, &bare, {sizedBytes(392, 9)}, false},
        {"a number without a layout takes any size", 100, &main12, {sizedBytes(10, 1)}, false},
        {"a structure without a list, shorter than the layout's", 524, &main12, {}, true},
        {"a structure without a list, the layout's size", 504, &main12, {}, false},
        {"the device's own main structure sent back", 814, &table, {sizedBytes(112, 9)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const size_t logged = slurp(logPath).size();
        const int result = set(c.type, c.main, c.elements);
        const Json::Value stored = store()["params"][std::to_string(c.type)];
        const std::string note = "# refused set " + std::to_string(c.type) + ": ";
        const bool noted = slurp(logPath).find(note, logged) != std::string::npos;
        if (c.refused) {
            EXPECT_EQ(result, KXNET_FAILED);
            EXPECT_TRUE(stored.isNull()) << "nothing stored";
            EXPECT_TRUE(noted);
        } else {
            EXPECT_EQ(result, KXNET_OK);
            EXPECT_EQ(stored["elements"].size(), c.elements.size());
            EXPECT_FALSE(noted);
        }
    }
}

// The preset table of 814 is the device's: a set carries its elements behind a bare length word and the
// table stays as the device answered it.
TEST_F(Layouts, ASetWithoutTheDevicesOwnMainStructureKeepsIt)
{
    const Bytes bare = sizedBytes(4, 0);
    ASSERT_EQ(set(814, &bare, {sizedBytes(112, 9), sizedBytes(112, 10)}), KXNET_OK);
    ListAnswer a;
    ASSERT_TRUE(query(814, {0, 1}, a));
    ASSERT_EQ(a.structure.size(), 65544u);
    EXPECT_EQ(get32(a.structure.data()), 65544u);
    // The layout's sample: presets 1 to 4 of channel 0.
    EXPECT_EQ(Bytes(a.structure.begin() + 8, a.structure.begin() + 14), (Bytes{1, 1, 1, 1, 0, 0}));
    ASSERT_EQ(a.elements.size(), 2u);
    EXPECT_EQ(a.elements[1], sizedBytes(112, 10));
}

TEST_F(Layouts, OneChannelSaveOfANumberTheStoreLacksKeepsTheOtherChannelsAnswered)
{
    Bytes element = sizedBytes(64, 0, 1u << 1);
    element[13] = 1; // FloodLightMode
    element[17] = 77;
    ASSERT_EQ(set(715, nullptr, {element}), KXNET_OK);

    const Json::Value stored = store()["params"]["715"]["elements"];
    ASSERT_EQ(stored.size(), unsigned(kChannels));
    // The layout read by the other reader of it: the channels not saved keep the samples.
    const Json::Value channel0 = decode(715, "0"), channel1 = decode(715, "1");
    EXPECT_EQ(channel0["FloodLightValue"].asInt(), 50);
    EXPECT_EQ(channel0["FloodLightMode"].asInt(), 0);
    EXPECT_EQ(channel1["FloodLightMode"].asInt(), 1);
    EXPECT_EQ(channel1["LineOutVolume"].asInt(), 77);
    EXPECT_EQ(channel1["FloodLightValue"].asInt(), 0);

    ListAnswer a;
    ASSERT_TRUE(query(715, {1}, a));
    ASSERT_EQ(a.elements.size(), 1u);
    EXPECT_EQ(a.elements[0], element);
}

} // namespace
