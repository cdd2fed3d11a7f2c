/*
 * Turns the bytes of three device reports into the JSON the web pages read. toPageData picks a
 * converter by report type and device, and the converter copies the payload into a zero-filled
 * Record of fixed size before it reads fields at fixed offsets. A channel report is first cut into
 * records by the length in its first word, and each record then goes through channel. Nothing is
 * shared between calls, so a result depends on the arguments alone.
 */
#include "KXWebReports.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace KXWebReports {
namespace {

// A zeroed copy of the report in a record of its layout's size: a short payload leaves zeros, a long one is
// cut. Reads stay within the record's layout.
class Record
{
public:
    // Copies at most size bytes, so 20 bytes given to a 36-byte record fill offsets 0 to 19 and
    // leave 20 to 35 at zero. The offsets passed to the readers below are not checked: each must
    // lie inside size.
    Record(std::size_t size, const void *data, std::size_t length) : m_bytes(size, 0)
    {
        // memcpy must not be given a null pointer, even for zero bytes.
        if (data)
            std::memcpy(m_bytes.data(), data, std::min(length, size));
    }
    std::uint8_t u8(std::size_t at) const { return m_bytes[at]; }
    // The byte 0xFF reads as -1 here and as 255 through u8.
    int i8(std::size_t at) const { return static_cast<std::int8_t>(m_bytes[at]); }
    // Builds the number from its lowest byte up, whatever the host's byte order: 63 02 00 00 gives
    // 0x263, which is 611.
    std::uint32_t u32(std::size_t at) const
    {
        return std::uint32_t(m_bytes[at]) | std::uint32_t(m_bytes[at + 1]) << 8 |
               std::uint32_t(m_bytes[at + 2]) << 16 | std::uint32_t(m_bytes[at + 3]) << 24;
    }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    QString dateTime(std::size_t at) const
    {
        // The year takes two bytes, low one first, and the other five fields one byte each: E8 07
        // 05 09 0E 1E 00 becomes "2024-05-09-14-30-00".
        const unsigned year = unsigned(m_bytes[at]) | unsigned(m_bytes[at + 1]) << 8;
        return QString::asprintf("%04u-%02u-%02u-%02u-%02u-%02u", year, unsigned(u8(at + 2)),
                                 unsigned(u8(at + 3)), unsigned(u8(at + 4)), unsigned(u8(at + 5)),
                                 unsigned(u8(at + 6)));
    }
    QString text(std::size_t at, std::size_t size) const
    {
        const char *begin = reinterpret_cast<const char *>(m_bytes.data() + at);
        // strnlen stops at size, so a text that fills its field without a zero byte does not run
        // into the next field.
        return QString::fromUtf8(begin, int(strnlen(begin, size)));
    }
    QJsonArray u8Array(std::size_t at, std::size_t count, std::size_t padTo = 0) const
    {
        QJsonArray out;
        for (std::size_t i = 0; i < count; ++i)
            out.append(int(u8(at + i)));
        // Zeros follow the bytes read until there are padTo entries: with count 128 and padTo 256
        // the array has 256 entries, the last 128 of them 0.
        for (std::size_t i = count; i < padTo; ++i)
            out.append(0);
        return out;
    }
    QJsonArray u32Array(std::size_t at, std::size_t count) const
    {
        QJsonArray out;
        // The numbers go in as double because QJsonValue has no unsigned 32-bit form; a double
        // holds each such value exactly.
        for (std::size_t i = 0; i < count; ++i)
            out.append(double(u32(at + 4 * i)));
        return out;
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

QJsonObject alarmChannels(const void *data, std::size_t length)
{
    const Record r(kAlarmChannelsRecord, data, length);
    return {
        {QStringLiteral("Channel"), double(r.u32(0))},
        {QStringLiteral("Status"), r.i32(4)},
        {QStringLiteral("AlarmTime"), r.dateTime(8)},
        {QStringLiteral("RecState"), r.i8(16)},
        {QStringLiteral("CurRecType"), r.i8(17)},
        {QStringLiteral("Schedule"), r.i8(18)},
        {QStringLiteral("RecEnable"), r.i8(19)},
        {QStringLiteral("ProtocolType"), double(r.u32(20))},
        {QStringLiteral("Abilities"), double(r.u32(24))},
        {QStringLiteral("IPCDevTypeFlag"), double(r.u32(92))},
        {QStringLiteral("InputNum"), int(r.u8(97))},
        {QStringLiteral("OutputNum"), int(r.u8(98))},
        {QStringLiteral("bChnMode"), int(r.u8(552))},
        {QStringLiteral("AbilitiesEx"), double(r.u32(560))},
    };
}

QJsonObject alarmShort(const void *data, std::size_t length)
{
    const Record r(kAlarmShortRecord, data, length);
    return {
        {QStringLiteral("Channel"), double(r.u32(0))},    {QStringLiteral("Status"), r.i32(4)},
        {QStringLiteral("AlarmTime"), r.dateTime(8)},     {QStringLiteral("ProtocolType"), double(r.u32(16))},
        {QStringLiteral("Abilities"), double(r.u32(20))}, {QStringLiteral("IPCDevTypeFlag"), int(r.u8(28))},
    };
}

QJsonObject allStatus(const void *data, std::size_t length, bool hybrid)
{
    const Record r(kAllStatusRecord, data, length);
    QJsonArray recordAllExt;
    // Eight rows of 32 bytes from offset 448 end at 704, where PIRStatusExt starts.
    for (std::size_t i = 0; i < 8; ++i)
        recordAllExt.append(r.u8Array(448 + 32 * i, 32));
    QJsonObject out{
        {QStringLiteral("AlarmTime"), r.dateTime(0)},
        {QStringLiteral("RecordEnable"), double(r.u32(8))},
        {QStringLiteral("RecordStatus"), double(r.u32(12))},
        {QStringLiteral("MotionEnable"), double(r.u32(16))},
        {QStringLiteral("MotionStatus"), double(r.u32(20))},
        {QStringLiteral("IOEnable"), double(r.u32(24))},
        {QStringLiteral("IOStatus"), double(r.u32(28))},
        {QStringLiteral("VLossStatus"), double(r.u32(32))},
        {QStringLiteral("HddStatus"), r.u8Array(36, 8)},
        {QStringLiteral("RecordAllStatus"), r.u8Array(300, 32)},
        {QStringLiteral("FtpNewVersFlag"), int(r.u8(332))},
        {QStringLiteral("zeroChSwitch"), int(r.u8(335))},
        {QStringLiteral("AudioStatus"), double(r.u32(336))},
        {QStringLiteral("IntelligentChnStatus"), double(r.u32(344))},
        {QStringLiteral("IntelligentChnStatusExt"), r.u32Array(348, 6)},
        {QStringLiteral("IntelligentStatus"), double(r.u32(372))},
        {QStringLiteral("CameraCoverSwitch"), double(r.u32(376))},
        {QStringLiteral("CameraCoverState"), double(r.u32(380))},
        {QStringLiteral("MotionStatusExt"), r.u32Array(384, 8)},
        {QStringLiteral("IOStatusExt"), r.u32Array(416, 8)},
        {QStringLiteral("RecordAllStatusExt"), recordAllExt},
        {QStringLiteral("PIRStatusExt"), r.u32Array(704, 8)},
        {QStringLiteral("SmokeStatusExt"), r.u32Array(736, 8)},
        {QStringLiteral("PageIntelligentChn"), r.u8Array(768, 128, 256)},
        {QStringLiteral("InputNum"), r.u8Array(896, 256)},
        {QStringLiteral("OutputNum"), r.u8Array(1152, 256)},
        {QStringLiteral("PirEnable"), double(r.u32(1408))},
        {QStringLiteral("PirStatus"), double(r.u32(1412))},
        {QStringLiteral("PlaybackState"), int(r.u8(1960))},
        {QStringLiteral("PageIntelligentChnExt"), r.u8Array(1993, 128, 256)},
    };
    // A hybrid device gets four more keys; VersFlag repeats the byte at 332 that FtpNewVersFlag
    // also carries.
    if (hybrid) {
        out.insert(QStringLiteral("OldVer"), true);
        out.insert(QStringLiteral("NewVer"), true);
        out.insert(QStringLiteral("DevType"), true);
        out.insert(QStringLiteral("VersFlag"), int(r.u8(332)));
    }
    return out;
}

QJsonObject channel(const void *data, std::size_t length)
{
    const Record r(kChannelRecord, data, length);
    // The channel information starts past the record's own length and one more word.
    constexpr std::size_t c = 8;
    return {
        {QStringLiteral("DevTypeL"), double(r.u32(c + 0))},
        {QStringLiteral("DevTypeH"), double(r.u32(c + 4))},
        {QStringLiteral("CurChnName"), r.text(c + 8, 20)},
        {QStringLiteral("CurChnState"), r.i8(c + 28)},
        {QStringLiteral("RecState"), r.i8(c + 29)},
        {QStringLiteral("CurRecType"), r.i8(c + 30)},
        {QStringLiteral("MDState"), r.i8(c + 31)},
        {QStringLiteral("IOState"), r.i8(c + 32)},
        {QStringLiteral("VLossState"), r.i8(c + 33)},
        {QStringLiteral("HddState"), r.i8(c + 34)},
        {QStringLiteral("MDSchedule"), r.i8(c + 35)},
        {QStringLiteral("AlarmSchedule"), r.i8(c + 36)},
        {QStringLiteral("ChannelNum"), int(r.u8(c + 37))},
        {QStringLiteral("IPCDevTypeFlag"), int(r.u8(c + 38))},
        {QStringLiteral("ProtocolType"), double(r.u32(c + 40))},
        {QStringLiteral("Abilities"), double(r.u32(c + 44))},
        {QStringLiteral("chnMode"), r.i8(c + 176)},
        {QStringLiteral("AbilitiesEx"), double(r.u32(c + 184))},
    };
}

std::optional<QJsonValue> channels(const void *data, std::size_t length, int channelCount)
{
    // The first word has to be there before it can be read as the record length.
    if (!data || length < 4)
        return std::nullopt;
    const Record head(4, data, length);
    // Held in 64 bits so that the division and i * recordLength below are 64-bit signed
    // arithmetic.
    const std::int64_t recordLength = head.i32(0);
    if (recordLength <= 0)
        return std::nullopt;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const std::int64_t wholeRecords = std::int64_t(length) / recordLength;
    // With 700 bytes, a record length of 312 and 8 channels, 700 / 312 gives 2 whole records and
    // the last 76 bytes are ignored; a negative channel count gives none.
    const std::int64_t count = std::min<std::int64_t>(std::max(channelCount, 0), wholeRecords);
    QJsonArray out;
    // The step is the device's record length, not kChannelRecord, so longer or shorter records
    // still line up; channel then cuts or zero-fills each one.
    for (std::int64_t i = 0; i < count; ++i)
        out.append(channel(bytes + i * recordLength, std::size_t(recordLength)));
    return QJsonValue(out);
}

} // namespace

std::optional<QJsonValue> toPageData(unsigned type, const void *data, std::size_t length,
                                     const Device &device)
{
    // Keeps length from claiming bytes that are not there.
    if (!data)
        length = 0;
    // Only the low 16 bits choose the report: 0x10263 is handled as 611.
    switch (type & 0xFFFFu) {
    case ReportAlarm:
        if (device.alarmChannels)
            return QJsonValue(alarmChannels(data, length));
        if (device.devType == kDevTypeNvr)
            return QJsonValue(QJsonObject{{QStringLiteral("Data"), alarmShort(data, length)}});
        // A JSON null is still a value, so the page gets a report without content here;
        // std::nullopt below means no message at all.
        return QJsonValue(QJsonValue::Null);
    case ReportAllStatus:
        return QJsonValue(allStatus(data, length, device.devType == kDevTypeHybrid));
    case ReportChannels:
        return channels(data, length, device.channelCount);
    default:
        return std::nullopt;
    }
}

} // namespace KXWebReports
