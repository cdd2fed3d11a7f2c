/*
 * Runs a derived job's run() on a pool worker and gives it the shared steps: waiting for login,
 * pausing, and opening or closing its own socket. A stop reaches the worker through the running
 * flag, the stop event, a socket shutdown and wake(), then waits on the done event that thunk()
 * sets last. The socket lock keeps a shutdown from overlapping a close.
 */
#include "transfers/CTransferJob.h"

#include "CNetLog.h"
#include "DevConnection.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <exception>

namespace kxnet {
namespace {

constexpr unsigned kLoginPollMs = 100;

} // namespace

MsgHeadWrap requestHead(const DevConnection &connection, uint16_t mainType, uint16_t subType, uint32_t size)
{
    MsgHeadWrap head;
    head.mainType = mainType;
    head.subType = subType;
    head.size = size;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(connection.protBits());
    return head;
}

CTransferJob::CTransferJob(std::shared_ptr<DevConnection> connection)
    : m_connection(std::move(connection)), m_socket(m_connection.get())
{}

CTransferJob::~CTransferJob()
{
    stop();
}

bool CTransferJob::start()
{
    // Both are set before queuing: the worker may finish before sl_task_add returns, and a later
    // reset would wipe out its done signal and leave stop() waiting forever.
    m_running = true;
    m_done.Reset();
    if (kxcommon::sl_task_add(&CTransferJob::thunk, this) != 0) {
        m_running = false;
        m_done.Set();
        return false;
    }
    return true;
}

void CTransferJob::stop()
{
    m_running = false;
    m_stopEvent.Set();
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket.shutdown();
    }
    wake();
    m_done.Wait(kxcommon::CEvent::kInfinite);
}

long CTransferJob::thunk(void *self)
{
    auto *job = static_cast<CTransferJob *>(self);
    // A standard exception ends here, so the socket is still closed and the done event still set.
    try {
        job->run();
    } catch (const std::exception &e) {
        CNetLog::instance().write(LogSwitch::NetErr, "transfer worker ended: %s\n", e.what());
    }
    job->closeSocket();
    job->m_running = false;
    // The stop waiting for this may free the job at once.
    job->m_done.Set();
    return 0;
}

bool CTransferJob::waitForLogin()
{
    // The login event is only polled; the sleep is on the stop event, so a stop ends it at once
    // while a login is noticed within about 100 ms.
    while (m_running && !m_connection->loggedInEvent().Wait(0))
        if (m_stopEvent.Wait(kLoginPollMs))
            return false;
    return m_running && !stopped();
}

bool CTransferJob::pause(uint64_t ms)
{
    return m_stopEvent.Wait(unsigned(kxcommon::scaledMs(ms)));
}

CStreamConnection::Open CTransferJob::open(const StreamSettings &settings, MsgHeadWrap &head,
                                           const void *payload, MsgBuf &answer)
{
    closeSocket();
    if (!CStreamConnection::connect(
            *m_connection, m_socket, m_socketLock, settings, [this] { return !m_running || stopped(); }, true,
            true))
        return CStreamConnection::Open::Failed;
    return CStreamConnection::request(*m_connection, m_socket, head, payload, answer);
}

void CTransferJob::closeSocket()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

} // namespace kxnet
