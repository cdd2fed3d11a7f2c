// The deterrence light (838) and sound alarm (861) pages against devsim's store, seeded with every byte
// different so that a slot, cell or output written one place too far shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <string>

using namespace kxwrap_test;

namespace {

constexpr int kChannels = 2;

Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

class LightSoundPages : public ::testing::Test
{
protected:
    /** Seeds number, lets edit change element 0's bytes, starts devsim with extra. */
    template <typename Edit> void start(uint32_t number, Edit edit, std::vector<std::string> extra = {})
    {
        tool.seed(number, kChannels);
        Json::Value all = device.store();
        Json::Value &element = all["params"][std::to_string(number)]["elements"][0];
        Bytes bytes = bytesOf(element.asString());
        edit(bytes);
        element = hexOf(bytes);
        device.writeStore(compact(all));
        extra.insert(extra.end(), {"--channels", std::to_string(kChannels)});
        ASSERT_TRUE(device.start(extra));
    }
    void start(uint32_t number, std::vector<std::string> extra = {})
    {
        start(number, [](Bytes &) {}, std::move(extra));
    }
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    Json::Value queryOk(uint32_t message)
    {
        int result = 0;
        const Json::Value all = queryPageJson(device.handle(), message, 1000, &result);
        EXPECT_EQ(result, KX_OK);
        EXPECT_EQ(all.size(), unsigned(kChannels));
        return all;
    }

    LoggedInDevice device;
    ParamStoreTool tool{device};
};

// ---- week schedules ----

struct Schedule
{
    uint32_t message;
    size_t offset; // day 0, slot 0
    const char *key, *lo, *hi;
};

class Schedules : public LightSoundPages, public ::testing::WithParamInterface<Schedule>
{
};

// Only bit 0 of a slot counts: the device keeps other bits there, and a save writes each slot as 0 or 1.
TEST_P(Schedules, SlotsTravelAsTwoMasksPerDayByBitZero)
{
    const Schedule s = GetParam();
    start(s.message, [&s](Bytes &b) {
        for (size_t k = 0; k < 48 * 7; ++k)
            b[s.offset + k] = 0;
        const uint8_t firstSlots[] = {1, 0, 3, 2};
        for (size_t k = 0; k < 4; ++k)
            b[s.offset + k] = firstSlots[k];
        for (size_t k = 0; k < 48; ++k)
            b[s.offset + 48 + k] = uint8_t(0x81 + 2 * k); // day 1: every slot on, other bits too
        b[s.offset + 2 * 48 + 47] = 0xFE;                    // day 2: bit 0 off
    });
    Json::Value all = queryOk(s.message);
    const Json::Value &days = all[0][s.key];
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[0][s.lo].asUInt(), 5u);
    EXPECT_EQ(days[0][s.hi].asUInt(), 0u);
    EXPECT_EQ(days[1][s.lo].asUInt(), 4294967295u);
    EXPECT_EQ(days[1][s.hi].asUInt(), 65535u);
    EXPECT_EQ(days[2][s.hi].asUInt(), 0u);

    const Bytes otherBefore = stored(s.message, 1);
    Json::Value week(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day;
        day[s.lo] = 0;
        day[s.hi] = 0;
        week.append(day);
    }
    week[0][s.lo] = 1; // slots 0 and 47
    week[0][s.hi] = 32768;
    week[3][s.hi] = 131071; // bits above slot 47 count for nothing
    week[4][s.lo] = 4294967296.0 + 2; // only the low 32 bits of the low key
    week[5] = Json::Value(); // a missing day clears it
    all[0][s.key] = week;
    all[1].removeMember(s.key); // a missing week clears all of it
    ASSERT_EQ(savePage(device.handle(), s.message, all), KX_OK);

    const Bytes after = stored(s.message, 0);
    for (size_t d = 0; d < 7; ++d)
        for (size_t k = 0; k < 48; ++k) {
            const bool on = (d == 0 && (k == 0 || k == 47)) || (d == 3 && k >= 32) || (d == 4 && k == 1);
            EXPECT_EQ(after[s.offset + 48 * d + k], on ? 1 : 0) << "day " << d << " slot " << k;
        }
    const Bytes other = stored(s.message, 1);
    EXPECT_EQ(slice(other, s.offset, s.offset + 336), Bytes(336, 0));
    EXPECT_EQ(slice(other, 0, s.offset), slice(otherBefore, 0, s.offset));

    const Json::Value again = queryOk(s.message);
    EXPECT_EQ(again[0][s.key][0][s.lo].asUInt(), 1u);
    EXPECT_EQ(again[0][s.key][0][s.hi].asUInt(), 32768u);
    EXPECT_EQ(again[0][s.key][3][s.hi].asUInt(), 65535u);
}

INSTANTIATE_TEST_SUITE_P(Pages, Schedules,
                         ::testing::Values(Schedule{838, 16, "Flood", "FloodLo", "FloodHi"},
                                           Schedule{861, 24, "Sound", "SoundLo", "SoundHi"}),
                         [](const ::testing::TestParamInfo<Schedule> &info) {
                             return std::to_string(info.param.message);
                         });

// ---- the light's detection region ----

constexpr size_t kRegion = 400;

struct RegionCase
{
    uint8_t mbRow;
    bool rectangles;
};

class LightRegion : public LightSoundPages, public ::testing::WithParamInterface<RegionCase>
{
};

// One area read two ways: the grid size the device reported decides which view a save writes, whatever
// the entry sends; the other view's bytes stay as queried.
TEST_P(LightRegion, TheQueriedGridSizeChoosesTheViewTheSaveWrites)
{
    const RegionCase c = GetParam();
    start(838, [&c](Bytes &b) { b[13] = c.mbRow; });
    Json::Value all = queryOk(838);
    const Bytes before = stored(838, 0);
    ASSERT_EQ(all[0]["BlockRegion"].size(), 200u);
    EXPECT_EQ(all[0]["BlockRegion"][5], before[kRegion + 5]);
    const Json::Value &rect1 = all[0]["RectRegion"]["Rect"][1];
    EXPECT_EQ(rect1["x"].asInt(), int16_t(before[kRegion + 12] | before[kRegion + 13] << 8));
    EXPECT_EQ(rect1["h"].asInt(), int16_t(before[kRegion + 18] | before[kRegion + 19] << 8));
    EXPECT_EQ(all[0]["RectRegion"]["Sensitivities"][3], before[kRegion + 39]);

    Json::Value cells(Json::arrayValue);
    for (int j = 0; j < 50; ++j)
        cells.append(0xA5);
    all[0]["BlockRegion"] = cells;
    all[0]["RectRegion"]["MotionNum"][2] = 1;
    all[0]["RectRegion"]["Rect"][2]["w"] = -3;
    all[0]["RectRegion"]["Sensitivities"][0] = 7;
    all[0]["MbRow"] = c.rectangles ? 18 : 200; // the page never writes it
    ASSERT_EQ(savePage(device.handle(), 838, all), KX_OK);

    const Bytes after = stored(838, 0);
    EXPECT_EQ(after[13], c.mbRow);
    if (c.rectangles) {
        EXPECT_EQ(after[kRegion + 2], 1);
        EXPECT_EQ(word(after, kRegion + 4 + 16 + 4, 2), 0xFFFDu);
        EXPECT_EQ(after[kRegion + 36], 7);
        EXPECT_EQ(slice(after, kRegion + 40, 600), slice(before, kRegion + 40, 600));
    } else {
        EXPECT_EQ(slice(after, kRegion, kRegion + 50), Bytes(50, 0xA5));
        EXPECT_EQ(slice(after, kRegion + 50, 600), slice(before, kRegion + 50, 600));
    }
    EXPECT_EQ(slice(after, 600, 624), slice(before, 600, 624));
}

INSTANTIATE_TEST_SUITE_P(Grids, LightRegion,
                         ::testing::Values(RegionCase{200, true}, RegionCase{202, true}, RegionCase{22, false},
                                           RegionCase{203, false}),
                         [](const ::testing::TestParamInfo<RegionCase> &info) {
                             return "rows_" + std::to_string(info.param.mbRow);
                         });

TEST_F(LightSoundPages, LightRegionRefusesCellsOfTheWrongType)
{
    start(838, [](Bytes &b) { b[13] = 18; });
    Json::Value all = queryOk(838);
    const Bytes before = stored(838, 0);
    all[0]["BlockRegion"][0] = "all";
    EXPECT_NE(savePage(device.handle(), 838, all), KX_OK);
    EXPECT_EQ(stored(838, 0), before);
}

// ---- the sound alarm's linkage ----

TEST_F(LightSoundPages, SoundRecordChannelsKeepTheirFullWords)
{
    start(861, {"--devinfo", "169=02"});
    Json::Value all = queryOk(861);
    Json::Value words(Json::arrayValue);
    for (double w : {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2147483648.0})
        words.append(w);
    words[2] = 4294967295.0; // a whole real is its number
    all[0]["RecordChannel"] = words;
    ASSERT_EQ(savePage(device.handle(), 861, all), KX_OK);
    const Bytes after = stored(861, 0);
    EXPECT_EQ(word(after, 408), 1u);
    EXPECT_EQ(word(after, 416), 4294967295u);
    EXPECT_EQ(word(after, 436), 2147483648u);
    EXPECT_EQ(queryOk(861)[0]["RecordChannel"][7].asUInt(), 2147483648u);
}

struct OutputCase
{
    const char *alarmOutputs; // the login answer's byte, hex
    unsigned entries;
};

class SoundOutputs : public LightSoundPages, public ::testing::WithParamInterface<OutputCase>
{
};

// The element has 16 output bytes before "FtpVideoLink"; a device claiming more must not move the page
// onto the bytes that follow, and one with none keeps them as they are.
TEST_P(SoundOutputs, AlarmOutputsFollowTheDeviceUpToTheRoomTheElementHas)
{
    const OutputCase c = GetParam();
    start(861, {"--devinfo", std::string("169=") + c.alarmOutputs});
    Json::Value all = queryOk(861);
    const Bytes before = stored(861, 0);
    if (c.entries == 0) {
        EXPECT_FALSE(all[0].isMember("AlarmOutManager"));
    } else {
        ASSERT_EQ(all[0]["AlarmOutManager"].size(), c.entries);
        EXPECT_EQ(all[0]["AlarmOutManager"][c.entries - 1], before[442 + c.entries - 1]);
    }
    Json::Value outputs(Json::arrayValue);
    for (int k = 0; k < 20; ++k)
        outputs.append(200 + k);
    all[0]["AlarmOutManager"] = outputs;
    ASSERT_EQ(savePage(device.handle(), 861, all), KX_OK);
    const Bytes after = stored(861, 0);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(after[442 + k], k < c.entries ? 200 + k : before[442 + k]) << k;
    EXPECT_EQ(slice(after, 458, 664), slice(before, 458, 664));
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundOutputs,
                         ::testing::Values(OutputCase{"00", 0}, OutputCase{"03", 3}, OutputCase{"10", 16},
                                           OutputCase{"ff", 16}),
                         [](const ::testing::TestParamInfo<OutputCase> &info) {
                             return std::string("outputs_") + info.param.alarmOutputs;
                         });

} // namespace
