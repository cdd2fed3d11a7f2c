// Message 715: the live controls of a channel (live audio, flood light, siren, flashing light, line-out
// volume). The live view reads one channel, switches its light or siren and writes that channel back; the
// device web pages read every channel. There is no save of all channels.
#include "ParamPageTable.h"

#include <cstring>

namespace kxwrap {
namespace {

constexpr uint32_t kMessage = 715;
constexpr uint32_t kElementSize = 64;

// Byte offsets in the 64-byte element.
enum : size_t
{
    kSize = 0,
    kSelector = 4,
    kIntCrossSwitch = 8,
    kPreviewAudioEnable = 12,
    kFloodLightMode = 13,
    kFloodLightValue = 14,
    kAudioAlarmSwitch = 15,
    kFlashLight = 16,
    kLineOutVolume = 17,
    kFlashFrequency = 18,
    kOperBtn = 22,
    kSnapFlag = 23
};

struct ByteKey
{
    const char *key;
    size_t offset;
};
// Queried bytes; the save writes all but the first, a missing key as 0.
const ByteKey kQueried[] = {{"PreviewAudioEnable", kPreviewAudioEnable},
                            {"FloodLightMode", kFloodLightMode},
                            {"FloodLightValue", kFloodLightValue},
                            {"AudioAlarmSwitch", kAudioAlarmSwitch},
                            {"FlashLight", kFlashLight},
                            {"LineOutVolume", kLineOutVolume},
                            {"FlashFrequency", kFlashFrequency}};
const ByteKey kSaved[] = {{"FloodLightMode", kFloodLightMode},
                          {"FloodLightValue", kFloodLightValue},
                          {"AudioAlarmSwitch", kAudioAlarmSwitch},
                          {"FlashLight", kFlashLight},
                          {"LineOutVolume", kLineOutVolume}};
// Saved only when present and not null; otherwise the queried byte stays.
const ByteKey kGuarded[] = {
    {"FlashFrequency", kFlashFrequency}, {"OperBtn", kOperBtn}, {"SnapFlag", kSnapFlag}};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Json::Value objectOf(const uint8_t *e, int channel)
{
    Json::Value o(Json::objectValue);
    o["chn"] = channel;
    o["IntCrossSwitch"] = Json::UInt(get32(e + kIntCrossSwitch));
    for (const ByteKey &k : kQueried)
        o[k.key] = int(e[k.offset]);
    return o;
}

bool presentNotNull(const Json::Value &object, const char *key)
{
    const Json::Value *member = object.find(key, key + std::strlen(key));
    return member && !member->isNull();
}

class LiveParam : public CParamBase
{
public:
    std::string QueryAll(const std::string & /*request*/) override
    {
        m_list.clear();
        const ChannelRequest request = allChannelsRequest();
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.req_param = request.data();
        block.list_param_size = kElementSize;
        block.list_callback = ElementList::appendCallback;
        block.user_param = &m_list;
        const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
        if (!refused.empty())
            return refused;
        Json::Value all(Json::arrayValue);
        for (size_t i = 0; i < m_list.count(); ++i)
            all.append(objectOf(m_list.at(i), int(i)));
        return writePageText(all);
    }

    std::string QueryOne(int channel) override
    {
        ChannelRequest request;
        if (!oneChannelRequest(channel, request))
            return kErr;
        std::memset(m_one.bytes, 0, sizeof m_one.bytes);
        m_one.delivered = false;
        m_oneChannel = -1;
        KXNetQueryParamParam block{};
        block.type = kMessage;
        block.req_param = request.data();
        block.list_param_size = kElementSize;
        block.list_callback = copyOne;
        block.user_param = &m_one;
        const std::string refused = queryStatusAnswer(KXNetQueryParam(net(), &block));
        if (!refused.empty())
            return refused;
        // An answer without the element says nothing about the channel; zeros would pass for its settings.
        if (!m_one.delivered)
            return kErr;
        m_oneChannel = channel;
        m_element = objectOf(m_one.bytes, channel);
        return writePageText(m_element);
    }

    int SaveOne(int channel, const std::string &data) override
    {
        Json::Value in;
        if (data == "null" || !parsePageText(data, in) || !in.isObject())
            return kSaveFailed;
        // The bytes no key covers go back as the device sent them, so they must be this channel's own and
        // not those of the channel queried last.
        if (m_oneChannel != channel) {
            if (QueryOne(channel) == kNoRight)
                return kSaveNoRight;
            if (m_oneChannel != channel)
                return kSaveFailed;
        }
        uint8_t e[kElementSize];
        std::memcpy(e, m_one.bytes, kElementSize);
        put32(e + kSize, kElementSize);
        put32(e + kSelector, channel < 32 ? 1u << channel : 0xFFFF0000u + uint32_t(channel));
        int64_t v = 0;
        if (!pageMember(in, "IntCrossSwitch", v))
            return kSaveFailed;
        put32(e + kIntCrossSwitch, uint32_t(v));
        for (const ByteKey &k : kSaved) {
            if (!pageMember(in, k.key, v))
                return kSaveFailed;
            e[k.offset] = uint8_t(v);
        }
        for (const ByteKey &k : kGuarded) {
            if (!presentNotNull(in, k.key))
                continue;
            if (!pageMember(in, k.key, v))
                return kSaveFailed;
            e[k.offset] = uint8_t(v);
        }
        std::memcpy(m_one.bytes, e, kElementSize);
        KXNetSetParamParam block{};
        block.type = kMessage;
        block.list_param = m_one.bytes;
        block.list_param_count = 1;
        return setStatusResult(KXNetSetParam(net(), &block));
    }

private:
    struct One
    {
        uint8_t bytes[kElementSize];
        bool delivered;
    };

    // Each delivered element overwrites the one before: the last one wins.
    static void copyOne(const void *element, void *user)
    {
        if (!element || !user)
            return;
        One *one = static_cast<One *>(user);
        std::memcpy(one->bytes, element, kElementSize);
        one->delivered = true;
    }

    ElementList m_list{kElementSize};
    One m_one{};
    int m_oneChannel = -1; // the channel m_one holds, -1 none
};

} // namespace

KX_PARAM_PAGE(715, LiveParam)

} // namespace kxwrap
