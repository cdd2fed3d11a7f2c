// The device's user accounts page (505) against devsim's parameter store: the clear and masked forms, the
// fields a save writes and the ones it keeps, its two password checks, and the first account's password
// change, after which devsim's logins check the new password.
#include "support/PageCalls.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kxwrap_test;

namespace {

constexpr size_t kRecord = 272;

void putText(Bytes &r, size_t offset, const char *text)
{
    std::memcpy(r.data() + offset, text, std::strlen(text));
}

uint32_t le32At(const Bytes &r, size_t offset)
{
    return uint32_t(r[offset]) | uint32_t(r[offset + 1]) << 8 | uint32_t(r[offset + 2]) << 16 |
           uint32_t(r[offset + 3]) << 24;
}

std::string textAt(const Bytes &r, size_t offset, size_t width)
{
    const char *start = reinterpret_cast<const char *>(r.data() + offset);
    return std::string(start, strnlen(start, width));
}

// A user record whose unread bytes carry a pattern, so that a save that rewrites them shows.
Bytes account(const char *name, const char *shortPassword, const char *longPassword, uint8_t rightsSeed)
{
    Bytes r(kRecord, 0);
    r[0] = kRecord & 0xFF;
    r[1] = kRecord >> 8;
    r[4] = 0xA5;
    putText(r, 8, shortPassword);
    putText(r, 16, shortPassword);
    putText(r, 24, name);
    r[34] = 1;
    r[35] = 1;
    r[36] = 2;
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

std::string storeWith(const std::vector<Bytes> &records)
{
    std::string list;
    for (const Bytes &r : records)
        list += (list.empty() ? "\"" : ", \"") + hexOf(r) + "\"";
    return "{\"params\": {\"505\": {\"struct\": \"" + kMain + "\", \"elements\": [" + list + "]}}}";
}

std::string query(kx_device_handle device, const std::string &request, int *result)
{
    std::vector<char> buffer(65536, '#');
    *result = kx_query_param(device, request.c_str(), buffer.data(), int(buffer.size()));
    return *result == KX_OK ? std::string(buffer.data()) : std::string();
}

class UserAccountsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.writeStore(storeWith(
            {account("admin", "Secret-4", "Secret-42", 1), account("op", "op-pw", "op-long-pw", 7)}));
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

TEST_F(UserAccountsPage, QueriesAnswerTheClearOrTheMaskedFormByTheClientKind)
{
    const Json::Value clear = queryAll();
    ASSERT_EQ(clear.size(), 2u);
    EXPECT_EQ(clear[1]["ch"], 1);
    EXPECT_EQ(clear[1]["UserName"], "op");
    EXPECT_EQ(clear[1]["Password"], "op-pw");
    EXPECT_EQ(clear[1]["c32Password"], "op-long-pw");
    EXPECT_EQ(clear[1]["UserStatus"], 2);
    EXPECT_EQ(clear[1]["PreviewChannel"].asUInt(), le32At(account("op", "", "", 7), 44));
    EXPECT_EQ(clear[1]["UserRtsp"], 0);
    EXPECT_EQ(clear[1]["PlayBackChannel_EX"][7]["item"].asUInt(), le32At(account("op", "", "", 7), 176 + 28));
    EXPECT_FALSE(clear[1].isMember("IsHavePsw"));

    int r = 0;
    EXPECT_EQ(query(device.handle(), R"({"message": 505, "type": 900, "data": ""})", &r), "");
    EXPECT_NE(r, KX_OK) << "an empty request text is refused";
    for (const char *request : {R"({"message": 505, "type": 900, "data": "{\"nClient\": 165}"})",
                                R"({"message": 505, "type": 1000})"}) {
        SCOPED_TRACE(request);
        const Json::Value masked = queryAll(request);
        EXPECT_EQ(masked[0]["Password"], "********");
        EXPECT_EQ(masked[0]["c32Password"], "*************");
        EXPECT_EQ(masked[0]["IsHavePsw"], 1);
        EXPECT_EQ(masked[0]["bChangedPsw"], 0);
    }
    EXPECT_EQ(queryAll(R"({"message": 505, "type": 900, "data": "{}"})")[0]["Password"], "Secret-4");
}

TEST_F(UserAccountsPage, ASaveWritesItsFieldsKeepsTheRestAndNeverTheFirstAccountsRights)
{
    Json::Value entries = queryAll();
    entries[0]["PreviewChannel"] = 0u;
    entries[1]["UserName"] = "operator-12"; // 11 bytes: the field keeps 10
    entries[1]["Password"] = "nine-byte";
    entries[1]["Password2"] = "nine-byte";
    entries[1]["PreviewChannel"] = 5u;
    entries[1]["UserRtsp"] = 1;
    entries[1]["PreviewChannel_EX"][0]["item"] = 4294967295.0;
    entries[1]["PreviewChannel_EX"][1]["item"] = -1;
    entries[1]["PreviewChannel_EX"][2]["item"] = 7.9;
    ASSERT_EQ(save(entries), KX_OK);

    const Bytes admin = stored(0), op = stored(1), before = account("op", "op-pw", "op-long-pw", 7);
    EXPECT_EQ(le32At(admin, 44), le32At(account("admin", "", "", 1), 44))
        << "the first account's rights stay";
    EXPECT_EQ(textAt(op, 24, 10), "operator-1");
    EXPECT_EQ(textAt(op, 8, 8), "nine-byt");
    EXPECT_EQ(le32At(op, 44), 5u);
    EXPECT_EQ(op[64], 0x1F) << "only bit 4 of the RTSP byte changes";
    EXPECT_EQ(le32At(op, 144), 0xFFFFFFFFu);
    EXPECT_EQ(le32At(op, 148), 0xFFFFFFFFu);
    EXPECT_EQ(le32At(op, 152), 7u);
    EXPECT_EQ(op[4], before[4]);
    EXPECT_EQ(op[70], before[70]);
    EXPECT_EQ(textAt(op, 80, 32), "op-long-pw");
    EXPECT_EQ(device.store()["params"]["505"]["struct"].asString(), kMain)
        << "the main structure goes back whole";
}

TEST_F(UserAccountsPage, PasswordChecksRefuseASaveAndSendNothing)
{
    queryAll(R"({"message": 505, "type": 900, "data": "{\"nClient\": 165}"})");
    const std::string before = compact(device.store());
    struct Case
    {
        const char *why;
        const char *key;
        const char *value;
        const char *opPassword;
        int changed;
    } cases[] = {
        {"a new password equal to another's stored one", "needCheckPswSame", "1", "Secret-42", 1},
        {"the current password does not match the login", "CheckCurPsw", "not-it", "fresh-pw", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Json::Value entries = queryAll();
        entries[0][c.key] = c.value;
        entries[1]["bChangedPsw"] = c.changed;
        entries[1]["c32Password"] = c.opPassword;
        EXPECT_NE(save(entries), KX_OK);
        EXPECT_EQ(compact(device.store()), before);
    }
    // A masked save with the password unchanged keeps it; the right current password lets a new one in.
    Json::Value entries = queryAll();
    entries[0]["CheckCurPsw"] = "Secret-42";
    entries[1]["c32Password"] = "fresh-pw";
    entries[1]["bChangedPsw"] = 1;
    ASSERT_EQ(save(entries), KX_OK);
    EXPECT_EQ(textAt(stored(0), 80, 32), "Secret-42");
    EXPECT_EQ(textAt(stored(0), 8, 8), "Secret-4");
    EXPECT_EQ(textAt(stored(1), 80, 32), "fresh-pw");
}

TEST_F(UserAccountsPage, AChangedFirstPasswordIsTheOneDevsimLoginsCheck)
{
    Json::Value entries = queryAll();
    entries[0]["c32Password"] = "NewAdmin-Pw-1";
    entries[0]["Password"] = "NewAdmin-Pw-1";
    entries[0]["Password2"] = "NewAdmin-Pw-1";
    ASSERT_EQ(save(entries), KX_OK);
    EXPECT_EQ(textAt(stored(0), 80, 32), "NewAdmin-Pw-1");
    EXPECT_EQ(textAt(stored(0), 8, 8), "NewAdmin");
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

    // The change of the first account's password alone: the same text in both short fields (8 bytes) and
    // the long one (32 bytes).
    const std::string forty(40, 'p');
    ASSERT_EQ(kx_set_param(device.handle(), R"({"message": 505, "type": 800})", forty.c_str()), KX_OK);
    EXPECT_EQ(textAt(stored(0), 8, 8), forty.substr(0, 8));
    EXPECT_EQ(textAt(stored(0), 16, 8), forty.substr(0, 8));
    EXPECT_EQ(textAt(stored(0), 80, 32), forty.substr(0, 32));
    EXPECT_EQ(textAt(stored(1), 80, 32), "op-long-pw");
}

} // namespace
