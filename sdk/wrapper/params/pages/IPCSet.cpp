// Message 530: the recorder's IP channels and the cameras bound to them, the search of the local network for
// cameras not bound yet (temporary query 310/0), and the saves that bind, change and unbind cameras or change
// a camera's own network settings (848). Camera passwords never leave the client: every answer masks them,
// and a save that carries the mask keeps the password the client already holds.
#include "CKXDevice.h"
#include "LoginAnswer.h"
#include "ParamPageTable.h"
#include "engine/ParamTable.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace kxwrap {
namespace {

// The types and sizes below must match the layouts the tables describe, because the network calls
// hand over raw bytes that are read and written by offset.
constexpr uint32_t kMessage = 530;
// Serves both as the element size of the channel lists and as the length that add and modify write
// into a record's first four bytes.
constexpr uint32_t kRecordSize = 520;
constexpr uint32_t kSearchMain = 310;
constexpr uint32_t kSearchSize = 408;
constexpr uint32_t kNetNumber = 848;
constexpr uint32_t kNetSize = 832;

// Byte offsets in the 520-byte channel record, except kNameWidth, which is the width of its
// 36-byte texts. The user name fills 16 to 51 and the password 52 to 87, so ChnNo follows at 88;
// widening one text would run into its neighbour.
enum : size_t
{
    kSelector = 4,
    kAddress = 8,
    kPort = 12,
    kUserName = 16,
    kPassword = 52,
    kEnable = 90,
    kDevType = 96,
    kMask = 284,
    kGateway = 392,
    kDns1 = 396,
    kDns2 = 400,
    kMulChannel = 448,
    kNameWidth = 36,
};

// The camera search record.
enum : size_t
{
    kFoundAddress = 4,
    kFoundPort = 24,
    // Three bytes here are compared with "NVR" to keep such records out of the search answer.
    kFoundKind = 32,
    kFoundPassword = 76,
};

// The camera network block.
enum : size_t
{
    // The password ends at 732 + 32 = 764, where the block's Ipv6Addr begins, so it has less room
    // than the 36-byte password fields of the other two records.
    kNetPassword = 732,
    kNetPasswordWidth = 32,
    kNetOldAddress = 252,
};

// How objectOf turns the bytes of a field into a JSON value.
enum class Out : uint8_t
{
    U8,
    U32,
    I32,
    Text,
    Secret, // a text answered as the mask
    Dotted, // four bytes as "a.b.c.d"
    Bytes,  // `width` bytes as an array of integers
    Octets  // four bytes as an array and as the keys key_0 .. key_3
};

// One answered field. The width counts for Text, Secret, Bytes and Octets; the number kinds and
// Dotted read a fixed one or four bytes whatever it says.
struct OutRow
{
    const char *key;
    uint16_t offset;
    Out kind;
    uint8_t width;
};

// IP0 to IP3 are the address bytes from which GetAll builds the bound endpoints. The text sIPAddr
// at 328 is a separate field, and it is the one that add and modify write from "ip".
constexpr OutRow kChannelRows[] = {
    {"IP0", 8, Out::U8, 1},
    {"IP1", 9, Out::U8, 1},
    {"IP2", 10, Out::U8, 1},
    {"IP3", 11, Out::U8, 1},
    {"Port", kPort, Out::U32, 4},
    {"UserName", kUserName, Out::Text, kNameWidth},
    {"UserPW", kPassword, Out::Secret, kNameWidth},
    {"ChnNo", 88, Out::U8, 1},
    {"Protocol", 89, Out::U8, 1},
    {"Enable", kEnable, Out::U8, 1},
    {"ChnMax", 91, Out::U8, 1},
    {"IPChnStatus", 92, Out::U8, 1},
    {"Version", 93, Out::U8, 1},
    {"switchmode", 94, Out::U8, 1},
    {"u64devType_Low", kDevType, Out::I32, 4},
    {"u64devType_High", kDevType + 4, Out::I32, 4},
    {"macAddr", 104, Out::Text, kNameWidth},
    {"IpcName", 140, Out::Text, kNameWidth},
    {"DevType2", 176, Out::Text, kNameWidth},
    {"Manufacturer", 212, Out::Text, kNameWidth},
    {"SoftVersion", 248, Out::Text, kNameWidth},
    {"mask", kMask, Out::Dotted, 4},
    {"DevAlias", 288, Out::Text, kNameWidth},
    {"AliasPos", 324, Out::U8, 1},
    {"sIPAddr", 328, Out::Text, 64},
    {"GateWay", kGateway, Out::Bytes, 4},
    {"dns1", kDns1, Out::Bytes, 4},
    {"dns2", kDns2, Out::Bytes, 4},
    {"IEport", 404, Out::U32, 4},
    {"P2pUID", 410, Out::Text, 32},
    {"poeflag", 442, Out::U8, 1},
    {"poePhyMode", 444, Out::U8, 1},
    {"Ipv6Addr", 456, Out::Text, 64},
};

constexpr OutRow kSearchRows[] = {
    {"IPAddr", kFoundAddress, Out::Dotted, 4},
    {"Netmask", 8, Out::Octets, 4},
    {"GateWay", 12, Out::Octets, 4},
    {"Dns1", 16, Out::Octets, 4},
    {"Dns2", 20, Out::Octets, 4},
    {"port", kFoundPort, Out::U32, 4},
    {"WebPort", 28, Out::U32, 4},
    {"UserName", 40, Out::Text, kNameWidth},
    {"UserPW", kFoundPassword, Out::Secret, kNameWidth},
    {"Protocol", 148, Out::U8, 1},
    {"chnmax", 149, Out::U8, 1},
    {"Version", 150, Out::U8, 1},
    {"switchmode", 151, Out::U8, 1},
    {"MacAddr", 152, Out::Text, kNameWidth},
    {"switchflag", 188, Out::U8, 1},
    {"portnum", 189, Out::U8, 1},
    {"DevTypeULLlo", 192, Out::I32, 4},
    {"DevTypeULLhi", 196, Out::I32, 4},
    {"hardware", 200, Out::Text, kNameWidth},
    {"softversion", 236, Out::Text, kNameWidth},
    {"devtype", 272, Out::Text, 24},
    {"manufacturer", 296, Out::Text, 40},
    {"MulChannel", 336, Out::Bytes, 8},
    {"Ipv6Addr", 344, Out::Text, 64},
};

// How readRows turns a JSON value into the bytes of a field.
enum class In : uint8_t
{
    U8,     // the number's low 8 bits
    U32,    // the number's low 32 bits
    Text,   // zeroed, then at most the field's width
    Secret, // as Text, but absent, null or the mask keep what the field holds
    Octets  // an array of four numbers, each one byte
};

// One saved field. An unguarded row is written even when its key is absent: a number becomes 0, a
// text becomes empty and octets become zeros. A Secret is the exception and keeps its bytes.
struct InRow
{
    const char *key;
    uint16_t offset;
    In kind;
    uint8_t width;
    bool guarded; // written only when the key is present and not null
};

// Applied over a copy of the channel's present record, so a guarded row without a value leaves
// what the channel had before. Octet addresses, the device type, MulChannel and Enable need rules
// of their own and are read in addCameras.
constexpr InRow kAddRows[] = {
    {"ip", 328, In::Text, 64, false},
    {"port", kPort, In::U32, 4, false},
    {"protocol", 89, In::U8, 1, false},
    {"username", kUserName, In::Text, kNameWidth, false},
    {"password", kPassword, In::Secret, kNameWidth, false},
    {"Ipv6Addr", 456, In::Text, 64, true},
    {"manufacturer", 212, In::Text, kNameWidth, true},
    {"mac", 104, In::Text, kNameWidth, true},
    {"softversion", 248, In::Text, kNameWidth, true},
    {"devtype", 176, In::Text, kNameWidth, true},
    {"chnmax", 91, In::U8, 1, true},
    {"WebPort", 404, In::U32, 4, true},
    {"Version", 93, In::U8, 1, true},
    {"switchflag", 408, In::U8, 1, true},
    {"portnum", 409, In::U8, 1, true},
};

// Also applied over the channel's present record. Fields with no row here, such as Enable, the
// gateway, the DNS servers and the device type, go back as they are held.
constexpr InRow kModifyRows[] = {
    {"devalias", 288, In::Text, kNameWidth, false},
    {"aliaspos", 324, In::U8, 1, false},
    {"poeflag", 442, In::U8, 1, false},
    {"ip", 328, In::Text, 64, false},
    {"netmask_0", kMask, In::U8, 1, false},
    {"netmask_1", kMask + 1, In::U8, 1, false},
    {"netmask_2", kMask + 2, In::U8, 1, false},
    {"netmask_3", kMask + 3, In::U8, 1, false},
    {"port", kPort, In::U32, 4, false},
    {"protocol", 89, In::U8, 1, false},
    {"poePhyMode", 444, In::U8, 1, false},
    {"username", kUserName, In::Text, kNameWidth, false},
    {"password", kPassword, In::Secret, kNameWidth, false},
    {"Ipv6Addr", 456, In::Text, 64, true},
    {"mac", 104, In::Text, kNameWidth, true},
    {"ChnNo", 88, In::U8, 1, true},
    {"chnmax", 91, In::U8, 1, true},
};

// Applied over a block of zeros, so here a value that is left out is sent as zero or empty rather
// than kept. The Secret row likewise leaves zeros when no new password is given, which
// setCameraNetwork then fills in.
constexpr InRow kNetRows[] = {
    {"ChannelMask", 4, In::U32, 4, false},
    {"httpPort", 16, In::U32, 4, false},
    {"mediaPort", 20, In::U32, 4, false},
    {"Protocol", 24, In::U32, 4, false},
    {"Version", 28, In::U8, 1, false},
    {"netMode", 29, In::U8, 1, false},
    {"DevType", 60, In::Text, 64, false},
    {"Manufacturer", 124, In::Text, 64, false},
    {"DevVersion", 188, In::Text, 64, false},
    {"oldIPAddr", kNetOldAddress, In::Octets, 4, false},
    {"ipaddr", 316, In::Octets, 4, false},
    {"submask", 380, In::Octets, 4, false},
    {"gateway", 444, In::Octets, 4, false},
    {"macaddr", 508, In::Text, 64, false},
    {"dns1", 572, In::Octets, 4, false},
    {"dns2", 636, In::Octets, 4, false},
    {"UserName", 700, In::Text, 32, false},
    {"Password", kNetPassword, In::Secret, kNetPasswordWidth, false},
    {"Ipv6Addr", 764, In::Text, 64, true},
};

// Reads the low byte first, one byte at a time, so neither the host's byte order nor the alignment
// of p matters: 40 1F 00 00 in hex gives 8000.
uint32_t get32(const uint8_t *p)
{
    // The casts come before the shifts because a byte promotes to int, where shifting a high top
    // byte by 24 would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of get32: 520 is stored as 08 02 00 00 in hex.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Stops at the first zero byte or at the width, so a text that fills its field without a
// terminator is read whole and never past its end.
std::string textAt(const uint8_t *bytes, size_t offset, size_t width)
{
    const char *start = reinterpret_cast<const char *>(bytes + offset);
    return std::string(start, strnlen(start, width));
}

// Zeroes the field and copies at most its width: a text of the full width keeps no terminating zero.
void putText(uint8_t *bytes, size_t offset, size_t width, const std::string &text)
{
    // Without the clearing, a shorter text would leave the tail of the longer one it replaces.
    std::memset(bytes + offset, 0, width);
    std::memcpy(bytes + offset, text.data(), std::min(width, text.size()));
}

std::string dotted(const uint8_t *octets)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

// "a.b.c.d:port", the form in which bound cameras and found cameras are compared.
std::string endpoint(const uint8_t *octets, uint32_t port)
{
    return dotted(octets) + ":" + std::to_string(port);
}

// Builds one JSON object from a row table. The bytes must reach to the end of the furthest row, as
// nothing here checks the record's size.
Json::Value objectOf(const OutRow *rows, size_t count, const uint8_t *bytes)
{
    Json::Value object(Json::objectValue);
    for (const OutRow *r = rows; r != rows + count; ++r) {
        const uint8_t *at = bytes + r->offset;
        switch (r->kind) {
        case Out::U8:
            object[r->key] = int(*at);
            break;
        case Out::U32:
            object[r->key] = Json::UInt(get32(at));
            break;
        case Out::I32:
            // Answered signed, so a half with all bits set appears as -1. The uint32_t cast in
            // readDeviceType turns -1 back into the same bits.
            object[r->key] = Json::Int(int32_t(get32(at)));
            break;
        case Out::Text:
            object[r->key] = textAt(bytes, r->offset, r->width);
            break;
        case Out::Secret:
            // An empty password is answered as an empty text and not as the mask, so the page can
            // tell "none set" from "set but hidden".
            object[r->key] = textAt(bytes, r->offset, r->width).empty() ? "" : ptable::kSecretMask;
            break;
        case Out::Dotted:
            object[r->key] = dotted(at);
            break;
        case Out::Bytes:
        // Both kinds answer the array; Octets adds the numbered keys in the same pass.
        case Out::Octets: {
            Json::Value values(Json::arrayValue);
            for (int i = 0; i < r->width; ++i) {
                values.append(int(at[i]));
                if (r->kind == Out::Octets)
                    object[std::string(r->key) + "_" + std::to_string(i)] = int(at[i]);
            }
            object[r->key] = values;
            break;
        }
        }
    }
    return object;
}

// The object test comes first because isMember may not be called on an array or a plain value. A
// key holding null counts as not given.
bool given(const Json::Value &entry, const char *key)
{
    return entry.isObject() && entry.isMember(key) && !entry[key].isNull();
}

// A text value: absent or null read as "", any other non-text fails the save.
bool textOf(const Json::Value &entry, const char *key, std::string &out)
{
    // Cleared before any return, so the caller never sees the text of an earlier field.
    out.clear();
    if (!given(entry, key))
        return true;
    if (!entry[key].isString())
        return false;
    out = entry[key].asString();
    return true;
}

// Absent or null reads as 0 and succeeds; the result is false when a value is given that
// pageInteger refuses.
bool numberOf(const Json::Value &entry, const char *key, int64_t &out)
{
    out = 0;
    return !given(entry, key) || pageInteger(entry[key], out);
}

/** A secret the save writes: false when the entry keeps what the field holds (absent, null or the mask). */
bool newSecret(const Json::Value &entry, const char *key, std::string &out)
{
    // A wrong type also gives false, so a caller that must refuse it has to ask textOf as well.
    // textOf runs first so that out is set on every path.
    return textOf(entry, key, out) && given(entry, key) && out != ptable::kSecretMask;
}

// The rows of entry into bytes; false (bytes partly written) when a value has the wrong type.
bool readRows(const InRow *rows, size_t count, const Json::Value &entry, uint8_t *bytes)
{
    // False may come after some rows are already written, so callers pass a copy or a fresh block
    // and drop it on failure.
    if (!entry.isObject())
        return false;
    for (const InRow *r = rows; r != rows + count; ++r) {
        if (r->guarded && !given(entry, r->key))
            continue;
        uint8_t *at = bytes + r->offset;
        int64_t number = 0;
        std::string text;
        switch (r->kind) {
        case In::U8:
            // The number is cut to its low byte without a range check: 300 is stored as 44 and 256
            // as 0.
            if (!numberOf(entry, r->key, number))
                return false;
            *at = uint8_t(number);
            break;
        case In::U32:
            if (!numberOf(entry, r->key, number))
                return false;
            put32(at, uint32_t(number));
            break;
        case In::Text:
            if (!textOf(entry, r->key, text))
                return false;
            putText(bytes, r->offset, r->width, text);
            break;
        case In::Secret:
            // newSecret returns false both for "keep the old one" and for a value of the wrong
            // type. The second textOf call separates them: it succeeds for the first, leaving the
            // field alone, and fails the save for the second.
            if (newSecret(entry, r->key, text))
                putText(bytes, r->offset, r->width, text);
            else if (!textOf(entry, r->key, text))
                return false;
            break;
        case In::Octets: {
            // A missing key reads as null here, which is accepted and gives four zeros.
            const Json::Value &values = entry[r->key];
            if (!values.isNull() && !values.isArray())
                return false;
            // A short array is filled up with zeros and further elements are ignored: [192, 168]
            // is stored as 192.168.0.0.
            for (Json::ArrayIndex i = 0; i < r->width; ++i) {
                if (!values.isNull() && i < values.size() && !pageInteger(values[i], number))
                    return false;
                at[i] = values.isNull() || i >= values.size() ? 0 : uint8_t(number);
            }
            break;
        }
        }
    }
    return true;
}

// Four octets from key_0 .. key_3 (the first of them present); each missing one from alternate_i, else 0.
bool readOctets(const Json::Value &entry, const char *trigger, const char *prefix, const char *alternate,
                uint8_t *at)
{
    // Without the trigger key the field keeps its bytes, even if other numbered keys were sent.
    if (!given(entry, trigger))
        return true;
    // For the mask, with Netmask_0 to Netmask_3 holding 255, 255, 255, 0 and mask_2 holding 254,
    // the third octet comes from mask_2 and the others from Netmask, giving 255.255.254.0.
    for (int i = 0; i < 4; ++i) {
        // Both names are kept in variables because key below points into one of them.
        const std::string own = std::string(prefix) + "_" + std::to_string(i);
        const std::string other = std::string(alternate) + "_" + std::to_string(i);
        int64_t number = 0;
        const char *key = given(entry, own.c_str()) ? own.c_str() : other.c_str();
        if (!numberOf(entry, key, number))
            return false;
        at[i] = uint8_t(number);
    }
    return true;
}

// The first 32 channels are named by a bit, later ones by their index under a high half of all
// ones: channel 3 gives 8, channel 31 gives 0x80000000 and channel 32 gives 0xFFFF0020. The split
// is needed because shifting a 32-bit value by 32 is undefined.
uint32_t selectorOf(size_t channel)
{
    return channel < 32 ? 1u << channel : 0xFFFF0000u + uint32_t(channel);
}

// Holds the results of the last queries, and the saves work from them. QueryAll fills m_channels
// and ends in GetAll, which rebuilds m_bound; QueryAll2 fills m_found and leaves out what m_bound
// names. The channels must therefore be queried before a search can filter bound cameras, and
// before a save can address a channel. The saves for add, modify and delete edit a copy of
// m_channels and share sendChannels as their last step.
class IPCSet : public CParamBase
{
public:
    IPCSet() : m_channels(kRecordSize), m_found(kSearchSize) {}

    std::string QueryAll(bool /*defaults*/) override
    {
        // The callback appends, so records of an earlier query would otherwise stay in front and
        // shift the channel indexes.
        m_channels.clear();
        // Kept in a variable because the parameter block holds only a pointer to its data during
        // the call.
        const ChannelRequest request = allChannelsRequest();
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.req_param = request.data();
        block.list_param_size = kRecordSize;
        block.list_callback = ElementList::appendCallback;
        block.user_param = &m_channels;
        // An empty result means the query went through; any other text is itself the answer for
        // the page.
        const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
        if (refused == kErr)
            return kErr;
        if (!refused.empty())
            return refused;
        return GetAll();
    }

    // Answers from the records held, without asking the device, and rebuilds the set of bound
    // endpoints on the way.
    std::string GetAll() override
    {
        m_bound.clear();
        Json::Value all(Json::arrayValue);
        for (size_t i = 0; i < m_channels.count(); ++i) {
            const uint8_t *r = m_channels.at(i);
            Json::Value object = objectOf(kChannelRows, std::size(kChannelRows), r);
            // The position in the list is the channel's index, the same number channelOf checks
            // when a save sends it as "boundchannel" or "deleteindex".
            object["ch"] = Json::Int(i);
            all.append(object);
            // A disabled channel may still hold an address, but it does not count as bound, so its
            // camera stays visible in the search.
            if (r[kEnable])
                m_bound.insert(endpoint(r + kAddress, get32(r + kPort)));
        }
        return writePageText(all);
    }

    // Searches the network and answers the cameras that are not bound yet. The filter is as old as
    // the last GetAll: a camera added since then is still listed until the channels are read
    // again.
    std::string QueryAll2() override
    {
        m_found.clear();
        // The device is pointed at the login's user key but sent no body: none it knows reads one.
        const uint32_t userKey = loginKey();
        KXNetQueryTemporaryParamParam block{};
        block.main_type = kSearchMain;
        block.sub_type = 0;
        block.req_param = &userKey;
        block.req_param_size = 0;
        block.list_param_size = kSearchSize;
        block.list_callback = ElementList::appendCallback;
        block.user_param = &m_found;
        // A refused search is an empty one: the page lists no camera rather than an error.
        if (KXNetQueryTemporaryParam(net(), &block) == KXNET_FAILED)
            return kErr;
        Json::Value found(Json::arrayValue);
        // A device that found nothing answers one record of address 0.x.x.x.
        if (m_found.count() == 1 && m_found.at(0)[kFoundAddress] == 0)
            return writePageText(found);
        for (size_t i = 0; i < m_found.count(); ++i) {
            const uint8_t *r = m_found.at(i);
            if (m_bound.count(endpoint(r + kFoundAddress, get32(r + kFoundPort))) ||
                std::memcmp(r + kFoundKind, "NVR", 3) == 0)
                continue;
            found.append(objectOf(kSearchRows, std::size(kSearchRows), r));
        }
        return writePageText(found);
    }

    // The "type" number picks the action: 0 adds, 1 modifies, 2 deletes and 3 changes a camera's
    // own network settings. Add and delete take an array in "data", the other two a single object.
    int SaveAll(const std::string &text) override
    {
        Json::Value in;
        if (!parsePageText(text, in) || !in.isObject())
            return kSaveFailed;
        // No case takes -1, so a type that is never filled in ends in the refusal.
        int64_t type = -1;
        if (!pageMember(in, "type", type))
            return kSaveFailed;
        // A missing "data" becomes null here, which each of the four handlers refuses.
        const Json::Value data = in["data"];
        switch (type) {
        case 0:
            return addCameras(data);
        case 1:
            return modifyCamera(data);
        case 2:
            return deleteCameras(data);
        case 3:
            return setCameraNetwork(data);
        default:
            return kSaveFailed;
        }
    }

private:
    // The user key of the present login, or 0 when the device information cannot be read.
    uint32_t loginKey() const
    {
        DevInfoBlock info{};
        return KXNetGetDevInfo(net(), info.data(), uint32_t(info.size())) ? loginValue(info, "UserKey") : 0;
    }

    // A channel index named by the page; false for one outside the records held.
    bool channelOf(const Json::Value &entry, const char *key, size_t &out) const
    {
        // The limit is the number of records from the last channel query, so before any query
        // there is no valid index and the save is refused.
        int64_t index = -1;
        if (!entry.isObject() || !entry.isMember(key) || !pageMember(entry, key, index) || index < 0 ||
            uint64_t(index) >= m_channels.count())
            return false;
        out = size_t(index);
        return true;
    }

    // The found camera at ip (its dotted address) and port; null when the last search had none.
    const uint8_t *foundCamera(const std::string &ip, uint32_t port) const
    {
        // The comparison is on text, so ip must be written as dotted() writes it, without leading
        // zeros. The pointer returned leads into m_found and must not be kept across another
        // search.
        for (size_t i = 0; i < m_found.count(); ++i) {
            const uint8_t *r = m_found.at(i);
            if (dotted(r + kFoundAddress) == ip && get32(r + kFoundPort) == port)
                return r;
        }
        return nullptr;
    }

    // Every entry is checked before any record changes, so a refused save leaves the page as it was; the
    // records held change only when the device took them.
    int addCameras(const Json::Value &data)
    {
        if (!data.isArray() || data.empty() || data.size() > m_channels.count())
            return kSaveFailed;
        // Two lists are needed: edited is the whole page as it will be after the save, while send
        // holds just the records that go to the device.
        ElementList edited = m_channels;
        ElementList send(kRecordSize);
        for (const Json::Value &entry : data) {
            size_t channel = 0;
            if (!channelOf(entry, "boundchannel", channel))
                return kSaveFailed;
            // Points into the copy, so two entries naming the same channel build on each other,
            // the later one on top.
            uint8_t *r = edited.at(channel);
            std::string password;
            // Decided from the entry itself, because after readRows the record no longer shows
            // whether its password is new or the channel's old one.
            const bool ownPassword = newSecret(entry, "password", password);
            // These steps stop at the first failure and may leave r half written, which does no
            // harm as edited is then dropped.
            if (!readRows(kAddRows, std::size(kAddRows), entry, r) ||
                !readOctets(entry, "Dns1_0", "Dns1", "Dns1", r + kDns1) ||
                !readOctets(entry, "Dns2_0", "Dns2", "Dns2", r + kDns2) ||
                // The search answers the mask as "Netmask_n"; "mask_n" takes precedence when sent.
                !readOctets(entry, "Netmask_0", "mask", "Netmask", r + kMask) ||
                !readOctets(entry, "GateWay_0", "GateWay", "GateWay", r + kGateway) ||
                !readDeviceType(entry, r) || !readChannelBits(entry, r))
                return kSaveFailed;
            // An added camera is switched on unless the page sends Enable itself.
            int64_t enable = 1;
            if (given(entry, "Enable") && !pageInteger(entry["Enable"], enable))
                return kSaveFailed;
            r[kEnable] = uint8_t(enable);
            // A camera from the search keeps the password it reported, which the page only saw masked.
            if (!ownPassword) {
                // Looks up the address text and port that readRows has just stored, so it must
                // come after it. If the search has no such camera, the password the channel
                // already held stays in the record.
                const uint8_t *camera = foundCamera(textAt(r, 328, 64), get32(r + kPort));
                if (camera)
                    std::memcpy(r + kPassword, camera + kFoundPassword, kNameWidth);
            }
            put32(r, kRecordSize);
            // The records in send are packed together, so their position no longer tells the
            // channel; the selector does. For a save of channel 5 alone, record 0 carries 1 << 5 =
            // 32.
            put32(r + kSelector, selectorOf(channel));
            send.append(r);
        }
        return sendChannels(send, edited);
    }

    // Takes one object for one channel. A masked password here keeps the channel's own, and the
    // search results are not consulted.
    int modifyCamera(const Json::Value &data)
    {
        size_t channel = 0;
        if (!channelOf(data, "boundchannel", channel))
            return kSaveFailed;
        ElementList edited = m_channels;
        uint8_t *r = edited.at(channel);
        if (!readRows(kModifyRows, std::size(kModifyRows), data, r))
            return kSaveFailed;
        put32(r, kRecordSize);
        put32(r + kSelector, selectorOf(channel));
        ElementList send(kRecordSize);
        send.append(r);
        return sendChannels(send, edited);
    }

    // Unbinding clears nothing but the enable byte. The address, names and password stay in the
    // record, and its length and selector go back as they are held.
    int deleteCameras(const Json::Value &data)
    {
        if (!data.isArray() || data.empty())
            return kSaveFailed;
        ElementList edited = m_channels;
        ElementList send(kRecordSize);
        // Entries beyond the number of channels are ignored here, whereas addCameras refuses such
        // a list.
        for (Json::ArrayIndex i = 0; i < data.size() && i < m_channels.count(); ++i) {
            size_t channel = 0;
            if (!channelOf(data[i], "deleteindex", channel))
                return kSaveFailed;
            uint8_t *r = edited.at(channel);
            r[kEnable] = 0;
            send.append(r);
        }
        return sendChannels(send, edited);
    }

    // Sends one camera's settings under 848. The lists held are not changed, so a new address
    // shows up only after another query.
    int setCameraNetwork(const Json::Value &data)
    {
        std::vector<uint8_t> block(kNetSize, 0);
        put32(block.data(), kNetSize);
        if (!readRows(kNetRows, std::size(kNetRows), data, block.data()))
            return kSaveFailed;
        // The two halves of the device type go to offsets 8 and 12, between the ChannelMask and
        // httpPort rows of the table.
        int64_t low = 0, high = 0;
        if (!numberOf(data, "DevTypeULL_Low", low) || !numberOf(data, "DevTypeULL_High", high))
            return kSaveFailed;
        put32(block.data() + 8, uint32_t(low));
        put32(block.data() + 12, uint32_t(high));
        std::string password;
        // Runs after readRows because heldPassword reads the channel and the old address from the
        // finished block. With no held password to be found, the text is empty and the field stays
        // zero.
        if (!newSecret(data, "Password", password))
            putText(block.data(), kNetPassword, kNetPasswordWidth, heldPassword(block.data()));
        KXNetSetParamParam set{};
        set.type = kNetNumber;
        set.list_param = block.data();
        set.list_param_count = 1;
        return setStatusResult(KXNetSetParam(net(), &set));
    }

    // The password the client holds for the camera a network block names: its channel's, else the one the
    // search found at its present address.
    std::string heldPassword(const uint8_t *block) const
    {
        // The word is taken as a plain index into the channel records: 3 means the fourth record.
        // A value at or past their count falls through to the search results.
        const uint32_t channel = get32(block + 4);
        if (channel < m_channels.count())
            return textAt(m_channels.at(channel), kPassword, kNameWidth);
        // Compares the address without a port; if several found cameras share it, the first one is
        // used.
        const std::string address = dotted(block + kNetOldAddress);
        for (size_t i = 0; i < m_found.count(); ++i)
            if (dotted(m_found.at(i) + kFoundAddress) == address)
                return textAt(m_found.at(i), kFoundPassword, kNameWidth);
        return std::string();
    }

    static bool readDeviceType(const Json::Value &entry, uint8_t *r)
    {
        // The two halves form one value, so a single half is ignored and the record keeps the type
        // it had.
        if (!given(entry, "DevTypeULLhi") || !given(entry, "DevTypeULLlo"))
            return true;
        int64_t low = 0, high = 0;
        if (!pageInteger(entry["DevTypeULLlo"], low) || !pageInteger(entry["DevTypeULLhi"], high))
            return false;
        put32(r + kDevType, uint32_t(low));
        put32(r + kDevType + 4, uint32_t(high));
        return true;
    }

    static bool readChannelBits(const Json::Value &entry, uint8_t *r)
    {
        if (!given(entry, "MulChannel"))
            return true;
        const Json::Value &bits = entry["MulChannel"];
        if (!bits.isArray())
            return false;
        // Writes eight bytes whatever the array's length: [1, 1] gives 1, 1 and six zeros, and
        // elements after the eighth are ignored. Without the key, the bytes held are left alone.
        for (Json::ArrayIndex i = 0; i < 8; ++i) {
            int64_t value = 0;
            if (i < bits.size() && !pageInteger(bits[i], value))
                return false;
            r[kMulChannel + i] = uint8_t(value);
        }
        return true;
    }

    // Sends the changed records and takes over edited once the device has accepted them. It moves
    // from edited, so a caller must not use that list afterwards. m_bound is left as it is until
    // the next GetAll.
    int sendChannels(ElementList &send, ElementList &edited)
    {
        // Reached with nothing to send when a deletion comes while no channels are held, as its
        // loop then never runs.
        if (send.count() == 0)
            return kSaveFailed;
        KXNetSetParamParam set{};
        set.type = kMessage;
        set.list_param = send.data();
        set.list_param_count = uint32_t(send.count());
        const int result = setStatusResult(KXNetSetParam(net(), &set));
        if (result == kSaveOk)
            m_channels = std::move(edited);
        return result;
    }

    // Position i is channel i, so records must not be reordered or removed.
    ElementList m_channels;
    // Holds the search records as they came, including their passwords, which is where addCameras
    // and heldPassword get what the page saw masked.
    ElementList m_found;
    std::set<std::string> m_bound; // "a.b.c.d:port" of the enabled channels at the last GetAll
};

} // namespace

KX_PARAM_PAGE(kMessage, IPCSet)

} // namespace kxwrap
