// Sessions built on one long request of the network client (upgrade, talk, face engine): the client's
// handle, the user's callback and its user pointer, and the lock rules they share.
#pragma once
#include "RequestGuard.h"
#include "base_instance.h"

#include <kxnet.h>

#include <memory>
#include <mutex>
#include <utility>

namespace kxwrap {

template <typename Handle, typename Callback> class client_session : public base_instance
{
public:
    using StopClient = void (*)(Handle *);

    client_session(const std::shared_ptr<CKXDevice> &device, int kind, const char *name, StopClient stopClient,
                   Callback callback, void *user)
        : base_instance(device, kind, name), m_net(device->conn().netHandle()), m_callback(callback), m_user(user),
          m_stopClient(stopClient)
    {}

    /** Lowers the flag and forgets the user under the session lock; a second stop does nothing. */
    int stop() override
    {
        Handle handle = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            if (!m_running && !m_handle && !holdsMore())
                return KX_OK;
            m_running = false;
            m_callback = nullptr;
            m_user = nullptr;
            forgetMore();
            std::swap(handle, m_handle);
        }
        // Outside the lock: the client's stop waits for its worker, which may be waiting for the lock in a report.
        if (handle)
            m_stopClient(&handle);
        afterStop();
        traceLine("[%s] call <%s stop> result:success\n", tag().c_str(), name().c_str());
        return KX_OK;
    }

protected:
    /** Starts the client's request under the session lock: its reports may come before the start returns,
     *  and wait there for the running flag. */
    template <typename Start> bool startLocked(Start &&start)
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_handle = start();
        m_running = m_handle != nullptr;
        traceLine("[%s] call <%s start> result:%s\n", tag().c_str(), name().c_str(), m_handle ? "success" : "fail");
        return m_handle != nullptr;
    }

    /** Runs work under the session lock while the session runs: nothing reaches a user who stopped it. */
    template <typename Work> void whileRunning(Work &&work)
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (m_running)
            work();
    }

    /** As whileRunning, with the user's callback (when there is one) and user pointer. */
    template <typename Deliver> void toUser(Deliver &&deliver)
    {
        whileRunning([&] {
            if (m_callback)
                deliver(m_callback, m_user);
        });
    }

    /** Under the session lock, for a session that holds more than the client's handle. */
    virtual bool holdsMore() const { return false; }
    /** Under the session lock: drops the user's other callbacks. */
    virtual void forgetMore() {}
    /** After the client's stop, outside the lock. */
    virtual void afterStop() {}

    KXNetConnectionHandle m_net;
    Handle m_handle = nullptr;
    Callback m_callback;
    void *m_user;

private:
    StopClient m_stopClient;
};

/** The start export of a session: made and started for a live device by make (empty when it did not
 *  start), then registered; null for a dead device or a session that did not start. */
template <typename Make> kx_session_handle startDeviceSession(const char *where, kx_device_handle device, Make &&make)
{
    return onDeviceRequest(where, device, kx_session_handle(nullptr),
                           [&](const std::shared_ptr<CKXDevice> &d) -> kx_session_handle {
                               std::shared_ptr<base_instance> session = make(d);
                               return session ? registerSession(std::move(session)) : nullptr;
                           });
}

/** The stop export of a device-bound session. */
inline int stopDeviceSessionCall(const char *where, kx_session_handle handle)
{
    return kxcommon::guarded(&logFailure, where, int(KX_NULL_SESSION), [&] { return stopDeviceSession(handle); });
}

} // namespace kxwrap
