// The tamper page (582, one block per device) and the exception alarms (517, six fixed entries whose first
// and third positions exchange their table entries) against devsim's store, seeded with every byte distinct.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

// Seeds a simulated device's store, starts the device, reads a page as JSON, saves an edited copy
// and compares the stored bytes from before and after. The fixture holds the device and the store
// tool, and the order is seed, start(), query, save. tableEntry() ties a page position to the
// stored entry it shows, and the byte offsets in the checks tie JSON keys to places in the entry
// or block. Two parameterised fixtures repeat one such flow over alarm output counts and delay
// values.
constexpr int kSet = 216;
constexpr unsigned kEntries = 6;
constexpr size_t kEntrySize = 128;

class TamperPages : public ::testing::Test
{
protected:
    void start(std::vector<std::string> extra = {}) { ASSERT_TRUE(device.start(extra)); }
    // Takes the table index, not the page position, and reads the store anew at each call, so a
    // test that compares across a save has to keep the earlier bytes in a variable.
    Bytes entry(unsigned e) const
    {
        return bytesOf(device.store()["params"]["517"]["elements"][e].asString());
    }
    size_t storedEntries() const { return device.store()["params"]["517"]["elements"].size(); }
    Bytes block() const { return bytesOf(device.store()["params"]["582"]["struct"].asString()); }
    // A failed query is recorded but its answer is still returned, so a caller that depends on the
    // answer's shape asserts that itself.
    Json::Value queryOk(uint32_t message, int type = 1000)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << message << " type " << type;
        return answer;
    }
    int save(uint32_t message, const Json::Value &data) { return savePage(device.handle(), message, data); }
    size_t sets() const { return device.requests(kSet).size(); }

    LoggedInDevice device;
    // Built from device, so it must stay declared after it: members are initialised in declaration
    // order.
    ParamStoreTool store{device};
};

// Half-open range: slice(b, 0, 9) and slice(b, 10, 18) together leave out just byte 9. The end
// must not exceed the size of b.
Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// The exchange is its own inverse: 0 gives 2, 2 gives 0 and the others give themselves, so the one
// function serves from page to table and back.
unsigned tableEntry(unsigned position)
{
    return position == 0 ? 2 : position == 2 ? 0 : position;
}

// ---- exceptions ----

TEST_F(TamperPages, ExceptionPositionsZeroAndTwoExchangeTheirEntriesBothWays)
{
    store.seed(517, kEntries);
    store.set(517, 0, "Enable", "1"); // video loss
    store.set(517, 2, "Enable", "0"); // disk full
    // Two alarm outputs are reported so that the page has an "AlarmOutManager" array whose item 1,
    // byte 17, can be checked.
    start({"--devinfo", "169=02"});
    Json::Value all = queryOk(517);
    ASSERT_EQ(all.size(), kEntries);
    for (unsigned p = 0; p < kEntries; ++p) {
        const Bytes e = entry(tableEntry(p));
        EXPECT_EQ(all[p]["ch"].asUInt(), p);
        EXPECT_EQ(all[p]["Enable"], e[8]) << p;
        EXPECT_EQ(all[p]["AlarmOutTime"], e[13]) << p;
        EXPECT_EQ(all[p]["AlarmOutManager"][1]["item"], e[17]) << p;
        // Rows of 32 bytes start at byte 32, so row 2, column 31 is 32 + 2 * 32 + 31 = 127, the
        // last byte of the entry.
        EXPECT_EQ(all[p]["AlarmOutManagerEx"][2][31], e[127]) << p;
    }
    EXPECT_EQ(all[0]["Enable"], 0);
    EXPECT_EQ(all[2]["Enable"], 1);

    // Each position's own values land in its table entry, and nowhere else.
    const Bytes before[] = {entry(0), entry(1), entry(2), entry(3), entry(4), entry(5)};
    // A different value at each position shows where it lands: position 0 must put 100 into byte 9
    // of entry 2 and 200 into its byte 64 (32 + 1 * 32 + 0).
    for (unsigned p = 0; p < kEntries; ++p) {
        all[p]["BuzzerMooTime"] = 100 + p;
        all[p]["AlarmOutManagerEx"][1][0] = 200 + p;
    }
    ASSERT_EQ(save(517, all), KX_OK);
    for (unsigned p = 0; p < kEntries; ++p) {
        const unsigned e = tableEntry(p);
        const Bytes after = entry(e);
        EXPECT_EQ(after[9], 100 + p) << "position " << p;
        EXPECT_EQ(after[64], 200 + p) << "position " << p;
        EXPECT_EQ(after[8], before[e][8]) << "position " << p;
        EXPECT_EQ(slice(after, 10, 64), slice(before[e], 10, 64)) << "position " << p;
    }
    const Json::Value again = queryOk(517);
    EXPECT_EQ(again[0]["BuzzerMooTime"], 100);
    EXPECT_EQ(again[2]["BuzzerMooTime"], 102);
}

TEST_F(TamperPages, ExceptionsShowSixEntriesOfALongerTableAndSendSix)
{
    // The seventh entry has no position on the page. The save sends six, and the stored list is
    // then six long.
    store.seed(517, 7);
    start();
    Json::Value all = queryOk(517);
    ASSERT_EQ(all.size(), kEntries);
    EXPECT_EQ(all[5]["Enable"], entry(5)[8]);
    ASSERT_EQ(save(517, all), KX_OK);
    EXPECT_EQ(storedEntries(), kEntries);
}

TEST_F(TamperPages, ExceptionSaveOfAShortOrLongArrayStaysInTheTable)
{
    store.seed(517, kEntries);
    start();
    Json::Value all = queryOk(517);
    const Bytes before[] = {entry(0), entry(1), entry(2), entry(3), entry(4), entry(5)};
    Json::Value three(Json::arrayValue);
    // Positions 0, 1 and 2 go to entries 2, 1 and 0, so three elements cover the first three
    // entries and entries 3 to 5 must come out as they were.
    for (unsigned p = 0; p < 3; ++p) {
        three.append(all[p]);
        three[p]["ShowMessage"] = 50 + p;
    }
    ASSERT_EQ(save(517, three), KX_OK);
    ASSERT_EQ(storedEntries(), kEntries);
    for (unsigned p = 0; p < 3; ++p)
        EXPECT_EQ(entry(tableEntry(p))[10], 50 + p) << p;
    for (unsigned e = 3; e < kEntries; ++e)
        EXPECT_EQ(entry(e), before[e]) << "entry " << e << " as queried";

    Json::Value eight = queryOk(517);
    for (unsigned p = 0; p < 8; ++p)
        eight[p] = eight[p % kEntries];
    // Marks an element past the table's end, so that a save that wrapped it round to an entry
    // would leave 77 in a byte 8. The check needs no entry seeded with 77 there.
    eight[6]["Enable"] = 77;
    ASSERT_EQ(save(517, eight), KX_OK);
    EXPECT_EQ(storedEntries(), kEntries);
    for (unsigned e = 0; e < kEntries; ++e)
        EXPECT_NE(entry(e)[8], 77) << e;
}

// A refused query fills none of the table and a device may fill fewer entries than six: the page still
// lists the six exceptions, each where it belongs, the missing ones as zeros.
TEST_F(TamperPages, ExceptionsAlwaysListSixInTheirPlaces)
{
    struct Case
    {
        const char *name;
        unsigned delivered; // entries the device fills
        const char *result; // --param-result, or null
    };
    // With one entry delivered, entry 0 appears at position 2 while position 0 shows the unfilled
    // entry 2 as zeros; with two, positions 2 and 1 are filled.
    for (const Case c : {Case{"refused", 0, "517=50"}, Case{"one entry", 1, nullptr}, Case{"two", 2, nullptr}}) {
        SCOPED_TRACE(c.name);
        LoggedInDevice own;
        ParamStoreTool ownStore{own};
        if (c.delivered)
            ownStore.seed(517, int(c.delivered));
        std::vector<std::string> extra{"--devinfo", "169=02"};
        if (c.result)
            extra.insert(extra.end(), {"--param-result", c.result});
        ASSERT_TRUE(own.start(extra));
        int r = 0;
        const Json::Value all = queryPageJson(own.handle(), 517, 1000, &r);
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(all.size(), kEntries);
        for (unsigned p = 0; p < kEntries; ++p) {
            const unsigned e = tableEntry(p);
            EXPECT_EQ(all[p]["ch"].asUInt(), p);
            // Only delivered entries are in the store, so decode() is asked for those alone.
            const int want = e < c.delivered ? ownStore.decode(517, int(e))["Enable"].asInt() : 0;
            EXPECT_EQ(all[p]["Enable"].asInt(), want) << "position " << p;
            EXPECT_EQ(all[p]["StructSize"].asUInt(), e < c.delivered ? kEntrySize : 0u) << "position " << p;
            // The length follows the device's output count and not the entry, so zeroed entries
            // list two items as well.
            EXPECT_EQ(all[p]["AlarmOutManager"].size(), 2u) << "position " << p;
        }
    }
}

struct OutputCase
{
    const char *alarmOutputs; // the login answer's byte, hex
    unsigned entries;         // "AlarmOutManager" entries shown and written; 0: no key
};

class ExceptionOutputs : public TamperPages, public ::testing::WithParamInterface<OutputCase>
{
};

// Bytes 16..31 hold sixteen outputs and the channel masks follow: a device claiming more must not move the
// page onto them, and a device of one output has its bytes left as they are.
TEST_P(ExceptionOutputs, AlarmOutputsFollowTheDeviceUpToSixteen)
{
    const OutputCase c = GetParam();
    store.seed(517, kEntries);
    start({"--devinfo", std::string("169=") + c.alarmOutputs});
    Json::Value all = queryOk(517);
    ASSERT_EQ(all.size(), kEntries);
    const Bytes before = entry(1);
    // isMember() has to be asked first: the non-const operator[] in the next check adds a null
    // member when the key is absent.
    EXPECT_EQ(all[1].isMember("AlarmOutManager"), c.entries > 0);
    ASSERT_EQ(all[1]["AlarmOutManager"].size(), c.entries);
    for (unsigned k = 0; k < c.entries; ++k)
        EXPECT_EQ(all[1]["AlarmOutManager"][k]["item"], before[16 + k]) << k;

    // Twenty items are four more than bytes 16 to 31 hold; without a bound, items 16 to 19 would
    // overwrite bytes 32 to 35.
    Json::Value outputs(Json::arrayValue);
    for (int k = 0; k < 20; ++k)
        outputs[k]["item"] = 200 + k;
    all[1]["AlarmOutManager"] = outputs;
    ASSERT_EQ(save(517, all), KX_OK);
    const Bytes after = entry(1);
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(after[16 + k], k < c.entries ? 200 + k : before[16 + k]) << k;
    EXPECT_EQ(slice(after, 32, kEntrySize), slice(before, 32, kEntrySize));
}

// The counts are hex: "10" is 16, the full width, while "11" (17) and "ff" (255) are cut to 16.
INSTANTIATE_TEST_SUITE_P(Devices, ExceptionOutputs,
                         ::testing::Values(OutputCase{"00", 0}, OutputCase{"01", 0}, OutputCase{"02", 2},
                                           OutputCase{"10", 16}, OutputCase{"11", 16}, OutputCase{"ff", 16}),
                         [](const ::testing::TestParamInfo<OutputCase> &info) {
                             return std::string("outputs_") + info.param.alarmOutputs;
                         });

// ---- tamper ----

TEST_F(TamperPages, TamperAnswersItsFiveKeysAndSavesOnlyThem)
{
    store.seedMain(582);
    start();
    const Json::Value decoded = store.decode(582, "main");
    Json::Value answer = queryOk(582);
    ASSERT_TRUE(answer.isObject());
    // The key sets are compared as well because the loop over the decoded names would miss an
    // extra key in the answer.
    EXPECT_EQ(keysOf(answer), keysOf(decoded));
    for (const std::string &key : decoded.getMemberNames())
        EXPECT_EQ(answer[key], decoded[key]) << key;
    EXPECT_EQ(queryOk(582, 1200), answer) << "defaults are not asked: the current settings";

    const Bytes before = block();
    answer["EnableBlock"] = 0;
    answer["EnableIOout"] = 257; // low 8 bits
    ASSERT_EQ(save(582, answer), KX_OK);
    const Bytes after = block();
    EXPECT_EQ(after[9], 0);
    EXPECT_EQ(after[18], 1);
    // The three ranges cover bytes 0 to 59 except 9 and 18, the two that were edited.
    EXPECT_EQ(slice(after, 0, 9), slice(before, 0, 9));
    EXPECT_EQ(slice(after, 10, 18), slice(before, 10, 18));
    EXPECT_EQ(slice(after, 19, 60), slice(before, 19, 60));
}

struct DelayCase
{
    const char *value; // JSON of "RecordDelayTime"; null: no key
    int stored;        // the byte after the save; -1: the byte as seeded; -2: the save fails
};

class TamperDelay : public TamperPages, public ::testing::WithParamInterface<DelayCase>
{
};

// The query writes the delay as a number, the device's form sends it as text: both store the same byte,
// and text that is no number fails the save before anything is sent.
TEST_P(TamperDelay, DelayFromANumberOrItsText)
{
    const DelayCase c = GetParam();
    store.seedMain(582);
    start();
    Json::Value answer = queryOk(582);
    const Bytes before = block();
    // A null pointer drops the key, while the text "null" keeps the key with a JSON null; both
    // must leave byte 16 alone.
    if (c.value)
        answer["RecordDelayTime"] = parseJson(c.value);
    else
        answer.removeMember("RecordDelayTime");
    const size_t setsBefore = sets();
    if (c.stored == -2) {
        EXPECT_EQ(save(582, answer), KX_FAILED);
        EXPECT_EQ(sets(), setsBefore) << "nothing sent";
        EXPECT_EQ(block(), before);
        return;
    }
    ASSERT_EQ(save(582, answer), KX_OK);
    EXPECT_EQ(block()[16], c.stored < 0 ? before[16] : c.stored);
    EXPECT_EQ(slice(block(), 17, 60), slice(before, 17, 60));
}

// 286 is 256 + 30, so as number or text it stores 30. Blanks around the digits are accepted;
// letters after them, empty text, a fraction or an array fail the save.
INSTANTIATE_TEST_SUITE_P(Values, TamperDelay,
                         ::testing::Values(DelayCase{"30", 30}, DelayCase{"\"30\"", 30},
                                           DelayCase{"\" 45 \"", 45}, DelayCase{"286", 30},
                                           DelayCase{"\"286\"", 30}, DelayCase{"0", 0}, DelayCase{nullptr, -1},
                                           DelayCase{"null", -1}, DelayCase{"\"abc\"", -2},
                                           DelayCase{"\"3min\"", -2}, DelayCase{"\"\"", -2},
                                           DelayCase{"1.5", -2}, DelayCase{"[30]", -2}),
                         [](const ::testing::TestParamInfo<DelayCase> &info) {
                             return "case_" + std::to_string(info.index);
                         });

} // namespace
