// The output and audio pages against devsim's store: the local video outputs (807), the zero channel (601),
// the audio levels (581) and the encoder's regions of interest (591). paramstore.py seeds the store with
// every byte different, so a key read from or written to a wrong place shows.
#include "support/StoredPageTest.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

constexpr int kQueryAll = 1000;
// In the main-structure test this query must give the same answer as the plain one, so the page
// reports current values where there are no factory ones.
constexpr int kDefaults = 1200;

// rows x count entries of a flat array, row by row.
Json::Value reshaped(const Json::Value &flat, Json::ArrayIndex rows, Json::ArrayIndex count)
{
    // Entry n of row r comes from flat[r * count + n]: with 256 per row, row 1 entry 2 is
    // flat[258]. A flat array that is too short yields nulls in the rows, not an error.
    Json::Value out(Json::arrayValue);
    for (Json::ArrayIndex r = 0; r < rows; ++r) {
        Json::Value row(Json::arrayValue);
        for (Json::ArrayIndex n = 0; n < count; ++n)
            row.append(flat[r * count + n]);
        out.append(row);
    }
    return out;
}

using OutputPages = StoredPageTest;

// Every stored field is answered as stored, and nothing else.
void expectStored(const Json::Value &answer, const Json::Value &stored)
{
    // The key sets are compared first because the loop below walks only the stored names and would
    // miss an extra key in the answer.
    EXPECT_EQ(keysOf(answer), keysOf(stored));
    for (const std::string &key : stored.getMemberNames())
        EXPECT_EQ(answer[key], stored[key]) << key;
}

TEST_F(OutputPages, MainStructuresAnswerTheStoredFields)
{
    for (uint32_t number : {807, 601, 581})
        store.seedMain(number);
    start();
    for (uint32_t number : {807, 601, 581}) {
        SCOPED_TRACE(number);
        Json::Value stored = store.decode(number, "main");
        // The store's layout decodes this field as one flat run of 1024 values, while the page
        // answers four rows of 256.
        if (number == 807)
            stored["VideoIndex"] = reshaped(stored["VideoIndex"], 4, 256);
        const Json::Value answer = queryOk(number);
        ASSERT_TRUE(answer.isObject());
        expectStored(answer, stored);
        EXPECT_EQ(queryOk(number, kDefaults), answer) << "no factory values: the current ones";
    }
    // The seeded name fills all 64 bytes of its field with no terminating zero, so the length has
    // to come from the field's size.
    EXPECT_EQ(queryOk(601)["ChnName"].asString().size(), 64u) << "a full name, not read past its field";
}

// Starts from the page's own answer, edits a few keys, saves it, and compares the structure's
// bytes before and after. Keys left alone carry the device's values back.
TEST_F(OutputPages, VideoOutputSaveWritesItsKeysAndKeepsTheGuardedOnes)
{
    store.seedMain(807);
    start();
    Json::Value out = queryOk(807);
    const Bytes before = structure(807);
    ASSERT_EQ(before.size(), 1216u);

    Json::Value index(Json::arrayValue);
    for (int k = 0; k < 4; ++k) {
        Json::Value row(Json::arrayValue);
        // The last row is sent with only 10 entries to show that the remaining 246 are written as
        // 0. The formula makes neighbouring values and rows differ: row 1 entry 2 is 7 + 6 + 1 =
        // 14.
        for (int n = 0; n < (k == 3 ? 10 : 256); ++n)
            row.append((k * 7 + n * 3 + 1) & 0xFF);
        index.append(row);
    }
    out["VideoIndex"] = index;
    out.removeMember("HideNCD");      // guarded: kept
    out["IsSpot"] = Json::Value();    // guarded: kept
    out.removeMember("HDMIOverscan"); // written as 0
    out["UseMask"] = Json::Value(Json::arrayValue);
    out["UseMask"].append(0);
    out["OutputDevFlag"] = 0;
    // 300 does not fit in one byte, so the check at offset 60 (56 + 4 * 1) proves a whole word was
    // written.
    out["AutoSEQTime"][1] = 300;
    // This value is above the signed 32-bit range, so it must survive as unsigned. It is read back
    // at 96 + 4 * 7 = 124.
    out["SpotPollFlag"][7] = 0xDEADBEEFu;
    ASSERT_EQ(savePageText(device.handle(), 807, Json::FastWriter().write(out)), KX_OK);

    const Bytes after = structure(807);
    ASSERT_EQ(after.size(), 1216u);
    // The rows lie one after another from byte 128 up to 1151; row 1 entry 2 is byte 128 + 256 + 2
    // = 386.
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ(after[128 + 256 * k + n], k == 3 && n >= 10 ? 0 : (k * 7 + n * 3 + 1) & 0xFF)
                << "VideoIndex " << k << " " << n;
    // Bytes 85 and 1160 hold the two guarded fields, one sent as a missing key and one as null;
    // either way the stored byte stays.
    EXPECT_EQ(after[85], before[85]);
    EXPECT_EQ(after[1160], before[1160]);
    EXPECT_EQ(after[84], 0);
    EXPECT_EQ(word(after, 60), 300u);
    EXPECT_EQ(word(after, 96 + 28), 0xDEADBEEFu);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 56), Bytes(before.begin(), before.begin() + 56))
        << "the offered masks are the device's";
    EXPECT_EQ(Bytes(after.begin() + 1161, after.end()), Bytes(before.begin() + 1161, before.end()));

    int r = 0;
    // Read back through the page as well, where the row sent with 10 entries must return with its
    // full 256.
    const Json::Value again = queryPageJson(device.handle(), 807, kQueryAll, &r);
    ASSERT_EQ(r, KX_OK);
    ASSERT_EQ(again["VideoIndex"].size(), 4u);
    for (const Json::Value &row : again["VideoIndex"])
        EXPECT_EQ(row.size(), 256u);
    EXPECT_EQ(again["VideoIndex"][0], index[0]) << "round trip";
}

TEST_F(OutputPages, ZeroChannelAndVoiceSavesStayInsideTheirFields)
{
    store.seedMain(601);
    store.seedMain(581);
    start();

    queryOk(601);
    const Bytes zeroBefore = structure(601);
    // Six characters longer than the 64-byte field. A spill would put 'Z' in bytes 68 to 73, which
    // are expected to hold 0 at 68 and 9 at 73.
    const std::string name70(70, 'Z');
    // Built from nothing rather than from the page's answer, so each key not set here counts as
    // missing in the save.
    Json::Value zero;
    zero["ChnName"] = name70;
    zero["SplitMode"] = 9;
    zero["ChnList"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 10; ++i)
        zero["ChnList"].append(i + 1);
    ASSERT_EQ(savePageText(device.handle(), 601, Json::FastWriter().write(zero)), KX_OK);
    const Bytes z = structure(601);
    ASSERT_EQ(z.size(), 352u);
    EXPECT_EQ(std::string(z.begin() + 4, z.begin() + 68), name70.substr(0, 64));
    EXPECT_EQ(z[73], 9);
    EXPECT_EQ(z[68], 0) << "a missing key writes 0";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(z[80 + i], i + 1);
    // The channel list takes 256 bytes from 80; ten are sent, so the 246 from 90 to 335 must be
    // cleared, not left with seeded values.
    EXPECT_EQ(Bytes(z.begin() + 90, z.begin() + 336), Bytes(246, 0));
    // These five bytes, and the sixteen from 336 on, must keep their seeded content through the
    // save.
    EXPECT_EQ(Bytes(z.begin() + 75, z.begin() + 80), Bytes(zeroBefore.begin() + 75, zeroBefore.begin() + 80));
    EXPECT_EQ(Bytes(z.begin() + 336, z.end()), Bytes(zeroBefore.begin() + 336, zeroBefore.end()));

    Json::Value voice = queryOk(581);
    const Bytes voiceBefore = structure(581);
    voice["MicInVolume"] = 77;
    voice["AudioSampleEnable"] = 0;
    voice["AdecEncodingSupport"] = 0;
    voice.removeMember("AdecEncoding");
    ASSERT_EQ(savePageText(device.handle(), 581, Json::FastWriter().write(voice)), KX_OK);
    const Bytes v = structure(581);
    ASSERT_EQ(v.size(), 24u);
    // Four keys are edited but just two bytes may change. Comparing the whole structure with a
    // patched copy also catches a stray write anywhere else in the 24 bytes.
    Bytes expected = voiceBefore;
    expected[5] = 77;
    expected[7] = 0;
    EXPECT_EQ(v, expected) << "the offered codings and sample rates are the device's";
    EXPECT_EQ(queryOk(581)["MicInVolume"], 77);
}

// The layout gives each region key as 8 values in a row; the page gives 8 region objects.
Json::Value regionObjects(const Json::Value &stored)
{
    Json::Value element(Json::objectValue);
    element["StreamType"] = stored["StreamType"];
    element["Maxfps"] = stored["Maxfps"];
    element["roi"] = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex j = 0; j < 8; ++j) {
        Json::Value region(Json::objectValue);
        // The result is compared with the page's answer as a whole, so a key added to or dropped
        // from the page's regions must be changed here too.
        for (const char *key : {"RoiIndex", "RoiSwitch", "IsAbsQp", "ROILevel", "ROIBgFrameRate", "Rect_x",
                                "Rect_y", "Rect_w", "Rect_h"})
            region[key] = stored[key][j];
        element["roi"].append(region);
    }
    return element;
}

TEST_F(OutputPages, RegionsOfInterestRoundTripAndFillMissingStreamsWithZeros)
{
    store.seed(591, 3);
    start();
    const Json::Value answer = queryOk(591);
    ASSERT_TRUE(answer.isObject());
    EXPECT_EQ(keysOf(answer), std::set<std::string>{"data"});
    ASSERT_EQ(answer["data"].size(), 3u);
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        EXPECT_EQ(answer["data"][i], regionObjects(store.decode(591, std::to_string(i)))) << "stream " << i;

    const Bytes before = element(591, 0);
    Json::Value save(Json::objectValue);
    Json::Value first = answer["data"][0];
    // Deliberately at odds with the region's position: the third region is sent as number 5 but
    // must be stored as 2.
    first["roi"][2]["RoiIndex"] = 5;
    first["roi"][2]["Rect_w"] = 640;
    first["roi"][2]["RoiSwitch"] = 1;
    first["StreamType"] = 0;
    // Just one of the three stored streams is sent; the other two are checked at the end of the
    // test.
    save["data"].append(first);
    ASSERT_EQ(savePageText(device.handle(), 591, Json::FastWriter().write(save)), KX_OK);

    const Bytes e0 = element(591, 0);
    ASSERT_EQ(e0.size(), 208u);
    // Regions are 24 bytes each after an 8-byte head, so region 2 starts at 8 + 48 = 56, its
    // switch is byte 57 and its width the word at 72.
    EXPECT_EQ(e0[8 + 24 * 2], 2) << "a region's number is its place";
    EXPECT_EQ(word(e0, 8 + 24 * 2 + 16), 640u);
    EXPECT_EQ(e0[8 + 24 * 2 + 1], 1);
    EXPECT_EQ(word(e0, 4), 0u);
    // The last seven bytes of the element are not touched by the save.
    EXPECT_EQ(Bytes(e0.begin() + 201, e0.end()), Bytes(before.begin() + 201, before.end()));
    // Streams the save leaves out: every saved field 0, the numbers and size still written, all three sent.
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const Bytes e = element(591, i);
        ASSERT_EQ(e.size(), 208u);
        EXPECT_EQ(word(e, 0), 208u);
        EXPECT_EQ(word(e, 4), 0u);
        EXPECT_EQ(e[200], 0);
        for (int j = 0; j < 8; ++j) {
            // Region 7 starts at 176 and its last word at 196, so the regions end right before
            // byte 200, checked above.
            const size_t at = 8 + 24 * size_t(j);
            EXPECT_EQ(e[at], j);
            for (size_t b : {1, 2, 3, 4})
                EXPECT_EQ(e[at + b], 0) << "region " << j << " byte " << b;
            for (size_t w : {8, 12, 16, 20})
                EXPECT_EQ(word(e, at + w), 0u) << "region " << j << " word " << w;
        }
    }
}

// Runs a query and a save per case and checks both result codes, then that the store is unchanged.
// It is a plain TEST because each case needs a device of its own, started with its own arguments.
TEST(OutputPageFailures, QueriesAndSavesAnswerAsTheFrameworkSays)
{
    struct Case
    {
        const char *why;
        uint32_t number;
        int channels; // stored elements; -1 seeds the main structure
        // Extra arguments for devsim, used here to make it answer a parameter number with a chosen
        // result code.
        std::vector<std::string> devsim;
        int query;
        const char *save;
        int saved;
    };
    // In the first four cases both the query and the save fail. In the last four the query
    // succeeds, so the save's failure comes from its text alone: a wrong top-level type, broken
    // JSON or a wrong value type.
    const Case cases[] = {
        {"regions without elements", 591, 0, {}, KX_FAILED, R"({"data": []})", KX_FAILED},
        {"refused regions",
         591,
         3,
         {"--param-result", "591=50"},
         KX_NO_RIGHT,
         R"({"data": [{}]})",
         KX_NO_RIGHT},
        {"refused outputs", 807, -1, {"--param-result", "807=50"}, KX_NO_RIGHT, "{}", KX_NO_RIGHT},
        {"failed zero channel", 601, -1, {"--param-result", "601=1"}, KX_FAILED, "{}", KX_FAILED},
        {"regions saved as an array", 591, 3, {}, KX_OK, "[{}]", KX_FAILED},
        {"outputs saved as null", 807, -1, {}, KX_OK, "null", KX_FAILED},
        {"voice saved as bad text", 581, -1, {}, KX_OK, "{\"VoiceCtrl\"", KX_FAILED},
        {"voice saved with a text for a number", 581, -1, {}, KX_OK, R"({"VoiceCtrl": "on"})", KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice device;
        const ParamStoreTool store(device);
        if (c.channels < 0)
            store.seedMain(c.number);
        else
            store.seed(c.number, c.channels);
        std::vector<std::string> args = c.devsim;
        args.insert(args.end(), {"--devinfo", "120=ff030000"});
        // A failed start ends the whole test, so the cases after it are not run.
        ASSERT_TRUE(device.start(args));
        // Taken ahead of the query, so the comparison at the end covers the query as well as the
        // save.
        const Json::Value before = device.store();
        int r = 0;
        queryPage(device.handle(), c.number, kQueryAll, &r);
        EXPECT_EQ(r, c.query);
        EXPECT_EQ(savePageText(device.handle(), c.number, c.save), c.saved);
        EXPECT_EQ(device.store(), before) << "nothing written";
    }
}

} // namespace
