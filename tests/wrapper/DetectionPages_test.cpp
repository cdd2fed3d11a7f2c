// The motion (516) and PIR (723) detection pages against devsim's store, seeded with every byte distinct:
// the detection area answered in both views and saved in the one its element was queried with, short
// arrays that keep the bytes past them, the alarm output count of the login, and one channel's query.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

// Checks that the motion and PIR pages translate between JSON entries and the fixed byte layout of
// one element per channel. A test seeds the store, starts the simulated device, queries the page
// into JSON, alters entries, saves them and compares the raw stored bytes at known offsets. A save
// leans on the earlier query: the page keeps the queried elements, which pick the area view to
// write and supply the keys an entry leaves out. The same tests run for both pages, and checks on
// the detection line run only where the page has one.
constexpr int kChannels = 4;
// The area takes 200 bytes, 72 up to 272, and is read in two ways: as 200 grid bytes, or as four
// MotionNum bytes, four rectangles of 8 bytes and four Sensitivities. The second is 4 + 32 + 4 =
// 40 bytes, so it ends at 112.
constexpr size_t kArea = 72;
constexpr size_t kAreaEnd = 272;
constexpr size_t kRectEnd = 112;
// The byte holding MbRow. In these tests a stored 200 marks an element with rectangles and 18 one
// with a grid.
constexpr size_t kGridRows = 52;

struct DetectionPage
{
    uint32_t number;
    size_t size;
    bool line; // a detection line of eight points at 440
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetectionPage. Failures then show the page number instead of raw bytes.
void PrintTo(const DetectionPage &page, std::ostream *out)
{
    *out << page.number;
}

const DetectionPage kPages[] = {{516, 440, false}, {723, 472, true}};

class DetectionPages : public ::testing::TestWithParam<DetectionPage>
{
protected:
    // The argument is hex: "14" gives the login 20 outputs, "01" gives it one.
    void start(const std::string &alarmOutputs = "14")
    {
        const uint32_t n = GetParam().number;
        store.seed(n, kChannels);
        // MbRow is set after seeding, which fills that byte too. Channel 0 is left with
        // rectangles, channels 1 to 3 with grids.
        store.set(n, 0, "MbRow", "200");
        for (int ch = 1; ch < kChannels; ++ch)
            store.set(n, ch, "MbRow", "18");
        ASSERT_TRUE(
            device.start({"--channels", std::to_string(kChannels), "--devinfo", "169=" + alarmOutputs}));
    }
    // Reads the simulator's own store, so checks on saved bytes do not pass through the page's
    // JSON answer.
    Bytes stored(int channel) const
    {
        return bytesOf(
            device.store()["params"][std::to_string(GetParam().number)]["elements"][channel].asString());
    }
    // Type 1000 gives an array of all channels, a channel number gives that channel's object.
    // Without a result pointer a failed query fails the test; with one, the caller judges the
    // code.
    Json::Value query(int type = 1000, int *result = nullptr)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), GetParam().number, type, &r);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, KX_OK) << "type " << type;
        return answer;
    }
    int save(const Json::Value &entries) { return savePage(device.handle(), GetParam().number, entries); }

    // Members are built in declaration order and store is built from device, so device has to stay
    // first.
    LoggedInDevice device;
    ParamStoreTool store{device};
};

// The end is not included: 72 to 76 gives four bytes. Both ends must lie within b.
Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

Json::Value filled(int count, int value)
{
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// Rectangle coordinates are signed: a stored 0xFFFB comes back as -5, not 65531.
int16_t signed16(const Bytes &b, size_t at)
{
    return int16_t(word(b, at, 2));
}

TEST_P(DetectionPages, BothAreaViewsAnsweredFromTheSameBytes)
{
    start();
    const Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int ch = 0; ch < kChannels; ++ch) {
        SCOPED_TRACE(ch);
        const Bytes b = stored(ch);
        const Json::Value &o = all[ch];
        ASSERT_EQ(o["BlockRegion"].size(), 200u);
        for (size_t i = 0; i < 200; ++i)
            ASSERT_EQ(o["BlockRegion"][Json::ArrayIndex(i)].asUInt(), b[kArea + i]) << i;
        const Json::Value &rects = o["RectRegion"];
        ASSERT_EQ(rects["Rect"].size(), 4u);
        EXPECT_EQ(rects["MotionNum"][3].asUInt(), b[kArea + 3]);
        // Rectangles begin at 76, after the MotionNum bytes, and take 8 bytes each. The second
        // one's x is at 76 + 8 = 84, the fourth one's h at 76 + 24 + 6 = 106.
        EXPECT_EQ(rects["Rect"][1]["x"].asInt(), signed16(b, 84));
        EXPECT_EQ(rects["Rect"][3]["h"].asInt(), signed16(b, 106));
        EXPECT_EQ(rects["Sensitivities"][0].asUInt(), b[108]);
        // 20 outputs in the login: the field holds 16.
        EXPECT_EQ(o["AlarmOutManager"].size(), 16u);
        EXPECT_EQ(o["ch"], ch);
    }
    EXPECT_EQ(all[0]["MbRow"], 200);
    EXPECT_EQ(all[1]["MbRow"], 18);
    if (GetParam().line) {
        // A point takes 4 bytes, y two bytes after x, so the last y is at 442 + 7 * 4 = 470.
        EXPECT_EQ(all[2]["DetectArea"][7]["y"].asUInt(), word(stored(2), 442 + 28, 2));
    }
}

TEST_P(DetectionPages, SaveWritesOnlyTheViewTheQueriedGridRowsName)
{
    start();
    Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    Bytes before[kChannels];
    for (int ch = 0; ch < kChannels; ++ch)
        before[ch] = stored(ch);

    // Channel 0 holds rectangles: a grid sent beside them is not written, nor is a new "MbRow".
    Json::Value &r = all[0]["RectRegion"];
    r["Rect"][0]["x"] = -5;
    r["Rect"][0]["h"] = 800;
    r["MotionNum"] = filled(4, 1);
    r["Sensitivities"][3] = 9;
    // If this grid were written, its 255s would also reach bytes 112 to 271, where the check past
    // the rectangles would catch them.
    all[0]["BlockRegion"] = filled(200, 255);
    all[0]["MbRow"] = 18;
    // Channel 1 holds a grid, though its entry claims rectangles: 50 cells' bytes change, the rest stay.
    all[1]["MbRow"] = 200;
    all[1]["BlockRegion"] = filled(50, 0);
    // This x lies at 76 + 16 = 92, inside the 50 zeroed bytes 72 to 121, so 1234 written over the
    // grid would show there as non-zero bytes.
    all[1]["RectRegion"]["Rect"][2]["x"] = 1234;
    // Channel 2: no area at all keeps it; three region-setting bytes change only those.
    all[2].removeMember("BlockRegion");
    all[2].removeMember("RectRegion");
    all[2]["RegionSetting"] = filled(3, 7);
    // Channel 3: more outputs than the field holds.
    all[3]["AlarmOutManager"] = filled(20, 1);
    if (GetParam().line) {
        all[0].removeMember("DetectArea");
        Json::Value points(Json::arrayValue);
        for (int p = 0; p < 2; ++p) {
            Json::Value point;
            point["x"] = 70000 + p; // the low 16 bits
            point["y"] = 9 + p;
            points.append(point);
        }
        all[1]["DetectArea"] = points;
    }
    all.append(all[3]); // no fifth element to go to
    ASSERT_EQ(save(all), KX_OK);
    ASSERT_EQ(device.store()["params"][std::to_string(GetParam().number)]["elements"].size(),
              unsigned(kChannels));

    const Bytes b0 = stored(0);
    EXPECT_EQ(signed16(b0, 76), -5);
    EXPECT_EQ(signed16(b0, 82), 800);
    EXPECT_EQ(slice(b0, kArea, kArea + 4), Bytes(4, 1));
    EXPECT_EQ(b0[111], 9);
    EXPECT_EQ(slice(b0, kRectEnd, kAreaEnd), slice(before[0], kRectEnd, kAreaEnd)) << "past the rectangles";
    EXPECT_EQ(b0[kGridRows], 200);

    const Bytes b1 = stored(1);
    EXPECT_EQ(slice(b1, kArea, kArea + 50), Bytes(50, 0));
    EXPECT_EQ(slice(b1, kArea + 50, kAreaEnd), slice(before[1], kArea + 50, kAreaEnd));
    EXPECT_EQ(b1[kGridRows], 18);

    const Bytes b2 = stored(2);
    EXPECT_EQ(slice(b2, 20, 23), Bytes(3, 7));
    EXPECT_EQ(slice(b2, 23, 52), slice(before[2], 23, 52));
    EXPECT_EQ(slice(b2, kArea, kAreaEnd), slice(before[2], kArea, kAreaEnd));

    const Bytes b3 = stored(3);
    EXPECT_EQ(slice(b3, 56, 72), Bytes(16, 1));
    EXPECT_EQ(slice(b3, kArea, kAreaEnd), slice(before[3], kArea, kAreaEnd)) << "the 17th output";

    if (GetParam().line) {
        EXPECT_EQ(slice(b0, 440, 472), slice(before[0], 440, 472)) << "no line sent";
        // 70000 - 65536 = 4464 is what gets stored. The second point starts at 444, which puts its
        // y at 446.
        EXPECT_EQ(word(b1, 440, 2), 70000u & 0xFFFF);
        EXPECT_EQ(word(b1, 446, 2), 10u);
        EXPECT_EQ(slice(b1, 448, 472), slice(before[1], 448, 472)) << "points 2 to 7";
    }
    // An element's first word is its own size, 440 or 472, and has to survive the save.
    for (int ch = 0; ch < kChannels; ++ch)
        EXPECT_EQ(word(stored(ch), 0), GetParam().size);
}

TEST_P(DetectionPages, ValuesOfTheWrongTypeFailTheSaveAndSendNothing)
{
    start();
    const Json::Value all = query();
    const Bytes before = stored(1);
    // Counted before the refused saves. The same count afterwards shows that not even the valid
    // entries of the other channels were sent.
    const size_t sets = device.requests(216).size();
    for (const char *key : {"BlockRegion", "RegionSetting", "DetectArea"}) {
        Json::Value bad = all;
        bad[1][key] = 5;
        // The motion page has no detection line, so no refusal is expected of it for this key.
        if (std::string(key) != "DetectArea" || GetParam().line) {
            EXPECT_EQ(save(bad), KX_FAILED) << key;
        }
    }
    Json::Value bad = all;
    // Channel 0 holds rectangles, so the bad coordinate sits in the view that a save would write.
    bad[0]["RectRegion"]["Rect"][0]["x"] = "left";
    EXPECT_EQ(save(bad), KX_FAILED);
    EXPECT_EQ(device.requests(216).size(), sets);
    EXPECT_EQ(stored(1), before);
}

TEST_P(DetectionPages, OutputCountIsTheLoginsOwn)
{
    start("01");
    const Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    EXPECT_EQ(all[0]["AlarmOutManager"].size(), 1u);
    const Bytes before = stored(0);
    Json::Value changed = all;
    changed[0]["AlarmOutManager"] = filled(16, 3);
    ASSERT_EQ(save(changed), KX_OK);
    EXPECT_EQ(stored(0)[56], 3);
    EXPECT_EQ(slice(stored(0), 57, 72), slice(before, 57, 72)) << "one output: the rest are not the page's";
}

TEST_P(DetectionPages, OneChannelsQueryRefreshesOnlyItsOwnElement)
{
    start();
    Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));

    // Another client changes channels 2 and 3 on the device.
    kx_device_handle other = device.secondHandle();
    ASSERT_NE(other, nullptr);
    int r = 0;
    Json::Value changed = queryPageJson(other, GetParam().number, 1000, &r);
    ASSERT_EQ(r, KX_OK);
    // Both channels hold grids, so BlockRegion is the view that gets written for them.
    for (int ch : {2, 3}) {
        changed[ch]["Sensitivity"] = 5;
        changed[ch]["BlockRegion"] = filled(200, 0x5A);
        changed[ch]["AlarmOutManager"] = filled(16, 0x33);
    }
    ASSERT_EQ(savePage(other, GetParam().number, changed), KX_OK);
    const Bytes changed2 = stored(2);
    const Bytes changed3 = stored(3);

    const Json::Value one = query(3);
    EXPECT_EQ(one["ch"], 3);
    EXPECT_EQ(one["Sensitivity"], 5);
    EXPECT_EQ(one["BlockRegion"][199], 0x5A);

    // A save without the kept keys sends what the page holds for them: channel 3 as refreshed, channel 2
    // as the first query found it.
    for (Json::Value &entry : all) {
        entry.removeMember("BlockRegion");
        entry.removeMember("AlarmOutManager");
    }
    ASSERT_EQ(save(all), KX_OK);
    EXPECT_EQ(slice(stored(3), 56, kAreaEnd), slice(changed3, 56, kAreaEnd));
    EXPECT_NE(slice(stored(2), 56, kAreaEnd), slice(changed2, 56, kAreaEnd));
    // BlockRegion was taken out of the entry, so the byte first found at 72 is read through the
    // other view, which shares it. RectRegion is not written itself, as channel 2 holds a grid.
    EXPECT_EQ(stored(2)[kArea], all[2]["RectRegion"]["MotionNum"][0].asUInt());

    // No element to answer from.
    query(kChannels + 5, &r);
    EXPECT_EQ(r, KX_FAILED);
}

// The suffix becomes part of the test's name, so it has to differ between the pages and hold only
// characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Pages, DetectionPages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<DetectionPage> &info) {
                             return info.param.line ? std::string("PIR") : std::string("Motion");
                         });

} // namespace
