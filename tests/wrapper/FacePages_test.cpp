// The face (706) and human (705) detection pages and the face tuning page (817) against devsim's store,
// seeded with every byte distinct: rules answered and saved as far as sent, unused rules, the keys each page
// leaves to the other, the factory rules of a face kind, and the tuning values' signs.
#include "support/SeededPageTest.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

constexpr int kChannels = 3;
constexpr size_t kRects = 32;
constexpr size_t kLines = 160;
constexpr size_t kOutputsEx = 320;

struct RulePage
{
    uint32_t number;
    const char *name;
    bool face;
};

void PrintTo(const RulePage &page, std::ostream *out)
{
    *out << page.name;
}

const RulePage kPages[] = {{706, "Face", true}, {705, "Human", false}};

class RulePages : public SeededPageTest, public ::testing::WithParamInterface<RulePage>
{
protected:
    uint32_t number() const { return GetParam().number; }
    /** Seeds the page with channel 0's rect 1 unused (x1 -5), rect 2 at 10, -5, 20, 30 and line 15 unused. */
    void start(std::vector<std::string> extra = {})
    {
        seedEdited(number(), kChannels, [](int ch, Bytes &e) {
            if (ch != 0)
                return;
            const int unused[] = {-5, 100, 200, 300};
            const int used[] = {10, -5, 20, 30};
            for (size_t m = 0; m < 4; ++m) {
                put16(e, kRects + 8 + 2 * m, unused[m]);
                put16(e, kRects + 16 + 2 * m, used[m]);
                put16(e, kLines + 15 * 8 + 2 * m, unused[m]);
            }
        });
        extra.insert(extra.begin(), {"--channels", std::to_string(kChannels)});
        ASSERT_TRUE(device.start(extra));
    }
    int save(const Json::Value &entries) { return SeededPageTest::save(number(), entries); }
};

TEST_P(RulePages, RulesAnsweredAsStoredButUnusedOnesAsZeros)
{
    start();
    const Json::Value all = query(number());
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const Bytes b = stored(number(), 0);
    const Json::Value &o = all[0];
    ASSERT_EQ(o["RuleRect"].size(), 16u);
    ASSERT_EQ(o["RuleLine"].size(), 16u);
    EXPECT_EQ(o["RuleRect"][1], corners(0, 0, 0, 0));
    EXPECT_EQ(o["RuleRect"][2], corners(10, -5, 20, 30));
    EXPECT_EQ(o["RuleLine"][15], corners(0, 0, 0, 0));
    EXPECT_EQ(o["AlarmOutManager"].size(), 4u);
    EXPECT_EQ(o["AlarmOutManager"][3].asUInt(), b[15]);
    ASSERT_EQ(o["AlarmOutManagerEx"].size(), 3u);
    EXPECT_EQ(o["AlarmOutManagerEx"][2][31].asUInt(), b[415]);
    EXPECT_EQ(o["RecordChannel"].asUInt(), word(b, 16));
    EXPECT_EQ(o["RecordChannel_EX"][7].asUInt(), word(b, 288 + 28));
    EXPECT_EQ(o["MinPixel"].asUInt(), word(b, 428, 2));
    EXPECT_EQ(o["ch"], 0);
    EXPECT_EQ(all[2]["ch"], 2);
    // Each page answers its own filters of the shared layout.
    EXPECT_EQ(o.isMember("FaceType"), GetParam().face);
    EXPECT_EQ(o.isMember("FaceEnhance"), GetParam().face);
    EXPECT_EQ(o.isMember("DetectType"), !GetParam().face);
}

TEST_P(RulePages, SaveWritesWhatWasSentAndKeepsTheRest)
{
    start();
    Json::Value all = query(number());
    ASSERT_EQ(all.size(), unsigned(kChannels));
    Bytes before[kChannels];
    for (int ch = 0; ch < kChannels; ++ch)
        before[ch] = stored(number(), ch);

    // Channel 0: its answer as it came (unused rules back as zeros), three outputs, no output rows.
    all[0]["AlarmOutManager"] = Json::Value(Json::arrayValue);
    for (int k = 0; k < 3; ++k)
        all[0]["AlarmOutManager"].append(7);
    all[0].removeMember("AlarmOutManagerEx");
    all[0]["RecordChannel"] = 3.9;
    // Channel 1: three rects, twenty lines, no outputs, a real record mask.
    Json::Value rects(Json::arrayValue);
    for (int k = 0; k < 3; ++k)
        rects.append(corners(k, 70000, -3, 576)); // y1: its low 16 bits
    all[1]["RuleRect"] = rects;
    Json::Value lines(Json::arrayValue);
    for (int k = 0; k < 20; ++k)
        lines.append(corners(100 + k, 1, 2, 3));
    all[1]["RuleLine"] = lines;
    all[1].removeMember("AlarmOutManager");
    all[1]["RecordChannel"] = 4294967295.0;
    all[1]["RecordChannel_EX"] = Json::Value(Json::arrayValue);
    all[1]["RecordChannel_EX"].append(-1.5);
    // Channel 2: the other page's filters sent anyway; the enhancement absent.
    for (const char *key : {"FaceType", "RollRange", "PitchRange", "YawRange", "BlurStage", "DetectType"})
        all[2][key] = 1;
    all[2].removeMember("FaceEnhance");
    ASSERT_EQ(save(all), KX_OK);

    const Bytes b0 = stored(number(), 0);
    EXPECT_EQ(slice(b0, kRects, kOutputsEx), slice(before[0], kRects, kOutputsEx)) << "rules saved unchanged";
    EXPECT_EQ(slice(b0, 12, 16), (Bytes{7, 7, 7, before[0][15]}));
    EXPECT_EQ(slice(b0, kOutputsEx, kOutputsEx + 96), Bytes(96, 0));
    EXPECT_EQ(word(b0, 16), 3u);

    const Bytes b1 = stored(number(), 1);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(word(b1, kRects + 8 * k, 2), k);
        EXPECT_EQ(word(b1, kRects + 8 * k + 2, 2), 70000u & 0xFFFF);
        EXPECT_EQ(int16_t(word(b1, kRects + 8 * k + 4, 2)), -3);
    }
    EXPECT_EQ(slice(b1, kRects + 24, kLines), slice(before[1], kRects + 24, kLines)) << "rects 3 to 15";
    EXPECT_EQ(word(b1, kLines + 15 * 8, 2), 115u) << "the sixteenth line";
    EXPECT_EQ(slice(b1, 288 + 4, kOutputsEx), slice(before[1], 288 + 4, kOutputsEx))
        << "no line past the sixteenth, words 1 to 7 of the channel mask kept";
    EXPECT_EQ(word(b1, 288), 0xFFFFFFFFu) << "-1.5 truncated";
    EXPECT_EQ(slice(b1, 12, 16), slice(before[1], 12, 16));
    EXPECT_EQ(word(b1, 16), 0xFFFFFFFFu);

    // Each page leaves the other's filters as the device holds them.
    const Bytes b2 = stored(number(), 2);
    const size_t faceOnly[] = {423, 424, 425, 426, 427, 434};
    for (size_t at : faceOnly)
        EXPECT_EQ(b2[at], GetParam().face && at != 434 ? 1 : before[2][at]) << at;
    EXPECT_EQ(b2[432], GetParam().face ? before[2][432] : 1);
    EXPECT_EQ(slice(b2, 435, 440), slice(before[2], 435, 440));
    for (int ch = 0; ch < kChannels; ++ch)
        EXPECT_EQ(word(stored(number(), ch), 0), 440u);

    // An unused rule given coordinates is in use from then on.
    all = query(number());
    all[0]["RuleRect"][1] = corners(0, 0, 703, 575);
    ASSERT_EQ(save(all), KX_OK);
    EXPECT_EQ(query(number())[0]["RuleRect"][1], corners(0, 0, 703, 575));
}

TEST_P(RulePages, WrongTypesFailTheSaveAndSendNothing)
{
    start();
    const Json::Value all = query(number());
    const size_t sets = device.requests(216).size();
    const std::pair<const char *, Json::Value> bad[] = {
        {"RuleRect", 5}, {"RuleLine", Json::Value(Json::arrayValue).append("a")}, {"RecordChannel", "all"},
        {"RecordChannel_EX", 1}, {"AlarmOutManager", "x"}, {"Sensitive", "big"}};
    for (const auto &b : bad) {
        Json::Value entries = all;
        entries[1][b.first] = b.second;
        EXPECT_EQ(save(entries), KX_FAILED) << b.first;
    }
    Json::Value text = all;
    text[0]["RuleRect"][0]["x1"] = "left";
    EXPECT_EQ(save(text), KX_FAILED);
    Json::Value notAnObject = all;
    notAnObject[1] = 5;
    EXPECT_EQ(save(notAnObject), KX_FAILED);
    EXPECT_EQ(device.requests(216).size(), sets);
}

TEST_P(RulePages, RefusalAndFailureAnswerTheirOwnCodes)
{
    start({"--param-result", std::to_string(number()) + "=50"});
    int r = 0;
    query(number(), 1000, {}, &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    Json::Value one(Json::arrayValue);
    one.append(Json::Value(Json::objectValue));
    EXPECT_EQ(save(one), KX_NO_RIGHT);
}

INSTANTIATE_TEST_SUITE_P(Pages, RulePages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<RulePage> &info) {
                             return std::string(info.param.name);
                         });

class FaceDefaults : public SeededPageTest
{
protected:
    void SetUp() override
    {
        store.seed(706, kChannels);
        ASSERT_TRUE(device.start({"--channels", std::to_string(kChannels)}));
    }
    /** The defaults queries of parameter id kind in the request log. */
    size_t asked(uint32_t kind) const
    {
        size_t n = 0;
        for (const std::string &line : device.requests(217))
            n += line.rfind("217 " + std::to_string(kind) + " ", 0) == 0;
        return n;
    }
};

// The device's factory rules of each kind (devsim's layouts): the frontal kind one centred area, the
// several-angles kind the whole picture.
TEST_F(FaceDefaults, KindNamesTheParameterWhoseFactoryRulesAnswer)
{
    const struct
    {
        uint32_t kind;
        Json::Value area;
        int faceType;
    } cases[] = {{873, corners(88, 72, 616, 504), 0}, {874, corners(0, 0, 703, 575), 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const Json::Value all = query(706, 900, R"({"defaultKind": )" + std::to_string(c.kind) + "}");
        EXPECT_EQ(asked(c.kind), 1u);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        EXPECT_EQ(all[1]["RuleRect"][0], c.area);
        EXPECT_EQ(all[1]["RuleRect"][1], corners(0, 0, 0, 0)) << "the others unused";
        EXPECT_EQ(all[2]["FaceType"], c.faceType);
        EXPECT_EQ(all[2]["ch"], 2);
    }
    EXPECT_EQ(asked(706), 0u);

    // The page's own defaults are those of its own number.
    query(706, 1200);
    EXPECT_EQ(asked(706), 1u);
}

TEST_F(FaceDefaults, RequestsThatAreNotAKindAskNothing)
{
    for (const char *text : {"", "{defaultKind: 873", R"({"defaultKind": -1})", R"({"defaultKind": "873"})",
                             R"({"defaultKind": 4294967296})", "[873]"}) {
        int r = 0;
        query(706, 900, text, &r);
        EXPECT_EQ(r, KX_FAILED) << text;
    }
    EXPECT_TRUE(device.requests(217).empty());
    // No kind at all is parameter id 0, which this device does not know.
    int r = 0;
    query(706, 900, "{}", &r);
    EXPECT_EQ(r, KX_FAILED);
    EXPECT_EQ(asked(0), 1u);
}

// The factory rules reach the device as the page sends them back; the bytes no key of the page covers stay
// as the device holds them, not the factory's.
TEST_F(FaceDefaults, SaveAfterTheKindsQuerySendsTheFactoryRulesAsEdited)
{
    for (bool queriedFirst : {false, true}) {
        SCOPED_TRACE(queriedFirst);
        Bytes before[kChannels];
        for (int ch = 0; ch < kChannels; ++ch)
            before[ch] = stored(706, ch);
        if (queriedFirst)
            query(706);
        Json::Value all = query(706, 900, R"({"defaultKind": 874})");
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (Json::Value &entry : all)
            entry["Sensitive"] = 2;
        ASSERT_EQ(savePage(device.handle(), 706, all), KX_OK);
        for (int ch = 0; ch < kChannels; ++ch) {
            const Json::Value d = store.decode(706, ch);
            EXPECT_EQ(d["FaceType"], 1) << ch;
            EXPECT_EQ(d["YawRange"], 60) << ch;
            EXPECT_EQ(d["Sensitive"], 2) << ch;
            EXPECT_EQ(d["RuleRect"]["x2"][0], 703) << ch;
            const Bytes b = stored(706, ch);
            EXPECT_EQ(b[432], before[ch][432]) << ch << ": the person page's targets";
            EXPECT_EQ(slice(b, 435, 440), slice(before[ch], 435, 440)) << ch;
        }
    }
}

class FaceTuning : public SeededPageTest
{
};

TEST_F(FaceTuning, ValuesKeepTheirSignsAndDefaultsAreTheCurrentOnes)
{
    store.seed(817, kChannels);
    store.set(817, 1, "faceImageType", "-2");
    store.set(817, 1, "faceSensitivity", "4000000000");
    ASSERT_TRUE(device.start({"--channels", std::to_string(kChannels)}));
    Json::Value all = query(817, 1200);
    EXPECT_TRUE(device.requests(217).empty()) << "no factory values to ask";
    ASSERT_EQ(all.size(), unsigned(kChannels));
    EXPECT_EQ(all[1]["faceImageType"], -2);
    EXPECT_EQ(all[1]["faceSensitivity"].asUInt(), 4000000000u);
    EXPECT_EQ(all[1].size(), 20u);
    EXPECT_FALSE(all[1].isMember("ch"));

    const Bytes before = stored(817, 2);
    all[2]["fullImageType"] = -1;
    all[2]["SiaIntSwitch"] = 257;
    all[2].removeMember("ploy");
    ASSERT_EQ(savePage(device.handle(), 817, all), KX_OK);
    const Bytes b = stored(817, 2);
    EXPECT_EQ(word(b, 72), 0xFFFFFFFFu);
    EXPECT_EQ(b[84], 1) << "the low 8 bits";
    EXPECT_EQ(word(b, 20), 0u) << "a missing key writes 0";
    EXPECT_EQ(word(b, 0), 96u);
    EXPECT_EQ(slice(b, 85, 96), slice(before, 85, 96));
    EXPECT_EQ(query(817)[1]["faceImageType"], -2);
}

} // namespace
