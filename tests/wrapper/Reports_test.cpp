// The report conversion: each form read from a byte fixture, and the kinds of device each applies to.
#include "StatusTables.h"
#include "support/Blocks.h"
#include "support/WrapperSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kxwrap;
using namespace kxwrap_test;

namespace {

// The outcome of one reportJson call kept together: the JSON it returns, plus the alarm key and
// the ask-for-whole-status flag it hands back through its last two arguments. Tests need all
// three, because a report can yield no JSON and still ask for the whole status, as video loss does
// on an NVR.
struct Converted
{
    std::string key;
    Json::Value json;
    bool askWholeStatus;
};

// Passes the fixture's own size as the report length, so a vector shorter or longer than the
// record exercises the length handling. The tables come from the caller because a conversion can
// store into them, and some tests look at what it left there.
Converted convert(uint16_t type, const std::vector<uint8_t> &bytes, const DevInfoBlock &info,
                  CStatusTables &tables)
{
    Converted c;
    c.json = reportJson(type, bytes.data(), uint32_t(bytes.size()), info, tables, c.key, c.askWholeStatus);
    return c;
}

// Writes seven bytes from at: the year in two bytes, low byte first (0xE3, 0x07 is 0x07E3, 2019),
// then month, day, hour, minute and second, which read back as 2019-03-07-14-05-09. Works on a
// copy, so the fixture passed in is unchanged. The vector must already hold at + 7 bytes; nothing
// is grown here.
std::vector<uint8_t> withTime(std::vector<uint8_t> r, size_t at)
{
    r[at] = 0xE3; // 2019
    r[at + 1] = 0x07;
    r[at + 2] = 3;
    r[at + 3] = 7;
    r[at + 4] = 14;
    r[at + 5] = 5;
    r[at + 6] = 9;
    return r;
}

// Copies the characters without a terminating zero, so a short text ends only because the record
// behind it is zero. That also lets a case fill a field to its last byte or run past it. The
// record must hold at plus the text's length.
std::vector<uint8_t> withText(std::vector<uint8_t> r, size_t at, const char *text)
{
    std::memcpy(r.data() + at, text, std::strlen(text));
    return r;
}

// Each case plants a value at one offset and compares one member of the JSON, so it pins that
// member's position, width and sign while the other members of the form go unchecked.
TEST(ReportForms, ReadsEachFixedFormFromItsBytes)
{
    struct Case
    {
        const char *why;
        uint16_t type;
        std::vector<uint8_t> bytes;
        const char *key;
        const char *member;
        Json::Value expected;
    };
    // Values are chosen so that a wrong read shows. In the 203 case byte 0 is 9 and byte 1 is 4,
    // so status 4 can only come from byte 1. In the 113 case 0xFFFFFFFE must come out as -2, not
    // as 4294967294. The long disk serial has 34 characters for a 32-byte field: the trailing XX
    // lies in the bytes behind it and must not appear in HddSN.
    const Case cases[] = {
        {"login forbidden: signed word at 4", 113, record(8, {{4, 0xFFFFFFFE}}), "KXNetMsgLoginForbidIP",
         "times", -2},
        {"ftp upgrade: byte 1", 203, std::vector<uint8_t>{9, 4, 0, 0}, "MsgFtpUpgradeAlarm", "status", 4},
        {"video hide: time at 8", 207, withTime(record(20), 8), "MsgVideoHideAlarm", "AlarmTime",
         "2019-03-07-14-05-09"},
        {"video hide: signed RecState", 207,
         [] {
             // Only byte 16 is set, so RecState must be read as one signed byte: 0xFF gives -1,
             // where an unsigned or a wider read would give 255.
             auto r = record(20);
             r[16] = 0xFF;
             return r;
         }(),
         "MsgVideoHideAlarm", "RecState", -1},
        {"record status: mask at 12", 212, record(32, {{12, 0x10}}), "MsgRecordStatusReport", "ChannelNum",
         16},
        {"disk: serial at 4", 213, withText(record(44), 4, "SN-1"), "MsgHddStatusReport", "HddSN", "SN-1"},
        {"disk: a serial filling its field is taken whole", 213,
         withText(record(44), 4, "0123456789abcdef0123456789abcdefXX"), "MsgHddStatusReport", "HddSN",
         "0123456789abcdef0123456789abcdef"},
        {"fisheye: byte 2", 252,
         [] {
             auto r = record(16);
             r[2] = 3;
             return r;
         }(),
         "MsgAlarmFishEyeIpcStat", "curStreamNum", 3},
        {"ptz: focus step at 20", 253, record(56, {{20, 77}}), "MsgAlarmPTZIpcStat", "focusStep", 77},
        {"channel name at 8", 255, withText(record(264, {{4, 2}}), 8, "Gate"), "MsgChNameChange", "Name",
         "Gate"},
        {"device name at 8", 256, withText(record(264), 8, "Hall"), "MsgDevNameChange", "Name", "Hall"},
        {"param change: page type at 8", 257, record(140, {{8, 5}}), "MsgDevParamChangeReport", "pageType",
         5},
        {"preview change: line-out volume at 12", 258,
         [] {
             auto r = record(72);
             r[12] = 60;
             return r;
         }(),
         "MsgDevPreviewChangeReport", "LineOutVolume", 60},
        {"custom: text at 12", 286, withText(record(768, {{4, 9}}), 12, "hello"), "MsgCustomReportInfo",
         "s8Reserve", "hello"},
    };
    // One NVR description serves the whole table. Forms whose JSON depends on the kind of device
    // are left to AlarmFormsFollowTheDeviceKind.
    const DevInfoBlock info = devInfo(kKindNvr, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // New tables for each case, so nothing that one conversion stores can reach the next.
        CStatusTables tables;
        const Converted got = convert(c.type, c.bytes, info, tables);
        EXPECT_EQ(got.key, c.key);
        // got is const, so looking up a member the form lacks gives a null value instead of adding
        // it, and the comparison with the expected value then fails.
        EXPECT_TRUE(sameJson(got.json[c.member], Json::Value(c.expected))) << got.json[c.member];
    }
}

TEST(ReportForms, ShortReportsReadAsZerosAndLongOnesAreCut)
{
    CStatusTables tables;
    // A 4-byte motion alarm of an IPC: the mask from those bytes, everything else zero.
    const Converted motion = convert(191, {5, 0, 0, 0}, devInfo(kKindIpc, 4), tables);
    // The four bytes are the mask 5, bits 0 and 2. Time and status lie beyond the end of the
    // report, so they must come out as zeros and not be read from memory behind the vector.
    EXPECT_EQ(motion.key, "MsgMotionAlarm");
    EXPECT_TRUE(sameJson(motion.json["Channel"], Json::Value(5u))) << motion.json["Channel"];
    EXPECT_EQ(motion.json["AlarmTime"], "0000-00-00-00-00-00");
    EXPECT_TRUE(sameJson(motion.json["Status"], Json::Value(0))) << motion.json["Status"];
    // A name change longer than its record is cut at 264 bytes: the name ends with the record.
    std::vector<uint8_t> longName(400, 'x');
    const Converted name = convert(256, longName, devInfo(kKindNvr, 4), tables);
    // The name starts at byte 8 of a 264-byte record, which leaves 264 - 8 = 256 characters. The
    // fixture holds no zero byte, so only the record's end can stop the name.
    EXPECT_EQ(name.json["Name"].asString().size(), 256u);
}

// The same record goes through every case; only the device kind, the report type and the
// ControlBit2 word change, so a difference in outcome comes from those three.
TEST(ReportForms, AlarmFormsFollowTheDeviceKind)
{
    struct Case
    {
        const char *why;
        int kind;
        uint16_t type;
        uint32_t controlBit2;
        const char *key; // "" when no JSON
    };
    // The value 8 is bit 3 (1 << 3). It turns on the JSON of PIR alarms (187) for an NVR, but
    // motion (191) from an NVR stays without JSON even with the bit set.
    const Case cases[] = {
        {"IPC motion", kKindIpc, 191, 0, "MsgMotionAlarm"},
        {"NVR motion", kKindNvr, 191, 0, ""},
        {"NVR PIR without the PIR bit", kKindNvr, 187, 0, ""},
        {"NVR PIR with ControlBit2 bit 3", kKindNvr, 187, 8, "MsgPirAlarm"},
        {"NVR motion with ControlBit2 bit 3", kKindNvr, 191, 8, ""},
        {"IPC smart alarm", kKindIpc, 251, 0, "MsgAlarmIntManage"},
        {"analytics 205 is binary only", kKindIpc, 205, 0, ""},
        {"analytics 206 is binary only", kKindIpc, 206, 0, ""},
        {"channel mode 259 is binary only", kKindIpc, 259, 0, ""},
        {"an unlisted type", kKindIpc, 999, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevInfoBlock info = devInfo(c.kind, 4);
        // ControlBit2 is the 32-bit word at byte 500 of the device information.
        put32(info.data() + 500, c.controlBit2);
        CStatusTables tables;
        tables.reset(4);
        const Converted got = convert(c.type, record(36, {{0, 1}, {4, 1}}), info, tables);
        // A key alone doesn't count as sent: the JSON must have content too. Null, an empty array
        // and an empty object all have size 0, so each of them matches a case whose key is "".
        const bool sent = !got.key.empty() && got.json.size() > 0;
        EXPECT_EQ(sent ? got.key : std::string(), c.key);
    }
}

// The same alarm type, 191, is read with two layouts. The first conversion has the GetAlarmChns
// bit in the device information and a 616-byte record; the second has neither and takes a 36-byte
// record. Members that both produce come from different offsets.
TEST(ReportForms, ExtendedAndOldRecordsHaveTheirOwnColumns)
{
    DevInfoBlock extended = devInfo(kKindIpc, 4);
    extended[247] = 0x04; // GetAlarmChns
    // Extended layout: Abilities at 24, IPCDevTypeFlag at 92 and AbilitiesEx at 560. Each gets a
    // different value, so swapped offsets would show.
    std::vector<uint8_t> r = record(616, {{0, 1}, {24, 0xAB}, {560, 0xCD}, {92, 0x1234}});
    // Byte 99 holds the two box flags as bits. 0x02 has bit 0 clear and bit 1 set, hence
    // bBoxEnable 0 and bBoxDisplay 1 below.
    r[99] = 0x02;
    CStatusTables tables;
    const Converted ext = convert(191, r, extended, tables);
    EXPECT_TRUE(sameJson(ext.json["Abilities"], Json::Value(0xABu))) << ext.json["Abilities"];
    EXPECT_TRUE(sameJson(ext.json["AbilitiesEx"], Json::Value(0xCDu))) << ext.json["AbilitiesEx"];
    EXPECT_TRUE(sameJson(ext.json["IPCDevTypeFlag"], Json::Value(0x1234u))) << ext.json["IPCDevTypeFlag"];
    EXPECT_TRUE(sameJson(ext.json["bBoxEnable"], Json::Value(0))) << ext.json["bBoxEnable"];
    EXPECT_TRUE(sameJson(ext.json["bBoxDisplay"], Json::Value(1))) << ext.json["bBoxDisplay"];

    // Old layout: AbilitiesEx is the word at 32, the last one of the 36 bytes, and IPCDevTypeFlag
    // is taken from byte 28. Abilities and the box flags have no place in it, so those members
    // must be absent rather than zero.
    std::vector<uint8_t> old = record(36, {{0, 1}, {32, 0xEF}});
    old[28] = 7;
    const Converted plain = convert(191, old, devInfo(kKindIpc, 4), tables);
    EXPECT_FALSE(plain.json.isMember("Abilities"));
    EXPECT_FALSE(plain.json.isMember("bBoxEnable"));
    EXPECT_TRUE(sameJson(plain.json["AbilitiesEx"], Json::Value(0xEFu))) << plain.json["AbilitiesEx"];
    EXPECT_TRUE(sameJson(plain.json["IPCDevTypeFlag"], Json::Value(7))) << plain.json["IPCDevTypeFlag"];
}

// Type 190 has three outcomes: an NVR gets the old record nested under Data, an IPC without the
// GetAlarmChns bit gets no JSON, and an IPC with the bit gets the extended record's members at the
// top level.
TEST(ReportForms, DeviceStatusNestsTheOldRecordOnlyForAnNvr)
{
    CStatusTables tables;
    // In this form Abilities is the word at 20, not at 24 as in the extended motion alarm.
    const auto old = record(36, {{0, 3}, {20, 9}});
    const Converted nvr = convert(190, old, devInfo(kKindNvr, 4), tables);
    EXPECT_TRUE(sameJson(nvr.json["Data"]["Channel"], Json::Value(3u))) << nvr.json["Data"]["Channel"];
    EXPECT_TRUE(sameJson(nvr.json["Data"]["Abilities"], Json::Value(9u))) << nvr.json["Data"]["Abilities"];
    EXPECT_TRUE(convert(190, old, devInfo(kKindIpc, 4), tables).json.isNull());

    DevInfoBlock extended = devInfo(kKindIpc, 4);
    extended[247] = 0x04;
    std::vector<uint8_t> r = record(616, {{0, 2}});
    // chnMode is byte 552 of the extended record.
    r[552] = 6;
    const Converted flat = convert(190, r, extended, tables);
    EXPECT_TRUE(sameJson(flat.json["Channel"], Json::Value(2u))) << flat.json["Channel"];
    EXPECT_TRUE(sameJson(flat.json["chnMode"], Json::Value(6))) << flat.json["chnMode"];
}

// Type 189 carries masks of the channels it speaks for and, beside them, masks of those that lost
// video. Whatever JSON results, the flag asking for the whole status must be set.
TEST(ReportForms, VideoLossListsMaskedChannelsOfAnHdvrAndAlwaysAsksForTheWholeStatus)
{
    CStatusTables tables;
    // Channels 1 and 3 masked, channel 3 lost; channel 33 (word 0 bit 1 of the extension) masked and lost.
    std::vector<uint8_t> r = record(616, {{0, 0b1010}, {4, 0b1000}, {28, 0b10}, {60, 0b10}});
    // Forty channels, so that channel 33 lies within the device. The extension continues the
    // numbering at 32, so bit 1 of its first word is 32 + 1 = 33.
    const Converted hdvr = convert(189, r, devInfo(kKindHdvr, 40), tables);
    ASSERT_EQ(hdvr.json.size(), 3u);
    EXPECT_TRUE(sameJson(hdvr.json[0]["ch"], Json::Value(1))) << hdvr.json[0]["ch"];
    // Channel 1 is masked but its loss bit is clear, so it is listed with state 0. The mask
    // decides who is listed, the loss word only the state.
    EXPECT_TRUE(sameJson(hdvr.json[0]["state"], Json::Value(0))) << hdvr.json[0]["state"];
    EXPECT_TRUE(sameJson(hdvr.json[1]["ch"], Json::Value(3))) << hdvr.json[1]["ch"];
    EXPECT_TRUE(sameJson(hdvr.json[1]["state"], Json::Value(1))) << hdvr.json[1]["state"];
    EXPECT_TRUE(sameJson(hdvr.json[2]["ch"], Json::Value(33))) << hdvr.json[2]["ch"];
    EXPECT_TRUE(hdvr.askWholeStatus);

    const Converted nvr = convert(189, r, devInfo(kKindNvr, 4), tables);
    EXPECT_TRUE(nvr.json.isNull());
    EXPECT_TRUE(nvr.askWholeStatus);
    // With no channel masked nothing is listed, yet the request for the whole status still goes
    // out.
    const Converted none = convert(189, record(616), devInfo(kKindHdvr, 4), tables);
    EXPECT_EQ(none.json.size(), 0u);
    EXPECT_TRUE(none.askWholeStatus);
}

// The report ends at byte 100 of a much longer structure. Members behind that point read as zero,
// and the arrays keep their full lengths of 32, 8 and 256 entries whatever the report's size.
TEST(StatusReports, WholeStatusOfOneHundredBytesReadsZerosPastThem)
{
    CStatusTables tables;
    std::vector<uint8_t> r = record(100, {{8, 1}, {32, 7}});
    r[36] = 1;
    const Converted got = convert(610, r, devInfo(kKindIpc, 4), tables);
    EXPECT_EQ(got.key, "MsgDevAllStatusReq");
    EXPECT_TRUE(sameJson(got.json["RecordEnable"], Json::Value(1u))) << got.json["RecordEnable"];
    EXPECT_TRUE(sameJson(got.json["VLossStatus"], Json::Value(7u))) << got.json["VLossStatus"];
    EXPECT_TRUE(sameJson(got.json["HddStatus"][0], Json::Value(1))) << got.json["HddStatus"][0];
    EXPECT_TRUE(sameJson(got.json["PirStatus"], Json::Value(0u))) << got.json["PirStatus"];
    EXPECT_EQ(got.json["RecordAllStatus"].size(), 32u);
    EXPECT_EQ(got.json["RecordAllStatusExt"].size(), 8u);
    EXPECT_EQ(got.json["PageIntelligentChn"].size(), 256u);
    EXPECT_FALSE(got.json.isMember("OldVer"));
    // The conversion also leaves the raw status in the tables: the word at 8 is the one received,
    // and the word at 1408, beyond the 100 bytes, is zero.
    EXPECT_EQ(le32(tables.wholeStatus.data() + 8), 1u); // stored
    EXPECT_EQ(le32(tables.wholeStatus.data() + 1408), 0u);

    std::vector<uint8_t> full = withText(record(2220), 44, "v1.2");
    // OldVer, the text at 44, appears for an HDVR; the IPC's JSON above must not have the member
    // at all.
    const Converted hdvr = convert(610, full, devInfo(kKindHdvr, 4), tables);
    EXPECT_EQ(hdvr.json["OldVer"], "v1.2");
}

// Type 611 is a row of per-channel records whose first word gives their size. One report yields
// two alarms in a fixed order: the channel details first, then the online list made for every
// channel of the device.
TEST(StatusReports, RemoteChannelRecordsOutsideTheReportStayZero)
{
    CStatusTables tables;
    tables.reset(4);
    // Two 312-byte records for a four-channel NVR, both connected cameras named.
    std::vector<uint8_t> r(2 * 312, 0);
    for (int ch = 0; ch < 2; ++ch) {
        // Each record has an 8-byte head, and the channel data follows. Within that data the name
        // is at 8 and the connection state at 28, so for channel 1 they sit at 312 + 16 = 328 and
        // 312 + 36 = 348 of the report.
        uint8_t *rec = r.data() + 312 * ch;
        put32(rec, 312);
        rec[8 + 28] = 2;
        std::memcpy(rec + 8 + 8, ch ? "B" : "A", 1);
    }
    const DevInfoBlock info = devInfo(kKindNvr, 4);
    const ReportOutcome out = convertReport(611, r.data(), uint32_t(r.size()), info, tables);
    ASSERT_EQ(out.alarms.size(), 2u);
    EXPECT_EQ(out.alarms[0].key, "MsgRemoteCHStatusReq");
    const Json::Value channels = parseJson(out.alarms[0].json);
    // Four entries although the report brings two: the device's channel count sets the length, and
    // channels 2 and 3 show an empty name and offline.
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[1]["CurChnName"], "B");
    EXPECT_EQ(channels[2]["CurChnName"], "");
    EXPECT_EQ(out.alarms[1].key, "KXSDKChannelStatus");
    const Json::Value online = parseJson(out.alarms[1].json);
    EXPECT_EQ(online[0]["online"], true);
    EXPECT_EQ(online[1]["online"], true);
    EXPECT_EQ(online[2]["online"], false);
    EXPECT_EQ(online[3]["online"], false);

    // A record size larger than the report copies nothing, and a zero one as well.
    for (uint32_t stride : {0u, 5000u}) {
        SCOPED_TRACE(stride);
        std::vector<uint8_t> bad = r;
        // Only the first record's size word changes; the rest of the report stays good. 5000 is
        // well beyond the 624 bytes there are, and 0 would never advance from one record to the
        // next.
        put32(bad.data(), stride);
        convertReport(611, bad.data(), uint32_t(bad.size()), info, tables);
        // This is the state byte, set to 2 in the fixture. The same tables took the good report
        // just before, so zero means that the bad one was not copied and that nothing of the
        // earlier record remains.
        EXPECT_EQ(tables.channelArray[0][8 + 28], 0);
    }
}

TEST(StatusReports, VideoLossTogglesOnlineFlagsOfMaskedChannels)
{
    CStatusTables tables;
    tables.reset(16);
    const DevInfoBlock info = devInfo(kKindHdvr, 16);
    // Bit 3 in both words: channel 3 is masked and has lost its video, so it must be shown
    // offline.
    auto r = record(616, {{0, 1u << 3}, {4, 1u << 3}});
    ReportOutcome out = convertReport(189, r.data(), uint32_t(r.size()), info, tables);
    // One report can give several alarms, so the online list is looked up by its key and not by
    // position.
    const auto it = std::find_if(out.alarms.begin(), out.alarms.end(),
                                 [](const JsonAlarm &a) { return a.key == "KXSDKChannelStatus"; });
    ASSERT_NE(it, out.alarms.end());
    const Json::Value online = parseJson(it->json);
    ASSERT_EQ(online.size(), 16u);
    EXPECT_EQ(online[3]["online"], false);

    // With an empty mask no channel's flag can change, so no online list may be sent.
    auto none = record(616);
    out = convertReport(189, none.data(), uint32_t(none.size()), info, tables);
    for (const JsonAlarm &a : out.alarms)
        EXPECT_NE(a.key, "KXSDKChannelStatus");
}

} // namespace
