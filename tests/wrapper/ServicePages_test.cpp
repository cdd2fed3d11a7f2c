// The network service and platform pages against devsim's store: RTSP server (548), HTTP notification (804),
// SNMP agent (825), 802.1X (819), VPN client (872), management platform (529), SIP platform (709), national
// platform (722), Wi-Fi (717) and the built-in switch (713). paramstore.py seeds every byte different, so a
// field read or written at a wrong place, or a byte a save should keep, shows.
#include "support/StoredPageTest.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kxwrap_test;

namespace {

// Query type for a page's current values. The tests compare its answer with that of kDefaults,
// which falls back to the current values on pages that have no factory ones.
constexpr int kQueryAll = 1000;
constexpr int kDefaults = 1200;
// Result code given to devsim through --param-result, as in 548=50, to make it refuse that one
// page.
constexpr int kDeviceRefuses = 50;
constexpr uint32_t kNetBase = 511; // the network page, which holds the RTSP ports of 548 too
constexpr uint32_t kIpv6 = 600;

// One row per page. The table-driven tests take their expectations from the two flags and the
// secrets list, so a wrong flag makes a test expect the wrong branch instead of skipping a check.
struct ServicePage
{
    uint32_t number;
    const char *name;
    bool fixedForm;                   // a refused query answers the zeroed structure, not "no_right"
    bool hasDefaults;                 // type 1200 asks the factory values
    std::vector<std::string> secrets; // "a.b" for a key of a nested object
};

// Built on the first call and kept for the whole run, so references to its rows stay valid in
// every loop over it.
const std::vector<ServicePage> &servicePages()
{
    static const std::vector<ServicePage> pages = {
        {548, "RTSP", true, true, {"RtspPassword"}},
        {804, "HttpSet", true, false, {"Password"}},
        {825,
         "SNMP",
         false,
         true,
         {"readcommunity", "writecommunity", "UserR.AuthenticationPassword", "UserR.EncryptedPassword",
          "UserRW.AuthenticationPassword", "UserRW.EncryptedPassword"}},
        {819, "IEEEX", false, false, {"Password"}},
        {872, "NetVPN", false, false, {"VpnPassword"}},
        {529, "PlatformSet", true, false, {}},
        {709, "EPlatform", false, true, {"passwd"}},
        {722, "GB28181", true, true, {"pwd"}},
        {717, "DunmoWifi", true, true, {}},
        {713, "SwitchSet", false, false, {}},
    };
    return pages;
}

// A key of the page's object by path ("a.b" for a key of a nested object).
Json::Value &at(Json::Value &object, const std::string &path)
{
    // Splits at the first dot, so one level of nesting is supported: UserR.EncryptedPassword
    // becomes object["UserR"]["EncryptedPassword"]. The lookup is the inserting one: a missing key
    // is added as null, and the returned reference can be assigned through.
    const size_t dot = path.find('.');
    return dot == std::string::npos ? object[path] : object[path.substr(0, dot)][path.substr(dot + 1)];
}
// Takes the object by value, so it works on const values, and a key that the lookup inserts ends
// up in the copy only.
Json::Value valueAt(Json::Value object, const std::string &path)
{
    return at(object, path);
}
// Removes just the last key of the path. For a nested secret the enclosing object stays with its
// other members, so a save sees one absent field and not an absent group.
void removeAt(Json::Value &object, const std::string &path)
{
    const size_t dot = path.find('.');
    if (dot == std::string::npos)
        object.removeMember(path);
    else
        object[path.substr(0, dot)].removeMember(path.substr(dot + 1));
}

// paramstore.py's reading in the page's shape: the alarm entries as objects, the rest as decoded.
Json::Value pageShape(uint32_t number, Json::Value decoded)
{
    // The decoder gives the alarm table by column, one array of nine values per key, while the
    // page gives nine objects. The loops turn data[key][n] into data[n][key].
    if (number == 804) {
        const Json::Value flat = decoded["data"];
        Json::Value entries(Json::arrayValue);
        for (Json::ArrayIndex n = 0; n < 9; ++n) {
            Json::Value entry(Json::objectValue);
            for (const std::string &key : flat.getMemberNames())
                entry[key] = flat[key][n];
            entries.append(entry);
        }
        decoded["data"] = entries;
    }
    if (number == 548)
        decoded.removeMember("RtspExtPort"); // the network page's
    return decoded;
}

// Fixture for pages checked against the simulator's store. Each test seeds the blocks it needs
// before it starts the device, queries or saves through the wrapper, and then reads the store
// directly, so the wrapper's reading is never checked against itself alone.
class ServicePages : public StoredPageTest
{
protected:
    /** Seeds every page, each secret a text found nowhere else in the store (seeded texts repeat with a
     *  period, so a long text field would hold a seeded secret too). */
    void seedAll()
    {
        for (const ServicePage &page : servicePages()) {
            // Seeding fills the whole block, so it has to come before the secrets are put into
            // their fields.
            store.seedMain(page.number);
            for (size_t i = 0; i < page.secrets.size(); ++i)
                store.set(page.number, "main", page.secrets[i], storedSecret(page, i));
        }
    }
    // Gives texts such as Kept~825~2 for the third secret of page 825. Page number and index make
    // each one unique, and at about ten characters they fit even the 16-byte community fields.
    static std::string storedSecret(const ServicePage &page, size_t i)
    {
        return "Kept~" + std::to_string(page.number) + "~" + std::to_string(i);
    }
};

// The expected answer is built from the store by the separate decoder, with each secret replaced
// by the mask. The raw text of the answer is searched too, so a secret that leaks under an
// unexpected key is found as well.
TEST_F(ServicePages, QueriesAnswerTheStoredFieldsWithSecretsMasked)
{
    seedAll();
    start();
    for (const ServicePage &page : servicePages()) {
        SCOPED_TRACE(page.name);
        Json::Value stored = pageShape(page.number, store.decode(page.number, "main"));
        for (size_t i = 0; i < page.secrets.size(); ++i) {
            // Checks that the secret really is in the store, whole, before its value is replaced.
            // Without this the search for it in the answer could pass simply because it was never
            // there.
            ASSERT_EQ(at(stored, page.secrets[i]), storedSecret(page, i));
            at(stored, page.secrets[i]) = "********";
        }
        int r = 0;
        const std::string text = queryPage(device.handle(), page.number, kQueryAll, &r);
        ASSERT_EQ(r, KX_OK);
        for (size_t i = 0; i < page.secrets.size(); ++i)
            EXPECT_EQ(text.find(storedSecret(page, i)), std::string::npos) << "a stored secret in the answer";
        const Json::Value answer = parseJson(text);
        ASSERT_TRUE(answer.isObject());
        // Compared as sets of keys first, so a key too many fails as well; the loop below walks
        // only the stored keys and would miss it.
        EXPECT_EQ(keysOf(answer), keysOf(stored));
        for (const std::string &key : stored.getMemberNames())
            EXPECT_EQ(answer[key], stored[key]) << key;

        // Every page answers type 1200. A page without factory values must give exactly the
        // current answer, secrets masked in the same way.
        const Json::Value defaults = queryOk(page.number, kDefaults);
        if (page.hasDefaults)
            EXPECT_NE(defaults, answer) << "the factory values (devsim's samples), not the current ones";
        else
            EXPECT_EQ(defaults, answer) << "no factory values: the current ones";
    }
}

// A form sent back as it came keeps every byte, secrets included; a new secret replaces the stored one,
// and an empty one clears it.
TEST_F(ServicePages, SavesKeepUnchangedSecretsAndTakeNewOnes)
{
    seedAll();
    start();
    for (const ServicePage &page : servicePages()) {
        SCOPED_TRACE(page.name);
        // The raw bytes, not the decoded values, so the comparison after the save also covers
        // bytes that no form field shows.
        const Bytes seeded = structure(page.number);
        Json::Value form = queryOk(page.number);
        // The form still carries the mask where the secrets were, so this save must take the mask
        // as "keep" and not store eight asterisks.
        ASSERT_EQ(savePage(device.handle(), page.number, form), KX_OK);
        EXPECT_EQ(structure(page.number), seeded) << "an unchanged form is a byte-exact round trip";

        if (page.secrets.empty())
            continue;
        Json::Value renamed = form;
        for (size_t i = 0; i < page.secrets.size(); ++i)
            at(renamed, page.secrets[i]) = "New-" + std::to_string(i);
        ASSERT_EQ(savePage(device.handle(), page.number, renamed), KX_OK);
        const Json::Value changed = store.decode(page.number, "main");
        for (size_t i = 0; i < page.secrets.size(); ++i)
            EXPECT_EQ(valueAt(changed, page.secrets[i]), "New-" + std::to_string(i)) << page.secrets[i];

        // Queried anew, so this also shows that a secret just changed comes back masked.
        Json::Value cleared = queryOk(page.number);
        for (const std::string &secret : page.secrets)
            EXPECT_EQ(at(cleared, secret), "********") << secret;
        // One save covers two rules: the first secret is sent as an empty text, and the others are
        // taken out of the form. On a page with a single secret the loops from index 1 do nothing.
        at(cleared, page.secrets[0]) = "";
        for (size_t i = 1; i < page.secrets.size(); ++i)
            removeAt(cleared, page.secrets[i]);
        ASSERT_EQ(savePage(device.handle(), page.number, cleared), KX_OK);
        const Json::Value after = store.decode(page.number, "main");
        EXPECT_EQ(valueAt(after, page.secrets[0]), "") << "\"\" clears";
        for (size_t i = 1; i < page.secrets.size(); ++i)
            EXPECT_EQ(valueAt(after, page.secrets[i]), "New-" + std::to_string(i))
                << "absent keeps " << page.secrets[i];
    }
}

// A page of fixed form turns the refusal into KX_OK with zeroed data; the others report
// KX_NO_RIGHT. The refusal is a start argument of the simulator, so each page gets a device and a
// store of its own.
TEST_F(ServicePages, RefusedQueriesAnswerByTheirForm)
{
    for (const ServicePage &page : servicePages()) {
        SCOPED_TRACE(page.name);
        LoggedInDevice own;
        const ParamStoreTool ownStore{own};
        ownStore.seedMain(page.number);
        ASSERT_TRUE(own.start({"--devinfo", "120=ff030000", "--param-result",
                               std::to_string(page.number) + "=" + std::to_string(kDeviceRefuses)}));
        int r = 0;
        const Json::Value answer = queryPageJson(own.handle(), page.number, kQueryAll, &r);
        if (!page.fixedForm) {
            EXPECT_EQ(r, KX_NO_RIGHT);
            // The refusal rule holds for the query of current values only: on the same refused
            // page, type 1200 returns KX_OK.
            if (page.hasDefaults) {
                queryPageJson(own.handle(), page.number, kDefaults, &r);
                EXPECT_EQ(r, KX_OK) << "a refused defaults query answers what arrived";
            }
            continue;
        }
        ASSERT_EQ(r, KX_OK) << "the fixed form answers the refusal as data";
        // Only numbers and texts at the top level are compared; arrays and nested objects are
        // passed over.
        for (const std::string &key : answer.getMemberNames()) {
            const Json::Value &v = answer[key];
            if (v.isIntegral()) {
                EXPECT_EQ(v.asInt64(), 0) << key;
            } else if (v.isString()) {
                EXPECT_EQ(v.asString(), "") << key;
            }
        }
        // The zeroed answer looks like a normal form, but sending it back must end in KX_NO_RIGHT
        // and not pass as a successful save.
        EXPECT_EQ(savePage(own.handle(), page.number, answer), KX_NO_RIGHT);
    }
}

// The RTSP page and the network page both edit block 548: each save reads the block again, so neither brings
// back the other's older values.
TEST_F(ServicePages, RtspAndNetworkPortsShareTheirBlock)
{
    for (uint32_t number : {548u, kNetBase, kIpv6})
        store.seedMain(number);
    start();
    // Both forms are read before either is saved, so from here on each is out of date with respect
    // to what the other will change. The later checks depend on this order.
    Json::Value rtsp = queryOk(548);
    Json::Value network = queryOk(kNetBase);
    const Bytes seeded = structure(548);

    rtsp["RtspUserName"] = "alice";
    rtsp["RtspPassword"] = "Rtsp-Secret";
    rtsp["anonymousLogin"] = 1;
    ASSERT_EQ(savePage(device.handle(), 548, rtsp), KX_OK);

    // Both ports are sent through the network page but are stored in block 548, beside the RTSP
    // account saved just before.
    network["RtspPort"] = 8554;
    network["RtspExtPort"] = 10554;
    ASSERT_EQ(savePage(device.handle(), kNetBase, network), KX_OK);
    Json::Value stored = store.decode(548, "main");
    EXPECT_EQ(stored["RtspUserName"], "alice") << "the network page's save kept the RTSP account";
    EXPECT_EQ(stored["RtspPassword"], "Rtsp-Secret");
    EXPECT_EQ(stored["anonymousLogin"], 1);
    EXPECT_EQ(stored["RtspPort"], 8554);
    EXPECT_EQ(stored["RtspExtPort"], 10554);

    // The RTSP form, still of the first query, saved again with the authentication mode changed.
    rtsp["enAuthMode"] = 2;
    // The form still holds the plain password from the first save. Setting the mask instead makes
    // this save depend on the stored secret being kept.
    rtsp["RtspPassword"] = "********";
    ASSERT_EQ(savePage(device.handle(), 548, rtsp), KX_OK);
    const Bytes after = structure(548);
    stored = store.decode(548, "main");
    // The network page changed this port after the RTSP form was read. It survives only if the
    // save starts from the block as it is now and not as it was at the first query.
    EXPECT_EQ(stored["RtspExtPort"], 10554) << "the RTSP save kept the network page's external port";
    EXPECT_EQ(stored["RtspPassword"], "Rtsp-Secret");
    EXPECT_EQ(stored["enAuthMode"], 2);
    // The bytes are compared with those from before all three saves, so none of them may have
    // touched this one.
    EXPECT_EQ(after[83], seeded[83]) << "a byte neither page reads";
}

TEST_F(ServicePages, NationalPlatformChannelIdsRoundTrip)
{
    store.seedMain(722);
    start();
    Json::Value form = queryOk(722);
    ASSERT_EQ(form["channel_nvr_id"].size(), 64u);
    Json::Value ids(Json::arrayValue);
    // The first 63 identifiers have 20 characters, from 34020000001320001000 upwards. The last has
    // 70, more than its 64-byte field, and sits at the end of the array, where an overrun would
    // reach whatever follows.
    for (int i = 0; i < 64; ++i)
        ids.append(i == 63 ? std::string(70, 'Z') : "3402000000132000" + std::to_string(1000 + i));
    form["channel_nvr_id"] = ids;
    ASSERT_EQ(savePage(device.handle(), 722, form), KX_OK);
    const Json::Value stored = store.decode(722, "main")["channel_nvr_id"];
    ASSERT_EQ(stored.size(), 64u);
    for (Json::ArrayIndex i = 0; i < 63; ++i)
        EXPECT_EQ(stored[i], ids[i]) << i;
    // All 64 bytes hold characters, so the field can be full without a terminating zero, and the
    // query below must still return it whole.
    EXPECT_EQ(stored[63], std::string(64, 'Z')) << "cut at the field, not into the next";
    EXPECT_EQ(queryOk(722)["channel_nvr_id"], stored);

    Json::Value ten(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < 10; ++i)
        ten.append(ids[i]);
    // A shorter array replaces the whole list: entries 0 to 9 are written and the remaining 54
    // become empty instead of keeping their old identifiers.
    form["channel_nvr_id"] = ten;
    ASSERT_EQ(savePage(device.handle(), 722, form), KX_OK);
    const Json::Value fewer = queryOk(722)["channel_nvr_id"];
    ASSERT_EQ(fewer.size(), 64u);
    for (Json::ArrayIndex i = 0; i < 64; ++i)
        EXPECT_EQ(fewer[i], i < 10 ? ids[i] : Json::Value("")) << i;
}

// What each page's save does with a value the form may send outside its field or not send at all.
TEST_F(ServicePages, SavesStayInsideTheirFields)
{
    // edit changes the form that was just queried; check compares the raw structure from before
    // and after the save, so it can assert both the written bytes and the untouched ones around
    // them.
    struct Case
    {
        const char *what;
        uint32_t number;
        std::function<void(Json::Value &)> edit;
        std::function<void(const Bytes &before, const Bytes &after)> check;
    };
    // Each text is longer than the field it goes to: 40 for 36 bytes, 300 for 256 and 20 for 16.
    const std::string long40(40, 'P'), options(300, 'o'), community(20, 'c');
    const std::vector<Case> cases = {
        {"a platform identifier of 40 bytes keeps 36", 529, [&](Json::Value &f) { f["PlatPuid"] = long40; },
         [&](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(std::string(a.begin() + 4, a.begin() + 40), long40.substr(0, 36));
             EXPECT_EQ(Bytes(a.begin() + 40, a.end()), Bytes(b.begin() + 40, b.end()));
         }},
        {"the remote port and period keep their low bits", 709,
         [](Json::Value &f) {
             // 65535 fills the two bytes at 2398 exactly. 300 is 0x12C and the period has one
             // byte, so 0x2C, 44, remains.
             f["remotePort"] = 65535;
             f["expire"] = 300;
         },
         [](const Bytes &, const Bytes &a) {
             EXPECT_EQ(word(a, 2398, 2), 0xFFFFu);
             EXPECT_EQ(a[2396], 44);
         }},
        {"the Wi-Fi module's version is the device's", 717,
         [](Json::Value &f) {
             // The version is sent back changed together with a field that may change, so the case
             // shows that the save took place and yet left the bytes from 17 on alone.
             f["wifiVersion"] = "forged";
             f["channel"] = 11;
         },
         [](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(word(a, 4), 11u);
             EXPECT_EQ(Bytes(a.begin() + 17, a.end()), Bytes(b.begin() + 17, b.end()));
         }},
        {"the switch ports' modes are the device's", 713,
         [](Json::Value &f) {
             // An empty array would clear the modes if the save took them from the form; bytes 16
             // to 31 must stay as they were, while the address at 4 to 7 is written.
             f["TransmissionMode"] = Json::Value(Json::arrayValue);
             f["IPAddr"] = Json::Value(Json::arrayValue);
             for (int v : {10, 2, 3, 4})
                 f["IPAddr"].append(v);
         },
         [](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(Bytes(a.begin() + 4, a.begin() + 8), (Bytes{10, 2, 3, 4}));
             EXPECT_EQ(Bytes(a.begin() + 16, a.begin() + 32), Bytes(b.begin() + 16, b.begin() + 32));
         }},
        {"VPN options fill 256 bytes and stop there", 872,
         [&](Json::Value &f) { f["VpnAddOptions"] = options; },
         [&](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(std::string(a.begin() + 128, a.begin() + 384), options.substr(0, 256));
             EXPECT_EQ(a[384], b[384]);
         }},
        {"a 20-byte community is cut to 16; the agent switch absent stays", 825,
         [&](Json::Value &f) {
             f["readcommunity"] = community;
             // An absent key differs from a zero: byte 12 must keep its seeded value.
             f.removeMember("SnmpEnable");
         },
         [&](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(std::string(a.begin() + 88, a.begin() + 104), community.substr(0, 16));
             EXPECT_EQ(Bytes(a.begin() + 104, a.begin() + 120), Bytes(b.begin() + 104, b.begin() + 120))
                 << "the write community, masked in the form, kept";
             EXPECT_EQ(a[12], b[12]);
         }},
        {"three alarm entries clear the other six", 804,
         [](Json::Value &f) {
             Json::Value three(Json::arrayValue);
             for (int n = 0; n < 3; ++n)
                 three.append(f["data"][n]);
             three[1]["MessageInfo"] = "door opened";
             // The switch is stored in one byte, so -1 becomes 0xFF at 232 + 88 + 3 = 323, in the
             // second entry.
             three[1]["AlarmEnable"] = -1;
             f["data"] = three;
         },
         [](const Bytes &b, const Bytes &a) {
             EXPECT_EQ(Bytes(a.begin() + 232, a.begin() + 236), Bytes(b.begin() + 232, b.begin() + 236));
             EXPECT_EQ(a[232 + 88 + 3], 0xFF);
             EXPECT_EQ(std::string(reinterpret_cast<const char *>(&a[232 + 88 + 8])), "door opened");
             // The table starts at 232 with 88 bytes per entry, so its nine entries end at 232 + 9
             // * 88 = 1024. Entries 3 to 8 must be zero in bytes 0 to 3 and 8 to 87; bytes 4 to 7
             // are not compared. Everything from 1024 on must be unchanged.
             for (size_t n = 3; n < 9; ++n) {
                 const size_t e = 232 + 88 * n;
                 EXPECT_EQ(Bytes(a.begin() + long(e), a.begin() + long(e) + 4), Bytes(4, 0)) << n;
                 EXPECT_EQ(Bytes(a.begin() + long(e) + 8, a.begin() + long(e) + 88), Bytes(80, 0)) << n;
             }
             EXPECT_EQ(Bytes(a.begin() + 1024, a.end()), Bytes(b.begin() + 1024, b.end()));
         }},
    };
    // The store is filled for all cases first, then one device serves them all. Each case has a
    // page of its own, so no save disturbs another case.
    for (const Case &c : cases)
        store.seedMain(c.number);
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value form = queryOk(c.number);
        const Bytes before = structure(c.number);
        c.edit(form);
        ASSERT_EQ(savePage(device.handle(), c.number, form), KX_OK);
        const Bytes after = structure(c.number);
        // The checks index both structures at fixed offsets, so a different size must end the test
        // before they run.
        ASSERT_EQ(after.size(), before.size());
        c.check(before, after);
    }
    // The port stored as 0xFFFF by the case above is read as a signed 16-bit number, hence -1.
    EXPECT_EQ(queryOk(709)["remotePort"], -1);
}

// The stored block is seeded with nonzero bytes, so a request that carried current values instead
// of an empty structure would not match.
TEST_F(ServicePages, SwitchQueryAsksWithItsOwnZeroedStructure)
{
    store.seedMain(713);
    start();
    queryOk(713);
    Bytes request(48, 0);
    // The size word is 48 with its low byte first, so setting the first byte is enough.
    request[0] = 48;
    bool seen = false;
    for (const std::string &line : device.requests(211))
        seen = seen || line.find(hexOf(request)) != std::string::npos;
    EXPECT_TRUE(seen) << "the request carries the 48-byte structure, size word set, the rest zeros";
}

} // namespace
