#pragma once
#include "CStreamConnection.h"
#include "KXSyncSocketWrapper.h"
#include "MsgBuf.h"

#include <kxcommon/Event.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kxnet {

class DevConnection;

/** A job that moves one thing over a stream socket of its own beside a logged-in connection, on one pool
 *  worker: the download, capture, picture, timing, thumbnail and upgrade jobs. The stop always waits for
 *  the worker: shutting the socket down cuts a blocked connect, send or receive short, so the wait is short
 *  and the job is never freed under a running worker. */
class CTransferJob
{
public:
    explicit CTransferJob(std::shared_ptr<DevConnection> connection);
    virtual ~CTransferJob();
    CTransferJob(const CTransferJob &) = delete;
    CTransferJob &operator=(const CTransferJob &) = delete;

    /** Queues run() on the pool; false when the pool refuses it. */
    bool start();
    /** Ends the job; blocks until run() has returned. Callbacks are quiet once it returns. A derived class
     *  calls it first in its destructor. */
    void stop();
    /** True once run() has returned, within ms. */
    bool waitEnded(unsigned ms) { return m_done.Wait(ms); }

protected:
    virtual void run() = 0;
    /** Called by stop() before it waits, to wake what run() waits on besides the socket and the stop event.
     */
    virtual void wake() {}

    /** Waits until the connection is logged in; false when the job was stopped first. */
    bool waitForLogin();
    /** Connects the job's socket with settings and sends the open request (fresh seq, the connection's
     *  protection) of mainType/subType; the answer lands in answer. */
    CStreamConnection::Open open(const StreamSettings &settings, MsgHeadWrap &head, const void *payload,
                                 MsgBuf &answer);
    void closeSocket();
    bool running() const { return m_running; }
    bool stopped() { return m_stopEvent.Wait(0); }
    /** Waits up to ms (scaled) or until the job is stopped; true when it was stopped. */
    bool pause(uint64_t ms);

    std::shared_ptr<DevConnection> m_connection;
    std::mutex m_socketLock; // a stop shuts the socket down under it
    KXSyncSocketWrapper m_socket;

private:
    static long thunk(void *self);

    std::atomic<bool> m_running{false};
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_done{true, true};
};

/** A request header with a fresh sequence number and the connection's protection. */
MsgHeadWrap requestHead(const DevConnection &connection, uint16_t mainType, uint16_t subType, uint32_t size);

} // namespace kxnet
