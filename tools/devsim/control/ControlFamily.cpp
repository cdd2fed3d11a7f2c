// The control session beyond the login: heartbeats, alarm subscription, push requests, and the session knobs
// tests use to make the device misbehave on demand (main type 65001).
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainHeartbeat = 32;
constexpr uint16_t kMainPushParams = 335;
constexpr uint16_t kMainSavePassword = 416;
constexpr uint16_t kMainAlarmSubscribe = 896;
constexpr uint16_t kMainKnobs = 65001;
constexpr uint16_t kSubSubscribe = 196;
constexpr uint16_t kSubUnsubscribe = 198;

enum KnobSub : uint16_t
{
    kMuteHeartbeats = 1, // stop answering heartbeats on this connection
    kSendAlarm = 2,      // {u32 main (890/891), u32 sub, payload}: answer, then send that alarm report
    kDelayedEcho = 3,    // {u32 delayMs, payload}: answer with payload after the delay
    kDrop = 4,           // answer, then close the connection
    kSendMessage = 5,    // {u16 main, u16 sub, u32 seq, u16 result, u16 0, payload}: answer, then send it
    kCounters = 6        // answer {u32 heartbeats of this connection, u32 connections accepted,
                         //         u32 heartbeats of the connection that ended last,
                         //         u32 login records with credentials received,
                         //         u32 1 while alarm reports are subscribed}
};

uint32_t arg(const Message &msg, size_t index)
{
    const size_t at = 4 * index;
    return msg.payload.size() >= at + 4 ? get32(msg.payload.data() + at) : 0;
}

std::vector<uint8_t> tail(const Message &msg, size_t from)
{
    return msg.payload.size() > from
               ? std::vector<uint8_t>(msg.payload.begin() + long(from), msg.payload.end())
               : std::vector<uint8_t>{};
}

bool handleHeartbeat(Connection &conn, const Message &msg)
{
    conn.countHeartbeat();
    return conn.heartbeatsMuted() || conn.answer(msg.head, 0, {});
}

bool handleSubscribe(Connection &, const Message &msg)
{
    if (msg.head.subType == kSubSubscribe || msg.head.subType == kSubUnsubscribe)
        setAlarmSubscribed(msg.head.subType == kSubSubscribe);
    return true;
}

bool handlePush(Connection &conn, const Message &msg)
{
    return conn.answer(msg.head, conn.config().pushResult, {});
}

bool handleKnobs(Connection &conn, const Message &msg)
{
    switch (msg.head.subType) {
    case kMuteHeartbeats:
        conn.muteHeartbeats();
        return conn.answer(msg.head, 0, {});
    case kSendAlarm: {
        Header report;
        report.mainType = uint16_t(arg(msg, 0));
        report.subType = uint16_t(arg(msg, 1));
        return conn.answer(msg.head, 0, {}) && conn.answer(report, 0, tail(msg, 8));
    }
    case kDelayedEcho:
        std::this_thread::sleep_for(std::chrono::milliseconds(arg(msg, 0)));
        return conn.answer(msg.head, 0, tail(msg, 4));
    case kDrop:
        conn.answer(msg.head, 0, {});
        return false;
    case kSendMessage: {
        if (msg.payload.size() < 12)
            return conn.answer(msg.head, 1, {});
        Header other;
        other.mainType = get16(msg.payload.data());
        other.subType = get16(msg.payload.data() + 2);
        other.seq = get32(msg.payload.data() + 4);
        return conn.answer(msg.head, 0, {}) &&
               conn.answer(other, get16(msg.payload.data() + 8), tail(msg, 12));
    }
    case kCounters: {
        std::vector<uint8_t> counters;
        append32(counters, conn.heartbeats());
        append32(counters, Connection::acceptedConnections());
        append32(counters, Connection::lastClosedHeartbeats());
        append32(counters, credentialRecordsReceived());
        append32(counters, alarmSubscribed() ? 1 : 0);
        return conn.answer(msg.head, 0, counters);
    }
    default:
        return conn.answer(msg.head, 1, {});
    }
}

std::atomic<bool> g_alarmSubscribed{false};

} // namespace

void setAlarmSubscribed(bool on)
{
    g_alarmSubscribed = on;
}

bool alarmSubscribed()
{
    return g_alarmSubscribed;
}

std::vector<Route> controlRoutes()
{
    return {{kMainHeartbeat, handleHeartbeat},
            {kMainAlarmSubscribe, handleSubscribe},
            {kMainPushParams, handlePush},
            {kMainSavePassword, handlePush},
            {kMainKnobs, handleKnobs}};
}

} // namespace devsim
