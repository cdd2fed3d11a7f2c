// Message 505: the device's user accounts (name, passwords, in use, operation rights and per-channel rights).
// A main structure of 48 bytes, kept whole and sent back unchanged, in front of one 272-byte record per
// account. The client kind 165 asks for masked passwords. ModifyPassword sets the first account's password.
#include "CKXDevice.h"
#include "LoginAnswer.h"
#include "ParamPageTable.h"

#include <cmath>
#include <cstring>

namespace kxwrap {
namespace {

constexpr uint32_t kMessage = 505;
constexpr uint32_t kMainSize = 48;
constexpr uint32_t kRecordSize = 272;
constexpr uint32_t kMaskedClient = 165;
constexpr int kSamePassword = 21;
constexpr int kWrongCurrentPassword = 22;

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

    std::string QueryAll(const std::string &request) override
    {
        Json::Value parsed;
        if (request.empty() || !parsePageText(request, parsed))
            return kErr;
        m_client = unsignedOf(parsed.isObject() ? parsed : Json::Value(Json::objectValue), "nClient");
        return QueryAll(false);
    }

    int SaveAll(const std::string &text) override
    {
        Json::Value entries;
        if (text == "null" || !parsePageText(text, entries) || !entries.isArray() || m_list.count() == 0)
            return kSaveFailed;
        const Json::Value &first = entries[0u];
        if (first.isObject() && !first["needCheckPswSame"].isNull() && hasSamePassword(entries))
            return kSamePassword;
        if (first.isObject() && !first["CheckCurPsw"].isNull()) {
            const std::shared_ptr<CKXDevice> owner = device();
            if (!owner || textOf(first, "CheckCurPsw") != owner->loginPassword())
                return kWrongCurrentPassword;
        }
        const size_t count = std::min<size_t>(entries.size(), m_list.count());
        for (size_t j = 0; j < count; ++j)
            writeEntry(j, entries[Json::ArrayIndex(j)]);
        return send();
    }

    int ModifyPassword(const std::string &text) override
    {
        if (QueryAll(false) == kErr || m_list.count() == 0)
            return kSaveFailed;
        uint8_t *first = m_list.at(0);
        putText(first, kPassword, 8, text);
        putText(first, kPassword2, 8, text);
        putText(first, kLongPassword, 32, text);
        return send();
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

    bool masked() const { return m_client == kMaskedClient; }

    Json::Value accountOf(int index, const uint8_t *r) const
    {
        Json::Value a(Json::objectValue);
        a["ch"] = index;
        const std::string longPassword = textAt(r, kLongPassword, 32);
        if (masked()) {
            a["Password"] = "********";
            a["Password2"] = "********";
            a["c32Password"] = longPassword.empty() ? "" : "*************";
            a["IsHavePsw"] = longPassword.empty() ? 0 : 1;
            a["bChangedPsw"] = 0;
        } else {
            a["Password"] = textAt(r, kPassword, 8);
            a["Password2"] = textAt(r, kPassword2, 8);
            a["c32Password"] = longPassword;
        }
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

    // A changed long password equal to another account's (its new one when changed too, else the stored).
    bool hasSamePassword(const Json::Value &entries) const
    {
        const size_t count = std::min<size_t>(entries.size(), m_list.count());
        auto changed = [&](size_t i) { return unsignedOf(entries[Json::ArrayIndex(i)], "bChangedPsw") != 0; };
        auto longOf = [&](size_t i) {
            return changed(i) ? textOf(entries[Json::ArrayIndex(i)], "c32Password")
                              : textAt(m_list.at(i), kLongPassword, 32);
        };
        for (size_t i = 0; i < count; ++i) {
            if (!changed(i))
                continue;
            const std::string mine = longOf(i);
            for (size_t j = 0; j < count; ++j)
                if (j != i && longOf(j) == mine)
                    return true;
        }
        return false;
    }

    void writeEntry(size_t j, const Json::Value &given)
    {
        const Json::Value entry = given.isObject() ? given : Json::Value(Json::objectValue);
        uint8_t *r = m_list.at(j);
        putText(r, kUserName, 10, textOf(entry, "UserName"));
        if (!masked()) {
            putText(r, kPassword, 8, textOf(entry, "Password"));
            putText(r, kPassword2, 8, textOf(entry, "Password2"));
        }
        const Json::Value &changed = entry["bChangedPsw"];
        if (changed.isNull() || unsignedOf(entry, "bChangedPsw") != 0)
            putText(r, kLongPassword, 32, textOf(entry, "c32Password"));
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
    uint32_t m_client = 0xFFFFFFFFu;
};

} // namespace

KX_PARAM_PAGE(kMessage, SysParamUSer)

} // namespace kxwrap
