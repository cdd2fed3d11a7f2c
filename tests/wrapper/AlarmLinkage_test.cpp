// The shared alarm linkage rows through the engine against devsim: the alarm output rows follow the device's
// output count at each call (capped at the element's room, absent below the page's least), and the channel,
// output and PTZ tables land at their own offsets.
#include "engine/AlarmLinkage.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace kxwrap_test;
using namespace kxwrap::ptable;
using kxwrap::CParamBase;

namespace {

// Outputs from 8 (room 16), a guard byte at 24 that no row owns.
constexpr Field kFromOne[] = {alarmOut(4), alarmOutManager(8, 1)};
// Differs from the row above only in the least count: with 2, a single-output device gets no
// AlarmOutManager key.
constexpr Field kFromTwo[] = {alarmOut(4), alarmOutManager(8, 2)};
// Same place and least count, but each entry is an object holding its value under "item".
constexpr Field kItems[] = {alarmOut(4), alarmOutManagerItems(8, 2)};
// The room for outputs ends at 24, so the guard byte there is still inside the element and a write
// one past the end can be seen.
constexpr uint32_t kOutputsSize = 28;
// Every table of a three-group element; 40..71 no row owns.
constexpr Field kTables[] = {
    recordChannelEx(8),       alarmOutManagerEx(72), ptzEnable(168), ptzPreset(200),
    ptzPatrol(456),           ptzPattern(712),       ptzMode(968),   cloudNotify(1224, "j6CN"),
    recordChannelWords(1228),
};
// The last row holds eight 4-byte words and ends at 1260, so four more bytes without a row close
// the element.
constexpr uint32_t kTablesSize = 1264;

enum : uint32_t
{
    kFromOnePage = 9201,
    kFromTwoPage = 9202,
    kItemsPage = 9203,
    kTablesPage = 9204
};

// One number serves as both the message a caller sends and the parameter number in the store, so a
// test needs only that one value to reach its page.
constexpr Page listPage(uint32_t number, uint32_t size, Fields rows)
{
    Page p;
    p.message = number;
    p.number = number;
    p.elementSize = size;
    p.element = rows;
    return p;
}
// The order matters: makePage picks its page by index, and registerPages must pair each entry with
// the maker of the same index.
constexpr Page kPages[] = {
    listPage(kFromOnePage, kOutputsSize, kFromOne), listPage(kFromTwoPage, kOutputsSize, kFromTwo),
    listPage(kItemsPage, kOutputsSize, kItems), listPage(kTablesPage, kTablesSize, kTables)};

// The index is a template argument, so each page gets a plain function of its own that needs no
// argument to know which page to build.
template <size_t I> std::unique_ptr<CParamBase> makePage()
{
    return std::make_unique<TablePage>(kPages[I]);
}

// Runs before each test, but the pages are registered only once per process.
void registerPages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerTablePage(kPages[0], makePage<0>);
        registerTablePage(kPages[1], makePage<1>);
        registerTablePage(kPages[2], makePage<2>);
        registerTablePage(kPages[3], makePage<3>);
    });
}

// Fills the element with 1 to 251 over and over, so no filler byte is 0. The cycle is shorter than
// the 256-byte tables, so neighbouring tables start with different values: byte 200 holds 201 and
// byte 456 holds 206. The first four bytes then take the size, low byte first.
Bytes element(uint32_t size)
{
    Bytes e(size);
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(1 + i % 251);
    e[0] = uint8_t(size), e[1] = uint8_t(size >> 8), e[2] = e[3] = 0;
    return e;
}

std::string storeOf(uint32_t number, const Bytes &e)
{
    return "{\"params\": {\"" + std::to_string(number) + "\": {\"struct\": \"04000000\", \"elements\": [\"" +
           hexOf(e) + "\"]}}, \"defaults\": {}}";
}

std::string request(uint32_t message, int type)
{
    return "{\"message\": " + std::to_string(message) + ", \"type\": " + std::to_string(type) + "}";
}

// An empty indentation makes the writer put the whole document on one line.
std::string compact(const Json::Value &v)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

// Query, let edit change object 0, save it back; the stored element after the save.
Bytes roundTrip(LoggedInDevice &device, uint32_t number, Json::Value &answer,
                void (*edit)(Json::Value &object))
{
    // The checks in this function do not stop the test, because the fatal kind cannot be used in a
    // function that returns a value.
    std::vector<char> buffer(1 << 16);
    EXPECT_EQ(
        kx_query_param(device.handle(), request(number, 1000).c_str(), buffer.data(), int(buffer.size())),
        KX_OK);
    answer = parseJson(buffer.data());
    // The edit works on a copy, so the caller can still check the answer as the device gave it.
    Json::Value edited = answer;
    // After a failed query there may be no object 0, and the edit is then skipped so that the
    // failed check above is what gets reported.
    if (edited.isArray() && !edited.empty())
        edit(edited[0]);
    EXPECT_EQ(kx_set_param(device.handle(), request(number, 2000).c_str(), compact(edited).c_str()), KX_OK);
    return bytesOf(device.store()["params"][std::to_string(number)]["elements"][0].asString());
}

class AlarmLinkage : public ::testing::Test
{
protected:
    void SetUp() override { registerPages(); }
};

// Each case logs in with a different output count, then saves more entries than the row can hold.
// The same count limits both what is answered and what is written.
TEST_F(AlarmLinkage, OutputRowsFollowTheDevicesCount)
{
    struct Case
    {
        uint32_t page;
        const char *outputs; // the login's alarm output count, as --devinfo writes it
        int shown;           // entries answered and saved; -1: the key is absent and the bytes kept
    };
    // Hex 14 and ff are 20 and 255 outputs, and both are capped at 16. A count of 01 shows one
    // entry on the first page and none on the pages whose least is 2.
    const Case cases[] = {
        {kFromOnePage, "00", -1}, {kFromOnePage, "01", 1},  {kFromOnePage, "04", 4}, {kFromOnePage, "14", 16},
        {kFromTwoPage, "00", -1}, {kFromTwoPage, "01", -1}, {kFromTwoPage, "02", 2}, {kFromTwoPage, "ff", 16},
        {kItemsPage, "01", -1},   {kItemsPage, "03", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " outputs " + c.outputs);
        const Bytes original = element(kOutputsSize);
        LoggedInDevice device;
        device.writeStore(storeOf(c.page, original));
        ASSERT_TRUE(device.start({"--devinfo", std::string("169=") + c.outputs}));
        Json::Value answer;
        // A save that drives every output it names, and one entry past the room.
        const Bytes sent = roundTrip(device, c.page, answer, [](Json::Value &o) {
            // The edit is passed as a plain function pointer and cannot capture the case, so it
            // reads the entry form from the answer. Where the key is absent it sends plain
            // numbers, which must not be written.
            const bool items = o.isMember("AlarmOutManager") && o["AlarmOutManager"].size() &&
                               o["AlarmOutManager"][0].isObject();
            Json::Value all(Json::arrayValue);
            for (int i = 0; i < 17; ++i) {
                Json::Value item(Json::objectValue);
                item["item"] = 0xEE;
                all.append(items ? item : Json::Value(0xEE));
            }
            o["AlarmOutManager"] = all;
        });
        ASSERT_TRUE(answer.isArray());
        ASSERT_EQ(answer.size(), 1u);
        const Json::Value &object = answer[0];
        const Json::Value &outs = object["AlarmOutManager"];
        if (c.shown < 0) {
            EXPECT_FALSE(answer[0].isMember("AlarmOutManager"));
        } else {
            ASSERT_EQ(outs.size(), unsigned(c.shown));
            const Json::Value &first = c.page == kItemsPage ? outs[0]["item"] : outs[0];
            EXPECT_EQ(first.asInt(), original[8]);
        }
        // With three outputs, bytes 8 to 10 become 0xEE and bytes 11 to 23 keep their filler,
        // which runs from 12 to 24 there and so never equals 0xEE by chance.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(int(sent[8 + size_t(i)]), i < c.shown ? 0xEE : original[8 + size_t(i)])
                << "output " << i;
        EXPECT_EQ(sent[24], original[24]) << "nothing past the room";
        EXPECT_EQ(sent[4], original[4]);
    }
}

// Most edits hit the first or last entry of a table, where a wrong offset or length would spill
// into a neighbour. The whole element is compared at the end.
TEST_F(AlarmLinkage, TablesKeepTheirOffsets)
{
    const Bytes original = element(kTablesSize);
    LoggedInDevice device;
    device.writeStore(storeOf(kTablesPage, original));
    ASSERT_TRUE(device.start());
    Json::Value answer;
    const Bytes sent = roundTrip(device, kTablesPage, answer, [](Json::Value &o) {
        o["RecordChannel_EX"][7] = Json::UInt(0xFFFFFFFFu);
        o["AlarmOutManagerEx"][2][31] = 0xA1;
        o["AlarmLinkPtzEnable"][31] = 0xA2;
        o["LinkagePtzPresetIndex"][255] = 0xA3;
        o["LinkagePtzPatrolIndex"][0] = 0xA4;
        o["LinkagePtzPatternIndex"][255] = 0xA5;
        o["LinkagePtzMode"][255] = 0xA6;
        o.removeMember("j6CN");
        o["RecordChannel"][7] = Json::UInt(0x80000000u);
    });
    ASSERT_EQ(answer.size(), 1u);
    const Json::Value &o = answer[0];
    struct Shape
    {
        const char *key;
        unsigned entries;
        // Byte offset of the table's first entry in the element.
        uint32_t firstAt;
        // Bytes per entry: 4 for channel words, 1 for the other tables.
        int width;
    };
    const Shape shapes[] = {{"RecordChannel_EX", 8, 8, 4},
                            {"AlarmLinkPtzEnable", 32, 168, 1},
                            {"LinkagePtzPresetIndex", 256, 200, 1},
                            {"LinkagePtzPatrolIndex", 256, 456, 1},
                            {"LinkagePtzPatternIndex", 256, 712, 1},
                            {"LinkagePtzMode", 256, 968, 1},
                            {"RecordChannel", 8, 1228, 4}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.key);
        ASSERT_EQ(o[s.key].size(), s.entries);
        uint32_t first = 0;
        // Words are stored low byte first. The one at offset 8 has the bytes 9, 10, 11 and 12, so
        // it reads as 0x0C0B0A09.
        for (int b = 0; b < s.width; ++b)
            first |= uint32_t(original[s.firstAt + uint32_t(b)]) << (8 * b);
        EXPECT_EQ(o[s.key][0].asUInt(), first);
    }
    ASSERT_EQ(o["AlarmOutManagerEx"].size(), 3u);
    // The three rows have 32 bytes each, so row 1 starts at 72 + 32 = 104.
    EXPECT_EQ(o["AlarmOutManagerEx"][1][0].asInt(), original[72 + 32]);
    EXPECT_EQ(o["j6CN"].asInt(), original[1224]);

    Bytes expected = original;
    // Word 7 takes bytes 36 to 39, right before the stretch from 40 to 71 that no row owns and
    // that must stay unchanged.
    for (int b = 0; b < 4; ++b)
        expected[8 + 28 + size_t(b)] = 0xFF;
    // Byte 167, the last of the output rows. The PTZ enable table starts right after it at 168.
    expected[72 + 2 * 32 + 31] = 0xA1;
    expected[168 + 31] = 0xA2;
    expected[200 + 255] = 0xA3;
    expected[456] = 0xA4;
    expected[712 + 255] = 0xA5;
    expected[968 + 255] = 0xA6;
    expected[1224] = 0; // an absent key reads as 0
    // 0x80000000 stored low byte first is three zero bytes and then 0x80, which also shows that
    // the top bit is not lost.
    expected[1228 + 28] = expected[1228 + 29] = expected[1228 + 30] = 0;
    expected[1228 + 31] = 0x80;
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t b = 0; b < sent.size(); ++b)
        EXPECT_EQ(int(sent[b]), int(expected[b])) << "byte " << b;
}

} // namespace
