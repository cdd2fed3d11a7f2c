// Message 505: the device's user accounts (name, passwords, in use, operation rights and per-channel rights).
// A main structure of 48 bytes, kept whole and sent back unchanged, in front of one 272-byte record per
// account. Passwords never leave the page: every answer carries masks, and a save writes an account's
// passwords only when the entry says it changed them. ModifyPassword sets the first account's password.
#include "CKXDevice.h"
#include "LoginAnswer.h"
#include "ParamPageTable.h"
#include "engine/ParamTable.h"

#include <cmath>
#include <cstring>

namespace kxwrap {
namespace {

using ptable::kSecretMask;

constexpr uint32_t kMessage = 505;
constexpr uint32_t kMainSize = 48;
constexpr uint32_t kRecordSize = 272;
// What a set long password shows as; the short ones show kSecretMask.
const char kLongPasswordMask[] = "*************";

enum : size_t
{
    kPassword = 8,
    kPassword2 = 16,
    kUserName = 24,
    kHaveSwitch = 34,
    kHaveUser = 35,
    kUserStatus = 36,
    kUserSetRight = 40,
    kRtspByte = 64,
    kOnvifRight = 65,
    kLongPassword = 80,
    kUserName2 = 112,
};

struct Field
{
    const char *key;
    size_t offset;
};
const Field kWords[] = {{"UserSetRight", kUserSetRight},
                        {"PreviewChannel", 44},
                        {"PlayBackChannel", 48},
                        {"BackupChannel", 52},
                        {"PtzControlChannel", 56}};
const Field kRightBytes[] = {{"UserPreview", 60},
                             {"UserPlayBack", 61},
                             {"UserBackup", 62},
                             {"UserPtzControl", 63},
                             {"OnivfRight", kOnvifRight}};
const Field kExtended[] = {{"PreviewChannel_EX", 144},
                           {"PlayBackChannel_EX", 176},
                           {"BackupChannel_EX", 208},
                           {"PtzControlChannel_EX", 240}};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::string textAt(const uint8_t *record, size_t offset, size_t width)
{
    const char *start = reinterpret_cast<const char *>(record + offset);
    return std::string(start, strnlen(start, width));
}

// Zeroes the field and copies at most its width: a text of the full width keeps no terminating zero.
void putText(uint8_t *record, size_t offset, size_t width, const std::string &text)
{
    std::memset(record + offset, 0, width);
    std::memcpy(record + offset, text.data(), std::min(width, text.size()));
}

std::string textOf(const Json::Value &entry, const char *key)
{
    const Json::Value &v = entry[key];
    return v.isString() ? v.asString() : std::string();
}

bool isMask(const std::string &text)
{
    return text == kSecretMask || text == kLongPasswordMask;
}

uint32_t unsignedOf(const Json::Value &entry, const char *key)
{
    int64_t value = 0;
    return pageMember(entry, key, value) ? uint32_t(value) : 0;
}

// An "_EX" word: any JSON number, truncated toward zero, its low 32 bits.
uint32_t wordOf(const Json::Value &item)
{
    if (!item.isNumeric())
        return 0;
    const double value = std::trunc(item.asDouble());
    if (!(value >= -9.2e18 && value <= 9.2e18))
        return 0;
    return uint32_t(uint64_t(int64_t(value)));
}

// The passwords of one account as the device stores them (each cut at its field width).
struct Passwords
{
    std::string shortText;
    std::string shortText2;
    std::string longText;

    static Passwords of(const uint8_t *record)
    {
        return {textAt(record, kPassword, 8), textAt(record, kPassword2, 8), textAt(record, kLongPassword, 32)};
    }
    // The one a login gives: the long password where the account has one.
    const std::string &login() const { return longText.empty() ? shortText : longText; }
    bool operator==(const Passwords &o) const
    {
        return shortText == o.shortText && shortText2 == o.shortText2 && longText == o.longText;
    }
};

class SysParamUSer : public CParamBase
{
public:
    SysParamUSer() : m_list(kRecordSize) {}

    std::string QueryAll(bool defaults) override
    {
        m_list.clear();
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.param_size = kMainSize;
        block.param_callback = copyMain;
        block.list_param_size = kRecordSize;
        block.list_callback = appendRecord;
        m_user = {this, &m_list};
        block.user_param = &m_user;
        if (defaults) {
            if (KXNetQueryDefaultParam(net(), &block, 217) == KXNET_FAILED)
                return kErr;
        } else {
            const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
            if (!refused.empty())
                return refused;
        }
        Json::Value all(Json::arrayValue);
        for (size_t i = 0; i < m_list.count(); ++i)
            all.append(accountOf(int(i), m_list.at(i)));
        return writePageText(all);
    }

    // Its "nClient" once chose clear passwords for some callers; every caller gets the masked form now.
    std::string QueryAll(const std::string &request) override
    {
        Json::Value parsed;
        if (request.empty() || !parsePageText(request, parsed))
            return kErr;
        return QueryAll(false);
    }

    int SaveAll(const std::string &text) override
    {
        Json::Value entries;
        if (text == "null" || !parsePageText(text, entries) || !entries.isArray() || m_list.count() == 0)
            return kSaveFailed;
        const size_t count = std::min<size_t>(entries.size(), m_list.count());
        std::vector<Passwords> after;
        for (size_t j = 0; j < count; ++j)
            after.push_back(passwordsAfter(entries[Json::ArrayIndex(j)], Passwords::of(m_list.at(j))));
        const Passwords firstBefore = Passwords::of(m_list.at(0));
        // The current password first: without it, the duplicate answer would tell a caller other accounts'
        // passwords.
        const Json::Value &first = entries[0u];
        const Json::Value current = first.isObject() ? first["CheckCurPsw"] : Json::Value();
        const bool firstChanged = count > 0 && !(after[0] == firstBefore);
        if ((!current.isNull() || firstChanged) && !isCurrentPassword(current))
            return kSaveWrongPassword;
        if (reusesPassword(after))
            return kSavePasswordInUse;
        for (size_t j = 0; j < count; ++j)
            writeEntry(j, entries[Json::ArrayIndex(j)], after[j]);
        const int result = send();
        if (result == kSaveOk && firstChanged && after[0].login() != firstBefore.login())
            firstAccountChanged(after[0].login());
        return result;
    }

    int ModifyPassword(const std::string &text) override
    {
        if (QueryAll(false) == kErr || m_list.count() == 0)
            return kSaveFailed;
        uint8_t *first = m_list.at(0);
        putText(first, kPassword, 8, text);
        putText(first, kPassword2, 8, text);
        putText(first, kLongPassword, 32, text);
        const int result = send();
        if (result == kSaveOk)
            firstAccountChanged(Passwords::of(first).login());
        return result;
    }

private:
    struct Receiver
    {
        SysParamUSer *page;
        ElementList *list;
    };

    static void copyMain(const void *structure, void *user)
    {
        auto *r = static_cast<Receiver *>(user);
        if (structure && r)
            std::memcpy(r->page->m_main, structure, kMainSize);
    }

    static void appendRecord(const void *element, void *user)
    {
        auto *r = static_cast<Receiver *>(user);
        if (element && r)
            r->list->append(element);
    }

    static Json::Value accountOf(int index, const uint8_t *r)
    {
        Json::Value a(Json::objectValue);
        a["ch"] = index;
        const bool hasLong = !textAt(r, kLongPassword, 32).empty();
        a["Password"] = kSecretMask;
        a["Password2"] = kSecretMask;
        a["c32Password"] = hasLong ? kLongPasswordMask : "";
        a["IsHavePsw"] = hasLong ? 1 : 0;
        a["bChangedPsw"] = 0;
        a["UserName"] = textAt(r, kUserName, 10);
        a["HaveSwitch"] = int(r[kHaveSwitch]);
        a["HaveUser"] = int(r[kHaveUser]);
        a["UserStatus"] = int(r[kUserStatus]);
        for (const Field &f : kWords)
            a[f.key] = Json::UInt(le32(r + f.offset));
        for (const Field &f : kRightBytes)
            a[f.key] = int(r[f.offset]);
        a["UserRtsp"] = (r[kRtspByte] >> 4) & 1;
        a["UserName2"] = textAt(r, kUserName2, 32);
        for (const Field &f : kExtended) {
            Json::Value words(Json::arrayValue);
            for (int w = 0; w < 8; ++w) {
                Json::Value item(Json::objectValue);
                item["item"] = Json::UInt(le32(r + f.offset + 4 * size_t(w)));
                words.append(item);
            }
            a[f.key] = words;
        }
        return a;
    }

    // Only an entry that says it changed its passwords writes them, and only texts that are no mask: an
    // answer sent back unchanged keeps every password.
    static Passwords passwordsAfter(const Json::Value &entry, Passwords stored)
    {
        if (!entry.isObject() || unsignedOf(entry, "bChangedPsw") == 0)
            return stored;
        auto take = [&entry](const char *key, size_t width, std::string &field) {
            const Json::Value &v = entry[key];
            if (v.isString() && !isMask(v.asString()))
                field = v.asString().substr(0, width);
        };
        take("Password", 8, stored.shortText);
        take("Password2", 8, stored.shortText2);
        take("c32Password", 32, stored.longText);
        return stored;
    }

    bool isCurrentPassword(const Json::Value &given) const
    {
        const std::shared_ptr<CKXDevice> owner = device();
        return given.isString() && owner && owner->isLoginPassword(given.asString());
    }

    // A changed account whose login password another account has (as the save leaves it).
    bool reusesPassword(const std::vector<Passwords> &after) const
    {
        for (size_t i = 0; i < after.size(); ++i) {
            const Passwords before = Passwords::of(m_list.at(i));
            if (after[i] == before || after[i].login().empty())
                continue;
            for (size_t j = 0; j < m_list.count(); ++j) {
                const std::string other =
                    j < after.size() ? after[j].login() : Passwords::of(m_list.at(j)).login();
                if (j != i && other == after[i].login())
                    return true;
            }
        }
        return false;
    }

    // A check of the current password after the login's own account changed compares with the new one.
    void firstAccountChanged(const std::string &password)
    {
        const std::shared_ptr<CKXDevice> owner = device();
        if (!owner)
            return;
        const uint8_t *first = m_list.at(0);
        const std::string user = owner->loginUser();
        if (!user.empty() && (user == textAt(first, kUserName, 10) || user == textAt(first, kUserName2, 32)))
            owner->loginPasswordChanged(password);
    }

    void writeEntry(size_t j, const Json::Value &given, const Passwords &passwords)
    {
        const Json::Value entry = given.isObject() ? given : Json::Value(Json::objectValue);
        uint8_t *r = m_list.at(j);
        putText(r, kUserName, 10, textOf(entry, "UserName"));
        // An unchanged password keeps its field's bytes as the device gave them.
        const Passwords stored = Passwords::of(r);
        if (passwords.shortText != stored.shortText)
            putText(r, kPassword, 8, passwords.shortText);
        if (passwords.shortText2 != stored.shortText2)
            putText(r, kPassword2, 8, passwords.shortText2);
        if (passwords.longText != stored.longText)
            putText(r, kLongPassword, 32, passwords.longText);
        putText(r, kUserName2, 32, textOf(entry, "UserName2"));
        r[kHaveSwitch] = uint8_t(unsignedOf(entry, "HaveSwitch"));
        r[kHaveUser] = uint8_t(unsignedOf(entry, "HaveUser"));
        if (j == 0)
            return; // the first account's rights are the device's own
        for (const Field &f : kWords)
            put32(r + f.offset, unsignedOf(entry, f.key));
        for (const Field &f : kRightBytes)
            r[f.offset] = uint8_t(unsignedOf(entry, f.key));
        r[kRtspByte] = uint8_t((r[kRtspByte] & ~0x10u) | ((unsignedOf(entry, "UserRtsp") & 1u) << 4));
        for (const Field &f : kExtended) {
            const Json::Value &words = entry[f.key];
            for (int w = 0; w < 8; ++w) {
                const Json::Value item = words.isArray() && Json::ArrayIndex(w) < words.size()
                                             ? words[Json::ArrayIndex(w)]["item"]
                                             : Json::Value();
                put32(r + f.offset + 4 * size_t(w), wordOf(item));
            }
        }
    }

    int send()
    {
        KXNetSetParamParam block{};
        block.type = kMessage;
        block.param = m_main;
        block.list_param = m_list.data();
        block.list_param_count = uint32_t(m_list.count());
        return setStatusResult(KXNetSetParam(net(), &block));
    }

    ElementList m_list;
    Receiver m_user{};
    uint8_t m_main[kMainSize] = {};
};

} // namespace

KX_PARAM_PAGE(kMessage, SysParamUSer)

} // namespace kxwrap
