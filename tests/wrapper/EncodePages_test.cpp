// The stream encoding pages (570 main, 571 sub, 572 mobile, 815 alarm stream) against devsim's store: each
// key is the byte at its place, a save of what the query answered stores the same bytes, and the keys a
// save does not read (or reads only when given) leave the device's bytes alone.
#include "support/PageCalls.h"

#include <gtest/gtest.h>

#include <json/writer.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace kxwrap_test;

namespace {

constexpr int kChannels = 4;
// The key tables fill this layout: leading fields up to offset 20, eight capability entries of 12
// bytes up to 20 + 96 = 116, then the bytes from VideoSwitch on.
constexpr size_t kStreamSize = 132;
// An area element holds a whole stream element from offset 20. That stream ends at 20 + 132 = 152,
// which is where the area switch sits.
constexpr size_t kAreaSize = 160;

// Every byte of an element its own value (a field read from or written to the wrong place shows), the
// channels apart by their seed, the size field right.
Bytes element(size_t size, uint8_t seed)
{
    // The fill wraps at 256, and as both element sizes are below that, no two filled bytes of an
    // element are equal. The size then replaces the first four bytes, so the pattern holds from
    // offset 4 on.
    Bytes e(size);
    for (size_t i = 0; i < size; ++i)
        e[i] = uint8_t(seed + i);
    put32(e, 0, uint32_t(size));
    return e;
}

uint8_t seedOf(uint32_t number, int channel)
{
    // The sum is cut to 8 bits. For 570 the product 3990 leaves 150, so channels 0 to 3 start at
    // 150, 200, 250 and 44. Neighbouring numbers lie 7 apart, so bytes taken from the wrong page
    // show as well.
    return uint8_t(number * 7 + 50 * unsigned(channel));
}

std::vector<Bytes> elements(uint32_t number, size_t size, int count)
{
    std::vector<Bytes> out;
    for (int channel = 0; channel < count; ++channel)
        out.push_back(element(size, seedOf(number, channel)));
    return out;
}

using Store = std::map<uint32_t, std::vector<Bytes>>;

std::string storeText(const Store &params, const Store &defaults = {})
{
    // Builds one section, with the number as text for its key and each element as hex. A number
    // left out of the map gets no entry at all, which is how a test sets up a device without that
    // parameter.
    auto section = [](const Store &s) {
        Json::Value out(Json::objectValue);
        for (const auto &[number, list] : s) {
            Json::Value entry(Json::objectValue);
            entry["struct"] = "04000000";
            entry["elements"] = Json::Value(Json::arrayValue);
            for (const Bytes &e : list)
                entry["elements"].append(hexOf(e));
            out[std::to_string(number)] = entry;
        }
        return out;
    };
    Json::Value root(Json::objectValue);
    root["params"] = section(params);
    root["defaults"] = section(defaults);
    return Json::FastWriter().write(root);
}

struct Key
{
    const char *key;
    uint32_t offset; // in the 132-byte stream element
    // In bytes, handed to word() together with the offset: 1, 2 or 4.
    int width;
};

// The keys every page's object carries, from the stream element's offset 0.
const Key kCommon[] = {{"BitRateMode", 8, 1},    {"Bitrate", 9, 1},
                       {"CustomBitrate", 10, 2}, {"BitrateType", 12, 1},
                       {"VideoQuality", 13, 1},  {"AudioSwitch", 14, 1},
                       {"Num", 15, 1},           {"IFrameInterval", 16, 1},
                       {"Fps", 17, 1},           {"ResolutionsetIndex", 18, 1},
                       {"HaveAudio", 19, 1},     {"VideoEncType", 118, 1},
                       {"ProfileLevel", 119, 1}, {"UsedEncType", 120, 1}};
// These offsets count from the start of a 12-byte entry and not from the element, unlike the other
// key lists. ResolutionWidth of entry 2 is at 20 + 12 * 2 + 4 = 48.
const Key kCapabilities[] = {{"FrameRateMin", 0, 1},
                             {"FrameRateMax", 1, 1},
                             {"ResolutionWidth", 4, 2},
                             {"ResolutionHight", 6, 2},
                             {"BitrateRange", 8, 4}};
// AudioEncType is not listed because the main page's query does not give it, although a save
// writes it when it is present.
const std::vector<Key> kMainOwn = {{"AMRSwitch", 121, 1}, {"SoleResolutionMode", 122, 1}};
const std::vector<Key> kSubOwn = {{"VideoSwitch", 116, 1}};
const std::vector<Key> kMobileOwn = {{"VideoSwitch", 116, 1}, {"AudioEncType", 117, 1}};

// A stream object: every key the byte (or bytes) at base + its offset, and no key besides these and more.
void expectStream(const Json::Value &o, const Bytes &e, size_t base, int channel, const std::vector<Key> &own,
                  std::set<std::string> more = {})
{
    // A failure here ends this helper alone, not the calling test. It comes first because the
    // lookups by key below need an object.
    ASSERT_TRUE(o.isObject());
    // Gathers each name that is expected, so the comparison at the end fails on a surplus key as
    // well as on a missing one.
    std::set<std::string> keys = std::move(more);
    keys.insert({"ch", "UseJPEG", "HideEncType"});
    EXPECT_EQ(o["ch"], channel);
    std::vector<Key> all(std::begin(kCommon), std::end(kCommon));
    all.insert(all.end(), own.begin(), own.end());
    for (const Key &k : all) {
        keys.insert(k.key);
        // base shifts the whole layout: 0 for a plain stream element, 20 for the stream inside an
        // area element. Bitrate is thus read at 9 or at 29.
        EXPECT_EQ(o[k.key].asUInt(), word(e, base + k.offset, k.width)) << k.key;
    }
    // Two flags share the byte at 123, as bit 0 and bit 1. For page 570, channel 0, that byte is
    // 150 + 123 = 273, cut to 17, so UseJPEG is 1 and HideEncType 0.
    EXPECT_EQ(o["UseJPEG"], e[base + 123] & 1);
    EXPECT_EQ(o["HideEncType"], (e[base + 123] >> 1) & 1);
    for (const Key &k : kCapabilities) {
        keys.insert(k.key);
        const Json::Value &a = o[k.key];
        // Fatal because the loop reads eight entries. Num is pattern data in these tests, so the
        // length of the list must not follow it.
        ASSERT_EQ(a.size(), 8u) << k.key << ": every entry, whatever Num says";
        for (Json::ArrayIndex n = 0; n < 8; ++n)
            EXPECT_EQ(a[n]["item"].asUInt(), word(e, base + 20 + 12 * n + k.offset, k.width)) << k.key << n;
    }
    EXPECT_EQ(keysOf(o), keys);
}

std::vector<Bytes> storedElements(const LoggedInDevice &device, uint32_t number)
{
    std::vector<Bytes> out;
    // Fetched at each call, so the result shows what the device holds after the last save. The
    // copy is const, so a number that is not there reads as null and gives an empty list.
    const Json::Value store = device.store();
    for (const Json::Value &h : store["params"][std::to_string(number)]["elements"])
        out.push_back(bytesOf(h.asString()));
    return out;
}

// Request log lines of a main type whose sub type is number.
size_t requestsFor(const LoggedInDevice &device, uint32_t main, uint32_t number)
{
    const auto lines = device.requests(main);
    // The space at the end keeps a shorter number from matching a longer one, as 57 would
    // otherwise count the lines of 570. rfind with position 0 looks at the start of the line
    // alone.
    const std::string prefix = std::to_string(main) + " " + std::to_string(number) + " ";
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
}

class EncodePages : public ::testing::Test
{
protected:
    // The store is written before the device starts. The method returns void because ASSERT_TRUE
    // cannot be used in a function that returns a value.
    void givenDevice(const Store &params, std::vector<std::string> extra = {}, const Store &defaults = {})
    {
        device.writeStore(storeText(params, defaults));
        ASSERT_TRUE(device.start(extra));
    }
    kx_device_handle handle() const { return device.handle(); }
    // Type 1000 asks for the current values and 1200 for the defaults. A failed query is reported
    // but does not end the test, since a function with a result cannot use the fatal form.
    Json::Value queried(uint32_t message, int type = 1000)
    {
        int r = 0;
        const std::string text = queryPage(handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << "message " << message << " type " << type;
        return parseJson(text);
    }
    // GoogleTest makes a new fixture object for each test, so each one starts with a device of its
    // own.
    LoggedInDevice device;
};

TEST_F(EncodePages, EachPageAnswersItsStreamKeysAndStoresThemBackUnchanged)
{
    struct Case
    {
        uint32_t message;
        std::vector<Key> own;
        std::set<std::string> more;
    };
    const Case cases[] = {
        {570, kMainOwn, {}},
        {571, kSubOwn, {}},
        {572, kMobileOwn, {"TvSystem"}},
    };
    Store store;
    for (const Case &c : cases)
        store[c.message] = elements(c.message, kStreamSize, kChannels);
    // The option sets the login's video standard to 2. The mobile page has to hand that on as
    // TvSystem, a value that is not part of the stream element.
    givenDevice(store, {"--devinfo", "167=02"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const Json::Value all = queried(c.message);
        ASSERT_TRUE(all.isArray());
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (int channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE(channel);
            expectStream(all[channel], store[c.message][size_t(channel)], 0, channel, c.own, c.more);
        }
        if (c.more.count("TvSystem")) {
            EXPECT_EQ(all[0]["TvSystem"], 2) << "the login's video standard";
        }
        // Saving the untouched answer must change nothing. As the pattern bytes differ from each
        // other, a field written to a neighbour's place would alter the element and show.
        ASSERT_EQ(savePage(handle(), c.message, all), KX_OK);
        EXPECT_EQ(storedElements(device, c.message), store[c.message]);
    }
}

TEST_F(EncodePages, SavesWriteLowBitsAndLeaveKeysTheyDoNotReadAlone)
{
    struct Case
    {
        const char *why;
        uint32_t message;
        // Channels 0, 2 and 3 are sent as queried, so they show whether an edit spills over.
        std::function<void(Json::Value &)> edit;        // on channel 1's object
        // An empty list means that the save must leave the whole element as it was.
        std::vector<std::pair<size_t, uint32_t>> bytes; // offset, value expected, 16 bits at 10
    };
    // The cut values follow from the field widths: 300 - 256 = 44 in 8 bits and 70000 - 65536 =
    // 4464 in 16 bits. Missing keys come in two kinds: Fps reads as 0, while the main stream's
    // AudioEncType keeps the device's byte.
    const Case cases[] = {
        {"a preset bit rate keeps its low 8 bits",
         570,
         [](Json::Value &o) { o["Bitrate"] = 300; },
         {{9, 44}}},
        {"a custom bit rate keeps its low 16 bits",
         570,
         [](Json::Value &o) { o["CustomBitrate"] = 70000; },
         {{10, 4464}}},
        {"the audio codec the query never gives: absent keeps the byte",
         570,
         [](Json::Value &o) { o.removeMember("AudioEncType"); },
         {}},
        {"the audio codec given null keeps the byte",
         570,
         [](Json::Value &o) { o["AudioEncType"] = Json::Value(); },
         {}},
        {"the audio codec given is written", 570, [](Json::Value &o) { o["AudioEncType"] = 9; }, {{117, 9}}},
        {"a queried key left out reads as 0", 570, [](Json::Value &o) { o.removeMember("Fps"); }, {{17, 0}}},
        {"the device's offer is never written",
         570,
         [](Json::Value &o) {
             // The pattern makes these edits visible if they were stored: Num in channel 1 is 200
             // + 15 = 215 on the device, not 3.
             o["Num"] = 3;
             o["HaveAudio"] = 0;
             o["SoleResolutionMode"] = 7;
             o["UseJPEG"] = 0;
             o["HideEncType"] = 1;
             o["FrameRateMin"][0]["item"] = 1;
             o["BitrateRange"] = Json::Value(Json::arrayValue);
         },
         {}},
        {"the sub stream has no audio codec or AMR switch",
         571,
         [](Json::Value &o) {
             // Of the three edits just VideoSwitch reaches the element. Offsets 117 and 121, where
             // other pages keep the first two keys, must hold their old bytes.
             o["AudioEncType"] = 9;
             o["AMRSwitch"] = 4;
             o["VideoSwitch"] = 0;
         },
         {{116, 0}}},
        {"the mobile stream writes its audio codec and switch, not the standard",
         572,
         [](Json::Value &o) {
             // TvSystem comes from the login and AMRSwitch is a main stream key, so two of these
             // four edits are stored.
             o["AudioEncType"] = 3;
             o["VideoSwitch"] = 1;
             o["TvSystem"] = 1;
             o["AMRSwitch"] = 4;
         },
         {{116, 1}, {117, 3}}},
        {"the mobile audio codec left out reads as 0",
         572,
         [](Json::Value &o) { o.removeMember("AudioEncType"); },
         {{117, 0}}},
    };
    Store store;
    for (uint32_t number : {570u, 571u, 572u})
        store[number] = elements(number, kStreamSize, kChannels);
    givenDevice(store);
    // Each case starts from the device's first bytes: what the first query answered, with the audio codec
    // the main stream's query leaves out.
    std::map<uint32_t, Json::Value> first;
    for (uint32_t number : {570u, 571u, 572u}) {
        first[number] = queried(number);
        // Without this key the reset would not undo the case that writes 9, because a main stream
        // save without AudioEncType keeps the byte that is there.
        for (int channel = 0; channel < kChannels; ++channel)
            first[number][channel]["AudioEncType"] = store[number][size_t(channel)][117];
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(savePage(handle(), c.message, first[c.message]), KX_OK);
        // Shows that the reset worked, so a failure further down belongs to this case and not to
        // the one before it.
        ASSERT_EQ(storedElements(device, c.message), store[c.message]);
        // Queried again instead of copied from first, so the main stream's object lacks
        // AudioEncType just as a caller would get it.
        Json::Value all = queried(c.message);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        c.edit(all[1]);
        ASSERT_EQ(savePage(handle(), c.message, all), KX_OK);
        std::vector<Bytes> expected = store[c.message];
        for (const auto &[at, value] : c.bytes) {
            expected[1][at] = uint8_t(value);
            // 4464 is 0x1170, so 0x70 goes to offset 10 and 0x11 to offset 11.
            if (at == 10)
                expected[1][11] = uint8_t(value >> 8);
        }
        EXPECT_EQ(storedElements(device, c.message), expected);
    }
}

TEST_F(EncodePages, MobileStreamFollowsTheLoginsAreaBitAtEveryQuery)
{
    Store store;
    store[572] = elements(572, kStreamSize, kChannels);
    // 130 serves as a seed alone: 130 * 7 leaves 142, so bytes 8 and 9 are 0x96 and 0x97 and res_w
    // reads as -26730. The seed from 704 would be 64 and give a positive width.
    store[704] = elements(130, kAreaSize, kChannels); // channel 0's byte 9 is 0x97: a negative res_w
    // Area streams set by the login's page-control word (bit 4), the video standard 1.
    givenDevice(store, {"--devinfo", "416=10000000", "--devinfo", "167=01"},
                {{704, elements(9, kAreaSize, 1)}});

    // The defaults hold one area element and the current values four, so an answer built from the
    // defaults fails the size check at once.
    for (int type : {1000, 1200}) {
        SCOPED_TRACE(type == 1000 ? "current values" : "defaults asked: still the current values");
        const Json::Value all = queried(572, type);
        ASSERT_EQ(all.size(), unsigned(kChannels));
        for (int channel = 0; channel < kChannels; ++channel) {
            SCOPED_TRACE(channel);
            const Bytes &e = store[704][size_t(channel)];
            const Json::Value &o = all[channel];
            expectStream(o, e, 20, channel, kMobileOwn, {"TvSystem", "res_w", "res_h", "rect", "areaSwitch"});
            EXPECT_EQ(o["TvSystem"], 1);
            // The cast turns the bare 16 bits into the signed number that the page answers with.
            EXPECT_EQ(o["res_w"], int16_t(word(e, 8, 2)));
            if (channel == 0) {
                EXPECT_LT(o["res_w"].asInt(), 0) << "a signed width";
            }
            EXPECT_EQ(o["res_h"], int16_t(word(e, 10, 2)));
            const std::pair<const char *, size_t> rect[] = {{"x", 12}, {"y", 14}, {"w", 16}, {"h", 18}};
            for (const auto &[key, at] : rect)
                EXPECT_EQ(o["rect"][key], int16_t(word(e, at, 2))) << key;
            EXPECT_EQ(keysOf(o["rect"]), (std::set<std::string>{"x", "y", "w", "h"}));
            EXPECT_EQ(o["areaSwitch"], e[152]);
        }
    }
    // The log backs up the values: no 217 request went out for 704 even with type 1200, and 211
    // was not used for the stream elements of 572.
    EXPECT_EQ(requestsFor(device, 217, 704), 0u);
    EXPECT_EQ(requestsFor(device, 211, 572), 0u);

    // What the query answered goes back unchanged; a rect edge, an area switch and a read-only size change.
    Json::Value all = queried(572);
    ASSERT_EQ(savePage(handle(), 572, all), KX_OK);
    EXPECT_EQ(storedElements(device, 704), store[704]);
    // -2 is 0xFFFE, stored low byte first as FE FF. The height 70000 is cut to 4464, stored as 70
    // 11.
    all[2]["rect"]["x"] = -2;
    all[2]["rect"]["h"] = 70000;
    all[2]["areaSwitch"] = 1;
    // res_w and the capability entry are sent back changed but must not be stored, so bytes 8 and
    // 9 and those from 20 + 20 + 8 = 48 keep the pattern.
    all[2]["res_w"] = 5;
    all[2]["BitrateRange"][0]["item"] = 5;
    ASSERT_EQ(savePage(handle(), 572, all), KX_OK);
    Bytes expected = store[704][2];
    expected[12] = 0xFE, expected[13] = 0xFF;
    expected[18] = uint8_t(70000 & 0xFF), expected[19] = uint8_t(70000 >> 8);
    expected[152] = 1;
    const std::vector<Bytes> stored = storedElements(device, 704);
    ASSERT_EQ(stored.size(), size_t(kChannels));
    EXPECT_EQ(stored[2], expected);
    // The size at the front has no key in the page, so a save has to carry it over unchanged.
    EXPECT_EQ(word(stored[2], 0, 4), kAreaSize);
    EXPECT_EQ(storedElements(device, 572), store[572]) << "the stream elements stay as they were";
}

TEST_F(EncodePages, MobileStreamWithoutTheAreaBitKeepsStreamElements)
{
    Store store;
    store[572] = elements(572, kStreamSize, 2);
    store[704] = elements(130, kAreaSize, 2);
    // The first byte 0xEF is not zero but has 0x10 clear, so a check of the whole byte or of
    // another of its bits would wrongly choose the area elements.
    givenDevice(store, {"--devinfo", "416=EF000000"}); // every bit of the low byte but bit 4
    Json::Value all = queried(572);
    ASSERT_EQ(all.size(), 2u);
    // The exact key comparison also proves that res_w, res_h, rect and areaSwitch are absent.
    expectStream(all[1], store[572][1], 0, 1, kMobileOwn, {"TvSystem"});
    all[1]["VideoQuality"] = 3;
    ASSERT_EQ(savePage(handle(), 572, all), KX_OK);
    Bytes expected = store[572][1];
    expected[13] = 3;
    EXPECT_EQ(storedElements(device, 572)[1], expected);
    EXPECT_EQ(storedElements(device, 704), store[704]);
    // Equal bytes would not rule out a save that wrote the same values back, so the log is asked
    // as well.
    EXPECT_EQ(requestsFor(device, 216, 704), 0u);
}

TEST_F(EncodePages, AlarmStreamNestsUnderTheMainStream)
{
    Store store;
    store[570] = elements(570, kStreamSize, kChannels);
    store[815] = elements(815, kStreamSize, kChannels - 1); // the last channel has no alarm stream
    // Two default elements with seeds of their own stand against four and three current ones, so
    // both the size and the bytes tell which set an answer came from.
    givenDevice(store, {}, {{570, elements(1, kStreamSize, 2)}, {815, elements(2, kStreamSize, 2)}});

    Json::Value all = queried(815);
    ASSERT_EQ(all.size(), unsigned(kChannels));
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        const bool alarm = channel < kChannels - 1;
        // A channel without an alarm element must lack the AlarmStream key altogether, not carry
        // an empty one.
        expectStream(all[channel], store[570][size_t(channel)], 0, channel, kMainOwn,
                     alarm ? std::set<std::string>{"AlarmStream"} : std::set<std::string>{});
        // The nested object has the full key set of a main stream, its own ch included, read from
        // the 815 element of the same channel.
        if (alarm)
            expectStream(all[channel]["AlarmStream"], store[815][size_t(channel)], 0, channel, kMainOwn);
    }
    const Json::Value defaults = queried(815, 1200);
    ASSERT_EQ(defaults.size(), 2u);
    expectStream(defaults[1]["AlarmStream"], elements(2, kStreamSize, 2)[1], 0, 1, kMainOwn);

    // Alarm stream first, then the main stream; a round trip stores both as they were.
    all = queried(815);
    ASSERT_EQ(savePage(handle(), 815, all), KX_OK);
    EXPECT_EQ(storedElements(device, 815), store[815]);
    EXPECT_EQ(storedElements(device, 570), store[570]);
    const auto sets = device.requests(216);
    // One request for each parameter: the channels go out together, and nothing besides these two
    // is written.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].rfind("216 815 ", 0), 0u);
    EXPECT_EQ(sets[1].rfind("216 570 ", 0), 0u);

    // Each stream's keys into its own element; the alarm stream's audio codec guarded as the main one's.
    all[0]["AlarmStream"]["Bitrate"] = 300;
    all[0]["AlarmStream"]["AudioEncType"] = 6;
    all[0]["Fps"] = 12;
    all[1].removeMember("AlarmStream"); // channel 1's alarm stream stays as the device has it
    all[2]["AlarmStream"]["CustomBitrate"] = 70000;
    ASSERT_EQ(savePage(handle(), 815, all), KX_OK);
    // The round trip left the device as it was first stored, so the expected bytes start from
    // store. alarm[1] gets no change, as that channel was sent without its AlarmStream object.
    std::vector<Bytes> alarm = store[815], main = store[570];
    alarm[0][9] = 44;
    alarm[0][117] = 6;
    main[0][17] = 12;
    alarm[2][10] = uint8_t(4464 & 0xFF), alarm[2][11] = uint8_t(4464 >> 8);
    EXPECT_EQ(storedElements(device, 815), alarm);
    EXPECT_EQ(storedElements(device, 570), main);
}

// Query and save both begin with the alarm stream, so a failure there decides the result before
// the main stream is asked.
TEST_F(EncodePages, AlarmStreamFailureOrRefusalStopsBeforeTheMainStream)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> extra;
        // false leaves 815 out of the store altogether, which the query reports as KX_FAILED.
        bool alarmStored;
        int result;
        bool mainAsked;
    };
    const Case cases[] = {
        {"the alarm stream refused", {"--param-result", "815=50"}, true, KX_NO_RIGHT, false},
        {"the alarm stream failed", {}, false, KX_FAILED, false},
        {"the main stream refused after the alarm stream",
         {"--param-result", "570=50"},
         true,
         KX_NO_RIGHT,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case has a device of its own, since the options are given at start and a shared
        // request log would still hold the lines of the case before.
        LoggedInDevice dev;
        Store store;
        store[570] = elements(570, kStreamSize, 2);
        if (c.alarmStored)
            store[815] = elements(815, kStreamSize, 2);
        dev.writeStore(storeText(store));
        ASSERT_TRUE(dev.start(c.extra));
        int r = 0;
        queryPage(dev.handle(), 815, 1000, &r);
        EXPECT_EQ(r, c.result);
        // Checked before the save below, which sends reads of its own and would blur what the
        // query alone asked for.
        EXPECT_EQ(requestsFor(dev, 211, 570) > 0, c.mainAsked);
        // A save with nothing held reads first, and writes nothing when that read fails.
        Json::Value entries(Json::arrayValue);
        // append returns the element it added, so Fps lands in the object for channel 0.
        entries.append(Json::Value(Json::objectValue))["Fps"] = 1;
        EXPECT_EQ(savePage(dev.handle(), 815, entries), c.result);
        // Counts writes of any parameter, so it also rules out an alarm stream stored while the
        // main stream is refused.
        EXPECT_EQ(dev.requests(216).size(), 0u);
        EXPECT_EQ(storedElements(dev, 570), store[570]);
    }
}

} // namespace
