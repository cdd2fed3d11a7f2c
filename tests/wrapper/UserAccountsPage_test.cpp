// The device's user accounts page (505) against devsim's parameter store: passwords leave the page only as
// masks, a save writes only the passwords an entry marks changed (never a mask), the first account's change
// needs the login's current password, a password another account has is refused, and after a change devsim's
// logins take the new password and refuse the old.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>

using namespace kxwrap_test;

namespace {

// Seeds three user records as raw bytes, then queries, edits and saves the accounts as JSON and
// checks the stored bytes, the result codes and real logins. account() builds a record and
// storeWith() wraps the records into the store text that SetUp() writes before the device starts.
// Tests take a fresh queryAll(), change a few keys and pass the whole array to save(), so
// untouched keys go back as queried, masks included. le32At() and textAt() read single fields out
// of a stored record.
constexpr size_t kRecord = 272;

// Writes no terminator and checks no width: the record must be zeroed beforehand and the text must
// fit its field. "Secret-4" fills the 8 bytes at offset 8 completely.
void putText(Bytes &r, size_t offset, const char *text)
{
    std::memcpy(r.data() + offset, text, std::strlen(text));
}

// The bytes are widened to uint32_t before the shift, since a byte of 128 or more shifted by 24 as
// an int would reach the sign bit.
uint32_t le32At(const Bytes &r, size_t offset)
{
    return uint32_t(r[offset]) | uint32_t(r[offset + 1]) << 8 | uint32_t(r[offset + 2]) << 16 |
           uint32_t(r[offset + 3]) << 24;
}

// A text that fills its field has no terminator, so the width bounds the search; without it a read
// of a full field would run on into the next one.
std::string textAt(const Bytes &r, size_t offset, size_t width)
{
    const char *start = reinterpret_cast<const char *>(r.data() + offset);
    return std::string(start, strnlen(start, width));
}

// A user record whose unread bytes carry a pattern, so that a save that rewrites them shows.
Bytes account(const char *name, const char *shortPassword, const char *longPassword, uint8_t rightsSeed)
{
    Bytes r(kRecord, 0);
    // The record begins with its own size, low byte first: 272 is 0x0110, so the bytes are 0x10
    // and 0x01.
    r[0] = kRecord & 0xFF;
    r[1] = kRecord >> 8;
    r[4] = 0xA5;
    putText(r, 8, shortPassword);
    putText(r, 16, shortPassword);
    putText(r, 24, name);
    r[34] = 1;
    r[35] = 1;
    r[36] = 2;
    // The seed makes each account's rights differ. For "op" with seed 7, bytes 44 to 47 are 51 to
    // 54, so le32At(r, 44) gives 0x36353433.
    for (size_t i = 40; i < 60; ++i)
        r[i] = uint8_t(rightsSeed + i);
    r[64] = 0x0F; // RTSP bit 4 clear, the other bits set
    r[70] = 0x5A;
    putText(r, 80, longPassword);
    putText(r, 112, name);
    for (size_t i = 144; i < kRecord; ++i)
        r[i] = uint8_t(rightsSeed ^ i);
    return r;
}

const std::string kMain =
    "3000000011223344556677889900aabbccddeeff00112233445566778899aabbccddeeff00112233445566778899aabb";

// The records become a JSON list of hex strings, with a comma before each one but the first. Hex
// needs no escaping, so plain joining is enough.
std::string storeWith(const std::vector<Bytes> &records)
{
    std::string list;
    for (const Bytes &r : records)
        list += (list.empty() ? "\"" : ", \"") + hexOf(r) + "\"";
    return "{\"params\": {\"505\": {\"struct\": \"" + kMain + "\", \"elements\": [" + list + "]}}}";
}

std::string query(kx_device_handle device, const std::string &request, int *result)
{
    // Filled with '#' and not zeros, so the end of the answer has to come from a terminator that
    // the call itself writes.
    std::vector<char> buffer(65536, '#');
    *result = kx_query_param(device, request.c_str(), buffer.data(), int(buffer.size()));
    return *result == KX_OK ? std::string(buffer.data()) : std::string();
}

class UserAccountsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "guest" has neither password, which gives the tests an account whose long password is
        // shown as empty and not as a mask.
        device.writeStore(storeWith({account("admin", "Secret-4", "Secret-42", 1),
                                     account("op", "op-pw", "op-long-pw", 7), account("guest", "", "", 3)}));
        ASSERT_TRUE(device.start());
    }
    Bytes stored(int index) const
    {
        return bytesOf(device.store()["params"]["505"]["elements"][index].asString());
    }
    Json::Value queryAll(const std::string &request = R"({"message": 505, "type": 1000})")
    {
        int r = 0;
        const std::string text = query(device.handle(), request, &r);
        EXPECT_EQ(r, KX_OK);
        return parseJson(text);
    }
    int save(const Json::Value &entries)
    {
        return kx_set_param(device.handle(), R"({"message": 505, "type": 2000})", compact(entries).c_str());
    }
    LoggedInDevice device;
};

// What the store holds: every account's password texts, none of which may leave the page.
const char *const kStoredPasswords[] = {"Secret-4", "Secret-42", "op-pw", "op-long-pw"};

TEST_F(UserAccountsPage, EveryQueryAnswersMasksAndNoStoredPassword)
{
    int r = 0;
    EXPECT_EQ(query(device.handle(), R"({"message": 505, "type": 900, "data": ""})", &r), "");
    EXPECT_NE(r, KX_OK) << "an empty request text is refused";
    // The client kind that once selected clear passwords changes nothing, before or after another kind.
    for (const char *request : {R"({"message": 505, "type": 1000})",
                                R"({"message": 505, "type": 900, "data": "{}"})",
                                R"({"message": 505, "type": 900, "data": "{\"nClient\": 165}"})",
                                R"({"message": 505, "type": 1000})",
                                R"({"message": 505, "type": 900, "data": "{\"nClient\": 7}"})"}) {
        SCOPED_TRACE(request);
        const std::string text = query(device.handle(), request, &r);
        ASSERT_EQ(r, KX_OK);
        // The raw text is searched before it is parsed, so a password under an unexpected key
        // would be found as well.
        for (const char *secret : kStoredPasswords)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
        const Json::Value accounts = parseJson(text);
        ASSERT_EQ(accounts.size(), 3u);
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            // The short password fields show eight stars even for "guest", who has none; only
            // "c32Password" and "IsHavePsw" tell whether a long password is set.
            EXPECT_EQ(accounts[i]["Password"], "********");
            EXPECT_EQ(accounts[i]["Password2"], "********");
            EXPECT_EQ(accounts[i]["bChangedPsw"], 0);
        }
        EXPECT_EQ(accounts[1]["c32Password"], "*************");
        EXPECT_EQ(accounts[1]["IsHavePsw"], 1);
        EXPECT_EQ(accounts[2]["c32Password"], "") << "an account without a long password shows none";
        EXPECT_EQ(accounts[2]["IsHavePsw"], 0);
        EXPECT_EQ(accounts[1]["UserName"], "op");
        EXPECT_EQ(accounts[1]["UserStatus"], 2);
        // The expected value comes from a record rebuilt with the same seed; the passwords left
        // out here lie outside bytes 44 to 47.
        EXPECT_EQ(accounts[1]["PreviewChannel"].asUInt(), le32At(account("op", "", "", 7), 44));
        EXPECT_EQ(accounts[1]["UserRtsp"], 0);
        // Entries are 4 bytes wide and the table starts at 176, so entry 7 lies 7 * 4 = 28 bytes
        // in, at bytes 204 to 207.
        EXPECT_EQ(accounts[1]["PlayBackChannel_EX"][7]["item"].asUInt(),
                  le32At(account("op", "", "", 7), 176 + 28));
    }
}

TEST_F(UserAccountsPage, ASaveWritesItsFieldsKeepsTheRestAndNeverTheFirstAccountsRights)
{
    Json::Value entries = queryAll();
    entries[0]["PreviewChannel"] = 0u;
    entries[1]["UserName"] = "operator-12"; // 11 bytes: the field keeps 10
    entries[1]["bChangedPsw"] = 1;
    // Nine bytes for an 8-byte field: the stored text is cut to "nine-byt" and has no terminator.
    entries[1]["Password"] = "nine-byte";
    entries[1]["Password2"] = "nine-byte";
    entries[1]["PreviewChannel"] = 5u;
    entries[1]["UserRtsp"] = 1;
    // Three number forms for a 32-bit word: the largest value given as a double is kept, -1 wraps
    // to 0xFFFFFFFF, and 7.9 loses its fraction and becomes 7.
    entries[1]["PreviewChannel_EX"][0]["item"] = 4294967295.0;
    entries[1]["PreviewChannel_EX"][1]["item"] = -1;
    entries[1]["PreviewChannel_EX"][2]["item"] = 7.9;
    ASSERT_EQ(save(entries), KX_OK);

    const Bytes admin = stored(0), op = stored(1), before = account("op", "op-pw", "op-long-pw", 7);
    EXPECT_EQ(le32At(admin, 44), le32At(account("admin", "", "", 1), 44))
        << "the first account's rights stay";
    EXPECT_EQ(textAt(op, 24, 10), "operator-1");
    EXPECT_EQ(textAt(op, 8, 8), "nine-byt");
    EXPECT_EQ(textAt(op, 16, 8), "nine-byt");
    EXPECT_EQ(le32At(op, 44), 5u);
    // 0x0F with bit 4 (0x10) added is 0x1F, so the four low bits must survive the save.
    EXPECT_EQ(op[64], 0x1F) << "only bit 4 of the RTSP byte changes";
    EXPECT_EQ(le32At(op, 144), 0xFFFFFFFFu);
    EXPECT_EQ(le32At(op, 148), 0xFFFFFFFFu);
    EXPECT_EQ(le32At(op, 152), 7u);
    EXPECT_EQ(op[4], before[4]);
    EXPECT_EQ(op[70], before[70]);
    EXPECT_EQ(textAt(op, 80, 32), "op-long-pw") << "its mask came back: the long password stays";
    EXPECT_EQ(device.store()["params"]["505"]["struct"].asString(), kMain)
        << "the main structure goes back whole";
}

// Each case edits the op account's entry of a fresh query and saves it; only the fields named change, read
// back with paramstore.py.
TEST_F(UserAccountsPage, OnlyPasswordsMarkedChangedAreWrittenAndNeverAMask)
{
    const ParamStoreTool store(device);
    struct Case
    {
        const char *why;
        Json::Value changed; // "bChangedPsw", null: absent
        const char *shortText;
        const char *longText; // null: the key as queried (its mask)
        const char *wantShort;
        const char *wantLong;
    } cases[] = {
        {"the answer sent back as it came", Json::Value(), nullptr, nullptr, "op-pw", "op-long-pw"},
        {"new texts without the mark", Json::Value(), "new-pw", "new-long-pw", "op-pw", "op-long-pw"},
        {"new texts marked unchanged", 0, "new-pw", "new-long-pw", "op-pw", "op-long-pw"},
        {"marked changed but only masks", 1, "********", "*************", "op-pw", "op-long-pw"},
        {"the other mask in each field", 1, "*************", "********", "op-pw", "op-long-pw"},
        {"only the long one changed", 1, nullptr, "new-long-pw", "op-pw", "new-long-pw"},
        {"both changed", 1, "new-pw", "other-long-pw", "new-pw", "other-long-pw"},
        {"cleared", 1, "", "", "", ""},
    };
    // The cases share one store and run in order. The first five leave the seeded passwords, and
    // each of the last three starts from what the one before it stored, so a case that expects
    // seeded texts has to come before them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Json::Value entries = queryAll();
        // A null leaves the mark as the query gave it, which is 0, so those cases save an entry
        // marked unchanged.
        if (!c.changed.isNull())
            entries[1]["bChangedPsw"] = c.changed;
        if (c.shortText) {
            entries[1]["Password"] = c.shortText;
            entries[1]["Password2"] = c.shortText;
        }
        if (c.longText)
            entries[1]["c32Password"] = c.longText;
        const Json::Value adminBefore = store.decode(505, 0), guestBefore = store.decode(505, 2);
        // The expected record is the one stored before the save with only the three password
        // fields replaced, so a change to another field of the account fails the comparison too.
        Json::Value opWant = store.decode(505, 1);
        opWant["Password"] = c.wantShort;
        opWant["Password2"] = c.wantShort;
        opWant["c32Password"] = c.wantLong;
        ASSERT_EQ(save(entries), KX_OK);
        EXPECT_EQ(store.decode(505, 1), opWant);
        EXPECT_EQ(store.decode(505, 0), adminBefore);
        EXPECT_EQ(store.decode(505, 2), guestBefore);
    }
}

TEST_F(UserAccountsPage, PasswordChecksRefuseASaveAndSendNothing)
{
    const std::string before = compact(device.store());
    struct Case
    {
        const char *why;
        int account;
        const char *current; // "CheckCurPsw" of entry 0; null: absent
        const char *password;
        int result;
    } cases[] = {
        {"the first account's change without the current password", 0, nullptr, "fresh-pw", KX_WRONG_PASSWORD},
        {"the first account's change with a wrong one", 0, "Secret-4", "fresh-pw", KX_WRONG_PASSWORD},
        {"a wrong current password though nothing changes", 1, "not-it", nullptr, KX_WRONG_PASSWORD},
        {"a wrong current password and another's password", 1, "not-it", "Secret-42", KX_WRONG_PASSWORD},
        {"another account's stored password", 1, nullptr, "Secret-42", KX_PASSWORD_IN_USE},
        {"the first account takes another's", 0, "Secret-42", "op-long-pw", KX_PASSWORD_IN_USE},
    };
    // In the cases, "Secret-4" is the first account's short password and is refused as the current
    // one: the long "Secret-42" is needed. A wrong current password is refused even when nothing
    // changes, and it is reported ahead of a password already in use.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Json::Value entries = queryAll();
        // The current password goes into entry 0 whichever account the case changes.
        if (c.current)
            entries[0]["CheckCurPsw"] = c.current;
        if (c.password) {
            entries[c.account]["bChangedPsw"] = 1;
            entries[c.account]["c32Password"] = c.password;
        }
        EXPECT_EQ(save(entries), c.result);
        // Comparing the whole store shows that a refused save wrote no part of its entries.
        EXPECT_EQ(compact(device.store()), before);
    }
    // Two accounts changed to the same new password in one save.
    Json::Value entries = queryAll();
    // "twin-pw" is stored for no account, so this refusal has to come from comparing the new
    // passwords within the save with each other.
    for (Json::ArrayIndex i : {1u, 2u}) {
        entries[i]["bChangedPsw"] = 1;
        entries[i]["c32Password"] = "twin-pw";
    }
    EXPECT_EQ(save(entries), KX_PASSWORD_IN_USE);
    EXPECT_EQ(compact(device.store()), before);
    // Accounts without passwords share the empty one; a clear is no reuse.
    entries = queryAll();
    entries[1]["bChangedPsw"] = 1;
    entries[1]["c32Password"] = "";
    entries[1]["Password"] = "";
    entries[1]["Password2"] = "";
    EXPECT_EQ(save(entries), KX_OK);
}

// Logs in through the command line tool and returns its exit status, 0 for a login that worked, or
// -1 if the process did not exit normally. The password is quoted because the command passes
// through a shell.
int kxnetLogin(uint16_t port, const std::string &password)
{
    const std::string command = std::string(KXNET_CLI) + " login --host 127.0.0.1 --port " +
                                std::to_string(port) + " --user admin --password " + shellQuoted(password) +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UserAccountsPage, TheFirstAccountsNewPasswordIsTheOneDevsimLoginsTake)
{
    // Shows that the old password works before the change, so its refusal afterwards can be put
    // down to the save.
    ASSERT_EQ(kxnetLogin(device.port(), "Secret-42"), 0) << "the seeded first account's password logs in";
    Json::Value entries = queryAll();
    entries[0]["CheckCurPsw"] = "Secret-42";
    entries[0]["bChangedPsw"] = 1;
    entries[0]["c32Password"] = "NewAdmin-Pw-1";
    entries[0]["Password"] = "NewAdmin-Pw-1";
    entries[0]["Password2"] = "NewAdmin-Pw-1";
    ASSERT_EQ(save(entries), KX_OK);
    EXPECT_EQ(textAt(stored(0), 80, 32), "NewAdmin-Pw-1");
    // The 8-byte field holds the start of the new text, while the 32-byte field holds all 13
    // characters.
    EXPECT_EQ(textAt(stored(0), 8, 8), "NewAdmin");
    EXPECT_EQ(textAt(stored(1), 80, 32), "op-long-pw");
    EXPECT_NE(kxnetLogin(device.port(), "Secret-42"), 0) << "the old password is refused";
    EXPECT_EQ(kxnetLogin(device.port(), "NewAdmin-Pw-1"), 0);
    // Repeats both logins through the wrapper itself, with a separate device handle and recorder
    // each time. The handle is logged out and destroyed while its recorder is still in scope.
    for (const auto &[password, ok] :
         {std::pair<const char *, bool>{"Secret-42", false}, {"NewAdmin-Pw-1", true}}) {
        SCOPED_TRACE(password);
        LoginRecorder recorder;
        kx_device_handle second = kx_create_device();
        device_login_param param = recorder.param(second, loginJson(device.port(), password, true));
        kx_device_login_ex(&param);
        EXPECT_TRUE(recorder.waitStatus(ok ? "success" : "user or password error"));
        kx_device_logout(second);
        kx_destroy_device(second);
    }

    // The login's own account changed: the current password is the new one now.
    entries = queryAll();
    entries[0]["CheckCurPsw"] = "Secret-42";
    // The same handle is used without a new login, so the save must check against the password it
    // has just stored and not the one the session began with.
    EXPECT_EQ(save(entries), KX_WRONG_PASSWORD);
    entries[0]["CheckCurPsw"] = "NewAdmin-Pw-1";
    EXPECT_EQ(save(entries), KX_OK);
}

TEST_F(UserAccountsPage, TheBareFirstPasswordChangeFillsEveryFieldToItsWidth)
{
    const std::string forty(40, 'p');
    // For this type the data is the bare password and not JSON. Forty characters are more than any
    // of the fields holds, so each field must be cut to its own width: 8, 8 and 32.
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 505, "type": 800})", forty.c_str()), KX_OK);
    EXPECT_EQ(textAt(stored(0), 8, 8), forty.substr(0, 8));
    EXPECT_EQ(textAt(stored(0), 16, 8), forty.substr(0, 8));
    // All 32 bytes are used, from 80 up to the name at 112, so a longer write would damage the
    // name.
    EXPECT_EQ(textAt(stored(0), 80, 32), forty.substr(0, 32));
    EXPECT_EQ(textAt(stored(1), 80, 32), "op-long-pw");
    // The login takes the stored 32 characters, not the 40 that were sent.
    EXPECT_EQ(kxnetLogin(device.port(), forty.substr(0, 32)), 0);
}

} // namespace
