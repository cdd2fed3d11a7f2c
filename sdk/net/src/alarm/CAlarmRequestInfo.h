#pragma once
#include "KXSyncSocketWrapper.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kxnet {

class DevConnection;

/** The alarm report channel of a logged-in device: a stream of report frames on a socket of its own,
 *  reopened until stopped. Each 'I' frame's data reaches the caller with the last 8 bytes of its head. */
class CAlarmRequestInfo
{
public:
    CAlarmRequestInfo(std::shared_ptr<DevConnection> connection, const KXNetAlarmInfoParam &param);
    ~CAlarmRequestInfo();
    CAlarmRequestInfo(const CAlarmRequestInfo &) = delete;
    CAlarmRequestInfo &operator=(const CAlarmRequestInfo &) = delete;

    /** Queues the worker; false when the pool refuses it. */
    bool start();
    /** Ends the worker and waits for it; a wait between attempts ends at once. */
    void stop();

    /** True for a frame that is a report: type 'I' and more than the head. */
    static bool isReport(const uint8_t *frame, uint32_t size);

private:
    static long thunk(void *self);
    void AlarmRequestInfoFun();
    bool open();
    void receive();
    void closeSocket();

    std::shared_ptr<DevConnection> m_connection;
    KXNetAlarmInfoParam m_param;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_attempts{0x7FFFFFFF};
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_ended{true, true};
    std::mutex m_socketLock;
    KXSyncSocketWrapper m_socket;
};

} // namespace kxnet
