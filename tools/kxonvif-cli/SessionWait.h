// A device session opened through the library interface for one command: statuses printed as they
// come, the command waits for the session to connect.
#pragma once
#include <kxonvif.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace kxonvifcli {

class SessionWait
{
public:
    /** Starts the session; texts are copied by the library. */
    SessionWait(const std::string &host, unsigned port, const std::string &user, const std::string &password)
    {
        KXNetConnectionParam conn{};
        conn.ip_or_id = host.c_str();
        conn.port = port;
        conn.user = user.c_str();
        conn.password = password.c_str();
        conn.user_param = this;
        conn.status_callback = &SessionWait::onStatus;
        m_device = KXOnvifConnectionStart(&conn);
    }
    ~SessionWait()
    {
        KXOnvifConnectionStop(&m_device);
        KXOnvifRelease();
    }
    SessionWait(const SessionWait &) = delete;
    SessionWait &operator=(const SessionWait &) = delete;

    /** Waits for the first attempt's outcome; false (with a message) unless it was 101. */
    bool waitConnected(std::chrono::seconds timeout = std::chrono::seconds(120))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, timeout,
                           [&] { return m_last == KXONVIF_CONNECTED || m_last == KXONVIF_NOT_CONNECTED; });
        if (m_last == KXONVIF_CONNECTED)
            return true;
        std::fprintf(stderr, "kxonvif-cli: the session did not connect\n");
        return false;
    }
    KXOnvifDeviceHandle device() const { return m_device; }

private:
    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<SessionWait *>(user);
        std::printf("status %u\n", status);
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_last = int(status);
        self->m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_last = -1;
    KXOnvifDeviceHandle m_device = nullptr;
};

} // namespace kxonvifcli
