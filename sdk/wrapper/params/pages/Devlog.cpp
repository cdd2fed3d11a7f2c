// Message 160608: the device's own log between two date-times, by main type and sub-type, as JSON. Reached
// through a query of type 900 whose data is the search; it has no save.
#include "ParamPageTable.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kxwrap {
namespace {

// The furthest field entryOf reads is the 16-byte address at offset 48, which ends exactly here.
constexpr size_t kRecordBytes = 64;

// Low byte first, whatever the host's byte order: E8 07 gives 0x07E8, 2024.
uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t get32(const uint8_t *p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit once shifted by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed date-time (reserved, second, minute, hour, day, month, u16 year) as text.
std::string timeText(const uint8_t *p)
{
    // Bytes are printed unchecked; even 65535 and 255 in every place make 25 characters, so
    // nothing is cut.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", get16(p + 6), p[5], p[4], p[3], p[2],
                  p[1]);
    return text;
}

// A text field of the record: up to its first zero byte, never past the field.
std::string textAt(const uint8_t *record, size_t offset, size_t width)
{
    const char *start = reinterpret_cast<const char *>(record + offset);
    return std::string(start, strnlen(start, width));
}

// The suffix picks one end of the search: "1" reads "second1" to "year1" as its begin, "2" the
// same keys as its end. A missing or non-integer member counts as 0.
KXNetLogTime logTime(const Json::Value &request, const char *suffix)
{
    auto field = [&](const char *name) {
        const Json::Value &v = request[std::string(name) + suffix];
        return v.isIntegral() ? v.asLargestUInt() : 0;
    };
    KXNetLogTime t{};
    t.second = uint8_t(field("second"));
    t.minute = uint8_t(field("minute"));
    t.hour = uint8_t(field("hour"));
    t.day = uint8_t(field("day"));
    t.month = uint8_t(field("month"));
    t.year = uint16_t(field("year"));
    return t;
}

// Signed, so that -1 can be passed on: the caller's casts turn it into 0xFFFFFFFF for the main
// type and 0xFFFF for the sub-type.
int64_t signedOf(const Json::Value &v)
{
    return v.isIntegral() ? v.asLargestInt() : 0;
}

// A query runs in two steps: onAnswer copies the raw records into the members, then QueryAll turns
// them into JSON through entryOf.
class Devlog : public CParamBase
{
public:
    // Answers kErr for a request that is not a JSON object or a failed query, and plain "suc" when
    // the query succeeds but no record came.
    std::string QueryAll(const std::string &request) override
    {
        Json::Value parsed;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (request.empty() ||
            !reader->parse(request.data(), request.data() + request.size(), &parsed, &errors) ||
            !parsed.isObject())
            return kErr;
        KXNetLogCondition condition{};
        condition.begin = logTime(parsed, "1");
        condition.end = logTime(parsed, "2");
        condition.main_type = uint32_t(int32_t(signedOf(parsed["MainType"])));
        condition.sub_type = uint16_t(signedOf(parsed["SubType"]));
        // Cleared first, because onAnswer may return without storing anything and the previous
        // search's records would then be answered again.
        m_count = 0;
        m_size = 0;
        m_records.clear();
        // The records are read as soon as KXNetQueryLog returns, so the callback must have run by
        // then; condition and this only need to last that long.
        KXNetQueryLogParam block{&condition, this, &Devlog::onAnswer};
        if (KXNetQueryLog(net(), &block) != KXNET_OK)
            return kErr;
        if (m_records.empty())
            return "suc";
        m_element = Json::Value();
        for (uint32_t i = 0; i < m_count; ++i)
            m_element["logArr"].append(entryOf(i));
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        return Json::writeString(writer, m_element) + "\n";
    }

private:
    // {u32 count, u32 size, count records}; only the records that are there are kept.
    static void onAnswer(const void *data, uint32_t size, void *user)
    {
        if (!data || !user || size < 8)
            return;
        auto *self = static_cast<Devlog *>(user);
        const auto *p = static_cast<const uint8_t *>(data);
        uint32_t count = get32(p), recordSize = get32(p + 4);
        if (recordSize == 0)
            return;
        // The announced count is cut to the whole records that fit: 136 bytes with 64-byte records
        // hold (136 - 8) / 64 = 2, even if 5 are announced.
        count = uint32_t(std::min<uint64_t>(count, (size - 8) / recordSize));
        self->m_count = count;
        self->m_size = recordSize;
        self->m_records.assign(p + 8, p + 8 + size_t(count) * recordSize);
    }

    Json::Value entryOf(uint32_t i) const
    {
        uint8_t r[kRecordBytes] = {};
        // Steps by the device's record size but copies at most 64 bytes: a shorter record reads as
        // zeros past its end, a longer one loses its tail.
        std::memcpy(r, m_records.data() + size_t(i) * m_size, std::min<size_t>(m_size, kRecordBytes));
        Json::Value entry(Json::objectValue);
        entry["time"] = timeText(r);
        entry["Operation"] = get16(r + 12);
        entry["MainType"] = r[9];
        entry["Level"] = r[8];
        Json::Value info(Json::objectValue);
        // The main type decides how bytes 16 to 63 are divided; an unknown type gets only the text
        // set after the switch.
        switch (r[9]) {
        case 0:
            info["UserName"] = textAt(r, 16, 12);
            info["TimeSrc"] = timeText(r + 28);
            info["TimeDst"] = timeText(r + 36);
            info["IPaddr"] = textAt(r, 44, 20);
            break;
        case 1:
            info["UserName"] = textAt(r, 16, 16);
            info["IPaddr"] = textAt(r, 32, 32);
            break;
        case 2:
            info["ChnID"] = get32(r + 16);
            info["Record"] = r[20];
            break;
        case 3:
            info["UserName"] = textAt(r, 16, 12);
            info["DstUser"] = textAt(r, 28, 12);
            info["IPaddr"] = textAt(r, 40, 24);
            break;
        case 4:
            info["UserName"] = textAt(r, 16, 16);
            info["StartTime"] = timeText(r + 32);
            info["EndTime"] = timeText(r + 40);
            info["IPaddr"] = textAt(r, 48, 16);
            break;
        case 5:
            info["UserName"] = textAt(r, 16, 12);
            info["HddID"] = get32(r + 28);
            // 15 bytes, not 16: byte 47 is the result, read as signed, so 0xFF gives -1.
            info["SeriorNo"] = textAt(r, 32, 15);
            info["Result"] = int(int8_t(r[47]));
            info["IPaddr"] = textAt(r, 48, 16);
            break;
        case 6:
            info["UserName"] = textAt(r, 16, 16);
            info["Record"] = r[32];
            info["IPaddr"] = textAt(r, 48, 16);
            break;
        default:
            break;
        }
        info["MaxSize"] = textAt(r, 16, 48);
        entry["LogInfo"] = info;
        return entry;
    }

    // m_records always holds exactly m_count * m_size bytes, which entryOf relies on for its
    // offsets.
    uint32_t m_count = 0;
    uint32_t m_size = 0;
    std::vector<uint8_t> m_records;
};

} // namespace

KX_PARAM_PAGE(160608, Devlog)

} // namespace kxwrap
