/*
 * Fetches a snapshot with an HTTP GET on the httpClient service's thread. A request checks host
 * and path and creates a reconnet, which runs one connetion per attempt: resolve, connect, send,
 * read head, read body. A challenge goes back through auth_cb, which may start a second connetion
 * with an Authorization header. Pending handlers hold the connetion and its auth handler holds the
 * reconnet, so the finished function runs from the reconnet's destructor when the last holder lets
 * go.
 */
#include "http/HttpClient.h"

#include "Base64.h"
#include "HttpDigest.h"
#include "OnvifLog.h"
#include "hl/io_service.h"
#include "http/HttpAnswer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <kxcommon/TimeScale.h>

#include <algorithm>
#include <chrono>

namespace kxonvif::http_client {

namespace {

// A picture larger than this is not a snapshot; refusing it bounds what one answer may allocate, with
// a length or without.
constexpr uint64_t kMaxBody = 64ull * 1024 * 1024;

// Refuses blanks and all control characters, line breaks included. The cast keeps bytes from 0x80
// up from comparing as negative where char is signed. Empty text passes, so callers test for that
// themselves.
bool usableInRequest(const std::string &text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

} // namespace

std::string buildRequestText(const request_param &param, const std::string &authorization)
{
    std::string text;
    text.reserve(512);
    text += "GET " + param.path + " HTTP/1.1\r\n";
    // HTTP/1.1 names the port in Host unless it is the scheme's default.
    const bool ipv6 = param.host.find(':') != std::string::npos;
    // A colon in the host marks an IPv6 address, which needs brackets to stay apart from the port:
    // "fe80::1" with port 8080 becomes "[fe80::1]:8080".
    text += "Host: " + (ipv6 ? "[" + param.host + "]" : param.host);
    if (param.port != 80)
        text += ":" + std::to_string(param.port);
    text += "\r\nConnection: keep-alive\r\n";
    if (!authorization.empty())
        text += "Authorization: " + authorization + "\r\n";
    text += "\r\n";
    return text;
}

// The work moves to the I/O thread, so param is copied into the handler and self keeps the request
// alive until it runs. shared_from_this requires that a shared_ptr already owns the request.
void request::start(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
                    std::function<void()> finished)
{
    hl::io_service::httpClient().post([self = shared_from_this(), param, callback = std::move(callback),
                                       timeoutSeconds, finished = std::move(finished)]() mutable {
        self->start_internal(param, std::move(callback), timeoutSeconds, std::move(finished));
    });
}

void request::start_internal(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
                             std::function<void()> finished)
{
    // Host and path come from the camera's answer: a line break or blank in them would add headers or
    // change the request line.
    if (param.host.empty() || !usableInRequest(param.host) || param.path.empty() || param.path[0] != '/' ||
        !usableInRequest(param.path)) {
        // The data callback is not called on this path; the caller learns of the end through
        // finished alone.
        onvifLog(LogCategory::MsgStatus, "snapshot: address or path not usable in a request");
        if (finished)
            finished();
        return;
    }
    std::make_shared<reconnet>(param, std::move(callback), timeoutSeconds, std::move(finished))->start();
}

reconnet::reconnet(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
                   std::function<void()> finished)
    : m_param(param), m_callback(std::move(callback)), m_timeout(timeoutSeconds),
      m_finished(std::move(finished))
{}

reconnet::~reconnet()
{
    if (m_finished)
        m_finished();
}

void reconnet::start()
{
    // The auth handler holds self, and nothing here stores the connection, so the two form no
    // ownership cycle. m_callback is copied, not moved, because a second attempt needs it again.
    auto self = shared_from_this();
    auto connection = std::make_shared<connetion>(
        m_param, m_callback, m_timeout, buildRequestText(m_param, m_authorization),
        [self](const std::vector<std::string> &challenges) { return self->auth_cb(challenges); });
    connection->start();
}

// Returns true if the request was already repeated with credentials and refused again, which
// limits it to two attempts. False means the matter is settled here: either a new attempt is under
// way or the caller got an empty body.
bool reconnet::auth_cb(const std::vector<std::string> &challenges)
{
    if (m_retries > 0)
        return true;
    ++m_retries;
    const ChosenAuth chosen = chooseAuth(challenges);
    if (chosen.scheme == ChosenAuth::Digest) {
        // The first challenge that challenge2auth accepts is used, in the order the camera offered
        // them.
        for (const std::string &challenge : chosen.digestChallenges) {
            DigestDetails details;
            std::string value;
            if (challenge2auth(challenge, m_param.user, m_param.password, m_param.host, m_param.path, "GET",
                               value, details)) {
                m_authorization = value;
                start();
                return false;
            }
        }
    } else if (chosen.scheme == ChosenAuth::Basic) {
        const std::string credentials = m_param.user + ":" + m_param.password;
        m_authorization = "Basic " + CKXBase64::encode(credentials.data(), credentials.size());
        start();
        return false;
    }
    onvifLog(LogCategory::MsgStatus, "snapshot %s:%u: no authentication scheme this client may answer",
             m_param.host.c_str(), unsigned(m_param.port));
    // An empty body tells the caller that no picture came.
    std::vector<uint8_t> none;
    if (m_callback)
        m_callback(none);
    return false;
}

// Timer, resolver and socket share the service's strand, so their completions do not overlap and
// m_closed and the buffers need no lock.
connetion::connetion(const request_param &param, DataCallback callback, unsigned timeoutSeconds,
                     std::string requestText, AuthHandler auth)
    : m_param(param), m_callback(std::move(callback)), m_timeout(timeoutSeconds),
      m_request(std::move(requestText)), m_auth(std::move(auth)),
      m_timer(hl::io_service::httpClient().executor()), m_resolver(hl::io_service::httpClient().executor()),
      m_socket(hl::io_service::httpClient().executor())
{}

void connetion::start()
{
    // The timeout is widened to 64 bits before the multiplication; in 32 bits, 4294968 seconds
    // times 1000 would wrap.
    auto self = shared_from_this();
    // One deadline for the whole attempt, never extended: a camera that trickles bytes cannot hold it.
    m_timer.expires_after(std::chrono::milliseconds(kxcommon::scaledMs(uint64_t(m_timeout) * 1000)));
    // Cancelling the timer completes this with an error. A timer that had already expired when the
    // connection closed still arrives without one, hence the test of m_closed.
    m_timer.async_wait([self](const boost::system::error_code &error) {
        if (!error && !self->m_closed)
            self->fail("time-out");
    });
    m_resolver.async_resolve(m_param.host, std::to_string(m_param.port),
                             boost::asio::ip::tcp::resolver::numeric_service,
                             [self](const boost::system::error_code &error,
                                    const boost::asio::ip::tcp::resolver::results_type &results) {
                                 self->onResolved(error, results);
                             });
}

void connetion::onResolved(const boost::system::error_code &error,
                           const boost::asio::ip::tcp::resolver::results_type &results)
{
    // A completion already queued when the deadline closes the connection still arrives, possibly
    // as a success, so each step tests m_closed before going on.
    if (m_closed)
        return;
    if (error)
        return fail("resolve", error);
    auto self = shared_from_this();
    boost::asio::async_connect(
        m_socket, results,
        [self](const boost::system::error_code &connectError, const boost::asio::ip::tcp::endpoint &) {
            self->onConnected(connectError);
        });
}

void connetion::onConnected(const boost::system::error_code &error)
{
    if (m_closed)
        return;
    if (error)
        return fail("connect", error);
    auto self = shared_from_this();
    // The buffer merely points into m_request, which must stay unchanged until onSent; self keeps
    // it alive that long.
    boost::asio::async_write(
        m_socket, boost::asio::buffer(m_request),
        [self](const boost::system::error_code &sendError, std::size_t) { self->onSent(sendError); });
}

void connetion::onSent(const boost::system::error_code &error)
{
    if (m_closed)
        return;
    if (error)
        return fail("send", error);
    readMore();
}

// With a known length, m_remaining is above zero whenever this is called, because onRead delivers
// as soon as nothing is left; a read of zero bytes is therefore not requested.
void connetion::readMore()
{
    m_buffer.fill(0);
    // Once the head is read, never ask for more than the announced rest of the body.
    const std::size_t size = m_headDone && !m_closeDelimited
                                 ? std::size_t(std::min<uint64_t>(m_remaining, m_buffer.size()))
                                 : m_buffer.size();
    auto self = shared_from_this();
    m_socket.async_read_some(
        boost::asio::buffer(m_buffer.data(), size),
        [self](const boost::system::error_code &error, std::size_t bytes) { self->onRead(error, bytes); });
}

void connetion::onRead(const boost::system::error_code &error, std::size_t bytes)
{
    if (m_closed)
        return;
    if (error && bytes == 0) {
        // A peer that hangs up before answering at all has answered "nothing"; one that hangs up inside
        // the head or the body has sent no picture, and a part of one must not pass for it. Only a body
        // without a length ends that way.
        if (!m_headDone && m_received.empty())
            return deliver({});
        // An orderly close is the one valid end here; a reset connection falls through to fail.
        if (m_headDone && m_closeDelimited && error == boost::asio::error::eof)
            return deliver(std::move(m_body));
        return fail(m_headDone ? "read (body cut short)" : "read (head cut short)", error);
    }
    if (m_headDone) {
        // Tested before the insert, so m_body does not grow past the bound. A body with a length
        // had its size checked when the head was read.
        if (m_closeDelimited && m_body.size() + bytes > kMaxBody)
            return fail("answer (body too large)");
        m_body.insert(m_body.end(), m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(bytes));
        // Without a length there is no count to run down, and the minimum keeps the subtraction
        // from going below zero.
        m_remaining -= std::min<uint64_t>(bytes, m_remaining);
        if (m_remaining == 0 && !m_closeDelimited)
            return deliver(std::move(m_body));
        return readMore();
    }
    // One read may bring the end of the head and the start of the body together, so both collect
    // in m_received and are split by headSize below.
    m_received.append(reinterpret_cast<const char *>(m_buffer.data()), bytes);
    const AnswerHead head = evaluateAnswerHead(m_received);
    switch (head.kind) {
    case AnswerHead::Incomplete:
        return readMore();
    case AnswerHead::Failed:
        return fail(head.loginError ? "login" : "answer");
    case AnswerHead::Challenge: {
        // The retry (or the answer to the caller) belongs to the request now; this connection is done.
        AuthHandler auth = std::move(m_auth);
        // The local auth now holds the reconnet until this case is left. A retry started inside
        // the call has its own hold on it; otherwise the request ends after close.
        m_auth = nullptr;
        if (!auth || auth(head.challenges))
            onvifLog(LogCategory::MsgStatus, "snapshot %s:%u: refused after authenticating",
                     m_param.host.c_str(), unsigned(m_param.port));
        // A retry has its own copy of the callback, so this connection gives up its one without
        // calling it.
        m_callback = nullptr;
        return close();
    }
    case AnswerHead::Body:
        break;
    }
    // With 1500 bytes received and a head of 200, arrived is 1300. A Content-Length of 1000 is
    // then delivered at once and the 300 extra bytes are dropped; a length of 5000 leaves 3700 to
    // read. Length 0 delivers an empty body.
    const std::size_t arrived = m_received.size() - head.headSize;
    if (head.closeDelimited) {
        if (arrived > kMaxBody)
            return fail("answer (body too large)");
        m_closeDelimited = true;
        m_headDone = true;
        m_body.assign(m_received.begin() + std::ptrdiff_t(head.headSize), m_received.end());
        return readMore();
    }
    if (head.contentLength > kMaxBody)
        return fail("answer (body too large)");
    const std::size_t length = std::size_t(head.contentLength);
    if (arrived >= length) {
        const auto *begin = reinterpret_cast<const uint8_t *>(m_received.data()) + head.headSize;
        return deliver(std::vector<uint8_t>(begin, begin + length));
    }
    m_headDone = true;
    // The length is at most kMaxBody here, so the camera's number cannot cause a larger
    // allocation.
    m_body.reserve(length);
    m_body.assign(m_received.begin() + std::ptrdiff_t(head.headSize), m_received.end());
    m_remaining = length - arrived;
    readMore();
}

// Closes the connection before calling out, so the callback finds m_closed set and completions
// still pending do nothing. Moving the callback out first means it cannot run twice.
void connetion::deliver(std::vector<uint8_t> body)
{
    DataCallback callback = std::move(m_callback);
    m_callback = nullptr;
    // Holds the request until the callback has run, so that its end follows the callback.
    AuthHandler request = std::move(m_auth);
    m_auth = nullptr;
    close();
    if (callback)
        callback(body);
}

// Failure drops the data callback uncalled. Clearing m_auth may release the last hold on the
// reconnet, in which case finished runs right there, before close.
void connetion::fail(const char *step, const boost::system::error_code &error)
{
    onvifLog(LogCategory::MsgStatus, "snapshot %s:%u: %s failed%s%s", m_param.host.c_str(),
             unsigned(m_param.port), step, error ? ": " : "", error ? error.message().c_str() : "");
    m_callback = nullptr;
    m_auth = nullptr;
    close();
}

void connetion::close()
{
    if (m_closed)
        return;
    // Set before the cancels, whose aborted completions still come in later and must find the
    // connection closed.
    m_closed = true;
    m_timer.cancel();
    m_resolver.cancel();
    // The socket may not have been connected yet, which makes shutdown report an error; the
    // overloads with an error code keep that from throwing.
    boost::system::error_code ignored;
    m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

} // namespace kxonvif::http_client
