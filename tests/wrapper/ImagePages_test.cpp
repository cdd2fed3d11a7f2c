// The picture pages against devsim's store: privacy masks (509), image control with its camera modes (587,
// 712) and the colour page's sun times (508). The store is seeded with every byte distinct, so a record
// written one slot too far, or a byte the save should have kept, shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>
#include <kxplay.h>

#include <algorithm>

using namespace kxwrap_test;

namespace {

// Seeds parameter blocks in a device's store, starts the device, then queries and saves its pages
// and compares the store with copies taken before the save. The store is read in two ways: raw
// element bytes show that neighbouring fields were left alone, and decoded fields show the values
// written. The log of set requests is a second witness, used to count what was sent and to look
// into a payload. The tests seed before they start the device and take their copies before the
// save they judge.
constexpr int kSet = 216;

class ImagePages : public ::testing::Test
{
protected:
    void start() { ASSERT_TRUE(device.start({"--channels", std::to_string(kChannels)})); }
    // Returns a copy of one element's bytes as the store holds them now, so a value kept from
    // before a save stays valid for comparison afterwards.
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    // Type 1000 asks for every channel, and data is sent for type 900 alone. A failed query is
    // recorded without ending the test, and the caller then goes on with a null value.
    Json::Value queryOk(uint32_t message, int type = 1000, const std::string &data = {})
    {
        Json::Value request;
        request["message"] = message;
        request["type"] = type;
        if (type == 900)
            request["data"] = data;
        // The '#' fill means the text ends only where the call itself writes a terminating zero; a
        // buffer of zeros would hide a missing one.
        std::vector<char> buffer(1 << 18, '#');
        const int r =
            kx_query_param(device.handle(), compact(request).c_str(), buffer.data(), int(buffer.size()));
        EXPECT_EQ(r, KX_OK) << compact(request);
        return r == KX_OK ? parseJson(buffer.data()) : Json::Value();
    }
    // The request names only the page and type, while the page text travels as a separate
    // argument. The result is returned unchecked, because several tests expect a refusal.
    int save(uint32_t message, const std::string &text, int type = 2000)
    {
        const std::string request =
            R"({"message": )" + std::to_string(message) + R"(, "type": )" + std::to_string(type) + "}";
        return kx_set_param(device.handle(), request.c_str(), text.c_str());
    }
    /** The payloads of the sets of number sent since the log held `after` sets. */
    std::vector<Bytes> setsOf(uint32_t number, size_t after = 0) const
    {
        const std::vector<std::string> lines = device.requests(kSet);
        // For block 587 the prefix is "216 587 ". Its closing space keeps a number from matching a
        // longer one that starts with the same digits.
        const std::string prefix = std::to_string(kSet) + " " + std::to_string(number) + " ";
        std::vector<Bytes> out;
        // The index counts sets of all blocks, as sets() does, so the earlier lines are skipped
        // before the block number is looked at.
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                out.push_back(bytesOf(lines[i].substr(prefix.size())));
        return out;
    }
    size_t sets() const { return device.requests(kSet).size(); }

    static constexpr int kChannels = 3;
    LoggedInDevice device;
    // Built from device, so it must stay declared after it: members are initialised in order of
    // declaration.
    ParamStoreTool store{device};
};

bool contains(const Bytes &payload, const Bytes &element)
{
    return std::search(payload.begin(), payload.end(), element.begin(), element.end()) != payload.end();
}

// Takes the bytes from `from` up to but not including `to`, so 204 to 308 gives 104 bytes. Nothing
// checks the bounds; `to` must not exceed the size.
Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// ---- privacy masks ----

Json::Value rects(int count, int base)
{
    // Each field gets its own range, so a swapped field or record shows: rects(9, 1000) has x from
    // 1000 to 1008, y from 1100 and h from 1300. The width is -1 throughout to check that the sign
    // survives.
    Json::Value list(Json::arrayValue);
    for (int k = 0; k < count; ++k) {
        Json::Value r;
        r["CoverSwitch"] = 1;
        r["x"] = base + k;
        r["y"] = base + 100 + k;
        r["w"] = -1;
        r["h"] = base + 300 + k;
        list.append(r);
    }
    return list;
}

TEST_F(ImagePages, MaskModeChoosesTheAreaItsQueryShowsAndItsSaveWrites)
{
    store.seed(509, kChannels);
    // The channel number doubles as its mode, so a single query and a single save cover all three
    // modes.
    for (int channel = 0; channel < kChannels; ++channel)
        store.set(509, channel, "ShelterMode", std::to_string(channel)); // rectangles, grid, neither
    start();
    Json::Value all = queryOk(509);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    const Json::Value rectsStored = store.decode(509, 0);
    ASSERT_EQ(all[0]["VideoCoverArea"].size(), 8u);
    // The decoded store keeps one array per field while the page gives one object per rectangle,
    // which is why index and field name change places here.
    EXPECT_EQ(all[0]["VideoCoverArea"][7]["h"], rectsStored["VideoCoverArea"]["h"][7]);
    ASSERT_EQ(all[0]["regionSonix"].size(), 48u);
    for (const Json::Value &v : all[0]["regionSonix"])
        EXPECT_EQ(v, 0) << "a rectangle channel shows an empty grid";
    EXPECT_EQ(all[1]["regionSonix"], store.decode(509, 1)["regionSonix"]);
    for (const Json::Value &r : all[1]["VideoCoverArea"])
        EXPECT_EQ(r["x"], 0) << "a grid channel shows empty rectangles";
    // In mode 2 both keys are absent rather than empty, while the mosaic rectangles and the
    // resolution are still answered.
    EXPECT_FALSE(all[2].isMember("VideoCoverArea") || all[2].isMember("regionSonix"));
    EXPECT_EQ(all[2]["VideoCoverArea2"].size(), 4u);
    EXPECT_EQ(all[2]["resWidth"], store.decode(509, 2)["resWidth"]);

    const Bytes before[] = {stored(509, 0), stored(509, 1), stored(509, 2)};
    // Channel 0: one rectangle more than the element holds would land on the first mosaic record.
    all[0]["VideoCoverArea"] = rects(9, 1000);
    // A key left out of the save must leave its stored bytes alone, which the comparisons with
    // before[0] check.
    all[0].removeMember("VideoCoverArea2");
    all[0].removeMember("mosaicLevel");
    // 6 is binary 110. Its third bit would spill into the mode bits, which share byte 8 with the
    // switch, if it were not cut off.
    all[0]["VideoCoverSwitch"] = 6;
    // Channel 1: no grid clears it; a fifth mosaic record would land on the resolution words.
    all[1].removeMember("regionSonix");
    // The heights run from 2300 to 2304. The fourth, 2303, must be the last one stored.
    all[1]["VideoCoverArea2"] = rects(5, 2000);
    // Channel 2, neither mode: whatever it carries, its mask area stays.
    all[2]["VideoCoverArea"] = rects(8, 3000);
    all[2]["regionSonix"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 48; ++i)
        all[2]["regionSonix"].append(255);
    all.append(all[2]); // no fourth element to go to
    ASSERT_EQ(save(509, compact(all)), KX_OK);

    const Json::Value c0 = store.decode(509, 0);
    EXPECT_EQ(c0["VideoCoverArea"]["x"][7], 1007);
    EXPECT_EQ(c0["VideoCoverArea"]["w"][0], -1);
    // The mask area is bytes 12 to 204, eight rectangles of 24 bytes. Four mosaic records of 24
    // bytes follow up to 300, then the resolution up to 308. A ninth rectangle would therefore
    // start at 204.
    const Bytes b0 = stored(509, 0);
    EXPECT_EQ(slice(b0, 204, 308), slice(before[0], 204, 308)) << "mosaic records and resolution kept";
    EXPECT_EQ(b0[11], before[0][11]) << "no mosaicLevel: kept";
    EXPECT_EQ(b0[8] & 3, 2) << "switch takes the low 2 bits of 6";
    EXPECT_EQ(b0[8] & ~3, before[0][8] & ~3) << "mode bits kept";

    const Bytes b1 = stored(509, 1);
    // The 48 grid bytes share the area with the first two rectangles. Only they are cleared, and
    // the rest of the area must stay as it was.
    EXPECT_EQ(slice(b1, 12, 60), Bytes(48, 0));
    EXPECT_EQ(slice(b1, 60, 204), slice(before[1], 60, 204)) << "past the grid: not the grid's";
    EXPECT_EQ(store.decode(509, 1)["VideoCoverArea2"]["h"][3], 2303);
    EXPECT_EQ(slice(b1, 300, 308), slice(before[1], 300, 308)) << "the fifth mosaic record is cut";

    const Bytes b2 = stored(509, 2);
    EXPECT_EQ(slice(b2, 12, 204), slice(before[2], 12, 204)) << "mode 2 keeps its area";
    EXPECT_EQ(device.store()["params"]["509"]["elements"].size(), unsigned(kChannels));

    // One channel's query shows the same shape as that channel's entry of the whole query.
    const Json::Value one = queryOk(509, 1);
    // The type doubles as the channel index here, so type 1 asks for channel 1 alone.
    EXPECT_EQ(one, queryOk(509)[1]);
}

TEST_F(ImagePages, MaskSaveOfTheWrongTypeSendsNothing)
{
    store.seed(509, kChannels);
    start();
    Json::Value all = queryOk(509);
    // Counted after the query, so only the refused saves can change the number.
    const size_t before = sets();
    for (const char *bad :
         {R"([{"VideoCoverArea2": 5}])", R"([{"VideoCoverArea2": [{"x": "left"}]}])", "[]", "null"})
        EXPECT_EQ(save(509, bad), KX_FAILED) << bad;
    EXPECT_EQ(sets(), before);
}

// ---- image control and camera modes ----

class ImageControl : public ImagePages
{
protected:
    // Both blocks are needed, since a save to page 587 can land in either 587 or 712. If start()
    // fails here, GoogleTest skips the test body.
    void SetUp() override
    {
        store.seed(587, kChannels);
        store.seed(712, kChannels);
        start();
    }
};

TEST_F(ImageControl, CameraModeQueryHasThreeSetsPerChannel)
{
    const Json::Value modes = queryOk(587, 900, "{}");
    ASSERT_EQ(modes.size(), unsigned(kChannels));
    const Json::Value stored1 = store.decode(712, 1);
    EXPECT_EQ(modes[1]["ch"], 1);
    EXPECT_EQ(modes[1]["mode"], stored1["mode"]);
    ASSERT_EQ(modes[1]["item"].size(), 3u);
    // The channel number belongs to the outer entry only and must not be repeated in its three
    // sets.
    for (const Json::Value &set : modes[1]["item"])
        EXPECT_FALSE(set.isMember("ch"));
    EXPECT_EQ(modes[1]["item"][2]["HLCStrength"], stored1["item2"]["HLCStrength"]);
    EXPECT_EQ(modes[1]["item"][1]["EndTime"], stored1["item1"]["EndTime"]);
    EXPECT_EQ(modes[1]["item"][0]["eShutterSpeed"], stored1["item0"]["eShutterSpeed"]);

    // The log may already hold requests of this type from the first query, so the test looks at
    // the growth and not the total.
    const size_t before = device.requests(217).size();
    queryOk(587, 900, R"({"isDefault": true})");
    EXPECT_EQ(device.requests(217).size(), before + 1) << "defaults asked of the device";
    int r = 0;
    queryPage(device.handle(), 587, 900, &r); // empty text does not parse
    EXPECT_EQ(r, KX_FAILED);
}

// Which block a save goes to, and how much of it, follows the array's shape alone.
TEST_F(ImageControl, SaveFormFollowsTheShapeOfTheArray)
{
    const Json::Value modes = queryOk(587, 900, "{}");
    const Json::Value plain = queryOk(587);
    ASSERT_EQ(plain.size(), unsigned(kChannels));

    Json::Value modeSave = modes;
    // The first entry's ch and mode say where the save goes, and the sets come from the entry at
    // that index. Here channel 1 gets mode 2 together with the sets of modeSave[1].
    modeSave[0]["ch"] = 1;
    modeSave[0]["mode"] = 2;
    modeSave[1]["item"][2]["Rgain"] = 300;
    modeSave[1]["item"][0]["HideRotate"] = 9;
    modeSave[1]["item"][0]["StartTime"]["Second"] = 59;
    Json::Value onePlain(Json::arrayValue);
    onePlain.append(plain[1]);
    onePlain[0]["Rgain"] = 300;
    onePlain[0]["eShutterSpeed"] = -1;
    onePlain[0]["AgcMode"] = 1;
    onePlain[0]["StartTime"]["Second"] = 58;
    Json::Value allPlain = plain;
    allPlain[2]["Mirror"] = 1;
    // This makes four entries for three stored elements.
    allPlain.append(plain[0]); // past the elements held: ignored
    Json::Value nullMode(Json::arrayValue);
    nullMode.append(plain[1]);
    // The key stays present with a null value, so a choice made on the key's presence alone would
    // take this object for camera modes.
    nullMode[0]["mode"] = Json::Value();
    Json::Value modeNoEntry(Json::arrayValue);
    modeNoEntry.append(modes[0]);
    // The array has one entry, at index 0, so ch 1 points at an entry that is not there.
    modeNoEntry[0]["ch"] = 1;
    Json::Value modePastChannels = modes;
    // Channels run from 0 to kChannels - 1, which makes 3 the first number out of range.
    modePastChannels[0]["ch"] = kChannels;
    Json::Value plainPastChannels(Json::arrayValue);
    plainPastChannels.append(plain[0]);
    plainPastChannels[0]["ch"] = kChannels;

    struct Case
    {
        const char *name;
        std::string text;
        int result;
        // Zero stands for a refused save, where no set may be sent and both blocks must stay as
        // they were.
        uint32_t number; // the block sent to
        // Channels the save may alter. They are not required to differ, but a channel not listed
        // must be identical byte for byte. When just one is listed, the payload is examined too.
        std::vector<int> changed;
    };
    // The order matters. The whole save and the null-mode save both carry channel 1's original
    // values, so "one plain object" has to run after them for its shutter speed and seconds to be
    // there in the checks after the loop.
    const std::vector<Case> cases = {
        {"camera modes", compact(modeSave), KX_OK, 712, {1}},
        {"every plain object", compact(allPlain), KX_OK, 587, {0, 1, 2}},
        {"a null mode is no mode", compact(nullMode), KX_OK, 587, {1}},
        {"one plain object", compact(onePlain), KX_OK, 587, {1}},
        {"empty array", "[]", KX_FAILED, 0, {}},
        {"camera modes without the channel's entry", compact(modeNoEntry), KX_FAILED, 0, {}},
        {"camera modes past the channels", compact(modePastChannels), KX_FAILED, 0, {}},
        {"one plain object past the channels", compact(plainPastChannels), KX_FAILED, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = sets();
        // Copied again for each case, because the earlier successful saves have already changed
        // the store.
        const Bytes plainBefore[] = {stored(587, 0), stored(587, 1), stored(587, 2)};
        const Bytes modesBefore[] = {stored(712, 0), stored(712, 1), stored(712, 2)};
        ASSERT_EQ(save(587, c.text), c.result);
        const std::vector<Bytes> sent = setsOf(c.number, before);
        EXPECT_EQ(sets() - before, c.number ? 1u : 0u);
        for (int ch = 0; ch < kChannels; ++ch) {
            const bool changed = std::count(c.changed.begin(), c.changed.end(), ch) > 0;
            const Bytes &was = c.number == 712 ? modesBefore[ch] : plainBefore[ch];
            const Bytes now = c.number == 712 ? stored(712, ch) : stored(587, ch);
            if (!changed) {
                EXPECT_EQ(now, was) << "channel " << ch;
            }
            if (changed && c.changed.size() == 1 && !sent.empty()) {
                // A 712 element is 24 bytes followed by three sets of 104 bytes, 336 in all.
                // Allowing less than twice the element size leaves room for a header but not for a
                // second element.
                const size_t size = c.number == 712 ? 336 : 104;
                EXPECT_TRUE(contains(sent[0], now)) << "the one element sent";
                EXPECT_LT(sent[0].size(), 2 * size) << "one element only";
            }
        }
        // The loop above compared only block 587 for a refused save, so both blocks are checked
        // here.
        if (c.number == 0) {
            for (int ch = 0; ch < kChannels; ++ch) {
                EXPECT_EQ(stored(587, ch), plainBefore[ch]);
                EXPECT_EQ(stored(712, ch), modesBefore[ch]);
            }
        }
    }

    // What the successful saves wrote.
    const Bytes m1 = stored(712, 1);
    EXPECT_EQ(m1[8], 2);
    // Set n starts at 24 + n * 104, so the third begins at 232 and its Rgain byte is at 254. 300
    // is 256 + 44, hence 44.
    EXPECT_EQ(m1[24 + 2 * 104 + 22], 44) << "the low 8 bits of 300";
    // The save carried 9 here and 59 for the seconds. The expected values come from the query made
    // before it, so they show that neither was written.
    EXPECT_EQ(m1[24 + 46], modes[1]["item"][0]["HideRotate"].asInt()) << "HideRotate kept";
    EXPECT_EQ(m1[24 + 40], modes[1]["item"][0]["StartTime"]["Second"].asInt()) << "the seconds kept";
    const Json::Value p1 = store.decode(587, 1);
    EXPECT_EQ(p1["eShutterSpeed"], -1) << "all 32 bits";
    // Unlike the camera mode save, the plain save does write the seconds.
    EXPECT_EQ(p1["StartTime"]["Second"], 58);
    EXPECT_EQ(p1["AgcMode"], plain[1]["AgcMode"]) << "a capability, never saved";
    EXPECT_EQ(store.decode(587, 2)["Mirror"], 1);
}

// ---- colour: the sun times ----

TEST_F(ImagePages, ColourSavesWriteSunTimesOnlyWhenTheyCarryThem)
{
    store.seed(508, kChannels);
    start();
    const Json::Value before = store.decode(508, 1);
    // The live view's colour panel: a brightness change alone.
    queryOk(508, 1);
    // The type selects channel 1 and key selects the setting, so the contrast sent along is
    // ignored.
    ASSERT_EQ(save(508, R"({"key": 1, "Brightness": 77, "contrast": 5})", 1), KX_OK);
    Json::Value after = store.decode(508, 1);
    EXPECT_EQ(after["Brightness"], 77);
    EXPECT_EQ(after["contrast"], before["contrast"]) << "setting 1 changes brightness only";
    EXPECT_EQ(after["SunRiseTime"], before["SunRiseTime"]);
    EXPECT_EQ(after["SunSetTime"], before["SunSetTime"]);

    // Setting 5 touches neither the element nor the player's volume.
    const Bytes element = stored(508, 1);
    // The volume belongs to the player and not to the store, so it needs its own reading before
    // the save that carries "sound".
    const int volume = KXPlayGetPlayVolume();
    ASSERT_EQ(save(508, R"({"key": 5, "Chroma": 3, "sound": 3})", 1), KX_OK);
    EXPECT_EQ(KXPlayGetPlayVolume(), volume);
    EXPECT_EQ(stored(508, 1), element);

    // The merge goes field by field: the sunrise time sent has no Second, so the stored one stays.
    // The times are taken although key 2 names another setting.
    ASSERT_EQ(save(508, R"({"key": 2, "contrast": 9, "SunRiseTime": {"Hour": 5, "Minute": 4}})", 1), KX_OK);
    after = store.decode(508, 1);
    EXPECT_EQ(after["SunRiseTime"]["Hour"], 5);
    EXPECT_EQ(after["SunRiseTime"]["Minute"], 4);
    EXPECT_EQ(after["SunRiseTime"]["Second"], before["SunRiseTime"]["Second"]);
    EXPECT_EQ(after["SunSetTime"], before["SunSetTime"]) << "only the times it carries";

    // The whole-device save the same way.
    Json::Value all = queryOk(508);
    // Channel 0 loses both times and gets a new Gamma, so its entry is really saved while its
    // stored times must survive. Channel 2 covers the opposite case with a changed hour.
    all[0].removeMember("SunRiseTime");
    all[0].removeMember("SunSetTime");
    all[0]["Gamma"] = 12;
    all[2]["SunSetTime"]["Hour"] = 21;
    // Read just before the save, as the reference for the times that channel 0 no longer carries.
    const Json::Value was0 = store.decode(508, 0);
    ASSERT_EQ(save(508, compact(all)), KX_OK);
    EXPECT_EQ(store.decode(508, 0)["Gamma"], 12);
    EXPECT_EQ(store.decode(508, 0)["SunRiseTime"], was0["SunRiseTime"]);
    EXPECT_EQ(store.decode(508, 0)["SunSetTime"], was0["SunSetTime"]);
    EXPECT_EQ(store.decode(508, 2)["SunSetTime"]["Hour"], 21);
}

} // namespace
