// The snapshot pages (598 settings, 599 schedule) and the camera-side pages of lens occlusion (592),
// focus (714), fisheye (711) and custom protocols (589) against devsim's store. The store is seeded with
// every byte distinct, so a field read one byte off, or a byte a save should have kept, shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

constexpr int kSet = 216;

class CapturePages : public ::testing::Test
{
protected:
    void start(std::vector<std::string> extra = {})
    {
        extra.push_back("--channels");
        extra.push_back(std::to_string(kChannels));
        ASSERT_TRUE(device.start(extra));
    }
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    Bytes storedMain(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    Json::Value queryOk(uint32_t message, int type = 1000)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << message << " type " << type;
        return answer;
    }
    int save(uint32_t message, const Json::Value &data, int type = 2000)
    {
        const std::string request =
            R"({"message": )" + std::to_string(message) + R"(, "type": )" + std::to_string(type) + "}";
        return kx_set_param(device.handle(), request.c_str(), compact(data).c_str());
    }
    size_t sets() const { return device.requests(kSet).size(); }

    static constexpr int kChannels = 3;
    LoggedInDevice device;
    ParamStoreTool store{device};
};

Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// ---- capture schedule ----

constexpr size_t kSlotBytes = 8;

struct Trigger
{
    const char *key;
    const char *lo;
    const char *hi;
    uint8_t bit;
};
constexpr Trigger kTriggers[] = {{"Normal", "NormalLo", "NormalHi", 0x01},
                                 {"Motion", "MotionLo", "MotionHi", 0x02},
                                 {"Alarm", "AlarmLo", "AlarmHi", 0x04},
                                 {"Intelligent", "IntelligentLo", "IntelligentHi", 0x08},
                                 {"Pir", "PirLo", "PirHi", 0x80}};

uint64_t dayMask(const Bytes &e, int day, uint8_t bit)
{
    uint64_t mask = 0;
    for (int s = 0; s < 48; ++s)
        if (e[kSlotBytes + size_t(48 * day + s)] & bit)
            mask |= uint64_t(1) << s;
    return mask;
}

Json::Value week(const Trigger &t, uint64_t mask)
{
    Json::Value days(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day;
        day[t.lo] = Json::UInt(mask & 0xFFFFFFFFu);
        day[t.hi] = Json::UInt(mask >> 32);
        days.append(day);
    }
    return days;
}

TEST_F(CapturePages, ScheduleAnswersEveryTriggerBitAsTheDaysMasks)
{
    store.seed(599, kChannels);
    start();
    const Json::Value all = queryOk(599);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int ch = 0; ch < kChannels; ++ch) {
        const Bytes e = stored(599, ch);
        EXPECT_EQ(all[ch]["ch"], ch);
        EXPECT_EQ(all[ch]["PageBit"], e[392]);
        for (const Trigger &t : kTriggers) {
            ASSERT_EQ(all[ch][t.key].size(), 7u) << t.key;
            for (int d = 0; d < 7; ++d) {
                const uint64_t mask = dayMask(e, d, t.bit);
                EXPECT_EQ(all[ch][t.key][d][t.lo].asUInt64(), mask & 0xFFFFFFFFu) << t.key << " day " << d;
                EXPECT_EQ(all[ch][t.key][d][t.hi].asUInt64(), mask >> 32) << t.key << " day " << d;
            }
        }
    }
}

TEST_F(CapturePages, ScheduleSlotsAtTheEndsOfTheDay)
{
    store.seed(599, 1);
    Json::Value normal(Json::arrayValue), none(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day;
        day["NormalLo"] = d == 1 ? 65535 : 0; // day 1: slots 0 to 15
        day["NormalHi"] = d == 1 ? 0 : 32768; // slot 47
        normal.append(day);
    }
    store.set(599, 0, "Normal", compact(normal));
    for (const Trigger &t : kTriggers) {
        if (t.bit != 0x01)
            store.set(599, 0, t.key, compact(week(t, 0)));
    }
    start();
    const Json::Value one = queryOk(599)[0];
    EXPECT_EQ(one["Normal"][1]["NormalLo"], 65535);
    EXPECT_EQ(one["Normal"][1]["NormalHi"], 0);
    EXPECT_EQ(one["Normal"][0]["NormalHi"], 32768);
    EXPECT_EQ(one["Normal"][6]["NormalHi"], 32768);
    for (const Trigger &t : kTriggers) {
        if (t.bit != 0x01) {
            EXPECT_EQ(one[t.key][1][t.lo], 0) << t.key;
        }
    }
}

// Saving what the query answered stores the same trigger bits; a slot is rebuilt whole, so bits no
// trigger owns (4 to 6) go, and a trigger the entry lacks is cleared.
TEST_F(CapturePages, ScheduleSaveRebuildsEachSlotFromTheFiveTriggers)
{
    store.seed(599, kChannels);
    start();
    Json::Value all = queryOk(599);
    const Bytes before[] = {stored(599, 0), stored(599, 1), stored(599, 2)};
    bool unusedBitsSeeded = false;
    for (size_t i = kSlotBytes; i < kSlotBytes + 336; ++i)
        unusedBitsSeeded = unusedBitsSeeded || (before[0][i] & 0x70);
    ASSERT_TRUE(unusedBitsSeeded) << "the seed must hold bits 4 to 6 for this to show anything";

    all[1].removeMember("Intelligent");
    all[2].removeMember("Pir");
    all[2]["Normal"][3]["NormalHi"] = Json::UInt(4294901760u); // bits past slot 47 only
    all[2]["Normal"][3]["NormalLo"] = -1;                       // every slot 0 to 31
    all[0]["PageBit"] = 0;                                      // not the page's to write
    ASSERT_EQ(save(599, all), KX_OK);

    for (int ch = 0; ch < kChannels; ++ch) {
        const Bytes after = stored(599, ch);
        EXPECT_EQ(word(after, 0), 396u);
        EXPECT_EQ(slice(after, 344, 396), slice(before[ch], 344, 396)) << "past the slots: kept";
        for (size_t i = kSlotBytes; i < kSlotBytes + 336; ++i) {
            uint8_t keep = 0x8F;
            if (ch == 1)
                keep &= ~0x08;
            if (ch == 2)
                keep &= ~0x80;
            uint8_t want = uint8_t(before[ch][i] & keep);
            const size_t slot = (i - kSlotBytes) % 48, day = (i - kSlotBytes) / 48;
            if (ch == 2 && day == 3)
                want = uint8_t((want & ~0x01) | (slot < 32 ? 0x01 : 0));
            ASSERT_EQ(after[i], want) << "channel " << ch << " day " << day << " slot " << slot;
        }
    }
    // What the device holds now reads back as what was sent.
    const Json::Value again = queryOk(599);
    EXPECT_EQ(again[0], queryOk(599)[0]);
    EXPECT_EQ(again[0]["Motion"], all[0]["Motion"]);
    EXPECT_EQ(compact(again[1]["Intelligent"]), compact(week(kTriggers[3], 0)));
}

TEST_F(CapturePages, ScheduleSaveOfExtraEntriesOrWrongTypesWritesNothingPastTheList)
{
    store.seed(599, 2);
    start();
    Json::Value all = queryOk(599);
    ASSERT_EQ(all.size(), 2u);
    all.append(all[0]); // no third element to go to
    ASSERT_EQ(save(599, all), KX_OK);
    EXPECT_EQ(device.store()["params"]["599"]["elements"].size(), 2u);

    const size_t before = sets();
    Json::Value bad = all;
    bad[0]["Motion"][2]["MotionLo"] = "all day";
    for (const Json::Value &text : {bad, Json::Value(Json::arrayValue), Json::Value("null")})
        EXPECT_EQ(save(599, text), KX_FAILED) << compact(text);
    EXPECT_EQ(sets(), before);
}

// ---- capture settings ----

TEST_F(CapturePages, SettingsSaveKeepsTheGuardedFieldsItDoesNotCarry)
{
    store.seed(598, kChannels);
    start();
    Json::Value all = queryOk(598);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const Json::Value decoded = store.decode(598, 1);
    EXPECT_EQ(all[1]["ch"], 1);
    for (const char *key : {"MainResolutionWidth", "SubResolutionHeight", "FileName", "HideStreamType",
                            "AlarmCapQuality", "PhotoSize"})
        EXPECT_EQ(all[1][key], decoded[key]) << key;

    const Bytes before[] = {stored(598, 0), stored(598, 1), stored(598, 2)};
    // Channel 0 carries no guarded key and no "ChnEnable"; channel 1 nulls them; channel 2 writes them.
    for (const char *key : {"AlarmCapEncIndex", "AlarmCapQuality", "FileName", "FileMode", "PhotoSize"}) {
        all[0].removeMember(key);
        all[1][key] = Json::Value();
    }
    all[0].removeMember("ChnEnable");
    all[2]["FileName"] = std::string(70, 'p');
    all[2]["AlarmCapEncIndex"] = 258; // low 8 bits
    all[2]["PhotoSize"] = 4;
    all[2]["MainResolutionWidth"] = parseJson("[1, 2, 3]");
    all[2]["HideStreamType"] = 9;
    ASSERT_EQ(save(598, all), KX_OK);

    const Bytes c0 = stored(598, 0), c1 = stored(598, 1), c2 = stored(598, 2);
    EXPECT_EQ(c0[8], 0) << "an absent unguarded key writes 0";
    EXPECT_EQ(slice(c0, 9, 344), slice(before[0], 9, 344));
    EXPECT_EQ(c1, before[1]);
    EXPECT_EQ(slice(c2, 88, 152), Bytes(64, 'p')) << "cut at 64 bytes, no terminating zero";
    EXPECT_EQ(c2[14], 2);
    EXPECT_EQ(c2[153], 4);
    EXPECT_EQ(c2[13], before[2][13]) << "the hidden-stream flag is the device's";
    EXPECT_EQ(slice(c2, 16, 88), slice(before[2], 16, 88)) << "offered resolutions are the device's";
    EXPECT_EQ(slice(c2, 154, 344), slice(before[2], 154, 344));
    EXPECT_EQ(queryOk(598)[2]["FileName"], std::string(64, 'p'));
}

TEST_F(CapturePages, SettingsAnswerThreeResolutionsWhateverTheChannelOffers)
{
    store.seed(598, 1);
    store.set(598, 0, "MainResolutionWidth", "[1920, 0, 0]");
    store.set(598, 0, "MainResolutionHeight", "[1080, 0, 0]");
    start();
    const Json::Value one = queryOk(598)[0];
    EXPECT_EQ(compact(one["MainResolutionWidth"]), "[1920,0,0]");
    EXPECT_EQ(compact(one["MainResolutionHeight"]), "[1080,0,0]");
    EXPECT_EQ(one["SubResolutionWidth"], store.decode(598, 0)["SubResolutionWidth"]);
    EXPECT_EQ(one["SubResolutionWidth"].size(), 3u);
}

TEST_F(CapturePages, EmptyListsAnswerEmptyArrays)
{
    device.writeStore(R"({"params": {"598": {"struct": "04000000", "elements": []},)"
                      R"( "599": {"struct": "04000000", "elements": []}}})");
    start();
    for (uint32_t message : {598u, 599u}) {
        const Json::Value answer = queryOk(message);
        EXPECT_TRUE(answer.isArray() && answer.empty()) << message;
    }
}

// ---- lens occlusion ----

struct OutputCase
{
    const char *alarmOutputs; // the login answer's byte, hex
    unsigned entries;         // what the page shows and writes
};

class LensOutputs : public CapturePages, public ::testing::WithParamInterface<OutputCase>
{
};

// The element holds 17 output bytes before "FtpVideoLink"; a device claiming more must not move the page
// onto the bytes that follow.
TEST_P(LensOutputs, AlarmOutputsFollowTheDeviceUpToTheRoomTheElementHas)
{
    const OutputCase c = GetParam();
    store.seed(592, kChannels);
    start({"--devinfo", std::string("169=") + c.alarmOutputs});
    Json::Value all = queryOk(592);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const Bytes before = stored(592, 1), first = stored(592, 0);
    ASSERT_EQ(all[1]["AlarmOutManager"].size(), c.entries);
    for (unsigned k = 0; k < c.entries; ++k)
        EXPECT_EQ(all[1]["AlarmOutManager"][k], before[56 + k]) << k;
    EXPECT_EQ(all[1]["FtpVideoLink"], before[73]);
    EXPECT_FALSE(all[1].isMember("ch"));

    Json::Value outputs(Json::arrayValue);
    for (int k = 0; k < 20; ++k)
        outputs.append(200 + k);
    all[1]["AlarmOutManager"] = outputs;
    all[1]["RecordChannel"][0] = -1;
    all[1]["RecordChannel"][7] = Json::UInt(4294967295u);
    ASSERT_EQ(save(592, all), KX_OK);
    const Bytes after = stored(592, 1);
    for (unsigned k = 0; k < 17; ++k)
        EXPECT_EQ(after[56 + k], k < c.entries ? 200 + k : before[56 + k]) << k;
    EXPECT_EQ(slice(after, 73, 88), slice(before, 73, 88));
    EXPECT_EQ(word(after, 24), 0xFFFFFFFFu);
    EXPECT_EQ(word(after, 52), 0xFFFFFFFFu);
    EXPECT_EQ(slice(after, 28, 52), slice(before, 28, 52));
    EXPECT_EQ(stored(592, 0), first) << "an entry saved as queried";
}

INSTANTIATE_TEST_SUITE_P(Devices, LensOutputs,
                         ::testing::Values(OutputCase{"00", 0}, OutputCase{"04", 4}, OutputCase{"11", 17},
                                           OutputCase{"14", 17}, OutputCase{"ff", 17}),
                         [](const ::testing::TestParamInfo<OutputCase> &info) {
                             return std::string("outputs_") + info.param.alarmOutputs;
                         });

// ---- focus ----

TEST_F(CapturePages, FocusSaveOfOneChannelChangesThatChannelAlone)
{
    store.seed(714, kChannels);
    start();
    const Json::Value all = queryOk(714);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    EXPECT_FALSE(all[0].isMember("ch") || all[0].isMember("chn"));
    EXPECT_EQ(all[2]["PowerMode"], stored(714, 2)[9]);

    const Json::Value one = queryOk(714, 1);
    EXPECT_EQ(one["chn"], 1);
    EXPECT_EQ(one["AFMode"], all[1]["AFMode"]);
    EXPECT_EQ(one["TDNAFSwitch"], all[1]["TDNAFSwitch"]);

    const Bytes before[] = {stored(714, 0), stored(714, 1), stored(714, 2)};
    // The live view's last query was channel 1; the save is for channel 2 and must carry channel 2's bytes.
    Json::Value change;
    change["AFMode"] = 3;
    change["PowerMode"] = 2;
    ASSERT_EQ(save(714, change, 2), KX_OK);
    EXPECT_EQ(stored(714, 0), before[0]);
    EXPECT_EQ(stored(714, 1), before[1]);
    const Bytes c2 = stored(714, 2);
    EXPECT_EQ(c2[8], 3);
    EXPECT_EQ(c2[9], 2);
    EXPECT_EQ(c2[10], 0) << "a key the save lacks writes 0";
    EXPECT_EQ(slice(c2, 11, 32), slice(before[2], 11, 32));

    int r = 0;
    queryPage(device.handle(), 714, 256, &r);
    EXPECT_NE(r, KX_OK) << "a channel past the 256-bit request";
    const size_t sent = sets();
    EXPECT_NE(save(714, change, 256), KX_OK);
    EXPECT_EQ(sets(), sent);
}

// ---- fisheye ----

TEST_F(CapturePages, FisheyeIsOneObjectWithFourPositions)
{
    store.seedMain(711);
    start();
    const Json::Value answer = queryOk(711);
    ASSERT_TRUE(answer.isObject());
    const Json::Value decoded = store.decode(711, "main");
    ASSERT_EQ(answer["pos"].size(), 4u);
    EXPECT_EQ(answer["pos"][3]["h"], decoded["pos"]["h"][3]);
    EXPECT_EQ(answer["pos"][0]["x"], decoded["pos"]["x"][0]);
    for (const char *key : {"code_mode", "cur_pos", "bsave_pos", "mount_mode_1", "show_mode_0"})
        EXPECT_EQ(answer[key], decoded[key]) << key;

    const Bytes before = storedMain(711);
    Json::Value change = answer;
    change.removeMember("pos");
    change["show_mode_1"] = 7;
    ASSERT_EQ(save(711, change), KX_OK);
    Bytes after = storedMain(711);
    EXPECT_EQ(word(after, 0), 80u);
    EXPECT_EQ(after[33], 7);
    EXPECT_EQ(slice(after, 48, 80), Bytes(32, 0)) << "no positions: all zero";
    EXPECT_EQ(slice(after, 7, 16), slice(before, 7, 16));

    change["pos"] = Json::Value(Json::arrayValue);
    Json::Value rect;
    rect["x"] = -2;
    rect["y"] = 70000; // low 16 bits
    change["pos"].append(rect);
    ASSERT_EQ(save(711, change), KX_OK);
    after = storedMain(711);
    EXPECT_EQ(word(after, 48, 2), 0xFFFEu);
    EXPECT_EQ(word(after, 50, 2), 70000u & 0xFFFF);
    EXPECT_EQ(queryOk(711)["pos"][0]["x"], -2);
}

// ---- custom protocols ----

TEST_F(CapturePages, ProtocolsKeepWholeMasksAndCutTheirTexts)
{
    store.seed(589, 3);
    start();
    Json::Value all = queryOk(589);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]["ch"], 2);
    EXPECT_EQ(all[1]["MainSourcePath"], store.decode(589, 1)["MainSourcePath"]);

    const Bytes before = stored(589, 2);
    all[0]["ProtocolMask"] = Json::UInt(4294967295u);
    all[0]["ProtocolName"] = "abcdefghijklmnopqrst";
    all[1]["ProtocolMask"] = Json::UInt(0x80000000u);
    all[1]["ProtocolName"] = "short";
    all[1].removeMember("MainSourcePath");
    all[1]["SubPort"] = 65536 + 554;
    ASSERT_EQ(save(589, all), KX_OK);

    const Bytes c0 = stored(589, 0), c1 = stored(589, 1);
    EXPECT_EQ(word(c0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(slice(c0, 12, 28), Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
                                        'p'}));
    EXPECT_EQ(word(c1, 4), 0x80000000u);
    Bytes name{'s', 'h', 'o', 'r', 't'};
    name.resize(16, 0);
    EXPECT_EQ(slice(c1, 12, 28), name);
    EXPECT_EQ(slice(c1, 36, 156), Bytes(120, 0));
    EXPECT_EQ(word(c1, 156), 65536u + 554);
    EXPECT_EQ(stored(589, 2), before);

    const Json::Value again = queryOk(589);
    EXPECT_EQ(again[0]["ProtocolMask"].asUInt64(), 4294967295u);
    EXPECT_EQ(again[1]["ProtocolMask"].asUInt64(), 0x80000000u);
    EXPECT_EQ(again[0]["ProtocolName"], "abcdefghijklmnop");
}

} // namespace
