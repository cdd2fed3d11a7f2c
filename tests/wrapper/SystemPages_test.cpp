// The device's own pages against devsim's store: system information (502, with 803 when asked), serial
// port (504), system identifier (558), maintenance (525), date, time and NTP (524) and automatic upgrade
// (556). paramstore.py seeds the store with every byte different and reads it back, so a key read or
// written at a wrong place, or a text read past its slot, shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

using namespace kxwrap_test;

namespace {

const std::string kParamStore = KX_SOURCE_DIR "/tools/devsim/params/paramstore.py";
constexpr int kSet = 216;
constexpr uint32_t kNumbers[] = {502, 803, 504, 558, 525, 524, 556};

std::string quoted(const std::string &text)
{
    return "'" + text + "'";
}

class SystemPages : public ::testing::Test
{
protected:
    /** Seeds every number (distinct bytes) and starts devsim; extra goes to devsim. */
    void givenSeeded(std::vector<std::string> extra = {})
    {
        for (uint32_t number : kNumbers)
            paramstore("seed " + quoted(device.path("store.json")) + " " + std::to_string(number));
        ASSERT_TRUE(device.start(std::move(extra)));
    }
    std::string paramstore(const std::string &args)
    {
        return commandOutput("python3 " + quoted(kParamStore) + " " + args);
    }
    /** The stored structure of number as paramstore.py reads it. */
    Json::Value decoded(uint32_t number)
    {
        return parseJson(
            paramstore("decode " + quoted(device.path("store.json")) + " " + std::to_string(number)));
    }
    void storeText(uint32_t number, const char *key, const std::string &value)
    {
        paramstore("set " + quoted(device.path("store.json")) + " " + std::to_string(number) + " main " +
                   key + " " + quoted(value));
    }
    Bytes stored(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    Json::Value query(uint32_t message, int type, int *result, const std::string &data = {})
    {
        Json::Value request;
        request["message"] = message;
        request["type"] = type;
        if (type == 900)
            request["data"] = data;
        std::vector<char> buffer(1 << 16, '#');
        *result =
            kx_query_param(device.handle(), compact(request).c_str(), buffer.data(), int(buffer.size()));
        return *result == KX_OK ? parseJson(buffer.data()) : Json::Value();
    }
    /** 502 with or without the second structure; the others' current values (1000). */
    Json::Value queryOk(uint32_t message, bool second = false)
    {
        int r = -100;
        const Json::Value answer = message == 502 ? query(502, 900, &r,
                                                          second ? R"({"bQuerySecondParam": true})"
                                                                 : R"({"bQuerySecondParam": false})")
                                                  : query(message, 1000, &r);
        EXPECT_EQ(r, KX_OK) << message;
        return answer;
    }
    int save(uint32_t message, const std::string &text)
    {
        const std::string request = R"({"message": )" + std::to_string(message) + R"(, "type": 2000})";
        return kx_set_param(device.handle(), request.c_str(), text.c_str());
    }
    int save(uint32_t message, const char *text) { return save(message, std::string(text)); }
    int save(uint32_t message, const Json::Value &data) { return save(message, compact(data)); }
    size_t sets() const { return device.requests(kSet).size(); }

    LoggedInDevice device;
};

// Keys the pages build from a field rather than copy: checked on their own.
const std::set<std::string> kDerived = {"StructSize", "DdnsHostStatusFirst", "IsQELDDNS", "GateWay"};

// Every key of a page's answer is its field's stored value, and every stored field is answered (but the
// save-only flag of 524, which the query never shows).
void expectStoredValues(const Json::Value &answer, const Json::Value &store, const std::string &where,
                        const std::set<std::string> &notAnswered = {})
{
    for (const std::string &key : store.getMemberNames()) {
        if (kDerived.count(key) || notAnswered.count(key)) {
            EXPECT_FALSE(notAnswered.count(key) && answer.isMember(key)) << where << " " << key;
            continue;
        }
        ASSERT_TRUE(answer.isMember(key)) << where << " " << key;
        if (store[key].isObject())
            expectStoredValues(answer[key], store[key], where + " " + key);
        else
            EXPECT_TRUE(sameJson(answer[key], store[key]))
                << where << " " << key << ": " << compact(answer[key]) << ", stored " << compact(store[key]);
    }
    for (const std::string &key : answer.getMemberNames())
        EXPECT_TRUE(store.isMember(key) || kDerived.count(key)) << where << " answers " << key;
}

TEST_F(SystemPages, QueriesAnswerTheStoredFields)
{
    givenSeeded();
    const std::vector<std::pair<uint32_t, std::set<std::string>>> pages = {
        {504, {}}, {558, {}}, {525, {}}, {524, {"bIEChangeTime"}}, {556, {}}};
    for (const auto &[message, notAnswered] : pages)
        expectStoredValues(queryOk(message), decoded(message), std::to_string(message), notAnswered);

    // 502 with 803: one object of both.
    Json::Value both = decoded(502);
    const Json::Value second = decoded(803);
    for (const std::string &key : second.getMemberNames())
        both[key] = second[key];
    const Json::Value info = queryOk(502, true);
    expectStoredValues(info, both, "502+803");

    const Bytes raw = stored(502);
    char gateway[20];
    std::snprintf(gateway, sizeof gateway, "%03d.%03d.%03d.%03d", raw[601], raw[602], raw[603], raw[604]);
    EXPECT_EQ(info["GateWay"].asString(), gateway);
    EXPECT_EQ(info["StructSize"].asUInt(), 700u);
    EXPECT_EQ(info["DdnsHostStatusFirst"].asInt(), raw[256]);
    EXPECT_EQ(info["IsQELDDNS"], Json::Value(false)) << "seeded byte " << int(raw[291]);
}

// The derived keys over the layout's samples (a store without 502): a dotted gateway of three-digit parts,
// the DDNS flag from its one marker byte.
TEST_F(SystemPages, SampleDeviceInformation)
{
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    const Json::Value info = queryOk(502, true);
    EXPECT_EQ(info["GateWay"], "192.168.001.001");
    EXPECT_EQ(info["IsQELDDNS"], Json::Value(true));
    EXPECT_EQ(info["DdnsHostStatus"], "1");
    EXPECT_EQ(info["DdnsHostStatusFirst"], int('1'));
    EXPECT_EQ(info["P2pUID"], "");
    EXPECT_EQ(info["DeviceName"], "Lobby NVR");
    EXPECT_EQ(info["u64SysFeature"].asUInt64(), 0x100000003ull);
}

TEST_F(SystemPages, DefaultsAnswerTheDefaultsSection)
{
    // The seeded bytes as the device's factory values; its current ones are the layouts' samples.
    for (uint32_t number : {504u, 525u, 524u, 556u, 558u})
        paramstore("seed " + quoted(device.path("seed.json")) + " " + std::to_string(number));
    std::ifstream in(device.path("seed.json"));
    std::stringstream text;
    text << in.rdbuf();
    Json::Value store(Json::objectValue);
    store["defaults"] = parseJson(text.str())["params"];
    device.writeStore(compact(store));
    ASSERT_TRUE(device.start());

    for (uint32_t message : {504u, 525u, 524u, 556u}) {
        SCOPED_TRACE(message);
        int r = 0;
        const Json::Value defaults = query(message, 1200, &r);
        ASSERT_EQ(r, KX_OK);
        // paramstore.py decodes the seeded file, which holds the defaults under "params".
        const Json::Value want = parseJson(
            paramstore("decode " + quoted(device.path("seed.json")) + " " + std::to_string(message)));
        expectStoredValues(defaults, want, "defaults",
                           message == 524 ? std::set<std::string>{"bIEChangeTime"} : std::set<std::string>{});
        EXPECT_NE(compact(queryOk(message)), compact(defaults)) << "the current values are others";
    }
    int r = 0;
    EXPECT_EQ(query(558, 1200, &r)["systemID"].asUInt(), 305419896u)
        << "no factory identifier: the current one";
    query(502, 1200, &r);
    EXPECT_EQ(r, KX_FAILED) << "502 answers its text query only";
}

TEST_F(SystemPages, FailedQueriesAnswerErr)
{
    const uint32_t pages[] = {502, 504, 558, 525, 524, 556};
    std::vector<std::string> failing;
    for (uint32_t message : pages)
        failing.insert(failing.end(), {"--param-result", std::to_string(message) + "=1"});
    givenSeeded(failing);
    for (uint32_t message : pages) {
        int r = -100;
        if (message == 502)
            query(502, 900, &r, R"({"bQuerySecondParam": true})");
        else
            query(message, 1000, &r);
        EXPECT_EQ(r, KX_FAILED) << message;
    }
}

// These pages take a refusal as an answer: the zero-filled structure; a refused save is told as such.
TEST_F(SystemPages, RefusedQueryAnswersZerosAndRefusedSaveNoRight)
{
    givenSeeded({"--param-result", "504=50", "--param-result", "502=50"});
    const Json::Value serial = queryOk(504);
    for (const char *key : {"Protocol", "Baudrate", "DataBit", "StopBit", "Check", "KbSwitch", "FlowCtrl"})
        EXPECT_EQ(serial[key], 0) << key;
    EXPECT_EQ(save(504, R"({"Baudrate": 3})"), KX_NO_RIGHT);

    // A rename never sends the zeros of a refused information query back.
    EXPECT_EQ(queryOk(502)["SoftwareVer"], "");
    const size_t before = sets();
    EXPECT_EQ(save(502, R"({"DeviceName": "Hall"})"), KX_NO_RIGHT);
    EXPECT_EQ(sets(), before);
}

TEST_F(SystemPages, SecondInformationOnlyWhenAskedAndDelivered)
{
    givenSeeded({"--param-result", "803=1"});
    std::set<std::string> first;
    for (const std::string &key : decoded(502).getMemberNames())
        first.insert(key);
    first.insert(kDerived.begin(), kDerived.end());

    EXPECT_EQ(keysOf(queryOk(502, false)), first);
    EXPECT_EQ(keysOf(queryOk(502, true)), first) << "803 failed: the first structure's keys alone";
    int r = 0;
    for (const char *request : {"", "not json", "{\"bQuerySecondParam\": "}) {
        query(502, 900, &r, request);
        EXPECT_EQ(r, KX_FAILED) << "request text '" << request << "'";
    }
}

TEST_F(SystemPages, RenameSendsTheRestAsQueried)
{
    device.writeStore("{}");
    for (uint32_t number : {502u, 803u})
        paramstore("seed " + quoted(device.path("store.json")) + " " + std::to_string(number));
    storeText(502, "P2pUID", "KX_P2P-0042_A");
    ASSERT_TRUE(device.start());

    const std::string name36 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct Case
    {
        const char *why;
        Json::Value data;
        std::string name;  // as answered afterwards
        uint32_t deviceId; // 0: the stored one stays
    };
    const uint32_t seededId = decoded(502)["DeviceID"].asUInt();
    const Case cases[] = {
        {"36 bytes: the whole slot, no terminating zero", Json::Value(name36), name36, 0},
        {"40 bytes: the first 36", Json::Value(name36 + "WXYZ"), name36, 0},
        {"an apostrophe", Json::Value("O'Brien's NVR"), "O'Brien's NVR", 0},
        {"the number alone", Json::Value(), "O'Brien's NVR", 4242},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Json::Value before = queryOk(502, false);
        EXPECT_EQ(before["P2pUID"], "KX_P2P-0042_A");
        const Bytes storedBefore = stored(502);
        Json::Value data(Json::objectValue);
        if (!c.data.isNull())
            data["DeviceName"] = c.data;
        if (c.deviceId)
            data["DeviceID"] = c.deviceId;
        ASSERT_EQ(save(502, data), KX_OK);

        const Bytes after = stored(502);
        for (size_t i = 44; i < after.size(); ++i)
            ASSERT_EQ(after[i], storedBefore[i]) << "byte " << i << " changed";
        EXPECT_EQ(decoded(502)["P2pUID"], "KX_P2P-0042_A");
        const Json::Value again = queryOk(502, false);
        EXPECT_EQ(again["DeviceName"], c.name) << "read within its slot";
        EXPECT_EQ(again["DeviceID"].asUInt(), c.deviceId ? c.deviceId : seededId);
    }
}

TEST_F(SystemPages, P2PSwitchGoesOnlyWithTheSecondStructure)
{
    givenSeeded();
    const Bytes second = stored(803);
    queryOk(502, false);
    size_t before = sets();
    EXPECT_EQ(save(502, R"({"P2PSwitch": 1})"), KX_OK);
    EXPECT_EQ(sets(), before) << "the last query did not ask for 803: nothing is sent";

    queryOk(502, true);
    before = sets();
    ASSERT_EQ(save(502, R"({"P2PSwitch": 0})"), KX_OK);
    const std::vector<std::string> sent = device.requests(kSet);
    ASSERT_EQ(sent.size(), before + 1) << "803 alone, no rename";
    EXPECT_EQ(sent.back().rfind("216 803 ", 0), 0u) << sent.back();
    Bytes want = second;
    want[56] = 0;
    EXPECT_EQ(hexOf(stored(803)), hexOf(want));

    // A value of the wrong type fails the save before anything is sent.
    before = sets();
    EXPECT_EQ(save(502, R"({"DeviceName": 5})"), KX_FAILED);
    EXPECT_EQ(save(502, R"({"P2PSwitch": "on"})"), KX_FAILED);
    EXPECT_EQ(sets(), before);
}

TEST_F(SystemPages, BadSaveTextsSendNothing)
{
    givenSeeded();
    const size_t before = sets();
    for (uint32_t message : {502u, 504u, 558u, 525u, 524u, 556u}) {
        queryOk(message);
        for (const char *text : {"null", "[{", "[1]", "\"text\""}) {
            EXPECT_EQ(save(message, std::string(text)), KX_FAILED) << message << " " << text;
        }
    }
    EXPECT_EQ(sets(), before);
}

// What a page answers, saved back at once, leaves the device's structures as they were (524's own changes
// are GeneralSettingsSave's).
TEST_F(SystemPages, AnswerSavedBackLeavesTheStore)
{
    givenSeeded();
    for (uint32_t message : {502u, 504u, 558u, 525u, 556u}) {
        SCOPED_TRACE(message);
        const Json::Value answer = queryOk(message, true);
        const std::string before = compact(device.store()["params"]);
        const size_t sent = sets();
        ASSERT_EQ(save(message, answer), KX_OK);
        EXPECT_EQ(compact(device.store()["params"]), before);
        EXPECT_EQ(sets(), sent + (message == 502 ? 2 : 1)) << "502 sends both structures";
    }
}

TEST_F(SystemPages, GeneralSettingsSave)
{
    givenSeeded();
    Json::Value answer = queryOk(524);
    const Bytes before = stored(524);

    // The answer saved back: only the block sizes and the clock flag change.
    ASSERT_EQ(save(524, answer), KX_OK);
    Bytes want = before;
    put32(want, 4, 44);
    put32(want, 48, 20);
    want[82] = 0;
    EXPECT_EQ(hexOf(stored(524)), hexOf(want));

    answer["DSTSet"]["StartDate"] = Json::Value(Json::arrayValue);
    for (int v : {1, 300, 5})
        answer["DSTSet"]["StartDate"].append(v);
    answer["DSTSet"]["EndDate"][0] = 256;
    answer.removeMember("NtpSet");
    answer["NtpServAddr"] = std::string(64, 'n') + "ABCDEF";
    answer["bIEChangeTime"] = 1;
    ASSERT_EQ(save(524, answer), KX_OK);
    const Bytes after = stored(524);
    EXPECT_EQ(after[32], 1);
    EXPECT_EQ(after[33], 92) << "above 255: moved up by 48, then its byte";
    EXPECT_EQ(after[34], 5);
    EXPECT_EQ(after[40], 48);
    EXPECT_EQ(word(after, 48), 20u);
    for (size_t i : {52, 56, 57, 64, 65, 66, 67})
        EXPECT_EQ(after[i], 0) << "no NtpSet: byte " << i;
    for (size_t i : {53, 54, 55, 58, 63, 15, 29, 35, 47, 75, 78, 80, 83, 84})
        EXPECT_EQ(after[i], before[i]) << "byte " << i << " is not the page's";
    EXPECT_EQ(after[82], 1);
    EXPECT_EQ(std::string(after.begin() + 88, after.begin() + 152), std::string(64, 'n'));

    const Json::Value again = queryOk(524);
    EXPECT_EQ(again["NtpServAddr"], std::string(64, 'n')) << "read within its slot";
    EXPECT_EQ(again["DSTSet"]["StartDate"][1], 92);
    EXPECT_EQ(again["NtpSet"]["SyncPeriod"], 0);
}

// A device whose general settings structure is shorter than the client's keeps its own size: the fields
// past its end answer 0 and a save sends the device's size, never more.
TEST_F(SystemPages, ShorterGeneralSettingsKeepTheirSize)
{
    constexpr uint32_t kShort = 152; // up to the NTP server's name
    Bytes settings(kShort);
    for (size_t i = 4; i < kShort; ++i)
        settings[i] = uint8_t('A' + i % 26);
    put32(settings, 0, kShort);
    device.writeStore(R"({"params": {"524": {"struct": ")" + hexOf(settings) + R"(", "elements": []}}})");
    ASSERT_TRUE(device.start());

    Json::Value answer = queryOk(524);
    EXPECT_EQ(answer["NtpServAddr"].asString().size(), 64u);
    EXPECT_EQ(answer["TimeZone_EX"], 0);
    EXPECT_EQ(answer["ClientAutoLogoutTime"], 0);
    answer["Language"] = 9;
    ASSERT_EQ(save(524, answer), KX_OK);
    const Bytes after = stored(524);
    ASSERT_EQ(after.size(), kShort);
    EXPECT_EQ(word(after, 0), kShort);
    EXPECT_EQ(after[72], 9);
}

TEST_F(SystemPages, SmallPagesSave)
{
    givenSeeded();
    for (uint32_t message : {504u, 558u, 525u, 556u})
        queryOk(message);
    const Bytes serial = stored(504), id = stored(558), maintain = stored(525), upgrade = stored(556);

    // The serial port: the keys it lacks go as 0, the byte past them as it was.
    ASSERT_EQ(save(504, R"({"Baudrate": 3})"), KX_OK);
    const Bytes s = stored(504);
    EXPECT_EQ(hexOf(Bytes(s.begin() + 4, s.end())), "00030000000000" + hexOf(Bytes{serial[11]}));

    ASSERT_EQ(save(558, R"({"systemID": 4294967295})"), KX_OK);
    EXPECT_EQ(queryOk(558)["systemID"].asUInt(), 4294967295u);
    const Bytes idAfter = stored(558);
    EXPECT_EQ(hexOf(Bytes(idAfter.begin() + 8, idAfter.end())), hexOf(Bytes(id.begin() + 8, id.end())))
        << "the bytes after the identifier go back as queried";

    // Maintenance: the user names and display flags stay as queried, whatever the save says of them.
    Json::Value m = queryOk(525);
    const Json::Value names = m;
    m["time_0"] = 4;
    m["IRLed"] = 1;
    m["UserName_0"] = "mallory";
    m["EnableUser"] = 9;
    m.removeMember("defaultuserid");
    ASSERT_EQ(save(525, m), KX_OK);
    const Bytes after = stored(525);
    EXPECT_EQ(after[4], 4);
    EXPECT_EQ(after[272], 1);
    EXPECT_EQ(after[11], 0) << "an absent key gives 0";
    EXPECT_EQ(hexOf(Bytes(after.begin() + 12, after.begin() + 272)),
              hexOf(Bytes(maintain.begin() + 12, maintain.begin() + 272)));
    const Json::Value back = queryOk(525);
    for (int i = 0; i < 7; ++i) {
        const std::string key = "UserName_" + std::to_string(i);
        EXPECT_EQ(back[key], names[key]) << key;
    }

    Json::Value u = queryOk(556);
    u["AutoUpgradeEnable"] = 0;
    u["AutoUpgradePrompt"] = 257;
    u["DeviceType"] = "other";
    ASSERT_EQ(save(556, u), KX_OK);
    const Json::Value again = queryOk(556);
    EXPECT_EQ(again["AutoUpgradeEnable"], 0);
    EXPECT_EQ(again["AutoUpgradePrompt"], 1) << "its low 8 bits";
    const Bytes ua = stored(556);
    EXPECT_EQ(hexOf(Bytes(ua.begin() + 6, ua.end())), hexOf(Bytes(upgrade.begin() + 6, upgrade.end())));
}

} // namespace
