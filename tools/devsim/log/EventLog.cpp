/*
 * Keeps the device's events as ready-made 64-byte records and copies out those a query asks for.
 * add stamps and encodes a record once, and query filters by the stored time and by fields inside
 * the record. The entry list is shared between threads under m_lock.
 */
#include "log/EventLog.h"

#include "core/Bytes.h"

#include <cstring>
#include <ctime>

namespace devsim {
namespace {

// Writes no terminator; the record is zeroed first and the last byte of the room is left alone.
void putText(uint8_t *at, const std::string &text, size_t room)
{
    std::memcpy(at, text.data(), text.size() < room - 1 ? text.size() : room - 1);
}

} // namespace

EventLog &EventLog::instance()
{
    static EventLog log;
    return log;
}

// Reads the fields as UTC through timegm, the inverse of the gmtime_r in logTimeOf. Byte 0 is
// ignored.
int64_t EventLog::secondsOf(const uint8_t *t)
{
    std::tm tm{};
    tm.tm_sec = t[1];
    tm.tm_min = t[2];
    tm.tm_hour = t[3];
    tm.tm_mday = t[4];
    tm.tm_mon = t[5] - 1;
    tm.tm_year = get16(t + 6) - 1900;
    return int64_t(timegm(&tm));
}

void EventLog::logTimeOf(int64_t seconds, uint8_t *out)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    out[0] = 0;
    out[1] = uint8_t(tm.tm_sec);
    out[2] = uint8_t(tm.tm_min);
    out[3] = uint8_t(tm.tm_hour);
    out[4] = uint8_t(tm.tm_mday);
    out[5] = uint8_t(tm.tm_mon + 1);
    put16(out + 6, uint16_t(tm.tm_year + 1900));
}

void EventLog::add(const Event &e)
{
    Stored s;
    s.timeSec = int64_t(std::time(nullptr));
    s.record.assign(kRecordSize, 0);
    uint8_t *r = s.record.data();
    logTimeOf(s.timeSec, r);
    r[9] = uint8_t(e.kind);
    put16(r + 12, e.operation);
    putText(r + 16, e.user, 12);
    switch (e.kind) {
    case LogKind::Config:
        putText(r + 32, e.address, 16);
        break;
    case LogKind::User:
        putText(r + 40, e.address, 16);
        break;
    case LogKind::Record:
        // Writes the user again with 16 bytes of room instead of 12, up to the begin time at 32.
        putText(r + 16, e.user, 16);
        logTimeOf(e.beginSec, r + 32);
        logTimeOf(e.endSec, r + 40);
        putText(r + 48, e.address, 16);
        break;
    default:
        break;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(std::move(s));
}

std::vector<uint8_t> EventLog::query(int64_t fromSec, int64_t toSec, uint32_t kind, uint16_t operation)
{
    // Reserves the 8-byte head, whose count is known only after the loop. Without a match the
    // answer is this head with count 0.
    std::vector<uint8_t> out(8, 0);
    uint32_t count = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Stored &s : m_entries) {
        if (s.timeSec < fromSec || s.timeSec > toSec)
            continue;
        if (kind != uint32_t(LogKind::All) && s.record[9] != kind)
            continue;
        if (operation && get16(s.record.data() + 12) != operation)
            continue;
        out.insert(out.end(), s.record.begin(), s.record.end());
        ++count;
    }
    put32(out.data(), count);
    put32(out.data() + 4, kRecordSize);
    return out;
}

} // namespace devsim
