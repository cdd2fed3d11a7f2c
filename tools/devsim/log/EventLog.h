#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

/** Log main types of the device's entries. */
enum class LogKind : uint8_t
{
    System = 0,
    Config = 1,
    User = 3,
    Record = 4,
    All = 255
};

/** The device's log of its own events, answered on main type 328 as {u32 count, u32 64, count records}.
 *  A record: log date-time (byte 0, s, m, h, d, mo, u16 year) at 0, level at 8, main type at 9, u16
 *  operation at 12, then by main type: configuration: user at 16, address at 32; user: user at 16, address
 *  at 40; record: user at 16, begin and end date-times at 32 and 40, address at 48. Thread-safe. */
class EventLog
{
public:
    static constexpr uint32_t kRecordSize = 64;

    struct Event
    {
        LogKind kind = LogKind::System;
        uint16_t operation = 0;
        std::string user;
        std::string address = "127.0.0.1";
        int64_t beginSec = 0, endSec = 0; // record events: the span played
    };

    static EventLog &instance();

    /** Adds an entry stamped with the device's clock (UTC). */
    void add(const Event &event);
    /** Entries within [fromSec, toSec] of a main type (255 = all) and operation (0 = all). */
    std::vector<uint8_t> query(int64_t fromSec, int64_t toSec, uint32_t kind, uint16_t operation);

    /** Seconds since 1970 of a log date-time, and the reverse. */
    static int64_t secondsOf(const uint8_t *logTime);
    static void logTimeOf(int64_t seconds, uint8_t *out);

private:
    struct Stored
    {
        int64_t timeSec;
        std::vector<uint8_t> record;
    };
    std::mutex m_lock;
    std::vector<Stored> m_entries;
};

} // namespace devsim
