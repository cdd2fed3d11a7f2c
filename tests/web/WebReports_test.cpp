// What the device's binary reports become for the pages, from byte layouts written here: every key at its
// offset, the forms by device, and channel reports whose lengths the device got wrong.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "web/KXWebReports.h"

namespace {

using KXWebReports::Device;
using KXWebReports::toPageData;

// A payload written field by field, little-endian.
struct Payload
{
    explicit Payload(std::size_t size, std::uint8_t fill = 0) : bytes(size, fill) {}
    Payload &u8(std::size_t at, std::uint8_t v)
    {
        bytes.at(at) = v;
        return *this;
    }
    Payload &u32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
        return *this;
    }
    Payload &text(std::size_t at, const char *s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            bytes.at(at + i) = std::uint8_t(s[i]);
        return *this;
    }
    Payload &time(std::size_t at)
    {
        return u8(at, 0xEA)
            .u8(at + 1, 0x07)
            .u8(at + 2, 12)
            .u8(at + 3, 16)
            .u8(at + 4, 5)
            .u8(at + 5, 4)
            .u8(at + 6, 3);
    }
    std::vector<std::uint8_t> bytes;
};

const QString kTime = QStringLiteral("2026-12-16-05-04-03");

QJsonValue data(unsigned type, const Payload &p, const Device &device)
{
    const std::optional<QJsonValue> out = toPageData(type, p.bytes.data(), p.bytes.size(), device);
    EXPECT_TRUE(out.has_value());
    return out.value_or(QJsonValue(QJsonValue::Undefined));
}

TEST(WebReports, AlarmInTheAlarmChannelFormIsFlatForEveryDevice)
{
    Payload p(700, 0xEE); // longer than the record: the rest is cut
    p.u32(0, 7).u32(4, 0xFFFFFFFE).time(8).u8(16, 0xFF).u8(17, 2).u8(18, 3).u8(19, 1);
    p.u32(20, 0x80000001)
        .u32(24, 0x11)
        .u32(92, 0x12345678)
        .u8(97, 4)
        .u8(98, 2)
        .u8(552, 5)
        .u32(560, 0xA5A5A5A5);
    const QJsonObject expected{
        {"Channel", 7},       {"Status", -2},
        {"AlarmTime", kTime}, {"RecState", -1},
        {"CurRecType", 2},    {"Schedule", 3},
        {"RecEnable", 1},     {"ProtocolType", 2147483649.0},
        {"Abilities", 0x11},  {"IPCDevTypeFlag", double(0x12345678)},
        {"InputNum", 4},      {"OutputNum", 2},
        {"bChnMode", 5},      {"AbilitiesEx", double(0xA5A5A5A5)},
    };
    for (int devType : {0, 3, 4, 6}) {
        SCOPED_TRACE(devType);
        EXPECT_EQ(data(190, p, Device{true, devType, 4}), QJsonValue(expected));
    }
}

TEST(WebReports, AlarmInTheShortFormIsNestedForRecordersOnlyAndNullOtherwise)
{
    Payload p(36);
    p.u32(0, 3).u32(4, 1).time(8).u32(16, 2).u32(20, 9).u8(28, 1);
    const QJsonObject record{{"Channel", 3},      {"Status", 1},    {"AlarmTime", kTime},
                             {"ProtocolType", 2}, {"Abilities", 9}, {"IPCDevTypeFlag", 1}};
    EXPECT_EQ(data(190, p, Device{false, 3, 4}), QJsonValue(QJsonObject{{"Data", record}}));
    for (int devType : {0, 4, 6}) {
        SCOPED_TRACE(devType);
        EXPECT_EQ(data(190, p, Device{false, devType, 4}), QJsonValue(QJsonValue::Null));
    }
    // A short payload leaves zeros; the type counts by its low 16 bits.
    Payload shortOne(5);
    shortOne.u32(0, 2).u8(4, 1);
    const QJsonObject got =
        data(190 + 0x10000, shortOne, Device{false, 3, 4}).toObject().value("Data").toObject();
    EXPECT_EQ(got.value("Channel").toInt(), 2);
    EXPECT_EQ(got.value("Status").toInt(), 1);
    EXPECT_EQ(got.value("AlarmTime").toString(), QStringLiteral("0000-00-00-00-00-00"));
}

TEST(WebReports, AllStatusReadsEveryArrayInPlaceAndFlagsHybridRecorders)
{
    Payload p(2300, 0);
    p.time(0).u32(8, 1).u32(32, 0xF0).u8(36, 3).u8(43, 4).u8(300, 1).u8(331, 2).u8(332, 7).u8(335, 1);
    p.u32(348 + 20, 66).u32(384 + 28, 77).u8(448 + 32 * 7 + 31, 9).u32(736, 5);
    p.u8(768, 1).u8(768 + 127, 2).u8(896, 3).u8(896 + 255, 4).u8(1152 + 255, 6);
    p.u32(1412, 8).u8(1960, 1).u8(1993 + 127, 5).u8(2219, 0x55).u8(2299, 0x66);
    const QJsonObject plain = data(610, p, Device{false, 3, 4}).toObject();
    EXPECT_EQ(plain.value("AlarmTime").toString(), kTime);
    EXPECT_EQ(plain.value("VLossStatus").toInt(), 0xF0);
    EXPECT_EQ(plain.value("HddStatus").toArray(), (QJsonArray{3, 0, 0, 0, 0, 0, 0, 4}));
    EXPECT_EQ(plain.value("RecordAllStatus").toArray().size(), 32);
    EXPECT_EQ(plain.value("RecordAllStatus").toArray().at(31).toInt(), 2);
    EXPECT_EQ(plain.value("FtpNewVersFlag").toInt(), 7);
    EXPECT_EQ(plain.value("zeroChSwitch").toInt(), 1);
    EXPECT_EQ(plain.value("IntelligentChnStatusExt").toArray().at(5).toInt(), 66);
    EXPECT_EQ(plain.value("MotionStatusExt").toArray().at(7).toInt(), 77);
    const QJsonArray ext = plain.value("RecordAllStatusExt").toArray();
    ASSERT_EQ(ext.size(), 8);
    EXPECT_EQ(ext.at(7).toArray().size(), 32);
    EXPECT_EQ(ext.at(7).toArray().at(31).toInt(), 9);
    EXPECT_EQ(plain.value("SmokeStatusExt").toArray().at(0).toInt(), 5);
    EXPECT_EQ(plain.value("PirStatus").toInt(), 8);
    EXPECT_EQ(plain.value("PlaybackState").toInt(), 1);
    // The per-channel arrays have 256 entries; the page arrays' second half is always 0.
    for (const char *key : {"PageIntelligentChn", "PageIntelligentChnExt", "InputNum", "OutputNum"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(plain.value(key).toArray().size(), 256);
    }
    const QJsonArray page = plain.value("PageIntelligentChn").toArray();
    EXPECT_EQ(page.at(0).toInt(), 1);
    EXPECT_EQ(page.at(127).toInt(), 2);
    EXPECT_EQ(page.at(128).toInt(), 0) << "byte 896 is InputNum's";
    EXPECT_EQ(plain.value("InputNum").toArray().at(0).toInt(), 3);
    EXPECT_EQ(plain.value("InputNum").toArray().at(255).toInt(), 4);
    EXPECT_EQ(plain.value("OutputNum").toArray().at(255).toInt(), 6);
    EXPECT_EQ(plain.value("PageIntelligentChnExt").toArray().at(127).toInt(), 5);
    EXPECT_EQ(plain.value("PageIntelligentChnExt").toArray().at(128).toInt(), 0);
    for (const char *key : {"OldVer", "NewVer", "DevType", "VersFlag"})
        EXPECT_FALSE(plain.contains(key)) << key;

    const QJsonObject hybrid = data(610, p, Device{false, 6, 4}).toObject();
    EXPECT_EQ(hybrid.value("OldVer"), QJsonValue(true));
    EXPECT_EQ(hybrid.value("NewVer"), QJsonValue(true));
    EXPECT_EQ(hybrid.value("DevType"), QJsonValue(true));
    EXPECT_EQ(hybrid.value("VersFlag").toInt(), 7);
}

// Channel records of recordLength bytes each, channel i named "N<i>" with ability bits 100 + i.
Payload channelReport(std::int32_t recordLength, std::size_t records, std::size_t extra = 0)
{
    const std::size_t step = recordLength > 0 ? std::size_t(recordLength) : 312;
    Payload p(step * records + extra, 0x5A);
    if (p.bytes.size() >= 4)
        p.u32(0, std::uint32_t(recordLength));
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t at = i * step;
        p.u32(at, std::uint32_t(recordLength));
        const char name[3] = {'N', char('0' + i), 0};
        if (step >= 8 + 8 + 3)
            p.text(at + 16, name, 3);
        if (step >= 8 + 48)
            p.u32(at + 8 + 44, std::uint32_t(100 + i));
    }
    return p;
}

TEST(WebReports, ChannelReportHoldsOnlyWholeRecordsUpToTheChannelCount)
{
    struct Case
    {
        const char *what;
        Payload payload;
        int channels;
        int records; // -1: nothing is sent
    };
    const Case cases[] = {
        {"one record per channel", channelReport(312, 4), 4, 4},
        {"more records than channels", channelReport(312, 4), 2, 2},
        {"fewer records than channels", channelReport(312, 2), 8, 2},
        {"a record cut short at the end", channelReport(312, 2, 100), 4, 2},
        {"no channels", channelReport(312, 2), 0, 0},
        {"records longer than read", channelReport(400, 3), 3, 3},
        {"a record longer than the payload", channelReport(4096, 0, 312 * 3), 3, 0},
        {"record length 0", channelReport(0, 3), 3, -1},
        {"record length -1", channelReport(-1, 3), 3, -1},
        {"no length word", Payload(3), 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QJsonValue> out =
            toPageData(611, c.payload.bytes.data(), c.payload.bytes.size(), Device{false, 3, c.channels});
        if (c.records < 0) {
            EXPECT_FALSE(out.has_value());
            continue;
        }
        ASSERT_TRUE(out.has_value());
        const QJsonArray records = out->toArray();
        ASSERT_EQ(records.size(), c.records);
        for (int i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records.at(i).toObject().value("CurChnName").toString(), QStringLiteral("N%1").arg(i));
            EXPECT_EQ(records.at(i).toObject().value("Abilities").toInt(), 100 + i);
        }
    }
}

TEST(WebReports, ChannelRecordKeysAndTheirLimits)
{
    Payload p(2 * 100);
    // Record length 100: a record is read only as far as its own length, never into the next one.
    for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t at = r * 100;
        p.u32(at, 100).u32(at + 8, 1).u32(at + 12, 2).text(at + 16, "ABCDEFGHIJKLMNOPQRST", 20);
        p.u8(at + 36, 0xFF)
            .u8(at + 44, 0x80)
            .u8(at + 45, 200)
            .u8(at + 46, 3)
            .u32(at + 48, 0x10)
            .u32(at + 52, 0x20);
    }
    const QJsonArray records = data(611, p, Device{false, 3, 2}).toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject first = records.at(0).toObject();
    EXPECT_EQ(first.value("DevTypeL").toInt(), 1);
    EXPECT_EQ(first.value("DevTypeH").toInt(), 2);
    EXPECT_EQ(first.value("CurChnName").toString(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"))
        << "a name of 20 bytes without end";
    EXPECT_EQ(first.value("CurChnState").toInt(), -1);
    EXPECT_EQ(first.value("AlarmSchedule").toInt(), -128);
    EXPECT_EQ(first.value("ChannelNum").toInt(), 200);
    EXPECT_EQ(first.value("IPCDevTypeFlag").toInt(), 3);
    EXPECT_EQ(first.value("ProtocolType").toInt(), 0x10);
    EXPECT_EQ(first.value("Abilities").toInt(), 0x20);
    EXPECT_EQ(first.value("chnMode").toInt(), 0) << "past the record's 100 bytes";
    EXPECT_EQ(first.value("AbilitiesEx").toInt(), 0);
    EXPECT_EQ(first.size(), 18);
}

TEST(WebReports, OtherTypesAndNoDataSendNothingButTheFixedForms)
{
    const Payload p(2220);
    for (unsigned type : {0u, 189u, 191u, 609u, 612u, 890u}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(toPageData(type, p.bytes.data(), p.bytes.size(), Device{true, 3, 4}).has_value());
    }
    EXPECT_FALSE(toPageData(611, nullptr, 0, Device{false, 3, 4}).has_value());
    const std::optional<QJsonValue> status = toPageData(610, nullptr, 100, Device{false, 3, 4});
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->toObject().value("AlarmTime").toString(), QStringLiteral("0000-00-00-00-00-00"));
}

} // namespace
