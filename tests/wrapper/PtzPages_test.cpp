// The PTZ line and tour page (510) and the PTZ task schedule (868) against devsim's store, seeded with
// every byte different so that a field read or written one place off shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace kxwrap_test;

namespace {

constexpr int kChannels = 4;
constexpr size_t kCruise = 13, kLineByte = 15, kAddress = 16, kCruiseTimes = 20, kTours = 276;
constexpr size_t kPtzSize = 1300;
constexpr size_t kWeek = 8, kRecover = 1544, kScheduleSize = 1560;

Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

class PtzPages : public ::testing::Test
{
protected:
    /** Seeds number for every channel and starts devsim; the login says analogue channels and, unless 0,
     *  the web interface type; extra devsim options. */
    void start(uint32_t number, int analogue = kChannels, int uiType = 0, std::vector<std::string> args = {})
    {
        tool.seed(number, kChannels);
        args.insert(args.end(), {"--channels", std::to_string(kChannels), "--devinfo", "120=ff030000",
                                 "--devinfo", "245=" + hexOf({uint8_t(analogue)})});
        if (uiType)
            args.insert(args.end(), {"--devinfo", "234=" + hexOf({uint8_t(uiType)})});
        ASSERT_TRUE(device.start(args));
    }
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    std::vector<Bytes> storedAll(uint32_t number) const
    {
        std::vector<Bytes> all;
        for (int ch = 0; ch < kChannels; ++ch)
            all.push_back(stored(number, ch));
        return all;
    }
    Json::Value queryAll(uint32_t message)
    {
        int result = 0;
        const Json::Value all = queryPageJson(device.handle(), message, 1000, &result);
        EXPECT_EQ(result, KX_OK);
        EXPECT_EQ(all.size(), unsigned(kChannels));
        return all;
    }
    Json::Value queryOne(int channel)
    {
        int result = 0;
        const Json::Value one = queryPageJson(device.handle(), 510, channel, &result);
        EXPECT_EQ(result, KX_OK);
        return one;
    }
    int saveOne(int channel, const Json::Value &object)
    {
        const std::string request = R"({"message": 510, "type": )" + std::to_string(channel) + "}";
        return kx_set_param(device.handle(), request.c_str(), compact(object).c_str());
    }

    LoggedInDevice device;
    ParamStoreTool tool{device};
};

// ---- the line settings and the address check ----

struct Cruiser
{
    int channel;
    int cruise;
    int64_t address;
};

struct ClashCase
{
    const char *why;
    std::vector<Cruiser> set;
    int analogue;
    int uiType;
    int result; // KX_OK, or the refusal as kx_set_param answers it
};

void PrintTo(const ClashCase &c, std::ostream *os)
{
    *os << c.why;
}

constexpr int refusal(uint32_t channels)
{
    return int(uint32_t(KX_CHANNELS_REFUSED) | channels << 16);
}

class AddressClash : public PtzPages, public ::testing::WithParamInterface<ClashCase>
{
};

// Two cruising channels at one address would both obey the same commands: the save sends nothing and
// names them. Only exactly "on", a non-zero address and the analogue channels count; devices of the newer
// web interfaces check for themselves.
TEST_P(AddressClash, RefusesTwoCruisingChannelsAtOneAddress)
{
    const ClashCase c = GetParam();
    start(510, c.analogue, c.uiType);
    const Json::Value queried = queryAll(510);
    Json::Value all = queried;
    for (Json::Value &o : all)
        o["EnablePtzCruise"] = 0;
    for (const Cruiser &s : c.set) {
        all[s.channel]["EnablePtzCruise"] = s.cruise;
        all[s.channel]["Number"] = Json::Int64(s.address);
    }
    const std::vector<Bytes> before = storedAll(510);
    ASSERT_EQ(savePage(device.handle(), 510, all), c.result);
    if (c.result != KX_OK) {
        EXPECT_EQ(storedAll(510), before);
        // Nothing of the refused save stays with the page: a later save of the first channel alone sends
        // the others as they were queried.
        Json::Value firstOnly(Json::arrayValue);
        firstOnly.append(queried[0]);
        ASSERT_EQ(savePage(device.handle(), 510, firstOnly), KX_OK);
        EXPECT_EQ(storedAll(510), before);
        return;
    }
    for (const Cruiser &s : c.set) {
        const Bytes e = stored(510, s.channel);
        EXPECT_EQ(e[kCruise], s.cruise) << "channel " << s.channel;
        EXPECT_EQ(word(e, kAddress), uint32_t(s.address)) << "channel " << s.channel;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressClash,
    ::testing::Values(
        ClashCase{"two at 3", {{0, 1, 3}, {2, 1, 3}}, kChannels, 0, refusal(0b101)},
        ClashCase{"two pairs", {{0, 1, 3}, {1, 1, 9}, {2, 1, 3}, {3, 1, 9}}, kChannels, 0, refusal(0b1111)},
        ClashCase{"three at one address", {{1, 1, 7}, {2, 1, 7}, {3, 1, 7}}, kChannels, 0, refusal(0b1110)},
        ClashCase{"one of them not cruising", {{0, 1, 3}, {2, 0, 3}}, kChannels, 0, KX_OK},
        ClashCase{"cruise other than 1", {{0, 2, 3}, {2, 1, 3}}, kChannels, 0, KX_OK},
        ClashCase{"address 0 is no address", {{0, 1, 0}, {2, 1, 0}}, kChannels, 0, KX_OK},
        ClashCase{"different addresses", {{0, 1, 3}, {2, 1, 4}}, kChannels, 0, KX_OK},
        ClashCase{"a negative address", {{0, 1, -1}, {1, 1, 4294967295}}, kChannels, 0, refusal(0b11)},
        ClashCase{"past the analogue channels", {{2, 1, 3}, {3, 1, 3}}, 2, 0, KX_OK},
        ClashCase{"one past the analogue channels", {{1, 1, 3}, {2, 1, 3}}, 2, 0, KX_OK},
        ClashCase{"no analogue channels", {{0, 1, 3}, {2, 1, 3}}, 0, 0, KX_OK},
        ClashCase{"web interface 50", {{0, 1, 3}, {2, 1, 3}}, kChannels, 50, KX_OK},
        ClashCase{"web interface 52", {{0, 1, 3}, {2, 1, 3}}, kChannels, 52, KX_OK},
        ClashCase{"web interface 51", {{0, 1, 3}, {2, 1, 3}}, kChannels, 51, refusal(0b101)}),
    [](const ::testing::TestParamInfo<ClashCase> &info) {
        std::string name = info.param.why;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The line settings travel as bytes; the signal type and focus mode share a byte with bits the page
// does not own.
TEST_F(PtzPages, LineSettingsKeepTheBitsAroundSignalAndFocus)
{
    start(510);
    const Bytes seeded = stored(510, 1);
    Json::Value all = queryAll(510);
    const Json::Value &o = all[1];
    EXPECT_EQ(o["ch"], 1);
    EXPECT_EQ(o["StructSize"].asUInt(), word(seeded, 0));
    const std::pair<const char *, size_t> bytes[] = {{"Protocol", 8}, {"Baudrate", 9}, {"DataBit", 10},
                                                     {"StopBit", 11}, {"Check", 12}, {"EnablePtzCruise", 13}};
    for (const auto &b : bytes)
        EXPECT_EQ(o[b.first].asUInt(), seeded[b.second]) << b.first;
    EXPECT_EQ(o["SignalType"].asUInt(), unsigned(seeded[kLineByte] >> 6));
    EXPECT_EQ(o["FocusMode"].asUInt(), unsigned(seeded[kLineByte] >> 5 & 1));
    EXPECT_EQ(o["Number"].asUInt(), word(seeded, kAddress));
    EXPECT_FALSE(o.isMember("Tour"));
    EXPECT_FALSE(o.isMember("ChnCruiseTime"));

    struct Case
    {
        int signal, focus;
        uint8_t high; // bits 5 to 7 of the byte after the save
    };
    const Case cases[] = {{2, 0, 0x80}, {5, 1, 0x60}, {0, 3, 0x20}, {3, 2, 0xC0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal) + " focus " + std::to_string(c.focus));
        Json::Value edited = queryAll(510);
        edited[1]["SignalType"] = c.signal;
        edited[1]["FocusMode"] = c.focus;
        edited[1]["Protocol"] = 259; // the low byte
        ASSERT_EQ(savePage(device.handle(), 510, edited), KX_OK);
        const Bytes e = stored(510, 1);
        EXPECT_EQ(e[kLineByte] & 0xE0, c.high);
        EXPECT_EQ(e[kLineByte] & 0x1F, seeded[kLineByte] & 0x1F);
        EXPECT_EQ(e[8], 3);
        EXPECT_EQ(e[14], seeded[14]);
        EXPECT_EQ(slice(e, kCruiseTimes, kPtzSize), slice(seeded, kCruiseTimes, kPtzSize));
    }
}

// ---- tours, one channel at a time ----

TEST_F(PtzPages, OneChannelAnswersItsCruiseTimesAndEightToursOfThirtyTwoPoints)
{
    start(510);
    const Bytes e = stored(510, 2);
    const Json::Value one = queryOne(2);
    ASSERT_EQ(one["ChnCruiseTime"].size(), 256u);
    for (Json::ArrayIndex i = 0; i < 256; ++i)
        EXPECT_EQ(one["ChnCruiseTime"][i].asUInt(), e[kCruiseTimes + i]) << i;
    ASSERT_EQ(one["Tour"].size(), 8u);
    const char *keys[] = {"preset", "speed", "delay", "reservel"};
    for (Json::ArrayIndex t = 0; t < 8; ++t) {
        ASSERT_EQ(one["Tour"][t].size(), 32u);
        for (Json::ArrayIndex p = 0; p < 32; ++p)
            for (size_t k = 0; k < 4; ++k)
                ASSERT_EQ(one["Tour"][t][p][keys[k]].asUInt(), e[kTours + 128 * t + 4 * p + k])
                    << "tour " << t << " point " << p << " " << keys[k];
    }
    EXPECT_FALSE(one.isMember("Protocol"));
    EXPECT_FALSE(one.isMember("Number"));
}

// A tour save changes its channel's tours and nothing else: not the channel's line settings or cruise
// times, even when the page last read another channel, and no other channel.
TEST_F(PtzPages, TourSaveSendsItsOwnChannelsOtherFields)
{
    start(510);
    const std::vector<Bytes> before = storedAll(510);
    const Json::Value first = queryOne(1);
    Json::Value tours = first;
    tours.removeMember("ChnCruiseTime");
    tours["Tour"][7][31] = Json::Value(Json::objectValue);
    tours["Tour"][7][31]["preset"] = 255;
    tours["Tour"][7][31]["speed"] = 257; // the low byte
    tours["Tour"][7][31]["delay"] = 9;   // "reservel" absent: 0
    tours["Tour"][0][0]["preset"] = 4;
    ASSERT_EQ(saveOne(2, tours), KX_OK);

    const Bytes after = stored(510, 2);
    const size_t last = kTours + 128 * 7 + 4 * 31;
    EXPECT_EQ(last + 4, kPtzSize);
    EXPECT_EQ(slice(after, last, kPtzSize), (Bytes{255, 1, 9, 0}));
    EXPECT_EQ(after[kTours], 4);
    // Channel 1's tours went to channel 2 as sent, so they differ from channel 2's own only where edited.
    EXPECT_EQ(slice(after, kTours + 1, last), slice(before[1], kTours + 1, last));
    EXPECT_EQ(slice(after, 8, kTours), slice(before[2], 8, kTours));
    EXPECT_EQ(word(after, 4), 1u << 2) << "the channel selector";
    for (int ch : {0, 1, 3})
        EXPECT_EQ(stored(510, ch), before[size_t(ch)]) << "channel " << ch;

    const Json::Value again = queryOne(2);
    EXPECT_EQ(again["Tour"][7][31]["speed"], 1);
    EXPECT_EQ(again["Tour"][7][31]["reservel"], 0);
}

// The line form reads every channel, the operator saves a tour, then the line settings: the tour stays.
TEST_F(PtzPages, LineSaveKeepsATourSavedSinceItsQuery)
{
    start(510);
    Json::Value lines = queryAll(510);
    Json::Value tours = queryOne(0);
    tours["Tour"][3][5]["preset"] = 99;
    ASSERT_EQ(saveOne(0, tours), KX_OK);
    const Bytes toured = stored(510, 0);
    ASSERT_EQ(toured[kTours + 128 * 3 + 4 * 5], 99);

    lines[0]["Protocol"] = 1;
    ASSERT_EQ(savePage(device.handle(), 510, lines), KX_OK);
    const Bytes after = stored(510, 0);
    EXPECT_EQ(after[8], 1);
    EXPECT_EQ(slice(after, kCruiseTimes, kPtzSize), slice(toured, kCruiseTimes, kPtzSize));
}

TEST_F(PtzPages, TourSaveRefusesWhatIsNoTour)
{
    start(510);
    const std::vector<Bytes> before = storedAll(510);
    const char *bad[] = {"null", "[1, 2]", "{\"Tour\": 5}", "{\"Tour\": [[{\"preset\": \"x\"}]]}", "{not json"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        const std::string request = R"({"message": 510, "type": 1})";
        EXPECT_EQ(kx_set_param(device.handle(), request.c_str(), text), KX_FAILED);
    }
    EXPECT_EQ(storedAll(510), before);
}

struct RefusalCase
{
    uint32_t number;
    int type; // 2000 every channel, else one channel
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.number << " type " << c.type;
}

class Refusals : public PtzPages, public ::testing::WithParamInterface<RefusalCase>
{
};

// A device that refuses the user is told apart from a failure, for the line settings, a tour and the
// schedule alike (each save reads the device first), and keeps what it held.
TEST_P(Refusals, ARefusedSaveAnswersNoRight)
{
    const RefusalCase c = GetParam();
    start(c.number, kChannels, 0, {"--param-result", std::to_string(c.number) + "=50"});
    const std::vector<Bytes> before = storedAll(c.number);
    const std::string request =
        R"({"message": )" + std::to_string(c.number) + R"(, "type": )" + std::to_string(c.type) + "}";
    const char *data = c.type == 2000 ? R"([{"Number": 4}])" : R"({"Tour": []})";
    EXPECT_EQ(kx_set_param(device.handle(), request.c_str(), data), KX_NO_RIGHT);
    EXPECT_TRUE(device.requests(216).empty());
    EXPECT_EQ(storedAll(c.number), before);
}

INSTANTIATE_TEST_SUITE_P(Pages, Refusals,
                         ::testing::Values(RefusalCase{510, 2000}, RefusalCase{510, 1}, RefusalCase{868, 2000}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::to_string(info.param.number) + "_" + std::to_string(info.param.type);
                         });

// ---- the PTZ task schedule ----

Json::Value allDays(uint32_t lo, uint32_t hi)
{
    Json::Value week(Json::arrayValue);
    for (int d = 0; d < 7; ++d) {
        Json::Value day;
        day["PTZLo"] = lo;
        day["PTZHi"] = hi;
        week.append(day);
    }
    return week;
}

uint32_t slotWord(const Bytes &e, int day, int slot)
{
    return word(e, kWeek + 192 * size_t(day) + 4 * size_t(slot));
}

// Bit b of a slot word is task b: each task reads as two masks per day, and a save leaves each slot word
// holding exactly the eight task bits.
TEST_F(PtzPages, TaskScheduleIsEightBitsOfEachSlotWord)
{
    start(868);
    const Bytes seeded = stored(868, 0), other = stored(868, 1);
    Json::Value all = queryAll(868);
    for (int b = 0; b < 8; ++b) {
        const Json::Value &week = all[0]["PTZ" + std::to_string(b)];
        ASSERT_EQ(week.size(), 7u);
        for (int d = 0; d < 7; ++d) {
            uint64_t mask = 0;
            for (int s = 0; s < 48; ++s)
                mask |= uint64_t(slotWord(seeded, d, s) >> b & 1) << s;
            EXPECT_EQ(week[d]["PTZLo"].asUInt(), uint32_t(mask)) << "task " << b << " day " << d;
            EXPECT_EQ(week[d]["PTZHi"].asUInt(), uint32_t(mask >> 32)) << "task " << b << " day " << d;
        }
    }
    EXPECT_EQ(all[0]["Recovertime"].asUInt(), word(seeded, kRecover));
    EXPECT_EQ(all[0]["CruiseSwhich"].asUInt(), seeded[kRecover + 4]);

    Json::Value &e = all[0];
    e["PTZ5"] = allDays(0, 0);
    e["PTZ5"][1]["PTZLo"] = 4294967295.0;
    e["PTZ5"][1]["PTZHi"] = 65535;
    e["PTZ5"][2]["PTZLo"] = 1;
    e["PTZ5"][2]["PTZHi"] = 65536; // past slot 47: none of slots 32 to 47
    e.removeMember("PTZ3");        // a missing task is off in every slot
    e["PTZ0"] = allDays(0xFFFFFFFFu, 0xFFFF);
    e["Recovertime"] = -1;
    e["CruiseSwhich"] = 258;
    ASSERT_EQ(savePage(device.handle(), 868, all), KX_OK);

    const Bytes after = stored(868, 0);
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 48; ++s) {
            SCOPED_TRACE("day " + std::to_string(d) + " slot " + std::to_string(s));
            const uint32_t w = slotWord(after, d, s), was = slotWord(seeded, d, s);
            const bool task5 = d == 1 || (d == 2 && s == 0);
            uint32_t want = (was & 0xD6) | 1u | (task5 ? 1u << 5 : 0);
            EXPECT_EQ(w, want);
        }
    EXPECT_EQ(word(after, kRecover), 0xFFFFFFFFu);
    EXPECT_EQ(after[kRecover + 4], 2);
    EXPECT_EQ(slice(after, 1352, kRecover), slice(seeded, 1352, kRecover));
    EXPECT_EQ(slice(after, kRecover + 5, kScheduleSize), slice(seeded, kRecover + 5, kScheduleSize));
    EXPECT_EQ(slice(after, 4, kWeek), slice(seeded, 4, kWeek));
    // A channel saved as queried loses only the bits above the tasks.
    Bytes expected = other;
    for (size_t at = kWeek; at < kWeek + 7 * 192; at += 4)
        expected[at + 1] = expected[at + 2] = expected[at + 3] = 0;
    EXPECT_EQ(stored(868, 1), expected);
}

} // namespace
