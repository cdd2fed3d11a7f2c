// Message 508: the colour settings of every channel (two colour sets and the sunrise and sunset times that
// divide the day between them). The live colour controls read and change one channel, the device web
// pages all of them.
#include "LoginAnswer.h"
#include "ParamPageTable.h"

#include <kxplay.h>

#include <cstring>

namespace kxwrap {
namespace {

constexpr uint32_t kMessage = 508;
constexpr uint32_t kElementSize = 96;

// Byte offsets in the 96-byte colour element.
enum : size_t
{
    kSize = 0,
    kSelector = 4,
    kChroma = 8,
    kBrightness = 9,
    kContrast = 10,
    kSaturation = 11,
    kRestore = 12,
    kSharpness = 13,
    kModeWord = 14,
    kGamma = 16,
    kChroma2 = 17,
    kBrightness2 = 18,
    kContrast2 = 19,
    kSaturation2 = 20,
    kSharpness2 = 21,
    kSunRise = 88,
    kSunSet = 92
};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The byte keys both directions share: key, offset.
struct ByteKey
{
    const char *key;
    size_t offset;
};
const ByteKey kAllKeys[] = {{"Chroma", kChroma},           {"Brightness", kBrightness},   {"contrast", kContrast},
                            {"saturation", kSaturation},   {"Sharpness", kSharpness},     {"Gamma", kGamma},
                            {"Chroma2", kChroma2},         {"Brightness2", kBrightness2}, {"contrast2", kContrast2},
                            {"saturation2", kSaturation2}, {"Sharpness2", kSharpness2}};

// SaveOne's setting numbers and the byte each changes.
struct Setting
{
    int number;
    const char *key;
    size_t offset;
};
const Setting kSettings[] = {{1, "Brightness", kBrightness}, {2, "contrast", kContrast},   {3, "saturation", kSaturation},
                             {4, "Chroma", kChroma},         {7, "Sharpness", kSharpness}, {9, "Gamma", kGamma},
                             {10, "ColorBright2", kBrightness2}, {11, "contrast2", kContrast2},
                             {12, "saturation2", kSaturation2},  {13, "Chroma2", kChroma2},
                             {14, "Sharpness2", kSharpness2}};
constexpr int kSettingVolume = 5;
constexpr int kSettingRestore = 6;
constexpr int kSettingBalancing = 8;

Json::Value timeOf(const uint8_t *p)
{
    Json::Value t(Json::objectValue);
    t["Hour"] = int(p[0]);
    t["Minute"] = int(p[1]);
    t["Second"] = int(p[2]);
    return t;
}

// Hour and minute of the object under key into p; missing ones read as 0.
bool readTime(const Json::Value &entry, const char *key, uint8_t *p)
{
    const Json::Value *t = entry.isObject() ? entry.find(key, key + std::strlen(key)) : nullptr;
    const Json::Value none;
    int64_t hour = 0, minute = 0;
    if (!pageMember(t ? *t : none, "Hour", hour) || !pageMember(t ? *t : none, "Minute", minute))
        return false;
    p[0] = uint8_t(hour);
    p[1] = uint8_t(minute);
    return true;
}

class VideoSet : public CParamBase
{
public:
    std::string QueryAll(bool defaults) override
    {
        m_list.clear();
        const ChannelRequest request = allChannelsRequest();
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.req_param = request.data();
        block.list_param_size = kElementSize;
        block.list_callback = ElementList::appendCallback;
        block.user_param = &m_list;
        if (defaults) {
            if (KXNetQueryDefaultParam(net(), &block, 217) == KXNET_FAILED)
                return kErr;
        } else {
            const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
            if (!refused.empty())
                return refused;
        }
        Json::Value all(Json::arrayValue);
        for (size_t i = 0; i < m_list.count(); ++i) {
            const uint8_t *e = m_list.at(i);
            m_element = Json::Value(Json::objectValue);
            for (const ByteKey &k : kAllKeys)
                m_element[k.key] = int(e[k.offset]);
            const uint16_t word = le16(e + kModeWord);
            m_element["DisplayRule"] = (word >> 2) & 0xF;
            m_element["ShowDefault"] = (word >> 6) & 1;
            m_element["SunRiseTime"] = timeOf(e + kSunRise);
            m_element["SunSetTime"] = timeOf(e + kSunSet);
            all.append(m_element);
        }
        return writePageText(all);
    }

    std::string QueryOne(int channel) override
    {
        ChannelRequest request;
        if (!oneChannelRequest(channel, request))
            return kErr;
        std::memset(m_one, 0, sizeof m_one);
        put32(m_one + kSize, kElementSize);
        m_oneChannel = -1;
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.req_param = request.data();
        block.list_param_size = kElementSize;
        block.list_callback = copyOne;
        block.user_param = m_one;
        const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
        if (!refused.empty())
            return refused;
        m_oneChannel = channel;
        const uint16_t word = le16(m_one + kModeWord);
        m_element = Json::Value(Json::objectValue);
        m_element["Chroma"] = int(m_one[kChroma]);
        m_element["Brightness"] = int(m_one[kBrightness]);
        m_element["contrast"] = int(m_one[kContrast]);
        m_element["saturation"] = int(m_one[kSaturation]);
        m_element["Sharpness"] = int(m_one[kSharpness]);
        m_element["Gamma"] = int(m_one[kGamma]);
        m_element["ColorMode"] = word & 3;
        m_element["DisplayRule"] = (word >> 2) & 0xF;
        m_element["ShowDefault"] = (word >> 6) & 1;
        m_element["sound"] = KXPlayGetPlayVolume();
        return writePageText(m_element);
    }

    int SaveAll(const std::string &data) override
    {
        Json::Value entries;
        if (data == "null" || !parsePageText(data, entries) || !entries.isArray() || m_list.count() == 0)
            return kSaveFailed;
        // Entries past the elements of the last query have nowhere to go.
        const size_t n = std::min<size_t>(entries.size(), m_list.count());
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            const Json::Value &entry = entries[i];
            uint8_t *e = m_list.at(i);
            uint8_t changed[kElementSize];
            std::memcpy(changed, e, kElementSize);
            for (const ByteKey &k : kAllKeys) {
                int64_t v = 0;
                if (!pageMember(entry, k.key, v))
                    return kSaveFailed;
                changed[k.offset] = uint8_t(v);
            }
            if (!readTime(entry, "SunRiseTime", changed + kSunRise) || !readTime(entry, "SunSetTime", changed + kSunSet))
                return kSaveFailed;
            put32(changed + kSize, kElementSize);
            std::memcpy(e, changed, kElementSize);
        }
        KXNetSetParamParam block{};
        block.type = kMessage;
        block.list_param = m_list.data();
        block.list_param_count = uint32_t(m_list.count());
        return setStatusResult(KXNetSetParam(net(), &block));
    }

    int SaveOne(int channel, const std::string &data) override
    {
        Json::Value request;
        int64_t setting = 0;
        if (data == "null" || !parsePageText(data, request) || !pageMember(request, "key", setting))
            return kSaveFailed;
        // The element sent keeps every field it does not change, so it must be this channel's own.
        if (m_oneChannel != channel) {
            const std::string read = QueryOne(channel);
            if (read == kNoRight)
                return kSaveNoRight;
            if (m_oneChannel != channel)
                return kSaveFailed;
        }
        uint8_t e[kElementSize];
        std::memcpy(e, m_one, kElementSize);
        put32(e + kSize, kElementSize);
        e[kRestore] = setting == kSettingRestore ? 1 : 0;
        for (const Setting &s : kSettings) {
            if (s.number != setting)
                continue;
            int64_t v = 0;
            if (!pageMember(request, s.key, v))
                return kSaveFailed;
            e[s.offset] = uint8_t(v);
        }
        int64_t v = 0;
        if (setting == kSettingBalancing) {
            if (!pageMember(request, "LoadBalancing", v))
                return kSaveFailed;
            const uint16_t word = uint16_t((le16(e + kModeWord) & ~0x0300u) | ((uint32_t(v) & 3u) << 8));
            e[kModeWord] = uint8_t(word);
            e[kModeWord + 1] = uint8_t(word >> 8);
        }
        if (setting == kSettingVolume) {
            // The volume goes under the key the query reports it by.
            if (!pageMember(request, "sound", v))
                return kSaveFailed;
            KXPlaySetPlayVolume(int(v));
        }
        if (!readTime(request, "SunRiseTime", e + kSunRise) || !readTime(request, "SunSetTime", e + kSunSet))
            return kSaveFailed;
        put32(e + kSelector, channel < 32 ? 1u << channel : 0xFFFF0000u + uint32_t(channel));
        std::memcpy(m_one, e, kElementSize);
        KXNetSetParamParam block{};
        block.type = kMessage;
        block.list_param = m_one;
        block.list_param_count = 1;
        return setStatusResult(KXNetSetParam(net(), &block));
    }

private:
    static void copyOne(const void *element, void *user)
    {
        if (element && user)
            std::memcpy(user, element, kElementSize);
    }

    ElementList m_list{kElementSize};
    uint8_t m_one[kElementSize] = {};
    int m_oneChannel = -1; // the channel m_one holds, -1 none
};

} // namespace

KX_PARAM_PAGE(508, VideoSet)

} // namespace kxwrap
