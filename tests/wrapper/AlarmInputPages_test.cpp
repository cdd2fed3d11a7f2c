// The alarm input pages against devsim's store: the per-input linkage (518, 531 on IP cameras), the
// three-group block (808) and the sensor names (818). paramstore.py seeds every byte different, so a key
// read from or written to a wrong place shows; the request log shows which number was asked and set.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

// Query type that asks for the page's current values.
constexpr int kQueryAll = 1000;
// Query type that asks for the factory values. The sensor name page answers the current ones when
// the store has none.
constexpr int kDefaults = 1200;
// The main numbers by which the tests filter the request log. A logged line starts with the main
// number and the parameter number, as in "211 518 ".
constexpr uint32_t kQueryMain = 211;
constexpr uint32_t kSetMain = 216;

// Fixture with one simulated device and a tool that fills its store. Each test seeds or writes the
// store first and starts the device afterwards. Tests that loop over cases build their own device
// in each pass, so no start option or saved byte carries over from one case to the next.
class AlarmInputPages : public ::testing::Test
{
protected:
    // The result code is checked without stopping the test, so an answer comes back even after a
    // failed query. The message number labels the failure.
    Json::Value queryOk(uint32_t message, int type = kQueryAll)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << message;
        return answer;
    }
    // Reads the store afresh at each call, so a copy taken before a save stays as it was and can
    // be compared with one taken after it.
    std::vector<Bytes> elements(uint32_t number) const
    {
        std::vector<Bytes> out;
        // The store is held in a local because the loop walks a reference into it. A temporary
        // could be gone before the first pass.
        const Json::Value stored = device.store();
        for (const Json::Value &e : stored["params"][std::to_string(number)]["elements"])
            out.push_back(bytesOf(e.asString()));
        return out;
    }
    Bytes structure(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }

    LoggedInDevice device;
    // Declared after the device, since it is built from it and members are initialised in order of
    // declaration.
    const ParamStoreTool store{device};
};

// The caller uses message 518 for every kind of device, and only the number sent to the device
// changes. Both numbers are seeded, so asking the wrong one would still succeed and has to be
// caught by value and by log.
TEST_F(AlarmInputPages, AlarmIOAsksTheNumberOfTheDevicesKind)
{
    struct Case
    {
        std::vector<std::string> devsim;
        const char *number;
    };
    // An empty option list starts the simulator with its default kind. Only the IP camera goes to
    // 531.
    const Case cases[] = {
        {{}, "518"}, {{"--kind", "nvr"}, "518"}, {{"--kind", "hdvr"}, "518"}, {{"--kind", "ipc"}, "531"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number + std::string(c.devsim.empty() ? "" : " " + c.devsim[1]));
        LoggedInDevice own;
        const ParamStoreTool ownStore{own};
        ownStore.seed(518, 2);
        ownStore.seed(531, 2);
        // Element 0 differs between the two numbers, 2 under 531 and 1 under 518, so an answer
        // taken from the other list cannot match.
        ownStore.set(531, 0, "IoAlarmSet", "2");
        ownStore.set(518, 0, "IoAlarmSet", "1");
        ASSERT_TRUE(own.start(c.devsim));
        int r = 0;
        Json::Value all = queryPageJson(own.handle(), 518, kQueryAll, &r);
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0]["IoAlarmSet"], ownStore.decode(std::stoul(c.number), 0)["IoAlarmSet"]);
        all[1]["IoAlarmSet"] = 0;
        ASSERT_EQ(savePage(own.handle(), 518, all), KX_OK);
        EXPECT_EQ(ownStore.decode(std::stoul(c.number), 1)["IoAlarmSet"].asInt(), 0);
        // The log is read after one query and one save. A single line for each main number shows
        // that the whole list travels in one request and that the save does not query again.
        for (uint32_t main : {kQueryMain, kSetMain}) {
            const std::vector<std::string> lines = own.requests(main);
            ASSERT_EQ(lines.size(), 1u) << main;
            // A search limited to position 0 is a prefix test. The trailing space keeps 518 from
            // matching a longer number that begins with the same digits.
            EXPECT_EQ(lines[0].rfind(std::to_string(main) + " " + c.number + " ", 0), 0u) << lines[0];
        }
    }
}

// The outputs take bytes 20 to 35 of the element, one byte each. The login's count decides how
// many are answered and saved: hex 14 is 20 outputs, capped at 16, while a count of 0 or 1 leaves
// the key out.
TEST_F(AlarmInputPages, AlarmIOOutputsAreTheDevicesCappedAtTheElement)
{
    struct Case
    {
        const char *outputs; // the login's alarm output count (--devinfo hex)
        int answered;        // -1: no "AlarmOutManager" in the objects
    };
    // Byte 20 of a single-output device is kept: the device drives that output by "AlarmOut".
    const Case cases[] = {{"00", -1}, {"01", -1}, {"02", 2}, {"05", 5}, {"10", 16}, {"14", 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outputs);
        LoggedInDevice own;
        const ParamStoreTool ownStore{own};
        ownStore.seed(518, 1);
        ASSERT_TRUE(own.start({"--devinfo", std::string("169=") + c.outputs}));
        const Bytes before = bytesOf(own.store()["params"]["518"]["elements"][0].asString());
        int r = 0;
        Json::Value all = queryPageJson(own.handle(), 518, kQueryAll, &r);
        ASSERT_EQ(r, KX_OK);
        const Json::Value &object = all[0];
        if (c.answered < 0) {
            EXPECT_FALSE(object.isMember("AlarmOutManager"));
        } else {
            ASSERT_EQ(object["AlarmOutManager"].size(), unsigned(c.answered));
            for (int i = 0; i < c.answered; ++i)
                EXPECT_EQ(object["AlarmOutManager"][i].asInt(), before[20 + size_t(i)]) << i;
        }
        // Twenty entries are sent whatever the count, four more than the element has room for.
        // With two outputs, bytes 20 and 21 become 1 and 0, and bytes 22 to 35 must stay as
        // stored.
        Json::Value driven(Json::arrayValue);
        for (int i = 0; i < 20; ++i)
            driven.append(i == 0 ? 1 : 0);
        all[0]["AlarmOutManager"] = driven;
        ASSERT_EQ(savePage(own.handle(), 518, all), KX_OK);
        const Bytes after = bytesOf(own.store()["params"]["518"]["elements"][0].asString());
        // For a device without the key, answered is -1, so no index is below it and all sixteen
        // bytes are expected unchanged even though the save named them.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(int(after[20 + size_t(i)]),
                      i < c.answered ? int(driven[i].asInt()) : before[20 + size_t(i)])
                << "output " << i;
        EXPECT_EQ(after[36], before[36]) << "Record, just past the outputs";
    }
}

// Each device's own output count, whatever another device answered before.
TEST_F(AlarmInputPages, AlarmIOOutputCountIsEachDevicesOwn)
{
    // Both devices are logged in at once and the one with six outputs is asked first. A count
    // shared between devices would show up as six entries in the second answer.
    LoggedInDevice many, one;
    const ParamStoreTool manyStore{many}, oneStore{one};
    manyStore.seed(518, 1);
    oneStore.seed(518, 1);
    ASSERT_TRUE(many.start({"--devinfo", "169=06"}));
    ASSERT_TRUE(one.start({"--devinfo", "169=01"}));
    int r = 0;
    const Json::Value fromMany = queryPageJson(many.handle(), 518, kQueryAll, &r);
    Json::Value fromOne = queryPageJson(one.handle(), 518, kQueryAll, &r);
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(fromMany[0]["AlarmOutManager"].size(), 6u);
    EXPECT_FALSE(fromOne[0].isMember("AlarmOutManager"));
    const Bytes before = bytesOf(one.store()["params"]["518"]["elements"][0].asString());
    // The single-output device is handed the other's six entries. The save succeeds but must leave
    // all sixteen output bytes alone.
    fromOne[0]["AlarmOutManager"] = fromMany[0]["AlarmOutManager"];
    ASSERT_EQ(savePage(one.handle(), 518, fromOne), KX_OK);
    const Bytes after = bytesOf(one.store()["params"]["518"]["elements"][0].asString());
    EXPECT_EQ(Bytes(after.begin() + 20, after.begin() + 36), Bytes(before.begin() + 20, before.begin() + 36));
}

// Each case changes or removes one key of the second element, saves the list, and compares the
// whole element. That catches a wrong value as well as a write that lands outside the key's own
// bytes.
TEST_F(AlarmInputPages, AlarmIOSaveRules)
{
    struct Case
    {
        const char *why;
        const char *key;
        Json::Value value; // null: the key removed
        // Offset in the element of the first byte listed in bytes.
        size_t at;
        std::vector<int> bytes; // -1: as stored
    };
    // An absent key is not handled alike everywhere: the cloud switch keeps its stored byte, while
    // FullScreen and the extra channel words become 0. For the low bits, 257 is hex 101, so the
    // byte stored is 1.
    const Case cases[] = {
        {"the cloud switch absent keeps its byte", "j6CloudNotify", Json::Value(), 39, {-1}},
        {"the cloud switch present is written", "j6CloudNotify", 0, 39, {0}},
        {"full screen absent reads as 0", "FullScreen", Json::Value(), 19, {0}},
        {"every bit of the channel word kept",
         "RecordChannel",
         Json::UInt(4294967295u),
         12,
         {255, 255, 255, 255}},
        {"the extra channel words absent read as 0", "RecordChannel_EX", Json::Value(), 40,
         std::vector<int>(32, 0)},
        {"a byte takes the low bits", "BuzzerMooTime", 257, 11, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice own;
        const ParamStoreTool ownStore{own};
        ownStore.seed(518, 2);
        ASSERT_TRUE(own.start());
        const Bytes before = bytesOf(own.store()["params"]["518"]["elements"][1].asString());
        int r = 0;
        Json::Value all = queryPageJson(own.handle(), 518, kQueryAll, &r);
        ASSERT_EQ(r, KX_OK);
        if (c.value.isNull())
            all[1].removeMember(c.key);
        else
            all[1][c.key] = c.value;
        ASSERT_EQ(savePage(own.handle(), 518, all), KX_OK);
        // Starts from the stored bytes, so positions marked -1 and those the case does not mention
        // are expected unchanged.
        Bytes expected = before;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            if (c.bytes[i] >= 0)
                expected[c.at + i] = uint8_t(c.bytes[i]);
        const Bytes after = bytesOf(own.store()["params"]["518"]["elements"][1].asString());
        ASSERT_EQ(after.size(), expected.size());
        for (size_t b = 0; b < after.size(); ++b)
            EXPECT_EQ(int(after[b]), int(expected[b])) << "byte " << b;
    }
}

// An element holds three groups, but a query answers one entry per input, taken from the first
// group. A save may carry more entries: they fill group 0 of every input, then group 1, then group
// 2.
TEST_F(AlarmInputPages, AlarmNewIOEntriesFillGroupsInTurn)
{
    // The last table starts at 2864 and has 256 bytes for each of three groups, so it ends at
    // 3632, the element's size.
    constexpr size_t kInputs = 4, kSize = 3632;
    store.seed(808, int(kInputs));
    ASSERT_TRUE(device.start());
    const std::vector<Bytes> before = elements(808);
    Json::Value all = queryOk(808);
    ASSERT_EQ(all.size(), kInputs);
    EXPECT_FALSE(all[0].isMember("ch"));
    // Group 0 starts at byte 8. Inside a group the three output rows of 32 bytes start at 40, so
    // AlarmOut follows them at 136.
    EXPECT_EQ(all[2]["IoAlarmSet"].asInt(), before[2][8]);
    EXPECT_EQ(all[2]["AlarmOut"].asInt(), before[2][8 + 136]);
    ASSERT_EQ(all[1]["AlarmOutManager"].size(), 3u);
    EXPECT_EQ(all[1]["AlarmOutManager"][2][31].asInt(), before[1][8 + 40 + 2 * 32 + 31]);
    EXPECT_EQ(all[3]["LinkagePtzMode"][255].asInt(), before[3][2864 + 255]);

    // Twelve entries reach the three groups of the four inputs; a thirteenth has no group to go to.
    Json::Value entries(Json::arrayValue);
    // Entry k belongs to input k % 4 and group k / 4, so entry 9 goes to input 1, group 2. Each
    // entry carries its own values, which makes a swapped input or group visible.
    for (unsigned k = 0; k < 3 * kInputs + 1; ++k) {
        Json::Value entry = all[Json::ArrayIndex(k % kInputs)];
        entry["IoAlarmSet"] = 100 + k;
        entry["LinkFlag"] = 256 + k;
        entry["RecordChannel"][31] = k;
        entry["AlarmLinkPtzEnable"][0] = 50 + k;
        entry["LinkagePtzPresetIndex"][7] = 150 + k;
        entry["LinkagePtzMode"][255] = 200 + k;
        entries.append(entry);
    }
    // The surplus thirteenth entry does not make the save fail.
    ASSERT_EQ(savePage(device.handle(), 808, entries), KX_OK);
    const std::vector<Bytes> after = elements(808);
    ASSERT_EQ(after.size(), kInputs);
    for (unsigned k = 0; k < 3 * kInputs; ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        const Bytes &e = after[k % kInputs];
        ASSERT_EQ(e.size(), kSize);
        // Groups are 152 bytes apart after the 8 leading bytes, so group 2 starts at 312. The PTZ
        // tables checked below lie outside the groups and have strides of their own, 32 or 256
        // bytes per group.
        const size_t g = k / kInputs, group = 8 + 152 * g;
        EXPECT_EQ(e[group], 100 + k);
        EXPECT_EQ(e[group + 5], k) << "LinkFlag keeps its low 8 bits";
        EXPECT_EQ(e[group + 8 + 31], k);
        EXPECT_EQ(e[464 + 32 * g], 50 + k);
        EXPECT_EQ(e[560 + 256 * g + 7], 150 + k);
        EXPECT_EQ(e[2864 + 256 * g + 255], 200 + k);
    }
    for (size_t n = 0; n < kInputs; ++n) {
        // The element's first word holds its own size and must survive the save.
        EXPECT_EQ(word(after[n], 0), kSize);
        EXPECT_EQ(Bytes(after[n].begin() + 8 + 3 * 152, after[n].begin() + 464),
                  Bytes(before[n].begin() + 8 + 3 * 152, before[n].begin() + 464))
            << "past the third group";
    }
}

// With no stored elements a query succeeds with an empty array, not null. A save has no element to
// write into, so it fails, and no set request reaches the device.
TEST_F(AlarmInputPages, AlarmInputListsWithoutElements)
{
    device.writeStore(
        R"({"params": {"518": {"struct": "", "elements": []}, "808": {"struct": "", "elements": []}},
                          "defaults": {}})");
    ASSERT_TRUE(device.start());
    for (uint32_t message : {518u, 808u}) {
        SCOPED_TRACE(message);
        int r = 0;
        EXPECT_EQ(queryPageJson(device.handle(), message, kQueryAll, &r), Json::Value(Json::arrayValue));
        EXPECT_EQ(r, KX_OK);
        EXPECT_EQ(savePageText(device.handle(), message, R"([{"IoAlarmSet": 1}])"), KX_FAILED);
    }
    EXPECT_TRUE(device.requests(kSetMain).empty());
}

// Page 818 is a single structure, so it answers an object and not a list. Its names are 16 fields
// of 64 bytes from offset 32, which gives the 1056 bytes checked below.
TEST_F(AlarmInputPages, SensorNamesAndDispatch)
{
    store.seedMain(818);
    ASSERT_TRUE(device.start());
    const Json::Value stored = store.decode(818, "main");
    Json::Value object = queryOk(818);
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(keysOf(object), keysOf(stored));
    for (const std::string &key : stored.getMemberNames())
        EXPECT_EQ(object[key], stored[key]) << key;
    EXPECT_EQ(queryOk(818, kDefaults), object) << "no factory values: the current ones";
    const size_t queries = device.requests(kQueryMain).size();

    // Six characters longer than the 64-byte field, so the save has to cut it.
    const std::string longName(70, 'n');
    object["SensorName"][3] = longName;
    object["SensorName"][4] = "Back door";
    object["SensorName"].resize(15); // the last name missing: an empty one
    object["ChangeDispatched"][15] = 1;
    object["DispatchedFlag"] = 0;
    const Bytes before = structure(818);
    ASSERT_EQ(savePage(device.handle(), 818, object), KX_OK);
    const Bytes after = structure(818);
    ASSERT_EQ(after.size(), 1056u);
    EXPECT_EQ(word(after, 0), word(before, 0));
    EXPECT_EQ(word(after, 4), 0u);
    // No key changed here covers bytes 8 to 15, so they must come through the save as stored.
    EXPECT_EQ(Bytes(after.begin() + 8, after.begin() + 16), Bytes(before.begin() + 8, before.begin() + 16));
    EXPECT_EQ(after[16 + 15], 1);
    EXPECT_EQ(std::string(after.begin() + 32 + 3 * 64, after.begin() + 32 + 4 * 64), longName.substr(0, 64))
        << "a full field, no terminating zero";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(after.data()) + 32 + 4 * 64), "Back door");
    // The missing sixteenth name clears its whole field, leaving nothing of the old name behind.
    EXPECT_EQ(Bytes(after.begin() + 32 + 15 * 64, after.end()), Bytes(64, 0));

    const Json::Value again = queryOk(818);
    // Field 3 is full and has no terminating zero, and field 4 follows directly. A read that only
    // stopped at a zero would append "Back door" to the long name.
    EXPECT_EQ(again["SensorName"][3].asString(), longName.substr(0, 64)) << "read no further than its field";
    EXPECT_EQ(again["SensorName"][4].asString(), "Back door");
    EXPECT_EQ(again["SensorName"][15].asString(), "");
    EXPECT_GT(device.requests(kQueryMain).size(), queries);
}

} // namespace
