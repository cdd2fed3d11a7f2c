// The alarm status table: alarm reports, record status latches and the whole-status report.
#include "StatusTables.h"
#include "support/Blocks.h"
#include "support/WrapperSupport.h"

#include <gtest/gtest.h>

using namespace kxwrap;
using namespace kxwrap_test;

namespace {

// Feeds hand-built report bytes to convertReport and checks the per-channel JSON table it
// publishes under KXSDKAlarmStatus. The helpers pack a mask and a status or code into a record,
// and send picks the table out of the outcome, so a null value means that no table was published.
// info and tables live for a whole test, which lets an earlier report or a direct write to
// wholeStatus decide how a later report is taken.
class AlarmTable : public ::testing::Test
{
protected:
    // An IPC of 4 channels unless a test makes another.
    DevInfoBlock info = devInfo(kKindIpc, 4);
    CStatusTables tables;

    void SetUp() override { tables.reset(4); }

    /** Sends a report; the table JSON when it was published, else null. */
    Json::Value send(uint16_t type, const std::vector<uint8_t> &bytes)
    {
        const ReportOutcome out = convertReport(type, bytes.data(), uint32_t(bytes.size()), info, tables);
        for (const JsonAlarm &a : out.alarms)
            if (a.key == "KXSDKAlarmStatus")
                return parseJson(a.json);
        return Json::Value();
    }
    Json::Value alarm(uint16_t type, uint32_t mask, uint32_t status)
    {
        return send(type, record(36, {{0, mask}, {4, status}}));
    }
    Json::Value recordStatus(uint32_t code, uint32_t mask)
    {
        return send(212, record(32, {{0, code}, {12, mask}}));
    }
    // Writes the stored status word directly, so that a test can choose what recordStatus finds
    // there without sending a report for it.
    void storeRecordStatus(uint32_t value) { put32(tables.wholeStatus.data() + 12, value); }
};

TEST_F(AlarmTable, MotionLatchedByARecordingOfMotionUntilItEnds)
{
    Json::Value t = alarm(191, 0b100, 1);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(sameJson(t[2]["motion"], Json::Value(1))) << t[2]["motion"];

    // The stored word must be set before the 212 report: with 1 there, code 2 turns channel 2's
    // motion to 2, and with 0 there, code 5 brings it back to 0.
    storeRecordStatus(1);
    EXPECT_EQ(recordStatus(2, 0b100)[2]["motion"], 2);
    EXPECT_TRUE(alarm(191, 0b100, 0).isNull()) << "a latched kind leaves the table alone";
    storeRecordStatus(0);
    EXPECT_EQ(recordStatus(5, 0b100)[2]["motion"], 0);
    EXPECT_EQ(alarm(191, 0b100, 1)[2]["motion"], 1);
}

TEST_F(AlarmTable, ReportsChangeTheirFieldOnTheFirstMaskedChannel)
{
    struct Case
    {
        const char *why;
        uint16_t type;
        uint32_t mask;
        uint32_t status;
        unsigned channel;
        const char *field;
        int expected;
    };
    // The cases run on one table, so their order matters: the second sets channel 3's io to 1, and
    // only then does status 3 prove that it can bring the field back to 0.
    const Case cases[] = {
        {"PIR", 187, 0b10, 1, 1, "pir", 1},
        {"sensor input", 192, 0b1000, 1, 3, "io", 1},
        {"status other than exactly 1 is off", 192, 0b1000, 3, 3, "io", 0},
        {"no mask bit: channel 0", 215, 0, 1, 0, "lcd", 1},
        {"lowest of two bits", 216, 0b110, 1, 1, "sod", 1},
        {"218 sets pid", 218, 0b1, 1, 0, "pid", 1},
        {"251 sets smart", 251, 0b1, 1, 0, "smart", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Json::Value t = alarm(c.type, c.mask, c.status);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_TRUE(sameJson(t[c.channel][c.field], Json::Value(c.expected))) << t[c.channel][c.field];
    }
}

TEST_F(AlarmTable, RecorderAlarmsOfIpcKindsChangeNothing)
{
    info = devInfo(kKindNvr, 4);
    EXPECT_TRUE(alarm(191, 1, 1).isNull());
    EXPECT_TRUE(recordStatus(0, 1).isNull());
    EXPECT_FALSE(alarm(215, 1, 1).isNull()) << "215 has no kind condition";
}

TEST_F(AlarmTable, WholeStatusNeedsPageControlBit18AndOverridesInOrder)
{
    std::vector<uint8_t> w = record(2220);
    w[36] = 1;
    // Byte 300 + n belongs to channel n: 13 at 301 shows as 2 in motion, io and smart of row 1.
    w[300 + 1] = 13;
    EXPECT_TRUE(send(610, w).isNull()) << "without PageControl bit 18";

    put32(info.data() + 416, 0x40000);
    Json::Value t = send(610, w);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(sameJson(t[0]["hdd"], Json::Value(0))) << t[0]["hdd"];
    EXPECT_TRUE(sameJson(t[1]["motion"], Json::Value(2))) << t[1]["motion"];
    EXPECT_TRUE(sameJson(t[1]["io"], Json::Value(2))) << t[1]["io"];
    EXPECT_TRUE(sameJson(t[1]["smart"], Json::Value(2))) << t[1]["smart"];

    // Byte 301 still holds 13, so the motion bit wins over it and takes motion from 2 to 1, while
    // io and smart keep their 2.
    put32(w.data() + 20, 0b10); // channel 1's motion bit
    w[36] = 3;                  // first disk not normal
    t = send(610, w);
    EXPECT_TRUE(sameJson(t[1]["motion"], Json::Value(1))) << t[1]["motion"];
    EXPECT_TRUE(sameJson(t[1]["io"], Json::Value(2))) << t[1]["io"];
    EXPECT_TRUE(sameJson(t[1]["smart"], Json::Value(2))) << t[1]["smart"];
    EXPECT_TRUE(sameJson(t[0]["hdd"], Json::Value(2))) << t[0]["hdd"];
}

TEST_F(AlarmTable, NothingRunsWithoutRows)
{
    tables.release();
    EXPECT_TRUE(alarm(191, 1, 1).isNull());
}

} // namespace
