// The listener for notifications a camera pushes: a small HTTP server on the local address that reaches
// the camera, on a random port, taking one POST per connection to the path of the current subscription
// ("/onvif_notify_server/<random token>"), and only from the camera's own address. Each request that
// arrives whole by its Content-Length is answered 200 and handed on, header and body; anything else is
// closed unread. A few connections are served side by side; one that stays silent is closed, and when
// all places are taken a new connection takes the place of the one silent longest, so idle connections
// cannot keep the camera's notifications out.
//
// Threads: the handlers and the callback run on the library's I/O thread; the other calls from any.
#pragma once
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxonvif {

class KXAlarmSession : public std::enable_shared_from_this<KXAlarmSession>
{
public:
    static constexpr size_t kMaxRequestBytes = 1 << 20;
    static constexpr int kMaxConnections = 8;
    static constexpr unsigned kReadDeadlineMs = 10000; // for the whole request
    static constexpr unsigned kIdleMs = 5000;          // without a byte
    static constexpr int kPortLow = 10000, kPortHigh = 60000;
    static constexpr int kOpenAttempts = 3;

    /** Receives one whole request (header and body); borrowed until it returns. */
    using Callback = std::function<void(const char *data, size_t length)>;

    static std::shared_ptr<KXAlarmSession> start_alarmSession();
    /** Closes the listener (its port goes back to the pool) and lets go of the caller's pointer. */
    static void stop_alarmSession(std::shared_ptr<KXAlarmSession> &session);

    /** Listens on localAddress (kept when already listening there) for connections from camera.
     *  False when no port could be opened in three attempts: the next call tries again. */
    bool start_listen(Callback callback, const boost::asio::ip::address &camera,
                      const std::string &localAddress);
    /** A new random path for a new subscription; requests to an earlier one are refused from now on. */
    std::string newPath();
    void accept_close();
    int port() const;

    /** The port pool of the process: a port from 10000 to 60000 not in use by another listener. */
    static int GetAvailablePort();
    static void ClearPortFromVec(int port);

    /** The length of a whole request in data (headers, blank line and body by its Content-Length), 0
     *  while more is needed, -1 when it is refused (not a POST to path, no or a bad Content-Length, over
     *  the limit). */
    static long requestLength(const char *data, size_t size, const std::string &path, size_t limit);

private:
    void async_accept();
    void accept_handler(const std::shared_ptr<boost::asio::ip::tcp::socket> &socket,
                        const boost::system::error_code &error);
    class Connection;
    /** Makes room for one more connection: forgets ended ones, closes the one silent longest when full. */
    void makeRoom();
    bool closing() const;
    void deliver(const char *data, size_t length);

    mutable std::mutex m_lock; // port, path, address, camera and callback: written by any thread
    int m_port = 0;
    std::string m_localAddress;
    std::string m_path;
    boost::asio::ip::address m_camera;
    Callback m_callback;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor; // I/O thread only after start
    bool m_closing = false;
    std::vector<std::weak_ptr<Connection>> m_open; // I/O thread only

    static std::mutex m_portLock;
    static std::vector<int> m_vecPort;
};

} // namespace kxonvif
