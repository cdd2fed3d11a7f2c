// The analytics pages against devsim's store: the analytics week schedules inside the record schedule block
// (522 onto 520, the bit of each kind chosen by the device), the analytics tuning values (826) and the
// read-only analytics overview (708).
#include "support/ScheduleBlock.h"

#include <fstream>
#include <functional>
#include <iterator>

using namespace kxwrap_test;

namespace {

// Runs page queries and saves against a simulated device and compares its stored blocks byte for
// byte with a copy the test edits itself. A test writes the store, starts the device, queries a
// page as JSON, changes some members and saves; the expected blocks come from setDay and put32 on
// the original ones, so a byte the save should not have touched shows up as a difference. The
// schedule pages 520, 522 and 160825 all work on block 520, which is why its request log is
// checked as well as its content.
constexpr int kChannels = 3;
constexpr uint32_t kPlan = 522, kRecorderPlan = 520, kCameraPlan = 160825;

// A kind is its JSON key, the grid's offset, the bytes per day, the bytes per slot and its bit in
// the slot. A day has 48 slots, so 192 is 48 slots of 4 bytes and 48 is 48 slots of 1 byte. The
// last member is the ending of the low mask's key: this page says IntelligentLow where the
// recorder page says IntelligentLo.
const GridKind kAnalyticsWord{"Intelligent", kWordGrid, 192, 4, 0x01, "Low"};
const GridKind kAnalyticsByte{"Intelligent", kByteGrid, 48, 1, 0x08, "Low"};
const GridKind kFace{"AI_FD", kWordGrid, 192, 4, 0x02, "Low"};
const GridKind kHuman{"AI_PD", kWordGrid, 192, 4, 0x04, "Low"};
// Same grid and bit as kAnalyticsWord, so on devices that use that kind both pages edit the same
// slots; only the low key differs.
const GridKind kRecordIntelligent{"Intelligent", kWordGrid, 192, 4, 0x01};
const GridKind kRecordNormal{"Normal", kByteGrid, 48, 1, 0x01};
const GridKind kRecordMotion{"Motion", kByteGrid, 48, 1, 0x02};
const GridKind kRecordPir{"Pir", kByteGrid, 48, 1, 0x80};
const GridKind kRecordSound{"Sound", kWordGrid, 192, 4, 0x40};

class AnalyticsPages : public ::testing::Test
{
protected:
    void givenDevice(const std::map<uint32_t, Block> &params, std::vector<std::string> args = {})
    {
        device.writeStore(storeText(params));
        ASSERT_TRUE(device.start(std::move(args)));
    }
    Json::Value queried(uint32_t message, int type = 1000)
    {
        int r = 0;
        const std::string text = queryPage(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << "message " << message;
        return parseJson(text);
    }
    std::vector<Bytes> stored(uint32_t number) const { return storedOf(device, number); }
    // Takes the device as an argument because a test that loops over device kinds starts one of
    // its own per case.
    static std::vector<Bytes> storedOf(const LoggedInDevice &dev, uint32_t number)
    {
        std::vector<Bytes> out;
        const Json::Value store = dev.store();
        for (const Json::Value &h : store["params"][std::to_string(number)]["elements"])
            out.push_back(bytesOf(h.asString()));
        return out;
    }
    /** "q" for each query and "s" for each set of number, in the order devsim saw them. */
    std::string trail(uint32_t number) const
    {
        std::ifstream log(device.path("requests.log"));
        std::string out;
        // The number ends in a space, so that 520 does not also match a longer number starting
        // with 520; other request lines are skipped.
        const std::string query = "211 " + std::to_string(number) + " ",
                          set = "216 " + std::to_string(number) + " ";
        for (std::string line; std::getline(log, line);) {
            if (line.rfind(query, 0) == 0)
                out += 'q';
            else if (line.rfind(set, 0) == 0)
                out += 's';
        }
        return out;
    }
    LoggedInDevice device;
};

// ---- analytics week schedules (522 onto 520)

struct Device
{
    const char *name;
    std::vector<std::string> args;
    const GridKind *analytics; // where "Intelligent" lives
    bool detection;            // whether the face and human kinds are the device's
};

// 234 takes a hex value: 34 is the 52 in the case name and 32 the 50. Only class 6 without either
// of these keeps the analytics kind in the byte grid, at bit 0x08; class 4 has no face and human
// kinds, with or without interface 52.
const Device kDevices[] = {
    {"plain recorder", {}, &kAnalyticsWord, true},
    {"class 6", {"--kind", "hdvr"}, &kAnalyticsByte, true},
    {"class 6, interface 52", {"--kind", "hdvr", "--devinfo", "234=34"}, &kAnalyticsWord, true},
    {"class 6, interface 50", {"--kind", "hdvr", "--devinfo", "234=32"}, &kAnalyticsWord, true},
    {"class 4", {"--kind", "ipc"}, &kAnalyticsWord, false},
    {"class 4, interface 52", {"--kind", "ipc", "--devinfo", "234=34"}, &kAnalyticsWord, false},
};

std::vector<Bytes> planElements()
{
    std::vector<Bytes> e = elements(kPlanSize, 20, kChannels);
    // The recorder page writes its smart switch as it found it: off everywhere, so its save keeps the byte.
    for (Bytes &b : e)
        b[136] = 0;
    // Channel 1 gets face slots 0 to 15 on day 2. Channel 2 gets byte-grid slots 0, 1, 32 and 47
    // on day 6: the low 32 bits hold slots 0 to 31, and 0x8001 above them sets bits 0 and 15 of
    // the high mask.
    setDay(e[1], kFace, 2, 0xFFFF);
    setDay(e[2], kAnalyticsByte, 6, uint64_t(0x8001) << 32 | 3);
    return e;
}

TEST_F(AnalyticsPages, ScheduleReadsAndWritesTheBitsOfTheDevice)
{
    for (const Device &dev : kDevices) {
        SCOPED_TRACE(dev.name);
        // Each case needs its own device, since the kind is fixed by the start arguments; the
        // fixture's device is not started in this test.
        LoggedInDevice own;
        const std::vector<Bytes> plan = planElements();
        own.writeStore(storeText({{kRecorderPlan, {Bytes{4, 0, 0, 0}, plan}}}));
        ASSERT_TRUE(own.start(dev.args));
        int r = 0;
        Json::Value all = parseJson(queryPage(own.handle(), kPlan, 1000, &r));
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (int channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE(channel);
            const Json::Value &o = all[channel];
            EXPECT_EQ(o["ch"], channel);
            EXPECT_EQ(keysOf(o), (std::set<std::string>{"ch", "Intelligent", "AI_FD", "AI_PD"}));
            expectGrid(o, plan[size_t(channel)], *dev.analytics);
            for (const GridKind *kind : {&kFace, &kHuman}) {
                // Without the face and human kinds the keys must still be there, with seven days
                // of zeros. Channel 1 makes this count: planElements set its face bits on day 2,
                // and they must not show.
                if (dev.detection) {
                    expectGrid(o, plan[size_t(channel)], *kind);
                    continue;
                }
                ASSERT_EQ(o[kind->key].size(), 7u);
                for (const Json::Value &day : o[kind->key]) {
                    EXPECT_EQ(keysOf(day), (std::set<std::string>{kind->lo(), kind->hi()}));
                    EXPECT_EQ(day[kind->lo()], 0);
                    EXPECT_EQ(day[kind->hi()], 0);
                }
            }
        }

        // The answer saved back changes nothing; edits change only the device's bits of this page.
        ASSERT_EQ(savePage(own.handle(), kPlan, all), KX_OK);
        ASSERT_EQ(storedOf(own, kRecorderPlan), plan);
        all[0]["Intelligent"][1]["IntelligentLow"] = 0xF0F0F0F0u;
        all[0]["Intelligent"][1]["IntelligentHi"] = 0xFFFF;
        all[2]["AI_FD"][4]["AI_FDLow"] = 7;
        all[2]["AI_PD"][0]["AI_PDHi"] = 1;
        ASSERT_EQ(savePage(own.handle(), kPlan, all), KX_OK);
        std::vector<Bytes> expected = plan;
        setDay(expected[0], *dev.analytics, 1, uint64_t(0xFFFF) << 32 | 0xF0F0F0F0u);
        // Each of these edits changes half a day, so the other half comes from the old plan: day 4
        // keeps its face slots 32 to 47 and takes 7 below them, day 0 keeps its human slots 0 to
        // 31 and takes slot 32 alone above them. Where the kinds are not the device's, the same
        // edits must leave channel 2 as it was.
        if (dev.detection) {
            const uint64_t face = dayMask(plan[2], kWordGrid + 4 * 192, 4, 0x02);
            const uint64_t human = dayMask(plan[2], kWordGrid, 4, 0x04);
            setDay(expected[2], kFace, 4, (face & ~uint64_t(0xFFFFFFFF)) | 7);
            setDay(expected[2], kHuman, 0, (human & 0xFFFFFFFFu) | (uint64_t(1) << 32));
        }
        EXPECT_EQ(storedOf(own, kRecorderPlan), expected);
    }
}

TEST_F(AnalyticsPages, ScheduleMasksAreReadAsTheRecordPagesReadThem)
{
    std::vector<Bytes> plan(1, Bytes(kPlanSize, 0));
    put32(plan[0], 0, uint32_t(kPlanSize));
    // 0x47 is the three analytics bits 0x01, 0x02 and 0x04 plus 0x40, which this page does not
    // show and must carry over.
    for (size_t d = 0; d < 7; ++d)
        for (size_t k = 0; k < 48; ++k)
            put32(plan[0], kWordGrid + d * 192 + k * 4, 0x47);
    givenDevice({{kRecorderPlan, {Bytes{4, 0, 0, 0}, plan}}});
    const Json::Value all = queried(kPlan);
    ASSERT_EQ(all.size(), 1u);

    Json::Value edit = all;
    // Day 0: every kind cleared, only the slots' other bits stay. Day 1: a misspelt low key reads as 0.
    // Day 2: the high value's bits above 15 name no slot. Day 3: a fraction is truncated.
    for (const GridKind *kind : {&kAnalyticsWord, &kFace, &kHuman}) {
        edit[0][kind->key][0][kind->lo()] = 0;
        edit[0][kind->key][0][kind->hi()] = 0;
    }
    edit[0]["Intelligent"][1].removeMember("IntelligentLow");
    edit[0]["Intelligent"][1]["IntelligentLo"] = 0xFFFFFFFFu;
    edit[0]["Intelligent"][2]["IntelligentHi"] = 65536;
    edit[0]["Intelligent"][3]["IntelligentLow"] = 5.9;
    edit[0]["Intelligent"][3]["IntelligentHi"] = 0;
    ASSERT_EQ(savePage(device.handle(), kPlan, edit), KX_OK);

    std::vector<Bytes> expected = plan;
    for (size_t k = 0; k < 48; ++k)
        put32(expected[0], kWordGrid + k * 4, 0x40);
    // Only the high mask survives on day 1, which is slots 32 to 47. On day 2, 65536 is bit 16, so
    // the high half is empty and the low one stays full. On day 3, 5.9 becomes 5, which is slots 0
    // and 2.
    setDay(expected[0], kAnalyticsWord, 1, uint64_t(0xFFFF) << 32);
    setDay(expected[0], kAnalyticsWord, 2, 0xFFFFFFFFu);
    setDay(expected[0], kAnalyticsWord, 3, 5);
    EXPECT_EQ(stored(kRecorderPlan), expected);

    // Text where a mask belongs fails the save and sends nothing.
    edit[0]["AI_FD"][0]["AI_FDLow"] = "all";
    const std::string before = trail(kRecorderPlan);
    EXPECT_EQ(savePage(device.handle(), kPlan, edit), KX_FAILED);
    // Searching from the old length looks at the new requests alone; a fresh query is allowed, a
    // set is not.
    EXPECT_EQ(trail(kRecorderPlan).find('s', before.size()), std::string::npos);
    EXPECT_EQ(stored(kRecorderPlan), expected);
}

// The recorder, analytics and camera schedules all read the block before any of them saves; each save
// reads it again right before its set, so none undoes another's.
TEST_F(AnalyticsPages, ScheduleAndRecordSchedulesKeepEachOthersBits)
{
    const std::vector<Bytes> plan = planElements();
    // hdvr puts this page's analytics kind in the byte grid at 0x08, while the recorder page's
    // stays in the word grid at 0x01, so the two Intelligent edits below must both survive.
    givenDevice({{kRecorderPlan, {Bytes{4, 0, 0, 0}, plan}}}, {"--kind", "hdvr"});
    Json::Value recorder = queried(kRecorderPlan);
    Json::Value analytics = queried(kPlan);
    Json::Value camera = queried(kCameraPlan);
    ASSERT_EQ(analytics.size(), unsigned(kChannels));

    // On this device the recorder's analytics kind is not the analytics page's: each page has bits of its
    // own.
    recorder[1]["Intelligent"][0]["IntelligentLo"] = 0x3;
    recorder[1]["Intelligent"][0]["IntelligentHi"] = 0;
    ASSERT_EQ(savePage(device.handle(), kRecorderPlan, recorder), KX_OK);
    analytics[1]["Intelligent"][0]["IntelligentLow"] = 0xC;
    analytics[1]["Intelligent"][0]["IntelligentHi"] = 0;
    analytics[1]["AI_PD"][5]["AI_PDLow"] = 0x30;
    analytics[1]["AI_PD"][5]["AI_PDHi"] = 0;
    ASSERT_EQ(savePage(device.handle(), kPlan, analytics), KX_OK);
    // The camera page is saved with one array per mask key, indexed by day, instead of a list of
    // day objects; flatOf makes that form from the answer.
    Json::Value flat = flatOf(camera);
    flat[1]["SoundLo"][6] = 0x100;
    flat[1]["SoundHi"][6] = 0;
    ASSERT_EQ(savePage(device.handle(), kCameraPlan, flat), KX_OK);

    std::vector<Bytes> expected = plan;
    setDay(expected[1], kRecordIntelligent, 0, 0x3);
    setDay(expected[1], kAnalyticsByte, 0, 0xC);
    setDay(expected[1], kHuman, 5, 0x30);
    setDay(expected[1], kRecordSound, 6, 0x100);
    EXPECT_EQ(stored(kRecorderPlan), expected);
    // The first three q are the page queries; each save then adds q and s. A save that sent the
    // block as first read would lack its q and would wipe the earlier pages' bits.
    EXPECT_EQ(trail(kRecorderPlan), "qqqqsqsqs");
}

// On most devices the recorder's analytics kind is the analytics page's own bit, and the camera page shows
// the recorder's record kinds: pages read before another saved change only what their entries changed,
// so a save of a stale page keeps what the others saved since, and the bits both changed take the later.
TEST_F(AnalyticsPages, PagesShowingTheSameBitsKeepWhatTheOthersSavedSince)
{
    const std::vector<Bytes> plan = planElements();
    givenDevice({{kRecorderPlan, {Bytes{4, 0, 0, 0}, plan}}});
    Json::Value recorder = queried(kRecorderPlan);
    Json::Value analytics = queried(kPlan);
    Json::Value camera = flatOf(queried(kCameraPlan));
    ASSERT_EQ(recorder.size(), unsigned(kChannels));

    struct Step
    {
        const char *why;
        uint32_t message;
        // Edits work on the JSON read at the start and add up: a page's second save still carries
        // its first edit, and its other members are as stale as before.
        std::function<void()> edit;
        std::function<void(std::vector<Bytes> &)> expect;
    };
    const Step steps[] = {
        {"the analytics page saves its kind", kPlan,
         [&] {
             analytics[1]["Intelligent"][1]["IntelligentLow"] = 0xFF;
             analytics[1]["Intelligent"][1]["IntelligentHi"] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[1], kAnalyticsWord, 1, 0xFF); }},
        {"the camera page saves a record kind", kCameraPlan,
         [&] {
             camera[1]["NormalLo"][4] = 1;
             camera[1]["NormalHi"][4] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[1], kRecordNormal, 4, 1); }},
        {"the recorder page, read before both, saves another kind", kRecorderPlan,
         [&] {
             // By now the recorder's JSON is out of date for Intelligent on day 1 and for Normal
             // on day 4, and sending those stale values could undo the two saves before.
             recorder[1]["Pir"][6]["PirLo"] = 1;
             recorder[1]["Pir"][6]["PirHi"] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[1], kRecordPir, 6, 1); }},
        {"the recorder page saves again from the same read", kRecorderPlan,
         [&] {
             recorder[2]["Motion"][0]["MotionLo"] = 0x10;
             recorder[2]["Motion"][0]["MotionHi"] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[2], kRecordMotion, 0, 0x10); }},
        {"the analytics page saves again from its read", kPlan,
         [&] {
             analytics[0]["AI_PD"][3]["AI_PDLow"] = 5;
             analytics[0]["AI_PD"][3]["AI_PDHi"] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[0], kHuman, 3, 5); }},
        {"the recorder page changes the day the analytics page changed: the later save holds", kRecorderPlan,
         [&] {
             // Day 1 holds 0xFF from the first step. The recorder's new mask replaces it whole, so
             // slots 2 to 7 go off instead of being merged.
             recorder[1]["Intelligent"][1]["IntelligentLo"] = 3;
             recorder[1]["Intelligent"][1]["IntelligentHi"] = 0;
         },
         [](std::vector<Bytes> &e) { setDay(e[1], kAnalyticsWord, 1, 3); }},
    };
    std::vector<Bytes> expected = plan;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        step.edit();
        const Json::Value &entries = step.message == kPlan         ? analytics
                                     : step.message == kCameraPlan ? camera
                                                                   : recorder;
        ASSERT_EQ(savePage(device.handle(), step.message, entries), KX_OK);
        step.expect(expected);
        EXPECT_EQ(stored(kRecorderPlan), expected);
    }
}

// The factory values are what a save after the defaults query sends, not edits against them.
TEST_F(AnalyticsPages, ScheduleSavedFromTheDefaultsSendsThem)
{
    const std::vector<Bytes> plan = planElements();
    std::vector<Bytes> defaults(kChannels, Bytes(kPlanSize, 0));
    for (Bytes &e : defaults) {
        put32(e, 0, uint32_t(kPlanSize));
        // The defaults turn on slots 0 to 23 of the analytics kind on each day and leave face and
        // human at 0, so the face slots the plan has on channel 1, day 2 must go off.
        for (size_t d = 0; d < 7; ++d)
            setDay(e, kAnalyticsWord, d, 0xFFFFFF);
    }
    Json::Value store = parseJson(storeText({{kRecorderPlan, {Bytes{4, 0, 0, 0}, plan}}}));
    store["defaults"] = parseJson(storeText({{kRecorderPlan, {Bytes{4, 0, 0, 0}, defaults}}}))["params"];
    device.writeStore(Json::FastWriter().write(store));
    ASSERT_TRUE(device.start());

    ASSERT_EQ(savePage(device.handle(), kPlan, queried(kPlan, 1200)), KX_OK);
    std::vector<Bytes> expected = plan;
    // Only the bits of the three kinds are taken from the defaults; the other bits of the blocks
    // stay the plan's, even though the default blocks have them at 0.
    for (size_t channel = 0; channel < expected.size(); ++channel)
        for (size_t d = 0; d < 7; ++d)
            for (const GridKind *kind : {&kAnalyticsWord, &kFace, &kHuman})
                setDay(expected[channel], *kind, d, kind == &kAnalyticsWord ? 0xFFFFFF : 0);
    EXPECT_EQ(stored(kRecorderPlan), expected);
}

// ---- analytics tuning values (826)

TEST_F(AnalyticsPages, TuningValuesAnswerEveryChannelAndSaveWhatTheEntryCarries)
{
    std::vector<Bytes> tuning = elements(208, 40, kChannels);
    put32(tuning[1], 48, 0xFF38FFF6); // x -10, y -200
    // Above 127, so that a signed read of the byte would show as -56 instead of 200.
    tuning[1][56] = 0xC8;
    givenDevice({{826, {Bytes{4, 0, 0, 0}, tuning}}});
    Json::Value all = queried(826);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const char *words[] = {"delaycount", "misscount", "rminsize_w", "rminsize_h", "rmaxsize_w",
                           "rmaxsize_h", "pminsize",  "pmaxsize",   "cropused",   "tframeNum"};
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        const Bytes &e = tuning[size_t(channel)];
        const Json::Value &o = all[channel];
        EXPECT_EQ(o["ch"], channel);
        for (size_t i = 0; i < std::size(words); ++i)
            EXPECT_EQ(o[words[i]].asUInt(), word(e, 8 + 4 * i)) << words[i];
        const char *corners[] = {"x", "y", "w", "h"};
        // Four 16-bit values from 48 on, read as signed: 0xFFF6 must come out as -10, not 65526.
        for (size_t i = 0; i < std::size(corners); ++i)
            EXPECT_EQ(o["Rect"][corners[i]].asInt(), int16_t(word(e, 48 + 2 * i, 2))) << corners[i];
        EXPECT_EQ(o["QMIntSwitch"].asInt(), e[56]);
        EXPECT_EQ(o["SnapShotMode"].asUInt(), word(e, 64));
        EXPECT_EQ(compact(o["SnapShotFrame"]),
                  "[" + std::to_string(word(e, 68)) + "," + std::to_string(word(e, 72)) + "]");
        EXPECT_EQ(o["SavePic"].asUInt(), word(e, 76));
        // ch, the ten words, Rect, QMIntSwitch, SnapShotMode, SnapShotFrame and SavePic make 16,
        // so an extra member in the answer fails here.
        EXPECT_EQ(o.size(), 16u);
    }
    EXPECT_EQ(all[1]["Rect"]["x"], -10);
    EXPECT_EQ(all[1]["QMIntSwitch"], 200);

    ASSERT_EQ(savePage(device.handle(), 826, all), KX_OK);
    EXPECT_EQ(stored(826), tuning);

    all[0]["Rect"] = Json::Value(Json::objectValue);
    all[0]["Rect"]["x"] = 10;
    all[0]["Rect"]["y"] = 20;
    all[0]["Rect"]["w"] = 300;
    all[0]["Rect"]["h"] = 200;
    all[0]["SnapShotFrame"] = Json::Value(Json::arrayValue);
    // One value for two words: only the word at 68 changes, and the one at 72 keeps what the
    // device had.
    all[0]["SnapShotFrame"].append(5);
    all[1]["SnapShotFrame"] = Json::Value(Json::arrayValue);
    for (int v : {1, 2, 3}) // one more than the element holds: the extra is not written
        all[1]["SnapShotFrame"].append(v);
    // A missing array and a missing number are treated differently: the two frame words stay, but
    // delaycount is written as 0.
    all[2].removeMember("SnapShotFrame");
    all[2].removeMember("delaycount");
    all[2]["QMIntSwitch"] = 0x101;
    ASSERT_EQ(savePage(device.handle(), 826, all), KX_OK);
    std::vector<Bytes> expected = tuning;
    // Two 16-bit values share a word with the first in the low half: 20 << 16 | 10 is x 10 and y
    // 20, and the next word is w 300 and h 200.
    put32(expected[0], 48, 20u << 16 | 10);
    put32(expected[0], 52, 200u << 16 | 300);
    put32(expected[0], 68, 5);
    put32(expected[1], 68, 1);
    put32(expected[1], 72, 2);
    put32(expected[2], 8, 0);
    expected[2][56] = 1;
    EXPECT_EQ(stored(826), expected);
    const Json::Value again = queried(826);
    EXPECT_EQ(compact(again[0]["Rect"]), R"({"h":200,"w":300,"x":10,"y":20})");

    all[0]["SnapShotFrame"][0] = "five";
    EXPECT_EQ(savePage(device.handle(), 826, all), KX_FAILED);
    EXPECT_EQ(stored(826), expected);
}

// ---- analytics overview (708)

TEST_F(AnalyticsPages, OverviewIsReadOnlyAndAlwaysTheCurrentValues)
{
    const std::vector<Bytes> overview = elements(288, 60, kChannels);
    givenDevice({{708, {Bytes{4, 0, 0, 0}, overview}}});
    const char *words[] = {"FunSwitchDisplay", "RecordDisplay",  "EmailDisplay",   "AlarmOutDisplay",
                           "AlramDisplay",     "InCountDisplay", "OutCountDisplay"};
    for (int type : {1000, 1200}) {
        SCOPED_TRACE(type);
        const Json::Value all = queried(708, type);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (int channel = 0; channel < kChannels; ++channel) {
            const Bytes &e = overview[size_t(channel)];
            const Json::Value &o = all[channel];
            EXPECT_EQ(o["ch"], channel);
            for (size_t i = 0; i < std::size(words); ++i)
                EXPECT_EQ(o[words[i]].asUInt(), word(e, 8 + 4 * i)) << words[i];
            EXPECT_EQ(o["SceneDisplay"].asInt(), e[36]);
            EXPECT_EQ(o["CloudVideoIsUsed"].asInt(), e[37]);
            EXPECT_EQ(o.size(), 10u);
        }
    }
    EXPECT_TRUE(device.requests(217).empty()) << "the overview has no defaults";

    Json::Value edit = queried(708);
    edit[0]["FunSwitchDisplay"] = 0;
    // The save reports success although it sends no set, so a caller that saves this page like the
    // others gets no error.
    EXPECT_EQ(savePage(device.handle(), 708, edit), KX_OK);
    EXPECT_TRUE(device.requests(216).empty());
    EXPECT_EQ(stored(708), overview);
}

} // namespace

// ---- a device that refuses or fails

TEST_F(AnalyticsPages, RefusalsAndFailuresAreAnsweredAsSuch)
{
    struct Case
    {
        const char *why;
        std::string result; // --param-result
        uint32_t message;
        int type; // 2000: a save of one empty entry; else a query of that type
        int expected;
    };
    // A result is given as number=code: code 50 must come back as KX_NO_RIGHT and 1 as KX_FAILED.
    // The schedule cases name 520 although page 522 is saved, because that is the block the page
    // reads and sets.
    const Case cases[] = {
        {"a refused schedule save", "520=50", kPlan, 2000, KX_NO_RIGHT},
        {"a failed schedule save", "520=1", kPlan, 2000, KX_FAILED},
        {"a refused tuning save", "826=50", 826, 2000, KX_NO_RIGHT},
        {"a refused overview", "708=50", 708, 1000, KX_NO_RIGHT},
        {"a refused overview asked for defaults", "708=50", 708, 1200, KX_NO_RIGHT},
        {"a failed overview", "708=1", 708, 1000, KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice own;
        // The three blocks are stored in each case, so that the failure comes from the given
        // result and not from a missing block.
        own.writeStore(storeText({{kRecorderPlan, {Bytes{4, 0, 0, 0}, elements(kPlanSize, 1, 1)}},
                                  {826, {Bytes{4, 0, 0, 0}, elements(208, 1, 1)}},
                                  {708, {Bytes{4, 0, 0, 0}, elements(288, 1, 1)}}}));
        ASSERT_TRUE(own.start({"--param-result", c.result}));
        int r = 0;
        if (c.type == 2000)
            r = savePageText(own.handle(), c.message, "[{}]");
        else
            queryPage(own.handle(), c.message, c.type, &r);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(own.requests(216).empty()) << "nothing may be set after a refused or failed read";
    }
}
