/*
 * Runs a two-way audio talk with a device on a socket of its own, using two pool workers. The
 * receive worker opens the connection, opens the outgoing queue once the device accepts, and then
 * delivers incoming audio; the send worker drains that queue and, in half duplex, adds heartbeats.
 * Both share the socket, the queue and the stop event, and each sets a done event as its last act.
 * stop() relies on those events to know when the socket may be closed and the object destroyed.
 */
#include "talk/DevDualtalk.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "MsgBuf.h"
#include "PackBuf.h"
#include "WireWords.h"
#include "preview/CFrameAssembler.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>

namespace kxnet {
namespace {

constexpr uint16_t kMainOldTalk = 141;
constexpr uint16_t kMainHalfDuplex = 142;
constexpr uint16_t kMainFullDuplex = 143;
constexpr uint16_t kMainAnalogue = 145;
constexpr uint32_t kChannelOpenSize = 16;
constexpr uint8_t kPackHeartbeat = 6;
constexpr uint64_t kHeartbeatMs = 5000;
constexpr uint32_t kHeadBytes = 40;
constexpr StreamSettings kTalkSocket{3000, 5000, 0, 5000};
constexpr int kTalkSendTimeoutMs = 5000;
constexpr uint64_t kTalkRecvTimeoutMs = 15000;

} // namespace

// m_socket is built from the member because the parameter has been moved from, so m_connection
// must be declared before m_socket.
DevDualtalk::DevDualtalk(std::shared_ptr<DevConnection> connection, const KXNetDualtalkParam &param)
    : m_connection(std::move(connection)), m_param(param), m_socket(m_connection.get())
{}

DevDualtalk::~DevDualtalk()
{
    // The workers hold a plain pointer to this object, so it must outlive them. Destroying it from
    // one of its own callbacks would wait for the very worker that is running the callback.
    stop();
}

uint16_t DevDualtalk::openMainType(const KXNetDualtalkParam &param)
{
    // analogue_audio outranks channel_talk, and full_duplex counts only with channel_talk: without
    // either of the first two, the result is 141.
    if (param.analogue_audio)
        return kMainAnalogue;
    if (param.channel_talk)
        return param.full_duplex ? kMainFullDuplex : kMainHalfDuplex;
    return kMainOldTalk;
}

bool DevDualtalk::start()
{
    // Reset before the worker can run, and set again if it could not be added; otherwise stop()
    // would wait forever for a worker that does not exist.
    m_recvDone.Reset();
    if (kxcommon::sl_task_add(&DevDualtalk::recvThunk, this) != 0) {
        m_recvDone.Set();
        return false;
    }
    m_sendDone.Reset();
    if (kxcommon::sl_task_add(&DevDualtalk::sendThunk, this) != 0) {
        m_sendDone.Set();
        // The receive worker is already running at this point and has to be ended. m_sendDone is
        // set first because stop() waits on it too.
        stop();
        return false;
    }
    return true;
}

void DevDualtalk::stop()
{
    m_queue.close();
    m_stopEvent.Set();
    {
        // The lock is the one connect() is given in open(). Shutting down here ends a blocked
        // receive, while the close waits until both workers have finished with the socket.
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket.shutdown();
    }
    m_queue.wake(5);
    m_sendDone.Wait(kxcommon::CEvent::kInfinite);
    m_recvDone.Wait(kxcommon::CEvent::kInfinite);
    m_queue.clear();
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

void DevDualtalk::send(const uint8_t *frame)
{
    // The payload size is read from offset 12 of the frame's head: a value of 160 queues 200
    // bytes, all of which the caller must provide.
    m_queue.pushFrame(frame, kHeadBytes + rd32(frame + 12));
}

long DevDualtalk::recvThunk(void *self)
{
    auto *talk = static_cast<DevDualtalk *>(self);
    try {
        talk->RecvFun();
    } catch (const std::exception &e) {
        // Caught here so that the closed status and the done event still follow; without the
        // event, stop() would never return.
        CNetLog::instance().write(LogSwitch::NetErr, "talk worker ended: %s\n", e.what());
    }
    talk->report(KXNetMsgDualtalkClosed);
    // Must stay the last use of the object, since stop() may return, and the object be destroyed,
    // as soon as it is set.
    talk->m_recvDone.Set();
    return 0;
}

long DevDualtalk::sendThunk(void *self)
{
    auto *talk = static_cast<DevDualtalk *>(self);
    talk->SendFun();
    talk->m_sendDone.Set();
    return 0;
}

void DevDualtalk::RecvFun()
{
    uint16_t refusal = 0;
    if (!open(refusal)) {
        // A busy device gets its own status ahead of the closed one that recvThunk() reports after
        // every ending. refusal stays 0 when the failure was not a refusal by the device.
        if (refusal == kResultBusy)
            report(KXNetEDualtalkBusy);
        return;
    }
    receive();
}

bool DevDualtalk::open(uint16_t &refusal)
{
    uint8_t payload[kChannelOpenSize] = {};
    MsgHeadWrap head;
    head.mainType = openMainType(m_param);
    // The old talk sends the session id alone, 4 bytes. The other types send 16: that size itself,
    // the session id, the channel and a zero word.
    if (head.mainType == kMainOldTalk) {
        wr32(payload, m_connection->sessionId());
        head.size = 4;
    } else {
        wr32(payload, kChannelOpenSize);
        wr32(payload + 4, m_connection->sessionId());
        wr32(payload + 8, m_param.channel);
        head.size = kChannelOpenSize;
    }
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_connection->protBits());
    auto answer = std::make_unique<MsgBuf>();
    if (!CStreamConnection::connect(*m_connection, m_socket, m_socketLock, kTalkSocket,
                                    [this] { return stopping(); }, true, true))
        return false;
    const CStreamConnection::Open outcome =
        CStreamConnection::request(*m_connection, m_socket, head, payload, *answer);
    if (outcome != CStreamConnection::Open::Accepted) {
        if (outcome == CStreamConnection::Open::Refused)
            refusal = answer->head.result;
        return false;
    }
    m_socket.setTimeout(SO_SNDTIMEO, kTalkSendTimeoutMs);
    m_socket.setTimeout(SO_RCVTIMEO, int(kxcommon::scaledMs(kTalkRecvTimeoutMs)));
    // Opened only after acceptance; SendFun() checks this state before it sends a heartbeat.
    m_queue.open();
    return true;
}

void DevDualtalk::receive()
{
    auto pack = std::make_unique<PackBuf>();
    CFrameAssembler assembler;
    const bool half = halfDuplex();
    while (!stopping() && m_connection->isLoggedIn()) {
        if (!m_socket.RecvPack(*pack))
            return;
        if (half) {
            // Half duplex carries no audio back; the device's heartbeats are only noted.
            if (pack->head.PackType == kPackHeartbeat) {
                CNetLog::instance().write(LogSwitch::DualtalkStatus, "======recv TalkPassthroughHeart\n");
            }
            continue;
        }
        // addPack() comes first in the condition so that the assembler sees every pack, even
        // without a callback. The frame stays the assembler's memory.
        if (assembler.addPack(*pack, true) && m_param.data_callback && !stopping())
            m_param.data_callback(assembler.frame(), assembler.frameSize(), m_param.user_param);
    }
}

void DevDualtalk::SendFun()
{
    using Clock = std::chrono::steady_clock;
    // One scaled interval serves as both the time handed to sendOne() and the spacing of
    // heartbeats.
    const auto interval = std::chrono::milliseconds(kxcommon::scaledMs(kHeartbeatMs));
    Clock::time_point lastBeat = Clock::now();
    const bool half = halfDuplex();
    while (!stopping()) {
        if (m_queue.sendOne(m_socket, int(interval.count())) == COutgoingQueue::Step::Failed)
            return;
        // With an unscaled interval of 5000 ms, a pass 3000 ms after the last beat goes back to
        // the queue, and one at 5200 ms goes on to the heartbeat.
        if (!half || Clock::now() - lastBeat < interval || stopping())
            continue;
        // Restarted even if the queue is not open yet, so the next attempt comes a full interval
        // later.
        lastBeat = Clock::now();
        // Before the device has accepted the talk there is nobody to keep alive.
        if (!m_queue.isOpen())
            continue;
        PackHead heartbeat;
        heartbeat.PackType = kPackHeartbeat;
        if (!m_socket.SendRaw(&heartbeat, PackHead::kSize, nullptr, 0))
            return;
    }
}

void DevDualtalk::report(uint32_t status)
{
    CNetLog::instance().write(LogSwitch::DualtalkStatus, "dualtalk %s\n", statusName(status));
    // The talk's own callback receives every status, even while stopping or with silent set; those
    // two conditions suppress only the fallback to the connection.
    if (m_param.status_callback)
        m_param.status_callback(int(status), m_param.user_param);
    else if (!m_param.silent && !stopping())
        m_connection->reportFor(status, m_param.user_param);
}

} // namespace kxnet
