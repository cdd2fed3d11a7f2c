// The recording pages against devsim's store: record settings (519) with their device-wide values, the
// week schedules of the recorder (520), of a camera (the same block, 160825) and of smart recording
// (585), and the record status (702). Keys are the bytes at their places; a save of what the query
// answered stores the same bytes but where a page rewrites what it does not show.
#include "support/ScheduleBlock.h"

#include <gtest/gtest.h>

#include <json/writer.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

using namespace kxwrap_test;

namespace {

// Each test here builds device blocks as raw bytes, seeds devsim's store with them, then drives
// the page queries and saves through the logged-in handle and reads the store back. Expected
// answers are computed from the same seeded bytes, so a key read from the wrong place shows up as
// a mismatch. Save tests compare whole elements rather than only the edited bytes, which also
// catches a write that strays into a neighbouring field. The store has to be written before the
// device starts. Several tests depend on the order of query and save, because a schedule save uses
// what an earlier query on the same login learned.
constexpr int kChannels = 4;

// The values after the name give where the grid starts, the bytes from one day to the next, the
// bytes per slot and the bit this kind owns. Kinds of one grid share their slots, so a byte of
// 0x83 means normal, motion and PIR together, and changing one kind must leave the other bits
// alone.
const GridKind kNormal{"Normal", kByteGrid, 48, 1, 0x01};
const GridKind kMotion{"Motion", kByteGrid, 48, 1, 0x02};
const GridKind kAlarm{"Alarm", kByteGrid, 48, 1, 0x04};
const GridKind kPir{"Pir", kByteGrid, 48, 1, 0x80};
// The word grid holds four bytes per slot, so a day takes 48 * 4 = 192 bytes. Intelligent and
// Sound are different bits of the same words: the recorder page carries the first and the camera
// page the second.
const GridKind kIntelligent{"Intelligent", kWordGrid, 192, 4, 0x01};
const GridKind kSound{"Sound", kWordGrid, 192, 4, 0x40};
// Smart recording has a block of its own, with the grid starting at byte 8 of the element. Day 6,
// slot 47 is therefore byte 8 + 6 * 48 + 47 = 343.
const GridKind kSmart{"Smart", 8, 48, 1, 0x01};

// googletest builds a new fixture object for each test, so every test gets its own device and no
// store content carries over.
class RecordPages : public ::testing::Test
{
protected:
    // The store is written first because the device is meant to come up with these blocks already
    // in place. The helper returns void since ASSERT_TRUE can only be used in a function that
    // does.
    void givenDevice(const std::map<uint32_t, Block> &params)
    {
        device.writeStore(storeText(params));
        ASSERT_TRUE(device.start());
    }
    // The default type 1000 asks for the current values. The result is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value, so after a failed query the text
    // is still parsed and returned.
    Json::Value queried(uint32_t message, int type = 1000)
    {
        int r = 0;
        const std::string text = queryPage(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << "message " << message;
        return parseJson(text);
    }
    // Reads the store again on each call, so a block fetched before a save does not change with
    // it. Tests call this after the save they want to check.
    Block stored(uint32_t number) const
    {
        // Parameters are keyed by their number as decimal text. The entry is copied because
        // device.store() returns a value here, and a reference into a temporary would not outlive
        // the statement.
        const Json::Value e = device.store()["params"][std::to_string(number)];
        Block b;
        b.structure = bytesOf(e["struct"].asString());
        for (const Json::Value &h : e["elements"])
            b.elements.push_back(bytesOf(h.asString()));
        return b;
    }
    LoggedInDevice device;
};

// ---- record settings (519)

const Bytes kRecMain{8, 0, 0, 0, 0xA4, 0xA5, 0xA6, 0xA7};

// Covers the query side of 519: one set of device-wide values is repeated in every channel's
// object, next to that channel's own bytes. The unchanged answer is then saved and must store
// identical bytes.
TEST_F(RecordPages, RecordSettingsCarryTheDeviceWideValuesInEveryChannel)
{
    const std::vector<Bytes> channels = elements(116, 10);
    givenDevice({{519, {kRecMain, channels}}});
    const Json::Value all = queried(519);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    // These offsets are into kRecMain, after its four leading bytes, so every channel is expected
    // to answer the same four numbers. The seeds have their top bit set: a signed read of 0xA4
    // would give -92 instead of 164.
    const std::pair<const char *, size_t> mainKeys[] = {
        {"RecordMode", 4}, {"PackTime", 5}, {"PreRecordTime", 6}, {"RedundanceRec", 7}};
    // These offsets are into the channel's 116-byte element. The gap from 12 to 107 holds the
    // eight resolution records checked separately below.
    const std::pair<const char *, size_t> channelKeys[] = {
        {"ChnCloseOrOpen", 8}, {"RecordStreamMode", 9},  {"PreRecSwitch", 10},      {"RecordAudioEnable", 11},
        {"Num", 108},          {"ResolutionIndex", 109}, {"OffLineRecSwitch", 111}, {"EncTypeList", 113},
        {"EncTypeVal", 114},   {"pageBit", 115}};
    // Offset and width within one 12-byte record. Bytes 2 and 3 of a record have no key.
    const std::tuple<const char *, size_t, int> records[] = {{"FrameRateMin", 0, 1},
                                                             {"FrameRateMax", 1, 1},
                                                             {"ResolutionWidth", 4, 2},
                                                             {"ResolutionHight", 6, 2},
                                                             {"BitrateRange", 8, 4}};
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        const Json::Value &o = all[channel];
        const Bytes &e = channels[size_t(channel)];
        std::set<std::string> keys{"ch"};
        EXPECT_EQ(o["ch"], channel);
        for (const auto &[key, at] : mainKeys) {
            keys.insert(key);
            EXPECT_EQ(o[key], kRecMain[at]) << key;
        }
        for (const auto &[key, at] : channelKeys) {
            keys.insert(key);
            EXPECT_EQ(o[key], e[at]) << key;
        }
        for (const auto &[key, at, width] : records) {
            keys.insert(key);
            ASSERT_EQ(o[key].size(), 8u) << key;
            // Record r starts at 12 + 12 * r. The bit rate of record 7 sits at 12 + 84 + 8 = 104
            // and ends at 107, right before Num at 108.
            for (Json::ArrayIndex r = 0; r < 8; ++r)
                EXPECT_EQ(o[key][r]["item"].asUInt(), word(e, 12 + 12 * r + at, width)) << key << r;
        }
        // Comparing the full key set also fails on a key the page adds, which the value checks
        // alone would not notice.
        EXPECT_EQ(keysOf(o), keys);
    }
    ASSERT_EQ(savePage(device.handle(), 519, all), KX_OK);
    const Block back = stored(519);
    EXPECT_EQ(back.structure, kRecMain);
    EXPECT_EQ(back.elements, channels);
}

// The device-wide values appear in every entry but are stored once, so a save has to pick one
// entry to take them from. The table covers that choice, and which channel keys a save writes,
// zeroes or leaves alone.
TEST_F(RecordPages, RecordSettingsSaveTakesTheDeviceWideValuesFromTheNamedEntry)
{
    const std::vector<Bytes> channels = elements(116, 10);
    givenDevice({{519, {kRecMain, channels}}});
    struct Case
    {
        const char *why;
        // Applied to a fresh query answer just before the save under test.
        std::function<void(Json::Value &)> edit;
        Bytes main;                                     // expected
        // Pairs of byte offset and new value, laid over the seeded element. The other channels are
        // expected to keep their seeds.
        std::vector<std::pair<size_t, uint8_t>> entry1; // channel 1's bytes expected, the rest as queried
    };
    // Each entry's device-wide values differ, so the entry they were taken from shows.
    auto numbered = [](Json::Value &all) {
        // Entry 2, for example, gets 12, 22, 32 and 42, so the stored structure reveals its source
        // at a glance.
        for (Json::ArrayIndex i = 0; i < all.size(); ++i) {
            all[i]["RecordMode"] = 10 + i;
            all[i]["PackTime"] = 20 + i;
            all[i]["PreRecordTime"] = 30 + i;
            all[i]["RedundanceRec"] = 40 + i;
        }
    };
    const Case cases[] = {
        {"no curCh: entry 0", numbered, {8, 0, 0, 0, 10, 20, 30, 40}, {}},
        {"curCh 2: entry 2",
         [&](Json::Value &all) {
             // curCh is put into entry 0 even though it names another entry.
             numbered(all);
             all[0]["curCh"] = 2;
         },
         {8, 0, 0, 0, 12, 22, 32, 42},
         {}},
        {"curCh past the array: the device-wide values stay",
         [&](Json::Value &all) {
             // With four entries, index 9 names none of them. Falling back to entry 0 would store
             // 10, 20, 30, 40 and fail here.
             numbered(all);
             all[0]["curCh"] = 9;
         },
         kRecMain,
         {}},
        {"an entry that leaves the device-wide keys out writes them as 0",
         [](Json::Value &all) {
             for (const char *key : {"RecordMode", "PackTime", "PreRecordTime", "RedundanceRec"})
                 all[0].removeMember(key);
         },
         {8, 0, 0, 0, 0, 0, 0, 0},
         {}},
        {"channel keys as low 8 bits; the encoder value only when given",
         [](Json::Value &all) {
             // 0x1FF is cut to 0xFF. Missing keys differ: OffLineRecSwitch left out is stored as
             // 0, while EncTypeVal left out keeps the device's byte.
             all[1]["ChnCloseOrOpen"] = 0x1FF;
             all[1]["ResolutionIndex"] = 3;
             all[1].removeMember("OffLineRecSwitch");
             all[1].removeMember("EncTypeVal");
             // An explicit null counts as not given, so channel 2 is expected to keep its byte
             // 114.
             all[2]["EncTypeVal"] = Json::Value();
         },
         kRecMain,
         {{8, 0xFF}, {109, 3}, {111, 0}}},
        {"the encoder value given; read-only keys are not written",
         [](Json::Value &all) {
             // Of these edits only EncTypeVal may reach the store, at byte 114. The others change
             // keys the save has to ignore.
             all[1]["EncTypeVal"] = 7;
             all[1]["EncTypeList"] = 1;
             all[1]["pageBit"] = 1;
             all[1]["Num"] = 1;
             all[1]["FrameRateMax"][3]["item"] = 1;
         },
         kRecMain,
         {{114, 7}}},
    };
    // Each case starts from the device's first bytes, saved back as the first query answered them.
    const Json::Value first = queried(519);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Undoes the previous case. The two checks after it make sure a case never starts from
        // leftovers of the one before.
        ASSERT_EQ(savePage(device.handle(), 519, first), KX_OK);
        ASSERT_EQ(stored(519).elements, channels);
        ASSERT_EQ(stored(519).structure, kRecMain);
        Json::Value all = queried(519);
        c.edit(all);
        ASSERT_EQ(savePage(device.handle(), 519, all), KX_OK);
        const Block back = stored(519);
        EXPECT_EQ(back.structure, c.main);
        std::vector<Bytes> expected = channels;
        for (const auto &[at, value] : c.entry1)
            expected[1][at] = value;
        EXPECT_EQ(back.elements, expected);
    }

    // An empty array names no entry: nothing is sent, the device-wide values stay.
    ASSERT_EQ(savePage(device.handle(), 519, first), KX_OK);
    // Earlier cases have already sent sets, so the number of 216 requests is compared before and
    // after instead of being expected to be zero.
    const size_t sets = device.requests(216).size();
    EXPECT_EQ(savePage(device.handle(), 519, Json::Value(Json::arrayValue)), KX_FAILED);
    EXPECT_EQ(device.requests(216).size(), sets);
    EXPECT_EQ(stored(519).structure, kRecMain);
}

// ---- the recorder's week schedule (520) and the camera's view of it (160825)

// Channel 0 with the smart schedule on (byte 136), channel 1 with day 1's slots 0-15 normal only.
std::vector<Bytes> planElements(uint8_t smart)
{
    // Byte 136 is cleared in every channel first, so the smart schedule is on exactly where the
    // argument puts it.
    std::vector<Bytes> e = elements(kPlanSize, 20);
    for (Bytes &b : e)
        b[136] = 0;
    e[0][136] = smart;
    // Bit n of the mask stands for slot n, so 0xFFFF turns on slots 0 to 15 and turns the day's
    // other normal slots off.
    setDay(e[1], kNormal, 1, 0xFFFF);
    return e;
}

// Checks one channel's answer against its element. The smart-day keys are expected only if this
// channel's own byte 136 is non-zero, so with channel 0 switched on the other channels must still
// answer without them.
void expectPlan(const Json::Value &o, const Bytes &e, int channel)
{
    std::set<std::string> keys{"ch",
                               "SmartScheduleEnable",
                               "ScheduleMode",
                               "onlySDexit",
                               "PageBit",
                               "SubNormalHour",
                               "SubMotionHour",
                               "Normal",
                               "Motion",
                               "Alarm",
                               "Pir",
                               "Intelligent"};
    EXPECT_EQ(o["ch"], channel);
    // The raw byte is answered: a stored 5 comes back as 5, not as 1.
    EXPECT_EQ(o["SmartScheduleEnable"], e[136]);
    EXPECT_EQ(o["ScheduleMode"], e[137]);
    EXPECT_EQ(o["onlySDexit"], e[138]);
    EXPECT_EQ(o["PageBit"], e[139]);
    std::vector<std::tuple<const char *, size_t, int>> days = {{"SubNormalHour", 220, 4},
                                                               {"SubMotionHour", 252, 4}};
    if (e[136]) {
        // The one-byte tables hold seven days at 140-146 and 148-154, the four-byte ones at
        // 156-183 and 188-215.
        days.insert(days.end(), {{"SmartNormalResolution", 140, 1},
                                 {"SmartAlarmResolution", 148, 1},
                                 {"SmartNormalHour", 156, 4},
                                 {"SmartAlarmHour", 188, 4}});
    }
    for (const auto &[key, at, width] : days) {
        keys.insert(key);
        ASSERT_EQ(o[key].size(), 7u) << key;
        for (Json::ArrayIndex d = 0; d < 7; ++d) {
            const uint32_t v = word(e, at + d * width, width);
            EXPECT_EQ(o[key][d]["item"].asInt(), width == 4 ? int32_t(v) : int32_t(v)) << key << d;
        }
    }
    for (const GridKind &kind : {kNormal, kMotion, kAlarm, kPir, kIntelligent})
        expectGrid(o, e, kind);
    EXPECT_EQ(keysOf(o), keys);
}

TEST_F(RecordPages, RecorderScheduleAnswersSlotMasksAndSmartDaysWhenOn)
{
    struct Case
    {
        const char *why;
        uint8_t smart;
    };
    const Case cases[] = {{"smart schedule on in channel 0", 5}, {"smart schedule off everywhere", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case uses a device and login of its own, so what one case's query learned about the
        // smart schedule cannot affect the other's save.
        LoggedInDevice dev;
        const std::vector<Bytes> plan = planElements(c.smart);
        dev.writeStore(storeText({{520, {Bytes{4, 0, 0, 0}, plan}}}));
        ASSERT_TRUE(dev.start());
        int r = 0;
        const Json::Value all = parseJson(queryPage(dev.handle(), 520, 1000, &r));
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (int channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE(channel);
            expectPlan(all[channel], plan[size_t(channel)], channel);
        }
        // Slots 0-31 are answered in the low word and 32-47 in the high one, so slots 0-15 alone
        // give 65535 and 0.
        EXPECT_EQ(all[1]["Normal"][1]["NormalLo"].asUInt(), 65535u);
        EXPECT_EQ(all[1]["Normal"][1]["NormalHi"].asUInt(), 0u);

        // Saved back: the same bytes, but byte 136 of every channel says whether the query met a smart
        // schedule.
        ASSERT_EQ(savePage(dev.handle(), 520, all), KX_OK);
        std::vector<Bytes> expected = plan;
        // A 5 in channel 0 alone is enough for all four channels to be stored as 1.
        for (Bytes &e : expected)
            e[136] = c.smart ? 1 : 0;
        std::vector<Bytes> back;
        // Kept in a variable because the loop runs over a part of it. Iterating directly into the
        // returned temporary would leave the loop with a dangling reference.
        const Json::Value store = dev.store();
        for (const Json::Value &h : store["params"]["520"]["elements"])
            back.push_back(bytesOf(h.asString()));
        EXPECT_EQ(back, expected);
    }
}

TEST_F(RecordPages, RecorderScheduleSaveWritesItsKindsAndSmartDaysInSmartModeOnly)
{
    const std::vector<Bytes> plan = planElements(5);
    givenDevice({{520, {Bytes{4, 0, 0, 0}, plan}}});
    struct Case
    {
        const char *why;
        std::function<void(Json::Value &)> edit;
        std::function<void(std::vector<Bytes> &)> expect; // on the first bytes, byte 136 already 1
    };
    // The smart days are written last: restoring the first bytes cannot rewrite them.
    const Case cases[] = {
        {"a kind left out clears its bit in every slot; the other bits stay",
         [](Json::Value &all) { all[2].removeMember("Normal"); },
         [](std::vector<Bytes> &e) {
             for (size_t d = 0; d < 7; ++d)
                 setDay(e[2], kNormal, d, 0);
         }},
        {"a low of -1 fills slots 0-31; a high's bits past 15 are dropped; hours signed",
         [](Json::Value &all) {
             // The low word of -1 gives slots 0-31. Of 0xFFFF0001 only bit 0 is kept, which is
             // slot 32, so the expected mask is 33 ones: 0x1FFFFFFFF.
             all[3]["Motion"][0]["MotionLo"] = -1;
             all[3]["Motion"][0]["MotionHi"] = 0xFFFF0001u;
             all[3]["Intelligent"][4]["IntelligentLo"] = 5;
             // Bit 15 of the high word is slot 32 + 15 = 47, the last of the day.
             all[3]["Intelligent"][4]["IntelligentHi"] = 0x8000;
             all[3]["SubMotionHour"][6]["item"] = -1;
         },
         [](std::vector<Bytes> &e) {
             setDay(e[3], kMotion, 0, 0x1FFFFFFFFull);
             setDay(e[3], kIntelligent, 4, 5 | uint64_t(0x8000) << 32);
             put32(e[3], 252 + 24, 0xFFFFFFFFu);
         }},
        {"another mode: the smart days stay",
         [](Json::Value &all) {
             // Mode 2 is stored in byte 137, but the -5 must not be: the smart days are written
             // only when the mode is 1.
             all[0]["ScheduleMode"] = 2;
             all[0]["SmartNormalHour"][2]["item"] = -5;
         },
         [](std::vector<Bytes> &e) { e[0][137] = 2; }},
        {"smart mode: the smart days given are written, those left out stay",
         [](Json::Value &all) {
             all[0]["ScheduleMode"] = 1;
             all[0]["SmartNormalHour"][2]["item"] = -5;
             all[0]["SmartAlarmResolution"][6]["item"] = 0x1FF;
             // The mode is cut to its low byte, so 0x101 counts as mode 1 and the 9 for day 0 is
             // written.
             all[1]["ScheduleMode"] = 0x101;
             all[1]["SmartNormalHour"][0]["item"] = 9;
             // These keys are present to be removed only because the restoring save has marked
             // channel 1 smart, which makes the fresh query answer them.
             for (const char *key : {"SmartNormalResolution", "SmartAlarmResolution", "SmartAlarmHour"})
                 all[1].removeMember(key);
         },
         [](std::vector<Bytes> &e) {
             e[0][137] = 1;
             put32(e[0], 156 + 8, uint32_t(-5));
             e[0][148 + 6] = 0xFF;
             e[1][137] = 1;
             put32(e[1], 156, 9);
         }},
    };
    // What the device held at first, as the page answered it; every save since marks every channel smart.
    const Json::Value first = queried(520);
    std::vector<Bytes> start = plan;
    for (Bytes &e : start)
        e[136] = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(savePage(device.handle(), 520, first), KX_OK);
        ASSERT_EQ(stored(520).elements, start);
        Json::Value all = queried(520);
        c.edit(all);
        ASSERT_EQ(savePage(device.handle(), 520, all), KX_OK);
        std::vector<Bytes> expected = start;
        c.expect(expected);
        EXPECT_EQ(stored(520).elements, expected);
    }
}

// Counterpart of the round trips above: with no earlier query on this login, the save must not
// touch byte 136. Channel 0 keeps its 5 and the others their 0, where a save after a query would
// store 1 in all four.
TEST_F(RecordPages, RecorderScheduleSavedBeforeAnyQueryLeavesTheSmartSwitch)
{
    const std::vector<Bytes> plan = planElements(5);
    const std::string store = storeText({{520, {Bytes{4, 0, 0, 0}, plan}}});
    // The page's answer, as another client read it.
    Json::Value all;
    {
        // The answer has to come from a separate login. Querying through the fixture's own device
        // would teach it the switch and defeat the test.
        LoggedInDevice other;
        other.writeStore(store);
        ASSERT_TRUE(other.start());
        int r = 0;
        all = parseJson(queryPage(other.handle(), 520, 1000, &r));
        ASSERT_EQ(r, KX_OK);
    }
    device.writeStore(store);
    ASSERT_TRUE(device.start());
    // No query of this page has said whether the smart schedule is on: byte 136 stays as the device has it.
    ASSERT_EQ(savePage(device.handle(), 520, all), KX_OK);
    EXPECT_EQ(stored(520).elements, plan);
}

TEST_F(RecordPages, CameraScheduleSavesTheFlatShapeAndKeepsBitsItDoesNotShow)
{
    const std::vector<Bytes> plan = planElements(0);
    givenDevice({{520, {Bytes{4, 0, 0, 0}, plan}}});
    const Json::Value all = queried(160825);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        const Json::Value &o = all[channel];
        EXPECT_EQ(o["ch"], channel);
        // Sound takes the place of Intelligent on this page, and the recorder's other fields are
        // not answered.
        for (const GridKind &kind : {kNormal, kMotion, kAlarm, kPir, kSound})
            expectGrid(o, plan[size_t(channel)], kind);
        EXPECT_EQ(keysOf(o), (std::set<std::string>{"ch", "Normal", "Motion", "Alarm", "Pir", "Sound"}));
    }

    // Queries nest a day's masks under the kind, while the save expects arrays by day such as
    // SoundLo[2]. flatOf converts between the two, so nothing changes in the store.
    ASSERT_EQ(savePage(device.handle(), 160825, flatOf(all)), KX_OK);
    EXPECT_EQ(stored(520).elements, plan);

    // The query's nested shape is not what the save reads: every one of its kinds ends cleared, and
    // nothing else changes (byte-grid bits 3-6, the word grid's other bits, the recorder's fields).
    ASSERT_EQ(savePage(device.handle(), 160825, all), KX_OK);
    std::vector<Bytes> expected = plan;
    for (Bytes &e : expected)
        for (const GridKind &kind : {kNormal, kMotion, kAlarm, kPir, kSound})
            for (size_t d = 0; d < 7; ++d)
                setDay(e, kind, d, 0);
    EXPECT_EQ(stored(520).elements, expected);
}

// Two pages hold older copies of one block and save in turn. Each save must merge its own fields
// into the block as it is now, or it would undo what the other page stored in between.
TEST_F(RecordPages, RecorderAndCameraSchedulesKeepEachOthersSaves)
{
    const std::vector<Bytes> plan = planElements(0);
    givenDevice({{520, {Bytes{4, 0, 0, 0}, plan}}});
    // Both pages read the block before either saves.
    Json::Value recorder = queried(520);
    Json::Value camera = flatOf(queried(160825));
    ASSERT_EQ(recorder.size(), unsigned(kChannels));
    ASSERT_EQ(camera.size(), unsigned(kChannels));

    recorder[1]["Intelligent"][3]["IntelligentLo"] = 0x0F;
    recorder[1]["Intelligent"][3]["IntelligentHi"] = 0;
    recorder[1]["SubNormalHour"][0]["item"] = 77;
    recorder[1]["ScheduleMode"] = 3;
    ASSERT_EQ(savePage(device.handle(), 520, recorder), KX_OK);
    // 0xF0 in the low word is slots 4-7 and bit 0 of the high word is slot 32. This camera copy
    // was read before the recorder's save, yet must leave the Intelligent bits alone.
    camera[1]["SoundLo"][2] = 0xF0;
    camera[1]["SoundHi"][2] = 1;
    ASSERT_EQ(savePage(device.handle(), 160825, camera), KX_OK);
    // This edit waits until the camera has saved, because both pages carry Pir and the camera's
    // older copy would overwrite it. The recorder's object still predates the Sound change, which
    // must survive.
    recorder[2]["Pir"][5]["PirLo"] = 1;
    recorder[2]["Pir"][5]["PirHi"] = 0;
    ASSERT_EQ(savePage(device.handle(), 520, recorder), KX_OK);

    std::vector<Bytes> expected = plan;
    setDay(expected[1], kIntelligent, 3, 0x0F);
    put32(expected[1], 220, 77);
    expected[1][137] = 3;
    setDay(expected[1], kSound, 2, 0xF0 | uint64_t(1) << 32);
    setDay(expected[2], kPir, 5, 1);
    EXPECT_EQ(stored(520).elements, expected);

    // Each save read the block right before its set.
    std::ifstream log(device.path("requests.log"));
    std::string trail;
    for (std::string line; std::getline(log, line);) {
        // A match at position 0 means the line starts with the text, and the space after 520 keeps
        // longer numbers out. The camera page's requests count here too, as it works on the same
        // block.
        if (line.rfind("211 520 ", 0) == 0)
            trail += 'q';
        else if (line.rfind("216 520 ", 0) == 0)
            trail += 's';
    }
    // The first two q are the pages' queries. Then come three pairs of q and s, one per save.
    EXPECT_EQ(trail, "qqqsqsqs");
}

// ---- smart recording (585)

TEST_F(RecordPages, SmartScheduleSetsEverySmartKindOfAnActiveSlot)
{
    // Bytes 0-7 and everything from 344 on lie outside the grid and are expected to come back
    // unchanged.
    const std::vector<Bytes> smart = elements(392, 30, 2);
    givenDevice({{585, {Bytes{4, 0, 0, 0}, smart}}});
    Json::Value all = queried(585);
    ASSERT_EQ(all.size(), 2u);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        expectGrid(all[channel], smart[size_t(channel)], kSmart);
        EXPECT_EQ(keysOf(all[channel]), (std::set<std::string>{"ch", "Smart"}));
    }
    Json::Value &day6 = all[1]["Smart"][6];
    // Makes sure the seed has slot 47 off, otherwise switching it on below would prove nothing.
    ASSERT_EQ(day6["SmartHi"].asUInt() & 0x8000, 0u);
    day6["SmartHi"] = day6["SmartHi"].asUInt() | 0x8000; // slot 47
    ASSERT_EQ(savePage(device.handle(), 585, all), KX_OK);
    std::vector<Bytes> expected = smart;
    for (Bytes &e : expected)
        for (size_t slot = 8; slot < 8 + 7 * 48; ++slot)
            e[slot] = (e[slot] & 1) ? 0x3F : 0;
    expected[1][8 + 6 * 48 + 47] = 0x3F;
    EXPECT_EQ(stored(585).elements, expected);
    all = queried(585);
    EXPECT_EQ(all[1]["Smart"][6]["SmartHi"].asUInt() & 0x8000, 0x8000u);
}

// ---- record status (702)

TEST_F(RecordPages, RecordStatusAnswersPresentChannelsAndSavesNothing)
{
    std::vector<Bytes> status = elements(32, 0x75, 3);
    put32(status[1], 4, 0); // channel 1 is not there
    // The low byte of this word is 0, so channel 2 counts as present only if all four bytes are
    // looked at.
    put32(status[2], 4, 0x100);
    givenDevice({{702, {Bytes{4, 0, 0, 0}, status}}});
    // Asking for defaults must give the same live status as an ordinary query.
    for (int type : {1000, 1200}) {
        SCOPED_TRACE(type);
        const Json::Value all = queried(702, type);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(keysOf(all[1]), (std::set<std::string>{"ch"}));
        EXPECT_EQ(all[1]["ch"], 1);
        for (int channel : {0, 2}) {
            SCOPED_TRACE(channel);
            const Json::Value &o = all[channel];
            const Bytes &e = status[size_t(channel)];
            EXPECT_EQ(keysOf(o),
                      (std::set<std::string>{"ch", "ChnNo", "RecStatus", "RecType", "Fps", "Bitrate",
                                             "Resolution", "RecStreamMode", "RecordSwitch"}));
            EXPECT_EQ(o["ch"], channel);
            EXPECT_EQ(o["ChnNo"], channel);
            EXPECT_EQ(o["RecStatus"], e[8]);
            EXPECT_EQ(o["RecType"], e[9]);
            EXPECT_EQ(o["Fps"], e[10]);
            EXPECT_EQ(o["Bitrate"].asUInt(), word(e, 12));
            // Two 16-bit numbers, at bytes 16 and 18, joined as text with " x " between them.
            EXPECT_EQ(o["Resolution"].asString(),
                      std::to_string(word(e, 16, 2)) + " x " + std::to_string(word(e, 18, 2)));
            EXPECT_EQ(o["RecStreamMode"], e[20]);
            EXPECT_EQ(o["RecordSwitch"], e[21]);
        }
    }
    // Checks the seed itself: without its top bit set, a signed read of the bit rate would pass
    // unnoticed.
    EXPECT_GT(word(status[0], 12), 0x80000000u) << "the bit rate is read unsigned";
    EXPECT_TRUE(device.requests(217).empty()) << "status has no defaults";
    // The save reports success, yet no set request may follow. Nothing else in this test saves, so
    // the log of 216 must be empty.
    EXPECT_EQ(savePage(device.handle(), 702, queried(702)), KX_OK);
    EXPECT_TRUE(device.requests(216).empty());
}

} // namespace
