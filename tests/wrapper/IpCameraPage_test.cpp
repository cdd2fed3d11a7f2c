// The IP channels page (530) against devsim: the camera search (raw records of 310/0) without the bound
// cameras and recorders, broken search answers, the bind, change and unbind saves read back from the store,
// the camera network save (848), and camera passwords, which no answer carries and a masked save keeps.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

// Takes a camera page from search to save against a store with four channel records and five
// search records. Queries of type 1000 list the channels and 1100 the found cameras, while the
// type inside a save text chooses between bind, change, unbind and the camera network save. Tests
// that save a masked password query both lists first, so that the page holds the records the real
// password comes from. Results are read back from the store, and queryJson also searches each
// answer for the known passwords.
constexpr uint32_t kPage = 530;
constexpr int kChannels = 4;
// Query answers show this in place of a password. Sent back in a save, it means that the password
// already held is to be kept.
const char *const kMask = "********";
const char *const kStoredPasswords[] = {"ch0-Pw#a81", "ch1-Pw#b92", "ch2-Pw#c03", "ch3-Pw#d14"};
// Indexed like the records of foundCameras(), so entry 4 belongs to the camera at 192.168.7.14.
// All stored and found passwords differ, which makes a mix-up between records visible.
const char *const kFoundPasswords[] = {"cam-A-pw17", "cam-B-pw28", "cam-C-pw39", "nvr-D-pw40", "cam-E-pw51"};

// Five cameras found: A and B are bound to channels 0 and 1, C's address is channel 2's, which is not in
// use, D is a recorder.
Json::Value foundCameras()
{
    const char *kinds[] = {"IPC", "IPC", "IPC", "NVR8", "IPC"};
    Json::Value records(Json::arrayValue);
    for (int i = 0; i < 5; ++i) {
        Json::Value r;
        // Camera i gets the address 192.168.7.(10 + i), so the five run from .10 to .14. The
        // channels use the same scheme, which is how the first ones come to be bound.
        for (int octet : {192, 168, 7, 10 + i})
            r["IPAddr"].append(octet);
        for (int octet : {255, 255, 255, 0})
            r["Netmask"].append(octet);
        r["port"] = 9000 + i;
        r["WebPort"] = 80;
        r["kind"] = kinds[i];
        r["UserName"] = "admin";
        r["UserPW"] = kFoundPasswords[i];
        r["Protocol"] = 4;
        r["MacAddr"] = "00:1a:2b:3c:4d:" + std::to_string(50 + i);
        // As an unsigned 32-bit number -2 is 4294967294, the value the bind test expects in the
        // store.
        r["DevTypeULLlo"] = -2;
        records.append(r);
    }
    return records;
}

class IpCameraPage : public ::testing::Test
{
protected:
    // A store of four channels (every byte distinct) bound as foundCameras() says, and its search records.
    void SetUp() override
    {
        store.seed(kPage, kChannels);
        for (int ch = 0; ch < kChannels; ++ch) {
            // The octets come out as 192, then 192 - 24 = 168, then 7, then 10 + ch, so channel 1
            // is at 192.168.7.11.
            for (int i = 0; i < 4; ++i)
                store.set(kPage, ch, "IP" + std::to_string(i),
                          std::to_string(i == 3  ? 10 + ch
                                         : i < 2 ? 192 - 24 * i
                                                 : 7));
            store.set(kPage, ch, "Port", std::to_string(9000 + ch));
            // Channel 2 has camera C's address but is disabled, so a filter that compared
            // addresses alone would wrongly drop C.
            store.set(kPage, ch, "Enable", ch < 2 ? "1" : "0");
            store.set(kPage, ch, "UserPW", kStoredPasswords[ch]);
        }
        // The records have to be in the store file before the device starts. Quoting keeps the
        // JSON, with its own quotes, in one piece as a shell argument.
        commandOutput("python3 " + shellQuoted(KX_SOURCE_DIR "/tools/devsim/params/paramstore.py") +
                      " records " + shellQuoted(device.path("store.json")) + " 310/0 " +
                      shellQuoted(compact(foundCameras())));
    }
    // Left to each test and not done in SetUp, because one test only needs the prepared store file
    // and starts devices of its own.
    bool start(std::vector<std::string> extra = {}) { return device.start(std::move(extra)); }

    std::string query(int type, int *result) { return queryPage(device.handle(), kPage, type, result); }
    // The passwords are searched for in the raw text before parsing, so one that appears under any
    // key is caught.
    Json::Value queryJson(int type)
    {
        int r = 0;
        const std::string text = query(type, &r);
        EXPECT_EQ(r, KX_OK) << type;
        for (const char *stored : kStoredPasswords)
            EXPECT_EQ(text.find(stored), std::string::npos) << "type " << type << " answers a password";
        for (const char *found : kFoundPasswords)
            EXPECT_EQ(text.find(found), std::string::npos) << "type " << type << " answers a password";
        return parseJson(text);
    }
    int save(const std::string &text) { return savePageText(device.handle(), kPage, text); }
    Json::Value stored(int channel) const { return store.decode(kPage, channel); }

    LoggedInDevice device;
    ParamStoreTool store{device};
};

TEST_F(IpCameraPage, TheSearchListsTheCamerasNeitherBoundNorRecorders)
{
    ASSERT_TRUE(start());
    const Json::Value channels = queryJson(1000);
    ASSERT_EQ(channels.size(), unsigned(kChannels));
    const Json::Value ch1 = stored(1);
    EXPECT_EQ(channels[1]["ch"], 1);
    EXPECT_EQ(channels[1]["IP0"], 192);
    EXPECT_EQ(channels[1]["IP3"], 11);
    EXPECT_EQ(channels[1]["Port"], 9001);
    EXPECT_EQ(channels[1]["UserPW"], kMask);
    EXPECT_EQ(channels[1]["UserName"], ch1["UserName"]);
    EXPECT_EQ(channels[1]["mask"].asString(),
              std::to_string(ch1["mask"][0].asUInt()) + "." + std::to_string(ch1["mask"][1].asUInt()) + "." +
                  std::to_string(ch1["mask"][2].asUInt()) + "." + std::to_string(ch1["mask"][3].asUInt()));
    EXPECT_EQ(channels[1]["dns2"], ch1["dns2"]);
    // The page splits the 64-bit value into two signed 32-bit halves. 0x1FFFFFFFE, for example,
    // would show as low -2 and high 1.
    EXPECT_EQ(channels[1]["u64devType_Low"].asInt(), int32_t(uint32_t(ch1["u64devType"].asUInt64())));
    EXPECT_EQ(channels[1]["u64devType_High"].asInt(), int32_t(uint32_t(ch1["u64devType"].asUInt64() >> 32)));
    EXPECT_EQ(channels[1]["Ipv6Addr"], ch1["Ipv6Addr"]);
    EXPECT_EQ(queryJson(1300), channels) << "GetAll answers the records held without a query";

    const Json::Value found = queryJson(1100);
    // Of the five cameras, A and B are bound and D is a recorder, which leaves C and E.
    ASSERT_EQ(found.size(), 2u) << compact(found);
    EXPECT_EQ(found[0]["IPAddr"], "192.168.7.12") << "the address of a channel not in use is no binding";
    EXPECT_EQ(found[1]["IPAddr"], "192.168.7.14");
    EXPECT_EQ(found[1]["port"], 9004);
    EXPECT_EQ(found[1]["UserPW"], kMask);
    // The mask is answered twice, as single Netmask_n keys and as an array.
    EXPECT_EQ(found[1]["Netmask_2"], 255);
    EXPECT_EQ(found[1]["Netmask"][3], 0);
    EXPECT_EQ(found[1]["MacAddr"], "00:1a:2b:3c:4d:54");
    EXPECT_EQ(found[1]["DevTypeULLlo"], -2);
}

TEST_F(IpCameraPage, ABrokenSearchAnswerIsAnError)
{
    for (const char *fault : {"310=zero-length", "310=long-length"}) {
        SCOPED_TRACE(fault);
        // A fresh device for each fault, given a copy of the same store, so the damaged answer is
        // the only difference from a working search.
        LoggedInDevice faulty;
        commandOutput("cp " + shellQuoted(device.path("store.json")) + " " +
                      shellQuoted(faulty.path("store.json")));
        ASSERT_TRUE(faulty.start({"--param-fault", fault}));
        int r = 0;
        EXPECT_EQ(queryPage(faulty.handle(), kPage, 1100, &r), "");
        EXPECT_EQ(r, KX_FAILED);
    }
}

TEST_F(IpCameraPage, SavesStoreTheChannelsTheyNameAndKeepTheRest)
{
    struct Case
    {
        const char *name;
        std::string text;
        // Fields not named here must keep their stored values, and a channel without an entry must
        // not change at all.
        std::map<int, Json::Value> changes; // channel -> the fields the save changes
    };
    auto fields = [](const std::string &json) { return parseJson(json); };
    // C's masked password must become the one from the search, not the one channel 2 held before.
    // C's entry has no Enable key, yet the bind must switch the channel on. For the new camera,
    // MulChannel [3] is filled up with zeros to eight entries.
    const std::vector<Case> cases = {
        {"bind C from the search with its own password, and a new camera with a new one",
         R"({"type": 0, "data": [
              {"boundchannel": 2, "ip": "192.168.7.12", "port": 9002, "protocol": 4, "username": "admin",
               "password": "********", "Netmask_0": 255, "Netmask_1": 255, "Netmask_2": 255, "Netmask_3": 0,
               "WebPort": 80, "mac": "00:1a:2b:3c:4d:52", "DevTypeULLlo": -2, "DevTypeULLhi": 0},
              {"boundchannel": 3, "ip": "cam.example", "port": 34567, "protocol": 1, "username": "viewer",
               "password": "n3w-secret", "Enable": 1, "MulChannel": [3], "GateWay_0": 10, "GateWay_1": 0,
               "GateWay_2": 0, "GateWay_3": 1}]})",
         {{2, fields(R"({"sIPAddr": "192.168.7.12", "Port": 9002, "Protocol": 4, "UserName": "admin",
                         "UserPW": "cam-C-pw39", "Enable": 1, "mask": [255, 255, 255, 0], "IEport": 80,
                         "macAddr": "00:1a:2b:3c:4d:52", "u64devType": 4294967294})")},
          {3, fields(R"({"sIPAddr": "cam.example", "Port": 34567, "Protocol": 1, "UserName": "viewer",
                         "UserPW": "n3w-secret", "Enable": 1, "MulChannel": [3, 0, 0, 0, 0, 0, 0, 0],
                         "GateWay": [10, 0, 0, 1]})")}}},
        {"change a bound camera, the masked password kept",
         R"({"type": 1, "data": {"boundchannel": 1, "devalias": "Gate", "aliaspos": 2, "poeflag": 1,
              "ip": "192.168.7.41", "netmask_0": 255, "netmask_1": 255, "netmask_2": 0, "netmask_3": 0,
              "port": 9041, "protocol": 4, "poePhyMode": 3, "username": "root", "password": "********",
              "ChnNo": 5}})",
         {{1, fields(R"({"DevAlias": "Gate", "AliasPos": 2, "poeflag": 1, "sIPAddr": "192.168.7.41",
                         "mask": [255, 255, 0, 0], "Port": 9041, "Protocol": 4, "poePhyMode": 3,
                         "UserName": "root", "ChnNo": 5})")}}},
        {"unbind two cameras",
         R"({"type": 2, "data": [{"deleteindex": 0}, {"deleteindex": 1}]})",
         {{0, fields(R"({"Enable": 0})")}, {1, fields(R"({"Enable": 0})")}}},
    };
    ASSERT_TRUE(start());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one device and build on each other's results, so the reference is read
        // again for each.
        std::vector<Json::Value> before;
        for (int ch = 0; ch < kChannels; ++ch)
            before.push_back(stored(ch));
        // Both lists are fetched before the save so that the page holds a password for a masked
        // entry, whether the camera is bound or only found.
        queryJson(1000);
        queryJson(1100);
        ASSERT_EQ(save(c.text), KX_OK);
        for (int ch = 0; ch < kChannels; ++ch) {
            // The expected record is the old one with the listed fields laid over it. Comparing
            // whole records also proves that the password survived a masked change and an unbind.
            Json::Value expected = before[size_t(ch)];
            auto change = c.changes.find(ch);
            if (change != c.changes.end())
                for (const std::string &key : change->second.getMemberNames())
                    expected[key] = change->second[key];
            EXPECT_EQ(stored(ch), expected) << "channel " << ch;
        }
        // The held records must be read before the 1000 query on the next line, since a fresh
        // answer could hide a stale copy.
        const Json::Value held = queryJson(1300);
        EXPECT_EQ(held, queryJson(1000)) << "the page holds what it saved";
    }
}

TEST_F(IpCameraPage, ARefusedSaveSendsNothing)
{
    // With four channels, 4 is the first index out of range and five entries are one too many,
    // even with a channel repeated. Empty lists, values of the wrong type, the unknown type 4 and
    // a text cut off in the middle are refused as well.
    const char *const refused[] = {
        R"({"type": 0, "data": [{"boundchannel": 4, "ip": "10.0.0.1"}]})",
        R"({"type": 0, "data": [{"boundchannel": 0}, {"boundchannel": 1}, {"boundchannel": 2},
                                {"boundchannel": 3}, {"boundchannel": 3}]})",
        R"({"type": 0, "data": []})",
        R"({"type": 0, "data": [{"boundchannel": 0, "port": "9000"}]})",
        R"({"type": 1, "data": {"boundchannel": -1}})",
        R"({"type": 1, "data": {"boundchannel": 4}})",
        R"({"type": 1, "data": {"boundchannel": 0, "username": 7}})",
        R"({"type": 2, "data": []})",
        R"({"type": 2, "data": [{"deleteindex": 9}]})",
        R"({"type": 4, "data": {}})",
        R"({"type": 0, "data": )",
    };
    ASSERT_TRUE(start());
    queryJson(1000);
    const Json::Value before = device.store()["params"][std::to_string(kPage)];
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(save(text), KX_FAILED);
        // Compared after every text, so the trace names the one that changed the block.
        EXPECT_EQ(device.store()["params"][std::to_string(kPage)], before);
    }
    EXPECT_TRUE(device.requests(216).empty()) << "no set reached the device";
}

TEST_F(IpCameraPage, TheCameraNetworkSaveKeepsTheHeldPasswordBehindTheMask)
{
    ASSERT_TRUE(start());
    queryJson(1000);
    queryJson(1100);
    // These are the fields shared by all cases, without the outer braces, so that the owner and
    // password can be joined on to them. The address ending in .99 is the new one and belongs to
    // no found or bound camera.
    const std::string base = R"("DevTypeULL_Low": 4294967294, "DevTypeULL_High": 1, "httpPort": 80,
        "mediaPort": 9004, "Protocol": 4, "Version": 2, "netMode": 1, "DevType": "IPC", "Manufacturer": "m",
        "DevVersion": "v1", "ipaddr": [192, 168, 7, 99], "submask": [255, 255, 255, 0],
        "gateway": [192, 168, 7, 1], "macaddr": "00:1a:2b:3c:4d:54", "dns1": [8, 8, 8, 8],
        "dns2": [1, 1, 1, 1], "UserName": "admin")";
    struct Case
    {
        const char *name;
        std::string owner; // which camera: "ChannelMask" and "oldIPAddr"
        const char *password;
        std::string stored;
    };
    // In the masked cases the old address is that of the camera whose password is expected: .14 is
    // the fifth found camera and .11 is channel 1. The last case has the same owner as the second,
    // so only the typed password can explain a different result.
    const Case cases[] = {
        {"a found camera, masked", R"("ChannelMask": 255, "oldIPAddr": [192, 168, 7, 14])", kMask,
         kFoundPasswords[4]},
        {"a bound camera, masked", R"("ChannelMask": 1, "oldIPAddr": [192, 168, 7, 11])", kMask,
         kStoredPasswords[1]},
        {"a new password", R"("ChannelMask": 1, "oldIPAddr": [192, 168, 7, 11])", "an-0ther", "an-0ther"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(save(R"({"type": 3, "data": {)" + c.owner + ", " + base + R"(, "Password": ")" +
                       c.password + "\"}}"),
                  KX_OK);
        // SetUp does not seed block 848, so what is read here comes from the saves.
        const Json::Value block = store.decode(848, 0);
        EXPECT_EQ(block["Password"], c.stored);
        // High 1 and low 4294967294 (0xFFFFFFFE) join to 0x1FFFFFFFE, so the high half has to be
        // shifted up by 32 bits before the two are combined.
        EXPECT_EQ(block["DevTypeULL"].asUInt64(), 0x1FFFFFFFEull);
        EXPECT_EQ(block["ipaddr"], parseJson("[192, 168, 7, 99]"));
        EXPECT_EQ(block["mediaPort"], 9004);
        // The save text has no Ipv6Addr, and the stored field must then be empty.
        EXPECT_EQ(block["Ipv6Addr"], "");
    }
}

} // namespace
