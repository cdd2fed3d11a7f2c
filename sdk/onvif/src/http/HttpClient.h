// The snapshot client: one HTTP/1.1 GET per request, the body handed to a callback once it arrived
// whole. A challenge is answered once (Digest whenever offered, Basic only when it is the only scheme).
// Everything but request::start runs on the HTTP client's own I/O thread, so a slow camera never holds
// the caller or the library's other work.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxonvif::http_client {

struct request_param
{
    std::string host; // address or name; also the Host header
    uint16_t port = 80;
    std::string path; // request target: path and query
    std::string user;
    std::string password;
};

/** Gets the body of a "200 OK" answer that arrived whole (its Content-Length, or without one everything
 *  up to the peer's orderly close), or an empty vector when the peer closed without a byte or asked for
 *  a scheme this client cannot answer. Not called at all for a time-out, a connection lost before the
 *  body's end, a body over the size bound, any other status, or a second challenge. Runs on the HTTP
 *  client's thread. */
using DataCallback = std::function<void(std::vector<uint8_t> &body)>;

/** The request text for one attempt ("" authorization: no Authorization header). */
std::string buildRequestText(const request_param &param, const std::string &authorization);

class request : public std::enable_shared_from_this<request>
{
public:
    /** Queues the download and returns at once; timeoutSeconds bounds each attempt as a whole
     *  (resolution, connection, sending and receiving). finished, when given, runs on the client's
     *  thread once the request is over, after the callback when there was one. */
    void start(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
               std::function<void()> finished = nullptr);

private:
    void start_internal(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
                        std::function<void()> finished);
};

class connetion;

/** One logical request: the first attempt and at most one more that answers a challenge. */
class reconnet : public std::enable_shared_from_this<reconnet>
{
public:
    reconnet(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
             std::function<void()> finished);
    /** The last attempt let go of the request: runs finished. */
    ~reconnet();
    reconnet(const reconnet &) = delete;
    reconnet &operator=(const reconnet &) = delete;
    /** Sends an attempt with the current Authorization value. */
    void start();
    /** Answers a 401's challenges. True when it did nothing because an attempt with authentication was
     *  already made; false when a new attempt was started or the callback was answered. */
    bool auth_cb(const std::vector<std::string> &challenges);

private:
    request_param m_param;
    DataCallback m_callback;
    unsigned m_timeout;
    std::string m_authorization;
    int m_retries = 0;
    std::function<void()> m_finished;
};

/** One TCP connection: resolve, connect, send, read the head and then exactly the announced body, or
 *  without a length everything up to the close. */
class connetion : public std::enable_shared_from_this<connetion>
{
public:
    using AuthHandler = std::function<bool(const std::vector<std::string> &challenges)>;

    connetion(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
              std::string requestText, AuthHandler auth);
    void start();
    void close();

private:
    void onResolved(const boost::system::error_code &error,
                    const boost::asio::ip::tcp::resolver::results_type &results);
    void onConnected(const boost::system::error_code &error);
    void onSent(const boost::system::error_code &error);
    void readMore();
    void onRead(const boost::system::error_code &error, std::size_t bytes);
    void deliver(std::vector<uint8_t> body);
    /** Ends without calling back, with the reason in the library log. */
    void fail(const char *step, const boost::system::error_code &error = {});

    request_param m_param;
    DataCallback m_callback;
    unsigned m_timeout;
    std::string m_request;
    AuthHandler m_auth;
    bool m_closed = false;
    bool m_headDone = false;
    bool m_closeDelimited = false; // the body ends with the connection
    boost::asio::steady_timer m_timer;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_socket;
    std::array<uint8_t, 4096> m_buffer{};
    std::string m_received; // the head, and the body bytes that came with it
    std::vector<uint8_t> m_body;
    uint64_t m_remaining = 0;
};

} // namespace kxonvif::http_client
