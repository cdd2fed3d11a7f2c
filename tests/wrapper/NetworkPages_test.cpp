// The basic network page (511 with the IPv6 block 600 and the RTSP port block 548) and the dynamic DNS page
// (512) against devsim's store, seeded with every byte different: what the query answers, which dial-up
// texts a save writes, the order and fate of the three sets, secrets that never leave the device, and the
// RTSP block that another page saves too.
#include "engine/ParamTable.h"
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace kxwrap_test;

namespace {

// The network page is queried and saved under 511 but also reads and writes blocks 600 and 548, so
// a single call on it can lead to several device requests.
constexpr uint32_t kNetBase = 511;
constexpr uint32_t kNetDns = 512;
constexpr uint32_t kIpv6 = 600;
constexpr uint32_t kRtsp = 548;
constexpr int kSet = 216;
// Added to the arguments of each device started here, so the refusals the tests expect come from
// their own --param-result options.
const std::vector<std::string> kSetRights = {"--devinfo", "120=ff030000"};

// Another page over the RTSP block, saving it as the RTSP service page does (its own rows only).
constexpr uint32_t kRtspPage = 90548;
// RtspPort is a field of both pages, while enAuthMode and RtspUserName belong to this one; the
// network page must neither answer those two nor overwrite them.
constexpr kxwrap::ptable::Field kRtspRows[] = {
    kxwrap::ptable::u32("RtspPort", 4),
    kxwrap::ptable::u32("enAuthMode", 8),
    kxwrap::ptable::text("RtspUserName", 16, 32),
};
// Filled in by a lambda that is called on the spot, which lets the fields be set by name and the
// table still be a constant. The message is the page's own number, 90548, while the block it reads
// and writes is 548.
constexpr kxwrap::ptable::Page kRtspTable = [] {
    kxwrap::ptable::Page p;
    p.message = kRtspPage;
    p.number = kRtsp;
    p.form = kxwrap::ptable::Form::Fixed;
    p.mainSize = 88;
    p.request = kxwrap::ptable::Request::None;
    p.channelKey = nullptr;
    p.answer = kxwrap::ptable::Answer::Object;
    p.main = kRtspRows;
    p.sharedBlock = true;
    return p;
}();

// SetUp calls this before each test, but the registration outlives a single test, so the once flag
// lets it happen one time per process.
void registerRtspPage()
{
    static std::once_flag once;
    std::call_once(once, [] {
        kxwrap::ptable::registerTablePage(kRtspTable, []() -> std::unique_ptr<kxwrap::CParamBase> {
            return std::make_unique<kxwrap::ptable::TablePage>(kRtspTable);
        });
    });
}

// Stored secrets, each findable in an answer text.
const std::pair<uint32_t, const char *> kSecrets[] = {
    {kNetBase, "Password"}, {kNetBase, "WirelessPwd"}, {kNetBase, "Pwd3G"}, {kNetDns, "UserPW"}};

// Tests call givenDevice first, then work through the library with query and savePage, and compare
// with stored, which decodes the device's block directly. The store is also changed while the
// device runs, to put a known value back between cases.
class NetworkPages : public ::testing::Test
{
protected:
    void SetUp() override { registerRtspPage(); }

    /** Seeds the four blocks (distinct bytes, IPv6 on, secrets set) and starts devsim with extra. */
    void givenDevice(std::vector<std::string> extra = {}, bool ipv6 = true)
    {
        // All blocks are seeded before single fields are set, so the named values end up on top of
        // the seeded bytes.
        for (uint32_t number : {kNetBase, kIpv6, kRtsp, kNetDns})
            store.seedMain(number);
        store.set(kNetBase, "main", "UseIPV6", ipv6 ? "1" : "0");
        store.set(kNetBase, "main", "IPAddr", R"([{"item":10},{"item":20},{"item":30},{"item":40}])");
        // Mode 2 is the static address, for which a save writes no dial-up text unless the form
        // names a page or another mode.
        store.set(kNetBase, "main", "NetworkMode", "2");
        store.set(kNetBase, "main", "Password", "pppoe-secret");
        store.set(kNetBase, "main", "WirelessPwd", "wifi-secret");
        store.set(kNetBase, "main", "Pwd3G", "mobile-secret");
        store.set(kNetDns, "main", "UserPW", "ddns-secret");
        extra.insert(extra.end(), kSetRights.begin(), kSetRights.end());
        ASSERT_TRUE(device.start(extra));
    }
    // Without a result pointer a failed query is reported here; a caller that expects a failure
    // passes one and checks it itself.
    Json::Value query(uint32_t message, int *result = nullptr)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), message, 1000, &r);
        if (result)
            *result = r;
        else
            EXPECT_EQ(r, KX_OK) << message;
        return answer;
    }
    Json::Value stored(uint32_t number) const { return store.decode(number, "main"); }
    /** The parameter numbers of the sets devsim received, in order. */
    std::vector<std::string> setNumbers() const
    {
        std::vector<std::string> numbers;
        // A log line starts with the command and a space, "216 ", so the number begins at position
        // 4: "216 548 ..." gives "548".
        for (const std::string &line : device.requests(kSet))
            numbers.push_back(line.substr(4, line.find(' ', 4) - 4));
        return numbers;
    }

    LoggedInDevice device;
    ParamStoreTool store{device};
};

const std::set<std::string> kIpv6Keys = {"prefixlen", "Local_ipv6_addr", "Global_ipv6_addr", "ipv6_dns_addr"};
// The part of block 548 that the network page answers; the other fields of the block belong to the
// RTSP page.
const std::set<std::string> kRtspKeys = {"RtspPort", "IpEyeEnable", "RtspExtPort"};

// Every key answered is its stored field (a secret as the mask), every field of the page is answered.
void expectStored(const Json::Value &answer, const Json::Value &fields, const std::set<std::string> &keys)
{
    for (const std::string &key : keys) {
        ASSERT_TRUE(answer.isMember(key)) << key;
        // A key listed in kSecrets has to come back as the mask; any other must equal the stored
        // field in type and value.
        const bool secret = std::any_of(std::begin(kSecrets), std::end(kSecrets),
                                        [&](const auto &s) { return key == s.second; });
        if (secret)
            EXPECT_EQ(answer[key].asString(), kxwrap::ptable::kSecretMask) << key;
        else
            EXPECT_TRUE(sameJson(answer[key], fields[key]))
                << key << ": " << compact(answer[key]) << ", stored " << compact(fields[key]);
    }
}

TEST_F(NetworkPages, QueriesAnswerTheThreeBlocksAsOneObject)
{
    givenDevice();
    const Json::Value answer = query(kNetBase);
    ASSERT_TRUE(answer.isObject());
    const Json::Value basic = stored(kNetBase);
    // The expected keys come from the decoded block itself, so a field missing from the answer
    // fails, and so does one too many in the comparison of the whole key set below.
    std::set<std::string> basicKeys = keysOf(basic);
    expectStored(answer, basic, basicKeys);
    expectStored(answer, stored(kIpv6), kIpv6Keys);
    expectStored(answer, stored(kRtsp), kRtspKeys);
    basicKeys.insert(kIpv6Keys.begin(), kIpv6Keys.end());
    basicKeys.insert(kRtspKeys.begin(), kRtspKeys.end());
    EXPECT_EQ(keysOf(answer), basicKeys) << "the RTSP page's own fields stay out";
    EXPECT_EQ(compact(answer["IPAddr"]), R"([{"item":10},{"item":20},{"item":30},{"item":40}])");
    // IPAddr comes as a list of objects with an "item" each, the switch addresses as bare
    // integers; a page reading one form would not understand the other.
    EXPECT_TRUE(answer["switchIPAddr"][0].isInt()) << "the switch network as plain numbers";

    const Json::Value dns = query(kNetDns);
    expectStored(dns, stored(kNetDns), keysOf(stored(kNetDns)));
    EXPECT_EQ(keysOf(dns), keysOf(stored(kNetDns)));
}

TEST_F(NetworkPages, SecretsStayOnTheDevice)
{
    givenDevice();
    int r = 0;
    const std::string texts =
        queryPage(device.handle(), kNetBase, 1000, &r) + queryPage(device.handle(), kNetDns, 1000, &r);
    for (const auto &[number, key] : kSecrets) {
        const std::string secret = stored(number)[key].asString();
        // An empty text is found at position 0 of any string, so the search below would say
        // nothing about a secret that was not set.
        ASSERT_FALSE(secret.empty()) << key;
        EXPECT_EQ(texts.find(secret), std::string::npos) << key << " answered";
    }

    // Each secret is written with its dial-up group (mode) or its page; kept unless a new text comes.
    struct Case
    {
        uint32_t number;
        const char *key;
        // Goes into NetworkMode and picks the group that is written; the DNS rows leave it at 0,
        // since their page has no modes.
        int mode;
        Json::Value value; // null: the key left out
        std::string expected;
    };
    // A secret is written only if its group is: mode 1 covers Password, 3 and 4 both cover
    // WirelessPwd, and 3 covers Pwd3G. Within the group the mask or a missing key keeps the stored
    // text, while an empty text replaces it.
    const Case cases[] = {
        {kNetBase, "Password", 1, kxwrap::ptable::kSecretMask, "pppoe-secret"},
        {kNetBase, "Password", 1, Json::Value(), "pppoe-secret"},
        {kNetBase, "Password", 1, "new-pppoe", "new-pppoe"},
        {kNetBase, "WirelessPwd", 4, kxwrap::ptable::kSecretMask, "wifi-secret"},
        {kNetBase, "WirelessPwd", 4, "new-wifi", "new-wifi"},
        {kNetBase, "WirelessPwd", 3, "", ""},
        {kNetBase, "Pwd3G", 3, kxwrap::ptable::kSecretMask, "mobile-secret"},
        {kNetBase, "Pwd3G", 3, "new-mobile", "new-mobile"},
        {kNetDns, "UserPW", 0, kxwrap::ptable::kSecretMask, "ddns-secret"},
        {kNetDns, "UserPW", 0, Json::Value(), "ddns-secret"},
        {kNetDns, "UserPW", 0, "new-ddns", "new-ddns"},
        {kNetDns, "UserPW", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + compact(c.value));
        // Puts all four secrets back, because an earlier case may have stored a new or empty one,
        // and "kept" would then be compared with the wrong text.
        store.set(kNetBase, "main", "Password", "pppoe-secret");
        store.set(kNetBase, "main", "WirelessPwd", "wifi-secret");
        store.set(kNetBase, "main", "Pwd3G", "mobile-secret");
        store.set(kNetDns, "main", "UserPW", "ddns-secret");
        Json::Value form = query(c.number);
        if (c.number == kNetBase)
            form["NetworkMode"] = c.mode;
        if (c.value.isNull())
            form.removeMember(c.key);
        else
            form[c.key] = c.value;
        ASSERT_EQ(savePage(device.handle(), c.number, form), KX_OK);
        EXPECT_EQ(stored(c.number)[c.key].asString(), c.expected);
    }
}

// Which dial-up texts a save writes: the group of the page shown, else of the mode, else none.
TEST_F(NetworkPages, SaveWritesTheDialUpGroupOfTheMode)
{
    givenDevice();
    // One text or more from each group: PPPOEuser for PPPoE, WirelessUser for wireless, and APN,
    // DialCode and User3G for 3G, which writes WirelessUser as well.
    const char *const texts[] = {"PPPOEuser", "APN", "DialCode", "WirelessUser", "User3G"};
    struct Case
    {
        const char *why;
        int mode;
        int page;
        std::set<std::string> written;
    };
    // A curPage other than 0 wins over the mode: with mode 1 and page 2 the 3G texts are written
    // and PPPOEuser is not. With page 0 the mode decides, and mode 2 selects no group.
    const Case cases[] = {
        {"static address", 2, 0, {}},
        {"PPPoE", 1, 0, {"PPPOEuser"}},
        {"the 3G page shown, PPPoE on", 1, 2, {"APN", "DialCode", "WirelessUser", "User3G"}},
        {"the PPPoE page shown, 3G on", 3, 1, {"PPPOEuser"}},
        {"3G page shown", 0, 2, {"APN", "DialCode", "WirelessUser", "User3G"}},
        {"3G", 3, 0, {"APN", "DialCode", "WirelessUser", "User3G"}},
        {"wireless", 4, 0, {"WirelessUser"}},
        {"wireless page shown", 2, 3, {"WirelessUser"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Read again in each round, since the texts written by earlier cases stay in the store.
        const Json::Value before = stored(kNetBase);
        Json::Value form = query(kNetBase);
        form["NetworkMode"] = c.mode;
        form["curPage"] = c.page;
        for (const char *key : texts)
            form[key] = std::string("new-") + key;
        ASSERT_EQ(savePage(device.handle(), kNetBase, form), KX_OK);
        const Json::Value after = stored(kNetBase);
        EXPECT_EQ(after["NetworkMode"].asInt(), c.mode);
        // A text of the chosen group must equal the form, any other must equal what was stored
        // before this save.
        for (const char *key : texts)
            EXPECT_EQ(after[key].asString(),
                      c.written.count(key) ? form[key].asString() : before[key].asString())
                << key;
    }
}

TEST_F(NetworkPages, SaveStoresValuesByTheFieldsWidth)
{
    givenDevice();
    const Json::Value before = stored(kNetBase);
    Json::Value form = query(kNetBase);
    // Without the PPPoE mode the user name below would not be written at all.
    form["NetworkMode"] = 1;
    form["PPPOEuser"] = std::string(40, 'u');
    form["Port"] = 70000;
    // Port keeps 70000 whole, but MobilePort has 16 bits, so 70000 - 65536 = 4464 is stored.
    form["MobilePort"] = 70000;
    form["RtspExtPort"] = 10554;
    // Two missing keys with different outcomes: an address left out is stored as four zeros, while
    // P2Pswitch keeps its old value.
    form.removeMember("dns1");
    form.removeMember("P2Pswitch");
    form["switchNetMask"] = parseJson("[255,255,255,128]");
    ASSERT_EQ(savePage(device.handle(), kNetBase, form), KX_OK);
    const Json::Value after = stored(kNetBase);
    EXPECT_EQ(after["PPPOEuser"].asString(), std::string(36, 'u')) << "cut at the field, no terminator";
    EXPECT_EQ(after["Port"].asUInt(), 70000u);
    EXPECT_EQ(after["MobilePort"].asUInt(), 70000u & 0xFFFF);
    EXPECT_EQ(compact(after["dns1"]), R"([{"item":0},{"item":0},{"item":0},{"item":0}])");
    EXPECT_EQ(after["P2Pswitch"], before["P2Pswitch"]) << "absent: kept";
    EXPECT_EQ(compact(after["switchNetMask"]), "[255,255,255,128]");
    EXPECT_EQ(stored(kRtsp)["RtspExtPort"].asUInt(), 10554u);

    // Without the switch address, the switch network stays as it was.
    form = query(kNetBase);
    form.removeMember("switchIPAddr");
    form["switchNetMask"] = parseJson("[1,2,3,4]");
    ASSERT_EQ(savePage(device.handle(), kNetBase, form), KX_OK);
    EXPECT_EQ(compact(stored(kNetBase)["switchNetMask"]), "[255,255,255,128]");
}

// One address in the three forms a page may send stores the same four bytes; a malformed one sends nothing.
TEST_F(NetworkPages, AddressFormsAgree)
{
    givenDevice();
    struct Case
    {
        Json::Value address;
        int result;
    };
    // The first three are the same address as text, as item objects and as plain numbers. The rest
    // fail for having three parts, a part above 255, five parts, or for being an object instead of
    // a list.
    const Case cases[] = {
        {parseJson("\"172.16.5.77\""), KX_OK},
        {parseJson(R"([{"item":172},{"item":16},{"item":5},{"item":77}])"), KX_OK},
        {parseJson("[172,16,5,77]"), KX_OK},
        {parseJson("\"172.16.5\""), KX_FAILED},
        {parseJson("\"172.16.5.256\""), KX_FAILED},
        {parseJson("\"172.16.5.77.1\""), KX_FAILED},
        {parseJson("{\"a\": 1}"), KX_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(compact(c.address));
        store.set(kNetBase, "main", "IPAddr", R"([{"item":10},{"item":20},{"item":30},{"item":40}])");
        Json::Value form = query(kNetBase);
        form["IPAddr"] = c.address;
        const size_t sets = setNumbers().size();
        EXPECT_EQ(savePage(device.handle(), kNetBase, form), c.result);
        // The stored address is decoded as item objects whichever form was sent, so one expected
        // text serves all three.
        EXPECT_EQ(compact(stored(kNetBase)["IPAddr"]),
                  c.result == KX_OK ? R"([{"item":172},{"item":16},{"item":5},{"item":77}])"
                                    : R"([{"item":10},{"item":20},{"item":30},{"item":40}])");
        if (c.result != KX_OK) {
            EXPECT_EQ(setNumbers().size(), sets);
        }
    }
}

// The blocks a device does not answer stay out of the object and out of the save; a refused set is no
// success.
TEST_F(NetworkPages, QueriesAndSetsFollowWhatTheDeviceAnswers)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> devsim;
        bool ipv6On;
        int queryResult;
        bool ipv6Keys, rtspKeys;
        int saveResult;
        std::vector<std::string> sets;
    };
    // Result 1 makes the device fail a block, 50 makes it refuse. Sets go out as 548, 511, 600. A
    // failed RTSP block is skipped and the others are saved, but a refused one ends the save
    // before any set. A refused 511 has 548 already sent before it and stops 600 from following.
    // With IPv6 off, block 600 is still answered but not saved.
    const Case cases[] = {
        {"all answered", {}, true, KX_OK, true, true, KX_OK, {"548", "511", "600"}},
        {"IPv6 off", {}, false, KX_OK, true, true, KX_OK, {"548", "511"}},
        {"IPv6 failed", {"--param-result", "600=1"}, true, KX_OK, false, true, KX_OK, {"548", "511"}},
        {"IPv6 refused", {"--param-result", "600=50"}, true, KX_OK, false, true, KX_OK, {"548", "511"}},
        {"RTSP ports failed", {"--param-result", "548=1"}, true, KX_OK, true, false, KX_OK, {"511", "600"}},
        {"RTSP ports refused", {"--param-result", "548=50"}, true, KX_OK, true, false, KX_NO_RIGHT, {}},
        {"basic block refused",
         {"--param-result", "511=50"},
         true,
         KX_OK,
         true,
         true,
         KX_NO_RIGHT,
         {"548", "511"}},
        {"basic block failed", {"--param-result", "511=1"}, true, KX_FAILED, false, false, KX_FAILED, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The device takes its --param-result at the start, so each case needs a new one with its
        // own seeded store.
        LoggedInDevice fresh;
        ParamStoreTool freshStore(fresh);
        for (uint32_t number : {kNetBase, kIpv6, kRtsp})
            freshStore.seedMain(number);
        freshStore.set(kNetBase, "main", "UseIPV6", c.ipv6On ? "1" : "0");
        std::vector<std::string> args = c.devsim;
        args.insert(args.end(), kSetRights.begin(), kSetRights.end());
        ASSERT_TRUE(fresh.start(args));
        int r = 0;
        Json::Value answer = queryPageJson(fresh.handle(), kNetBase, 1000, &r);
        ASSERT_EQ(r, c.queryResult);
        // When the basic block fails there is no object to send back, so a minimal form is used
        // and the save still gets its chance to fail.
        Json::Value form = answer.isObject() ? answer : parseJson(R"({"NetworkMode": 2})");
        for (const std::string &key : kIpv6Keys)
            EXPECT_EQ(answer.isMember(key), c.ipv6Keys) << key;
        for (const std::string &key : kRtspKeys)
            EXPECT_EQ(answer.isMember(key), c.rtspKeys) << key;
        // Refusal shows differently by block: 600 and 548 lose their keys, whereas 511 stays in
        // the answer with zeros.
        if (c.why == std::string("basic block refused")) {
            EXPECT_EQ(compact(answer["IPAddr"]), R"([{"item":0},{"item":0},{"item":0},{"item":0}])")
                << "a refused block answers as cleared";
        }
        EXPECT_EQ(savePage(fresh.handle(), kNetBase, form), c.saveResult);
        std::vector<std::string> sets;
        for (const std::string &line : fresh.requests(kSet))
            sets.push_back(line.substr(4, line.find(' ', 4) - 4));
        EXPECT_EQ(sets, c.sets);
    }
}

// The RTSP block saved by both pages: each writes only its own fields into what the device holds at its save.
TEST_F(NetworkPages, RtspBlockSavesKeepTheOtherPagesFields)
{
    givenDevice();
    store.set(kRtsp, "main", "RtspUserName", "before");
    // Both pages are queried before either is saved, so each form holds a copy of the shared block
    // that is out of date once the other page has saved.
    Json::Value network = query(kNetBase);
    Json::Value rtsp = query(kRtspPage);

    rtsp["RtspUserName"] = "viewer";
    ASSERT_EQ(savePage(device.handle(), kRtspPage, rtsp), KX_OK);
    network["RtspExtPort"] = 10554;
    ASSERT_EQ(savePage(device.handle(), kNetBase, network), KX_OK);
    // The network form was read while the user was still "before"; sending that copy back whole
    // would undo the "viewer" saved in between.
    EXPECT_EQ(stored(kRtsp)["RtspUserName"].asString(), "viewer") << "the network page reverted the user";
    EXPECT_EQ(stored(kRtsp)["RtspExtPort"].asUInt(), 10554u);

    // The other way: the RTSP page queried before the network page's save.
    rtsp = query(kRtspPage);
    network = query(kNetBase);
    network["RtspExtPort"] = 20554;
    network["IpEyeEnable"] = 1;
    ASSERT_EQ(savePage(device.handle(), kNetBase, network), KX_OK);
    rtsp["RtspUserName"] = "operator";
    ASSERT_EQ(savePage(device.handle(), kRtspPage, rtsp), KX_OK);
    const Json::Value after = stored(kRtsp);
    EXPECT_EQ(after["RtspExtPort"].asUInt(), 20554u) << "the RTSP page reverted the external port";
    EXPECT_EQ(after["IpEyeEnable"].asUInt(), 1u);
    EXPECT_EQ(after["RtspUserName"].asString(), "operator");
}

TEST_F(NetworkPages, DnsSaveWritesItsKeysAndReportsRefusal)
{
    givenDevice();
    // Kept for the fields that must not change, whether they were left out of the form or sent and
    // ignored.
    const Json::Value before = stored(kNetDns);
    Json::Value form = query(kNetDns);
    form["HostName"] = "cam.example.net";
    // The field holds twelve characters, so the text is cut to "ID-longer-th".
    form["DDNSID"] = "ID-longer-than-twelve";
    form["UseDDNS"] = 1;
    form["ServerAddr"] = 3;
    // Sent with the form, yet the stored value must stay as it was: the save does not write this
    // field.
    form["DDNSUseFlag"] = 0;
    form.removeMember("IpType");
    form.removeMember("UserUrl");
    ASSERT_EQ(savePage(device.handle(), kNetDns, form), KX_OK);
    const Json::Value after = stored(kNetDns);
    EXPECT_EQ(after["HostName"].asString(), "cam.example.net");
    EXPECT_EQ(after["DDNSID"].asString(), "ID-longer-th");
    EXPECT_EQ(after["UseDDNS"].asInt(), 1);
    EXPECT_EQ(after["ServerAddr"].asInt(), 3);
    // Four kept fields by three routes: DDNSUseFlag was sent with a value, IpType and UserUrl were
    // removed from the form, and P2pKeyID went back as it was queried.
    for (const char *kept : {"DDNSUseFlag", "IpType", "UserUrl", "P2pKeyID"})
        EXPECT_EQ(after[kept], before[kept]) << kept;

    // The refusal is an option given at the start, so it needs a second device with its own store.
    LoggedInDevice refusing;
    ParamStoreTool refusingStore(refusing);
    refusingStore.seedMain(kNetDns);
    std::vector<std::string> args = {"--param-result", "512=50"};
    args.insert(args.end(), kSetRights.begin(), kSetRights.end());
    ASSERT_TRUE(refusing.start(args));
    int r = 0;
    const Json::Value refused = queryPageJson(refusing.handle(), kNetDns, 1000, &r);
    ASSERT_EQ(r, KX_OK);
    // The query itself reports KX_OK although the device refused, so the result code alone does
    // not tell a refused page from an empty one; the save is what returns KX_NO_RIGHT.
    EXPECT_EQ(refused["HostName"].asString(), "") << "a refused query answers the cleared block";
    EXPECT_EQ(savePage(refusing.handle(), kNetDns, form), KX_NO_RIGHT);
}

} // namespace
