/*
 * Runs one live stream on a worker of its own: wait for the login, open over stream or datagram,
 * receive until the socket fails or a stop comes, then repeat if auto-reconnect is on. Received
 * packs go through m_receiver, which calls back into deliverFrame and frameLost, and from there to
 * the clients. The first client starts the worker; stopWorker must have returned before the object
 * is freed. Other threads reach the worker through the stop and join events and through a socket
 * shutdown under m_socketLock.
 */
#include "preview/DevPreview.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "DevConnection.h"
#include "preview/PreviewWire.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <sys/socket.h>

#include <cstring>
#include <exception>

namespace kxnet {
namespace {

constexpr unsigned kLoginPollMs = 100;
constexpr uint64_t kRetryPauseMs = 1000;
constexpr uint64_t kRefusalPauseMs = 2000;
constexpr uint32_t kDatagramJoinTimeoutMs = 5000;
constexpr uint32_t kDatagramAnswerBytes = 64;

} // namespace

DevPreview::DevPreview(std::shared_ptr<DevConnection> connection)
    : m_connection(std::move(connection)), m_socket(m_connection.get()), m_answer(std::make_unique<MsgBuf>()),
      m_pack(std::make_unique<PackBuf>())
{}

DevPreview::~DevPreview()
{
    stopWorker();
}

bool DevPreview::matches(const KXNetPreviewParam &param) const
{
    return sameStreamKey(m_key, param);
}

KXNetPreviewParam *DevPreview::addClient(const KXNetPreviewParam &param)
{
    bool first = false;
    KXNetPreviewParam *handle = m_clients.add(param, this, first);
    if (!first)
        return handle;
    // The worker reads the key and the reconnect flag, so both are set before it is queued. They
    // come from the first client alone; the reconnect setting of a later client has no effect.
    m_key = param;
    m_autoReconnect = param.auto_reconnect != 0;
    if (kxcommon::sl_task_add(&DevPreview::workerThunk, this) != 0) {
        size_t remaining = 0;
        m_clients.remove(handle, remaining);
        return nullptr;
    }
    // Set only after the pool took the task: otherwise the destructor would wait for a done event
    // that no worker sets.
    m_workerStarted = true;
    return handle;
}

bool DevPreview::removeClient(const KXNetPreviewParam *handle, size_t &remaining)
{
    return m_clients.remove(handle, remaining);
}

// The flag and the stop event come before cutShort, so a worker woken from a receive or a join
// already sees the stop. The wait ends only when the worker does, so a call from one of its own
// callbacks would wait for itself.
void DevPreview::stopWorker()
{
    if (!m_workerStarted)
        return;
    m_autoReconnect = false;
    m_stopEvent.Set();
    cutShort();
    m_doneEvent.Wait(kxcommon::CEvent::kInfinite);
    m_workerStarted = false;
}

// Breaks off only the current receive or join. No stop is set, so with auto-reconnect the worker
// goes back to waiting for the login.
void DevPreview::connectionClosed()
{
    cutShort();
}

// The shutdown ends a receive that blocks on the stream socket, the event a datagram join that
// waits on the connection. The lock keeps the shutdown from overlapping the worker's close of the
// same socket.
void DevPreview::cutShort()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.shutdown();
    m_joinEvent.Set();
}

long DevPreview::workerThunk(void *self)
{
    auto *preview = static_cast<DevPreview *>(self);
    // An exception, for example from a client callback, ends the worker here but still reaches the
    // done event, without which stopWorker would wait forever.
    try {
        preview->PreviewFun();
    } catch (const std::exception &e) {
        CNetLog::instance().write(LogSwitch::NetErr, "preview worker ended: %s\n", e.what());
    } catch (...) {
        CNetLog::instance().write(LogSwitch::NetErr, "preview worker ended: unknown exception\n");
    }
    // The stop waiting for this may free the object at once: nothing of it is touched afterwards.
    preview->m_doneEvent.Set();
    return 0;
}

// Logs the status and hands it to the clients on the calling thread, which is the worker in every
// use here; a slow callback therefore delays receiving.
void DevPreview::report(uint32_t status)
{
    std::string host;
    uint16_t port = 0;
    m_connection->currentAddress(host, port);
    CNetLog::instance().write(LogSwitch::PreviewStatus, "preview(%s,%u) channel=%u stream=%u %s\n",
                              host.c_str(), port, m_key.channel, m_key.stream_type, statusName(status));
    DevConnection &connection = *m_connection;
    m_clients.deliverStatus(status, [&connection](uint32_t s, void *user) { connection.reportFor(s, user); });
}

void DevPreview::PreviewFun()
{
    for (;;) {
        if (!m_connection->isLoggedIn())
            report(KXNetMsgPreviewWaitLogin);
        bool stop = false;
        // The waiting is done on the stop event, so a stop ends it at once, while a login is
        // noticed within about 100 ms.
        while (!m_connection->loggedInEvent().Wait(0))
            if (m_stopEvent.Wait(kLoginPollMs)) {
                stop = true;
                break;
            }
        if (stop)
            break;

        report(KXNetMsgPreviewOpenStream);
        const bool opened = open();
        if (opened) {
            report(KXNetMsgPreviewOpenStreamSuccess);
            // Starts the measurement at the open, so the time spent on login and connecting does
            // not lower the first reading.
            m_bitRate.restart();
            receiveLoop();
        } else {
            report(KXNetMsgPreviewOpenStreamFail);
        }
        m_bitRate.restart();
        // Set only by a successful datagram join, so a TCP stream sends no close request.
        if (m_closeNeeded)
            sendDatagramClose();
        if (opened)
            report(KXNetMsgPreviewStreamClosed);
        if (!m_autoReconnect)
            break;
        // Also after a stream that opened: a peer that breaks every stream at once would otherwise be
        // reopened as fast as it answers.
        m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRetryPauseMs)));
    }
    if (m_closeNeeded)
        sendDatagramClose();
}

// Goes over the login connection, because the stream's own socket is already closed by now. The
// flag is cleared whatever the send returns, so each join leads to one close request.
void DevPreview::sendDatagramClose()
{
    uint8_t payload[4];
    std::memcpy(payload, &m_streamId, sizeof payload);
    m_connection->send(previewRequestHead(kMainPreviewDgramClose, sizeof payload, m_connection->protBits()),
                       payload);
    m_closeNeeded = false;
}

bool DevPreview::open()
{
    m_receiver.startOpen();
    const bool datagram = m_key.protocol == 1;
    StreamSettings settings = kPreviewSocket;
    settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
    bool ok = CStreamConnection::connect(*m_connection, m_socket, m_socketLock, settings,
                                         [this] { return stopping(); }, !datagram);
    // Each open path runs only on a connected socket, and a failure in either step closes it, so
    // the next round starts afresh.
    ok = ok && (datagram ? openDatagram() : openStream());
    if (!ok)
        closeSocket();
    return ok;
}

bool DevPreview::openStream()
{
    const auto payload = previewOpenPayload(m_key, m_connection->sessionId());
    const MsgHeadWrap head =
        previewRequestHead(kMainPreviewOpen, uint32_t(payload.size()), m_connection->protBits());
    const CStreamConnection::Open outcome =
        CStreamConnection::request(*m_connection, m_socket, head, payload.data(), *m_answer);
    if (outcome == CStreamConnection::Open::Accepted)
        return true;
    if (outcome == CStreamConnection::Open::Refused) {
        // The specific reason, if the result code maps to one, is reported before the pause; the
        // general open failure follows from PreviewFun after it. With auto-reconnect a refusal
        // costs 2000 + 1000 = 3000 ms before scaling, a plain failure only the 1000.
        if (const uint32_t status = previewRefusalStatus(m_answer->head.result))
            report(status);
        if (m_autoReconnect)
            m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRefusalPauseMs)));
    }
    return false;
}

// Two steps on two connections: the first request goes over the stream's socket, the join built
// from its answer over the login connection.
bool DevPreview::openDatagram()
{
    const MsgHeadWrap first = previewRequestHead(kMainPreviewDgramOpen, 0, m_connection->protBits());
    const CStreamConnection::Open outcome =
        CStreamConnection::request(*m_connection, m_socket, first, nullptr, *m_answer, false);
    // An accepted answer shorter than 64 bytes is treated like a refusal, since the join payload
    // is built from its contents. Only an outright failure skips the extra pause.
    if (outcome != CStreamConnection::Open::Accepted || m_answer->head.size < kDatagramAnswerBytes) {
        if (outcome != CStreamConnection::Open::Failed && m_autoReconnect)
            m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRefusalPauseMs)));
        return false;
    }
    const auto payload = datagramJoinPayload(m_answer->payload(), m_key);
    const MsgHeadWrap join =
        previewRequestHead(kMainPreviewDgramJoin, uint32_t(payload.size()), m_connection->protBits());
    // The same buffer receives the join's answer, so it is cleared only after the payload has been
    // built from the first one.
    m_answer->clear();
    // A stop sets the event after the stop event: reset first, then look, and no stop is missed.
    m_joinEvent.Reset();
    if (stopping())
        return false;
    const bool joined =
        m_connection->request(join, payload.data(), *m_answer, kDatagramJoinTimeoutMs, &m_joinEvent);
    // The size test ensures that the stream id is really in the answer. The id is kept for the
    // close request, which m_closeNeeded now makes due.
    if (joined && m_answer->head.result == 0 && m_answer->head.size >= sizeof m_streamId) {
        std::memcpy(&m_streamId, m_answer->payload(), sizeof m_streamId);
        m_closeNeeded = true;
        return true;
    }
    if (joined && m_answer->head.result == 65)
        report(KXNetMsgPreviewMaxPrevNumErr);
    if (m_autoReconnect)
        m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRefusalPauseMs)));
    return false;
}

void DevPreview::receiveLoop()
{
    while (m_socket.RecvPack(*m_pack)) {
        // The pack heads count as well, so the rate describes what the stream sends, not just its
        // frame data.
        m_bitRate.add(uint64_t(m_pack->head.PackSize) + PackHead::kSize);
        m_receiver.onPack(*m_pack, *this);
        // Tested after each pack, since packs that keep coming would otherwise hold the loop
        // despite a stop or a logout. A frame still pending then is not delivered; the next
        // startOpen discards it.
        if (stopping() || !m_connection->isLoggedIn())
            break;
    }
    closeSocket();
}

void DevPreview::closeSocket()
{
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

void DevPreview::deliverFrame(uint8_t *frame, uint32_t size, bool first)
{
    // The status goes out before the frame, so clients hear of its arrival first. It also clears
    // the late-join mark of those already listed, who then do not get the same number twice.
    if (first)
        report(KXNetMsgPreviewNetworkFrameArrive);
    m_clients.deliverFrame(frame, size);
}

void DevPreview::frameLost(uint32_t frameNo)
{
    std::string host;
    uint16_t port = 0;
    m_connection->currentAddress(host, port);
    CNetLog::instance().write(
        LogSwitch::PreviewStatus, "======lost frame: preview=%p ip:%s port:%d channel:%d FrameNo:%d\n",
        static_cast<void *>(this), host.c_str(), int(port), int(m_key.channel), int(frameNo));
}

} // namespace kxnet
