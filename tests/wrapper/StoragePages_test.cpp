// The storage pages against devsim's store: disks (503), cloud upload (563), its mail account (564) and
// per-channel cloud recording (805). paramstore.py seeds every byte distinct, so a key read or written at
// a wrong place shows; the stored keys, secrets and token are searched for in every answer.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kxwrap_test;

namespace {

// Request number that starts each logged set line; setsOf builds its search prefix from it.
constexpr int kSet = 216;
// What an answer shows in place of a stored secret that is not empty. Sent back in a save, it
// means "keep the stored bytes".
constexpr char kMask[] = "********";

class StoragePages : public ::testing::Test
{
protected:
    // Call it after the store has been seeded, as the tests here do. The channel count goes behind
    // the extra arguments. A failed ASSERT in here leaves only this helper, not the test that
    // called it.
    void start(std::vector<std::string> extra = {})
    {
        extra.insert(extra.end(), {"--channels", std::to_string(kChannels)});
        ASSERT_TRUE(device.start(std::move(extra)));
    }
    // Reads the device's store anew on each call, so a test can hold the bytes from before a save
    // against those after it.
    Bytes main(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    Bytes element(uint32_t number, int index) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][index].asString());
    }
    size_t elementCount(uint32_t number) const
    {
        return device.store()["params"][std::to_string(number)]["elements"].size();
    }
    /** The raw answer text, so a test can search it for stored secrets. */
    std::string queryText(uint32_t message)
    {
        // Preset to a value the call is not expected to give, so a result that was never written
        // does not pass as success.
        int r = -100;
        const std::string text = queryPage(device.handle(), message, 1000, &r);
        EXPECT_EQ(r, KX_OK) << message;
        return text;
    }
    Json::Value queryOk(uint32_t message) { return parseJson(queryText(message)); }
    int save(uint32_t message, const Json::Value &data) { return savePage(device.handle(), message, data); }
    /** The payloads of the sets of number the device received. */
    std::vector<Bytes> setsOf(uint32_t number) const
    {
        // The closing blank keeps the number whole: "216 503 " does not match a line for 5030.
        const std::string prefix = std::to_string(kSet) + " " + std::to_string(number) + " ";
        std::vector<Bytes> out;
        // rfind with position 0 only accepts the prefix at the start of the line; what follows it
        // is the payload.
        for (const std::string &line : device.requests(kSet))
            if (line.rfind(prefix, 0) == 0)
                out.push_back(bytesOf(line.substr(prefix.size())));
        return out;
    }

    static constexpr int kChannels = 3;
    // Must stay declared before store, which is built from it; members are constructed in the
    // order of declaration.
    LoggedInDevice device;
    ParamStoreTool store{device};
};

// The field's text up to its first zero byte, or the full width when there is none: a 64-byte
// field filled with 'k' gives 64 characters. The caller must keep at + width within b, as nothing
// here checks it.
std::string text(const Bytes &b, size_t at, size_t width)
{
    const auto begin = b.begin() + long(at);
    return std::string(begin, std::find(begin, begin + long(width), 0));
}

// Bytes of a and b that differ, as offsets.
std::vector<size_t> changed(const Bytes &a, const Bytes &b)
{
    std::vector<size_t> out;
    // Only the common length is compared, so bytes that one side has beyond the other are not
    // reported.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}

// ---- disks ----

TEST_F(StoragePages, DiskSizesAreKibibytesInThirtyTwoBits)
{
    store.seed(503, 4);
    struct Case
    {
        const char *why;
        const char *bytes; // the stored 64-bit size
        uint32_t kib;
    };
    // The expected value is the byte count divided by 1024, cut to its low 32 bits. 2147483648 /
    // 1024 is 2097152; 2^42 + 5120 gives 2^32 + 5, which leaves 5; 2^64 - 1 gives 2^54 - 1, whose
    // low 32 bits are all ones.
    const Case cases[] = {
        {"2 GiB", "2147483648", 2097152u},
        {"a partial KiB is dropped", "1023", 0u},
        {"past 32 bits once shifted: the low 32 bits", "4398046516224", 5u}, // 2^42 + 5 KiB
        {"the largest 64-bit size", "18446744073709551615", 0xFFFFFFFFu},
    };
    // The free sizes run through the cases backwards, so disk 0 pairs case 0 with case 3. The two
    // sizes of a disk differ in each pair, and an answer that swapped them would fail.
    for (int i = 0; i < 4; ++i) {
        store.set(503, i, "HddTotalSize", cases[i].bytes);
        store.set(503, i, "HddFreeSize", cases[3 - i].bytes);
    }
    start();
    const Json::Value disks = queryOk(503);
    ASSERT_TRUE(disks.isArray());
    ASSERT_EQ(disks.size(), 4u);
    // Four of the keys live once in the main structure, and the answer repeats them in the object
    // of each disk.
    const Json::Value stored = store.decode(503, "main");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].why);
        const Json::Value &disk = disks[i];
        EXPECT_EQ(disk["HddTotalSize"].asUInt64(), cases[i].kib);
        EXPECT_EQ(disk["HddFreeSize"].asUInt64(), cases[3 - i].kib);
        const Json::Value own = store.decode(503, i);
        for (const char *key : {"HddState", "HddFreeRecord", "HddType", "HddNo", "HddFreeRecord_Min"})
            EXPECT_EQ(disk[key].asUInt(), own[key].asUInt()) << key;
        // Compared as compact text because OverWriteList is an array, not a single number.
        for (const char *key : {"OverWrite", "RecordState", "ESataRecEnable", "OverWriteList"})
            EXPECT_EQ(compact(disk[key]), compact(stored[key])) << key;
        EXPECT_FALSE(disk.isMember("ch")) << "disks carry their own number";
    }
    EXPECT_EQ(disks[0]["OverWriteList"].size(), 24u);
}

TEST_F(StoragePages, DiskSaveWritesTheTwoSwitchesAndNoDisk)
{
    store.seed(503, 2);
    start();
    const Json::Value disks = queryOk(503);
    ASSERT_EQ(disks.size(), 2u);
    // Taken before any save; the disk elements are held against these copies after the last case.
    const Bytes seeded = main(503), disk0 = element(503, 0), disk1 = element(503, 1);

    Json::Value entries(Json::arrayValue);
    auto entry = [](int overwrite, int esata) {
        Json::Value e;
        e["OverWrite"] = overwrite;
        e["ESataRecEnable"] = esata;
        e["RecordState"] = 99;   // the page never writes what it only shows
        e["HddTotalSize"] = 7;
        return e;
    };
    struct Case
    {
        const char *why;
        Json::Value curCh; // null: absent
        uint8_t overwrite, esata;
        bool kept;
    };
    // Two entries are sent, so curCh 2 is the first index past the end. That row's switch values
    // are not read, since kept is set.
    const Case cases[] = {
        {"no curCh: entry 0", Json::Value(), 3, 1, false},
        {"curCh 1", Json::Value(1), 5, 0, false},
        {"curCh past the array keeps the main bytes", Json::Value(2), 0, 0, true},
    };
    // Carried from case to case: the last case must keep the 5 and 0 that the case before it
    // wrote, not the seeded bytes.
    Bytes before = seeded;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Built anew for each case, or a curCh set by an earlier case would still be in entry 0.
        entries = Json::Value(Json::arrayValue);
        entries.append(entry(3, 1));
        entries.append(entry(5, 0));
        if (!c.curCh.isNull())
            entries[0]["curCh"] = c.curCh;
        // The request log grows over the whole test, so the count is taken first. A save sends
        // exactly one set, even when the main bytes stay as they were.
        const size_t setsBefore = setsOf(503).size();
        ASSERT_EQ(save(503, entries), KX_OK);
        ASSERT_EQ(setsOf(503).size(), setsBefore + 1);
        const Bytes payload = setsOf(503).back();
        EXPECT_EQ(payload.size(), 4u + 912) << "the number and the main structure, no list";
        const Bytes after = main(503);
        if (c.kept) {
            EXPECT_EQ(hexOf(after), hexOf(before));
        } else {
            // Byte 4 holds OverWrite and byte 7 ESataRecEnable. With curCh 1 the second entry
            // counts, so they become 5 and 0.
            EXPECT_EQ(after[4], c.overwrite);
            EXPECT_EQ(after[7], c.esata);
            // Any other changed offset would mean the save also wrote something it should leave
            // alone, such as the RecordState of 99 in the entries.
            for (size_t at : changed(before, after))
                EXPECT_TRUE(at == 4 || at == 7) << "byte " << at;
        }
        before = after;
    }
    EXPECT_EQ(hexOf(element(503, 0)), hexOf(disk0));
    EXPECT_EQ(hexOf(element(503, 1)), hexOf(disk1));
}

TEST_F(StoragePages, DeviceWithoutDisks)
{
    store.seed(503, 0);
    start();
    EXPECT_EQ(queryText(503), "[]\n");
    const Bytes seeded = main(503);
    // Byte 7 must start out non-zero, or the zero expected after the save would prove nothing.
    ASSERT_NE(seeded[7], 0);
    EXPECT_EQ(save(503, parseJson(R"([{"OverWrite": 1}])")), KX_OK);
    EXPECT_EQ(main(503)[4], 1);
    EXPECT_EQ(main(503)[7], 0) << "a missing switch reads as off";
    EXPECT_EQ(elementCount(503), 0u);
}

// ---- secrets of the cloud pages ----

struct SecretField
{
    // Offset and width are in bytes and count from the start of the main structure of this number.
    uint32_t number;
    const char *key;
    size_t offset, width;
};
// A save test writes through the key and reads through the offset, so both must name the same
// field. Where fields adjoin, one starts at the end of the last: key_0 covers 4 to 67 and key_1
// starts at 68.
const SecretField kSecrets[] = {
    {563, "key_0", 4, 64},         {563, "key_1", 68, 64},       {563, "secret_0", 196, 64},
    {563, "secret_1", 260, 64},    {564, "SendEmailPW", 76, 36}, {805, "Dropboxtoken", 5, 128},
};

class StorageSecrets : public StoragePages
{
protected:
    // Must run before start. 805 also gets one element per channel, while 563 and 564 are seeded
    // with a main structure only.
    void seedAll()
    {
        store.seedMain(563);
        store.seedMain(564);
        store.seed(805, kChannels);
    }
    std::string storedSecret(const SecretField &s) const { return text(main(s.number), s.offset, s.width); }
    /** What the form sends back: the answer as queried, the key edited in every object (value null:
     *  removed). */
    Json::Value edited(uint32_t number, const char *key, const Json::Value *value)
    {
        // Queried afresh, so the secrets not being edited go back as the mask, or as empty text
        // when nothing is stored, and keep their bytes.
        Json::Value data = queryOk(number);
        auto edit = [&](Json::Value &o) {
            if (value)
                o[key] = *value;
            else
                o.removeMember(key);
        };
        // The 805 answer has one object per channel. All are edited alike, so the outcome does not
        // depend on which entry the main structure is taken from.
        if (data.isArray())
            for (Json::Value &o : data)
                edit(o);
        else
            edit(data);
        return data;
    }
};

TEST_F(StorageSecrets, AnswersNeverCarryTheStoredText)
{
    seedAll();
    // One secret is left empty so the test also meets the other answer: empty text instead of the
    // mask.
    store.set(564, "main", "SendEmailPW", "");
    start();
    for (uint32_t number : {563u, 564u, 805u}) {
        const std::string answer = queryText(number);
        const Json::Value parsed = parseJson(answer);
        for (const SecretField &s : kSecrets) {
            if (s.number != number)
                continue;
            SCOPED_TRACE(s.key);
            const std::string secret = storedSecret(s);
            // find of an empty text returns 0, never npos, so the search only makes sense for a
            // secret that is not empty.
            if (!secret.empty()) {
                EXPECT_EQ(answer.find(secret), std::string::npos);
            }
            // For an array the last channel's object is looked at; the search above covers the
            // whole answer text.
            const Json::Value &object = parsed.isArray() ? parsed[kChannels - 1] : parsed;
            EXPECT_EQ(object[s.key].asString(), secret.empty() ? "" : kMask) << "stored '" << secret << "'";
        }
    }
}

TEST_F(StorageSecrets, SaveKeepsReplacesOrClears)
{
    seedAll();
    start();
    // Longer than the 36- and 64-byte fields, which cut it, but shorter than the 128 bytes of
    // Dropboxtoken, which holds all 70.
    const std::string seventy(70, 'k');
    struct Case
    {
        const char *why;
        Json::Value value; // what the form sends for the secret
        bool absent;       // the key left out
        bool keeps;        // the stored bytes stay
        std::string want;  // else what the field holds afterwards (cut to the width)
    };
    // want is only read when keeps is false. "absent" removes the key, while "null" leaves it in
    // the object with a null value; both keep what is stored.
    const Case cases[] = {
        {"the mask back", Json::Value(kMask), false, true, ""},
        {"absent", Json::Value(), true, true, ""},
        {"null", Json::Value(), false, true, ""},
        {"a new text", Json::Value("n3w-s3cr3t"), false, false, "n3w-s3cr3t"},
        {"longer than the field", Json::Value(seventy), false, false, seventy},
        {"empty clears", Json::Value(""), false, false, ""},
    };
    for (const SecretField &s : kSecrets) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(s.key) + ": " + c.why);
            // Puts a known text in the field before each case, since the case before may have
            // replaced or cleared it. Without this the keeping cases would have nothing certain to
            // keep.
            const Json::Value earlier("stored-before");
            ASSERT_EQ(save(s.number, edited(s.number, s.key, &earlier)), KX_OK);
            const Bytes before = main(s.number);
            ASSERT_EQ(storedSecret(s), "stored-before");
            // A null pointer makes edited remove the key; otherwise the case's value is put in,
            // which may itself be a JSON null.
            const Json::Value data = edited(s.number, s.key, c.absent ? nullptr : &c.value);
            ASSERT_EQ(save(s.number, data), KX_OK);
            const Bytes after = main(s.number);
            if (c.keeps) {
                EXPECT_EQ(hexOf(after), hexOf(before));
                continue;
            }
            EXPECT_EQ(text(after, s.offset, s.width), c.want.substr(0, s.width));
            // The other secrets were sent as masks, so a change outside this field would show that
            // one of them had been overwritten.
            for (size_t at : changed(before, after))
                EXPECT_TRUE(at >= s.offset && at < s.offset + s.width) << "byte " << at;
        }
    }
}

// ---- cloud upload and its mail account ----

TEST_F(StoragePages, CloudUploadRoundTripAndChannelWords)
{
    store.seedMain(563);
    store.seedMain(564);
    start();
    for (uint32_t number : {563u, 564u}) {
        SCOPED_TRACE(number);
        const Json::Value answer = queryOk(number);
        ASSERT_TRUE(answer.isObject());
        const Json::Value stored = store.decode(number, "main");
        for (const std::string &key : stored.getMemberNames()) {
            ASSERT_TRUE(answer.isMember(key)) << key;
            // Secrets are only checked for being present here, because the answer shows the mask
            // and not the stored text.
            const bool secret = std::any_of(std::begin(kSecrets), std::end(kSecrets), [&](const SecretField &s) {
                return s.number == number && key == s.key;
            });
            if (!secret) {
                EXPECT_EQ(compact(answer[key]), compact(stored[key])) << key;
            }
        }
        // The loop finds keys missing from the answer; comparing the key sets also finds keys the
        // answer has too many of.
        EXPECT_EQ(keysOf(answer), keysOf(stored));
        const Bytes before = main(number);
        ASSERT_EQ(save(number, answer), KX_OK);
        EXPECT_EQ(hexOf(main(number)), hexOf(before)) << "the form saved unchanged";
    }

    const Json::Value cloud = queryOk(563);
    struct Case
    {
        const char *value;
        uint32_t word;
    };
    // The word must survive a number written as a real, "4294967295.0", which is past the signed
    // 32-bit range. A -1 wraps to the same 0xFFFFFFFF.
    for (const Case &c : {Case{"4294967295.0", 0xFFFFFFFFu}, Case{"-1", 0xFFFFFFFFu}, Case{"5", 5u}}) {
        SCOPED_TRACE(c.value);
        Json::Value data = cloud;
        data["Channel"] = parseJson(c.value);
        data["Channel_EX"][7] = 9;
        ASSERT_EQ(save(563, data), KX_OK);
        EXPECT_EQ(word(main(563), 424), c.word);
        // Channel_EX starts at byte 464 with four bytes per word, so index 7 lies at 464 + 28 =
        // 492.
        EXPECT_EQ(word(main(563), 464 + 28), 9u);
    }
    EXPECT_EQ(save(563, parseJson(R"([{"Enable": 1}])")), KX_FAILED) << "one object, not an array";
    EXPECT_EQ(savePageText(device.handle(), 563, "null"), KX_FAILED);
}

// A refusal still answers the structure (zeros); only a failure answers an error.
TEST_F(StoragePages, FailedAndRefusedQueries)
{
    store.seedMain(563);
    store.seed(503, 1);
    store.seed(805, kChannels);
    // Each option sets the device's result for one number. The same 50 ends differently by page:
    // 563 still answers KX_OK with a zeroed structure, 503 answers KX_NO_RIGHT.
    start({"--param-result", "563=50", "--param-result", "503=50", "--param-result", "805=1"});
    const Json::Value refused = queryOk(563);
    // Empty and not the mask, although the store was seeded: the zeroed structure holds no secret
    // to hide.
    EXPECT_EQ(refused["key_0"], "");
    EXPECT_EQ(refused["Channel"].asUInt(), 0u);
    int r = 0;
    queryPage(device.handle(), 503, 1000, &r);
    EXPECT_EQ(r, KX_NO_RIGHT);
    queryPage(device.handle(), 805, 1000, &r);
    EXPECT_EQ(r, KX_FAILED);
}

// ---- per-channel cloud recording ----

TEST_F(StoragePages, ChannelCloudMainFromCurrentEntry)
{
    store.seed(805, kChannels);
    start();
    const Json::Value queried = queryOk(805);
    ASSERT_EQ(queried.size(), size_t(kChannels));
    const Json::Value stored = store.decode(805, "main");
    // ChnRecordEnable comes from the main structure and is the same in each entry, while DriveName
    // comes from the channel's own element.
    for (int i = 0; i < kChannels; ++i) {
        EXPECT_EQ(queried[i]["ch"], i);
        EXPECT_EQ(compact(queried[i]["ChnRecordEnable"]), compact(stored["ChnRecordEnable"]));
        EXPECT_EQ(queried[i]["DriveName"], store.decode(805, i)["DriveName"]);
    }

    const Bytes seeded = main(805);
    struct Case
    {
        const char *why;
        Json::Value curCh; // null: absent
        int from;          // the entry the main structure comes from; -1: none (kept)
    };
    const Case cases[] = {
        {"curCh 2", Json::Value(2), 2},
        {"no curCh: entry 0", Json::Value(), 0},
        {"curCh past the array keeps token, masks and switches", Json::Value(9), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh copy, so the curCh of one case does not reach the next.
        Json::Value data = queried;
        // Each field gets its own range and each channel its own value, so a byte names its
        // source: with curCh 2 the main structure must hold 12, 22, 32, 102 and "token-2".
        for (int i = 0; i < kChannels; ++i) {
            data[i]["cloudEnable"] = 10 + i;
            data[i]["CloudType"] = 20 + i;
            data[i]["IntervalTime"] = 30 + i;
            data[i]["ChnRecordEnable"][3] = 100 + i;
            data[i]["Dropboxtoken"] = "token-" + std::to_string(i);
            data[i]["HttpsEnable"] = 77; // shown, never saved
            data[i]["MaxChnRecNum"] = 77;
            data[i]["MotionEnable"] = 40 + i;
        }
        if (!c.curCh.isNull())
            data[0]["curCh"] = c.curCh;
        const Bytes before = main(805);
        ASSERT_EQ(save(805, data), KX_OK);
        const Bytes after = main(805);
        // Checked before the kept case leaves the loop: the channel elements are written even when
        // curCh points past the array.
        for (int i = 0; i < kChannels; ++i)
            EXPECT_EQ(element(805, i)[100], 40 + i) << "every channel's own keys";
        // Held against the seed and not against before, so a write in an earlier case would still
        // show.
        for (size_t at : {134u, 135u, 136u})
            EXPECT_EQ(after[at], seeded[at]) << "byte " << at;
        if (c.from < 0) {
            EXPECT_EQ(hexOf(after), hexOf(before));
            continue;
        }
        EXPECT_EQ(after[133], 10 + c.from);
        EXPECT_EQ(after[4], 20 + c.from);
        EXPECT_EQ(after[139], 30 + c.from);
        // Index 3 of ChnRecordEnable, four bytes each: 164 + 12 = 176.
        EXPECT_EQ(word(after, 164 + 12), uint32_t(100 + c.from));
        EXPECT_EQ(text(after, 5, 128), "token-" + std::to_string(c.from));
    }
}

} // namespace
