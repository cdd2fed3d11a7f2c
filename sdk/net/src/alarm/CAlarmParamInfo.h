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

/** The two-way JSON channel of a device's alarm parameters on a socket of its own: a send worker writes
 *  the caller's messages and a heartbeat every 5 s; the receive worker hands incoming JSON to the caller,
 *  and reopens the channel after four heartbeats without any message from the device. */
class CAlarmParamInfo
{
public:
    static constexpr int kMaxIdleHeartbeats = 4;

    CAlarmParamInfo(std::shared_ptr<DevConnection> connection, const KXNetAlarmInfoParam &param);
    ~CAlarmParamInfo();
    CAlarmParamInfo(const CAlarmParamInfo &) = delete;
    CAlarmParamInfo &operator=(const CAlarmParamInfo &) = delete;

    /** Queues both workers; false when the pool refuses them. */
    bool start();
    /** Ends both workers, waits for them and drops what is queued. */
    void stop();
    /** Queues one JSON message while the channel is connected; otherwise drops it. */
    void send(const char *text, uint32_t length);

private:
    static long recvThunk(void *self);
    static long sendThunk(void *self);
    void AlarmRequestInfoRecvFun();
    void AlarmRequestInfoSendFun();
    bool open();
    void receive();
    void status(uintptr_t value);
    void closeSocket();
    bool push(uint16_t mainType, const void *payload, uint32_t size);

    std::shared_ptr<DevConnection> m_connection;
    KXNetAlarmInfoParam m_param;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_idle{0};
    std::atomic<int> m_attempts{0x7FFFFFFF};
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_recvEnded{true, true};
    kxcommon::CEvent m_sendEnded{true, true};
    std::mutex m_socketLock;
    KXSyncSocketWrapper m_socket;
    COutgoingQueue m_queue; // open exactly while connected
};

} // namespace kxnet
