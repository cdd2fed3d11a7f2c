// The object (568), counting (707) and meter (724) pages against devsim's store, seeded with every byte
// different so that a rule, an output or a byte written one place too far shows.
#include "support/SeededPageTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace kxwrap_test;

namespace {

// Serves both as the default number of seeded elements and as the --channels value devsim gets.
constexpr int kChannels = 3;
// A rule takes 8 bytes, so the 32 rules fill 256: from 40 to 296 on page 568 and from 32 to 288 on
// page 707, right up to the extra recorded channels.
constexpr int kRules = 32;

// Reads two bytes and reinterprets them as signed, so 0xFFF9 comes back as -7 rather than 65529.
int16_t signed16(const Bytes &b, size_t at)
{
    return int16_t(word(b, at, 2));
}

Json::Value filled(int count, int value)
{
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// Binds one page number in start, after which stored, query and save need no number. A test has to
// call start first, as m_number is 0 until then.
class ObjectPagesBase : public SeededPageTest
{
protected:
    /** Seeds number with channels elements, lets edit change each element's bytes, starts devsim. */
    void start(uint32_t number, const std::function<void(int, Bytes &)> &edit, int channels = kChannels,
               std::vector<std::string> extra = {})
    {
        m_number = number;
        seedEdited(number, channels, edit);
        extra.insert(extra.end(), {"--channels", std::to_string(kChannels)});
        // A fatal assertion here leaves only this helper, not the calling test. The tests
        // therefore check the size of their first query before they index into it.
        ASSERT_TRUE(device.start(extra));
    }
    // The qualified call is needed: this one-argument stored hides the base class's two-argument
    // one. The same holds for query and save below.
    Bytes stored(int channel) const { return SeededPageTest::stored(m_number, channel); }
    Json::Value query(int type = 1000) { return SeededPageTest::query(m_number, type); }
    int save(const Json::Value &entries) { return SeededPageTest::save(m_number, entries); }
    // Compared before and after a refused save; an unchanged count shows that nothing went to the
    // device.
    size_t sets() const { return device.requests(216).size(); }

    uint32_t m_number = 0;
};

// ---- the two rule pages ----

struct RulePage
{
    uint32_t number;
    // Byte length of one element, which the element also carries in its own first word.
    size_t size;
    const char *rules; // "RuleRect" or "RuleLine"
    // Offset of rule 0. A rule is four signed 16-bit corners in the order x1, y1, x2, y2.
    size_t ruleAt;
    // Offset of eight 4-byte words that start where the 32 rules end.
    size_t recordExAt;
    // Offset of three rows of 32 bytes, directly after the eight words: 296 + 32 = 328 on page
    // 568.
    size_t outputsExAt;
    bool perMember; // a negative corner is answered as 0 on its own; else a negative x1 clears the rule
    // The second number of a range is exclusive, so {30, 31} means byte 30 alone.
    std::vector<std::pair<size_t, size_t>> unread; // byte ranges no key covers
};

// GoogleTest finds this overload through the argument's namespace and prints a failing parameter
// as its page number instead of a dump of the struct's bytes.
void PrintTo(const RulePage &page, std::ostream *out)
{
    *out << page.number;
}

const RulePage kRulePages[] = {
    {568, 432, "RuleRect", 40, 296, 328, true, {{4, 8}, {30, 31}}},
    {707, 440, "RuleLine", 32, 288, 320, false, {{4, 8}, {419, 420}, {422, 440}}},
};

class ObjectRulePages : public ObjectPagesBase, public ::testing::WithParamInterface<RulePage>
{
protected:
    // Without an argument the seeded bytes stay as they are, for tests that need no particular
    // values.
    void start(const std::function<void(int, Bytes &)> &edit = [](int, Bytes &) {})
    {
        ObjectPagesBase::start(GetParam().number, edit);
    }
    // Also valid for k == kRules, which gives the end of the last rule; the slices below use it as
    // their exclusive bound.
    size_t rule(int k) const { return GetParam().ruleAt + 8 * size_t(k); }
};

TEST_P(ObjectRulePages, NegativeCornersAnsweredByThePagesRule)
{
    const RulePage p = GetParam();
    start([&p](int ch, Bytes &b) {
        // Channels 0 and 2 keep their seeds; channel 2 is judged against its raw bytes further
        // down.
        if (ch != 1)
            return;
        const size_t r = p.ruleAt;
        // The negatives sit in different corners. Rule 2 has an x1 of exactly 0, the border case
        // that must not clear a rule, and rule 3 has the smallest 16-bit value.
        const int rules[][4] = {{-1, 5, 6, -7}, {3, -4, 5, -6}, {0, 0, -1, 2}, {-32768, 1, 2, 3}};
        for (size_t k = 0; k < 4; ++k)
            for (size_t m = 0; m < 4; ++m)
                put16(b, r + 8 * k + 2 * m, rules[k][m]);
        // Above the largest signed 32-bit number: read as signed it would come out as -294967296.
        put32(b, 16, 4000000000u);
    });
    const Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const Json::Value &rules = all[1][p.rules];
    ASSERT_EQ(rules.size(), unsigned(kRules));
    if (p.perMember) {
        // Rule 0 was {-1, 5, 6, -7}: only the two negative corners turn into 0, and 5 and 6
        // survive.
        EXPECT_EQ(rules[0], corners(0, 5, 6, 0));
        EXPECT_EQ(rules[1], corners(3, 0, 5, 0));
        EXPECT_EQ(rules[2], corners(0, 0, 0, 2));
        EXPECT_EQ(rules[3], corners(0, 1, 2, 3));
    } else {
        // The same rule 0 is cleared whole here, since its x1 of -1 marks it as unused.
        EXPECT_EQ(rules[0], corners(0, 0, 0, 0));
        EXPECT_EQ(rules[1], corners(3, -4, 5, -6)) << "x1 in use: the others sign-extended";
        EXPECT_EQ(rules[2], corners(0, 0, -1, 2));
        EXPECT_EQ(rules[3], corners(0, 0, 0, 0));
    }
    EXPECT_EQ(all[1]["RecordChannel"].asUInt(), 4000000000u);
    EXPECT_TRUE(all[1]["RecordChannel"].isUInt());
    // The seeded rules of another channel: each corner judged as the page judges it.
    const Bytes b = stored(2);
    for (int k = 0; k < kRules; ++k) {
        const int x1 = signed16(b, rule(k));
        const int y2 = signed16(b, rule(k) + 6);
        // With x1 = 3 and y2 = -6, the first page expects 0 and the second -6; with x1 = -1 and y2
        // = 7, the first expects 7 and the second 0.
        const int want = p.perMember ? std::max(y2, 0) : (x1 < 0 ? 0 : y2);
        EXPECT_EQ(all[2][p.rules][k]["y2"].asInt(), want) << k;
    }
    EXPECT_EQ(all[2]["AlarmOutManager"].size(), 4u);
    EXPECT_EQ(all[2]["RecordChannel_EX"].size(), 8u);
    ASSERT_EQ(all[2]["AlarmOutManagerEx"].size(), 3u);
    // Row 2, column 31 is byte 2 * 32 + 31 = 95 of the mask, its last one, so a wrong row length
    // would show here.
    EXPECT_EQ(all[2]["AlarmOutManagerEx"][2][31].asUInt(), b[p.outputsExAt + 95]);
    EXPECT_EQ(all[0]["ch"], 0);
    EXPECT_EQ(all[2]["ch"], 2);
}

// Short arrays change only their entries, long ones no byte past their member; a missing output mask
// writes zeros; bytes no key covers go back as queried.
TEST_P(ObjectRulePages, SaveWritesWhatEachArraySends)
{
    const RulePage p = GetParam();
    start();
    Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    // Copies from before the save. They are the reference for the bytes that have to stay
    // unchanged.
    Bytes before[kChannels];
    for (int ch = 0; ch < kChannels; ++ch)
        before[ch] = stored(ch);

    // Channel 0: two rules, two outputs, three extra recorded-channel words, no output mask at all.
    Json::Value two(Json::arrayValue);
    // 70000 is 65536 + 4464, so the stored corner is 4464.
    two.append(corners(70000, -2, 100, 200)); // low 16 bits
    two.append(corners(1, 2, 3, 4));
    all[0][p.rules] = two;
    all[0]["AlarmOutManager"] = filled(2, 1);
    all[0]["RecordChannel_EX"] = filled(3, 0);
    all[0].removeMember("AlarmOutManagerEx");
    // Channel 1: more of each than the element holds.
    Json::Value many(Json::arrayValue);
    // Rule k carries k in its corners, so a rule written past the end could be told from its
    // neighbours. Rules 32 to 39 would land on the extra recorded channels and the mask behind
    // them.
    for (int k = 0; k < 40; ++k)
        many.append(corners(k, k, k, k));
    all[1][p.rules] = many;
    // Five outputs too many; unchecked, they would run into the RecordChannel word at byte 16.
    all[1]["AlarmOutManager"] = filled(9, 1);
    // Four words too many, which is 16 bytes; unchecked, they would overwrite the start of the
    // output mask.
    all[1]["RecordChannel_EX"] = filled(12, 7);
    // Channel 2: no arrays at all keep their bytes; a rule lacking members writes 0 there.
    all[2].removeMember("AlarmOutManager");
    all[2].removeMember("RecordChannel_EX");
    Json::Value partial(Json::arrayValue);
    Json::Value onlyX;
    onlyX["x1"] = 9;
    partial.append(onlyX);
    all[2][p.rules] = partial;
    all.append(all[0]); // no fourth element to go to
    ASSERT_EQ(save(all), KX_OK);
    // The surplus fourth entry must not make the store grow.
    ASSERT_EQ(device.store()["params"][std::to_string(p.number)]["elements"].size(), unsigned(kChannels));

    const Bytes b0 = stored(0);
    EXPECT_EQ(word(b0, rule(0), 2), 70000u & 0xFFFF);
    EXPECT_EQ(signed16(b0, rule(0) + 2), -2);
    EXPECT_EQ(signed16(b0, rule(1) + 6), 4);
    EXPECT_EQ(slice(b0, rule(2), rule(kRules)), slice(before[0], rule(2), rule(kRules))) << "rules 2 to 31";
    // Two bytes of value 1: the parentheses select the count-and-value constructor, where braces
    // would list the bytes 2 and 1.
    EXPECT_EQ(slice(b0, 12, 14), Bytes(2, 1));
    EXPECT_EQ(slice(b0, 14, 16), slice(before[0], 14, 16)) << "outputs 2 and 3";
    EXPECT_EQ(slice(b0, p.recordExAt, p.recordExAt + 12), Bytes(12, 0));
    EXPECT_EQ(slice(b0, p.recordExAt + 12, p.recordExAt + 32),
              slice(before[0], p.recordExAt + 12, p.recordExAt + 32));
    EXPECT_EQ(slice(b0, p.outputsExAt, p.outputsExAt + 96), Bytes(96, 0)) << "no output mask sent";

    const Bytes b1 = stored(1);
    EXPECT_EQ(signed16(b1, rule(kRules - 1) + 6), kRules - 1);
    EXPECT_EQ(slice(b1, 12, 16), Bytes(4, 1));
    EXPECT_EQ(word(b1, 16), all[1]["RecordChannel"].asUInt()) << "the word after the outputs";
    EXPECT_EQ(word(b1, p.recordExAt + 28), 7u);
    // The 16 bytes are where the words 8 to 11 of channel 1 would have gone.
    for (Json::ArrayIndex i = 0; i < 16; ++i)
        EXPECT_EQ(b1[p.outputsExAt + i], all[1]["AlarmOutManagerEx"][0][i].asUInt())
            << "past the recorded channels";
    // Past the last rule: the extra recorded channels the entry sent (7), not the rules 32 to 39.
    EXPECT_EQ(word(b1, rule(kRules)), 7u);

    const Bytes b2 = stored(2);
    EXPECT_EQ(slice(b2, rule(0), rule(1)), Bytes({9, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(slice(b2, rule(1), rule(kRules)), slice(before[2], rule(1), rule(kRules)));
    EXPECT_EQ(slice(b2, 12, 16), slice(before[2], 12, 16));
    EXPECT_EQ(slice(b2, p.recordExAt, p.recordExAt + 32), slice(before[2], p.recordExAt, p.recordExAt + 32));

    for (int ch = 0; ch < kChannels; ++ch) {
        const Bytes b = stored(ch);
        EXPECT_EQ(word(b, 0), p.size) << ch;
        for (const auto &range : p.unread)
            EXPECT_EQ(slice(b, range.first, range.second), slice(before[ch], range.first, range.second))
                << ch << " bytes " << range.first << " to " << range.second;
    }
}

// A value of the wrong type refuses the whole save. The checks rest on the request count, because
// a failure code alone would not show whether something had been sent first.
TEST_P(ObjectRulePages, ValuesOfTheWrongTypeFailTheSaveAndSendNothing)
{
    start();
    const Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const size_t before = sets();
    const RulePage p = GetParam();
    const std::vector<std::pair<std::string, Json::Value>> bad = {
        {p.rules, 5},
        {"AlarmOutManager", "1,1"},
        {"RecordChannel_EX", Json::Value(Json::objectValue)},
        {"Sensitive", "high"},
    };
    for (const auto &b : bad) {
        Json::Value entries = all;
        // The bad value sits behind a valid entry 0, so a save that sent entries as it went would
        // be noticed.
        entries[1][b.first] = b.second;
        EXPECT_EQ(save(entries), KX_FAILED) << b.first;
    }
    Json::Value badCorner = all;
    // One bad corner deep inside an otherwise valid array is enough to refuse the save.
    badCorner[0][p.rules][3]["y2"] = "top";
    EXPECT_EQ(save(badCorner), KX_FAILED);
    EXPECT_EQ(sets(), before);
    EXPECT_EQ(save(Json::Value(Json::arrayValue)), KX_FAILED) << "an empty array";
    EXPECT_EQ(savePageText(device.handle(), p.number, "null"), KX_FAILED);
    EXPECT_EQ(sets(), before);
}

INSTANTIATE_TEST_SUITE_P(ObjectPages, ObjectRulePages, ::testing::ValuesIn(kRulePages));

// ---- the object page's own keys ----

class ObjectPage : public ObjectPagesBase
{
};

// On this page byte 28 holds NewRuleType, byte 29 the signed AIChannel, and bytes 32 to 39 the
// eight rule switches.
TEST_F(ObjectPage, AnalysisChannelIsSignedBothWaysAndRuleSwitchesKeepWhatAShortListLeaves)
{
    start(568, [](int ch, Bytes &b) {
        // 0xFF has to read as -1; taken as unsigned it would be 255.
        if (ch == 0)
            b[29] = 0xFF;
    });
    Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    EXPECT_EQ(all[0]["AIChannel"], -1);
    const Bytes before = stored(1);
    EXPECT_EQ(all[1]["AIChannel"], int(int8_t(before[29])));

    all[0]["AIChannel"] = 2;
    all[1]["AIChannel"] = -1;
    all[1]["RuleRectEnable"] = filled(3, 1);
    all[1]["NewRuleType"] = 0x1A6; // low 8 bits
    // Three more than the eight switches; the bytes after them, from 40 on, belong to the first
    // rule.
    all[2]["RuleRectEnable"] = filled(11, 0);
    ASSERT_EQ(save(all), KX_OK);
    EXPECT_EQ(stored(0)[29], 2);
    const Bytes b1 = stored(1);
    EXPECT_EQ(b1[29], 0xFF);
    EXPECT_EQ(b1[28], 0xA6);
    EXPECT_EQ(slice(b1, 32, 35), Bytes(3, 1));
    // Switches 3 to 7 were not in the short list and keep their queried bytes.
    EXPECT_EQ(slice(b1, 35, 40), slice(before, 35, 40));
    EXPECT_EQ(slice(stored(2), 32, 40), Bytes(8, 0));
    EXPECT_EQ(query()[1]["AIChannel"], -1);
}

// ---- the meter page ----

class MeterPage : public ObjectPagesBase
{
};

// The element is 48 bytes of 32-bit members, with the switch as a single signed byte at offset 40.
// A missing scalar is written as 0, unlike the rule pages' missing arrays, most of which keep
// their bytes.
TEST_F(MeterPage, RegionAndScaleAreSignedAndAMissingSwitchWritesZero)
{
    start(724, [](int ch, Bytes &b) {
        if (ch == 0) {
            put32(b, 16, uint32_t(-5));
            b[40] = 0xFF;
        }
    });
    Json::Value all = query();
    ASSERT_EQ(all.size(), unsigned(kChannels));
    EXPECT_EQ(all[0]["width"], -5);
    EXPECT_EQ(all[0]["Enable"], -1);
    // Compares the complete key set, so an extra key fails as well as a missing one.
    EXPECT_EQ(keysOf(all[1]), (std::set<std::string>{"ch", "left", "top", "width", "height", "begangle",
                                                     "anglescale", "initv", "valuescale", "Enable"}));
    const Bytes before0 = stored(0), before1 = stored(1);
    EXPECT_EQ(all[1]["initv"].asInt(), int32_t(word(before1, 32)));

    all[0]["valuescale"] = -120;
    all[0]["left"] = Json::Int64(4294967296LL + 7); // the low 32 bits
    all[1].removeMember("Enable");
    all[1].removeMember("top");
    ASSERT_EQ(save(all), KX_OK);
    const Bytes b0 = stored(0), b1 = stored(1);
    EXPECT_EQ(int32_t(word(b0, 16)), -5);
    EXPECT_EQ(int32_t(word(b0, 36)), -120);
    EXPECT_EQ(word(b0, 8), 7u);
    // Enable was answered as -1 and not edited, so it must go back as the byte 0xFF.
    EXPECT_EQ(b0[40], 0xFF);
    EXPECT_EQ(b1[40], 0);
    EXPECT_EQ(word(b1, 12), 0u);
    // Bytes 4 to 7 and 41 to 47 have no key in the answer, so the save has to carry them over from
    // the element itself.
    for (const auto &pair : {std::make_pair(b0, before0), std::make_pair(b1, before1)}) {
        EXPECT_EQ(word(pair.first, 0), 48u);
        EXPECT_EQ(slice(pair.first, 4, 8), slice(pair.second, 4, 8));
        EXPECT_EQ(slice(pair.first, 41, 48), slice(pair.second, 41, 48));
    }
}

// ---- factory defaults ----

// The defaults query asks the device's factory values, not the current ones the store holds.
TEST(ObjectPagesDefaults, DefaultsQueryAnswersTheFactoryValues)
{
    struct Case
    {
        uint32_t number;
        const char *key;
        int factory;
    };
    for (const Case &c :
         {Case{568, "AIChannel", -1}, Case{707, "RuleType", 1}, Case{724, "anglescale", 27}}) {
        SCOPED_TRACE(c.number);
        LoggedInDevice device;
        // Seeds two elements whose bytes differ from the factory values; otherwise the two queries
        // could not be told apart.
        ParamStoreTool(device).seed(c.number, 2);
        ASSERT_TRUE(device.start({"--channels", "2"}));
        int result = 0;
        const Json::Value current = queryPageJson(device.handle(), c.number, 1000, &result);
        ASSERT_EQ(result, KX_OK);
        // The same page asked with 1200 instead of 1000, which selects the factory values.
        const Json::Value defaults = queryPageJson(device.handle(), c.number, 1200, &result);
        ASSERT_EQ(result, KX_OK);
        ASSERT_EQ(defaults.size(), 2u);
        EXPECT_EQ(defaults[1][c.key], c.factory);
        // Guards the test itself: were the seed equal to the factory value, the check above would
        // prove nothing.
        EXPECT_NE(current[1][c.key], c.factory) << "the store's value differs from the factory's";
    }
}

// ---- every page: nothing to show, refusals, failures ----

TEST(ObjectPagesAnswers, NoElementsRefusalsAndFailures)
{
    for (uint32_t number : {568u, 707u, 724u}) {
        SCOPED_TRACE(number);
        {
            LoggedInDevice device;
            // Seeds the page with no elements at all. That is a valid answer, an empty array with
            // KX_OK, but it leaves a save nothing to write into.
            ParamStoreTool(device).seed(number, 0);
            ASSERT_TRUE(device.start({"--channels", "2"}));
            int result = 0;
            EXPECT_EQ(queryPageJson(device.handle(), number, 1000, &result), Json::Value(Json::arrayValue));
            EXPECT_EQ(result, KX_OK);
            EXPECT_EQ(savePageText(device.handle(), number, R"([{"ChnSwitch": 1, "left": 3}])"), KX_FAILED)
                << "no element to fill";
            EXPECT_TRUE(device.requests(216).empty());
        }
        struct Case
        {
            const char *why;
            // Appended to the page number to form the option value, for example 568=50.
            const char *result;
            int expected;
        };
        for (const Case &c : {Case{"refused", "=50", KX_NO_RIGHT}, Case{"failed", "=1", KX_FAILED}}) {
            SCOPED_TRACE(c.why);
            LoggedInDevice device;
            ASSERT_TRUE(
                device.start({"--channels", "2", "--param-result", std::to_string(number) + c.result}));
            int result = 0;
            queryPage(device.handle(), number, 1000, &result);
            EXPECT_EQ(result, c.expected);
            // The save has to report the same code as the query, so a missing right is not
            // flattened into a general failure.
            EXPECT_EQ(savePageText(device.handle(), number, R"([{"ChnSwitch": 1}])"), c.expected);
        }
    }
}

} // namespace
