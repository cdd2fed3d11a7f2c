// The channel pages against devsim's store: the channel overview (701), the analogue channels (597) and the
// on-screen display of every channel (573). paramstore.py seeds the store with every byte different, so a
// key read from or written to a wrong place, or a text read past its field, shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

using namespace kxwrap_test;

namespace {

// Both go in the type argument of queryPage. A small number there asks for a single channel
// instead, as the display tests do with 40, 2 and 9.
constexpr int kQueryAll = 1000;
constexpr int kDefaults = 1200;

// On any result but KX_OK the page's text is not parsed and a null value comes back, so callers
// check *result before they trust the value. The pointer is dereferenced here and must not be
// null.
Json::Value queryJson(kx_device_handle device, uint32_t message, int type, int *result)
{
    const std::string text = queryPage(device, message, type, result);
    return *result == KX_OK ? parseJson(text) : Json::Value();
}

// The element's raw bytes as devsim's store holds them, not as the page reports them. The save
// tests take these before and after a save and compare byte by byte, which also shows changes in
// bytes that have no JSON key.
Bytes storedElement(const LoggedInDevice &device, uint32_t number, int channel)
{
    return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
}

// ---- channel overview ----

TEST(ChannelInfoPage, StreamsAreSummarisedFromTheStore)
{
    LoggedInDevice device;
    const ParamStoreTool store(device);
    store.seed(701, 4);
    struct Channel
    {
        int present;
        int flags; // bit 0 main, bit 1 sub, bit 2 mobile
        // An empty text means the stream must not be reported for this channel.
        std::string main, sub, mobile;
    };
    // Channel 0 sends the main stream alone. Channel 1 has all three flags but is absent, so
    // presence must win over flags. Channel 2 has flags 6, bits 1 and 2, so sub and mobile without
    // main. Channel 3 is present with no stream at all.
    const Channel channels[] = {
        {1, 1, "1920 x 1080,25Fps,4096Kbps", "", ""},
        {0, 7, "", "", ""},
        {1, 6, "", "704 x 576,15Fps,512Kbps", "352 x 288,10Fps,-1Kbps"},
        {1, 0, "", "", ""},
    };
    for (int ch = 0; ch < 4; ++ch) {
        const std::string n = std::to_string(ch);
        store.set(701, n, "ChnPresent", std::to_string(channels[ch].present));
        store.set(701, n, "StreamFlags", std::to_string(channels[ch].flags));
        // Entry 0 belongs to the main stream, 1 to the sub stream and 2 to the mobile stream. The
        // fourth entry, 9, fits none of the expected texts, so reading one entry too far would
        // show. The same holds for the three lists below.
        store.set(701, n, "Width", "[1920, 704, 352, 9]");
        store.set(701, n, "Height", "[1080, 576, 288, 9]");
        store.set(701, n, "Fps", "[25, 15, 10, 9]");
        // The -1 must come out signed, as "-1Kbps" on channel 2, and not as a large unsigned
        // number.
        store.set(701, n, "Bitrate", "[4096, 512, -1, 9]");
    }
    ASSERT_TRUE(device.start());
    int r = 0;
    const Json::Value all = queryJson(device.handle(), 701, kQueryAll, &r);
    ASSERT_EQ(r, KX_OK);
    ASSERT_EQ(all.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        const Channel &c = channels[ch];
        const Json::Value &o = all[ch];
        EXPECT_EQ(o["ch"], ch);
        if (!c.present) {
            EXPECT_EQ(keysOf(o), std::set<std::string>{"ch"}) << "an absent channel answers its position alone";
            continue;
        }
        // The remaining fields are checked against the tool's own decoding of the seeded bytes, so
        // no expected values need to be written out here.
        const Json::Value stored = store.decode(701, std::to_string(ch));
        EXPECT_EQ(o["ChnNo"], ch);
        const std::pair<const char *, const std::string *> streams[] = {
            {"Mainstream", &c.main}, {"Substream", &c.sub}, {"Mobilestream", &c.mobile}};
        for (const auto &s : streams) {
            // A stream that is not sent is the number 0 in the answer, not an empty text.
            if (s.second->empty())
                EXPECT_EQ(o[s.first], Json::Value(0)) << s.first << " is not sent";
            else
                EXPECT_EQ(o[s.first], *s.second) << s.first;
        }
        // The seeded texts fill their fields: a text read past its field would be longer.
        EXPECT_EQ(o["ChnAlias"].asString().size(), 36u);
        for (const char *key :
             {"ChnStatus", "MotionDetection", "PrivacyZone", "ChnAlias", "NewChnAliasFlag", "ExtendChnAliasMask"})
            EXPECT_EQ(o[key], stored[key]) << key;
    }
    // Status has no factory values: asked for them the page answers the current ones.
    EXPECT_EQ(queryJson(device.handle(), 701, kDefaults, &r), all);
    EXPECT_EQ(r, KX_OK);
    // Read only: a save changes nothing and reaches no device.
    const size_t sets = device.requests(216).size();
    EXPECT_EQ(savePage(device.handle(), 701, all), KX_OK);
    EXPECT_EQ(device.requests(216).size(), sets);
}

// ---- analogue channels ----

struct AnalogCase
{
    const char *why;
    const char *analogChannels; // the login's AnalogChNum as a hex byte
    size_t answered;
};

// The page covers the smaller of the analogue count from the login and the device's channel count.
// Each case has its own device, because that count is fixed when the device is started.
TEST(AnalogChannelPage, AnswersAndSavesOnlyTheAnalogueChannels)
{
    constexpr int kChannels = 8;
    // 0x0c is 12 analogue channels on a device of 8, so 8 are answered. With 00 the query still
    // succeeds and gives an empty list.
    const AnalogCase cases[] = {
        {"four of eight analogue", "04", 4},
        {"more analogue than the device answers", "0c", 8},
        {"none analogue", "00", 0},
    };
    for (const AnalogCase &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice device;
        const ParamStoreTool store(device);
        store.seed(597, kChannels);
        ASSERT_TRUE(device.start({"--channels", std::to_string(kChannels), "--devinfo",
                                  std::string("245=") + c.analogChannels, "--devinfo", "120=ff030000"}));
        int r = 0;
        const Json::Value all = queryJson(device.handle(), 597, kQueryAll, &r);
        ASSERT_EQ(r, KX_OK);
        ASSERT_EQ(all.size(), c.answered);
        for (Json::ArrayIndex ch = 0; ch < all.size(); ++ch) {
            const Json::Value stored = store.decode(597, std::to_string(ch));
            // JsonCpp treats signed and unsigned numbers as different types when it compares
            // values, hence the cast of the unsigned index.
            EXPECT_EQ(all[ch]["ch"], int(ch));
            for (const char *key : {"ChnName", "Status", "NewNameFlag", "ExtendChnNameMask"})
                EXPECT_EQ(all[ch][key], stored[key]) << ch << " " << key;
        }

        // Taken after the start and before the save, so any difference found below comes from the
        // save.
        std::vector<Bytes> before;
        for (int ch = 0; ch < kChannels; ++ch)
            before.push_back(storedElement(device, 597, ch));
        // Every entry of the device's count, each with a new state and a name the page must not write.
        Json::Value save(Json::arrayValue);
        for (int ch = 0; ch < kChannels; ++ch) {
            Json::Value e;
            // The value is wider than the stored byte: for channel 0 it is 0x100 + 40 = 296, and
            // the low 8 bits, 40, are what must arrive.
            e["Status"] = 0x100 + 40 + ch;
            e["ChnName"] = "renamed";
            save.append(e);
        }
        ASSERT_EQ(savePage(device.handle(), 597, save), KX_OK);
        for (int ch = 0; ch < kChannels; ++ch) {
            SCOPED_TRACE(ch);
            const Bytes after = storedElement(device, 597, ch);
            ASSERT_EQ(after.size(), 96u) << "every element is sent back";
            Bytes expected = before[size_t(ch)];
            // Status is byte 28 of the element. Channels from c.answered on must keep even that
            // byte although the save carried an entry for them, and the name "renamed" must show
            // up in no channel.
            if (size_t(ch) < c.answered)
                expected[28] = uint8_t(40 + ch);
            EXPECT_EQ(after, expected);
        }
    }
}

// ---- on-screen display ----

constexpr int kOsdChannels = 64;

// Every test starts with 64 seeded channels, enough for channel numbers beyond 31. A failed
// assertion in SetUp makes GoogleTest skip the test body.
class ChannelOsdPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.seed(573, kOsdChannels);
        ASSERT_TRUE(device.start({"--channels", std::to_string(kOsdChannels), "--devinfo", "120=ff030000"}));
    }
    // A function that returns a value cannot use ASSERT_EQ, so a failed query is recorded with
    // EXPECT_EQ and gives a null value. Callers assert the size next, which stops the test before
    // it indexes into nothing.
    Json::Value queryAll()
    {
        int r = 0;
        const Json::Value all = queryJson(device.handle(), 573, kQueryAll, &r);
        EXPECT_EQ(r, KX_OK);
        return all;
    }
    Bytes stored(int channel) const { return storedElement(device, 573, channel); }

    // Must stay declared before store, which is built from it: members are initialised in the
    // order of their declaration.
    LoggedInDevice device;
    const ParamStoreTool store{device};
};

// The layout gives the colours as 16 bytes in a row, the page as 4 colours of 4.
Json::Value colourRows(const Json::Value &flat)
{
    // Row k, column j is byte 4 * k + j of the flat list, so [2][1] is its entry 9.
    Json::Value rows(Json::arrayValue);
    for (Json::ArrayIndex k = 0; k < 4; ++k) {
        Json::Value row(Json::arrayValue);
        for (Json::ArrayIndex j = 0; j < 4; ++j)
            row.append(flat[4 * k + j]);
        rows.append(row);
    }
    return rows;
}

TEST_F(ChannelOsdPage, QueriesAnswerTheStoredFields)
{
    const Json::Value all = queryAll();
    ASSERT_EQ(all.size(), unsigned(kOsdChannels));
    // The first and last channels, and two on either side of 32, where an index kept as a bit in
    // one 32-bit word would go wrong.
    for (int ch : {0, 31, 40, 63}) {
        SCOPED_TRACE(ch);
        Json::Value stored = store.decode(573, std::to_string(ch));
        // The decoded element is brought into the page's shape, with colour rows and a "ch" key,
        // so that the two objects can be compared key for key.
        stored["ColorArr"] = colourRows(stored["ColorArr"]);
        stored["ch"] = ch;
        // The loop below walks the expected keys and would miss an extra one in the answer.
        // Comparing the key sets finds both extra and missing keys.
        EXPECT_EQ(keysOf(all[ch]), keysOf(stored));
        for (const std::string &key : stored.getMemberNames())
            EXPECT_EQ(all[ch][key], stored[key]) << key;
        ASSERT_EQ(all[ch]["MulitRowOsdContent"].size(), 11u);
        ASSERT_EQ(all[ch]["MulitRowOsdContent2"].size(), 9u);
        EXPECT_EQ(all[ch]["MulitRowOsdContent"][10].asString().size(), 64u) << "a full line, not past it";
    }
    int r = 0;
    const Json::Value one = queryJson(device.handle(), 573, 40, &r);
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(one, all[40]) << "one channel answers the object of the full query";
}

TEST_F(ChannelOsdPage, SaveWritesOneChannelsTextsAndKeepsTheOthers)
{
    Json::Value all = queryAll();
    ASSERT_EQ(all.size(), unsigned(kOsdChannels));
    std::vector<Bytes> before;
    for (int ch = 0; ch < kOsdChannels; ++ch)
        before.push_back(stored(ch));

    // Longer than the 40-byte name field, so the save has to cut it. The 70-character line below
    // does the same for a 64-byte line.
    const std::string name45 = "Front door camera with a long name, 45 bytes!";
    ASSERT_EQ(name45.size(), 45u);
    const std::string line70(70, 'L');
    Json::Value &e = all[40];
    e["ChnName"] = name45;
    e["NewChName"] = "short";
    // The two modes share byte 58. Of 18 (0x12) the low four bits, 2, are kept, and 3 goes into
    // the high four bits, which gives the 0x32 expected below.
    e["TimeMode"] = 18;
    e["DateMode"] = 3;
    e.removeMember("signalStrength"); // guarded: keeps the device's byte
    e.removeMember("Covert");         // not guarded: written as 0
    e["MulitRowOsdContent"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 11; ++i)
        e["MulitRowOsdContent"].append(i == 4 ? line70 : "row " + std::to_string(i));
    // Fewer lines than fields: the missing ones are emptied.
    e["MulitRowOsdContent2"] = Json::Value(Json::arrayValue);
    e["MulitRowOsdContent2"].append("second");
    // Wider than a byte, so 0xFE must be stored.
    e["ColorArr"][2][1] = 0x1FE;
    ASSERT_EQ(savePage(device.handle(), 573, all), KX_OK);

    const Bytes after = stored(40);
    ASSERT_EQ(after.size(), 1696u);
    EXPECT_EQ(std::string(after.begin() + 16, after.begin() + 56), name45.substr(0, 40))
        << "a 45-byte name fills the 40-byte field with no terminating zero";
    EXPECT_EQ(after[56], before[40][56]) << "and nothing past it";
    // The field runs from byte 72 to 199, 128 bytes: 5 of text and 123 zeros. Without the zero
    // fill, the rest of the seeded text would follow "short".
    EXPECT_EQ(std::string(after.begin() + 72, after.begin() + 77), "short");
    EXPECT_EQ(Bytes(after.begin() + 77, after.begin() + 200), Bytes(123, 0)) << "a short text is zero-filled";
    EXPECT_EQ(after[58], 0x32);
    // Byte 71 is signalStrength and byte 61 is Covert. Both keys were removed from the entry, yet
    // the first keeps its old value while the second becomes 0.
    EXPECT_EQ(after[71], before[40][71]);
    EXPECT_EQ(after[61], 0);
    // The colours start at byte 1552, so row 2, column 1 is byte 1561.
    EXPECT_EQ(after[1552 + 4 * 2 + 1], 0xFE);

    const Json::Value decoded = store.decode(573, "40");
    const Json::Value &lines = decoded["MulitRowOsdContent"];
    ASSERT_EQ(lines.size(), 11u);
    for (Json::ArrayIndex i = 0; i < 11; ++i)
        EXPECT_EQ(lines[i], i == 4 ? line70.substr(0, 64) : "row " + std::to_string(i)) << i;
    const Json::Value &lines2 = decoded["MulitRowOsdContent2"];
    ASSERT_EQ(lines2.size(), 9u);
    EXPECT_EQ(lines2[0], "second");
    for (Json::ArrayIndex i = 1; i < 9; ++i)
        EXPECT_EQ(lines2[i], "") << i;
    // The bytes no key covers go back as queried.
    for (size_t i : {69, 209, 215, 973, 975, 1568, 1695})
        EXPECT_EQ(after[i], before[40][i]) << "byte " << i;

    // The save carried all 64 entries, so this also shows that a query followed by an unchanged
    // save loses nothing.
    for (int ch = 0; ch < kOsdChannels; ++ch) {
        if (ch != 40) {
            EXPECT_EQ(stored(ch), before[size_t(ch)]) << "channel " << ch << " went back as queried";
        }
    }
}

TEST_F(ChannelOsdPage, OneChannelsQueryRefreshesOnlyItsOwnElement)
{
    // The page holds every channel; another client then changes channels 40 and 8 on the device.
    Json::Value all = queryAll();
    ASSERT_EQ(all.size(), unsigned(kOsdChannels));
    std::vector<Bytes> initial;
    for (int ch = 0; ch < kOsdChannels; ++ch)
        initial.push_back(stored(ch));
    // A second client of the same device. What it saves is not known to the first handle until
    // that handle queries again.
    kx_device_handle other = device.secondHandle();
    ASSERT_NE(other, nullptr);
    int r = 0;
    Json::Value changed = queryJson(other, 573, kQueryAll, &r);
    ASSERT_EQ(r, KX_OK);
    // A different value for each channel, so a value that turns up in the wrong element can be
    // traced to its source.
    changed[40]["signalStrength"] = 201;
    changed[8]["signalStrength"] = 202;
    changed[3]["signalStrength"] = 203;
    ASSERT_EQ(savePage(other, 573, changed), KX_OK);

    // Channel 40's selector (0xFFFF0028) has the bits of channels 3 and 5: they are no channel mask.
    const Json::Value one = queryJson(device.handle(), 573, 40, &r);
    ASSERT_EQ(r, KX_OK);
    EXPECT_EQ(one["ch"], 40);
    EXPECT_EQ(one["signalStrength"], 201);
    // The store after the other client's save and before the first handle's. Element 40 has to
    // survive the next save exactly as it is here.
    const std::vector<Bytes> held = [&] {
        std::vector<Bytes> v;
        for (int ch = 0; ch < kOsdChannels; ++ch)
            v.push_back(stored(ch));
        return v;
    }();

    // A save without the guarded byte sends what the page holds for it.
    for (Json::Value &entry : all)
        entry.removeMember("signalStrength");
    // The first handle now holds channel 40 from the later query and the rest from its full query.
    // The save sends all of them, so channel 40 keeps 201.
    ASSERT_EQ(savePage(device.handle(), 573, all), KX_OK);
    EXPECT_EQ(stored(40)[71], 201) << "the refreshed element";
    EXPECT_EQ(stored(40), held[40]);
    // Channels 3 and 8 had been changed to 203 and 202 and go back to their first state, because
    // the first handle still held the older elements. Channel 5 was not changed by the other
    // client.
    for (int ch : {3, 5, 8}) {
        SCOPED_TRACE(ch);
        const Bytes now = stored(ch);
        EXPECT_NE(now[71], 201) << "channel 40's element landed on another channel";
        EXPECT_EQ(now, initial[size_t(ch)]) << "held since the full query";
    }
}

// The device's answer 50 becomes KX_NO_RIGHT for each kind of query, and 1 becomes KX_FAILED. The
// last case sets no device failure: a store seeded with 4 channels is asked for channel 9.
TEST(ChannelOsdPageFailures, RefusalsAndFailuresAnswerAsTheFrameworkSays)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> devsim;
        int request;
        int result;
    };
    const Case cases[] = {
        {"a refused query", {"--param-result", "573=50"}, kQueryAll, KX_NO_RIGHT},
        {"a refused defaults query", {"--param-result", "573=50"}, kDefaults, KX_NO_RIGHT},
        {"a refused one-channel query", {"--param-result", "573=50"}, 2, KX_NO_RIGHT},
        {"a failed query", {"--param-result", "573=1"}, kQueryAll, KX_FAILED},
        {"a channel the device does not have", {}, 9, KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoggedInDevice device;
        ParamStoreTool(device).seed(573, 4);
        ASSERT_TRUE(device.start(c.devsim));
        int r = 0;
        queryPage(device.handle(), 573, c.request, &r);
        EXPECT_EQ(r, c.result);
    }
}

} // namespace
