/*
 * Opens a TCP acceptor on a reserved random port and turns each accepted connection into one
 * callback. start_listen stores callback and camera address and starts an accept chain in which
 * every handler issues the next accept. accept_handler drops strangers and gives the rest to a
 * Connection, which collects bytes, asks requestLength after each read whether the request is
 * complete, then answers and passes it through deliver. Connections stay alive through their
 * pending socket handlers; the session keeps weak pointers to them, used to choose which to evict.
 * A subscription path must come from newPath before requests can be accepted, because an empty
 * path is refused.
 */
#include "event/KXAlarmSession.h"

#include "OnvifLog.h"
#include "hl/io_service.h"

#include <kxcommon/TimeScale.h>

#include <openssl/rand.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>

namespace kxonvif {

// Taken by itself or inside m_lock, as accept_close does; taking m_lock while holding this one
// would invert the order and could deadlock.
std::mutex KXAlarmSession::m_portLock;
std::vector<int> KXAlarmSession::m_vecPort;

namespace {

using boost::asio::ip::tcp;

// The write passes sizeof minus 1 so that the terminating NUL does not go out after the blank
// line.
constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr size_t kReadChunk = 64 * 1024;

bool startsWithNoCase(const char *text, size_t size, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (size < n)
        return false;
    // The casts to unsigned char matter: std::tolower is undefined for a negative char, and these
    // bytes come from the network.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Sixteen random bytes become 32 lower-case hex digits, high nibble first, so 0xAF gives "af".
// std::random_device is used only when OpenSSL's generator reports failure.
std::string randomToken()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 0xF];
    }
    return token;
}

} // namespace

long KXAlarmSession::requestLength(const char *data, size_t size, const std::string &path, size_t limit)
{
    const char *end = static_cast<const char *>(memmem(data, size, "\r\n\r\n", 4));
    // Without a blank line the header is still incomplete, so more is read, but only up to the
    // limit; beyond that an endless header would keep growing the buffer.
    if (!end)
        return size >= limit ? -1 : 0;
    const size_t headerBytes = size_t(end - data) + 4;
    // Request line: exactly "POST <path> HTTP/1.x".
    const std::string requestLine = "POST " + path + " HTTP/1.";
    // For path "/a" the prefix "POST /a HTTP/1." is 15 bytes: data[15] is the minor version, which
    // may be any character, and data[16] must be the carriage return. The length test comes first
    // so that neither the memcmp nor that index reads past the header.
    if (path.empty() || headerBytes < requestLine.size() + 3 ||
        std::memcmp(data, requestLine.data(), requestLine.size()) != 0 ||
        data[requestLine.size() + 1] != '\r')
        return -1;
    long long contentLength = -1;
    // Starts after the request line, whose newline surely exists because the header ends in one,
    // and stops before the final two bytes, so the blank line is not taken for a field.
    for (const char *line = static_cast<const char *>(memchr(data, '\n', headerBytes)) + 1;
         line < data + headerBytes - 2;) {
        const char *lineEnd =
            static_cast<const char *>(memchr(line, '\n', size_t(data + headerBytes - line)));
        if (!lineEnd)
            break;
        const size_t lineSize = size_t(lineEnd - line);
        if (startsWithNoCase(line, lineSize, "content-length:")) {
            const char *p = line + 15;
            while (p < lineEnd && (*p == ' ' || *p == '\t'))
                ++p;
            long long value = 0;
            bool digits = false;
            while (p < lineEnd && *p >= '0' && *p <= '9') {
                value = value * 10 + (*p - '0');
                digits = true;
                // Checked after each digit, so value never exceeds the limit before the next
                // multiplication by ten and cannot overflow, however many digits are sent.
                if (value > (long long)limit)
                    return -1;
                ++p;
            }
            while (p < lineEnd && (*p == ' ' || *p == '\t' || *p == '\r'))
                ++p;
            // A second, differing Content-Length would make the body's end ambiguous.
            if (!digits || p != lineEnd || (contentLength >= 0 && contentLength != value))
                return -1;
            contentLength = value;
        }
        line = lineEnd + 1;
    }
    // A request without a Content-Length, such as a chunked one, ends here. The limit covers
    // header and body together.
    if (contentLength < 0 || headerBytes + size_t(contentLength) > limit)
        return -1;
    const size_t whole = headerBytes + size_t(contentLength);
    // With a 200-byte header and Content-Length 1000 the whole is 1200: 700 bytes in hand return
    // 0, and 1500 return 1200, leaving the surplus for the caller to cut off.
    return size >= whole ? long(whole) : 0;
}

// One accepted connection: reads until the request is whole, refused, silent too long or late.
class KXAlarmSession::Connection : public std::enable_shared_from_this<Connection>
{
public:
    using Clock = std::chrono::steady_clock;

    Connection(std::shared_ptr<KXAlarmSession> owner, std::shared_ptr<tcp::socket> socket, std::string path)
        : m_owner(std::move(owner)), m_socket(std::move(socket)), m_path(std::move(path)),
          m_timer(hl::io_service::library().executor())
    {}

    void start()
    {
        // Fixed once per connection, so a peer that sends a byte now and then can postpone the
        // idle limit but not this one.
        m_deadline = Clock::now() + std::chrono::milliseconds(kxcommon::scaledMs(kReadDeadlineMs));
        armTimer();
        read();
    }

    Clock::time_point lastActivity() const { return m_lastActivity; }

    // May run more than once for a connection: closing the socket makes a pending read finish with
    // an error, and received then calls this again. That is why the errors are ignored.
    void close()
    {
        boost::system::error_code ignored;
        m_timer.cancel();
        m_socket->shutdown(tcp::socket::shutdown_both, ignored);
        m_socket->close(ignored);
    }

private:
    // The sooner of the idle limit from the last byte and the whole request's deadline.
    void armTimer()
    {
        m_lastActivity = Clock::now();
        // Setting a new expiry cancels the earlier wait, whose handler then gets an error and does
        // nothing. Unscaled, a byte arriving 8 s after the start gives min(13 s, 10 s), so the
        // connection ends at 10 s.
        m_timer.expires_at(
            std::min(m_lastActivity + std::chrono::milliseconds(kxcommon::scaledMs(kIdleMs)), m_deadline));
        // The timer holds only a weak pointer, so a waiting timer does not keep a finished
        // connection alive or occupying a place in m_open.
        std::weak_ptr<Connection> weak = shared_from_this();
        m_timer.async_wait([weak](const boost::system::error_code &error) {
            if (auto self = weak.lock(); self && !error)
                self->close();
        });
    }

    void read()
    {
        const size_t have = m_buffer.size();
        // Grows by one chunk but stops at the request limit. There is always room for at least one
        // byte, since requestLength answers a buffer that has reached the limit with either -1 or
        // a whole length, and neither leads to another read.
        m_buffer.resize(std::min(have + kReadChunk, kMaxRequestBytes));
        auto self = shared_from_this();
        m_socket->async_read_some(boost::asio::buffer(m_buffer.data() + have, m_buffer.size() - have),
                                  [self, have](const boost::system::error_code &error, size_t bytes) {
                                      self->received(have, error, bytes);
                                  });
    }

    void received(size_t have, const boost::system::error_code &error, size_t bytes)
    {
        // Cuts the buffer back to the bytes really received; the rest is zero filling from read
        // and would otherwise be parsed as request data.
        m_buffer.resize(have + bytes);
        if (error || m_owner->closing()) {
            close();
            return;
        }
        const long whole = requestLength(m_buffer.data(), m_buffer.size(), m_path, kMaxRequestBytes);
        if (whole < 0) {
            onvifLog(LogCategory::PreviewStatus, "notify listener port=%d: request refused", m_owner->port());
            close();
            return;
        }
        if (whole == 0) {
            armTimer();
            read();
            return;
        }
        // Anything sent after the body is dropped, as a connection carries one request.
        m_buffer.resize(size_t(whole));
        auto self = shared_from_this();
        // The answer is started before the callback runs. The timer armed by the last read is
        // still pending and so also bounds this write.
        boost::asio::async_write(*m_socket, boost::asio::buffer(kAnswer, sizeof kAnswer - 1),
                                 [self](const boost::system::error_code &, size_t) { self->close(); });
        // The callback reads straight from m_buffer, which stays valid because self holds the
        // connection until this returns.
        m_owner->deliver(m_buffer.data(), m_buffer.size());
    }

    std::shared_ptr<KXAlarmSession> m_owner;
    std::shared_ptr<tcp::socket> m_socket;
    std::string m_path;
    boost::asio::steady_timer m_timer;
    Clock::time_point m_deadline;
    Clock::time_point m_lastActivity;
    std::vector<char> m_buffer;
};

std::shared_ptr<KXAlarmSession> KXAlarmSession::start_alarmSession()
{
    return std::make_shared<KXAlarmSession>();
}

void KXAlarmSession::stop_alarmSession(std::shared_ptr<KXAlarmSession> &session)
{
    if (!session)
        return;
    session->accept_close();
    session.reset();
}

int KXAlarmSession::GetAvailablePort()
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> draw(kPortLow, kPortHigh);
    std::lock_guard<std::mutex> lock(m_portLock);
    // Draws until a port is found that the pool does not list, and lists it at once, so two
    // listeners cannot get the same one. The pool knows nothing of other programs' ports; those
    // show up as a bind error in start_listen.
    for (;;) {
        const int port = draw(generator);
        if (std::find(m_vecPort.begin(), m_vecPort.end(), port) == m_vecPort.end()) {
            m_vecPort.push_back(port);
            return port;
        }
    }
}

// Port 0 and ports not listed are ignored, so giving a port back twice does no harm.
void KXAlarmSession::ClearPortFromVec(int port)
{
    std::lock_guard<std::mutex> lock(m_portLock);
    auto it = std::find(m_vecPort.begin(), m_vecPort.end(), port);
    if (port && it != m_vecPort.end())
        m_vecPort.erase(it);
}

int KXAlarmSession::port() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_port;
}

bool KXAlarmSession::closing() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closing;
}

std::string KXAlarmSession::newPath()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_path = "/onvif_notify_server/" + randomToken();
    return m_path;
}

// The callback is copied under the lock but called outside it, so it may call port() or newPath()
// on this session without deadlocking on the non-recursive mutex.
void KXAlarmSession::deliver(const char *data, size_t length)
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closing)
            return;
        callback = m_callback;
    }
    if (callback)
        callback(data, length);
}

bool KXAlarmSession::start_listen(Callback callback, const boost::asio::ip::address &camera,
                                  const std::string &localAddress)
{
    bool ok = false;
    auto self = shared_from_this();
    // The lambda writes ok and reads the parameters by reference, so it has to finish before this
    // method returns.
    hl::io_service::library().sync_dispatch([&] {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Replaced even when the existing listener is kept, so later connections are checked
            // against the new camera and deliveries go to the new callback.
            m_callback = std::move(callback);
            m_camera = camera;
            m_closing = false;
            if (m_acceptor && m_localAddress == localAddress) {
                ok = true;
                return;
            }
        }
        // Takes m_lock itself, hence the block above ends first. It also sets m_closing when a
        // listener was open, which is why success below clears the flag again.
        accept_close();
        boost::system::error_code error;
        const auto local = boost::asio::ip::make_address(localAddress, error);
        if (error)
            return;
        for (int attempt = 0; attempt < kOpenAttempts && !ok; ++attempt) {
            const int port = GetAvailablePort();
            auto acceptor = std::make_unique<tcp::acceptor>(hl::io_service::library().executor());
            const tcp::endpoint endpoint(local, uint16_t(port));
            acceptor->open(endpoint.protocol(), error);
            // Lets the bind succeed on a port that still has old connections in TIME_WAIT.
            if (!error)
                acceptor->set_option(tcp::acceptor::reuse_address(true), error);
            if (!error)
                acceptor->bind(endpoint, error);
            if (!error)
                acceptor->listen(kMaxConnections, error);
            if (!error) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_acceptor = std::move(acceptor);
                m_port = port;
                m_localAddress = localAddress;
                m_closing = false;
                ok = true;
            } else {
                onvifLog(LogCategory::PreviewStatus, "notify listener: port %d not opened: %s", port,
                         error.message().c_str());
                // A failed port goes back to the pool; the acceptor closes when it leaves scope,
                // and the next attempt draws afresh.
                ClearPortFromVec(port);
            }
        }
        if (ok)
            async_accept();
    });
    return ok;
}

void KXAlarmSession::accept_close()
{
    auto self = shared_from_this();
    hl::io_service::library().sync_dispatch([this] {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_port)
            ClearPortFromVec(m_port);
        m_port = 0;
        m_localAddress.clear();
        if (m_acceptor) {
            // While this is set, accept_handler returns without a new accept, received closes its
            // connection and deliver hands nothing on.
            m_closing = true;
            boost::system::error_code ignored;
            m_acceptor->close(ignored);
            m_acceptor.reset();
        }
    });
}

void KXAlarmSession::async_accept()
{
    if (!m_acceptor)
        return;
    auto socket = std::make_shared<tcp::socket>(hl::io_service::library().executor());
    auto self = shared_from_this();
    tcp::acceptor *acceptor = m_acceptor.get();
    acceptor->async_accept(*socket, [self, socket, acceptor](const boost::system::error_code &error) {
        // A closed acceptor's late completion must not start a new accept on its successor.
        if (self->m_acceptor.get() != acceptor)
            return;
        self->accept_handler(socket, error);
    });
}

void KXAlarmSession::accept_handler(const std::shared_ptr<tcp::socket> &socket,
                                    const boost::system::error_code &error)
{
    if (closing())
        return;
    if (!error) {
        boost::system::error_code endpointError;
        // Fails when the peer has already gone; without an address to compare, the connection is
        // refused.
        const tcp::endpoint remote = socket->remote_endpoint(endpointError);
        std::string path;
        boost::asio::ip::address camera;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The connection keeps this copy, so a newPath call affects connections accepted
            // afterwards.
            path = m_path;
            camera = m_camera;
        }
        boost::system::error_code ignored;
        if (endpointError || remote.address() != camera) {
            onvifLog(LogCategory::PreviewStatus, "notify listener port=%d: connection refused", port());
            socket->close(ignored);
        } else {
            makeRoom();
            auto connection = std::make_shared<Connection>(shared_from_this(), socket, path);
            m_open.push_back(connection);
            connection->start();
        }
    } else {
        onvifLog(LogCategory::PreviewStatus, "notify listener port=%d: accept: %s", port(),
                 error.message().c_str());
    }
    // Reached after refusals and accept errors too; without it one bad connection would end the
    // listening.
    async_accept();
}

void KXAlarmSession::makeRoom()
{
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [](const std::weak_ptr<Connection> &c) { return c.expired(); }),
                 m_open.end());
    if (m_open.size() < size_t(kMaxConnections))
        return;
    // Every lock() here succeeds because expired entries were just erased and connections are
    // released on this same thread. With eight open, one is closed and forgotten, leaving seven
    // before the caller adds the new one.
    auto silent = std::min_element(m_open.begin(), m_open.end(), [](const auto &a, const auto &b) {
        return a.lock()->lastActivity() < b.lock()->lastActivity();
    });
    onvifLog(LogCategory::PreviewStatus, "notify listener port=%d: closing the connection silent longest",
             port());
    silent->lock()->close();
    m_open.erase(silent);
}

} // namespace kxonvif
