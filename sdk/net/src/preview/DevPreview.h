#pragma once
#include "CConnectionStream.h"
#include "KXSyncSocketWrapper.h"
#include "MsgBuf.h"
#include "PackBuf.h"
#include "preview/CBitRateCounter.h"
#include "preview/CPreviewClients.h"
#include "preview/CPreviewReceiver.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kxnet {

class DevConnection;

/** One live stream of a device channel, received on a socket of its own beside the control connection and
 *  handed to every client that asked for it. One pool worker per stream cycles through: wait for the login,
 *  open, receive, closed, and again while the stream reconnects. */
class DevPreview : public CConnectionStream, private CPreviewReceiver::Events
{
public:
    explicit DevPreview(std::shared_ptr<DevConnection> connection);
    ~DevPreview() override;
    DevPreview(const DevPreview &) = delete;
    DevPreview &operator=(const DevPreview &) = delete;

    /** True when a request names this stream. */
    bool matches(const KXNetPreviewParam &param) const;
    /** Adds a client; the first one fixes the stream's key and starts the worker. Null when the worker
     *  cannot be started (the client is then not added). */
    KXNetPreviewParam *addClient(const KXNetPreviewParam &param);
    /** Removes a client. False when the handle is not one of this stream's; remaining: clients left. */
    bool removeClient(const KXNetPreviewParam *handle, size_t &remaining);
    bool hasClient(const KXNetPreviewParam *handle) { return m_clients.contains(handle); }
    /** Ends the worker: no reconnection, the socket shut down; waits until the worker has ended. */
    void stopWorker();

    uint64_t takeBitRate() { return m_bitRate.take(); }
    DevConnection &connection() { return *m_connection; }

    // CConnectionStream
    void connectionClosed() override;

private:
    static long workerThunk(void *self);
    void PreviewFun();
    bool open();
    bool openStream();
    bool openDatagram();
    void receiveLoop();
    void closeSocket();
    void report(uint32_t status);
    void sendDatagramClose();
    void cutShort();
    bool stopping() { return m_stopEvent.Wait(0); }

    // CPreviewReceiver::Events
    void deliverFrame(uint8_t *frame, uint32_t size, bool first) override;
    void frameLost(uint32_t frameNo) override;

    std::shared_ptr<DevConnection> m_connection;
    KXNetPreviewParam m_key{};
    std::atomic<bool> m_autoReconnect{false};
    CPreviewClients m_clients;
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_doneEvent{true, false};
    kxcommon::CEvent m_joinEvent{true, false}; // the pending second step of a datagram open waits on it
    bool m_workerStarted = false;
    std::mutex m_socketLock;
    KXSyncSocketWrapper m_socket;
    bool m_closeNeeded = false;
    uint32_t m_streamId = 0;
    CBitRateCounter m_bitRate;
    CPreviewReceiver m_receiver;
    std::unique_ptr<MsgBuf> m_answer;
    std::unique_ptr<PackBuf> m_pack;
};

} // namespace kxnet
