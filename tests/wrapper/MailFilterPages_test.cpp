// The outgoing mail pages (514, 813) and the address filter pages (547, 809, 863) against devsim's store.
// The sender's password never reaches a page and survives a save that does not name a new one; texts stop
// at their field; a filter list keeps every entry the device holds, and address ranges reach the store
// as python's ipaddress reads them.
#include "support/Eventually.h"
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kxwrap_test;

namespace {

// The two request numbers as they stand at the start of devsim's log lines; queriesOf and setsOf
// build their prefixes from them.
constexpr int kSet = 216;
constexpr int kQuery = 211;

// Each test gets its own device and store. Tests prepare the store first and then call start,
// which logs in with the device options they share; query and save go through the library, while
// stored and storedElements read the device's store directly, so a page's answer can be checked
// against the bytes behind it.
class MailFilterPages : public ::testing::Test
{
protected:
    void start(std::vector<std::string> extra = {})
    {
        extra.insert(extra.end(), {"--devinfo", "120=ff030000"});
        ASSERT_TRUE(device.start(std::move(extra)));
    }
    /** The answer to type (1000 or 900 with data); "err" or "no_right" for the JSON API's failures. */
    Json::Value query(uint32_t message, int type = 1000, const std::string &data = {})
    {
        Json::Value request;
        request["message"] = message;
        request["type"] = type;
        if (type == 900)
            request["data"] = data;
        // Filled with '#' rather than zeros, so an answer that came without its own terminator
        // would run on into the filler and not pass as a complete text.
        std::vector<char> buffer(1 << 18, '#');
        const int r =
            kx_query_param(device.handle(), compact(request).c_str(), buffer.data(), int(buffer.size()));
        if (r != KX_OK)
            return r == KX_NO_RIGHT ? "no_right" : "err";
        // Set on success only: after "err" or "no_right" it still holds the text of the last query
        // that worked.
        lastAnswer = buffer.data();
        return parseJson(lastAnswer);
    }
    int save(uint32_t message, const Json::Value &data) { return savePage(device.handle(), message, data); }
    Bytes stored(uint32_t number) const
    {
        // Reads the store anew on each call, so a value fetched before a save does not change with
        // it.
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    std::vector<Bytes> storedElements(uint32_t number) const
    {
        std::vector<Bytes> out;
        const Json::Value all = device.store();
        for (const Json::Value &e : all["params"][std::to_string(number)]["elements"])
            out.push_back(bytesOf(e.asString()));
        return out;
    }
    /** The request payloads of number's queries (hex, "-" for none). */
    std::vector<std::string> queriesOf(uint32_t number) const
    {
        std::vector<std::string> out;
        // The trailing space ends the number, so 547 does not match a longer number that begins
        // with the same digits.
        const std::string prefix = std::to_string(kQuery) + " " + std::to_string(number) + " ";
        for (const std::string &line : device.requests(kQuery))
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    size_t setsOf(uint32_t number) const
    {
        size_t n = 0;
        const std::string prefix = std::to_string(kSet) + " " + std::to_string(number) + " ";
        // The comparison adds 1 for a line that starts with the prefix and 0 for any other.
        for (const std::string &line : device.requests(kSet))
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    LoggedInDevice device;
    // Built from device, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    ParamStoreTool store{device};
    std::string lastAnswer;
};

// ---- outgoing mail ----

struct MailCase
{
    uint32_t number;
    // Bytes of the SMTP field; the two pages hold the same text in fields of different size.
    size_t width;
};
const MailCase kMail[] = {{514, 36}, {813, 128}};

TEST_F(MailFilterPages, MailTextsStopAtTheirFieldAndThePasswordStaysHidden)
{
    for (const MailCase &c : kMail)
        store.seedMain(c.number);
    for (const MailCase &c : kMail) {
        store.set(c.number, "main", "SendEmailPW", "Stored-Pw-" + std::to_string(c.number));
        store.set(c.number, "main", "SMTP", "smtp.example.org");
    }
    start();
    for (const MailCase &c : kMail) {
        SCOPED_TRACE(c.number);
        const std::string secret = "Stored-Pw-" + std::to_string(c.number);
        Json::Value mail = query(c.number);
        ASSERT_TRUE(mail.isObject());
        EXPECT_EQ(mail["SMTP"], "smtp.example.org");
        EXPECT_EQ(mail["SendEmailPW"], "********");
        // Searches the raw answer text, so the password would be found under any key and not just
        // under its own.
        EXPECT_EQ(lastAnswer.find(secret), std::string::npos) << lastAnswer;

        // A server name longer than its field fills it whole, with no terminating zero.
        const std::string server = std::string(c.width + 4, 'a') + ".example.com";
        mail["SMTP"] = server;
        ASSERT_EQ(save(c.number, mail), KX_OK);
        const Bytes raw = stored(c.number);
        // SMTP starts at byte 4 in 514 and at byte 8 in 813. The byte after the field is therefore
        // 4 + 36 = 40 or 8 + 128 = 136, and a terminator written past the field would turn it to
        // zero.
        const size_t at = c.number == 514 ? 4 : 8;
        EXPECT_EQ(std::string(raw.begin() + long(at), raw.begin() + long(at + c.width)), server.substr(0, c.width));
        EXPECT_NE(raw[at + c.width], 0) << "the next field keeps its own bytes";
        // The form saved above still carried the mask it was queried with, so this shows that the
        // mask is not stored as a password.
        EXPECT_EQ(store.decode(c.number, "main")["SendEmailPW"], secret) << "saved unchanged, the mask";
        EXPECT_EQ(query(c.number)["SMTP"], server.substr(0, c.width));
    }
}

TEST_F(MailFilterPages, MailPasswordKeptUnlessANewOneComes)
{
    struct Case
    {
        const char *what;
        Json::Value password; // null: the key is left out
        const char *stored;
    };
    // The first two rows both hold a null Json value and differ in their label alone. An empty
    // text counts as a new password and clears the stored one, unlike a missing key, a null or the
    // mask.
    const Case cases[] = {
        {"absent", Json::Value(), "Old-Secret"},   {"null", Json::Value(Json::nullValue), "Old-Secret"},
        {"the mask", "********", "Old-Secret"},    {"a new text", "New-Secret-1", "New-Secret-1"},
        {"empty", "", ""},
    };
    for (const MailCase &c : kMail)
        store.seedMain(c.number);
    start();
    for (const MailCase &c : kMail) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::to_string(c.number) + " " + k.what);
            Json::Value mail = query(c.number);
            ASSERT_TRUE(mail.isObject());
            // Each round first stores the same password again, because the round before may have
            // left "New-Secret-1" or an empty text behind.
            mail["SendEmailPW"] = "Old-Secret";
            ASSERT_EQ(save(c.number, mail), KX_OK);
            ASSERT_EQ(store.decode(c.number, "main")["SendEmailPW"], "Old-Secret");
            mail.removeMember("SendEmailPW");
            // The key was removed just above, which is already the "absent" case; "null" puts it
            // back with an explicit null, so the label has to decide here.
            if (std::string(k.what) == "null")
                mail["SendEmailPW"] = Json::Value();
            else if (!k.password.isNull())
                mail["SendEmailPW"] = k.password;
            // Changed together with the password, so that a kept password comes from a save that
            // did write the block and not from one that did nothing.
            mail["username"] = "sender";
            ASSERT_EQ(save(c.number, mail), KX_OK);
            const Json::Value now = store.decode(c.number, "main");
            EXPECT_EQ(now["SendEmailPW"], k.stored);
            EXPECT_EQ(now["username"], "sender");
        }
    }
}

// The page shows the mask for the stored password; a mail test of what it shows logs in with the device's.
TEST_F(MailFilterPages, MailTestOfTheMaskSendsTheStoredPassword)
{
    struct Case
    {
        uint32_t test, page;
        // Where the password sits in the test's request payload, and how many bytes its field has.
        size_t at, width;
        const char *typed; // the test's "SendEmailPW"
        const char *sent;
    };
    const Case cases[] = {
        {301, 514, 112, 36, "********", "Device-Pw-514"},
        {301, 514, 112, 36, "Typed-Now", "Typed-Now"},
        {427, 813, 388, 128, "********", "Device-Pw-813"},
    };
    for (const MailCase &c : kMail)
        store.seedMain(c.number);
    start();
    // Gives each page a password that ends in its own number, so a test that took the password of
    // the wrong page would send a different text.
    for (const MailCase &c : kMail) {
        Json::Value mail = query(c.number);
        mail["SendEmailPW"] = "Device-Pw-" + std::to_string(c.number);
        ASSERT_EQ(save(c.number, mail), KX_OK);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.test) + " " + c.typed);
        // Request 301 is run twice, so the wait below looks for growth over this count; a check
        // for a non-empty log would pass at once on the second run and read the old line.
        const size_t before = device.requests(c.test).size();
        Json::Value request;
        request["SMTP"] = "smtp.example.org";
        request["RecvEmail"] = "guard@example.org";
        request["SendEmailPW"] = c.typed;
        ASSERT_EQ(kx_remote_test(device.handle(), c.test, compact(request).c_str(), nullptr, nullptr), KX_OK);
        ASSERT_TRUE(kxtest::eventually([&] { return device.requests(c.test).size() > before; }));
        const std::string line = device.requests(c.test).back();
        // The payload is the hex text after the last space of the log line.
        const Bytes payload = bytesOf(line.substr(line.rfind(' ') + 1));
        ASSERT_GT(payload.size(), c.at + c.width);
        // Takes one byte more than the text, so the terminator is compared too: "Device-Pw-514"
        // has 13 characters and 14 bytes are checked. A longer text with the same beginning would
        // fail.
        const std::string sent(payload.begin() + long(c.at), payload.begin() + long(c.at + std::strlen(c.sent) + 1));
        EXPECT_EQ(sent, std::string(c.sent, std::strlen(c.sent) + 1));
    }
}

// ---- IPv4 filter list (547) ----

Bytes filterEntry(std::initializer_list<int> address, int enable = 1)
{
    // An entry has 16 bytes: its own size in the first word, the address in bytes 8 to 11 and the
    // enable flag in byte 12. The bytes not set here keep 0xA5.
    Bytes e(16, 0xA5);
    put32(e, 0, 16);
    size_t at = 8;
    for (int n : address)
        e[at++] = uint8_t(n);
    e[12] = uint8_t(enable);
    return e;
}

// Builds a store text with the filter block alone: an eight-byte header, whose first word is its
// size and whose byte 4 is the switch, followed by the entries as separate hex elements. It is
// written to the device before start.
std::string filterStore(const std::vector<Bytes> &entries, int filterSwitch = 1)
{
    Bytes header(8, 0);
    put32(header, 0, 8);
    header[4] = uint8_t(filterSwitch);
    Json::Value store;
    Json::Value &row = store["params"]["547"];
    row["struct"] = hexOf(header);
    row["elements"] = Json::Value(Json::arrayValue);
    for (const Bytes &e : entries)
        row["elements"].append(hexOf(e));
    return compact(store);
}

std::string dotted(const Json::Value &entry)
{
    return entry["IPAddr_0"].asString() + "." + entry["IPAddr_1"].asString() + "." +
           entry["IPAddr_2"].asString() + "." + entry["IPAddr_3"].asString();
}

TEST_F(MailFilterPages, FilterListEndsAtTheFirstFreeEntry)
{
    struct Case
    {
        const char *what;
        std::vector<Bytes> entries;
        std::vector<std::string> shown;
    };
    std::vector<Bytes> full;
    std::vector<std::string> fullShown;
    for (int i = 1; i <= 16; ++i) {
        full.push_back(filterEntry({10, 0, 0, i}));
        fullShown.push_back("10.0.0." + std::to_string(i));
    }
    const Case cases[] = {
        {"a free third entry",
         {filterEntry({192, 168, 1, 10}), filterEntry({10, 0, 0, 5}), filterEntry({0, 0, 0, 0}),
          filterEntry({172, 16, 0, 1})},
         {"192.168.1.10", "10.0.0.5"}},
        {"none free", full, fullShown},
        {"a free first entry", {filterEntry({0, 1, 2, 3}), filterEntry({10, 1, 1, 1})}, {}},
        {"no entry", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own store in place before the start, so it runs on a device of its
        // own and the fixture's device stays unstarted.
        LoggedInDevice own;
        own.writeStore(filterStore(c.entries, 1));
        ASSERT_TRUE(own.start());
        int r = 0;
        const std::string text = queryPage(own.handle(), 547, 1000, &r);
        ASSERT_EQ(r, KX_OK);
        const Json::Value list = parseJson(text);
        EXPECT_EQ(list["Count"].asUInt(), c.shown.size()) << text;
        EXPECT_EQ(list["FilterSwitch"], 1);
        // An empty list leaves the key out altogether. The size check that follows still works,
        // since reading a missing key of a const Json value gives null, whose size is 0.
        EXPECT_EQ(list.isMember("IpInfo"), !c.shown.empty());
        ASSERT_EQ(list["IpInfo"].size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(dotted(list["IpInfo"][Json::ArrayIndex(i)]), c.shown[i]);
    }
}

TEST_F(MailFilterPages, FullFilterListSavedAsShownKeepsEveryEntry)
{
    std::vector<Bytes> full;
    // Even entries start disabled, so the sixteenth has Enable 0 and setting it to 1 below is a
    // real change to the last one.
    for (int i = 1; i <= 16; ++i)
        full.push_back(filterEntry({10, 0, 0, i}, i % 2));
    device.writeStore(filterStore(full, 0));
    start();
    Json::Value list = query(547);
    ASSERT_EQ(list["IpInfo"].size(), 16u) << lastAnswer;
    list["FilterSwitch"] = 1;
    list["IpInfo"][15]["Enable"] = 1;
    ASSERT_EQ(save(547, list), KX_OK);
    const std::vector<Bytes> now = storedElements(547);
    ASSERT_EQ(now.size(), 16u) << compact(device.store()["params"]["547"]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(now[size_t(i)][8], 10) << i;
        EXPECT_EQ(now[size_t(i)][11], i + 1) << i;
        // The size word at the start of each entry has to survive the save.
        EXPECT_EQ(word(now[size_t(i)], 0), 16u);
    }
    EXPECT_EQ(now[15][12], 1) << "the last entry was edited, not freed";
    EXPECT_EQ(stored(547)[4], 1);
    EXPECT_EQ(query(547)["Count"], 16);
}

TEST_F(MailFilterPages, FilterSaveFreesTheEntriesItLeavesOut)
{
    std::vector<Bytes> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(filterEntry({172, 16, 0, i}));
    device.writeStore(filterStore(five));
    start();
    ASSERT_EQ(query(547)["Count"], 5) << lastAnswer;
    // Count says 40 while two entries are sent, and the array is what decides: the later query
    // answers 2. The second entry names no Enable, which is stored as 0.
    const Json::Value in = parseJson(R"({"FilterSwitch": 0, "Count": 40, "IpInfo": [
        {"IPAddr_0": 192, "IPAddr_1": 168, "IPAddr_2": 7, "IPAddr_3": 1, "Enable": 1},
        {"IPAddr_0": 192, "IPAddr_1": 168, "IPAddr_2": 7, "IPAddr_3": 2}]})");
    ASSERT_EQ(save(547, in), KX_OK);
    const std::vector<Bytes> now = storedElements(547);
    ASSERT_EQ(now.size(), 5u) << "as many entries go back as came";
    // Bytes 8 to 12 are the four address bytes and the enable flag.
    EXPECT_EQ(Bytes(now[0].begin() + 8, now[0].begin() + 13), (Bytes{192, 168, 7, 1, 1}));
    EXPECT_EQ(Bytes(now[1].begin() + 8, now[1].begin() + 13), (Bytes{192, 168, 7, 2, 0}));
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(now[i][8], 0) << i;
        EXPECT_EQ(now[i][11], i + 1) << "a freed entry keeps its other bytes";
    }
    const Json::Value list = query(547);
    EXPECT_EQ(list["Count"], 2);
    EXPECT_EQ(list["FilterSwitch"], 0);

    // More entries than the device holds: the extra ones are not sent.
    Json::Value many = list;
    // Makes eleven entries, the two shown and nine copies, against the five the device holds.
    for (int i = 0; i < 9; ++i)
        many["IpInfo"].append(list["IpInfo"][0]);
    ASSERT_EQ(save(547, many), KX_OK);
    EXPECT_EQ(storedElements(547).size(), 5u);
    EXPECT_EQ(save(547, parseJson(R"({"FilterSwitch": 1, "IpInfo": "all"})")), KX_FAILED);
}

TEST_F(MailFilterPages, FilterTextQueryAsksTheChannelsItsRequestNames)
{
    device.writeStore(filterStore({filterEntry({10, 9, 8, 7})}));
    start();
    // The log shows the request's length word, then the request.
    const std::string mask16 = "2400000024000000FFFF" + std::string(60, '0');
    const std::string all = "2400000024000000" + std::string(64, 'F');
    struct Case
    {
        const char *request;
        const char *asked; // null: the device is not asked
    };
    const Case cases[] = {{R"({"ch": 0})", mask16.c_str()}, {R"({"ch": 3})", all.c_str()},
                          {"{}", mask16.c_str()},           {"null", nullptr},
                          {"{not json", nullptr},           {R"({"ch": "x"})", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // Counted before the query, so the cases with a malformed request can show that they
        // failed without anything being sent.
        const size_t before = queriesOf(547).size();
        const Json::Value answer = query(547, 900, c.request);
        const std::vector<std::string> asked = queriesOf(547);
        if (!c.asked) {
            EXPECT_EQ(answer, "err");
            EXPECT_EQ(asked.size(), before);
            continue;
        }
        EXPECT_EQ(answer["Count"], 1);
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back(), c.asked);
    }
    // The query of every channel after a sixteen-channel one asks every channel again.
    query(547);
    EXPECT_EQ(queriesOf(547).back(), all);
}

// ---- address filter rows (809) ----

TEST_F(MailFilterPages, FilterRowsFollowTheRowsSaved)
{
    store.seedMain(809);
    // The block has room for 16 rows, so a stored count of 40 has to be cut when the rows are
    // answered.
    store.set(809, "main", "RowNum", "40");
    start();
    const Json::Value shown = query(809);
    ASSERT_EQ(shown["RowsData"].size(), 16u) << "a count past the rows held answers the rows held";
    const Bytes seeded = stored(809);
    // Rows start at byte 8 and take 16 bytes each, so row 15 begins at 248. The types follow the
    // rows from byte 264, one byte per row, which puts the last one at 279.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(shown["RowsData"][15]["AddressArr"][k], seeded[8 + 15 * 16 + size_t(k)]);
    EXPECT_EQ(shown["RowsData"][15]["Type"], seeded[264 + 15]);

    // RowNum says 9 but three rows are sent, and 3 is what gets stored. The last row gives four
    // address bytes of eight.
    const Json::Value in = parseJson(R"({"FilterEnable": 1, "FilterMode": 1, "RowNum": 9, "RowsData": [
        {"Type": 0, "AddressArr": [192, 168, 3, 4, 0, 0, 0, 0]},
        {"Type": 1, "AddressArr": [0, 17, 34, 51, 68, 85, 0, 0]},
        {"Type": 0, "AddressArr": [10, 0, 0, 1]}]})");
    ASSERT_EQ(save(809, in), KX_OK);
    const Bytes raw = stored(809);
    EXPECT_EQ(word(raw, 4), 3u);
    EXPECT_EQ(Bytes(raw.begin() + 24, raw.begin() + 30), (Bytes{0, 17, 34, 51, 68, 85}));
    EXPECT_EQ(Bytes(raw.begin() + 40, raw.begin() + 48), (Bytes{10, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(raw[265], 1);
    // Row 3 begins at 8 + 3 * 16 = 56 and is the first one the save does not name.
    EXPECT_EQ(raw[56 + 3], seeded[56 + 3]) << "rows past the array keep their bytes";
    const Json::Value rows = query(809)["RowsData"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["AddressArr"], parseJson("[10, 0, 0, 1, 0, 0, 0, 0]")) << "missing bytes store 0";

    // Seventeen rows do not fit: nothing is sent.
    Json::Value tooMany = in;
    for (int i = 0; i < 14; ++i)
        tooMany["RowsData"].append(in["RowsData"][0]);
    // Taken before the save that must fail: an unchanged count shows that the rows were refused
    // before a set went out, not by the device.
    const size_t sets = setsOf(809);
    EXPECT_EQ(save(809, tooMany), KX_FAILED);
    EXPECT_EQ(setsOf(809), sets);
}

// ---- address range lists (863) ----

TEST_F(MailFilterPages, AddressRangesRoundTrip)
{
    store.seedMain(863);
    start();
    Json::Value lists = query(863);
    // Both lists are answered at their full length of 64, whatever the counts say is in use.
    ASSERT_EQ(lists["Blacklist"].size(), 64u);
    ASSERT_EQ(lists["Whitelist"].size(), 64u);
    EXPECT_LE(lists["BlacklistCount"].asUInt(), 64u) << "a seeded count past the list answers the list";

    // 64 IPv4 ranges in the black list, 64 IPv6 ranges in the white list, every one different.
    const std::string script = KX_SOURCE_DIR "/tests/wrapper/address_ranges.py";
    // The script supplies the ranges twice: as the page's JSON, which is saved, and under "text"
    // in written form, which is compared with what the script later reads from the store.
    const Json::Value made = parseJson(commandOutput("python3 " + shellQuoted(script) + " make"));
    ASSERT_EQ(made["Blacklist"].size(), 64u);
    lists["Blacklist"] = made["Blacklist"];
    lists["Whitelist"] = made["Whitelist"];
    lists["BlacklistCount"] = 64;
    lists["WhitelistCount"] = 200;
    lists["EnableIPFilter"] = 1;
    lists["ChooseIPFilter"] = 1;
    ASSERT_EQ(save(863, lists), KX_OK);

    // Decodes the store without the library. A byte order mistaken in the same way by save and
    // query would cancel out in a round trip, but not here.
    const Json::Value read = parseJson(commandOutput("python3 " + shellQuoted(script) + " read " +
                                                     shellQuoted(device.path("store.json"))));
    EXPECT_EQ(read["Blacklist"], made["text"]["Blacklist"]);
    EXPECT_EQ(read["Whitelist"], made["text"]["Whitelist"]);
    EXPECT_EQ(read["BlacklistCount"], 64);
    EXPECT_EQ(read["WhitelistCount"], 64) << "a count past the list is stored as the list";

    const Json::Value again = query(863);
    EXPECT_EQ(again["Blacklist"], made["Blacklist"]);
    EXPECT_EQ(again["Whitelist"], made["Whitelist"]);
    EXPECT_EQ(again["EnableIPFilter"], 1);
    EXPECT_EQ(again["ChooseIPFilter"], 1);

    // Ranges left out of a save are cleared, the counts say how many are in use.
    Json::Value two = again;
    // Drops 62 of the 64 ranges from the array; the save has to clear their places, or the old
    // addresses would stay in the store behind the smaller count.
    two["Blacklist"].resize(2);
    two["BlacklistCount"] = 2;
    ASSERT_EQ(save(863, two), KX_OK);
    const Json::Value after = query(863);
    ASSERT_EQ(after["Blacklist"].size(), 64u);
    EXPECT_EQ(after["Blacklist"][1], made["Blacklist"][1]);
    const Json::Value zeros = parseJson("[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]");
    for (Json::ArrayIndex n = 2; n < 64; ++n) {
        EXPECT_EQ(after["Blacklist"][n]["StartIPAddress"], zeros) << n;
        EXPECT_EQ(after["Blacklist"][n]["EndIPAddress"], zeros) << n;
    }
}

} // namespace
