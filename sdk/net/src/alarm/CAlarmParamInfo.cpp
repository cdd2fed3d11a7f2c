/*
 * Keeps a JSON channel to a device alive with two pool workers that share a socket and an outgoing
 * queue. The receive worker owns the connection: it waits for login, opens the channel and then
 * the queue, reads until the link fails or goes quiet, closes both and starts over. The send
 * worker drains the queue and adds heartbeats. They meet in m_idle, which the sender raises per
 * queued heartbeat and the receiver sets back to 0 on each message.
 */
#include "alarm/CAlarmParamInfo.h"

#include "CNetLog.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "MsgBuf.h"
#include "WireWords.h"
#include "alarm/LoginWait.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace kxnet {
namespace {

constexpr uint16_t kMainOpen = 282;
constexpr uint16_t kMainJson = 283;
constexpr uint32_t kOpenSize = 264;
constexpr uint64_t kRetryMs = 10000;
constexpr uint64_t kHeartbeatMs = 5000;
constexpr StreamSettings kParamSocket{3000, 5000, 1 << 20, 5000};

bool timedOut(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

} // namespace

CAlarmParamInfo::CAlarmParamInfo(std::shared_ptr<DevConnection> connection, const KXNetAlarmInfoParam &param)
    : m_connection(std::move(connection)), m_param(param), m_socket(m_connection.get())
{}

CAlarmParamInfo::~CAlarmParamInfo()
{
    stop();
}

bool CAlarmParamInfo::start()
{
    m_queue.sendInPortions(m_connection->reachedThroughRelay());
    m_running = true;
    // Reset before the tasks are queued: a worker that ended at once would otherwise have its
    // signal erased, and stop() would wait forever.
    m_recvEnded.Reset();
    m_sendEnded.Reset();
    if (kxcommon::sl_task_add(&CAlarmParamInfo::recvThunk, this) != 0) {
        m_running = false;
        m_recvEnded.Set();
        m_sendEnded.Set();
        return false;
    }
    if (kxcommon::sl_task_add(&CAlarmParamInfo::sendThunk, this) != 0) {
        // The send worker was never queued, so its end is signalled here; stop() waits for both
        // events.
        m_sendEnded.Set();
        stop();
        return false;
    }
    return true;
}

void CAlarmParamInfo::stop()
{
    m_running = false;
    m_queue.close();
    m_stopEvent.Set();
    {
        // Shutting down, not closing, makes a blocked receive return while the descriptor stays
        // with the receive worker, which closes it.
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket.shutdown();
    }
    m_recvEnded.Wait(kxcommon::CEvent::kInfinite);
    // Only the receive worker opens the queue, so after its end the queue stays closed.
    m_queue.wake(1);
    m_sendEnded.Wait(kxcommon::CEvent::kInfinite);
    m_queue.clear();
}

void CAlarmParamInfo::send(const char *text, uint32_t length)
{
    push(kMainJson, text, length);
}

bool CAlarmParamInfo::push(uint16_t mainType, const void *payload, uint32_t size)
{
    MsgHeadWrap head;
    head.mainType = mainType;
    head.size = size;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_connection->protBits());
    return m_queue.push(head, payload);
}

long CAlarmParamInfo::recvThunk(void *self)
{
    auto *channel = static_cast<CAlarmParamInfo *>(self);
    try {
        channel->AlarmRequestInfoRecvFun();
    } catch (const std::exception &e) {
        CNetLog::instance().write(LogSwitch::NetErr, "alarm parameter worker ended: %s\n", e.what());
        // The channel is gone for good: said, not left for the caller to find out.
        channel->status(KXNetAlarmParamDisconnected);
    }
    channel->m_queue.close();
    channel->closeSocket();
    channel->m_recvEnded.Set();
    return 0;
}

long CAlarmParamInfo::sendThunk(void *self)
{
    auto *channel = static_cast<CAlarmParamInfo *>(self);
    channel->AlarmRequestInfoSendFun();
    channel->m_sendEnded.Set();
    return 0;
}

void CAlarmParamInfo::AlarmRequestInfoRecvFun()
{
    while (m_running && m_attempts > 0) {
        closeSocket();
        // What was queued for the last connection is never sent on the next.
        m_queue.close();
        m_queue.clear();
        m_idle = 0;
        if (!waitForLogin(*m_connection, m_stopEvent) || !m_running)
            return;
        // A failed open waits 10 s (unscaled), cut short by stop(), and does not use up an
        // attempt; a connection that drops later is reopened without this wait.
        if (!open()) {
            m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRetryMs)));
            continue;
        }
        m_queue.open();
        status(KXNetAlarmParamConnected);
        receive();
        m_queue.close();
        status(KXNetAlarmParamDisconnected);
    }
}

bool CAlarmParamInfo::open()
{
    uint8_t payload[kOpenSize] = {};
    // The request is 264 bytes: its own size in the first word, the session id in the second,
    // zeros after.
    wr32(payload, kOpenSize);
    wr32(payload + 4, m_connection->sessionId());
    MsgHeadWrap head;
    head.mainType = kMainOpen;
    head.size = kOpenSize;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_connection->protBits());
    StreamSettings settings = kParamSocket;
    settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
    auto answer = std::make_unique<MsgBuf>();
    return CStreamConnection::connect(*m_connection, m_socket, m_socketLock, settings,
                                      [this] { return !m_running || m_stopEvent.Wait(0); }, true, true) &&
           CStreamConnection::request(*m_connection, m_socket, head, payload, *answer) ==
               CStreamConnection::Open::Accepted;
}

void CAlarmParamInfo::receive()
{
    auto msg = std::make_unique<MsgBuf>();
    const KXNetAlarmJsonCallback json = m_param.data_callback.json;
    while (m_running && m_connection->isLoggedIn() && m_idle < kMaxIdleHeartbeats) {
        // Cleared first, so that a failure that sets no errno is not taken for an old timeout.
        errno = 0;
        if (!m_socket.RecvMsg(*msg)) {
            // A timeout only returns to the loop test, which is where silence shows: with unscaled
            // 5 s heartbeats m_idle reaches 4 after about 20 s.
            if (timedOut(errno))
                continue;
            --m_attempts;
            return;
        }
        m_idle = 0;
        if (msg->head.mainType == kMainHeartbeat)
            continue;
        if (msg->head.mainType == kMainJson) {
            // Runs on this worker, so the callback must not call stop(), which would wait for
            // itself.
            if (m_running)
                json(msg->payload(), int32_t(msg->head.size), m_param.user_param);
        } else {
            CNetLog::instance().write(LogSwitch::MsgStatus, "************CAlarmParamInfo recv unknown msg:%d\n", int(msg->head.mainType));
        }
    }
}

void CAlarmParamInfo::AlarmRequestInfoSendFun()
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(kxcommon::scaledMs(kHeartbeatMs));
    Clock::time_point lastBeat = Clock::now();
    while (m_running) {
        const COutgoingQueue::Step step = m_queue.sendOne(m_socket, int(interval.count()));
        if (Clock::now() - lastBeat >= interval) {
            lastBeat = Clock::now();
            // A heartbeat counts towards the idle limit only when the queue took it, not when push
            // refuses it.
            if (m_running && push(kMainHeartbeat, nullptr, 0))
                ++m_idle;
        }
        // Nothing is sent while disconnected: wait for the next connection or the stop.
        if (step == COutgoingQueue::Step::Closed && m_running)
            m_stopEvent.Wait(unsigned(interval.count()));
    }
}

void CAlarmParamInfo::status(uintptr_t value)
{
    // Silent once stop() has cleared m_running, so the closing disconnect of a stopped channel is
    // not reported.
    if (m_param.status_callback && m_running)
        m_param.status_callback(value, m_param.user_param);
}

void CAlarmParamInfo::closeSocket()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

} // namespace kxnet
