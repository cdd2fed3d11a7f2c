/*
 * Receives alarm reports from a device on one pool worker and hands them to the caller's report
 * callback. The worker waits for login, opens a stream with a preview request, joins packs into
 * frames until a receive fails or the login is lost, then begins again. m_running, the stop event
 * and the socket shutdown together let stop() interrupt it, whether it is waiting or blocked in a
 * receive. stop() then waits for the worker's end, so the callback must not call stop().
 */
#include "alarm/CAlarmRequestInfo.h"

#include "CNetLog.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "MsgBuf.h"
#include "PackBuf.h"
#include "alarm/LoginWait.h"
#include "preview/CFrameAssembler.h"
#include "preview/PreviewWire.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <cerrno>
#include <exception>
#include <memory>

namespace kxnet {
namespace {

constexpr uint8_t kReportStreamType = 5;
constexpr uint32_t kHeadBytes = 40;
constexpr uint32_t kReportHeadOffset = 32;
constexpr uint64_t kRetryMs = 10000;
constexpr StreamSettings kReportSocket{3000, 30000, 1 << 20, 5000};

static_assert(sizeof(KXReportHeadOut) == kHeadBytes - kReportHeadOffset, "report head: the last 8 head bytes");

bool timedOut(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

} // namespace

CAlarmRequestInfo::CAlarmRequestInfo(std::shared_ptr<DevConnection> connection, const KXNetAlarmInfoParam &param)
    : m_connection(std::move(connection)), m_param(param), m_socket(m_connection.get())
{}

CAlarmRequestInfo::~CAlarmRequestInfo()
{
    stop();
}

bool CAlarmRequestInfo::isReport(const uint8_t *frame, uint32_t size)
{
    // A frame of exactly 40 bytes is all head and is refused; one of 41 carries a single data
    // byte.
    return frame && size > kHeadBytes && frame[4] == 'I';
}

bool CAlarmRequestInfo::start()
{
    m_running = true;
    m_ended.Reset();
    if (kxcommon::sl_task_add(&CAlarmRequestInfo::thunk, this) != 0) {
        m_running = false;
        m_ended.Set();
        return false;
    }
    return true;
}

void CAlarmRequestInfo::stop()
{
    m_running = false;
    m_stopEvent.Set();
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket.shutdown();
    }
    m_ended.Wait(kxcommon::CEvent::kInfinite);
}

long CAlarmRequestInfo::thunk(void *self)
{
    auto *channel = static_cast<CAlarmRequestInfo *>(self);
    try {
        channel->AlarmRequestInfoFun();
    } catch (const std::exception &e) {
        CNetLog::instance().write(LogSwitch::NetErr, "alarm report worker ended: %s\n", e.what());
    }
    channel->closeSocket();
    // Signalled last: once stop() returns, the destructor goes on to free the members this worker
    // used.
    channel->m_ended.Set();
    return 0;
}

void CAlarmRequestInfo::AlarmRequestInfoFun()
{
    while (m_running && m_attempts > 0) {
        closeSocket();
        if (!waitForLogin(*m_connection, m_stopEvent) || !m_running)
            return;
        if (!open()) {
            m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRetryMs)));
            continue;
        }
        receive();
    }
}

bool CAlarmRequestInfo::open()
{
    KXNetPreviewParam request{};
    request.stream_type = kReportStreamType;
    const std::array<uint8_t, 12> payload = previewOpenPayload(request, m_connection->sessionId());
    const MsgHeadWrap head = previewRequestHead(kMainPreviewOpen, uint32_t(payload.size()), m_connection->protBits());
    StreamSettings settings = kReportSocket;
    settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
    auto answer = std::make_unique<MsgBuf>();
    return CStreamConnection::connect(*m_connection, m_socket, m_socketLock, settings,
                                      [this] { return !m_running || m_stopEvent.Wait(0); }, true, true) &&
           CStreamConnection::request(*m_connection, m_socket, head, payload.data(), *answer) ==
               CStreamConnection::Open::Accepted;
}

void CAlarmRequestInfo::receive()
{
    auto pack = std::make_unique<PackBuf>();
    // One assembler per connection, so a frame cut off by a lost link is not continued with packs
    // of the next.
    CFrameAssembler assembler;
    const KXNetAlarmReportCallback report = m_param.data_callback.report;
    while (m_running && m_connection->isLoggedIn()) {
        errno = 0;
        if (!m_socket.RecvPack(*pack)) {
            // A timeout ends this connection too, but does not use up an attempt as other failures
            // do.
            if (!timedOut(errno))
                --m_attempts;
            return;
        }
        if (!assembler.addPack(*pack, true))
            continue;
        const uint8_t *frame = assembler.frame();
        const uint32_t size = assembler.frameSize();
        // For a 100-byte frame the callback gets 60 data bytes from offset 40 and the head part at
        // offset 32; both point into the assembled frame, not at copies.
        if (isReport(frame, size) && m_running)
            report(frame + kHeadBytes, int32_t(size - kHeadBytes),
                   reinterpret_cast<const KXReportHeadOut *>(frame + kReportHeadOffset), m_param.user_param);
    }
}

void CAlarmRequestInfo::closeSocket()
{
    // Same lock as in stop(), so that its shutdown cannot hit a descriptor number already closed
    // here and reused elsewhere.
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

} // namespace kxnet
