// The colour page's restore byte: the client's one-channel save with the byte 1 brings back the device's
// default colours for that channel; a save whose byte holds anything else, and the web pages' all-channel
// save that sends the byte back as queried, store the values they carry.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <json/json.h>
#include <kxnet.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

constexpr uint32_t kColours = 508;
constexpr size_t kElementSize = 96;
constexpr size_t kBrightness = 9;
constexpr size_t kRestore = 12;

// Builds one element: its length in the first word, then a mask with the channel's bit (channel 1
// gives 2), zeros everywhere but the two bytes under test. The shift keeps channel below 32.
std::vector<uint8_t> colours(int channel, uint8_t brightness, uint8_t restore)
{
    std::vector<uint8_t> e(kElementSize, 0);
    put32(e.data(), uint32_t(kElementSize));
    put32(e.data() + 4, 1u << channel);
    e[kBrightness] = brightness;
    e[kRestore] = restore;
    return e;
}

// Two digits per byte, high half first, so byte n sits at characters 2n and 2n+1; storedBrightness
// relies on this.
std::string hex(const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// One save and its expected outcome. Present, default and sent brightness differ for both channels
// (90/91, 50/51, 200/201), so the stored number alone tells whether a channel was left alone,
// restored or overwritten.
struct Save
{
    const char *what;
    std::vector<std::pair<int, uint8_t>> sent; // channel, restore byte; brightness 200 + channel
    int brightness0, brightness1;              // stored afterwards
};

class ColourRestore : public ::testing::TestWithParam<Save>
{
protected:
    void SetUp() override
    {
        // Present colours 90 and 91; the device's defaults 50 and 51.
        auto entry = [](uint8_t b0, uint8_t b1) {
            Json::Value e;
            e["struct"] = "04000000";
            e["elements"].append(hex(colours(0, b0, 0)));
            e["elements"].append(hex(colours(1, b1, 0)));
            return e;
        };
        Json::Value root;
        root["params"]["508"] = entry(90, 91);
        root["defaults"]["508"] = entry(50, 51);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the session below is started with it.
        std::ofstream(store) << root.toStyledString();
        session =
            std::make_unique<DeviceSession>(simArgs("plain", {"--channels", "2", "--param-store", store}));
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    // Reads the file afresh on each call. A missing or too short element gives -1, which matches
    // no expected value. Brightness is byte 9, so characters 18 and 19: "5a" gives 90.
    int storedBrightness(int channel) const
    {
        std::ifstream in(store);
        Json::Value root;
        std::stringstream text;
        text << in.rdbuf();
        std::istringstream(text.str()) >> root;
        const std::string e = root["params"]["508"]["elements"][channel].asString();
        if (e.size() < 2 * (kBrightness + 1))
            return -1;
        return std::stoi(e.substr(2 * kBrightness, 2), nullptr, 16);
    }

    // Order matters: store is built from dir, and the session, declared last, is destroyed before
    // the folder it uses.
    TempDir dir;
    const std::string store = dir.path() + "/store.json";
    std::unique_ptr<DeviceSession> session;
};

TEST_P(ColourRestore, OnlyTheClientsRestoreRequestRestores)
{
    const Save &save = GetParam();
    std::vector<uint8_t> list;
    for (auto [channel, restore] : save.sent) {
        const std::vector<uint8_t> e = colours(channel, uint8_t(200 + channel), restore);
        // Elements lie back to back with no stride word between them; the block carries their
        // number, not their size in bytes.
        list.insert(list.end(), e.begin(), e.end());
    }
    // The main structure is a bare length word holding its own size, 4, like "struct" in the
    // store.
    std::vector<uint8_t> main(4, 0);
    put32(main.data(), 4);
    KXNetSetParamParam block{};
    block.type = kColours;
    block.param = main.data();
    block.list_param = list.data();
    block.list_param_count = uint32_t(save.sent.size());
    ASSERT_EQ(KXNetSetParam(session->handle, &block), KXNET_OK);
    EXPECT_EQ(storedBrightness(0), save.brightness0);
    EXPECT_EQ(storedBrightness(1), save.brightness1);
}

// Byte 1 restores only when a single element is sent: channel 0 alone goes from 90 to its default
// 50, while the same byte on both channels stores 200 and 201. Bytes 6 and 94 store the sent
// values too.
INSTANTIATE_TEST_SUITE_P(
    Saves, ColourRestore,
    ::testing::Values(Save{"one channel, restore byte 1", {{0, 1}}, 50, 91},
                      Save{"the other channel, restore byte 1", {{1, 1}}, 90, 51},
                      Save{"one channel, restore byte 0", {{0, 0}}, 200, 91},
                      Save{"one channel, the byte as a store answered it", {{0, 6}}, 200, 91},
                      Save{"every channel, restore bytes 1", {{0, 1}, {1, 1}}, 200, 201},
                      Save{"every channel, the bytes as queried", {{0, 6}, {1, 94}}, 200, 201}),
    [](const ::testing::TestParamInfo<Save> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique, so the descriptions must still differ after replacement: "one channel, restore
        // byte 1" becomes "one_channel__restore_byte_1".
        std::string name;
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
