// What a connection keeps of its device's reports between them, and the conversions of one report into the
// JSON alarms it gives. The conversions are plain functions of (report, login answer, tables): the caller
// holds the lock that guards the tables and makes the callbacks after it let go.
#pragma once
#include "LoginAnswer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kxwrap {

constexpr size_t kWholeStatusBytes = 2220;
constexpr size_t kChannelRecordBytes = 312;
constexpr size_t kCustomReportBytes = 768;
constexpr size_t kMaxChannels = 256;

/** One channel's alarm status row: the field order is also the order of kAlarmRowKeys. */
enum AlarmField
{
    kHdd,
    kRecord,
    kIo,
    kMotion,
    kLensCover,
    kLcd,
    kSod,
    kPid,
    kSmart,
    kPir,
    kAlarmFieldCount
};
extern const char *const kAlarmRowKeys[kAlarmFieldCount];

struct CStatusTables
{
    std::array<uint8_t, kWholeStatusBytes> wholeStatus{};
    bool hasChannelArray = false;
    std::vector<std::array<uint8_t, kChannelRecordBytes>> channelArray;
    std::array<uint8_t, kMaxChannels> online{};
    std::vector<std::array<uint8_t, kAlarmFieldCount>> rows;
    bool motionLatch = false;
    bool inputLatch = false;
    bool pirLatch = false;
    std::array<uint8_t, kCustomReportBytes> customReport{};

    /** The state of a fresh login: everything zero, rows for channels channels. */
    void reset(unsigned channels);
    /** Freed at logout. */
    void release();
};

/** A JSON alarm ready for the caller's callback. */
struct JsonAlarm
{
    std::string key;
    std::string json;
};

/** What one report gives: up to three JSON alarms, in order, and whether the device must be asked for its
 *  whole-status report. */
struct ReportOutcome
{
    std::vector<JsonAlarm> alarms;
    bool askWholeStatus = false;
};

/** Runs the report conversion, then the channel online and the alarm status conversions. */
ReportOutcome convertReport(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoBlock &info,
                            CStatusTables &tables);

/** The JSON of the one report conversion (key empty when the report has none). Exposed for tests. */
Json::Value reportJson(uint16_t type, const uint8_t *data, uint32_t length, const DevInfoBlock &info,
                       CStatusTables &tables, std::string &key, bool &askWholeStatus);

/** {"online": bool} per channel, after the flags were set at login for a device of neither recorder kind. */
Json::Value onlineArray(const CStatusTables &tables, unsigned channels);

/** A zero-filled copy of the first min(length, size) bytes of a report. */
std::vector<uint8_t> sizedRecord(const uint8_t *data, uint32_t length, size_t size);

} // namespace kxwrap
