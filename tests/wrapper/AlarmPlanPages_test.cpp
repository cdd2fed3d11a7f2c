// The PTZ alarm linkage (814), alarm output schedule (716) and mail schedule (578) pages against devsim's
// store: the preset table's rows and columns, the eight alarm kinds that share their mask names, the two mail
// kinds that share one bit, and the device-wide schedule a short save must not wipe.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <string>

using namespace kxwrap_test;

namespace {

constexpr size_t kGrid = 8;         // day 0 slot 0 of a channel schedule
constexpr size_t kEventGrid = 4;    // day 0 slot 0 of the mail page's device schedule
constexpr size_t kPresetTable = 8;  // row 0 column 0 of the PTZ page's main structure

class AlarmPlanPages : public ::testing::Test
{
protected:
    /** Seeds number with channels elements, lets edit change the store's entry, starts devsim. */
    template <typename Edit> void start(uint32_t number, int channels, Edit edit)
    {
        tool.seed(number, channels);
        Json::Value all = device.store();
        Json::Value &entry = all["params"][std::to_string(number)];
        Bytes main = bytesOf(entry["struct"].asString());
        std::vector<Bytes> elements;
        for (const Json::Value &e : entry["elements"])
            elements.push_back(bytesOf(e.asString()));
        edit(main, elements);
        entry["struct"] = hexOf(main);
        for (size_t i = 0; i < elements.size(); ++i)
            entry["elements"][Json::ArrayIndex(i)] = hexOf(elements[i]);
        device.writeStore(compact(all));
        ASSERT_TRUE(device.start({"--channels", std::to_string(channels)}));
    }
    void start(uint32_t number, int channels)
    {
        start(number, channels, [](Bytes &, std::vector<Bytes> &) {});
    }
    Bytes storedMain(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    /** The query's text through a buffer of size bytes. */
    std::string queryText(uint32_t message, size_t size, int &result)
    {
        const std::string request = R"({"message": )" + std::to_string(message) + R"(, "type": 1000})";
        std::vector<char> buffer(size, '#');
        result = kx_query_param(device.handle(), request.c_str(), buffer.data(), int(buffer.size()));
        return result == KX_OK ? std::string(buffer.data()) : std::string();
    }
    Json::Value queryOk(uint32_t message)
    {
        int result = 0;
        const std::string text = queryText(message, 4 << 20, result);
        EXPECT_EQ(result, KX_OK);
        return result == KX_OK ? parseJson(text) : Json::Value();
    }

    LoggedInDevice device;
    ParamStoreTool tool{device};
};

Json::Value week(const char *lo, const char *hi)
{
    Json::Value days(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day;
        day[lo] = 0;
        day[hi] = 0;
        days.append(day);
    }
    return days;
}

// ---- PTZ alarm linkage ----

constexpr uint32_t kPtz = 814;
constexpr int kPtzChannels = 6;

TEST_F(AlarmPlanPages, PresetTableRowIsTheChannelAndItsColumnThePresetBeforeTheOne)
{
    start(kPtz, kPtzChannels, [](Bytes &main, std::vector<Bytes> &) {
        std::fill(main.begin() + kPresetTable, main.end(), 0);
        main[kPresetTable + 256 * 5 + 1] = 1;   // channel 5 has preset 2
        main[kPresetTable + 256 * 255 + 255] = 7; // the table's last byte
    });
    int result = 0;
    const std::string text = queryText(kPtz, 4 << 20, result);
    ASSERT_EQ(result, KX_OK);
    // Every one of the 65536 table cells is at least "0," in the text.
    EXPECT_GE(text.size(), 128u * 1024);
    const Json::Value answer = parseJson(text);
    ASSERT_TRUE(answer.isObject());
    EXPECT_EQ(keysOf(answer), (std::set<std::string>{"AllChData", "NoChData"}));
    ASSERT_EQ(answer["AllChData"].size(), unsigned(kPtzChannels));
    const Json::Value &table = answer["NoChData"];
    ASSERT_EQ(table.size(), 256u);
    for (const Json::Value &row : table)
        ASSERT_EQ(row.size(), 256u);
    EXPECT_EQ(table[5][1].asInt(), 1);
    EXPECT_EQ(table[1][5].asInt(), 0);
    EXPECT_EQ(table[255][255].asInt(), 7);
    EXPECT_EQ(answer["AllChData"][5]["ch"].asInt(), 5);

    // An answer longer than the caller's buffer is the size failure, never a cut text.
    EXPECT_TRUE(queryText(kPtz, text.size(), result).empty());
    EXPECT_EQ(result, KX_BUFFER_TOO_SMALL);
}

TEST_F(AlarmPlanPages, PresetTableIsZerosWhenTheDeviceSendsNone)
{
    start(kPtz, 2, [](Bytes &main, std::vector<Bytes> &) { main = Bytes{4, 0, 0, 0}; });
    const Json::Value answer = queryOk(kPtz);
    ASSERT_EQ(answer["NoChData"].size(), 256u);
    for (const Json::Value &row : answer["NoChData"])
        for (const Json::Value &cell : row)
            ASSERT_EQ(cell.asInt(), 0);
    EXPECT_EQ(answer["AllChData"].size(), 2u);
}

// The save writes the channel records alone: the preset table stays the device's, and each of the 32
// links takes its value from its own position.
TEST_F(AlarmPlanPages, LinkSavedForOneChannelReachesItsRecordAndNothingElse)
{
    start(kPtz, kPtzChannels);
    const Bytes mainBefore = storedMain(kPtz);
    const Bytes otherBefore = stored(kPtz, 4);
    Json::Value answer = queryOk(kPtz);
    Json::Value all = answer["AllChData"];
    Json::Value &five = all[5];
    five["ChnSwitch"] = 1;
    five["MotionLinkage"] = 257; // the low 8 bits
    five["AlarmLinkagePtzChn"] = Json::Value(Json::arrayValue);
    for (int v : {1, 2, 3})
        five["AlarmLinkagePtzChn"].append(v);
    five["LinkagePtzPointIndex"][0] = 300;
    five["LinkagePtzPointIndex"][1] = 2;
    five["AlarmLinkPtzEnable"][0] = 1;
    ASSERT_EQ(savePage(device.handle(), kPtz, all), KX_OK);

    const Bytes after = stored(kPtz, 5);
    EXPECT_EQ(word(after, 0), 112u);
    EXPECT_EQ(after[8], 1);
    EXPECT_EQ(after[9], 1);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(after[16 + i], i < 3 ? i + 1 : 0) << "link " << i;
    EXPECT_EQ(after[48], 44); // 300 stored as its low 8 bits
    EXPECT_EQ(after[49], 2);
    EXPECT_EQ(after[80], 1);
    EXPECT_EQ(stored(kPtz, 4), otherBefore);
    EXPECT_EQ(storedMain(kPtz), mainBefore);
    // The answer's table is still the device's after the save.
    EXPECT_EQ(queryOk(kPtz)["NoChData"], answer["NoChData"]);
}

TEST_F(AlarmPlanPages, PtzSaveRefusesTheWholeAnswerObject)
{
    start(kPtz, 2);
    const Bytes before = stored(kPtz, 0);
    const Json::Value answer = queryOk(kPtz);
    // The save takes the channel array; the wrapped answer is no such array.
    EXPECT_NE(savePage(device.handle(), kPtz, answer), KX_OK);
    EXPECT_EQ(stored(kPtz, 0), before);
}

// ---- alarm output schedule: eight kinds, one pair of mask names ----

constexpr uint32_t kAlarmPlan = 716;

struct KindCase
{
    const char *name;
    std::vector<int> kindsOn; // kinds (1..8) whose day 0 has slot 10 on in the save
    std::vector<int> kindsSent; // kinds the entry carries at all (the others are missing)
    uint8_t slot10;           // the stored byte of day 0 slot 10
};

class AlarmKinds : public AlarmPlanPages, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(AlarmKinds, EachKindsMasksReachOnlyItsOwnBit)
{
    const KindCase c = GetParam();
    start(kAlarmPlan, 2, [](Bytes &, std::vector<Bytes> &e) {
        std::fill(e[0].begin() + kGrid, e[0].begin() + kGrid + 336, 0xFF);
    });
    const Json::Value all = queryOk(kAlarmPlan);
    ASSERT_EQ(all.size(), 2u);
    for (int n = 1; n <= 8; ++n) {
        const Json::Value &days = all[0]["Alarm" + std::to_string(n)];
        ASSERT_EQ(days.size(), 7u);
        EXPECT_EQ(days[6]["AlarmLo"].asUInt(), 4294967295u);
        EXPECT_EQ(days[6]["AlarmHi"].asUInt(), 65535u);
    }

    const Bytes otherBefore = stored(kAlarmPlan, 1);
    Json::Value entry;
    entry["ch"] = 0;
    entry["Other"] = week("AlarmLo", "AlarmHi"); // not a kind: read by no one
    entry["Other"][0]["AlarmLo"] = 4294967295u;
    for (int n : c.kindsSent) {
        Json::Value days = week("AlarmLo", "AlarmHi");
        if (std::find(c.kindsOn.begin(), c.kindsOn.end(), n) != c.kindsOn.end())
            days[0]["AlarmLo"] = 1u << 10;
        entry["Alarm" + std::to_string(n)] = days;
    }
    Json::Value save(Json::arrayValue);
    save.append(entry);
    ASSERT_EQ(savePage(device.handle(), kAlarmPlan, save), KX_OK);

    const Bytes after = stored(kAlarmPlan, 0);
    for (size_t k = 0; k < 336; ++k)
        ASSERT_EQ(after[kGrid + k], k == 10 ? c.slot10 : 0) << "cell " << k;
    EXPECT_EQ(word(after, 0), 392u);
    EXPECT_EQ(stored(kAlarmPlan, 1), otherBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, AlarmKinds,
    ::testing::Values(KindCase{"FirstOnSecondOff", {1}, {1, 2, 3, 4, 5, 6, 7, 8}, 0x01},
                      KindCase{"SecondOnFirstOff", {2}, {1, 2, 3, 4, 5, 6, 7, 8}, 0x02},
                      KindCase{"FirstAndThird", {1, 3}, {1, 2, 3, 4, 5, 6, 7, 8}, 0x05},
                      KindCase{"LastKind", {8}, {8, 1}, 0x80},
                      KindCase{"OnlyFirstSentClearsTheOthers", {1}, {1}, 0x01},
                      KindCase{"KindsInAnotherOrder", {2, 7}, {8, 7, 6, 5, 4, 3, 2, 1}, 0x42}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

// ---- mail schedule ----

constexpr uint32_t kMail = 578;

TEST_F(AlarmPlanPages, MailKindsReadTheirBitsAndTwoShareBitFive)
{
    start(kMail, 3, [](Bytes &main, std::vector<Bytes> &e) {
        std::fill(e[0].begin() + kGrid, e[0].begin() + kGrid + 336, 0);
        for (size_t k = 0; k < 48; ++k)
            e[0][kGrid + k] = k < 16 ? 1 : 3;
        e[0][kGrid + 48] = 32;
        e[0][kGrid + 49] = 128;
        std::fill(main.begin() + kEventGrid, main.begin() + kEventGrid + 336, 0);
        main[kEventGrid + 48 * 2 + 40] = 3; // bit 0 counts
        main[kEventGrid + 48 * 2 + 41] = 2;
    });
    const Json::Value all = queryOk(kMail);
    ASSERT_EQ(all.size(), 3u);
    const Json::Value &zero = all[0];
    EXPECT_EQ(zero["Motion"][0]["MotionLo"].asUInt(), 4294967295u);
    EXPECT_EQ(zero["Motion"][0]["MotionHi"].asUInt(), 65535u);
    EXPECT_EQ(zero["Alarm"][0]["AlarmLo"].asUInt(), 4294901760u);
    EXPECT_EQ(zero["Alarm"][0]["AlarmHi"].asUInt(), 65535u);
    EXPECT_EQ(zero["QELAlarm2"][1]["AlarmLo"].asUInt(), 1u);
    EXPECT_EQ(zero["Pir"][1]["PirLo"].asUInt(), 1u);
    const std::pair<const char *, const char *> others[] = {{"Motion", "MotionLo"}, {"Alarm", "AlarmLo"},
                                                            {"QELEvent", "EventLo"}, {"Intelli", "IntelliLo"},
                                                            {"QELAlarm1", "AlarmLo"}, {"QELAlarm3", "AlarmLo"}};
    for (const auto &kind : others)
        EXPECT_EQ(zero[kind.first][1][kind.second].asUInt(), 0u) << kind.first; // bit 7 is no kind's
    for (const Json::Value &object : all) {
        EXPECT_EQ(object["Event"][2]["EventHi"].asUInt(), 1u << 8);
        EXPECT_EQ(object["Event"][2]["EventLo"].asUInt(), 0u);
    }

    // "Pir" alone writes bit 5; bit 7 stays the device's.
    Json::Value save = all;
    save[0]["Pir"] = week("PirLo", "PirHi");
    save[0]["QELAlarm2"][1]["AlarmLo"] = 1;
    save[1]["QELAlarm2"] = week("AlarmLo", "AlarmHi");
    save[1]["Pir"][0]["PirLo"] = save[1]["Pir"][0]["PirLo"].asUInt() | 1u;
    const Bytes oneBefore = stored(kMail, 1);
    ASSERT_EQ(savePage(device.handle(), kMail, save), KX_OK);
    const Bytes after = stored(kMail, 0);
    EXPECT_EQ(after[kGrid + 48], 0);
    EXPECT_EQ(after[kGrid + 49], 128);
    EXPECT_EQ(after[kGrid + 0], 1);
    EXPECT_EQ(after[kGrid + 47], 3);
    const Bytes one = stored(kMail, 1);
    EXPECT_EQ(one[kGrid] & 32, 32);
    EXPECT_EQ(one[kGrid + 1] & 32, oneBefore[kGrid + 1] & 32);
    // The device schedule went back as 0 or 1 per slot.
    const Bytes main = storedMain(kMail);
    EXPECT_EQ(main[kEventGrid + 48 * 2 + 40], 1);
    EXPECT_EQ(main[kEventGrid + 48 * 2 + 41], 0);
}

struct EventCase
{
    const char *name;
    const char *save; // the entries; {E} is an "Event" week with day 0 slot 0 on
    int result;
    bool eventChanged; // the device schedule became day 0 slot 0 only
};

class MailEvents : public AlarmPlanPages, public ::testing::WithParamInterface<EventCase>
{
};

// The device schedule comes from the first entry only; a save without it leaves the device's.
TEST_P(MailEvents, DeviceScheduleFollowsTheFirstEntryOnly)
{
    const EventCase c = GetParam();
    start(kMail, 2);
    const Bytes before = storedMain(kMail);
    queryOk(kMail);
    std::string text = c.save;
    const std::string event = R"("Event": [{"EventLo": 1, "EventHi": 0}])";
    for (size_t at; (at = text.find("{E}")) != std::string::npos;)
        text.replace(at, 3, event);
    EXPECT_EQ(savePageText(device.handle(), kMail, text), c.result);
    const Bytes after = storedMain(kMail);
    if (!c.eventChanged) {
        EXPECT_EQ(after, before);
        return;
    }
    for (size_t k = 0; k < 336; ++k)
        ASSERT_EQ(after[kEventGrid + k], k == 0 ? 1 : 0) << "slot " << k;
    EXPECT_EQ(Bytes(after.begin() + 340, after.end()), Bytes(before.begin() + 340, before.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, MailEvents,
    ::testing::Values(EventCase{"EmptyArray", "[]", KX_FAILED, false},
                      EventCase{"FirstEntryWithoutEvent", R"([{"ch": 0}, {"ch": 1, {E}}])", KX_OK, false},
                      EventCase{"FirstEntryEventNull", R"([{"ch": 0, "Event": null}])", KX_OK, false},
                      EventCase{"FirstEntryWithEvent", R"([{"ch": 0, {E}}, {"ch": 1}])", KX_OK, true}),
    [](const ::testing::TestParamInfo<EventCase> &info) { return std::string(info.param.name); });

} // namespace
