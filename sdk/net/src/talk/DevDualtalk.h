#pragma once
#include "COutgoingQueue.h"
#include "KXSyncSocketWrapper.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kxnet {

class DevConnection;

/** One two-way talk on a stream socket of its own: the receive worker opens it and hands the device's
 *  audio frames on; the send worker sends the caller's frames and, in half duplex, a heartbeat pack. No
 *  reconnect: a broken talk reports 350 and waits for its stop. */
class DevDualtalk
{
public:
    static constexpr int32_t kResultBusy = 20;

    DevDualtalk(std::shared_ptr<DevConnection> connection, const KXNetDualtalkParam &param);
    ~DevDualtalk();
    DevDualtalk(const DevDualtalk &) = delete;
    DevDualtalk &operator=(const DevDualtalk &) = delete;

    /** Queues both workers; false when the pool refuses them. */
    bool start();
    /** Ends both workers and waits for them; frames still queued are dropped. */
    void stop();
    /** Queues a copy of frame (head and FrameSize bytes) once the device has accepted the talk. */
    void send(const uint8_t *frame);

    /** True once the device has accepted the talk (frames are taken from then on). */
    bool accepted() { return m_queue.isOpen(); }

    /** Main type of the open request for the talk mode of param. */
    static uint16_t openMainType(const KXNetDualtalkParam &param);

private:
    static long recvThunk(void *self);
    static long sendThunk(void *self);
    void RecvFun();
    void SendFun();
    bool open(uint16_t &refusal);
    void receive();
    void report(uint32_t status);
    bool halfDuplex() const { return m_param.channel_talk && !m_param.full_duplex && !m_param.analogue_audio; }
    bool stopping() { return m_stopEvent.Wait(0); }

    std::shared_ptr<DevConnection> m_connection;
    KXNetDualtalkParam m_param;
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_recvDone{true, true};
    kxcommon::CEvent m_sendDone{true, true};
    std::mutex m_socketLock;
    KXSyncSocketWrapper m_socket;
    COutgoingQueue m_queue; // open once the device has accepted the talk
};

} // namespace kxnet
